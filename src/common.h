// Types and limits shared by every firmware module.
#pragma once

#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using s8 = std::int8_t;
using u16 = std::uint16_t;
using s16 = std::int16_t;
using u32 = std::uint32_t;
using s32 = std::int32_t;
using u64 = std::uint64_t;
using s64 = std::int64_t;

// Array bounds of the persistent records.
inline constexpr int NUM_OUT_CHANNELS = 16;
inline constexpr int NUM_VIRT_CHANNELS = 10;
// 16 + 10 = 26. NUM_SOURCES includes this sum, so one more virtual channel also moves that from 55
// to 56.
inline constexpr int NUM_CHANNELS = NUM_OUT_CHANNELS + NUM_VIRT_CHANNELS;
inline constexpr int NUM_MIXERS = 104;
inline constexpr int NUM_TRIMS = 10;
inline constexpr int NUM_TRIM_ELEMS = 6;
inline constexpr int NUM_TIMERS = 4;
inline constexpr int MAX_PPM_IN_CHANNELS = 8;
inline constexpr int NUM_TELEM_ALARMS = 6;
inline constexpr int NUM_PROTO_OPTS = 6;
inline constexpr int MAX_POINTS = 13;
inline constexpr int NUM_ELEMS = 27;
inline constexpr int NUM_QUICKPAGES = 4;
inline constexpr int NUM_STICKS = 4;
inline constexpr int NUM_AUX_KNOBS = 2;
inline constexpr int NUM_INPUTS = 20;
// 1 + 20 + 26 + 8 = 55. Being derived, it follows a change to any of these counts, and so does
// whatever is sized by it.
inline constexpr int NUM_SOURCES = 1 + NUM_INPUTS + NUM_CHANNELS + MAX_PPM_IN_CHANNELS;  // 55
inline constexpr int NUM_DATALOG_BYTES = 15;
// 4 + 2 = 6, fewer than the 20 of NUM_INPUTS, so an index that is valid for the inputs may be past
// the end here.
inline constexpr int NUM_TX_CALIBRATIONS = NUM_STICKS + NUM_AUX_KNOBS;
inline constexpr int TX_MODULE_SLOTS = 5;

// Console output: "Start\n", traces and diagnostics.
#include "tfp_printf.h"
