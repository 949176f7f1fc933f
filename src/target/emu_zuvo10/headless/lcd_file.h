// Pictures of the emulated LCD for scripts and tests.
#pragma once

#include "target/common/platform_only.h"

// Writes the LCD as a 128x64 PNG (black set pixels on grey), or as a binary
// PBM (1 = set) when `path` ends in ".pbm". The file appears whole or not at
// all. Returns 1 on success, 0 on failure with errno telling why.
int EMU_WriteLcdFile(const char *path);
