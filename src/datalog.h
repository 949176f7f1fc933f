// The data logger: the numbering and names of the loggable items and of the
// sample rates.
#pragma once

#include "common.h"
#include "telemetry.h"

// Log item bases; item numbers index the bits of `Model.datalog.source`.
enum {
    DLOG_TIMERS = 0,      // timers 1...4
    DLOG_TELEMETRY = 4,   // telemetry value ids 1...58
    DLOG_INPUTS = 62,     // sources 1...20
    DLOG_CHANNELS = 82,   // sources 21...46 (output, then virtual channels)
    DLOG_PPM = 108,       // sources 47...54
    DLOG_GPSLOC = 116,
    DLOG_GPSALT = 117,
    DLOG_GPSSPEED = 118,
    DLOG_GPSTIME = 119,
    DLOG_LAST = 120,
};
static_assert(DLOG_LAST == 8 * NUM_DATALOG_BYTES, "one bit per item");

// Number of sample rates (`Model.datalog.rate` 0...4).
inline constexpr int DLOG_NUM_RATES = 5;

// DATALOG_Source writes at most this many bytes into `str`, terminator
// included: the longest of a timer, telemetry or source name.
inline constexpr int DATALOG_SOURCE_SIZE = TELEM_STR_LEN;

// Name of log item idx (translated); "" for idx outside 0...DLOG_LAST - 1.
// Returns `str`.
const char *DATALOG_Source(char *str, int idx);
// Name of sample rate idx (translated); "" for any other index.
const char *DATALOG_RateString(int idx);
// Sets (`set` non-zero) or clears item idx in the current model's selection;
// an idx outside 0...DLOG_LAST - 1 changes nothing.
void DATALOG_ApplyMask(int idx, int set);
