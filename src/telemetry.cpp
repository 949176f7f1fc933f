/*
 * Keeps the latest telemetry readings of the active sensor family and of GPS, turns them into
 * names and text, and sounds the model's alarms. Writers store a value in the shared Telemetry
 * struct and set its bit in the update words; readers fetch it through TELEMETRY_GetValue, which
 * restores signs and turns missing readings into 0. Tables, picked by the capability bits, say how
 * each index is named, formatted and spoken, so one index means different things in different
 * families. TELEMETRY_Alarm must be called repeatedly: it ages the update bits, examines one alarm
 * per call and decides which may sound.
 */
#include "telemetry.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <span>

#include "config/language.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "music.h"
#include "pages/128x64x1/telemetry_pages.h"
#include "target.h"
#include "util.h"

struct Telemetry Telemetry;

// These pin the index numbering that the tables below rely on: a table holds LAST - 1 entries, for
// indices 1 to LAST - 1.
static_assert(TELEM_ZOZE_LAST == 10);
static_assert(TELEM_FRSKY_LAST == 24);
static_assert(TELEM_DSM_LAST == 59);
static_assert(TELEM_GPS_HEADING == 65);
// Each index up to the last GPS one needs its own bit in the update words.
static_assert(TELEM_GPS_HEADING < 32 * TELEM_UPDATE_SIZE);

namespace {

// ---------------------------------------------------------------------------
// Tables

enum class Tail : u8 { None, Plain, Tr, TrInitial };

// A name: a base (translated or not) and an optional tail after it.
struct Label {
    const char *base;  // null: the same as the long name
    bool base_tr;
    const char *tail;
    Tail tail_kind;
};

constexpr Label tr(const char *base) { return {base, true, nullptr, Tail::None}; }
constexpr Label tr(const char *base, const char *tail) { return {base, true, tail, Tail::Plain}; }
constexpr Label plain(const char *base) { return {base, false, nullptr, Tail::None}; }
constexpr Label plain(const char *base, const char *tail) { return {base, false, tail, Tail::Plain}; }
constexpr Label SAME = {nullptr, false, nullptr, Tail::None};

enum class Show : u8 {
    Number,         // decimals and unit character
    Temp,           // stored in Celsius
    Length,         // stored in metres
    ZozeTemp,       // Celsius + 20
    DsmAmps,        // raw sensor counts
    OnOff,
    JetcatStatus,
    JetcatOffcond,
};

// One entry of a family table. min and max are in stored units, before decimals are applied: 1326
// with two decimals is 13.26 V. decimals serves the text on the display, voice and voice_prec the
// spoken alarm.
struct ValueDef {
    Label long_name;
    Label short_name;
    Show show;
    u8 decimals;
    char unit;
    s32 min;
    s32 max;
    VoiceUnit voice;
    u8 voice_prec;
};

constexpr ValueDef num(Label l, Label s, u8 dec, char unit, s32 min, s32 max,
                       VoiceUnit voice = VOICE_UNIT_NONE, u8 prec = 0)
{
    return {l, s, Show::Number, dec, unit, min, max, voice, prec};
}
// For kinds that choose their unit while formatting, so the unit character stays 0.
constexpr ValueDef shown(Show show, Label l, Label s, u8 dec, s32 min, s32 max,
                         VoiceUnit voice = VOICE_UNIT_NONE, u8 prec = 0)
{
    return {l, s, show, dec, 0, min, max, voice, prec};
}

// In all three tables the entry at position i describes telemetry index i + 1, so entries must
// keep the order of the index constants. Inserting or removing one in the middle shifts the
// meaning of those after it.
constexpr std::array<ValueDef, TELEM_ZOZE_LAST - 1> zoze_values = {{
    num(tr("TelemV", "1"), tr("Volt", "1"), 1, 'V', 2, 999, VOICE_UNIT_VOLT, 1),
    num(tr("TelemV", "2"), tr("Volt", "2"), 1, 'V', 2, 999, VOICE_UNIT_VOLT, 1),
    num(tr("TelemV", "3"), tr("Volt", "3"), 1, 'V', 2, 999, VOICE_UNIT_VOLT, 1),
    shown(Show::ZozeTemp, tr("TelemT", "1"), tr("Temp", "1"), 0, -20, 220, VOICE_UNIT_TEMP),
    shown(Show::ZozeTemp, tr("TelemT", "2"), tr("Temp", "2"), 0, -20, 220, VOICE_UNIT_TEMP),
    shown(Show::ZozeTemp, tr("TelemT", "3"), tr("Temp", "3"), 0, -20, 220, VOICE_UNIT_TEMP),
    shown(Show::ZozeTemp, tr("TelemT", "4"), tr("Temp", "4"), 0, -20, 220, VOICE_UNIT_TEMP),
    num(tr("TelemRPM", "1"), tr("RPM", "1"), 0, 0, 120, 30600, VOICE_UNIT_RPM),
    num(tr("TelemRPM", "2"), tr("RPM", "2"), 0, 0, 120, 30600, VOICE_UNIT_RPM),
}};

// Index 7 builds its short name from two translated words, the second cut to its first character:
// untranslated it reads "VoltA".
constexpr std::array<ValueDef, TELEM_FRSKY_LAST - 1> frsky_values = {{
    num(tr("TelemRSSI"), tr("RSSI"), 0, 'd', 0, 60000),
    num(tr("TelemV", "1"), tr("Volt", "1"), 2, 'V', 0, 1326, VOICE_UNIT_VOLT, 2),
    num(tr("TelemV", "2"), tr("Volt", "2"), 2, 'V', 0, 8538, VOICE_UNIT_VOLT, 2),
    num(tr("TelemV", "3"), tr("Volt", "3"), 2, 'V', 0, 3000, VOICE_UNIT_VOLT, 2),
    num(tr("LQI"), SAME, 0, 0, 0, 127),
    num(tr("LRSSI"), SAME, 0, 'd', -200, -10),
    num({"TelemV", true, "Amp", Tail::Tr}, {"Volt", true, "Amps", Tail::TrInitial}, 2, 'V', 0,
        4800, VOICE_UNIT_VOLT, 2),
    shown(Show::Temp, tr("TelemT", "1"), tr("Temp", "1"), 0, -30, 250, VOICE_UNIT_TEMP),
    shown(Show::Temp, tr("TelemT", "2"), tr("Temp", "2"), 0, -30, 250, VOICE_UNIT_TEMP),
    num(tr("TelemRPM"), tr("RPM"), 0, 'R', 60, 60000, VOICE_UNIT_RPM),
    num(tr("MinCell"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(tr("AllCell"), SAME, 2, 'V', 0, 3000, VOICE_UNIT_VOLT, 2),
    num(plain("C", "1"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(plain("C", "2"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(plain("C", "3"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(plain("C", "4"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(plain("C", "5"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(plain("C", "6"), SAME, 2, 'V', 0, 500, VOICE_UNIT_VOLT, 2),
    num(tr("Fuel"), SAME, 0, '%', 0, 100),
    num(tr("Amps"), SAME, 1, 'A', 0, 1000, VOICE_UNIT_AMPS, 2),
    shown(Show::Length, tr("Alt"), SAME, 2, -50000, 900000, VOICE_UNIT_ALTITUDE, 2),
    shown(Show::Length, tr("VSI"), SAME, 2, -500000, 500000),
    num(tr("DIS"), SAME, 0, 'D', 0, 500000),
}};

constexpr std::array<ValueDef, TELEM_DSM_LAST - 1> dsm_values = {{
    num(tr("Fades", "A"), SAME, 0, 0, 0, 999),
    num(tr("Fades", "B"), SAME, 0, 0, 0, 999),
    num(tr("Fades", "L"), SAME, 0, 0, 0, 999),
    num(tr("Fades", "R"), SAME, 0, 0, 0, 999),
    num(tr("Loss"), SAME, 0, 0, 0, 999),
    num(tr("Holds"), SAME, 0, 0, 0, 999),
    num(tr("Volt", "1"), tr("RxV"), 2, 'V', 0, 800, VOICE_UNIT_VOLT, 2),
    num(tr("Volt", "2"), tr("Bat"), 2, 'V', 0, 6000, VOICE_UNIT_VOLT, 2),
    num(tr("RPM"), SAME, 0, 0, 200, 65500, VOICE_UNIT_RPM),
    shown(Show::Temp, tr("Temp"), SAME, 0, -40, 538, VOICE_UNIT_TEMP, 1),
    shown(Show::DsmAmps, tr("Amps"), SAME, 1, -762, 762, VOICE_UNIT_AMPS, 1),
    num(plain("Pbox.V", "1"), SAME, 2, 'V', 0, 1000, VOICE_UNIT_VOLT, 2),
    num(plain("Pbox.V", "2"), SAME, 2, 'V', 0, 1000, VOICE_UNIT_VOLT, 2),
    num(plain("Pbox.C", "1"), SAME, 0, 0, 0, 32766),
    num(plain("Pbox.C", "2"), SAME, 0, 0, 0, 32766),
    shown(Show::OnOff, plain("PboxAV", "1"), SAME, 0, 0, 1),
    shown(Show::OnOff, plain("PboxAV", "2"), SAME, 0, 0, 1),
    shown(Show::OnOff, plain("PboxAC", "1"), SAME, 0, 0, 1),
    shown(Show::OnOff, plain("PboxAC", "2"), SAME, 0, 0, 1),
    num(tr("AirSpd"), SAME, 0, 0, 0, 999),
    shown(Show::Length, tr("Alt."), SAME, 1, 0, 65500, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, tr("Alt.max"), SAME, 1, 0, 65500, VOICE_UNIT_ALTITUDE, 1),
    num(plain("g -> X"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    num(plain("g -> Y"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    num(plain("g -> Z"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    num(plain("g max X"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    num(plain("g max Y"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    num(plain("g max Z"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    num(plain("g min Z"), SAME, 2, 'g', -4000, 4000, VOICE_UNIT_GFORCE, 2),
    shown(Show::JetcatStatus, plain("Jc.Stat"), SAME, 0, 0, 0),
    num(plain("Jc.THR"), SAME, 0, '%', 0, 159),
    num(plain("Jc.V", "1"), SAME, 2, 'V', 0, 6000, VOICE_UNIT_VOLT, 2),
    num(plain("Jc.V", "2"), SAME, 2, 'V', 0, 6000, VOICE_UNIT_VOLT, 2),
    num(plain("Jc.RPM"), SAME, 0, 0, 0, 999999, VOICE_UNIT_RPM),
    shown(Show::Temp, plain("Jc.Temp"), SAME, 0, 0, 999, VOICE_UNIT_TEMP),
    shown(Show::JetcatOffcond, plain("Jc.Off"), SAME, 0, 0, 0),
    num(plain("RxCap.A"), SAME, 2, 'A', -1800, 1800, VOICE_UNIT_AMPS, 2),
    num(plain("RxCap.C"), SAME, 1, 0, -32766, 32766),
    num(plain("RxCap.V"), SAME, 2, 'V', 0, 1260, VOICE_UNIT_VOLT, 2),
    num(plain("BtCap.A"), SAME, 1, 'A', -1400, 1400, VOICE_UNIT_AMPS, 1),
    num(plain("BtCap.C"), SAME, 0, 0, -32766, 32766),
    shown(Show::Temp, plain("BtCap.T"), SAME, 1, 0, 1500),
    shown(Show::Length, plain("Var.Alt"), SAME, 1, 0, 65500, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, plain("Var.CR", "1"), SAME, 1, 0, 25, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, plain("Var.CR", "2"), SAME, 1, 0, 50, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, plain("Var.CR", "3"), SAME, 1, 0, 100, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, plain("Var.CR", "4"), SAME, 1, 0, 150, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, plain("Var.CR", "5"), SAME, 1, 0, 200, VOICE_UNIT_ALTITUDE, 1),
    shown(Show::Length, plain("Var.CR", "6"), SAME, 1, 0, 250, VOICE_UNIT_ALTITUDE, 1),
    num(plain("ESC.A", "1"), SAME, 2, 'A', 0, 15000, VOICE_UNIT_AMPS, 2),
    num(plain("ESC.A", "2"), SAME, 1, 'A', 0, 254, VOICE_UNIT_AMPS, 1),
    num(plain("ESC.V", "1"), SAME, 2, 'V', 0, 6000, VOICE_UNIT_VOLT, 2),
    num(plain("ESC.V", "2"), SAME, 2, 'V', 0, 1270, VOICE_UNIT_VOLT, 2),
    shown(Show::Temp, plain("ESC.T", "1"), SAME, 1, 0, 1500, VOICE_UNIT_TEMP, 1),
    shown(Show::Temp, plain("ESC.T", "2"), SAME, 1, 0, 1500, VOICE_UNIT_TEMP, 1),
    num(plain("ESC.RPM"), SAME, 0, 0, 0, 655340, VOICE_UNIT_RPM),
    num(plain("ESC.THR"), SAME, 1, '%', 0, 1270),
    num(plain("ESC.PWR"), SAME, 1, '%', 0, 1270),
}};

// Indexed by idx - TELEM_GPS_LAT. Shown untranslated.
constexpr std::array<const char *, 7> gps_names = {
    "Latitude", "Longitude", "Altitude", "Speed", "Time", "SatCount", "Heading",
};
static_assert(gps_names.size() == TELEM_GPS_HEADING - TELEM_GPS_LAT + 1);

// The position is the decoded status number, so the "?" and blank entries must stay to keep the
// later texts in place.
constexpr std::array<const char *, 21> jetcat_status = {
    "OFF", "WAIT FOR RPM", "IGNITE", "ACCELERATE", "STABILIZE", "LEARN HIGH", "LEARN LOW",
    "?", "SLOW DOWN", "MANUAL", "AUTO OFF", "RUN", "ACCELERATION DELAY", "SPEED REG",
    "TWO SHAFT REGULATE", "PRE HEAT", "PRE HEAT 2", "MAIN F START", "", "KERO FULL ON",
    "MAX STATE",
};

constexpr std::array<const char *, 24> jetcat_offcond = {
    "NA", "OFF BY RC", "OVER TEMPERATURE", "IGNITION TIMEOUT", "ACCELERATION TIMEOUT",
    "ACCELERATION TOO SLOW", "OVER RPM", "LOW RPM OFF", "LOW BATTERY", "AUTO OFF",
    "LOW TEMP OFF", "HIGH TEMP OFF", "GLOW PLUG DEFECTIVE", "WATCH DOG TIMER",
    "FAIL SAFE OFF", "MANUAL OFF", "POWER BATT FAIL", "TEMP SENSOR FAIL", "FUEL FAIL",
    "PROP FAIL", "2nd ENGINE FAIL", "2nd ENGINE DIFFERENTIAL TOO HIGH",
    "2nd ENGINE NO COMMUNICATION", "MAX OFF CONDITION",
};

// A bit survives one rotation in alarms.last_updated, so while TELEMETRY_Alarm keeps running a
// value counts as updated for roughly 5 to 10 seconds after its last write.
constexpr int FRESH_PERIOD_MS = 5000;
// A minimum gap per alarm: the examination happens at the alarm's first turn after it has passed.
constexpr int ALARM_CHECK_MS = 500;
// Used as a mask on the low 15 bits, so it recognises both 0x7FFF and 0xFFFF.
constexpr u32 NO_READING = 0x7FFF;

// ---------------------------------------------------------------------------
// State

struct AlarmState {
    u8 k;  // the alarm examined last
    u8 alarm_state[NUM_TELEM_ALARMS];  // 0 quiet, 1 active, 2 active and muted
    // Subtracted from the reading before it is compared with the limit; 0 unless the alarm was
    // muted.
    s32 mute_value[NUM_TELEM_ALARMS];
    u32 alarm_time[NUM_TELEM_ALARMS];     // next examination
    u32 limit_th_time[NUM_TELEM_ALARMS];  // when an active alarm may first sound
    u32 music_time;  // next moment any alarm may sound
    u32 error_time;  // next rotation of the update bits
    // The update bits of the period before the current one.
    u32 last_updated[TELEM_UPDATE_SIZE];
    u8 last_heard;  // the alarm announced last
};
// All zero at the start: every alarm is quiet and every time is already due.
AlarmState alarms;

enum { ALARM_QUIET = 0, ALARM_ACTIVE = 1, ALARM_MUTED = 2 };

// ---------------------------------------------------------------------------
// Bounded text output into a TELEM_STR_LEN buffer

class Out {
public:
    // The buffer belongs to the caller and must hold TELEM_STR_LEN bytes. It is a valid empty
    // string from here on, even if nothing is ever put.
    explicit Out(char *str) : str_(str) { str_[0] = '\0'; }
    void put(char c)
    {
        // One byte is kept for the terminator. The first character refused sets cut_, and from
        // then on nothing more is appended.
        if (len_ + 1 < TELEM_STR_LEN && !cut_)
            str_[len_++] = c;
        else
            cut_ = true;
        str_[len_] = '\0';
    }
    // Whole UTF-8 characters only: a name that does not fit is cut between
    // characters, never inside one. `max_chars` < 0: all of them.
    void puts(const char *s, int max_chars = -1)
    {
        // With max_chars 1 the first test passes and leaves 0, which ends the second round. A
        // negative count moves away from 0, so the end of the string stops the loop.
        while (*s && max_chars-- != 0) {
            int n = utf8_len(s);
            // The whole character and the terminator must fit, so the check comes before any byte
            // is copied.
            if (cut_ || len_ + n + 1 > TELEM_STR_LEN) {
                cut_ = true;  // nothing after a cut: it would read as part of the name
                return;
            }
            for (int i = 0; i < n; i++)
                str_[len_++] = s[i];
            str_[len_] = '\0';
            s += n;
        }
    }
    void printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list va;
        va_start(va, fmt);
        // Each formatted character goes through put(), so the buffer limit and the cut hold here
        // as well. The lambda captures nothing because the formatter takes a plain function
        // pointer; the object travels as its argument.
        tfp_format(this, [](void *out, char c) { static_cast<Out *>(out)->put(c); }, TFP_UNLIMITED,
                   fmt, va);
        va_end(va);
    }
    // Drops the last character (it is about to be replaced).
    void unput()
    {
        // Removes a single byte, so it suits a digit or a point just put, not a longer UTF-8
        // character.
        if (len_ > 0)
            str_[--len_] = '\0';
    }

private:
    static int utf8_len(const char *s)
    {
        // Counts the lead byte and at most three continuation bytes. The terminator is no
        // continuation byte, which keeps the count inside the string even when a character is
        // incomplete.
        int n = 1;
        while (n < 4 && utf8_is_continuation(s[n]))
            n++;
        return n;
    }
    char *str_;
    int len_ = 0;
    bool cut_ = false;
};

// ---------------------------------------------------------------------------
// Lookups

bool is_gps(int idx) { return idx >= TELEM_GPS_LAT && idx <= TELEM_GPS_HEADING; }

// The size of the returned span is also the family's number of sources. A type that is neither DSM
// nor FrSky gets the Zoze table.
std::span<const ValueDef> family_values(int type)
{
    switch (type) {
    case TELEM_DSM: return dsm_values;
    case TELEM_FRSKY: return frsky_values;
    default: return zoze_values;
    }
}

// Null for index 0, for GPS indices and for anything past the family's table. The result depends
// on the current family: index 10 has no entry under Zoze but is the RPM under FrSky.
const ValueDef *value_def(int idx)
{
    auto defs = family_values(TELEMETRY_Type());
    if (idx < 1 || idx > static_cast<int>(defs.size()))
        return nullptr;
    return &defs[idx - 1];
}

bool updated_bit(const volatile u32 *words, int idx)
{
    // Index 65 is bit 1 of word 2. The caller must have checked the range.
    return (words[idx / 32] >> (idx % 32)) & 1;
}

// Tells which stored words hold a 16-bit two's complement number that TELEMETRY_GetValue must
// sign-extend. FrSky values are never treated this way.
bool signed16(int type, int idx)
{
    if (type == TELEM_ZOZE)
        return idx >= TELEM_ZOZE_TEMP1 && idx <= TELEM_ZOZE_TEMP4;
    if (type != TELEM_DSM)
        return false;
    switch (idx) {
    case TELEM_DSM_FLOG_TEMP1:
    case TELEM_DSM_AMPS1:
    case TELEM_DSM_RXPCAP_AMPS:
    case TELEM_DSM_RXPCAP_CAPACITY:
    case TELEM_DSM_FPCAP_AMPS:
    case TELEM_DSM_FPCAP_CAPACITY:
        return true;
    default:
        // These ranges follow the order of the index constants; a new constant placed inside one
        // becomes signed too.
        return (idx >= TELEM_DSM_ALTITUDE && idx <= TELEM_DSM_GFORCE_ZMIN) ||
               (idx >= TELEM_DSM_VARIO_ALTITUDE && idx <= TELEM_DSM_VARIO_CLIMBRATE6);
    }
}

s32 gps_value(int idx)
{
    // Callers pass GPS indices only; the default branch stands for the heading.
    const struct gps &g = Telemetry.gps;
    switch (idx) {
    case TELEM_GPS_LAT: return g.latitude;
    case TELEM_GPS_LONG: return g.longitude;
    case TELEM_GPS_ALT: return g.altitude;
    case TELEM_GPS_SPEED: return static_cast<s32>(g.velocity);
    case TELEM_GPS_TIME: return static_cast<s32>(g.time);
    case TELEM_GPS_SATCOUNT: return g.satcount;
    default: return g.heading;
    }
}

// Negative input becomes 0 and anything above T's maximum becomes that maximum: for u8, -5 gives 0
// and 300 gives 255. T's maximum must fit in s32, since u32 would turn hi into -1.
template <typename T>
T clamp_to(s32 v)
{
    constexpr s32 hi = std::numeric_limits<T>::max();
    return static_cast<T>(v < 0 ? 0 : v > hi ? hi : v);
}

// Brings a sum or difference made in 64 bits back to s32 without wrapping round.
s32 saturate(s64 v)
{
    constexpr s64 lo = std::numeric_limits<s32>::min();
    constexpr s64 hi = std::numeric_limits<s32>::max();
    return static_cast<s32>(v < lo ? lo : v > hi ? hi : v);
}

// ---------------------------------------------------------------------------
// Number formatting

// At most five characters for a value with decimals: 3.45V, 12.3V, 123V.
void put_value(Out &out, s64 value, int decimals, char unit)
{
    // Negating in unsigned arithmetic also works for the most negative value, which has no
    // positive counterpart.
    u64 mag = value < 0 ? 0 - static_cast<u64>(value) : static_cast<u64>(value);
    if (value < 0)
        out.put('-');
    char digits[24];
    int d = 0;
    // Digits come out least significant first. At least decimals + 1 are made, so that one stands
    // before the point: 5 with two decimals becomes 005 and prints as 0.05.
    for (u64 v = mag; v || d < decimals + 1; v /= 10)
        digits[d++] = static_cast<char>('0' + v % 10);
    auto digit = [&](int i) { return digits[d - 1 - i]; };  // most significant first
    // Up to two digits before the point keep the decimals. With two decimals, 345 prints as 3.45;
    // 1234 is first 12.34 and loses its last digit below, leaving 12.3. Digits are dropped, not
    // rounded.
    if (decimals > 0 && mag != 0 && d <= decimals + 2) {
        for (int i = 0; i < d; i++) {
            if (i == d - decimals)
                out.put('.');
            out.put(digit(i));
        }
        if (d >= 4)
            out.unput();
    } else {
        // Whole part only: 12345 with two decimals prints as 123, and zero as a single 0. Without
        // decimals this prints all digits.
        for (int i = 0; i < d - decimals; i++)
            out.put(digit(i));
    }
    if (unit)
        out.put(unit);
}

s64 power_of_ten(int n)
{
    s64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// `reading` false: the family's "no reading" 0, shown as it is. The 32
// degree offset is scaled to the value's decimals, so tenths of a degree
// convert as well as whole degrees.
void put_temp(Out &out, s64 celsius, int decimals, bool reading)
{
    // With one decimal, 250 is 25.0 C: (9 * 250 + 160 * 10) / 5 = 770, shown as 77.0F. Without the
    // reading flag a missing value would appear as 32F.
    if (Transmitter.telem & TELEMUNIT_FAREN) {
        s64 f = reading ? (9 * celsius + 160 * power_of_ten(decimals)) / 5 : celsius;
        put_value(out, f, decimals, 'F');
    } else {
        put_value(out, celsius, decimals, 'C');
    }
}

void put_length(Out &out, s64 metres, int decimals)
{
    // The factor is 3.28 feet per metre and leaves the decimals alone: 1000 with two decimals is
    // 10.00 m and becomes 3280, shown as 32.8'. The 64-bit argument leaves the product room for
    // any s32 value.
    if (Transmitter.telem & TELEMUNIT_FEET)
        put_value(out, metres * 328 / 100, decimals, '\'');
    else
        put_value(out, metres, decimals, 'm');
}

// Status bytes are decimal-coded: 0x12 is 12.
void put_coded_text(Out &out, s32 value, std::span<const char *const> texts)
{
    // A value outside one byte is no status and prints nothing, as does a number past the end of
    // the table.
    if (value < 0 || value > 0xFF)
        return;
    // The high digit counts tens: 0x20 gives 2 * 10 + 0 = 20, the last entry of jetcat_status.
    size_t i = static_cast<size_t>((value >> 4) * 10 + (value & 0x0F));
    if (i < texts.size())
        out.puts(texts[i]);
}

void put_family_value(Out &out, const ValueDef &def, s32 value)
{
    switch (def.show) {
    case Show::Number: put_value(out, value, def.decimals, def.unit); break;
    case Show::Temp: put_temp(out, value, def.decimals, value != 0); break;
    case Show::Length: put_length(out, value, def.decimals); break;
    // Stored 0 is no reading; 20 is a reading of 0 degrees.
    case Show::ZozeTemp: put_temp(out, value ? s64{value} - 20 : 0, def.decimals, value != 0); break;
    // One count is about 0.197 A, and the result is in tenths: 100 counts give 196, shown as
    // 19.6A. The 64-bit product avoids overflow on large counts.
    case Show::DsmAmps: put_value(out, s64{value} * 196791 / 100000, def.decimals, 'A'); break;
    case Show::OnOff: out.puts(_tr(value ? "On" : "Off")); break;
    case Show::JetcatStatus: put_coded_text(out, value, jetcat_status); break;
    case Show::JetcatOffcond: put_coded_text(out, value, jetcat_offcond); break;
    }
}

void put_coordinate(Out &out, s32 value, char pos, char neg)
{
    // The value is in thousandths of an arc second, 3600000 to a degree. 3661001 splits into 1
    // degree, 1 minute and 1.001 seconds; the sign goes into the hemisphere letter.
    u32 v = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    out.printf("%c %3u\xc2\xb0 %02u' %02u.%03u\"", value < 0 ? neg : pos,
                 static_cast<unsigned>(v / 3600000), static_cast<unsigned>(v % 3600000 / 60000),
                 static_cast<unsigned>(v % 60000 / 1000), static_cast<unsigned>(v % 1000));
}

// `thousandths` of a unit, printed as whole.three decimals.
void put_thousandths(Out &out, u64 thousandths, const char *unit)
{
    out.printf("%u.%03u%s", static_cast<unsigned>(thousandths / 1000),
               static_cast<unsigned>(thousandths % 1000), unit);
}

void put_gps_value(Out &out, int idx, s32 value)
{
    const bool feet = Transmitter.telem & TELEMUNIT_FEET;
    switch (idx) {
    case TELEM_GPS_LAT: put_coordinate(out, value, 'N', 'S'); break;
    case TELEM_GPS_LONG: put_coordinate(out, value, 'E', 'W'); break;
    case TELEM_GPS_ALT: {
        // Altitude is in millimetres, and the magnitude is taken apart from the sign so that the
        // remainder is never negative. 1500 shows as 1.500m, or 1500 * 328 / 100 = 4920, which is
        // 4.920ft.
        u64 mm = value < 0 ? 0 - static_cast<u64>(s64{value}) : static_cast<u64>(value);
        // A space takes the place of the minus sign, so the digits do not shift when the altitude
        // changes sign.
        out.put(value < 0 ? '-' : ' ');
        put_thousandths(out, feet ? mm * 328 / 100 : mm, feet ? "ft" : "m");
        break;
    }
    case TELEM_GPS_SPEED: {
        // Speed is in millimetres per second. 10000 becomes 36000, shown as 36.000km/h, or 22370,
        // shown as 22.370mph. The multiplication needs 64 bits for large speeds.
        u64 mm_s = static_cast<u32>(value);
        put_thousandths(out, feet ? mm_s * 2237 / 1000 : mm_s * 3600 / 1000,
                        feet ? "mph" : "km/h");
        break;
    }
    case TELEM_GPS_TIME: {
        // Date and time are packed into 32 bits. From the lowest bit: seconds (6 bits), minutes
        // (6), hours (5), day (5), month (4) and years since 2000 (6). The value must be unsigned,
        // as years from 32 up set the top bit.
        u32 t = static_cast<u32>(value);
        out.printf("%2u:%02u:%02u %4u-%02u-%02u",
                     static_cast<unsigned>((t >> 12) & 0x1F), static_cast<unsigned>((t >> 6) & 0x3F),
                     static_cast<unsigned>(t & 0x3F), static_cast<unsigned>(2000 + (t >> 26)),
                     static_cast<unsigned>((t >> 22) & 0x0F), static_cast<unsigned>((t >> 17) & 0x1F));
        break;
    }
    case TELEM_GPS_SATCOUNT: put_value(out, value, 0, 0); break;
    // Heading is in tenths of a degree: 900 shows as 90.0, while 1234 shows as 123 because
    // put_value drops the decimal from 100 up.
    default: put_value(out, value, 1, 0); break;  // heading
    }
}

// ---------------------------------------------------------------------------
// Names

void put_label(Out &out, const Label &label)
{
    // The base must not be null here. TELEMETRY_ShortName replaces a SAME label with the long name
    // before calling.
    out.puts(label.base_tr ? _tr(label.base) : label.base);
    switch (label.tail_kind) {
    case Tail::None: break;
    case Tail::Plain: out.puts(label.tail); break;
    case Tail::Tr: out.puts(_tr(label.tail)); break;
    case Tail::TrInitial: out.puts(_tr(label.tail), 1); break;
    }
}

// ---------------------------------------------------------------------------
// Alarms

bool alarm_below(int k) { return Model.telem_flags & TELEM_ALARM_FLAG(static_cast<unsigned>(k)); }

void announce(int k, int idx)
{
    // The value is read again at the moment of sounding, so the voice gives the present reading
    // and not the one that raised the alarm.
    s32 value = TELEMETRY_GetValue(idx);
    VoiceUnit unit = VOICE_UNIT_NONE;
    u8 prec = 0;
    // GPS sources have no table entry and are passed on without unit or precision.
    if (const ValueDef *def = value_def(idx)) {
        unit = def->voice;
        prec = def->voice_prec;
        // The same offset as on the display, so that a stored 20 is spoken as 0 degrees.
        if (def->show == Show::ZozeTemp)
            value = saturate(s64{value} - 20);
    }
    if (k >= 3 && idx <= 9 + TELEMETRY_Type())
        PAGE_ShowTelemetryAlarm();
    // The sound is found by adding the alarm's number, so the alarm sounds must have consecutive
    // numbers in alarm order.
    MUSIC_PlayValue(MUSIC_GetTelemetryAlarm(static_cast<u16>(MUSIC_TELEMALARM1 + k)), value, unit, prec);
}

bool sounding(int k, u32 now)
{
    // A muted alarm does not pass, nor does an active one whose delay is still running.
    return alarms.alarm_state[k] == ALARM_ACTIVE && now >= alarms.limit_th_time[k];
}

// The shared interval would otherwise go to the same alarm every time (the
// interval is a multiple of the 600 ms rotation): the alarms that want to
// sound take turns, starting after the one heard last.
bool has_turn(int k, u32 now)
{
    // Walks from the alarm after the last heard up to k and gives way to any on that path that
    // wants to sound. With 2 heard last, alarm 4 waits if 3 is sounding; alarm 2 itself waits for
    // all the others.
    for (int j = (alarms.last_heard + 1) % NUM_TELEM_ALARMS; j != k; j = (j + 1) % NUM_TELEM_ALARMS) {
        if (sounding(j, now))
            return false;
    }
    return true;
}

void rotate_update_bits()
{
    // The current bits become the previous period's, and those from the period before that are
    // lost. A value not written for a full period thus stops counting as updated.
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++) {
        // A bit set by the tick between the read and the clear is kept.
        alarms.last_updated[i] = __atomic_exchange_n(&Telemetry.updated[i], 0u, __ATOMIC_RELAXED);
    }
}

void examine(int k, u32 now)
{
    int idx = Model.telem_alarm[k];
    // With no source set, or with a reading gone stale, the alarm goes quiet and any muting is
    // forgotten.
    if (!idx || !TELEMETRY_IsUpdated(idx)) {
        TELEMETRY_ResetAlarm(k);
        return;
    }
    s64 v = TELEMETRY_GetValue(idx);
    // Done in 64 bits, as the difference of two s32 values may not fit in 32.
    bool cond = v - alarms.mute_value[k] > Model.telem_alarm_val[k];
    // The inversion means a "below" alarm also triggers at the limit itself: with limit 80, a
    // reading of 80 raises a "below" alarm but not an "above" one.
    if (alarm_below(k))
        cond = !cond;
    u8 &state = alarms.alarm_state[k];
    // A muted alarm whose condition still holds matches neither branch and stays muted.
    if (cond && state == ALARM_QUIET) {
        state = ALARM_ACTIVE;
        // The delay is set in seconds. If the condition is found gone before it ends, the alarm
        // turns quiet without having sounded.
        alarms.limit_th_time[k] = now + Model.telem_alarm_th[k] * 1000u;
    } else if (!cond && state != ALARM_QUIET) {
        // mute_value is kept here, so after muting the shifted comparison stays in force until
        // TELEMETRY_ResetAlarm.
        state = ALARM_QUIET;
        alarms.limit_th_time[k] = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Writers

void TELEMETRY_SetUpdated(int idx)
{
    if (idx < 0 || idx >= 32 * TELEM_UPDATE_SIZE)
        return;
    // Atomic, as writers run both in the tick and in the main flow.
    __atomic_fetch_or(&Telemetry.updated[idx / 32], 1u << (idx % 32), __ATOMIC_RELAXED);
}

// Stores one reading and marks it as updated. Returns 1, or 0 for an index that names no value, in
// which case nothing is stored and no bit is set.
int TELEMETRY_SetValue(int idx, s32 value)
{
    struct gps &g = Telemetry.gps;
    if (idx >= 1 && idx < TELEM_NUM_VALUES)
        Telemetry.value[idx] = value;
    else if (idx == TELEM_GPS_LAT)
        g.latitude = value;
    else if (idx == TELEM_GPS_LONG)
        g.longitude = value;
    else if (idx == TELEM_GPS_ALT)
        g.altitude = value;
    else if (idx == TELEM_GPS_SPEED)
        g.velocity = clamp_to<s32>(value);
    else if (idx == TELEM_GPS_TIME)
        g.time = static_cast<u32>(value);
    else if (idx == TELEM_GPS_SATCOUNT)
        g.satcount = clamp_to<u8>(value);
    else if (idx == TELEM_GPS_HEADING)
        g.heading = clamp_to<u16>(value);
    else
        return 0;
    TELEMETRY_SetUpdated(idx);
    return 1;
}

// Cells are counted from 0 to 5; other numbers are ignored.
void TELEMETRY_SetCell(int cell, s32 value)
{
    if (cell < 0 || cell >= 6)
        return;
    s32 &stored = Telemetry.value[TELEM_FRSKY_CELL1 + cell];
    s32 &all = Telemetry.value[TELEM_FRSKY_ALL_CELL];
    // The total is corrected by the change in this cell alone, so it must come before the new
    // value is stored. A cell going from 370 to 360 takes a total of 1100 to 1090.
    all = saturate(s64{all} + value - stored);
    stored = value;
    TELEMETRY_SetUpdated(TELEM_FRSKY_CELL1 + cell);
    TELEMETRY_SetUpdated(TELEM_FRSKY_ALL_CELL);
}

void TELEMETRY_SetMinCell(int count)
{
    // Without cells the old minimum stays and is not marked as updated.
    if (count < 1)
        return;
    // Six cells are stored. Cells are 0 after a clear, so a count that includes one not yet
    // written gives a minimum of 0.
    int n = count < 6 ? count : 6;
    s32 lowest = Telemetry.value[TELEM_FRSKY_CELL1];
    for (int i = 1; i < n; i++)
        lowest = std::min(lowest, Telemetry.value[TELEM_FRSKY_CELL1 + i]);
    Telemetry.value[TELEM_FRSKY_MIN_CELL] = lowest;
    TELEMETRY_SetUpdated(TELEM_FRSKY_MIN_CELL);
}

void TELEMETRY_Clear()
{
    Telemetry.gps = {};
    for (s32 &v : Telemetry.value)
        v = 0;
    // With no family bit left, TELEMETRY_Type falls back to Zoze.
    Telemetry.capabilities = 0;
    // The previous period's bits in alarms are not touched here; TELEMETRY_Reset clears those as
    // well.
    for (volatile u32 &w : Telemetry.updated)
        w = 0;
}

// ---------------------------------------------------------------------------
// Readers

s32 TELEMETRY_GetValue(int idx)
{
    if (is_gps(idx))
        return gps_value(idx);
    // An index without a value reads 0, the same as a missing reading.
    if (idx < 1 || idx >= TELEM_NUM_VALUES)
        return 0;
    int type = TELEMETRY_Type();
    s32 v = Telemetry.value[idx];
    // Zoze temperatures mark a missing reading with 255. It is widened to 0xFFFF so that the mask
    // test below catches it; the other signed words are sign-extended, so 0xFF38 becomes -200.
    if (type == TELEM_ZOZE && signed16(type, idx) && v == 255)
        v = 0xFFFF;
    else if (signed16(type, idx))
        v = static_cast<s16>(v);
    // 16-bit sensor words mark a missing reading with all ones; FrSky values
    // are wider measurements, for which such a pattern is an ordinary value.
    if (type != TELEM_FRSKY && (static_cast<u32>(v) & NO_READING) == NO_READING)
        return 0;
    return v;
}

u32 TELEMETRY_IsUpdated(int val)
{
    // 255 asks whether anything at all was updated, so it cannot serve as an ordinary index.
    if (val == 255) {
        u32 any = 0;
        for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
            any |= Telemetry.updated[i] | alarms.last_updated[i];
        return any != 0;
    }
    if (val < 0 || val >= 32 * TELEM_UPDATE_SIZE)
        return 0;
    // Looking at both periods keeps a value fresh right after a rotation has emptied the current
    // words.
    return updated_bit(Telemetry.updated, val) || updated_bit(alarms.last_updated, val);
}

const char *TELEMETRY_GetValueStr(char *str, int idx)
{
    return TELEMETRY_GetValueStrByValue(str, idx, TELEMETRY_GetValue(idx));
}

// Formats a value given in stored units, which need not be the current reading. str must hold
// TELEM_STR_LEN bytes; an index unknown to the current family leaves it empty.
const char *TELEMETRY_GetValueStrByValue(char *str, int idx, s32 value)
{
    Out out(str);
    if (is_gps(idx))
        put_gps_value(out, idx, value);
    else if (const ValueDef *def = value_def(idx))
        put_family_value(out, *def, value);
    return str;
}

const char *TELEMETRY_Name(char *str, int idx)
{
    Out out(str);
    // Index 0 and GPS indices have no long name and give an empty string; TELEMETRY_ShortName does
    // name them.
    if (const ValueDef *def = value_def(idx))
        put_label(out, def->long_name);
    return str;
}

const char *TELEMETRY_ShortName(char *str, int idx)
{
    Out out(str);
    if (is_gps(idx)) {
        out.puts(gps_names[idx - TELEM_GPS_LAT]);
    } else if (idx == 0) {
        out.puts(_tr("None"));
    } else if (const ValueDef *def = value_def(idx)) {
        // A null base is the SAME label, which falls back to the long name.
        put_label(out, def->short_name.base ? def->short_name : def->long_name);
    } else if (TELEMETRY_Type() == TELEM_FRSKY && idx > 0) {
        // Reached by indices past the FrSky table, which get a numbered name instead of an empty
        // one.
        out.printf("FrST%d", idx);
    }
    return str;
}

s32 TELEMETRY_GetMaxValue(int idx)
{
    // GPS and unknown indices have no limits and give 0.
    const ValueDef *def = value_def(idx);
    return def ? def->max : 0;
}

s32 TELEMETRY_GetMinValue(int idx)
{
    const ValueDef *def = value_def(idx);
    return def ? def->min : 0;
}

// ---------------------------------------------------------------------------
// Family

int TELEMETRY_Type()
{
    // DSM is tested first, so it wins if both bits are set.
    if (Telemetry.capabilities & CAP_DSM)
        return TELEM_DSM;
    if (Telemetry.capabilities & CAP_FRSKY)
        return TELEM_FRSKY;
    return TELEM_ZOZE;
}

void TELEMETRY_SetType(int type)
{
    // Other capability bits are kept. Zoze has no bit of its own: it is chosen by leaving both
    // cleared.
    u16 caps = Telemetry.capabilities & ~(CAP_DSM | CAP_FRSKY);
    if (type == TELEM_DSM)
        caps |= CAP_DSM;
    else if (type == TELEM_FRSKY)
        caps |= CAP_FRSKY;
    Telemetry.capabilities = caps;
}

int TELEMETRY_GetNumTelemSrc()
{
    // As indices start at 1, this is also the family's highest index.
    return static_cast<int>(family_values(TELEMETRY_Type()).size());
}

// ---------------------------------------------------------------------------
// Lookup and listing

int TELEMETRY_IdByShortName(const char *name)
{
    // Compares with the names as shown now, so the match depends on the current family and
    // language. The first match wins; null or an unknown name gives 0, the "no source" index.
    if (!name)
        return 0;
    char buf[TELEM_STR_LEN];
    for (int id = TELEMETRY_NextId(0); id; id = TELEMETRY_NextId(id)) {
        if (std::strcmp(TELEMETRY_ShortName(buf, id), name) == 0)
            return id;
    }
    return 0;
}

int TELEMETRY_NextId(int idx)
{
    // Steps through the family's indices, then the GPS ones, and returns 0 at the end. For Zoze
    // the walk from 0 is 1 to 9, then 59 to 65, then 0.
    if (idx < 0)
        return 1;
    if (idx < TELEMETRY_GetNumTelemSrc())
        return idx + 1;
    if (idx < TELEM_GPS_LAT)
        return TELEM_GPS_LAT;
    if (idx < TELEM_GPS_HEADING)
        return idx + 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Alarms

void TELEMETRY_Alarm()
{
    // While telemetry is off nothing moves: alarm states stay as they are and the update bits do
    // not age.
    if (PROTOCOL_GetTelemetryState() != PROTO_TELEM_ON)
        return;
    u32 now = CLOCK_getms();
    if (now >= alarms.error_time) {
        alarms.error_time = now + FRESH_PERIOD_MS;
        rotate_update_bits();
    }
    // Each call handles the next alarm in turn, which spreads the work over several calls.
    int k = alarms.k = static_cast<u8>((alarms.k + 1) % NUM_TELEM_ALARMS);
    if (now >= alarms.alarm_time[k]) {
        alarms.alarm_time[k] = now + ALARM_CHECK_MS;
        examine(k, now);
    }
    // Tested on every turn of k, not just after an examination, so an alarm whose delay has run
    // out need not wait for the next one.
    if (sounding(k, now) && now >= alarms.music_time && has_turn(k, now)) {
        // The pause, set in seconds, is shared by all alarms: after one has sounded, none may
        // sound until it is over.
        alarms.music_time = now + Transmitter.telem_alert_interval * 1000u;
        alarms.last_heard = static_cast<u8>(k);
        announce(k, Model.telem_alarm[k]);
    }
}

void TELEMETRY_ResetAlarm(int i)
{
    if (i < 0 || i >= NUM_TELEM_ALARMS)
        return;
    // limit_th_time may keep an old value: sounding() also requires the active state, and
    // examine() sets the time anew on activation.
    alarms.alarm_state[i] = ALARM_QUIET;
    alarms.mute_value[i] = 0;
}

void TELEMETRY_MuteAlarm()
{
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (alarms.alarm_state[i] != ALARM_ACTIVE)
            continue;
        s32 v = TELEMETRY_GetValue(Model.telem_alarm[i]);
        // Muting shifts the comparison to the present reading. With limit 80 and reading 100 the
        // offset is 100, the difference drops to 0, and the alarm returns above 180. For a "below"
        // alarm a difference of 0 would still be under a positive limit, so the extra 256 lifts
        // it.
        alarms.mute_value[i] = saturate(s64{v} - (alarm_below(i) ? 256 : 0));
        alarms.alarm_state[i] = ALARM_MUTED;
    }
}

int TELEMETRY_HasAlarm(int src)
{
    // Unused alarms have source 0 and would match otherwise.
    if (src == 0)
        return 0;
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (Model.telem_alarm[i] == src)
            return alarms.alarm_state[i] == ALARM_ACTIVE;
    }
    return 0;
}

void TELEMETRY_Reset()
{
    TELEMETRY_Clear();
    // Also forgets the previous period's update bits and makes all times due, so each alarm is
    // examined on its next turn.
    alarms = {};
}
