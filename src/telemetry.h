// The telemetry store written by the running protocol module, the names,
// units and formatting of its values, and the six model telemetry alarms.
#pragma once

#include "common.h"
#include "protocol/interface.h"  // TelemetryType: TELEM_FRSKY, TELEM_ZOZE, TELEM_DSM

// Value ids of the ZOZE family.
enum {
    TELEM_ZOZE_VOLT1 = 1,
    TELEM_ZOZE_VOLT2,
    TELEM_ZOZE_VOLT3,
    TELEM_ZOZE_TEMP1,
    TELEM_ZOZE_TEMP2,
    TELEM_ZOZE_TEMP3,
    TELEM_ZOZE_TEMP4,
    TELEM_ZOZE_RPM1,
    TELEM_ZOZE_RPM2,
    TELEM_ZOZE_LAST,  // 10
};

// Value ids of the FrSky family.
enum {
    TELEM_FRSKY_RSSI = 1,
    TELEM_FRSKY_VOLT1,
    TELEM_FRSKY_VOLT2,
    TELEM_FRSKY_VOLT3,
    TELEM_FRSKY_LQI,
    TELEM_FRSKY_LRSSI,
    TELEM_FRSKY_VOLTA,
    TELEM_FRSKY_TEMP1,
    TELEM_FRSKY_TEMP2,
    TELEM_FRSKY_RPM,
    TELEM_FRSKY_MIN_CELL,
    TELEM_FRSKY_ALL_CELL,
    TELEM_FRSKY_CELL1,
    TELEM_FRSKY_CELL2,
    TELEM_FRSKY_CELL3,
    TELEM_FRSKY_CELL4,
    TELEM_FRSKY_CELL5,
    TELEM_FRSKY_CELL6,
    TELEM_FRSKY_FUEL,
    TELEM_FRSKY_CURRENT,
    TELEM_FRSKY_ALTITUDE,
    TELEM_FRSKY_VARIO,
    TELEM_FRSKY_DISCHARGE,
    TELEM_FRSKY_LAST,  // 24
};

// Value ids of the DSM family.
enum {
    TELEM_DSM_FLOG_FADESA = 1,
    TELEM_DSM_FLOG_FADESB,
    TELEM_DSM_FLOG_FADESL,
    TELEM_DSM_FLOG_FADESR,
    TELEM_DSM_FLOG_FRAMELOSS,
    TELEM_DSM_FLOG_HOLDS,
    TELEM_DSM_FLOG_VOLT1,
    TELEM_DSM_FLOG_VOLT2,
    TELEM_DSM_FLOG_RPM1,
    TELEM_DSM_FLOG_TEMP1,
    TELEM_DSM_AMPS1,
    TELEM_DSM_PBOX_VOLT1,
    TELEM_DSM_PBOX_VOLT2,
    TELEM_DSM_PBOX_CAPACITY1,
    TELEM_DSM_PBOX_CAPACITY2,
    TELEM_DSM_PBOX_ALARMV1,
    TELEM_DSM_PBOX_ALARMV2,
    TELEM_DSM_PBOX_ALARMC1,
    TELEM_DSM_PBOX_ALARMC2,
    TELEM_DSM_AIRSPEED,
    TELEM_DSM_ALTITUDE,
    TELEM_DSM_ALTITUDE_MAX,
    TELEM_DSM_GFORCE_X,
    TELEM_DSM_GFORCE_Y,
    TELEM_DSM_GFORCE_Z,
    TELEM_DSM_GFORCE_XMAX,
    TELEM_DSM_GFORCE_YMAX,
    TELEM_DSM_GFORCE_ZMAX,
    TELEM_DSM_GFORCE_ZMIN,
    TELEM_DSM_JETCAT_STATUS,
    TELEM_DSM_JETCAT_THROTTLE,
    TELEM_DSM_JETCAT_PACKVOLT,
    TELEM_DSM_JETCAT_PUMPVOLT,
    TELEM_DSM_JETCAT_RPM,
    TELEM_DSM_JETCAT_TEMPEGT,
    TELEM_DSM_JETCAT_OFFCOND,
    TELEM_DSM_RXPCAP_AMPS,
    TELEM_DSM_RXPCAP_CAPACITY,
    TELEM_DSM_RXPCAP_VOLT,
    TELEM_DSM_FPCAP_AMPS,
    TELEM_DSM_FPCAP_CAPACITY,
    TELEM_DSM_FPCAP_TEMP,
    TELEM_DSM_VARIO_ALTITUDE,
    TELEM_DSM_VARIO_CLIMBRATE1,
    TELEM_DSM_VARIO_CLIMBRATE2,
    TELEM_DSM_VARIO_CLIMBRATE3,
    TELEM_DSM_VARIO_CLIMBRATE4,
    TELEM_DSM_VARIO_CLIMBRATE5,
    TELEM_DSM_VARIO_CLIMBRATE6,
    TELEM_DSM_ESC_AMPS1,
    TELEM_DSM_ESC_AMPS2,
    TELEM_DSM_ESC_VOLT1,
    TELEM_DSM_ESC_VOLT2,
    TELEM_DSM_ESC_TEMP1,
    TELEM_DSM_ESC_TEMP2,
    TELEM_DSM_ESC_RPM,
    TELEM_DSM_ESC_THROTTLE,
    TELEM_DSM_ESC_OUTPUT,
    TELEM_DSM_LAST,  // 59
};

// GPS value ids, common to every family; they live in `Telemetry.gps`.
enum {
    TELEM_GPS_LAT = TELEM_DSM_LAST,  // 59
    TELEM_GPS_LONG,
    TELEM_GPS_ALT,
    TELEM_GPS_SPEED,
    TELEM_GPS_TIME,
    TELEM_GPS_SATCOUNT,
    TELEM_GPS_HEADING,  // 65
};

// Length of `Telemetry.value`: every family's ids index it directly.
inline constexpr int TELEM_NUM_VALUES = TELEM_DSM_LAST;
// Words of update bits: ids 0...95.
inline constexpr int TELEM_UPDATE_SIZE = 3;
// Every string function below writes at most this many bytes (with the
// terminating NUL) into `str`; a translated name that is longer is cut.
inline constexpr int TELEM_STR_LEN = 40;

// `capabilities` bits; neither set = the ZOZE family.
inline constexpr u16 CAP_DSM = 0x01;
inline constexpr u16 CAP_FRSKY = 0x02;

struct gps {
    s32 latitude;   // thousandths of an arc-second, 3 600 000 per degree, + north
    s32 longitude;  // the same, + east
    s32 altitude;   // mm
    u32 velocity;   // mm/s
    u32 time;       // bits 26-31 year - 2000, 22-25 month, 17-21 day,
                    // 12-16 hour, 6-11 minute, 0-5 second
    u16 heading;    // tenths of a degree
    u8 satcount;
};

struct Telemetry {
    struct gps gps;
    s32 value[TELEM_NUM_VALUES];  // by value id; index 0 is not used
    u16 capabilities;
    volatile u32 updated[TELEM_UPDATE_SIZE];  // bit n: id n written lately
};
extern struct Telemetry Telemetry;

// --- Writers (protocol modules, from their timed callbacks) ---------------
//
// Every setter ignores an id or index it cannot hold, so a byte taken from
// a packet may be passed as it came.

// Marks id (0...95) as written; other ids are ignored.
void TELEMETRY_SetUpdated(int idx);
// Stores `value` for id (1...58 into `value[]`, the TELEM_GPS_* ids into
// the matching `gps` field, converted to its type) and marks it updated.
// Returns 1 when stored, 0 (nothing changed) for any other id. The value
// is in the family's stored units, exactly what a receiver would deliver.
int TELEMETRY_SetValue(int idx, s32 value);
// FrSky cells: stores cell `cell` (0...5, others ignored) as
// TELEM_FRSKY_CELL1 + cell, moves TELEM_FRSKY_ALL_CELL by the change and
// marks both updated.
void TELEMETRY_SetCell(int cell, s32 value);
// FrSky cells: TELEM_FRSKY_MIN_CELL = the smallest of the first
// min(count, 6) cells, marked updated; a count below 1 changes nothing.
void TELEMETRY_SetMinCell(int count);
// Clears the whole store (values, GPS, update bits and capabilities).
// A protocol that reports telemetry calls it when it is loaded, before
// TELEMETRY_SetType.
void TELEMETRY_Clear();

// --- Readers ---------------------------------------------------------------

// The value of id as the display and the alarms read it (signed 16-bit for
// the ids that are, 0 for "no reading"); 0 for an unknown id.
s32 TELEMETRY_GetValue(int idx);
// Non-zero when id was written in this or the previous 5 s period;
// 255 asks for any value at all.
u32 TELEMETRY_IsUpdated(int val);
// The value of id formatted with its unit and the transmitter's unit
// choices (Transmitter.telem: TELEMUNIT_FEET, TELEMUNIT_FAREN). `str` must
// hold TELEM_STR_LEN bytes; returns `str`. Unknown ids give "".
const char *TELEMETRY_GetValueStr(char *str, int idx);
const char *TELEMETRY_GetValueStrByValue(char *str, int idx, s32 value);
// Long and short names of id in the current family ("" when it has none).
const char *TELEMETRY_Name(char *str, int idx);
const char *TELEMETRY_ShortName(char *str, int idx);
// The range offered when an alarm threshold of id is edited.
s32 TELEMETRY_GetMaxValue(int idx);
s32 TELEMETRY_GetMinValue(int idx);

// --- Family ----------------------------------------------------------------

int TELEMETRY_Type();
// Keeps the other capability bits, sets CAP_DSM or CAP_FRSKY by the type.
void TELEMETRY_SetType(int type);
// The family's value ids are 1...this number (9 ZOZE, 23 FrSky, 58 DSM).
int TELEMETRY_GetNumTelemSrc();

// --- Lookup and listing (script commands, monitors) ------------------------

// The id whose TELEMETRY_ShortName in the current family (including the
// GPS names "Latitude"..."Heading") equals `name`; 0 when none does.
int TELEMETRY_IdByShortName(const char *name);
// Walks every value of the current family in display order: the family ids
// 1...TELEMETRY_GetNumTelemSrc(), then TELEM_GPS_LAT...TELEM_GPS_HEADING.
// TELEMETRY_NextId(0) is the first id; 0 follows the last.
//   for (int id = TELEMETRY_NextId(0); id; id = TELEMETRY_NextId(id))
//       ... TELEMETRY_ShortName(name, id), TELEMETRY_GetValueStr(str, id)
int TELEMETRY_NextId(int idx);

// --- Alarms (main loop) ----------------------------------------------------

// Every slow pass (100 ms): rotates the update bits every 5 s and examines
// one of the six alarms.
void TELEMETRY_Alarm();
// Alarm i (0...5) quiet and unmuted.
void TELEMETRY_ResetAlarm(int i);
// Silences every active alarm until its value moves past the threshold
// again, measured from where it was muted.
void TELEMETRY_MuteAlarm();
// Non-zero when the first alarm watching id src is active and not muted.
int TELEMETRY_HasAlarm(int src);

// Store and alarm state back to zero (between tests).
void TELEMETRY_Reset();
