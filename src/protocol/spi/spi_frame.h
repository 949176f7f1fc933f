// One transaction with a chip on the module bus: its select held around a
// header byte (command or address) and the data bytes after it.
#pragma once

#include "common.h"

// Returns what the chip answered the header with: its status, where it has one.
u8 SPIFRAME_Write(int module, u8 header, const u8 *data, int length);
// Clocks `dummy` out for each data byte read.
u8 SPIFRAME_Read(int module, u8 header, u8 *data, int length, u8 dummy);
