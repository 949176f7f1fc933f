/*
 * Independent helpers for checksums, text, number parsing, pseudo-random values, UTF-8, files and
 * waiting. Two globals are shared by their callers: rand32, and rand32_r without a seed, advance
 * rand_seed, and tempstring_cpy overwrites tempstring, so text there lasts only until the next
 * writer.
 */
#include "util.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "target.h"

u32 rand_seed = RAND_SEED_START;
char tempstring[400];

namespace {

constexpr u32 CRC_POLY = 0xEDB88320;

// Each entry is the effect of eight single-bit steps on one byte value, worked out at compile
// time, so Crc needs one lookup per byte.
constexpr std::array<u32, 256> make_crc_table()
{
    std::array<u32, 256> table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ CRC_POLY : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<u32, 256> crc_table = make_crc_table();

constexpr u32 REPLACEMENT_CHAR = 0xFFFD;

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int sequence_length(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if (c < 0xC0)
        return 0;
    if (c < 0xE0)
        return 2;
    if (c < 0xF0)
        return 3;
    // The five and six byte forms are accepted as well; 0xFE and 0xFF cannot lead.
    if (c < 0xF8)
        return 4;
    if (c < 0xFC)
        return 5;
    if (c < 0xFE)
        return 6;
    return 0;
}

}  // namespace

u32 Crc(const void *buffer, u32 size)
{
    const auto *p = static_cast<const u8 *>(buffer);
    u32 crc = 0xFFFFFFFF;
    for (u32 i = 0; i < size; ++i)
        crc = crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool same_text_nocase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        if (ascii_lower(*a) != ascii_lower(*b))
            return false;
        // The bytes match here, so the end of one string is the end of both.
        if (!*a)
            return true;
    }
}

// If `s` is the shorter one, its terminator differs from the prefix and ends the loop before
// anything past it is read.
bool starts_with_nocase(const char *s, const char *prefix)
{
    for (; *prefix; ++s, ++prefix) {
        if (ascii_lower(*s) != ascii_lower(*prefix))
            return false;
    }
    return true;
}

// Returns the full length of `src`, so a result of `bufsize` or more means the copy was cut. A
// null `src` counts as empty, and with `bufsize` 0 nothing is written.
std::size_t strlcpy(char *dst, const char *src, std::size_t bufsize)
{
    if (!src)
        src = "";
    const std::size_t len = std::strlen(src);
    if (bufsize) {
        const std::size_t n = len < bufsize - 1 ? len : bufsize - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

void UTIL_Reset()
{
    rand_seed = RAND_SEED_START;
    std::memset(tempstring, 0, sizeof tempstring);
}

void tempstring_cpy(const char *src)
{
    strlcpy(tempstring, src, sizeof tempstring);
}

int exact_atoi(const char *str)
{
    if (!str)
        return 0;
    const bool negative = *str == '-';
    if (*str == '-' || *str == '+')
        ++str;
    if (!*str)
        return 0;
    // Accumulated as a magnitude so that INT_MIN still reads.
    const u32 max = negative ? 0u - static_cast<u32>(INT_MIN) : static_cast<u32>(INT_MAX);
    u32 value = 0;
    for (; *str; ++str) {
        if (*str < '0' || *str > '9')
            return 0;
        const u32 digit = static_cast<u32>(*str - '0');
        // Checked before multiplying, so `value` cannot overflow. With 214748364 read, a digit 7
        // still fits INT_MAX, but for 8 the bound is (2147483647 - 8) / 10 = 214748363 and the
        // result is 0.
        if (value > (max - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? static_cast<int>(0u - value) : static_cast<int>(value);
}

// Takes the bits of `b` from the lowest up. Each step shifts right, applies the taps if a 1 fell
// out, and then inverts the register, except that a 1 in `b` leaves the top bit uninverted.
void update_lfsr(uint32_t *lfsr, uint8_t b)
{
    for (int i = 0; i < 8; ++i, b >>= 1) {
        const u32 out = *lfsr & 1;
        *lfsr = (*lfsr >> 1) ^ (out ? 0x80200003u : 0u) ^ ((b & 1) ? 0x7FFFFFFFu : 0xFFFFFFFFu);
    }
}

// The result is the new seed itself; a null `seed` stands for the shared one.
u32 rand32_r(u32 *seed, u8 update)
{
    if (!seed)
        seed = &rand_seed;
    update_lfsr(seed, update);
    return *seed;
}

u32 rand32()
{
    return rand32_r(nullptr, 0);
}

// A sequence cut short by a byte that does not continue it (the terminator
// of a truncated string, say) gives U+FFFD and stops at that byte, so the
// caller sees it next.
const char *utf8_to_u32(const char *str, u32 *ch)
{
    const auto lead = static_cast<unsigned char>(*str);
    const int len = sequence_length(lead);
    if (!len)
        return nullptr;
    if (len == 1) {
        *ch = lead;
        return str + 1;
    }
    // Keeps the payload bits of the lead byte. For C3 A9 that is C3 & 1F = 3, and the loop makes 3
    // << 6 | 29 = E9.
    u32 code = lead & (0x7Fu >> len);
    for (int i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(str[i]);
        if (!utf8_is_continuation(str[i])) {
            *ch = REPLACEMENT_CHAR;
            return str + i;
        }
        code = (code << 6) | (c & 0x3F);
    }
    *ch = code;
    return str + len;
}

// The ".." test covers the whole name, so "a..b" is refused too.
bool is_plain_file_name(const char *name)
{
    return name && *name && !std::strpbrk(name, "/\\") && !std::strstr(name, "..");
}

// A file that exists but cannot be opened for reading counts as missing.
int fexists(const char *file)
{
    if (!file)
        return 0;
    FILE *fh = std::fopen(file, "rb");
    if (!fh)
        return 0;
    std::fclose(fh);
    return 1;
}

void Delay(u32 count)
{
    // Volatile keeps the compiler from dropping the empty loop; the time it takes depends on the
    // processor.
    volatile u32 left = count;
    while (left)
        left = left - 1;
}

void USB_Connect()
{
    USB_Enable(0, 1);
    // The power switch is polled once per tick, as nothing else runs from here on.
    for (;;) {
        CLOCK_WaitTick();
        if (PWR_CheckPowerSwitch())
            PWR_Shutdown();
    }
}
