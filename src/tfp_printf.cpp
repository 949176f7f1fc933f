/*
 * Expands printf-style formats one character at a time into a caller's string, a stdio stream, or
 * the console together with the debug log. The public wrappers collect their arguments and pick a
 * sink callback; tfp_format walks the format, has tfp_parse_spec read each conversion and passes
 * it to put_conversion. Output from these steps goes through put, which applies the length limit
 * and counts what was written. No state outlives a call.
 */
#include "tfp_printf.h"

#include "pages/128x64x1/debuglog.h"
#include "target.h"

namespace {

// Where the characters of one call go, and how many may still go there.
struct Output {
    void *putp;
    putcf putf;
    int limit;
    int count;
};

void put(Output &out, char c)
{
    // The extra one keeps room for the terminating NUL: with a limit of 4, three characters pass
    // and the rest are dropped. A negative limit turns the check off.
    if (out.limit >= 0 && out.count + 1 >= out.limit)
        return;
    out.putf(out.putp, c);
    ++out.count;
}

void put_padding(Output &out, int n, char c)
{
    for (; n > 0; --n)
        put(out, c);
}

void put_string(Output &out, const TfpSpec &item, const char *s)
{
    if (!s)
        s = "";
    int len = 0;
    // Counting stops at the width, so the padding is never negative. A longer string is still
    // written whole: "abcde" with width 3 gets no padding and all five characters.
    while (s[len] && len < item.width)
        ++len;
    put_padding(out, item.width - len, item.zero_pad ? '0' : ' ');
    while (*s)
        put(out, *s++);
}

void put_number(Output &out, const TfpSpec &item, u32 magnitude, bool negative)
{
    const char *digits = item.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    const u32 base = (item.conv == 'x' || item.conv == 'X') ? 16 : 10;
    // Enough for the longest case, the 10 decimal digits of 4294967295. Digits are stored lowest
    // first and written out backwards.
    char text[11];
    int len = 0;
    // The body runs once even for zero, which therefore prints as "0".
    do {
        text[len++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    // The sign counts towards the width, and zeros go after it but spaces before it: -42 in width
    // 5 gives "-0042" or "  -42".
    const int pad = item.width - len - (negative ? 1 : 0);
    if (item.zero_pad) {
        if (negative)
            put(out, '-');
        put_padding(out, pad, '0');
    } else {
        put_padding(out, pad, ' ');
        if (negative)
            put(out, '-');
    }
    while (len)
        put(out, text[--len]);
}

// The firmware's numbers are 32 bits wide; "l" only says how the caller
// passed them.
u32 unsigned_arg(const TfpSpec &item, va_list &va)
{
    return item.is_long ? static_cast<u32>(va_arg(va, unsigned long)) : va_arg(va, unsigned);
}

s32 signed_arg(const TfpSpec &item, va_list &va)
{
    return item.is_long ? static_cast<s32>(va_arg(va, long)) : va_arg(va, int);
}

void put_conversion(Output &out, const TfpSpec &item, va_list &va)
{
    switch (item.conv) {
    case 'd': {
        const s32 v = signed_arg(item, va);
        // Negating as unsigned also handles -2147483648, whose magnitude does not fit in s32.
        const u32 magnitude = v < 0 ? 0u - static_cast<u32>(v) : static_cast<u32>(v);
        put_number(out, item, magnitude, v < 0);
        break;
    }
    case 'u':
    case 'x':
    case 'X':
        put_number(out, item, unsigned_arg(item, va), false);
        break;
    case 'c':
        put(out, static_cast<char>(va_arg(va, int)));
        break;
    case 's':
        put_string(out, item, va_arg(va, const char *));
        break;
    case '%':
        put(out, '%');
        break;
    default:
        break;
    }
}

// p points to the caller's write position, which advances here. Terminating after each character
// keeps the string valid at every step.
void put_in_string(void *p, char c)
{
    char *&s = *static_cast<char **>(p);
    *s++ = c;
    *s = '\0';
}

void put_in_file(void *p, char c)
{
    std::fputc(static_cast<unsigned char>(c), static_cast<FILE *>(p));
}

// The console gets whole lines (or full chunks), the debug log each
// character.
struct ConsoleChunk {
    char text[80];
    int len;
};

void flush_console(ConsoleChunk &chunk)
{
    if (chunk.len)
        printstr(chunk.text, chunk.len);
    chunk.len = 0;
}

void put_on_console(void *p, char c)
{
    auto &chunk = *static_cast<ConsoleChunk *>(p);
    DEBUGLOG_Putc(c);
    chunk.text[chunk.len++] = c;
    // Flushing as soon as the chunk is full keeps the next index inside text.
    if (c == '\n' || chunk.len == static_cast<int>(sizeof chunk.text))
        flush_console(chunk);
}

void format_into_string(char *s, int len, const char *fmt, va_list va)
{
    // Leaves a valid empty string when the format yields no characters.
    s[0] = '\0';
    char *pos = s;
    tfp_format(&pos, put_in_string, len, fmt, va);
}

}  // namespace

const char *tfp_parse_spec(const char *fmt, TfpSpec *item)
{
    *item = TfpSpec{};
    if (*fmt == '0') {
        item->zero_pad = true;
        ++fmt;
    }
    while (*fmt >= '0' && *fmt <= '9') {
        item->width = item->width * 10 + (*fmt - '0');
        // Clamping after each digit keeps a long run of digits from overflowing the int.
        if (item->width > TFP_MAX_WIDTH)
            item->width = TFP_MAX_WIDTH;
        ++fmt;
    }
    if (*fmt == 'l') {
        item->is_long = true;
        ++fmt;
    }
    item->conv = *fmt;
    return *fmt ? fmt + 1 : fmt;
}

void tfp_format(void *putp, putcf putf, int buffer_len, const char *fmt, va_list va)
{
    if (!fmt)
        return;
    Output out{putp, putf, buffer_len, 0};
    va_list args;
    // Reading from a copy leaves the caller's list where it was, and gives the helpers a true
    // va_list to advance by reference.
    va_copy(args, va);
    while (*fmt) {
        const char c = *fmt++;
        if (c != '%') {
            put(out, c);
            continue;
        }
        TfpSpec item;
        fmt = tfp_parse_spec(fmt, &item);
        if (!item.conv)
            break;
        put_conversion(out, item, args);
    }
    va_end(args);
}

void tfp_printf(const char *fmt, ...)
{
    ConsoleChunk chunk{};
    va_list va;
    va_start(va, fmt);
    tfp_format(&chunk, put_on_console, TFP_UNLIMITED, fmt, va);
    va_end(va);
    // Sends the remainder when the text did not end in a newline.
    flush_console(chunk);
}

void tfp_sprintf(char *s, const char *fmt, ...)
{
    if (!s)
        return;
    va_list va;
    va_start(va, fmt);
    format_into_string(s, TFP_UNLIMITED, fmt, va);
    va_end(va);
}

void tfp_snprintf(char *s, int len, const char *fmt, ...)
{
    if (!s || len <= 0)
        return;
    va_list va;
    va_start(va, fmt);
    format_into_string(s, len, fmt, va);
    va_end(va);
}

void tfp_fprintf(FILE *fh, const char *fmt, ...)
{
    if (!fh)
        return;
    va_list va;
    va_start(va, fmt);
    tfp_format(fh, put_in_file, TFP_UNLIMITED, fmt, va);
    va_end(va);
}
