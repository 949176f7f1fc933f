// The transmitter settings file: every key read with its messages, the
// writer's order, round trips, saving only on change and failed writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/tx.h"
#include "harness.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;
using TxRecord = struct Transmitter;

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened gives
// an empty string.
std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives each test its own directory and makes it the current one, since the settings code opens
// its files by relative names. There is no tx.ini until a test loads or saves one.
class TxFile : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir.path());
        dir.write("media/voice.ini", "");  // read at the end of loading
        // Slots 1...MODEL_SLOTS are in use: "current_model" may name them.
        for (int slot = 1; slot <= MODEL_SLOTS; ++slot)
            dir.write("models/model" + std::to_string(slot) + ".ini", "");
    }
    // Loads `text` as "tx.ini"; the console output.
    std::string load(const std::string &text)
    {
        // Replaces any earlier tx.ini, so consecutive calls in one test do not add up.
        dir.write("tx.ini", text);
        return capture_console([] { CONFIG_LoadTx(); });
    }
    // Saves if needed; the console output, the result in `saved`.
    std::string save()
    {
        return capture_console([&] { saved = CONFIG_SaveTxIfNeeded(); });
    }

    // Several tests name 23 as the last valid model and 24 as the first refused one, so they must
    // change along with this.
    static constexpr int MODEL_SLOTS = 23;
    TempDir dir;
    // Result of the last save(). It is 1 both after a write and when nothing needed writing, so
    // tests also look at the file itself.
    u8 saved = 0;
};

// The file the defaults write.
const std::string DEFAULT_TOP =
    "current_model=1\nlanguage=0\nmusic_shutdown=0\nmode=2\nbrightness=5\ncontrast=5\nvolume=10\n"
    "audio_vol=10\nvibration=0\npower_alarm=0\nbatt_alarm=8000\nbatt_critical=7500\n"
    "batt_warning_interval=30\nsplash_delay=35\n";
// The sections between DEFAULT_TOP and DEFAULT_TAIL. The zeros are signed readings as the file
// shows them, not the offset numbers kept in the record.
std::string calibration_sections()
{
    std::string s;
    for (int i = 1; i <= 6; ++i)
        s += "[calibrate" + std::to_string(i) + "]\n  max=0\n  min=0\n  zero=0\n";
    return s;
}
// The spelling "celcius" is part of the file format: the reader refuses "celsius".
const std::string DEFAULT_TAIL =
    "[autodimmer]\ntimer=20000\ndimvalue=0\n"
    "[countdowntimersettings]\nprealerttime=30000\nprealertinterval=10000\ntimeupinterval=10000\n"
    "[telemetry]\ntemp=celcius\nlength=meters\nalertinterval=15\n";

// ---------------------------------------------------------------------------
// Reading

struct KeyCase {
    const char *text;  // the whole file
    // Widens the field to u32, so that fields of different types fit in one table.
    std::function<u32(const TxRecord &)> field;
    u32 expected;
};

// Loading starts from the defaults each time, so a case sees its own lines and nothing from the
// case before. That is why temp=celcius gives 0 right after the farenheit cases.
TEST_F(TxFile, EveryKeyFillsItsFieldAnywhereInItsRange)
{
    // Many rows sit on the limits of a key's range, such as 5500 and 12000 for batt_alarm. Others
    // show that key names and unit words are matched without regard to case, and that the two
    // telemetry units are separate flags that combine.
    const std::vector<KeyCase> cases = {
        {"current_model=7\n", [](const TxRecord &t) -> u32 { return t.current_model; }, 7},
        {"current_model=23\n", [](const TxRecord &t) -> u32 { return t.current_model; }, 23},
        {"mode=1\n", [](const TxRecord &t) -> u32 { return t.mode; }, 1},
        {"brightness=10\n", [](const TxRecord &t) -> u32 { return t.backlight; }, 10},
        {"brightness=0\n", [](const TxRecord &t) -> u32 { return t.backlight; }, 0},
        // Read as atoi reads it: the number ends at the first non-digit.
        {"brightness=7 (dim)\n", [](const TxRecord &t) -> u32 { return t.backlight; }, 7},
        {"brightness=+4\n", [](const TxRecord &t) -> u32 { return t.backlight; }, 4},
        {"batt_alarm=5500\n", [](const TxRecord &t) -> u32 { return t.batt_alarm; }, 5500},
        {"batt_alarm=12000\n", [](const TxRecord &t) -> u32 { return t.batt_alarm; }, 12000},
        {"batt_critical=65535\n", [](const TxRecord &t) -> u32 { return t.batt_critical; }, 65535},
        {"language=2\n", [](const TxRecord &t) -> u32 { return t.language; }, 2},
        {"music_shutdown=1\n", [](const TxRecord &t) -> u32 { return t.music_shutdown; }, 1},
        {"mode=4\n", [](const TxRecord &t) -> u32 { return t.mode; }, 4},
        {"brightness=9\n", [](const TxRecord &t) -> u32 { return t.backlight; }, 9},
        {"BRIGHTNESS=3\n", [](const TxRecord &t) -> u32 { return t.backlight; }, 3},
        {"contrast=8\n", [](const TxRecord &t) -> u32 { return t.contrast; }, 8},
        {"volume=3\n", [](const TxRecord &t) -> u32 { return t.volume; }, 3},
        {"audio_vol=4\n", [](const TxRecord &t) -> u32 { return t.audio_vol; }, 4},
        {"vibration=1\n", [](const TxRecord &t) -> u32 { return t.vibration_state; }, 1},
        {"power_alarm=12\n", [](const TxRecord &t) -> u32 { return t.power_alarm; }, 12},
        {"batt_alarm=8200\n", [](const TxRecord &t) -> u32 { return t.batt_alarm; }, 8200},
        {"batt_critical=7000\n", [](const TxRecord &t) -> u32 { return t.batt_critical; }, 7000},
        {"batt_warning_interval=60\n", [](const TxRecord &t) -> u32 { return t.batt_warning_interval; }, 60},
        {"splash_delay=0\n", [](const TxRecord &t) -> u32 { return t.splash_delay; }, 0},
        {"[autodimmer]\ntimer=5000\n", [](const TxRecord &t) -> u32 { return t.auto_dimmer.timer; }, 5000},
        {"[autodimmer]\ndimvalue=2\n",
         [](const TxRecord &t) -> u32 { return t.auto_dimmer.backlight_dim_value; }, 2},
        {"[countdowntimersettings]\nprealerttime=60000\n",
         [](const TxRecord &t) -> u32 { return t.countdown_timer_settings.prealert_time; }, 60000},
        {"[countdowntimersettings]\nprealertinterval=5000\n",
         [](const TxRecord &t) -> u32 { return t.countdown_timer_settings.prealert_interval; }, 5000},
        {"[countdowntimersettings]\ntimeupinterval=2000\n",
         [](const TxRecord &t) -> u32 { return t.countdown_timer_settings.timeup_interval; }, 2000},
        {"[telemetry]\nalertinterval=30\n", [](const TxRecord &t) -> u32 { return t.telem_alert_interval; }, 30},
        {"[telemetry]\nalertinterval=1\n", [](const TxRecord &t) -> u32 { return t.telem_alert_interval; }, 1},
        {"[autodimmer]\ntimer=120000\n", [](const TxRecord &t) -> u32 { return t.auto_dimmer.timer; }, 120000},
        {"[countdowntimersettings]\nprealerttime=1800000\n",
         [](const TxRecord &t) -> u32 { return t.countdown_timer_settings.prealert_time; }, 1800000},
        {"[telemetry]\ntemp=farenheit\n", [](const TxRecord &t) -> u32 { return t.telem; }, TELEMUNIT_FAREN},
        {"[telemetry]\ntemp=FARENHEIT\n", [](const TxRecord &t) -> u32 { return t.telem; }, TELEMUNIT_FAREN},
        {"[telemetry]\ntemp=celcius\n", [](const TxRecord &t) -> u32 { return t.telem; }, 0},
        {"[telemetry]\nlength=feet\n", [](const TxRecord &t) -> u32 { return t.telem; }, TELEMUNIT_FEET},
        {"[telemetry]\nLength=Feet\n", [](const TxRecord &t) -> u32 { return t.telem; }, TELEMUNIT_FEET},
        {"[telemetry]\ntemp=farenheit\nlength=feet\n", [](const TxRecord &t) -> u32 { return t.telem; },
         TELEMUNIT_FAREN | TELEMUNIT_FEET},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A valid line must also be a quiet one; a message here would mean the value was refused
        // or questioned.
        EXPECT_EQ(load(c.text), "");
        EXPECT_EQ(c.field(Transmitter), c.expected);
    }
}

// The fixture creates no tx.ini, so this is a first start. A missing file must not be reported as
// an error.
TEST_F(TxFile, MissingFileLeavesTheDefaultsSilently)
{
    std::string console = capture_console([] { CONFIG_LoadTx(); });
    EXPECT_EQ(console, "");
    EXPECT_EQ(Transmitter.current_model, 1);
    EXPECT_EQ(Transmitter.mode, MODE_2);
    EXPECT_EQ(Transmitter.backlight, 5);
    EXPECT_EQ(Transmitter.auto_dimmer.timer, 20000u);
    EXPECT_EQ(Transmitter.telem_alert_interval, 15);
}

struct LineCase {
    // Empty for keys that stand before the first section header.
    const char *section;
    const char *name;
    const char *value;
    // What the handler returns: 0 for a refused line, but 1 for a calibration number above 6,
    // which is reported and skipped.
    int result;
    // The whole expected output, compared exactly. For a refused number it names the value as it
    // was written, the range and the setting that stays.
    const char *console;
};

// Calls the line handler directly instead of loading a file, because loading does not show what
// the handler returned for a single line.
TEST_F(TxFile, LinesTheReaderRefusesOrWarnsAbout)
{
    // Some numbers are picked because they would look valid if cut to the field's size before the
    // check: 257 cut to eight bits is 1, and 65536 cut to sixteen is 0. The twenty-digit ones
    // would overflow a plain conversion and must still be reported as out of range with their full
    // text.
    const std::vector<LineCase> cases = {
        {"", "has_rtc", "1", 0, "Unknown values section:  key: has_rtc\n"},
        {"autodimmer", "mode", "1", 0, "Unknown values section: autodimmer key: mode\n"},
        {"autodimmer", "prealerttime", "1", 0, "Unknown values section: autodimmer key: prealerttime\n"},
        {"telemetry", "timer", "1", 0, "Unknown values section: telemetry key: timer\n"},
        {"radio", "max", "1", 0, "Unknown values section: radio key: max\n"},
        {"calibrate", "max", "1", 0, "Unknown values section: calibrate key: max\n"},
        {"calibrate2", "center", "1", 0, "Unknown values section: calibrate2 key: center\n"},
        {"calibrate0", "max", "1", 0, "calibrate0: Unknown Calibration\n"},
        {"calibratex", "max", "1", 0, "calibratex: Unknown Calibration\n"},
        {"calibrate-1", "max", "1", 0, "calibrate-1: Unknown Calibration\n"},
        {"calibrate7", "max", "1", 1, "calibrate7: Only 6 calibrations are supported\n"},
        {"calibrate99999999999", "max", "1", 1, "calibrate99999999999: Only 6 calibrations are supported\n"},
        // The unit words are the file's own spellings; any other is said.
        {"telemetry", "temp", "kelvin", 0, "telemetry temp: kelvin is neither celcius nor farenheit, keeping celcius\n"},
        {"telemetry", "temp", "fahrenheit", 0,
         "telemetry temp: fahrenheit is neither celcius nor farenheit, keeping celcius\n"},
        {"telemetry", "temp", "celsius", 0,
         "telemetry temp: celsius is neither celcius nor farenheit, keeping celcius\n"},
        {"telemetry", "length", "ft", 0, "telemetry length: ft is neither meters nor feet, keeping meters\n"},
        // Numbers out of their key's range, and what is no number at all,
        // are refused: the setting keeps what it held.
        {"", "current_model", "0", 0, "current_model: 0 is out of range 1...255, keeping 1\n"},
        {"", "current_model", "256", 0, "current_model: 256 is out of range 1...255, keeping 1\n"},
        {"", "current_model", "-1", 0, "current_model: -1 is out of range 1...255, keeping 1\n"},
        {"", "language", "256", 0, "language: 256 is out of range 0...255, keeping 0\n"},
        {"", "music_shutdown", "2", 0, "music_shutdown: 2 is out of range 0...1, keeping 0\n"},
        {"", "mode", "0", 0, "mode: 0 is out of range 1...4, keeping 2\n"},
        {"", "mode", "5", 0, "mode: 5 is out of range 1...4, keeping 2\n"},
        {"", "mode", "-1", 0, "mode: -1 is out of range 1...4, keeping 2\n"},
        {"", "brightness", "11", 0, "brightness: 11 is out of range 0...10, keeping 5\n"},
        {"", "brightness", "257", 0, "brightness: 257 is out of range 0...10, keeping 5\n"},
        {"", "brightness", "99999999999999999999", 0,
         "brightness: 99999999999999999999 is out of range 0...10, keeping 5\n"},
        {"", "brightness", "-99999999999999999999", 0,
         "brightness: -99999999999999999999 is out of range 0...10, keeping 5\n"},
        {"", "brightness", "high", 0, "brightness: high is not a number, keeping 5\n"},
        {"", "brightness", "", 0, "brightness:  is not a number, keeping 5\n"},
        {"", "contrast", "11", 0, "contrast: 11 is out of range 0...10, keeping 5\n"},
        {"", "volume", "11", 0, "volume: 11 is out of range 0...10, keeping 10\n"},
        {"", "audio_vol", "255", 0, "audio_vol: 255 is out of range 0...10, keeping 10\n"},
        {"", "vibration", "2", 0, "vibration: 2 is out of range 0...1, keeping 0\n"},
        {"", "power_alarm", "61", 0, "power_alarm: 61 is out of range 0...60, keeping 0\n"},
        {"", "batt_alarm", "5499", 0, "batt_alarm: 5499 is out of range 5500...12000, keeping 8000\n"},
        {"", "batt_alarm", "70000", 0, "batt_alarm: 70000 is out of range 5500...12000, keeping 8000\n"},
        {"", "batt_critical", "65536", 0, "batt_critical: 65536 is out of range 0...65535, keeping 7500\n"},
        {"", "batt_warning_interval", "61", 0,
         "batt_warning_interval: 61 is out of range 0...60, keeping 30\n"},
        {"", "splash_delay", "256", 0, "splash_delay: 256 is out of range 0...255, keeping 35\n"},
        {"calibrate1", "max", "65536", 0, "calibrate1 max: 65536 is out of range -32768...65535, keeping 0\n"},
        {"calibrate6", "zero", "-32769", 0, "calibrate6 zero: -32769 is out of range -32768...65535, keeping 0\n"},
        {"calibrate2", "min", "low", 0, "calibrate2 min: low is not a number, keeping 0\n"},
        {"autodimmer", "timer", "120001", 0, "autodimmer timer: 120001 is out of range 0...120000, keeping 20000\n"},
        {"autodimmer", "dimvalue", "11", 0, "autodimmer dimvalue: 11 is out of range 0...10, keeping 0\n"},
        {"countdowntimersettings", "prealerttime", "1800001", 0,
         "countdowntimersettings prealerttime: 1800001 is out of range 0...1800000, keeping 30000\n"},
        {"countdowntimersettings", "prealertinterval", "60001", 0,
         "countdowntimersettings prealertinterval: 60001 is out of range 0...60000, keeping 10000\n"},
        {"countdowntimersettings", "timeupinterval", "x", 0,
         "countdowntimersettings timeupinterval: x is not a number, keeping 10000\n"},
        {"telemetry", "alertinterval", "0", 0, "telemetry alertinterval: 0 is out of range 1...255, keeping 15\n"},
        {"telemetry", "alertinterval", "256", 0,
         "telemetry alertinterval: 256 is out of range 1...255, keeping 15\n"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.name + "=" + c.value);
        // The "keeping" part of each message quotes the current setting, so each case must start
        // from the defaults.
        CONFIG_SetTxDefaults();
        const TxRecord before = Transmitter;
        // A value no case expects, so a handler that never ran cannot pass by chance.
        int result = -2;
        std::string console = capture_console([&] {
            result = tx::ini_handler(&Transmitter, c.section, c.name, c.value);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(console, c.console);
        // None of these lines changes a stored setting.
        EXPECT_EQ(std::memcmp(&before, &Transmitter, sizeof before), 0);
    }
}

// A refused line must not end the reading: both the calibration and the timer after the bad lines
// still arrive.
TEST_F(TxFile, ReadingGoesOnPastBadLines)
{
    std::string console = load("has_rtc=1\n[calibrate0]\nmax=5\n[calibrate7]\nmax=9\n[calibrate2]\nmax=77\n"
                               "[autodimmer]\ntimer=100\n");
    EXPECT_EQ(console,
              "Unknown values section:  key: has_rtc\n"
              "calibrate0: Unknown Calibration\n"
              "calibrate7: Only 6 calibrations are supported\n");
    EXPECT_EQ(Transmitter.auto_dimmer.timer, 100u);
    // Sections count from 1 and the array from 0, so the 77 from calibrate2 belongs at index 1.
    // The values for calibrate0 and calibrate7 must not land anywhere.
    for (int i = 0; i < NUM_TX_CALIBRATIONS; ++i)
        EXPECT_EQ(CONFIG_CalibrationReading(Transmitter.calibration[i].max), i == 1 ? 77 : 0) << i;
}

// A calibration field holds its converter reading offset into the unsigned
// range; the file holds the reading. Files written before the offset hold a
// negative reading as its 16-bit wrap, which still reads as that reading.
TEST_F(TxFile, CalibrationKeysHoldSignedReadings)
{
    struct Case {
        const char *text;
        int input;  // 0...5
        // Picks max, min or zero through a member pointer, so one loop can check all three.
        u16 StickCalibration::*field;
        s32 reading;
    };
    // Numbers above 32767 are taken as the 16-bit wrap of a negative reading: 55536 - 65536 =
    // -10000 and 65535 - 65536 = -1. The rows with -32768 and 32767 are the two ends of the signed
    // range.
    const Case cases[] = {
        {"[calibrate1]\nmax=3000\n", 0, &StickCalibration::max, 3000},
        {"[calibrate3]\n  min=-10000\n", 2, &StickCalibration::min, -10000},
        {"[CALIBRATE6]\nZero=2048\n", 5, &StickCalibration::zero, 2048},
        {"[calibrate2]\nmin=55536\n", 1, &StickCalibration::min, -10000},
        {"[calibrate2]\nmax=65535\n", 1, &StickCalibration::max, -1},
        {"[calibrate4]\nmin=-32768\n", 3, &StickCalibration::min, -32768},
        {"[calibrate4]\nmax=32767\n", 3, &StickCalibration::max, 32767},
        {"[calibrate5]\nzero=0\n", 4, &StickCalibration::zero, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load(c.text), "");
        // Goes through the conversion because the field itself holds the offset number, not the
        // reading.
        EXPECT_EQ(CONFIG_CalibrationReading(Transmitter.calibration[c.input].*c.field), c.reading);
    }
    // Readings keep their order in the fields, so that widening a range
    // compares them right.
    EXPECT_LT(CONFIG_CalibrationField(-10000), CONFIG_CalibrationField(0));
    // Comparing the fields as unsigned numbers must give the same order as the readings, also
    // across zero.
    EXPECT_LT(CONFIG_CalibrationField(0), CONFIG_CalibrationField(10000));
    // What the emulated converter reads is written back as it was read.
    load("[calibrate1]\nmax=10000\nmin=55536\nzero=-3\n");
    ASSERT_EQ(CONFIG_WriteTx(), 1);
    // The wrapped 55536 comes back as -10000, so saving turns an old file into the signed form.
    // The header of the next section is part of the search text to show that nothing else follows
    // in this one.
    EXPECT_NE(slurp("tx.ini").find("[calibrate1]\n  max=10000\n  min=-10000\n  zero=-3\n[calibrate2]\n"),
              std::string::npos);
}

// Usable means that zero lies strictly between min and max. A centre of 9999 under a maximum of
// 10000 still counts, 10000 does not, and neither does a stick that moved to one side only.
TEST_F(TxFile, OnlyACalibrationWithRangeOnBothSidesIsUsable)
{
    // Takes readings in the member order max, min, zero and converts them, so the table can be
    // written in signed numbers.
    const auto cal = [](s32 max, s32 min, s32 zero) {
        return StickCalibration{CONFIG_CalibrationField(max), CONFIG_CalibrationField(min),
                                CONFIG_CalibrationField(zero)};
    };
    struct Case {
        StickCalibration c;
        int usable;
    };
    const Case cases[] = {
        {cal(10000, -10000, 0), 1},
        {cal(10000, -10000, 9999), 1},
        {cal(0, 0, 0), 0},             // never moved
        {cal(5000, 5000, 5000), 0},
        {cal(10000, 0, 0), 0},         // moved one way only
        {cal(0, -10000, 0), 0},
        {cal(-10000, 10000, 0), 0},    // inverted
        {cal(10000, -10000, 10000), 0},  // centre at an end
    };
    for (const Case &c : cases)
        EXPECT_EQ(CONFIG_CalibrationUsable(c.c), c.usable)
            << CONFIG_CalibrationReading(c.c.max) << " " << CONFIG_CalibrationReading(c.c.min) << " "
            << CONFIG_CalibrationReading(c.c.zero);
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(TxFile, DefaultsWriteEveryKeyInOrderAndNothingElse)
{
    // With no file present this fills the record with the defaults.
    CONFIG_LoadTx();
    // Fields the file does not hold: none of them may show.
    Transmitter.audio_player = AUDIO_DF_PLAYER;
    // These numbers have no meaning of their own; they just differ from the defaults, so a writer
    // that printed them would be noticed.
    Transmitter.txid = 0x12345678;
    Transmitter.module_config[0] = 0x55;
    Transmitter.touch.xscale = 9;
    u8 ok = 0;
    EXPECT_EQ(capture_console([&] { ok = CONFIG_WriteTx(); }), "");
    EXPECT_EQ(ok, 1);
    // Compares the complete file, so a missing, extra or moved key fails as surely as a wrong
    // value.
    EXPECT_EQ(slurp("tx.ini"), DEFAULT_TOP + calibration_sections() + DEFAULT_TAIL);
    // The writer works through this temporary name and must leave nothing under it once the save
    // is done.
    EXPECT_FALSE(fs::exists("tx.ini.tmp"));
}

// The record holds both units as flags in a single field, yet the file needs a separate line with
// a word for each.
TEST_F(TxFile, UnitsAreWrittenAsTheirWords)
{
    CONFIG_LoadTx();
    Transmitter.telem = TELEMUNIT_FAREN | TELEMUNIT_FEET;
    ASSERT_EQ(CONFIG_WriteTx(), 1);
    const std::string text = slurp("tx.ini");
    EXPECT_NE(text.find("[telemetry]\ntemp=farenheit\nlength=feet\nalertinterval=15\n"), std::string::npos);
}

// The unit words are also strings with translations. Were they written translated, the reader
// would refuse them at the next start, so translation is suspended while the file is written and
// must be back afterwards.
TEST_F(TxFile, WritingKeepsTheFileWordsUnderATranslation)
{
    // The first line names the language; after it, each line with a colon gives a source string
    // and the next line its translation.
    dir.write("language/lang_de.txt", "Deutsch\n:celcius\nCelsius\n:feet\nFuss\n");
    CONFIG_ReadLang(1);
    // Makes sure the translation is really in force; otherwise the check of the file words would
    // prove nothing.
    ASSERT_STREQ(_tr("feet"), "Fuss");
    CONFIG_LoadTx();
    Transmitter.telem = TELEMUNIT_FEET;
    ASSERT_EQ(CONFIG_WriteTx(), 1);
    EXPECT_NE(slurp("tx.ini").find("temp=celcius\nlength=feet\n"), std::string::npos);
    EXPECT_STREQ(_tr("feet"), "Fuss");  // the suspension ended
    // A directory under the temporary's name makes the open fail, so this covers the early way out
    // of the writer. The translation must come back there too.
    dir.mkdir("tx.ini.tmp/x");
    EXPECT_EQ(capture_console([] { CONFIG_WriteTx(); }), "Couldn't open tx.ini\n");
    EXPECT_STREQ(_tr("feet"), "Fuss");
    // The language is global state, so it is set back for the tests that follow.
    CONFIG_ReadLang(0);
}

// Every stored field away from its default, at the top of its range.
void set_every_stored_field(TxRecord &t)
{
    // The highest slot the fixture provides; a larger number would be refused when the file is
    // read back.
    t.current_model = 23;
    t.language = 255;
    t.music_shutdown = 1;
    t.mode = MODE_3;
    t.backlight = 10;
    t.contrast = 2;
    t.volume = 7;
    t.audio_vol = 10;
    t.vibration_state = 1;
    t.power_alarm = 60;
    t.batt_alarm = 12000;
    t.batt_critical = 65535;
    t.batt_warning_interval = 60;
    t.splash_delay = 255;
    // Each input gets its own three numbers, 4000, 100, 65535 for the first and 4005, 105, 65530
    // for the last, so mixed-up sections or members would show.
    for (int i = 0; i < NUM_TX_CALIBRATIONS; ++i)
        t.calibration[i] = {static_cast<u16>(4000 + i), static_cast<u16>(100 + i), static_cast<u16>(65535 - i)};
    // Field by field: an assigned temporary may bring garbage padding.
    t.auto_dimmer.timer = 120000;
    t.auto_dimmer.backlight_dim_value = 10;
    // In member order: prealert time, prealert interval, time-up interval.
    t.countdown_timer_settings = {1800000, 60000, 1};
    t.telem = TELEMUNIT_FAREN | TELEMUNIT_FEET;
    t.telem_alert_interval = 255;
}

// Checks both directions: the record survives writing and loading, and writing the loaded record
// gives the same bytes again.
TEST_F(TxFile, RoundTripGivesTheSameRecordAndTheSameBytes)
{
    CONFIG_LoadTx();
    set_every_stored_field(Transmitter);
    // Loading overwrites the global record, so the comparison needs a copy taken before.
    const TxRecord written = Transmitter;
    ASSERT_EQ(CONFIG_WriteTx(), 1);
    const std::string first = slurp("tx.ini");
    // The silence shows that the reader accepts each value the writer produced, limits included.
    EXPECT_EQ(capture_console([] { CONFIG_LoadTx(); }), "");
    // Compares the whole record, including fields the file does not hold. These match because the
    // record was loaded with defaults first and they were not changed since.
    EXPECT_EQ(std::memcmp(&written, &Transmitter, sizeof written), 0);
    ASSERT_EQ(CONFIG_WriteTx(), 1);
    EXPECT_EQ(slurp("tx.ini"), first);
    // What was loaded counts as saved.
    fs::remove("tx.ini");
    // Deleting the file first makes any write visible: had the record counted as changed, tx.ini
    // would exist again.
    EXPECT_EQ(save(), "");
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(fs::exists("tx.ini"));
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(TxFile, SavesOnlyWhenTheRecordChanged)
{
    CONFIG_LoadTx();
    EXPECT_EQ(save(), "");
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(fs::exists("tx.ini"));  // a fresh start writes nothing unchanged

    // One changed field is enough to make the next save write the file.
    Transmitter.backlight = 8;
    EXPECT_EQ(save(), "");
    EXPECT_EQ(saved, 1);
    EXPECT_NE(slurp("tx.ini").find("brightness=8\n"), std::string::npos);

    // Removes the file but leaves the record alone. The decision to save rests on the record, so
    // the missing file is not written again.
    fs::remove("tx.ini");
    EXPECT_EQ(save(), "");
    EXPECT_FALSE(fs::exists("tx.ini"));  // saved already

    // A field the file does not hold still counts as a change of the record.
    Transmitter.audio_player = AUDIO_AUDIOFX;
    save();
    EXPECT_TRUE(fs::exists("tx.ini"));
}

// A failed save must neither harm the file on disk nor mark the record as saved, or the change
// would be lost without another attempt.
TEST_F(TxFile, FailedWriteKeepsTheOldFileAndIsTriedAgain)
{
    load("brightness=3\n");
    ASSERT_EQ(Transmitter.backlight, 3);
    const std::string old_text = "brightness=3\n";
    // Now the record differs from the file, so the next save has something to write.
    Transmitter.backlight = 7;

    // Lets the write begin and then fail partway, so a half-written temporary has to be dealt
    // with.
    ATOMIC_TestFailWritesAfter(20);
    EXPECT_EQ(save(), "Couldn't write tx.ini\n");
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(slurp("tx.ini"), old_text);
    // The unfinished temporary is removed, not left for the next start to find.
    EXPECT_FALSE(fs::exists("tx.ini.tmp"));
    // Still failing: still reported, still the old file.
    EXPECT_EQ(save(), "Couldn't write tx.ini\n");
    EXPECT_EQ(slurp("tx.ini"), old_text);

    // Switches the simulated failure off. It is a global setting and would otherwise carry over to
    // later saves.
    ATOMIC_TestFailWritesAfter(-1);
    // Nothing was changed since the failures, so this writes only because the record still counts
    // as unsaved.
    EXPECT_EQ(save(), "");
    EXPECT_EQ(saved, 1);
    EXPECT_NE(slurp("tx.ini").find("brightness=7\n"), std::string::npos);
    // With the file gone, a save that still took the record for changed would create it again.
    fs::remove("tx.ini");
    save();
    EXPECT_FALSE(fs::exists("tx.ini"));  // that write counted
}

// The same promise for a failure one step earlier, when the temporary cannot even be opened. It
// has its own message, "open" instead of "write".
TEST_F(TxFile, UnopenableFileIsReportedAndTriedAgain)
{
    CONFIG_LoadTx();
    Transmitter.contrast = 9;
    // A directory where the temporary must go cannot be replaced by a file.
    dir.mkdir("tx.ini.tmp/x");
    EXPECT_EQ(save(), "Couldn't open tx.ini\n");
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(fs::exists("tx.ini"));

    // Clears the obstacle and leaves the record as it is, so the next save succeeds on the change
    // still pending.
    fs::remove_all("tx.ini.tmp");
    EXPECT_EQ(save(), "");
    EXPECT_NE(slurp("tx.ini").find("contrast=9\n"), std::string::npos);
}

// Slots are counted in the data directory when it loads: one past the
// last file in use would be created at power-off.
TEST_F(TxFile, CurrentModelMustBeASlotInUse)
{
    // 23 is the last slot the fixture fills, so this is the largest number accepted and 24 the
    // first refused.
    EXPECT_EQ(load("current_model=23\n"), "");
    EXPECT_EQ(Transmitter.current_model, 23);
    EXPECT_EQ(load("current_model=24\n"), "current_model: 24 is out of range 1...23, keeping 1\n");
    EXPECT_EQ(Transmitter.current_model, 1);
    // Counting stops at the first gap: with model5 gone the range is 1...4, although the files 6
    // to 23 are still there.
    fs::remove("models/model5.ini");
    EXPECT_EQ(load("current_model=7\n"), "current_model: 7 is out of range 1...4, keeping 1\n");
    // With no model at all, only the default slot.
    fs::remove_all("models");
    // Slot 1 stays valid without a file because it is the default; otherwise a first start would
    // complain about its own setting.
    EXPECT_EQ(load("current_model=1\n"), "");
    EXPECT_EQ(load("current_model=2\n"), "current_model: 2 is out of range 1...1, keeping 1\n");
}

// The clean-up goes by exact names, not by the .tmp ending, so files the writer could not have
// left are kept.
TEST_F(TxFile, StaleTemporariesOfTheWriterAreRemovedAtStartUp)
{
    // Both ends of the model numbers, 1 and 255, along with the default model and the settings
    // file.
    const char *const stale[] = {"tx.ini.tmp", "models/model1.ini.tmp", "models/model255.ini.tmp",
                                 "models/default.ini.tmp"};
    // Near misses: a model number one too high, an unknown name, a doubled ending and temporaries
    // in other places. The finished model1.ini must survive the removal of its temporary.
    const char *const kept[] = {"models/model1.ini", "models/model256.ini.tmp", "models/other.ini.tmp",
                                "models/model1.ini.tmp.tmp", "template/plane.ini.tmp", "hardware.ini.tmp",
                                "media/voice.ini"};
    for (const char *f : stale)
        dir.write(f, "half a file");
    for (const char *f : kept)
        dir.write(f, "");
    dir.mkdir("models/model2.ini.tmp");  // a directory is none of the writer's
    // The messages also fix the order: the settings file, the default model, then the numbered
    // models upwards.
    EXPECT_EQ(capture_console([] { CONFIG_LoadTx(); }),
              "Removed tx.ini.tmp, left by an interrupted save\n"
              "Removed models/default.ini.tmp, left by an interrupted save\n"
              "Removed models/model1.ini.tmp, left by an interrupted save\n"
              "Removed models/model255.ini.tmp, left by an interrupted save\n");
    for (const char *f : stale)
        EXPECT_FALSE(fs::exists(f)) << f;
    for (const char *f : kept)
        EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::is_directory("models/model2.ini.tmp"));
    // A second load finds nothing left to remove and stays silent, the directory included.
    EXPECT_EQ(capture_console([] { CONFIG_LoadTx(); }), "");
}

// The program itself, started on a data directory a killed save left
// behind.
TEST(StartUp, RemovesWhatAnInterruptedSaveLeftAndSaysSo)
{
    TempDir dir;
    // Half of a save: the text breaks off in the middle, while the finished file beside it is
    // whole.
    dir.write("filesystem/zuvo10/models/model3.ini.tmp", "name=Ha");
    dir.write("filesystem/zuvo10/models/model3.ini", "name=Whole\n");
    // Starts the real program on the prepared directory. The short script lets it run briefly and
    // end by itself, so its exit status can be checked.
    const ProgramRun run = run_program({"-C", dir.path(), "--headless", "--script", "-"}, "wait 10\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Searches instead of comparing the whole output, so other lines the program prints do not
    // matter.
    EXPECT_NE(run.out.find("Removed models/model3.ini.tmp, left by an interrupted save\n"), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(dir.path() + "/filesystem/zuvo10/models/model3.ini.tmp"));
    // The complete model must stay as it was, not be replaced by the half-written text.
    EXPECT_EQ(read_file(dir.path() + "/filesystem/zuvo10/models/model3.ini"), "name=Whole\n");
}

}  // namespace
