// Drawing on the 128x64 one-bit LCD, built on the platform's pixel window:
// lines and shapes, 16-bit BMP images read row by row from files, and
// run-length bitmaps. Colour 0 clears a pixel, any other value sets it.
// Coordinates are unsigned; pixels off the screen are ignored, so shapes
// may reach past the edges.
#pragma once

#include "common.h"

void LCD_DrawFastHLine(u16 x, u16 y, u16 w, u16 color);
void LCD_DrawFastVLine(u16 x, u16 y, u16 h, u16 color);
// Pixel k (0 <= k < w) is drawn when k / space is odd: gap first. A space
// of 0 draws nothing.
void LCD_DrawDashedHLine(u16 x, u16 y, u16 w, u16 space, u16 color);
void LCD_DrawDashedVLine(u16 x, u16 y, u16 h, u16 space, u16 color);
void LCD_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 color);
void LCD_DrawRect(u16 x, u16 y, u16 w, u16 h, u16 color);
void LCD_FillRect(u16 x, u16 y, u16 w, u16 h, u16 color);
void LCD_DrawRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color);
void LCD_FillRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color);
void LCD_DrawCircle(u16 x0, u16 y0, u16 r, u16 color);
void LCD_FillCircle(u16 x0, u16 y0, u16 r, u16 color);
void LCD_DrawTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color);
void LCD_FillTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color);

// The w x h part of the image whose top-left corner is (x_off, y_off) of
// the image, at (x, y); w or h < 0: the image's width or height. Problems
// are reported on the console and draw nothing (a missing file with a
// given size clears its area).
void LCD_DrawWindowedImageFromFile(u16 x, u16 y, const char *file, s16 w, s16 h, u16 x_off, u16 y_off);
void LCD_DrawImageFromFile(u16 x, u16 y, const char *file);
// 1 for a 16-bit BMP in the ARGB 1-5-5-5 form (bit 15 set: opaque).
u8 LCD_ImageIsTransparent(const char *file);
// 1 and the size of a BMP; 0 when the file is no BMP or missing.
u8 LCD_ImageDimensions(const char *file, u16 *w, u16 *h);

// Each byte: (byte & 0x7f) pixels through the open window, in `color` when
// bit 0x80 is set, else cleared.
void LCD_DrawRLE(const u8 *data, int len, u32 color);
void LCD_DrawUSBLogo(int lcd_width, int lcd_height);
