// The data logger: while the model's logging switch is on, the selected
// items are recorded at the chosen rate into the pre-sized "datalog.bin".
//
// The file, all numbers little-endian:
//   header record, DLOG_HEADER_SIZE bytes: 3, 10, the rate (0...4), the
//       15 bytes of the selection (`Model.datalog.source`) in force for the
//       data records that follow;
//   data record: 0xFF, then the value of each selected item in item order,
//       DATALOG_ItemSize bytes each (1 + DATALOG_GetSize(selection) in all);
//   a record starting with byte 0 ends the log: an erased file is all
//       zeros, and its length is the capacity of the log.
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

inline constexpr const char DLOG_FILE[] = "datalog.bin";
// Offsets in a header record.
inline constexpr int DLOG_HEADER_RATE = 2;
inline constexpr int DLOG_HEADER_SOURCE = 3;
inline constexpr int DLOG_HEADER_SIZE = DLOG_HEADER_SOURCE + NUM_DATALOG_BYTES;
inline constexpr u8 DLOG_HEADER_MARK = 3;
inline constexpr u8 DLOG_HEADER_VERSION = 10;
inline constexpr u8 DLOG_DATA_MARK = 0xFF;
// The value bytes of a data record with every item selected.
inline constexpr int DLOG_MAX_DATA_SIZE = 198;

// DATALOG_Source writes at most this many bytes into `str`, terminator
// included: the longest of a timer, telemetry or source name.
inline constexpr int DATALOG_SOURCE_SIZE = TELEM_STR_LEN;

// At start-up: opens "datalog.bin" (without it nothing is logged in this
// run) and finds the end of what it holds, where recording goes on.
void DATALOG_Init();
// Every slow pass: records when the logging switch is on, the sample
// period is over and the whole record fits in the file.
void DATALOG_Update();
// After the selection, rate or switch changed: the next record comes four
// seconds later, preceded by a header describing it.
void DATALOG_UpdateState();
// Erases the log: the whole file zeros, recording from its start.
void DATALOG_Reset();
// Bytes left after the write position; 0 without a file.
int DATALOG_Remaining();
// Value bytes of a data record for `src` (NUM_DATALOG_BYTES bytes of
// selection bits); all items when `src` is null.
int DATALOG_GetSize(const u8 *src);
// Bytes item idx takes in a data record; 0 outside 0...DLOG_LAST - 1.
int DATALOG_ItemSize(int idx);
// The sample period of rate idx in ms; 0 for any other index.
u32 DATALOG_SamplePeriod(int idx);

// Name of log item idx (translated); "" for idx outside 0...DLOG_LAST - 1.
// Returns `str`.
const char *DATALOG_Source(char *str, int idx);
// Name of sample rate idx (translated); "" for any other index.
const char *DATALOG_RateString(int idx);
// Sets (`set` non-zero) or clears item idx in the current model's selection;
// an idx outside 0...DLOG_LAST - 1 changes nothing.
void DATALOG_ApplyMask(int idx, int set);

// ---- Reading a log back: the start-up scan and the decoder walk it alike.

enum DlogRecordKind : u8 {
    DLOG_REC_END,      // free space or the end of the file
    DLOG_REC_HEADER,
    DLOG_REC_DATA,
    DLOG_REC_DAMAGED,  // no record the logger writes: the log ends here
};
struct DlogRecord {
    DlogRecordKind kind;
    int length;           // bytes of a header or data record, else 0
    const char *problem;  // DLOG_REC_DAMAGED: what is wrong, in words
};
// The record whose first min(left, DLOG_HEADER_SIZE) bytes are `rec`, with
// `left` bytes from its start to the end of the file. `data_length` is the
// length of a data record under the header in force, 0 before any header.
DlogRecord DATALOG_ReadRecord(const u8 *rec, long left, int data_length);
// The values of item idx from its DATALOG_ItemSize bytes at `bytes`, as
// recorded: two for the GPS position (latitude, longitude), else one.
// Returns how many were written to `values`.
int DATALOG_DecodeItem(int idx, const u8 *bytes, s64 values[2]);

// Closes the file, no log (between tests; DATALOG_Reset erases the log).
void DATALOG_ResetState();
