// Drawing on the 128x64 one-bit LCD, built on the platform's pixel window.
#pragma once

#include "common.h"

// Each byte: (byte & 0x7f) pixels through the open window, in `color` when
// bit 0x80 is set, else cleared.
void LCD_DrawRLE(const u8 *data, int len, u32 color);
void LCD_DrawUSBLogo(int lcd_width, int lcd_height);
