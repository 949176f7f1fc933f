// Telemetry store: names, formatting, reading rules, bounded writers,
// freshness and the model's telemetry alarms on the virtual clock.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "harness.h"
#include "heard.h"
#include "music.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// ---- A module that reports telemetry as the test needs ----------------------

int fake_state = PROTO_TELEM_ON;
// Read by fake_cmds() at the moment it is called. use_family() sets this and fake_state before it
// loads the protocol, because a value changed afterwards counts only if the module is asked again.
int fake_type = TELEM_ZOZE;

// Answers the two telemetry queries from the globals above and gives 0 to any other command, so
// the protocol code can drive this module although there is no radio behind it.
const void *fake_cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_TELEMETRYSTATE: return PROTO_Value(fake_state);
    case PROTOCMD_TELEMETRYTYPE: return PROTO_Value(fake_type);
    default: return PROTO_Value(0);
    }
}

// One announcement in the types the tests compare with. The value is signed because negative
// readings are spoken too, for example -256 for a g-force stored as 0xFF00.
struct Played {
    u32 t;
    u16 music;
    s32 value;
    VoiceUnit unit;
    u8 prec;
};
// Clock times, in ms, of the passes after which run_passes() found that the menu page had been
// left. It is a global and outlives a test, so SetUp() empties it.
std::vector<u32> alarm_pages;

// The alarms announced, as the voice player was told them.
std::vector<Played> played()
{
    // Builds a new vector from the recorder on each call. An element must therefore be copied or
    // used within the same expression, and a begin/end pair has to come from one stored result,
    // not from two calls.
    std::vector<Played> p;
    for (const Spoken &s : HEARD_Spoken())
        p.push_back({s.ms, s.music, static_cast<s32>(s.value), static_cast<VoiceUnit>(s.unit), s.prec});
    return p;
}


// Just the times, so that a whole schedule of announcements can be compared in one expectation.
std::vector<u32> play_times()
{
    std::vector<u32> t;
    for (const Played &p : played())
        t.push_back(p.t);
    return t;
}

// Gives each test a headless device with a recorder for announcements, a known page on top and a
// loaded ZOZE protocol. The alarm tests compare absolute times such as 3600, so they count on the
// clock standing at 0 when SetUp() ends.
class Telem : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        alarm_pages.clear();
        HEARD_Listen();
        // A page above the main page, so that leaving it shows.
        PAGE_PushByID(PAGEID_TXMENU, 0);
        use_family(TELEM_ZOZE);
    }

    // Loads a protocol whose module reports telemetry `state` of family `type`.
    static void use_family(int type, int state = PROTO_TELEM_ON)
    {
        // The order matters: the globals must hold the new state and type, and the fake module
        // must be in place, before PROTOCOL_Load() runs, since loading sets the family from the
        // module's answers. Loading also empties the telemetry store, so tests write their values
        // after this call.
        PROTOCOL_Reset();
        fake_state = state;
        fake_type = type;
        Model.protocol = PROTOCOL_DSM2;
        PROTOCOL_ReplaceModule(PROTOCOL_DSM2, fake_cmds);
        PROTOCOL_Load(1);
        // A module without telemetry leaves the family at ZOZE whatever type was asked for. A
        // failed ASSERT here leaves only this helper; the calling test runs on.
        ASSERT_EQ(TELEMETRY_Type(), state == PROTO_TELEM_UNSUPPORTED ? TELEM_ZOZE : type);
    }

    // Slow passes of the main loop for `ms`, `each` before every pass.
    void run_passes(u32 ms, const std::function<void()> &each = nullptr)
    {
        // One pass stands for 100 ms, so `ms` is rounded up to a multiple of 100: run_passes(250)
        // makes three passes.
        for (u32 t = 0; t < ms; t += 100) {
            // The clock moves first, so the first pass from a fresh start happens at t = 100, not
            // 0. `each` runs before the alarm check, so a value it writes is already seen in the
            // same pass.
            run_ms(100);
            if (each)
                each();
            TELEMETRY_Alarm();
            // The only trace of the alarm page is that the menu is no longer on top. Noting the
            // time and pushing the menu again lets the next change of page be noticed as well.
            if (PAGE_GetID() != PAGEID_TXMENU) {
                alarm_pages.push_back(CLOCK_getms());
                PAGE_PushByID(PAGEID_TXMENU, 0);
            }
        }
    }

    // Alarm `k` on value `id`: above (or at-or-below) `threshold`, held `hold` s.
    static void set_alarm(int k, int id, s32 threshold, u8 hold, bool below = false)
    {
        // Changes only the model. Whatever the alarm code remembers about alarm `k`, such as being
        // active or muted, stays until TELEMETRY_Reset(), TELEMETRY_ResetAlarm() or a later
        // examination changes it.
        Model.telem_alarm[k] = static_cast<u8>(id);
        Model.telem_alarm_val[k] = threshold;
        Model.telem_alarm_th[k] = hold;
        // Each alarm has its own direction bit: set means at or below the threshold, clear means
        // above it. The other alarms' bits are kept, so several alarms can be set up one after
        // another.
        const u8 flag = TELEM_ALARM_FLAG(static_cast<unsigned>(k));
        Model.telem_flags = static_cast<u8>(below ? Model.telem_flags | flag : Model.telem_flags & ~flag);
    }
};

// Formats a value handed in directly, without touching the store. The text is copied into the
// returned string before the local buffer disappears.
std::string value_str(int id, s32 value)
{
    char buf[TELEM_STR_LEN];
    return TELEMETRY_GetValueStrByValue(buf, id, value);
}

// ---- Formatting ------------------------------------------------------------

struct FormatCase {
    // `value` is the raw number as stored, in the unit of its id, such as hundredths of a volt or
    // thousandths of an arc second. Where no unit choice applies, both texts are the same.
    int type;
    int id;
    s32 value;
    const char *metric;    // Celsius, metres
    const char *imperial;  // Fahrenheit, feet
};

// Lets googletest name the failing case in its messages instead of dumping the bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const FormatCase &c)
{
    return os << "type " << c.type << " id " << c.id << " value " << c.value;
}

class Format : public Telem, public testing::WithParamInterface<FormatCase> {};

// Sets only the family, as no stored value is needed. The same number is formatted under both unit
// settings, so a case without temperature or length also proves that the setting leaves it alone.
TEST_P(Format, ShowsTheValueWithItsUnit)
{
    const FormatCase &c = GetParam();
    TELEMETRY_SetType(c.type);
    Transmitter.telem = 0;
    EXPECT_EQ(value_str(c.id, c.value), c.metric);
    Transmitter.telem = TELEMUNIT_FAREN | TELEMUNIT_FEET;
    EXPECT_EQ(value_str(c.id, c.value), c.imperial);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, Format,
    testing::Values(
        // two decimals: at most five characters
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VOLT1, 345, "3.45V", "3.45V"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VOLT1, 1234, "12.3V", "12.3V"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VOLT1, 12345, "123V", "123V"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VOLT1, 0, "0V", "0V"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VOLT1, 7, "0.07V", "0.07V"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VOLT1, INT_MIN, "-21474836V", "-21474836V"},
        // one decimal
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_CURRENT, -5, "-0.5A", "-0.5A"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_CURRENT, 123, "12.3A", "12.3A"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_CURRENT, 1234, "123A", "123A"},
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_VOLT1, 115, "11.5V", "11.5V"},
        FormatCase{TELEM_DSM, TELEM_DSM_RXPCAP_CAPACITY, -25, "-2.5", "-2.5"},
        // no decimals, with and without a unit
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_RSSI, 87, "87d", "87d"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_LRSSI, -70, "-70d", "-70d"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_LQI, 50, "50", "50"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_FUEL, 55, "55%", "55%"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_RPM, 1200, "1200R", "1200R"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_DISCHARGE, 1500, "1500D", "1500D"},
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_RPM1, 3600, "3600", "3600"},
        FormatCase{TELEM_DSM, TELEM_DSM_ESC_RPM, 655340, "655340", "655340"},
        FormatCase{TELEM_DSM, TELEM_DSM_GFORCE_X, -150, "-1.50g", "-1.50g"},
        FormatCase{TELEM_DSM, TELEM_DSM_AMPS1, 100, "19.6A", "19.6A"},
        FormatCase{TELEM_DSM, TELEM_DSM_AMPS1, -100, "-19.6A", "-19.6A"}));

// ZOZE temperatures are stored 20 above the Celsius value: 45 - 20 = 25C, and 25 * 9 / 5 + 32 =
// 77F. A raw 0 prints as 0 in either unit, whereas a raw 20 is a true 0C and gives 32F. In tenths
// the offset is 320: 250 * 9 / 5 + 320 = 770, shown as 77.0F. The INT_MAX case needs arithmetic
// wider than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Temperatures, Format,
    testing::Values(
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_TEMP1, 45, "25C", "77F"},
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_TEMP4, 10, "-10C", "14F"},
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_TEMP2, 0, "0C", "0F"},  // no reading
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_TEMP2, 20, "0C", "32F"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_TEMP1, 0, "0C", "0F"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_TEMP1, 100, "100C", "212F"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_TEMP2, -30, "-30C", "-22F"},
        FormatCase{TELEM_DSM, TELEM_DSM_FLOG_TEMP1, 538, "538C", "1000F"},
        // tenths of a degree convert with the offset in tenths
        FormatCase{TELEM_DSM, TELEM_DSM_ESC_TEMP1, 250, "25.0C", "77.0F"},
        FormatCase{TELEM_DSM, TELEM_DSM_FPCAP_TEMP, 1000, "100C", "212F"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_TEMP1, INT_MAX, "2147483647C", "3865470596F"}));

// The expected feet follow from 3.28 feet per metre with the rest cut off: 12345 cm * 3.28 =
// 40491, shown as 404'. For INT_MAX the product is about 7.04 billion, so the conversion has to be
// done in more than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Lengths, Format,
    testing::Values(
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 150, "1.50m", "4.92'"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 12345, "123m", "404'"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_VARIO, -250, "-2.50m", "-8.20'"},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, INT_MAX, "21474836m", "70437463'"},
        FormatCase{TELEM_DSM, TELEM_DSM_ALTITUDE, 123, "12.3m", "40.3'"},
        FormatCase{TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE1, 1234, "123m", "404'"}));

// Here the value is a code that selects a text. Codes after the last entry (0x21 for the status,
// 0x24 for the off condition) and negative ones must give an empty string and not index outside
// the table. The same holds for ids that the current family does not have.
INSTANTIATE_TEST_SUITE_P(
    Texts, Format,
    testing::Values(
        FormatCase{TELEM_DSM, TELEM_DSM_PBOX_ALARMV1, 0, "Off", "Off"},
        FormatCase{TELEM_DSM, TELEM_DSM_PBOX_ALARMV2, 2, "On", "On"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0x00, "OFF", "OFF"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0x11, "RUN", "RUN"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0x19, "KERO FULL ON", "KERO FULL ON"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0x20, "MAX STATE", "MAX STATE"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0x21, "", ""},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, -1, "", ""},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0x1234, "", ""},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_OFFCOND, 0x01, "OFF BY RC", "OFF BY RC"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_OFFCOND, 0x23, "MAX OFF CONDITION",
                   "MAX OFF CONDITION"},
        FormatCase{TELEM_DSM, TELEM_DSM_JETCAT_OFFCOND, 0x24, "", ""},
        // ids outside the family
        FormatCase{TELEM_ZOZE, TELEM_ZOZE_LAST, 5, "", ""},
        FormatCase{TELEM_FRSKY, TELEM_FRSKY_LAST, 5, "", ""},
        FormatCase{TELEM_DSM, 0, 5, "", ""},
        FormatCase{TELEM_DSM, -3, 5, "", ""},
        FormatCase{TELEM_DSM, 1000, 5, "", ""}));

// Packs a date as the GPS time value: seconds in bits 0-5, minutes 6-11, hours 12-16, day 17-21,
// month 22-25 and years since 2000 from bit 26. Fields are not masked, so each argument must fit
// its width. From 2032 on, the top bit is set and the result is negative as an s32.
u32 pack_time(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second)
{
    return (year - 2000) << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

// Coordinates are in thousandths of an arc second: 33500000 is 33500 s = 9 * 3600 + 18 * 60 + 20,
// and the sign picks the letter. INT_MIN has no positive s32 counterpart, so its magnitude needs
// another type. Altitude is in mm and speed in mm/s: 10000 * 3.6 gives 36.000km/h. Speed is read
// as unsigned, hence the huge result for -1. The GPS ids work the same under any of the three
// families.
INSTANTIATE_TEST_SUITE_P(
    Gps, Format,
    testing::Values(
        FormatCase{TELEM_ZOZE, TELEM_GPS_LAT, -33500000, "S   9\xc2\xb0 18' 20.000\"",
                   "S   9\xc2\xb0 18' 20.000\""},
        FormatCase{TELEM_DSM, TELEM_GPS_LAT, 0, "N   0\xc2\xb0 00' 00.000\"",
                   "N   0\xc2\xb0 00' 00.000\""},
        FormatCase{TELEM_FRSKY, TELEM_GPS_LONG, 8123456, "E   2\xc2\xb0 15' 23.456\"",
                   "E   2\xc2\xb0 15' 23.456\""},
        FormatCase{TELEM_FRSKY, TELEM_GPS_LONG, INT_MIN, "W 596\xc2\xb0 31' 23.648\"",
                   "W 596\xc2\xb0 31' 23.648\""},
        FormatCase{TELEM_ZOZE, TELEM_GPS_ALT, 123456, " 123.456m", " 404.935ft"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_ALT, -500, "-0.500m", "-1.640ft"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_ALT, INT_MIN, "-2147483.648m", "-7043746.365ft"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_SPEED, 10000, "36.000km/h", "22.370mph"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_SPEED, -1, "15461882.262km/h", "9607841.838mph"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_TIME, static_cast<s32>(pack_time(2023, 7, 4, 9, 5, 59)),
                   " 9:05:59 2023-07-04", " 9:05:59 2023-07-04"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_SATCOUNT, 7, "7", "7"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_HEADING, 905, "90.5", "90.5"},
        FormatCase{TELEM_ZOZE, TELEM_GPS_HEADING, 1234, "123", "123"}));

// Same formatting as above, but with the number taken from the store, once from the value array
// and once from the GPS fields. The last check holds the function to returning the caller's own
// buffer, which callers use directly as a string.
TEST_F(Telem, ValueStrReadsTheStore)
{
    TELEMETRY_SetValue(TELEM_ZOZE_TEMP1, 45);
    TELEMETRY_SetValue(TELEM_GPS_SATCOUNT, 9);
    char buf[TELEM_STR_LEN];
    EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_ZOZE_TEMP1), "25C");
    EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_SATCOUNT), "9");
    EXPECT_EQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_SATCOUNT), buf);
}

// ---- Names and ranges ------------------------------------------------------

struct NameCase {
    int type;
    int id;
    const char *short_name;
    const char *long_name;
};

// The same id means something else in another family, so the type is set for each case. GPS ids
// have a short name in each family but no long one, and ids without a name give an empty string,
// not a null pointer.
TEST_F(Telem, NamesOfEveryFamily)
{
    const NameCase cases[] = {
        {TELEM_ZOZE, 0, "None", ""},
        {TELEM_ZOZE, TELEM_ZOZE_VOLT3, "Volt3", "TelemV3"},
        {TELEM_ZOZE, TELEM_ZOZE_TEMP1, "Temp1", "TelemT1"},
        {TELEM_ZOZE, TELEM_ZOZE_RPM2, "RPM2", "TelemRPM2"},
        {TELEM_ZOZE, TELEM_ZOZE_LAST, "", ""},
        {TELEM_ZOZE, TELEM_GPS_LAT, "Latitude", ""},
        {TELEM_ZOZE, TELEM_GPS_HEADING, "Heading", ""},
        {TELEM_ZOZE, TELEM_GPS_HEADING + 1, "", ""},
        {TELEM_FRSKY, TELEM_FRSKY_RSSI, "RSSI", "TelemRSSI"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT2, "Volt2", "TelemV2"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLTA, "VoltA", "TelemVAmp"},
        {TELEM_FRSKY, TELEM_FRSKY_LQI, "LQI", "LQI"},
        {TELEM_FRSKY, TELEM_FRSKY_CELL1, "C1", "C1"},
        {TELEM_FRSKY, TELEM_FRSKY_CELL6, "C6", "C6"},
        {TELEM_FRSKY, TELEM_FRSKY_DISCHARGE, "DIS", "DIS"},
        {TELEM_FRSKY, TELEM_FRSKY_LAST, "FrST24", ""},
        {TELEM_FRSKY, TELEM_GPS_SPEED, "Speed", ""},
        {TELEM_FRSKY, -1, "", ""},
        {TELEM_DSM, TELEM_DSM_FLOG_FADESL, "FadesL", "FadesL"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, "RxV", "Volt1"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, "Bat", "Volt2"},
        {TELEM_DSM, TELEM_DSM_PBOX_ALARMC2, "PboxAC2", "PboxAC2"},
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMIN, "g min Z", "g min Z"},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, "Var.CR6", "Var.CR6"},
        {TELEM_DSM, TELEM_DSM_ESC_OUTPUT, "ESC.PWR", "ESC.PWR"},
        {TELEM_DSM, TELEM_GPS_SATCOUNT, "SatCount", ""},
        {TELEM_DSM, 200, "", ""},
    };
    // One buffer serves all cases, so an id without a name has to clear it; otherwise the name
    // from the case before would show through.
    char buf[TELEM_STR_LEN];
    for (const NameCase &c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_STREQ(TELEMETRY_ShortName(buf, c.id), c.short_name) << c.type << "/" << c.id;
        EXPECT_STREQ(TELEMETRY_Name(buf, c.id), c.long_name) << c.type << "/" << c.id;
    }
}

TEST_F(Telem, TranslatedNamesStayWithinTheBuffer)
{
    // The language file pairs a source string, marked by a colon, with its translation on the next
    // line. Three of them are chosen to stress the name buffer: a long run of x, a text ending in
    // a two-byte character, and a translated word that begins with one.
    TempDir dir;
    const std::string long_text(200, 'x');
    dir.write("language/lang_xx.txt", ":Volt\nSpannung\n:Amps\n\xc3\x84mps\n:TelemV\n" + long_text +
                                          "\n:TelemT\n" + std::string(38, 'y') + "\xc3\xa9" + "\n");
    // The file is looked up relative to the working directory, so the change of directory must
    // come before CONFIG_ReadLang().
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    CONFIG_ReadLang(1);
    TELEMETRY_SetType(TELEM_FRSKY);
    // Eight bytes longer than the functions may assume and filled with '#', so that a write past
    // TELEM_STR_LEN would be visible in the extra bytes.
    char buf[TELEM_STR_LEN + 8];
    std::memset(buf, '#', sizeof buf);
    // The short name joins the translated "Volt" with the first letter of the translated "Amps".
    // That letter takes two bytes here, so copying a single byte would leave half a character.
    EXPECT_STREQ(TELEMETRY_ShortName(buf, TELEM_FRSKY_VOLTA), "Spannung\xc3\x84");
    // 200 characters are cut to what fits in front of the terminating zero, so the number that
    // normally ends the name has no room. The next check looks at the first byte beyond the
    // buffer.
    EXPECT_EQ(TELEMETRY_Name(buf, TELEM_FRSKY_VOLT1), std::string(TELEM_STR_LEN - 1, 'x'));
    EXPECT_EQ(buf[TELEM_STR_LEN], '#');
    // a two-byte character that would end at the last byte is left out whole
    EXPECT_EQ(TELEMETRY_Name(buf, TELEM_FRSKY_TEMP1), std::string(38, 'y'));
    // Selects language 0 again so that the translations do not reach later tests, which compare
    // with the English names.
    CONFIG_ReadLang(0);
}

// Limits are whole numbers in the value's own resolution, and some differ between neighbours of
// one kind, as with the climb rates. An id without a range, such as a GPS value or one outside the
// family, gives 0 for both ends.
TEST_F(Telem, AlarmRanges)
{
    struct Case {
        int type, id;
        s32 min, max;
    };
    const Case cases[] = {
        {TELEM_ZOZE, TELEM_ZOZE_VOLT1, 2, 999},
        {TELEM_ZOZE, TELEM_ZOZE_TEMP3, -20, 220},
        {TELEM_ZOZE, TELEM_ZOZE_RPM1, 120, 30600},
        {TELEM_ZOZE, TELEM_ZOZE_LAST, 0, 0},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, 0, 1326},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT2, 0, 8538},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT3, 0, 3000},
        {TELEM_FRSKY, TELEM_FRSKY_LRSSI, -200, -10},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, -50000, 900000},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE1, 0, 25},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE2, 0, 50},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, 0, 250},
        {TELEM_DSM, TELEM_DSM_ESC_AMPS1, 0, 15000},
        {TELEM_DSM, TELEM_DSM_ESC_AMPS2, 0, 254},
        {TELEM_DSM, TELEM_DSM_RXPCAP_CAPACITY, -32766, 32766},
        {TELEM_DSM, TELEM_GPS_ALT, 0, 0},
        {TELEM_DSM, -1, 0, 0},
    };
    for (const Case &c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(TELEMETRY_GetMinValue(c.id), c.min) << c.type << "/" << c.id;
        EXPECT_EQ(TELEMETRY_GetMaxValue(c.id), c.max) << c.type << "/" << c.id;
    }
}

// ---- Families, lookup and listing ------------------------------------------

TEST_F(Telem, SetTypeKeepsOtherCapabilities)
{
    // The family sits in the low bits of the capabilities and 0x80 stands for an unrelated flag.
    // SetType() must replace the family, not add to it: merely setting bits would turn 0x81 into
    // 0x83 when going from DSM to FrSky.
    Telemetry.capabilities = 0x80;
    TELEMETRY_SetType(TELEM_DSM);
    EXPECT_EQ(Telemetry.capabilities, 0x81);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_DSM);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 58);
    TELEMETRY_SetType(TELEM_FRSKY);
    EXPECT_EQ(Telemetry.capabilities, 0x82);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_FRSKY);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 23);
    TELEMETRY_SetType(TELEM_ZOZE);
    EXPECT_EQ(Telemetry.capabilities, 0x80);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_ZOZE);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 9);
}

// A value left from the previous protocol would be read under the new family's meaning of its id,
// so loading has to zero both the value array and the GPS data. Id 255 asks about any value at
// all, so its answer shows that no update bit survived.
TEST_F(Telem, LoadingAProtocolClearsTheStoreAndSetsItsFamily)
{
    TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 5);
    TELEMETRY_SetValue(TELEM_GPS_LAT, 5);
    use_family(TELEM_FRSKY);
    EXPECT_EQ(Telemetry.value[TELEM_ZOZE_VOLT1], 0);
    EXPECT_EQ(Telemetry.gps.latitude, 0);
    EXPECT_FALSE(TELEMETRY_IsUpdated(255));
}

// The ids are not contiguous: after the family's last value the walk jumps to TELEM_GPS_LAT, and
// after the heading it returns 0. As 0 is both the start and the end marker, a loop like the one
// below visits each id once.
TEST_F(Telem, ListingWalksTheFamilyThenGps)
{
    for (int type : {TELEM_ZOZE, TELEM_FRSKY, TELEM_DSM}) {
        TELEMETRY_SetType(type);
        std::vector<int> ids;
        for (int id = TELEMETRY_NextId(0); id; id = TELEMETRY_NextId(id))
            ids.push_back(id);
        std::vector<int> expected;
        for (int id = 1; id <= TELEMETRY_GetNumTelemSrc(); id++)
            expected.push_back(id);
        for (int id = TELEM_GPS_LAT; id <= TELEM_GPS_HEADING; id++)
            expected.push_back(id);
        EXPECT_EQ(ids, expected) << type;
    }
}

// 0 means "not found", which is also the id whose short name is "None". "C3" is unknown to ZOZE
// but found once the family is FrSky. "FrST24" is the name given for the id one past the FrSky
// values, so the search must not return it.
TEST_F(Telem, IdByShortNameSearchesTheCurrentFamily)
{
    EXPECT_EQ(TELEMETRY_IdByShortName("Volt2"), TELEM_ZOZE_VOLT2);
    EXPECT_EQ(TELEMETRY_IdByShortName("Temp4"), TELEM_ZOZE_TEMP4);
    EXPECT_EQ(TELEMETRY_IdByShortName("Altitude"), TELEM_GPS_ALT);
    EXPECT_EQ(TELEMETRY_IdByShortName("C3"), 0);
    EXPECT_EQ(TELEMETRY_IdByShortName("None"), 0);
    EXPECT_EQ(TELEMETRY_IdByShortName(""), 0);
    EXPECT_EQ(TELEMETRY_IdByShortName(nullptr), 0);
    TELEMETRY_SetType(TELEM_FRSKY);
    EXPECT_EQ(TELEMETRY_IdByShortName("C3"), TELEM_FRSKY_CELL3);
    EXPECT_EQ(TELEMETRY_IdByShortName("VoltA"), TELEM_FRSKY_VOLTA);
    EXPECT_EQ(TELEMETRY_IdByShortName("FrST24"), 0);
    TELEMETRY_SetType(TELEM_DSM);
    EXPECT_EQ(TELEMETRY_IdByShortName("Bat"), TELEM_DSM_FLOG_VOLT2);
    EXPECT_EQ(TELEMETRY_IdByShortName("ESC.T2"), TELEM_DSM_ESC_TEMP2);
}

// ---- Reading rules ---------------------------------------------------------

TEST_F(Telem, ReadingRules)
{
    // ZOZE and DSM readings come as 16-bit words. Signed ones are extended from their low 16 bits:
    // 0xFFFE and 0x1FFFE both read as -2. Markers such as 0x7FFF, or 0xFFFF for a counter, read as
    // 0, while a counter of 0xFFFE stays 65534. RPM values are wider and are passed on whole.
    struct Case {
        int type, id;
        s32 stored, read;
    };
    const Case cases[] = {
        {TELEM_ZOZE, TELEM_ZOZE_TEMP1, 45, 45},
        {TELEM_ZOZE, TELEM_ZOZE_TEMP1, 255, 0},  // no reading
        {TELEM_ZOZE, TELEM_ZOZE_TEMP2, 0xFFF0, -16},
        {TELEM_ZOZE, TELEM_ZOZE_VOLT1, 0x7FFF, 0},
        {TELEM_ZOZE, TELEM_ZOZE_RPM1, 0x10000, 0x10000},
        {TELEM_DSM, TELEM_DSM_ALTITUDE, 0xFFFE, -2},
        {TELEM_DSM, TELEM_DSM_AMPS1, 0x8000, -32768},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, 0x1FFFE, -2},
        {TELEM_DSM, TELEM_DSM_FLOG_FADESA, 0xFFFE, 65534},
        {TELEM_DSM, TELEM_DSM_FLOG_FADESA, 0xFFFF, 0},
        {TELEM_DSM, TELEM_DSM_FLOG_HOLDS, 0x7FFF, 0},
        {TELEM_DSM, TELEM_DSM_ESC_RPM, 655340, 655340},
        // FrSky values are whole measurements, never "no reading"
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 32767, 32767},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -1, -1},
        {TELEM_FRSKY, TELEM_FRSKY_TEMP1, 0xFFF0, 0xFFF0},
    };
    for (const Case &c : cases) {
        TELEMETRY_SetType(c.type);
        // Written straight into the array so that the test covers only the reading side; this sets
        // no update bit.
        Telemetry.value[c.id] = c.stored;
        EXPECT_EQ(TELEMETRY_GetValue(c.id), c.read) << c.type << "/" << c.id << " " << c.stored;
    }
}

// GPS values live in their own struct, not in the value array, so both the fields and the getter
// are checked. The "no reading" markers do not apply to them: 0x7FFF must come back unchanged.
// Writing through SetValue() also marks each one as updated.
TEST_F(Telem, GpsValuesReadTheirFields)
{
    TELEMETRY_SetValue(TELEM_GPS_LAT, -33500000);
    TELEMETRY_SetValue(TELEM_GPS_LONG, 0x7FFF);  // an ordinary coordinate
    TELEMETRY_SetValue(TELEM_GPS_ALT, -1200);
    TELEMETRY_SetValue(TELEM_GPS_SPEED, 5000);
    TELEMETRY_SetValue(TELEM_GPS_TIME, 0x12345678);
    TELEMETRY_SetValue(TELEM_GPS_SATCOUNT, 200);
    TELEMETRY_SetValue(TELEM_GPS_HEADING, 3599);
    EXPECT_EQ(Telemetry.gps.latitude, -33500000);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_LAT), -33500000);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_LONG), 0x7FFF);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_ALT), -1200);
    EXPECT_EQ(Telemetry.gps.velocity, 5000u);
    EXPECT_EQ(Telemetry.gps.time, 0x12345678u);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_SATCOUNT), 200);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_HEADING), 3599);
    for (int id = TELEM_GPS_LAT; id <= TELEM_GPS_HEADING; id++)
        EXPECT_TRUE(TELEMETRY_IsUpdated(id)) << id;
}

// ---- Bounded writers -------------------------------------------------------

struct StoreCopy {
    // A snapshot of the parts of the store a writer can change: GPS data, values and update bits.
    struct gps gps;
    s32 value[TELEM_NUM_VALUES];
    u32 updated[TELEM_UPDATE_SIZE];
};

StoreCopy store_copy()
{
    StoreCopy c{};
    c.gps = Telemetry.gps;
    std::memcpy(c.value, Telemetry.value, sizeof c.value);
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
        c.updated[i] = Telemetry.updated[i];
    return c;
}

// Compares the snapshots byte for byte, so a stray write in any of the three parts is noticed
// without naming the place.
bool same_store(const StoreCopy &a, const StoreCopy &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(Telem, WritersIgnoreIdsTheyCannotHold)
{
    TELEMETRY_SetType(TELEM_FRSKY);
    // One real value goes in first, so that the snapshot is not blank and a writer that wrongly
    // cleared something would be caught too.
    TELEMETRY_SetValue(TELEM_FRSKY_VOLT1, 1);
    const StoreCopy before = store_copy();
    // A refused write returns 0 and sets no update bit. 96 is the first id beyond the three 32-bit
    // words of update bits.
    for (int id : {0, -1, INT_MIN, TELEM_GPS_HEADING + 1, 96, 255, 1000, INT_MAX})
        EXPECT_EQ(TELEMETRY_SetValue(id, 1234), 0) << id;
    // 0 is absent from this list because SetUpdated() accepts it: it sets bit 0 of the first word,
    // as the next test shows.
    for (int id : {-1, 96, 255, 4096, INT_MIN, INT_MAX})
        TELEMETRY_SetUpdated(id);
    // Cells are numbered 0 to 5. A larger number could come out of a received packet, so it must
    // be dropped and not land on the values behind the cells.
    for (int cell : {-1, 6, 7, 15, 255, INT_MIN})
        TELEMETRY_SetCell(cell, 400);
    // With no cells to look at there is no minimum, so the stored one stays as it was.
    for (int count : {0, -1, INT_MIN})
        TELEMETRY_SetMinCell(count);
    EXPECT_TRUE(same_store(before, store_copy()));
}

TEST_F(Telem, UpdateBitsCoverEveryId)
{
    // The ids lie at the edges of the 32-bit words, where a wrong word or shift would show: 31 is
    // the top bit of word 0 and 32 the lowest of word 1, while 65 is bit 1 of word 2.
    for (int id : {0, 31, 32, 65, 95}) {
        TELEMETRY_Reset();
        TELEMETRY_SetUpdated(id);
        EXPECT_EQ(Telemetry.updated[id / 32], 1u << (id % 32)) << id;
        EXPECT_TRUE(TELEMETRY_IsUpdated(id)) << id;
        // id ^ 1 is the neighbouring bit in the same word (31 and 30, 32 and 33) and has to stay
        // clear.
        EXPECT_FALSE(TELEMETRY_IsUpdated(id ^ 1)) << id;
    }
    EXPECT_FALSE(TELEMETRY_IsUpdated(96));
    EXPECT_FALSE(TELEMETRY_IsUpdated(-1));
}

// The fields are narrower than the s32 passed in, or unsigned. Cut off instead of clamped, 300
// satellites would become 44 and a speed of -1 would become 4294967295.
TEST_F(Telem, GpsWritesAreClampedToTheirFields)
{
    TELEMETRY_SetValue(TELEM_GPS_SATCOUNT, 300);
    TELEMETRY_SetValue(TELEM_GPS_HEADING, -5);
    TELEMETRY_SetValue(TELEM_GPS_SPEED, -1);
    EXPECT_EQ(Telemetry.gps.satcount, 255);
    EXPECT_EQ(Telemetry.gps.heading, 0);
    EXPECT_EQ(Telemetry.gps.velocity, 0u);
}

// The sum follows each cell as it is written: the six readings add up to 2416, and replacing 395
// by 405 raises it by 10 to 2426. Adding the new reading without removing the old one would give
// 2821.
TEST_F(Telem, CellsKeepTheirSumAndMinimum)
{
    TELEMETRY_SetType(TELEM_FRSKY);
    const s32 cells[] = {410, 395, 402, 388, 420, 401};
    for (int i = 0; i < 6; i++)
        TELEMETRY_SetCell(i, cells[i]);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_ALL_CELL), 2416);
    TELEMETRY_SetCell(1, 405);  // a new reading of a cell replaces its share
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_ALL_CELL), 2426);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_CELL2), 405);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_CELL6));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_ALL_CELL));

    // Only the first three cells count here: the least of 410, 405 and 402 is 402, although cell 4
    // is lower at 388.
    TELEMETRY_SetMinCell(3);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_MIN_CELL), 402);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_MIN_CELL));
    // the count from a packet reaches 15; only the six cells are read
    Telemetry.value[TELEM_FRSKY_FUEL] = 1;
    // Fuel was set to 1, lower than any cell, so a search that ran on past the sixth cell as far
    // as that value would return 1 and not 388.
    TELEMETRY_SetMinCell(15);
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_MIN_CELL), 388);
}

// ---- Freshness -------------------------------------------------------------

TEST_F(Telem, ValueStaysFreshForFiveToTenSeconds)
{
    // The passes run every 100 ms; the update bits rotate at the first pass
    // (t = 100) and every 5 s after it.
    struct Case {
        u32 written_after;  // the pass after which the value is written (0: before any)
        u32 stale_at;       // the first pass at which it no longer counts
    };
    // Two periods of update bits are kept, and a rotation drops the older one. Written before the
    // first pass, a value moves to the older period at 100 and is gone at 5100. Written just after
    // the rotation at 100, it moves at 5100 and lasts until 10100. Its life therefore depends on
    // how soon the next rotation comes.
    for (Case c : {Case{0, 5100}, Case{100, 10100}, Case{5000, 10100}, Case{5100, 15100}}) {
        // Restarts the rotation, so that the first pass of each case rotates again. The clock
        // itself runs on, which is why times are taken relative to `start`.
        TELEMETRY_Reset();
        const u32 start = CLOCK_getms();
        if (c.written_after == 0)
            TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 120);
        u32 stale_at = 0;
        // The limit ends the loop if the value never goes stale; stale_at then stays 0 and the
        // expectation fails.
        while (!stale_at && CLOCK_getms() - start < 20000) {
            // Exactly one pass, so that freshness is looked at after each step of 100 ms.
            run_passes(100);
            const u32 now = CLOCK_getms() - start;
            if (now == c.written_after)
                TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 120);
            // The first condition keeps a value that has not been written yet from being taken for
            // a stale one.
            if (now >= c.written_after && !TELEMETRY_IsUpdated(TELEM_ZOZE_VOLT1))
                stale_at = now;
        }
        EXPECT_EQ(stale_at, c.stale_at) << c.written_after;
        EXPECT_FALSE(TELEMETRY_IsUpdated(255)) << c.written_after;
    }
}

// 255 is no value of its own but asks whether anything has arrived. It must look at both periods,
// as the bit has left the current one after the first pass.
TEST_F(Telem, AnyValueCountsForIdAll)
{
    EXPECT_FALSE(TELEMETRY_IsUpdated(255));
    TELEMETRY_SetValue(TELEM_GPS_TIME, 1);
    EXPECT_TRUE(TELEMETRY_IsUpdated(255));
    run_passes(100);  // rotated into the previous period
    EXPECT_TRUE(TELEMETRY_IsUpdated(255));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_TIME));
}

// With telemetry on, this value would be stale at 5100 and the alarm would sound, as 1200 is above
// 1000. In either other state the pass does nothing, so after 20 s the value still counts as fresh
// and nothing was announced.
TEST_F(Telem, NothingRotatesWhileTelemetryIsOff)
{
    for (int state : {PROTO_TELEM_OFF, PROTO_TELEM_UNSUPPORTED}) {
        use_family(TELEM_ZOZE, state);
        TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1200);
        set_alarm(0, TELEM_ZOZE_VOLT1, 1000, 0);
        run_passes(20000);
        EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_ZOZE_VOLT1)) << state;
        EXPECT_TRUE(played().empty()) << state;
    }
}

// ---- Alarms ----------------------------------------------------------------

TEST_F(Telem, HeldAlarmSoundsAfterItsHoldThenEveryInterval)
{
    // The alarm becomes active at its first examination at 600 but sounds only once 3 s have
    // passed, at 3600. The repeats follow 15 s apart, the interval in force here; the next would
    // come at 48600, after the run ends.
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 3);
    auto feed = [] { TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1150); };
    feed();
    run_passes(600, feed);  // alarm 0 is examined every sixth pass: 600, 1200, ...
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    EXPECT_TRUE(played().empty());
    run_passes(40000 - 600, feed);
    EXPECT_EQ(play_times(), (std::vector<u32>{3600, 18600, 33600}));
    const Played p = played().front();
    EXPECT_EQ(p.music, MUSIC_TELEMALARM1);
    EXPECT_EQ(p.value, 1150);
    EXPECT_EQ(p.unit, VOICE_UNIT_VOLT);
    EXPECT_EQ(p.prec, 1);
    EXPECT_TRUE(alarm_pages.empty());
}

TEST_F(Telem, IntervalFollowsTheTransmitterSetting)
{
    // A repeat waits for the next examination once the interval is over: 600 + 4000 = 4600, but
    // alarm 0 is looked at only every 600 ms, so it sounds at 4800. In the same way 8800 becomes
    // 9000, and 13200 lies beyond the run.
    Transmitter.telem_alert_interval = 4;
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 0);
    auto feed = [] { TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1150); };
    run_passes(13000, feed);
    EXPECT_EQ(play_times(), (std::vector<u32>{600, 4800, 9000}));
}

TEST_F(Telem, ConditionMustLastTheWholeHold)
{
    // Without the dip the alarm would sound at 3600. One quiet examination starts the hold afresh.
    // The exact time comparisons in `feed` work because each pass lands on a multiple of 100 ms.
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 3);
    s32 v = 1150;
    auto feed = [&v] {
        if (CLOCK_getms() == 2000)
            v = 1000;  // dips at 2 s: quiet at the 2400 examination
        if (CLOCK_getms() == 2500)
            v = 1150;  // back: active again at 3000, held until 6000
        TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, v);
    };
    run_passes(8000, feed);
    EXPECT_EQ(play_times(), (std::vector<u32>{6000}));
}

TEST_F(Telem, DirectionAndThreshold)
{
    struct Case {
        bool below;
        s32 value;
        bool sounds;
    };
    // The threshold itself belongs to the "below" side: at exactly 1100 an "above" alarm is quiet
    // and a "below" alarm sounds.
    const Case cases[] = {
        {false, 1101, true}, {false, 1100, false}, {false, -5, false},
        {true, 1100, true},  {true, -5, true},     {true, 1101, false},
    };
    for (const Case &c : cases) {
        // Removes the alarm state and the announcements of the case before, which would otherwise
        // count for this one.
        TELEMETRY_Reset();
        HEARD_Clear();
        set_alarm(2, TELEM_ZOZE_VOLT2, 1100, 0, c.below);
        run_passes(2000, [&c] { TELEMETRY_SetValue(TELEM_ZOZE_VOLT2, c.value); });
        EXPECT_EQ(!played().empty(), c.sounds) << c.below << " " << c.value;
        EXPECT_EQ(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT2) != 0, c.sounds) << c.below << " " << c.value;
    }
}

// Muting remembers the level at that moment, and the value must then exceed that level by more
// than the threshold: 1150 + 1100 = 2250 is still silent, 2251 sounds. The interval is 1 s so that
// the silence over 5 s can only come from the mute.
TEST_F(Telem, MutedAlarmSoundsAgainOnlyPastTheThresholdFromTheMutedLevel)
{
    Transmitter.telem_alert_interval = 1;
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 0);
    s32 v = 1150;
    auto feed = [&v] { TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, v); };
    run_passes(1000, feed);
    ASSERT_EQ(played().size(), 1u);
    TELEMETRY_MuteAlarm();
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    v = 2250;
    run_passes(5000, feed);
    EXPECT_EQ(played().size(), 1u);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    v = 2251;
    run_passes(1000, feed);
    EXPECT_EQ(played().size(), 2u);
    EXPECT_EQ(played().back().value, 2251);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
}

// For an alarm on low values, the mute has to hold while the value simply stays low. Over 10 s
// with an interval of 1 s there are many chances to sound again, so the count taken right after
// muting must not change.
TEST_F(Telem, MutedBelowAlarmStaysSilentWhileItsValueStaysLow)
{
    Transmitter.telem_alert_interval = 1;
    set_alarm(1, TELEM_ZOZE_VOLT1, 1000, 0, true);
    auto feed = [] { TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 900); };
    run_passes(1000, feed);
    ASSERT_FALSE(played().empty());
    TELEMETRY_MuteAlarm();
    const size_t heard = played().size();
    run_passes(10000, feed);
    EXPECT_EQ(played().size(), heard);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
}

TEST_F(Telem, ValueThatStopsArrivingSilencesAndResetsItsAlarm)
{
    // Once the value has gone stale, the alarm is reset and its mute is dropped. The value that
    // returns is the same 1150 as before; a mute still in force would have kept it silent up to
    // 2250.
    Transmitter.telem_alert_interval = 1;
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 0);
    bool sending = true;
    auto feed = [&sending] {
        if (sending)
            TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1150);
    };
    run_passes(2000, feed);
    TELEMETRY_MuteAlarm();
    sending = false;
    const u32 stopped = CLOCK_getms();
    run_passes(10000, feed);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    // Drops what was heard before the pause, so that the last expectations see only announcements
    // made after the value came back.
    HEARD_Clear();
    // the mute went with the reset: the same value is heard again
    sending = true;
    run_passes(1000, feed);
    EXPECT_FALSE(played().empty());
    EXPECT_GT(CLOCK_getms(), stopped + 10000);
}

TEST_F(Telem, NoFreshValueSilencesWithinTenSeconds)
{
    // The value is written once, before the first pass, and then never again. The alarm may repeat
    // while the value is fresh but must stop by itself afterwards, or a lost link would go on
    // announcing an old reading.
    Transmitter.telem_alert_interval = 1;
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 0);
    TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1150);
    run_passes(20000);
    ASSERT_FALSE(played().empty());
    EXPECT_LE(played().back().t, 10000u);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
}

TEST_F(Telem, ActiveAlarmsTakeTurnsInTheSharedInterval)
{
    // The interval is shared, not kept per alarm. Pass n examines alarm n % 6, so alarm 1 comes
    // first, at 100. At 15100 the interval is over and alarm 1 is examined again, but it has had
    // its turn, so alarm 0 follows at 15600. At 30600 alarm 0 gives way likewise, and alarm 1
    // sounds at 30700.
    set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 0);
    set_alarm(1, TELEM_ZOZE_VOLT2, 1100, 0);
    auto feed = [] {
        TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1150);
        TELEMETRY_SetValue(TELEM_ZOZE_VOLT2, 1160);
    };
    run_passes(61000, feed);
    std::vector<std::pair<u32, u16>> heard;
    for (const Played &p : played())
        heard.emplace_back(p.t, p.music);
    EXPECT_EQ(heard, (std::vector<std::pair<u32, u16>>{{100, MUSIC_TELEMALARM2},
                                                      {15600, MUSIC_TELEMALARM1},
                                                      {30700, MUSIC_TELEMALARM2},
                                                      {46200, MUSIC_TELEMALARM1}}));
}

TEST_F(Telem, LaterAlarmsOfTheFamilyShowTheAlarmPage)
{
    Transmitter.telem_alert_interval = 1;
    // Both alarms are active at once, but only the one on a value of the family may open the page.
    // The music tells them apart: alarm index 3 plays MUSIC_TELEMALARM4, index 5 plays
    // MUSIC_TELEMALARM6.
    set_alarm(3, TELEM_ZOZE_VOLT3, 100, 0);
    set_alarm(5, TELEM_GPS_SATCOUNT, 3, 0, true);
    auto feed = [] {
        TELEMETRY_SetValue(TELEM_ZOZE_VOLT3, 150);
        TELEMETRY_SetValue(TELEM_GPS_SATCOUNT, 2);
    };
    run_passes(3000, feed);
    std::vector<u32> page_times;
    std::vector<u32> alarm4_times;
    for (const Played &p : played()) {
        if (p.music == MUSIC_TELEMALARM4)
            alarm4_times.push_back(p.t);
    }
    // Without this check, two empty lists would compare equal below and the test would pass with
    // nothing announced.
    ASSERT_FALSE(alarm4_times.empty());
    // Kept in a variable because begin() and end() must belong to the same vector, and each call
    // of played() makes a new one.
    const std::vector<Played> all = played();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const Played &p) { return p.music == MUSIC_TELEMALARM6; }));
    EXPECT_EQ(alarm_pages, alarm4_times);  // not for the GPS value of alarm 6
}

// `value` is what is written to the store, `spoken` what the voice player is told; `prec` is the
// number of decimals in the spoken number.
struct VoiceCase {
    int type;
    int id;
    s32 value;
    VoiceUnit unit;
    u8 prec;
    s32 spoken;
};

TEST_F(Telem, AnnouncementsSpeakTheValueInItsUnit)
{
    // In most cases the stored number is spoken as it is. ZOZE temperatures lose their offset
    // first, 65 - 20 = 45, and a signed 16-bit reading is extended, so 0xFF00 is spoken as -256.
    const VoiceCase cases[] = {
        {TELEM_ZOZE, TELEM_ZOZE_VOLT2, 120, VOICE_UNIT_VOLT, 1, 120},
        {TELEM_ZOZE, TELEM_ZOZE_TEMP3, 65, VOICE_UNIT_TEMP, 0, 45},
        {TELEM_ZOZE, TELEM_ZOZE_RPM2, 2400, VOICE_UNIT_RPM, 0, 2400},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, 1100, VOICE_UNIT_VOLT, 2, 1100},
        {TELEM_DSM, TELEM_DSM_ESC_RPM, 5000, VOICE_UNIT_RPM, 0, 5000},
        {TELEM_DSM, TELEM_DSM_ESC_TEMP2, 500, VOICE_UNIT_TEMP, 1, 500},
        {TELEM_DSM, TELEM_DSM_JETCAT_TEMPEGT, 500, VOICE_UNIT_TEMP, 0, 500},
        {TELEM_DSM, TELEM_DSM_FPCAP_AMPS, 300, VOICE_UNIT_AMPS, 1, 300},
        {TELEM_DSM, TELEM_DSM_RXPCAP_AMPS, 300, VOICE_UNIT_AMPS, 2, 300},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE3, 40, VOICE_UNIT_ALTITUDE, 1, 40},
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMIN, 0xFF00, VOICE_UNIT_GFORCE, 2, -256},
        {TELEM_DSM, TELEM_DSM_AIRSPEED, 300, VOICE_UNIT_NONE, 0, 300},
        {TELEM_FRSKY, TELEM_FRSKY_CELL4, 330, VOICE_UNIT_VOLT, 2, 330},
        {TELEM_FRSKY, TELEM_FRSKY_TEMP2, 80, VOICE_UNIT_TEMP, 0, 80},
        {TELEM_FRSKY, TELEM_FRSKY_RPM, 9000, VOICE_UNIT_RPM, 0, 9000},
        {TELEM_FRSKY, TELEM_FRSKY_CURRENT, 150, VOICE_UNIT_AMPS, 2, 150},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 15000, VOICE_UNIT_ALTITUDE, 2, 15000},
        {TELEM_FRSKY, TELEM_FRSKY_FUEL, 20, VOICE_UNIT_NONE, 0, 20},
    };
    for (const VoiceCase &c : cases) {
        // Also ends the running 15 s interval; otherwise the case before would keep this one
        // silent during its single second.
        TELEMETRY_Reset();
        HEARD_Clear();
        TELEMETRY_SetType(c.type);
        // The threshold lies below each value in the table, so the alarm is active whichever unit
        // or scale the value has.
        set_alarm(0, c.id, -100000, 0);
        // Long enough for alarm 0 to be examined once, at its sixth pass, and far too short for a
        // repeat: exactly one announcement is expected.
        run_passes(1000, [&c] { TELEMETRY_SetValue(c.id, c.value); });
        ASSERT_EQ(played().size(), 1u) << c.type << "/" << c.id;
        EXPECT_EQ(played()[0].unit, c.unit) << c.type << "/" << c.id;
        EXPECT_EQ(played()[0].prec, c.prec) << c.type << "/" << c.id;
        EXPECT_EQ(played()[0].value, c.spoken) << c.type << "/" << c.id;
    }
}

TEST_F(Telem, ExtremeValuesAndIdsDoNotUpsetTheAlarms)
{
    Transmitter.telem_alert_interval = 1;
    TELEMETRY_SetType(TELEM_FRSKY);
    // Alarm 0 can sound because "at or below" includes the threshold. Alarm 2 can never sound, as
    // no s32 is above INT_MAX.
    set_alarm(0, TELEM_FRSKY_VARIO, INT_MIN, 0, true);  // at or below the lowest value
    set_alarm(1, 200, 0, 0);                            // an id no family has
    set_alarm(2, TELEM_FRSKY_ALTITUDE, INT_MAX, 0);
    s32 v = INT_MIN;
    auto feed = [&v] {
        TELEMETRY_SetValue(TELEM_FRSKY_VARIO, v);
        TELEMETRY_SetValue(TELEM_FRSKY_ALTITUDE, INT_MIN);
    };
    run_passes(1000, feed);
    ASSERT_EQ(played().size(), 1u);
    TELEMETRY_MuteAlarm();  // mutes at INT_MIN - 256
    // The distance from INT_MIN to INT_MAX does not fit in an s32, so a comparison made by 32-bit
    // subtraction could wrap and set the alarm off.
    v = INT_MAX;
    run_passes(2000, feed);
    EXPECT_EQ(played().size(), 1u);
    EXPECT_FALSE(TELEMETRY_HasAlarm(200));
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_FRSKY_ALTITUDE));
}

TEST_F(Telem, HasAlarmAsksTheFirstAlarmOnTheValue)
{
    // The lowest-numbered alarm on a value decides the answer, even if a later one on the same
    // value is active. Once alarm 1 is moved to another value, alarm 2 becomes the first and the
    // answer changes without another pass, because the model is consulted on each query.
    set_alarm(1, TELEM_ZOZE_VOLT1, 5000, 0);  // quiet
    set_alarm(2, TELEM_ZOZE_VOLT1, 1000, 0);  // active
    run_passes(2000, [] { TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1200); });
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    EXPECT_FALSE(TELEMETRY_HasAlarm(0));
    set_alarm(1, TELEM_ZOZE_VOLT2, 5000, 0);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    TELEMETRY_ResetAlarm(2);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZOZE_VOLT1));
    // Indexes just outside the range at both ends; the calls must simply return.
    TELEMETRY_ResetAlarm(-1);
    TELEMETRY_ResetAlarm(NUM_TELEM_ALARMS);
}

// The other tests call TELEMETRY_Alarm() themselves. This one starts the whole firmware in a
// temporary directory and only feeds values, so an announcement proves that the firmware's own
// loop runs the alarms.
TEST_F(Telem, TheMainLoopRunsTheAlarms)
{
    TempDir dir;
    dir.mkdir("filesystem/zuvo10");
    std::filesystem::current_path(dir.path());
    // Has to be in place before PROTOCOL_Init() in the callback below. The state and type it
    // reports are still those set by SetUp().
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, fake_cmds);
    const int status = run_firmware([] {
        const u32 now = HEADLESS_Now();
        // Waits until the firmware has loaded its model, since anything set earlier would be
        // overwritten. The alarm is set after PROTOCOL_Init(), and the value is written last
        // because starting a protocol empties the store.
        if (now == 500) {  // the model is loaded: give it a protocol with telemetry
            Model.protocol = PROTOCOL_DSM2;
            PROTOCOL_Init(1);
            set_alarm(0, TELEM_ZOZE_VOLT1, 1100, 0);
            HEARD_Listen();  // the settings loaded have no voice player
        }
        if (now >= 500)
            TELEMETRY_SetValue(TELEM_ZOZE_VOLT1, 1150);
        // Switching the power off is how the firmware is made to leave its loop, so that
        // run_firmware() returns; the time until then is ample for alarm 0 to be examined.
        if (now == 3000) {
            EMU_SetPowerSwitch(false);
            HEADLESS_InputEvent();
        }
    });
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(played().empty());
    EXPECT_EQ(played()[0].music, MUSIC_TELEMALARM1);
    // The alarm exists only from 500 on, so an earlier announcement would have come from something
    // else.
    EXPECT_GT(played()[0].t, 500u);
}

}  // namespace
