// Battery watch: a repeated warning below the alarm level; below the critical
// level a single save, then storage writes are barred.
#pragma once

#include "common.h"

// Bits of the value BATTERY_Check returns.
inline constexpr u8 BATTERY_CRITICAL = 1;  // storage writes barred
inline constexpr u8 BATTERY_ALARM = 2;

// One check of the supply against the thresholds; returns the bits reached.
u8 BATTERY_Check();
// Forgets both levels (tests; a real start begins with them clear).
void BATTERY_Reset();
