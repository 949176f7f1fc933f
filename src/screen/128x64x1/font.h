// Text on the LCD from bitmap font files ("media/NAME.fon"), read glyph by
// glyph from the one font file open at a time. Strings are UTF-8; a newline
// starts a new line under the first. Fonts are known by numbers 1...10,
// assigned the first time the display theme names them; 0 is no font.
#pragma once

#include <cstdio>

#include "common.h"

inline constexpr int NUM_FONTS = 10;
inline constexpr int FONT_NAME_LEN = 8;
inline constexpr int MAX_FONT_RANGES = 21;   // the terminator included
inline constexpr int MAX_GLYPH_BYTES = 80;

// Font number n (1...NUM_FONTS) is FontNames[n - 1]; "" is a free number.
extern char FontNames[NUM_FONTS][FONT_NAME_LEN + 1];

struct font_def {
    u8 idx;                           // font number, 0: none
    FILE *fh;                         // the open font file or null
    u8 font[MAX_GLYPH_BYTES];         // the last glyph read
    u8 height;                        // glyph height in pixels
    u16 range[2 * MAX_FONT_RANGES];   // {first, last} pairs, {0, 0} ends
};

struct FontStr {
    struct font_def font;
    unsigned x_start;  // where a newline returns to
    unsigned x;
    unsigned y;
    u16 color;
};
extern struct FontStr cur_str;

// The number of font `value` (at most FONT_NAME_LEN characters kept, case
// ignored), assigning the next free one on first use; 0 and "Unknown font:
// %s\n" when all are taken.
u8 FONT_GetFromString(const char *value);
// Opens font `idx`; on failure the previous font is opened again. Returns
// the previous font number.
u8 LCD_SetFont(unsigned idx);
u8 LCD_GetFont();
void LCD_SetFontColor(u16 color);
void LCD_SetXY(unsigned x, unsigned y);
void LCD_PrintCharXY(unsigned x, unsigned y, u32 c);
void LCD_PrintChar(u32 c);
void LCD_PrintString(const char *str);
void LCD_PrintStringXY(unsigned x, unsigned y, const char *str);
// A glyph's width without spacing, and the font height.
void LCD_GetCharDimensions(u32 c, u16 *width, u16 *height);
// Each character counts its width + 1; the widest line; height grows by
// height + 1 for every newline. "" measures 0 x height.
void LCD_GetStringDimensions(const u8 *str, u16 *width, u16 *height);
// Text drawn from now on leaves columns from x_end on untouched (a widget's
// text stays in its box); 0 lifts the limit.
void LCD_SetTextClip(unsigned x_end);
// Closes the font file and forgets every font number (between tests).
void FONT_Reset();
