// What the A7105 modules share of their chip set-up: the register table,
// the calibration runs and the bounded retry of reset and set-up.
#pragma once

#include <span>

#include "common.h"

// Register table entries that leave the register as it is.
inline constexpr u8 A7105_SKIP = 0xFF;
// Id every A7105 table is written under before the module's own.
inline constexpr u32 A7105_SETUP_ID = 0x5475C52A;
// Resets and set-ups tried before the chip counts as missing.
inline constexpr int A7105_SETUP_TRIES = 5;
// Longest wait for one calibration, in ms.
inline constexpr u32 A7105_CALIBRATION_MS = 500;

// The FlySky table, by register; the RF test sets the chip up with it too.
inline constexpr u8 A7105_FLYSKY_REGS[51] = {
    0xFF, 0x42, 0x00, 0x14, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x21, 0x05, 0x00, 0x50, 0x9E,
    0x4B, 0x00, 0x02, 0x16, 0x2B, 0x12, 0x00, 0x62, 0x80, 0x80, 0x00, 0x0A, 0x32, 0xC3, 0x0F, 0x13, 0xC3,
    0x00, 0xFF, 0x00, 0x00, 0x3B, 0x00, 0x17, 0x47, 0x80, 0x03, 0x01, 0x45, 0x18, 0x00, 0x01, 0x0F, 0xFF,
};

// Writes `regs[r]` to register r for every entry but A7105_SKIP. Register 0
// (MODE) is never written: any write there resets the chip, the id included.
void A7105_WriteTable(std::span<const u8> regs);
// Waits until CALC (0x02) reads 0, at most A7105_CALIBRATION_MS; false on
// time-out. The clock moves while it waits.
bool A7105_WaitCalibration();
// IF filter calibration, then the VCO calibration at channels 0x00 and 0xA0
// (VCO_CURCAL 0x13, VCO_SBCAL_II 0x3B first). False on a time-out or when
// the chip flags a failed calibration.
bool A7105_Calibrate();
// Resets the chip and runs `setup` until it succeeds, at most
// A7105_SETUP_TRIES times, feeding the watchdog. When every try failed it
// says so on the console, stops the protocol timer and shows the A7105 in
// the missing-module dialog; returns whether the chip was set up.
bool A7105_SetupRetried(const char *protocol, bool (*setup)());
