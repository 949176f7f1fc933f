// Pictures of the emulated LCD for scripts and tests.
#pragma once

#include "target/common/platform_only.h"

// Writes the LCD as a 128x64 PNG (black set pixels on grey), each pixel a
// square of `scale` (1...LCD_FILE_MAX_SCALE), or as a binary PBM (1 = set,
// always 128x64) when `path` ends in ".pbm". The file appears whole or not
// at all. Returns 1 on success, 0 on failure with errno telling why.
inline constexpr int LCD_FILE_MAX_SCALE = 8;
int EMU_WriteLcdFile(const char *path, int scale = 1);
