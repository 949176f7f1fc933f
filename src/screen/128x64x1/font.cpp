// Bitmap fonts read on demand from "media/NAME.fon", one open at a time.
//
// File layout (little-endian):
//   0        u8      glyph height in pixels
//   1        4 x n   ranges {u16 first, u16 last}, then the terminator {0, 0}
//   5 + 4n   3 x m   24-bit offsets, one per code point of the ranges in
//                    table order, plus one ending the last glyph
//   ...              glyphs: columns left to right, ceil(height / 8) bytes
//                    each, row 8k + j in bit j of byte k
//
// Everything a glyph lookup relies on is checked when the font is opened,
// so a damaged file is refused there instead of being drawn from.
#include "screen/128x64x1/font.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "target.h"
#include "tfp_printf.h"
#include "util.h"

char FontNames[NUM_FONTS][FONT_NAME_LEN + 1];
struct FontStr cur_str;

namespace {

// Text drawn through LCD_SetTextClip stops short of this column; 0: none.
unsigned text_clip_end;

constexpr unsigned RANGE_BYTES = 4;
constexpr unsigned OFFSET_BYTES = 3;
constexpr u32 NEWLINE = 10;
constexpr u32 REPLACEMENT_CHAR = 0xFFFD;
constexpr std::size_t FONT_PATH_SIZE = sizeof("media/") - 1 + FONT_NAME_LEN + sizeof(".fon");
// Offsets checked per read while opening; the file is unbuffered.
constexpr u32 OFFSETS_PER_READ = 64;

struct Range {
    u32 first;
    u32 last;
};

Range range_at(int i)
{
    return {cur_str.font.range[2 * i], cur_str.font.range[2 * i + 1]};
}

bool is_terminator(Range r)
{
    return r.first == 0 && r.last == 0;
}

int range_count()
{
    int n = 0;
    while (n < MAX_FONT_RANGES && !is_terminator(range_at(n)))
        ++n;
    return n;
}

u32 char_count()
{
    u32 count = 0;
    for (int i = 0; i < range_count(); ++i)
        count += range_at(i).last - range_at(i).first + 1;
    return count;
}

u32 offset_table_start()
{
    return 1 + RANGE_BYTES * (static_cast<u32>(range_count()) + 1);
}

unsigned bytes_per_column()
{
    return (cur_str.font.height + 7u) / 8u;
}

unsigned max_columns()
{
    return MAX_GLYPH_BYTES / bytes_per_column();
}

u32 get24(const u8 *p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16;
}

bool read_at(u32 pos, u8 *buf, std::size_t len)
{
    FILE *fh = cur_str.font.fh;
    return fh && std::fseek(fh, static_cast<long>(pos), SEEK_SET) == 0 && std::fread(buf, 1, len, fh) == len;
}

void close_font()
{
    if (cur_str.font.fh)
        std::fclose(cur_str.font.fh);
    cur_str.font.fh = nullptr;
}

// No font: nothing is measured or drawn until the next change succeeds.
bool no_font()
{
    close_font();
    cur_str.font.idx = 0;
    cur_str.font.height = 0;
    std::memset(cur_str.font.range, 0, sizeof cur_str.font.range);
    return false;
}

bool read_ranges(const char *path)
{
    for (int i = 0;; ++i) {
        u8 entry[RANGE_BYTES];
        if (std::fread(entry, 1, RANGE_BYTES, cur_str.font.fh) != RANGE_BYTES) {
            tfp_printf("Failed to parse font range table\n");
            return false;
        }
        const u16 first = static_cast<u16>(entry[0] | entry[1] << 8);
        const u16 last = static_cast<u16>(entry[2] | entry[3] << 8);
        if (first == 0 && last == 0)
            return true;
        if (i == MAX_FONT_RANGES - 1) {
            tfp_printf("Font has more than %d ranges: %s\n", MAX_FONT_RANGES - 1, path);
            return false;
        }
        if (last < first) {
            tfp_printf("Failed to parse font range table\n");
            return false;
        }
        cur_str.font.range[2 * i] = first;
        cur_str.font.range[2 * i + 1] = last;
    }
}

// Every glyph must lie after the offset table, end no earlier than it
// begins, and end inside the file.
bool check_offsets(const char *path)
{
    FILE *fh = cur_str.font.fh;
    const long size = std::fseek(fh, 0, SEEK_END) == 0 ? std::ftell(fh) : -1;
    const u32 table = offset_table_start();
    const u32 count = char_count() + 1;
    u64 prev = table + static_cast<u64>(OFFSET_BYTES) * count;
    bool sound = size >= 0 && prev <= static_cast<u64>(size) &&
                 std::fseek(fh, static_cast<long>(table), SEEK_SET) == 0;
    std::array<u8, OFFSET_BYTES * OFFSETS_PER_READ> chunk;
    for (u32 done = 0; sound && done < count;) {
        const u32 n = std::min(count - done, OFFSETS_PER_READ);
        sound = std::fread(chunk.data(), OFFSET_BYTES, n, fh) == n;
        for (u32 i = 0; sound && i < n; ++i) {
            const u32 offset = get24(&chunk[OFFSET_BYTES * i]);
            sound = offset >= prev && offset <= static_cast<u64>(size);
            prev = offset;
        }
        done += n;
    }
    if (!sound)
        tfp_printf("Font offset table is damaged: %s\n", path);
    return sound;
}

bool open_font(unsigned idx)
{
    no_font();
    if (idx == 0)
        return true;
    const char *name = idx <= NUM_FONTS ? FontNames[idx - 1] : "";
    // A number no theme named (the built-in default without a theme) has
    // no file to look for.
    if (!*name)
        return false;
    char path[FONT_PATH_SIZE];
    tfp_snprintf(path, sizeof path, "media/%s.fon", name);
    FILE *fh = is_plain_file_name(name) ? std::fopen(path, "rb") : nullptr;
    if (!fh) {
        tfp_printf("Couldn't open font file: %s\n", path);
        return false;
    }
    std::setvbuf(fh, nullptr, _IONBF, 0);
    cur_str.font.fh = fh;
    u8 height = 0;
    if (std::fread(&height, 1, 1, fh) != 1) {
        tfp_printf("Failed to read height from font\n");
        return no_font();
    }
    if (height == 0) {
        tfp_printf("Font has a height of 0: %s\n", path);
        return no_font();
    }
    cur_str.font.height = height;
    cur_str.font.idx = static_cast<u8>(idx);
    if (!read_ranges(path) || !check_offsets(path))
        return no_font();
    return true;
}

// The entry of c in the offset table; a code point of no range takes the
// first glyph.
u32 glyph_index(u32 c)
{
    u32 count = 0;
    for (int i = 0; i < range_count(); ++i) {
        const Range r = range_at(i);
        if (c >= r.first && c <= r.last)
            return count + c - r.first;
        count += r.last - r.first + 1;
    }
    return 0;
}

bool get_char_range(u32 c, u32 *begin, u32 *end)
{
    *begin = *end = 0;
    // Without ranges the table holds only the closing offset: no glyph.
    if (range_count() == 0)
        return false;
    u8 pair[2 * OFFSET_BYTES];
    if (!read_at(offset_table_start() + OFFSET_BYTES * glyph_index(c), pair, sizeof pair))
        return false;
    *begin = get24(pair);
    *end = get24(pair + OFFSET_BYTES);
    return *end >= *begin;
}

// Whole columns, no more than the glyph buffer holds.
unsigned columns_of(u32 begin, u32 end)
{
    return std::min<u32>((end - begin) / bytes_per_column(), max_columns());
}

u16 get_width(u32 c)
{
    u32 begin;
    u32 end;
    if (!cur_str.font.fh || !get_char_range(c, &begin, &end))
        return 0;
    return static_cast<u16>(columns_of(begin, end));
}

// Reads the glyph of c into the glyph buffer; its width in columns.
unsigned char_offset(u32 c)
{
    u32 begin;
    u32 end;
    if (!cur_str.font.fh || !get_char_range(c, &begin, &end))
        return 0;
    const unsigned bpc = bytes_per_column();
    if (end - begin > MAX_GLYPH_BYTES)
        tfp_printf("Character '%04d' is larger than allowed size\n", static_cast<int>(c));
    const unsigned width = columns_of(begin, end);
    if (!read_at(begin, cur_str.font.font, width * bpc))
        return 0;
    return width;
}

bool pixel_set(unsigned column, unsigned row)
{
    const u8 byte = cur_str.font.font[column * bytes_per_column() + row / 8];
    return byte >> (row % 8) & 1;
}

// Draws c at (x, y); its width.
unsigned draw_char(unsigned x, unsigned y, u32 c)
{
    if (!cur_str.font.fh)
        return 0;
    const unsigned width = char_offset(c);
    if (!width) {
        tfp_printf("Could not locate character U-%04x\n", static_cast<unsigned>(c));
        return 0;
    }
    const unsigned height = cur_str.font.height;
    LCD_DrawStart(x, y, x + width - 1, y + height - 1, DRAW_NWSE);
    // Stopping at the first column or row off the screen keeps x + col and
    // y + row from wrapping round onto it.
    const unsigned right = text_clip_end ? std::min<unsigned>(text_clip_end, LCD_WIDTH) : LCD_WIDTH;
    for (unsigned col = 0; col < width && x + col < right; ++col) {
        for (unsigned row = 0; row < height && y + row < LCD_HEIGHT; ++row) {
            if (pixel_set(col, row))
                LCD_DrawPixelXY(x + col, y + row, cur_str.color);
        }
    }
    LCD_DrawStop();
    return width;
}

// One character of a UTF-8 string; a byte that cannot start one stands
// for itself as U+FFFD.
const char *next_char(const char *str, u32 *c)
{
    const char *next = utf8_to_u32(str, c);
    if (next)
        return next;
    *c = REPLACEMENT_CHAR;
    return str + 1;
}

u16 saturate16(u32 v)
{
    return static_cast<u16>(std::min<u32>(v, 0xFFFF));
}

}  // namespace

u8 FONT_GetFromString(const char *value)
{
    char name[FONT_NAME_LEN + 1];
    strlcpy(name, value ? value : "", sizeof name);
    if (name[0]) {
        for (int i = 0; i < NUM_FONTS; ++i) {
            if (!FontNames[i][0])
                strlcpy(FontNames[i], name, sizeof FontNames[i]);
            if (same_text_nocase(FontNames[i], name))
                return static_cast<u8>(i + 1);
        }
    }
    tfp_printf("Unknown font: %s\n", name);
    return 0;
}

u8 LCD_SetFont(unsigned idx)
{
    const u8 prev = cur_str.font.idx;
    if (idx != prev && !open_font(idx))
        open_font(prev);
    return prev;
}

u8 LCD_GetFont()
{
    return cur_str.font.idx;
}

void LCD_SetFontColor(u16 color)
{
    cur_str.color = color;
}

void LCD_SetXY(unsigned x, unsigned y)
{
    cur_str.x_start = cur_str.x = x;
    cur_str.y = y;
}

void LCD_PrintCharXY(unsigned x, unsigned y, u32 c)
{
    draw_char(x, y, c);
}

void LCD_PrintChar(u32 c)
{
    if (c == NEWLINE) {
        cur_str.x = cur_str.x_start;
        cur_str.y += cur_str.font.height + 1u;
        return;
    }
    // The width drawn is the width get_width gives: both come from the
    // same offsets, checked at opening.
    cur_str.x += draw_char(cur_str.x, cur_str.y, c) + 1;
}

void LCD_PrintString(const char *str)
{
    if (!str)
        return;
    while (*str) {
        u32 c;
        str = next_char(str, &c);
        LCD_PrintChar(c);
    }
}

void LCD_PrintStringXY(unsigned x, unsigned y, const char *str)
{
    LCD_SetXY(x, y);
    LCD_PrintString(str);
}

void LCD_GetCharDimensions(u32 c, u16 *width, u16 *height)
{
    *width = get_width(c);
    *height = cur_str.font.height;
}

void LCD_GetStringDimensions(const u8 *str, u16 *width, u16 *height)
{
    const u32 line_height = cur_str.font.height;
    u32 h = line_height;
    u32 line = 0;
    u32 widest = 0;
    const char *s = reinterpret_cast<const char *>(str);
    while (s && *s) {
        u32 c;
        s = next_char(s, &c);
        if (c == NEWLINE) {
            widest = std::max(widest, line);
            line = 0;
            h += line_height + 1;
        } else {
            line += get_width(c) + 1u;
        }
    }
    *width = saturate16(std::max(widest, line));
    *height = saturate16(h);
}

void LCD_SetTextClip(unsigned x_end)
{
    text_clip_end = x_end;
}

void FONT_Reset()
{
    close_font();
    text_clip_end = 0;
    cur_str = {};
    std::memset(FontNames, 0, sizeof FontNames);
}
