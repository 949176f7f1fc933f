// Sensor values of the FrSky receivers into the telemetry store.
#include "protocol/frsky_common.h"

#include <algorithm>

#include "target.h"
#include "telemetry.h"

namespace {

// Each cell has one bit in the u8 cells_received, so this can't go above 8. FRSKY_SetMinCell also
// reads this many consecutive ids starting at TELEM_FRSKY_CELL1.
constexpr int MAX_CELLS = 6;
// dA x ms per mAh.
constexpr u64 DAMS_PER_MAH = 36000;
constexpr s64 ARCSEC_1000_PER_DEGREE = 3600000;
constexpr s64 MAX_LATITUDE = 90 * ARCSEC_1000_PER_DEGREE;
// 180 degrees make 648000000, so a coordinate that passes these limits fits the s32 it is narrowed
// to.
constexpr s64 MAX_LONGITUDE = 180 * ARCSEC_1000_PER_DEGREE;

// Hub frames are 0x5E, data id, value low, value high; 0x5E also ends a
// frame, and a 0x5E or 0x5D inside one is sent as 0x5D and the byte XOR 0x60.
constexpr u8 HUB_FRAME = 0x5E;
constexpr u8 HUB_ESCAPE = 0x5D;
constexpr u8 HUB_ESCAPE_XOR = 0x60;
constexpr int HUB_FRAME_BYTES = 3;

// The bytes are the id and the value without the 0x5E, escapes already undone. Between calls count
// stays below 3, because the third byte hands the frame over and clears the struct.
struct HubStream {
    u8 bytes[HUB_FRAME_BYTES];
    u8 count;
    bool in_frame;
    bool escape;
};

// The parts of a reading arrive as separate hub items and wait here until the item that completes
// it: the hemisphere letter, the seconds or the digits after the point.
struct GpsParts {
    s16 latitude_bp;
    s16 latitude_ap;
    s16 longitude_bp;
    s16 longitude_ap;
    s16 altitude_bp;
    s16 velocity_bp;
    u16 day_month;
    u16 year;
    u16 hour_min;
    u16 second;
};

struct Sensors {
    bool have_ground;
    s32 ground_level;     // cm
    bool have_discharge;  // the first current sample starts the clock
    u32 discharge_time;   // ms
    // The sum stays undivided because a single sample is often below 1 mAh: 10 A over 9 ms adds
    // 900, and dividing that by 36000 each time would lose it.
    u64 discharge_dAms;
    u8 cells_received;  // bit k: cell k
    GpsParts gps;
    u8 last_id;
    u16 last_value;
    u8 last_cell;
    bool vario_high_precision;
    HubStream hub;
};
Sensors sensors;

// Hub coordinate: degrees x 100 + minutes, then minutes x 10000.
s64 hub_coordinate(u16 bp, u16 ap)
{
    // 4807 and 380 stand for 48 degrees 07.0380 minutes: 7 + 48 * 60 = 2887 minutes, times 60000,
    // plus 380 * 6, gives 173222280.
    const s64 minutes = bp % 100 + bp / 100 * 60;
    return minutes * 60000 + s64{ap} * 6;
}

// Barometric altitude: whole metres, then the fraction. A fraction above 9
// means the sensor sends centimetres from then on; until then it sends
// decimetres, which count ten centimetres each.
void hub_altitude(u16 fraction)
{
    if (sensors.last_id != 0x10)
        return;
    // With 12 whole metres, a fraction of 5 first gives 1250 cm. A fraction of 25 gives 1225 and
    // sets the flag, after which 5 gives 1205. Below zero the fraction is subtracted, so -3 and 5
    // make -350.
    s32 cm = fraction;
    if (fraction > 9 || sensors.vario_high_precision)
        sensors.vario_high_precision = true;
    else
        cm = fraction * 10;
    const s32 whole = static_cast<s16>(sensors.last_value);
    FRSKY_SetAltitude(whole * 100 + (whole < 0 ? -cm : cm));
}

void hub_cell(u16 u)
{
    // The low byte holds the cell index and the top four bits of the voltage, the high byte the
    // rest, in 1/500 V. 0x0218 is cell 1 with 2050, stored as 410.
    const int k = (u >> 4) & 0x0F;
    FRSKY_SetCell(k, (((u & 0x0F) << 8) + (u >> 8)) / 5);
    if (k < MAX_CELLS && k > sensors.last_cell)
        sensors.last_cell = static_cast<u8>(k);
    FRSKY_SetMinCell(sensors.last_cell + 1);
}

void hub_gps_time()
{
    const GpsParts &g = sensors.gps;
    FRSKY_SetGpsTime(g.year, g.day_month >> 8, g.day_month, g.hour_min, g.hour_min >> 8, g.second);
}

}  // namespace

void FRSKY_ResetSensors()
{
    sensors = Sensors{};
}

void FRSKY_SetCurrent(s32 deciamps)
{
    TELEMETRY_SetValue(TELEM_FRSKY_CURRENT, deciamps);
    const u32 now = CLOCK_getms();
    // The first sample has no interval to charge. The clock is moved on even for a zero or
    // negative current, so that idle time isn't billed to the next positive sample. 12.5 A over
    // 1000 ms adds 125000, about 3.5 mAh.
    if (sensors.have_discharge && deciamps > 0)
        sensors.discharge_dAms += u64{static_cast<u32>(deciamps)} * (now - sensors.discharge_time);
    sensors.have_discharge = true;
    sensors.discharge_time = now;
    TELEMETRY_SetValue(TELEM_FRSKY_DISCHARGE, FRSKY_Saturate(static_cast<s64>(sensors.discharge_dAms / DAMS_PER_MAH)));
}

void FRSKY_SetAltitude(s32 cm)
{
    if (!sensors.have_ground) {
        sensors.have_ground = true;
        sensors.ground_level = cm;
    }
    TELEMETRY_SetValue(TELEM_FRSKY_ALTITUDE, FRSKY_Saturate(s64{cm} - sensors.ground_level));
}

void FRSKY_SetCell(int cell, s32 centivolts)
{
    if (cell < 0 || cell >= MAX_CELLS)
        return;
    TELEMETRY_SetCell(cell, centivolts);
    sensors.cells_received |= static_cast<u8>(1 << cell);
}

void FRSKY_SetMinCell(int count)
{
    // The count can come from a 4-bit field and reach 15. Cells not yet received are skipped, and
    // with none received the stored minimum stays as it was.
    const int n = std::min(count, MAX_CELLS);
    bool any = false;
    s32 lowest = 0;
    for (int k = 0; k < n; k++) {
        if (!(sensors.cells_received & (1 << k)))
            continue;
        const s32 v = Telemetry.value[TELEM_FRSKY_CELL1 + k];
        lowest = any ? std::min(lowest, v) : v;
        any = true;
    }
    if (any)
        TELEMETRY_SetValue(TELEM_FRSKY_MIN_CELL, lowest);
}

void FRSKY_SetGpsTime(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second)
{
    // The masks let callers pass a whole word whose low byte is the part wanted, as hub_gps_time
    // does with day_month and hour_min.
    const u32 t = (year & 0x3F) << 26 | (month & 0x0F) << 22 | (day & 0x1F) << 17 | (hour & 0x1F) << 12 |
                  (minute & 0x3F) << 6 | (second & 0x3F);
    Telemetry.gps.time = t;
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
}

void FRSKY_SetGpsCoordinate(bool longitude, s64 value)
{
    const s64 limit = longitude ? MAX_LONGITUDE : MAX_LATITUDE;
    if (value > limit || value < -limit)
        return;
    TELEMETRY_SetValue(longitude ? TELEM_GPS_LONG : TELEM_GPS_LAT, static_cast<s32>(value));
}

void FRSKY_HubValue(u8 id, u16 u)
{
    const s16 s = static_cast<s16>(u);
    GpsParts &g = sensors.gps;
    switch (id) {
    case 0x01: g.altitude_bp = s; break;
    case 0x09: TELEMETRY_SetValue(TELEM_GPS_ALT, FRSKY_Saturate((s64{g.altitude_bp} * 100 + u) * 10)); break;
    case 0x02: TELEMETRY_SetValue(TELEM_FRSKY_TEMP1, s); break;
    case 0x03: TELEMETRY_SetValue(TELEM_FRSKY_RPM, u); break;
    case 0x04: TELEMETRY_SetValue(TELEM_FRSKY_FUEL, u); break;
    case 0x05: TELEMETRY_SetValue(TELEM_FRSKY_TEMP2, s); break;
    case 0x06: hub_cell(u); break;
    case 0x10:
        sensors.last_id = 0x10;
        sensors.last_value = u;
        break;
    case 0x21: hub_altitude(u); break;
    case 0x11: g.velocity_bp = s; break;
    // Knots and hundredths become mm/s: 10 and 0 make 1000, and 1000 * 5556 / 1080 is 5144.
    case 0x19: TELEMETRY_SetValue(TELEM_GPS_SPEED, FRSKY_Saturate((s64{g.velocity_bp} * 100 + u) * 5556 / 1080)); break;
    case 0x12: g.longitude_bp = s; break;
    case 0x1A: g.longitude_ap = s; break;
    case 0x22: {
        const s64 v = hub_coordinate(static_cast<u16>(g.longitude_bp), static_cast<u16>(g.longitude_ap));
        FRSKY_SetGpsCoordinate(true, u == 'W' ? -v : v);
        break;
    }
    case 0x13: g.latitude_bp = s; break;
    case 0x1B: g.latitude_ap = s; break;
    case 0x23: {
        const s64 v = hub_coordinate(static_cast<u16>(g.latitude_bp), static_cast<u16>(g.latitude_ap));
        FRSKY_SetGpsCoordinate(false, u == 'S' ? -v : v);
        break;
    }
    case 0x15: g.day_month = u; break;
    case 0x16: g.year = u; break;
    case 0x17: g.hour_min = u; break;
    case 0x18:
        g.second = u;
        hub_gps_time();
        break;
    case 0x28: FRSKY_SetCurrent(u); break;
    case 0x30: TELEMETRY_SetValue(TELEM_FRSKY_VARIO, s); break;
    case 0x39: TELEMETRY_SetValue(TELEM_FRSKY_VOLT3, u >= 2000 ? u - 2000 : u * 10); break;
    case 0x3A:
        sensors.last_id = 0x3A;
        sensors.last_value = u;
        break;
    case 0x3B:
        if (sensors.last_id == 0x3A)
            TELEMETRY_SetValue(TELEM_FRSKY_VOLTA, (s32{sensors.last_value} * 21000 + u * 2100) / 110);
        break;
    default: break;
    }
}

void FRSKY_HubByte(u8 b)
{
    HubStream &h = sensors.hub;
    // Tested before the escape state, so a 0x5E starts a new frame whatever was lost before it.
    // Inside a frame 0x5D 0x3E yields 0x5E.
    if (b == HUB_FRAME) {
        h = HubStream{};
        h.in_frame = true;
        return;
    }
    if (!h.in_frame)
        return;
    if (b == HUB_ESCAPE && !h.escape) {
        h.escape = true;
        return;
    }
    if (h.escape) {
        b ^= HUB_ESCAPE_XOR;
        h.escape = false;
    }
    h.bytes[h.count++] = b;
    if (h.count == HUB_FRAME_BYTES) {
        const u8 id = h.bytes[0];
        const u16 value = static_cast<u16>(h.bytes[1] | h.bytes[2] << 8);
        h = HubStream{};  // the next frame begins at the next 0x5E
        FRSKY_HubValue(id, value);
    }
}

void FRSKY_HubRestart()
{
    sensors.hub = HubStream{};
    // Without a remembered id, a second half that arrives next finds no partner and is dropped.
    // Ground level and consumed capacity are kept.
    sensors.last_id = 0;
}
