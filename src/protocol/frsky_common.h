// What the FrSky receivers' sensors report, shared by the CC2500 FrSky
// modules: the sensor hub's byte stream, the hub data ids and their scaling,
// cells, current and consumed capacity, altitude above the first reading,
// GPS. Values go into the TELEM_FRSKY set and Telemetry.gps. Runs in the tick.
#pragma once

#include <algorithm>
#include <limits>

#include "common.h"

// A value worked out in 64 bits, as the 32 bits the store holds.
constexpr s32 FRSKY_Saturate(s64 v)
{
    return static_cast<s32>(std::clamp<s64>(v, std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max()));
}

// Sensor state forgotten: ground level, discharge clock and sum, the cells
// received, the GPS parts, the hub's pairing ids and the hub frame under way.
// At every module start and on a telemetry resync.
void FRSKY_ResetSensors();

// Current in 0.1 A; a positive one adds current x time since the previous
// sample to the consumed capacity (TELEM_FRSKY_DISCHARGE, mAh).
void FRSKY_SetCurrent(s32 deciamps);
// Altitude in cm; shown above the first one received.
void FRSKY_SetAltitude(s32 cm);
// Cell `cell` (0...5, others ignored) in 0.01 V, counted as received.
void FRSKY_SetCell(int cell, s32 centivolts);
// TELEM_FRSKY_MIN_CELL over the cells received among the first `count`.
void FRSKY_SetMinCell(int count);
// GPS time from its parts: (years since 2000, month, day, hour, minute, second).
void FRSKY_SetGpsTime(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second);
// A GPS coordinate in thousandths of an arc-second; one beyond the globe
// (more than 90 degrees of latitude, 180 of longitude) is dropped.
void FRSKY_SetGpsCoordinate(bool longitude, s64 value);

// One hub data item: id (below 0x100) and its 16-bit value.
void FRSKY_HubValue(u8 id, u16 value);

// The next byte of a sensor hub's stream (frames of 0x5E, data id, value low,
// value high, with 0x5E and 0x5D inside a frame escaped); each whole frame
// goes to FRSKY_HubValue.
void FRSKY_HubByte(u8 b);
// Bytes of the hub stream were lost: the frame under way, and the first half
// of a value sent in two frames, cannot be trusted.
void FRSKY_HubRestart();
