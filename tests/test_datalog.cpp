// The data logger: what it writes into datalog.bin for a selection, when,
// where it goes on at the next start, and the CSV decoder of the program.
#include <filesystem>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_record.h"
#include "datalog.h"
#include "harness.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<u8>;

const std::string DATA_DIR = "filesystem/zuvo10";

// Ch1 follows the aileron stick at 150 %, Ch2 the elevator stick at 100 %.
const std::string CHANNELS =
    "[channel1]\nscalar=150\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n\n"
    "[channel2]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch2\n\n";

// The left operand is a copy, so a chain such as header + record + record grows one vector, while
// named parts like `old` or `good` stay unchanged for later use.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lowest byte first, the order in which the log holds its wide items: 0x12345678 becomes 78 56 34
// 12.
Bytes le32(u32 v)
{
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}

// A header record for rate `rate` and the log items `items`.
Bytes header(u8 rate, const std::vector<int> &items)
{
    // The resize fills everything after the rate with zeros. With an 18-byte header that leaves 15
    // mask bytes, or 120 item bits, all off.
    Bytes h = {DLOG_HEADER_MARK, DLOG_HEADER_VERSION, rate};
    h.resize(DLOG_HEADER_SIZE);
    // Item i is bit i % 8 of mask byte i / 8, so item 23 sets bit 7 of h[5]. Bits are only added,
    // so neither the order of `items` nor a duplicate changes the result.
    for (int i : items)
        h[3 + i / 8] = static_cast<u8>(h[3 + i / 8] | 1 << (i % 8));
    return h;
}

Bytes data(const Bytes &values)
{
    // The braces make a vector holding the one mark byte; in parentheses the mark would be taken
    // as a length.
    return Bytes{DLOG_DATA_MARK} + values;
}

Bytes zeros(std::size_t n)
{
    // Parentheses are needed here: they give n bytes of zero, where braces would give the two
    // bytes n and 0.
    return Bytes(n, 0);
}

// The selection of the records below: Timer1, Ch1, Ch2 and the GPS time, 8
// bytes a record, which the driver sets to the clock: each record carries
// the millisecond it was written in.
const std::string SELECTION = "source=Timer1\nsource=Ch1\nsource=Ch2\nsource=GPS Time\n";
// Must name the same items as SELECTION, or the expected headers no longer match what the model
// file selects.
const std::vector<int> SELECTED = {DLOG_TIMERS, DLOG_CHANNELS, DLOG_CHANNELS + 1, DLOG_GPSTIME};
// Mark, timer, two channels and GPS time: 9 bytes. Change it together with SELECTION and
// record_at().
constexpr int RECORD = 1 + 2 + 1 + 1 + 4;
// Timer1 (stopped at 0), Ch1 at +150 % (+127), Ch2 at -100 % (0x9C).
Bytes record_at(u32 ms)
{
    // Values follow in item order, whatever the order of the source lines. A channel has one
    // signed byte, so +150 % is held at 127 (0x7F), while -100 fits as 0x9C.
    return data(Bytes{0, 0, 0x7F, 0x9C} + le32(ms));
}

// Each test first lays out the model and the log in a temporary directory, then lets run() take
// the firmware from power-on to power-off, and finally compares the whole file with bytes built by
// the helpers above. The log has to exist before the run, because the logger does not create it.
class Datalog : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // DATA_DIR is a relative path, so the firmware has to start from the temporary directory.
        fs::current_path(dir.path());
        dir.mkdir(DATA_DIR);
    }

    // The keys land in the [datalog] section, which comes last in the file, so a caller can append
    // any number of source lines.
    void model(const std::string &datalog_keys)
    {
        dir.write(DATA_DIR + "/models/model1.ini", CHANNELS + "[datalog]\n" + datalog_keys);
    }
    // Replaces the whole log. The string is built from a range, not from a C string, so zero bytes
    // and the full length survive.
    void log_file(const Bytes &bytes)
    {
        dir.write(DATA_DIR + "/datalog.bin", std::string(bytes.begin(), bytes.end()));
    }
    // Reads through an absolute path and so does not depend on the current directory, which the
    // scan fixture moves.
    Bytes log_now() const
    {
        const std::string s = read_file(dir.path() + "/" + DATA_DIR + "/datalog.bin");
        return Bytes(s.begin(), s.end());
    }

    // From power-on until the power switch goes off at `off_at`: the sticks
    // put Ch1 at +150 % and Ch2 at -100 % at 200 ms, the GPS time follows the
    // clock, the logging switch (GEAR1) is on from `on_at` to `switch_off_at`,
    // and `at(ms)` is asked every millisecond. Returns the console. Times
    // count from power-on, which is not at 0 for a second run in a test.
    std::string run(u32 on_at, u32 off_at, std::function<void(u32)> at = {}, u32 switch_off_at = 0)
    {
        // Set again for each run, since a test may call run() more than once and the path has to
        // resolve the same way every time.
        fs::current_path(dir.path());
        const u32 power_on = HEADLESS_Now();
        std::string console = capture_console([&] {
            const int status = run_firmware([&] {
                // All times, the injected GPS time included, are relative to this power-on, so
                // record_at(600) is right for a second run too.
                const u32 now = HEADLESS_Now() - power_on;
                // The clock as the firmware reads it in this millisecond.
                EMU_InjectTelemetry(TELEM_GPS_TIME, static_cast<s32>(now + 1));
                // Done before any test turns logging on, so the first record already holds the
                // final channel values.
                if (now == 200) {
                    EMU_SetStick(EMU_RIGHT_H, EMU_STICK_MAX);  // AIL +100 %
                    EMU_SetStick(EMU_RIGHT_V, 0);              // ELE -100 %
                }
                if (now == on_at)
                    EMU_SetSwitch(EMU_SW_GEAR, 1);
                // With the default of 0 this can only act at power-on, before `on_at`; the switch
                // then stays on until the end of the run.
                if (now == switch_off_at)
                    EMU_SetSwitch(EMU_SW_GEAR, 0);
                // An empty std::function throws when called, hence the test for runs without a
                // callback.
                if (at)
                    at(now);
                if (now == off_at)
                    EMU_SetPowerSwitch(false);
                HEADLESS_InputEvent();
            });
            // EXPECT rather than ASSERT: a bad exit status fails the test, but the console text is
            // still collected and returned.
            EXPECT_EQ(status, 0);
        });
        return console;
    }

    TempDir dir;
};

// The cases take the first and last item of neighbouring groups, so a group boundary that is off
// by one shows as a wrong sum.
TEST_F(Datalog, DataSizeIsTheSumOfTheSelectedItemsSizes)
{
    struct Case {
        std::vector<int> items;
        int size;
    };
    const Case cases[] = {
        {{}, 0},
        {{DLOG_TIMERS, DLOG_CHANNELS, DLOG_GPSTIME}, 2 + 1 + 4},
        {{DLOG_TIMERS + 3, DLOG_TELEMETRY, DLOG_INPUTS - 1}, 2 + 2 + 2},
        {{DLOG_INPUTS, DLOG_PPM, DLOG_GPSLOC - 1}, 1 + 1 + 1},
        {{DLOG_GPSLOC, DLOG_GPSALT, DLOG_GPSSPEED}, 8 + 4 + 4},
    };
    for (const Case &c : cases) {
        const Bytes h = header(0, c.items);
        EXPECT_EQ(DATALOG_GetSize(h.data() + DLOG_HEADER_SOURCE), c.size) << testing::PrintToString(c.items);
    }
    // Without a mask the function answers with the largest size a record can have.
    EXPECT_EQ(DATALOG_GetSize(nullptr), DLOG_MAX_DATA_SIZE);
}

TEST_F(Datalog, WritesAHeaderThenARecordEverySamplePeriodWhileTheSwitchIsOn)
{
    model("switch=GEAR1\nrate=1 sec\n" + SELECTION);
    // Zeros are free space. The file is longer than needed, so the test also sees whether anything
    // is written behind the last record.
    log_file(zeros(200));
    const std::string console = run(500, 2950);
    EXPECT_NE(console.find("num data: 120 data size: 198\n"), std::string::npos) << console;
    // The first slow pass that sees the switch on records at once.
    const Bytes expected = header(0, SELECTED) + record_at(600) + record_at(1600) + record_at(2600);
    // Header and three records take 18 + 3 * 9 = 45 bytes; the other 155 must still be zero and
    // the length still 200.
    EXPECT_EQ(log_now(), expected + zeros(200 - expected.size()));
}

TEST_F(Datalog, SwitchedOffItWritesNothingAndTheRateTimerWaits)
{
    model("switch=GEAR1\nrate=5 sec\n" + SELECTION);
    log_file(zeros(200));
    // Off for the first 3.55 s: the first record follows the switch, not a
    // period counted while it was off; off again from 9 s.
    run(3550, 12000, {}, 9000);
    // Rate index 1 is 5 seconds, so the records are 5000 ms apart, counted from the first pass
    // after the switch went on.
    const Bytes expected = header(1, SELECTED) + record_at(3600) + record_at(8600);
    EXPECT_EQ(log_now(), expected + zeros(200 - expected.size()));
}

TEST_F(Datalog, NoSwitchNoRecord)
{
    model("switch=None\nrate=1 sec\n" + SELECTION);
    log_file(zeros(100));
    // GEAR1 does go on at 500 ms, but the model names no switch, so not even a header may appear.
    run(500, 3000);
    EXPECT_EQ(log_now(), zeros(100));
}

TEST_F(Datalog, AChangedSelectionIsRecordedUnderANewHeaderFourSecondsLater)
{
    // The page tells the logger; a channel remap only changes the bits.
    for (const bool tell_the_logger : {true, false}) {
        SCOPED_TRACE(tell_the_logger ? "with DATALOG_UpdateState" : "bits changed alone");
        // Both passes share one fixture, so the emulator, the model and the log are all put back
        // before the second one.
        EMU_Reset();
        model("switch=GEAR1\nrate=1 sec\n" + SELECTION);
        log_file(zeros(200));
        run(500, 7750, [&](u32 now) {
            if (now == 2650) {
                // Dropping Ch2 shortens a record from 9 to 8 bytes. A reader finds record lengths
                // from the header's mask, so the new layout needs a header of its own.
                DATALOG_ApplyMask(DLOG_CHANNELS + 1, 0);
                if (tell_the_logger)
                    DATALOG_UpdateState();
            }
        });
        // The change at 2650 ms holds recording back: nothing is written at 3600, 4600 or 5600,
        // and the first pass after four seconds, at 6700, writes the new header and starts a new
        // one-second rhythm.
        const Bytes expected = header(0, SELECTED) + record_at(600) + record_at(1600) + record_at(2600) +
                               header(0, {DLOG_TIMERS, DLOG_CHANNELS, DLOG_GPSTIME}) +
                               data(Bytes{0, 0, 0x7F} + le32(6700)) + data(Bytes{0, 0, 0x7F} + le32(7700));
        EXPECT_EQ(log_now(), expected + zeros(200 - expected.size()));
    }
}

TEST_F(Datalog, ANewRunGoesOnAfterTheLastRecord)
{
    // Two recordings with different selections: header, two records, a
    // second header and one record.
    const Bytes old = header(2, {DLOG_INPUTS}) + data({0x10}) + data({0x20}) +
                      header(0, {DLOG_GPSLOC, DLOG_TIMERS + 1}) + data(zeros(10));
    model("switch=GEAR1\nrate=1 sec\n" + SELECTION);
    // The last old record is all zeros after its mark. The scan has to step over it by its length
    // and not take those zeros for free space.
    log_file(old + zeros(100));
    const std::string console = run(500, 1650);
    EXPECT_EQ(console.find("datalog.bin:"), std::string::npos) << console;
    // The new run writes its own header even though old headers are present, so each recording can
    // be decoded with its own rate and items.
    const Bytes expected = old + header(0, SELECTED) + record_at(600) + record_at(1600);
    EXPECT_EQ(log_now(), expected + zeros(old.size() + 100 - expected.size()));
}

TEST_F(Datalog, ErasingZeroesTheFileAndRecordsFromItsStartFourSecondsLater)
{
    const Bytes old = header(0, {DLOG_INPUTS}) + data({0x10});
    model("switch=GEAR1\nrate=1 sec\n" + SELECTION);
    log_file(old + Bytes(100, 0x55));  // whatever follows is erased too
    // Values no call can return here, so a callback that never ran would fail the checks below.
    int before = -1, after = -1;
    run(500, 6650, [&](u32 now) {
        if (now == 2550) {
            before = DATALOG_Remaining();
            DATALOG_Reset();
            after = DATALOG_Remaining();
        }
    });
    // By 2550 ms one header and two records have gone in after the old log: 100 - 18 - 18 = 64
    // bytes are left.
    EXPECT_EQ(before, 100 - 2 * RECORD - DLOG_HEADER_SIZE);
    // Erasing frees the old recording as well: 20 + 100 = 120 bytes.
    EXPECT_EQ(after, static_cast<int>(old.size()) + 100);
    // Four seconds after 2550 ms the next pass is at 6600, and its record starts the file again,
    // header first.
    const Bytes expected = header(0, SELECTED) + record_at(6600);
    EXPECT_EQ(log_now(), expected + zeros(old.size() + 100 - expected.size()));
}

TEST_F(Datalog, AFullFileKeepsItsLengthAndGetsOnlyWholeRecords)
{
    struct Case {
        const char *what;
        std::size_t size;
        Bytes expected;  // before the zeros up to `size`
    };
    const Case cases[] = {
        {"exactly a header and two records", DLOG_HEADER_SIZE + 2 * RECORD,
         header(0, SELECTED) + record_at(600) + record_at(1600)},
        {"a byte short of the second record", DLOG_HEADER_SIZE + 2 * RECORD - 1,
         header(0, SELECTED) + record_at(600)},
        {"room for the header alone", DLOG_HEADER_SIZE + RECORD - 1, {}},
        {"an empty file", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EMU_Reset();
        model("switch=GEAR1\nrate=1 sec\n" + SELECTION);
        log_file(zeros(c.size));
        // Long enough for records at 600, 1600, 2600 and 3600 ms, so even the largest of these
        // files has two records too many.
        const std::string console = run(500, 3650);
        EXPECT_EQ(log_now(), c.expected + zeros(c.size - c.expected.size()));
        // Said once, however many records were due.
        const std::string full = "datalog.bin: full at byte " + std::to_string(c.expected.size()) +
                                 ": nothing more is recorded\n";
        // The byte named is where writing stopped: 36, 27, 0 and 0 for the four cases. A header is
        // not written unless its first record fits too, hence 0 with 26 bytes of room.
        const std::size_t at = console.find(full);
        EXPECT_NE(at, std::string::npos) << console;
        // If the first search failed, npos + 1 wraps to 0 and this one simply covers the whole
        // console.
        EXPECT_EQ(console.find("datalog.bin: full", at + 1), std::string::npos) << console;
    }
}

// The start-up scan on its own: where it leaves the write position, and
// what it says.
class DatalogScan : public Datalog {
protected:
    // Remaining bytes after the scan of `bytes`, and the console.
    int scan(const Bytes &bytes, std::string *console)
    {
        log_file(bytes);
        // DATALOG_Init() is called here without the firmware's start-up, so the test itself enters
        // the directory that holds datalog.bin.
        fs::current_path(dir.path() + "/" + DATA_DIR);
        *console = capture_console([] { DATALOG_Init(); });
        return DATALOG_Remaining();
    }
};

TEST_F(DatalogScan, StopsAtTheFreeSpaceOrTheEndOfAFullFile)
{
    const Bytes log = header(0, {DLOG_GPSTIME}) + data(le32(1)) + data(le32(2));
    std::string console;
    // The log proper takes 18 + 5 + 5 = 28 bytes; the scan must stop at the first zero after it
    // and leave exactly the 7 spare ones.
    EXPECT_EQ(scan(log + zeros(7), &console), 7);
    EXPECT_EQ(console, "num data: 120 data size: 198\n");
    EXPECT_EQ(scan(log, &console), 0);
    EXPECT_EQ(console, "num data: 120 data size: 198\n");
    // An empty selection: records of the mark alone.
    EXPECT_EQ(scan(header(4, {}) + data({}) + data({}), &console), 0);
}

TEST_F(DatalogScan, StopsAtADamagedRecordAndSaysWhere)
{
    const Bytes good = header(0, {DLOG_GPSTIME}) + data(le32(1));  // 23 bytes
    Bytes other_version = good + header(0, {}) + zeros(3);
    // Byte 24 is the second header's version; its mark stays valid, so only the version check can
    // reject it.
    other_version[good.size() + 1] = 9;
    struct Case {
        const char *what;
        Bytes log;
        int remaining;
        const char *message;
    };
    // The write position goes back to the start of the damaged record, so `remaining` counts the
    // damaged bytes too: 0x41 and 9 zeros give 10. Rate 5 is the first unknown one, as the valid
    // indexes are 0 to 4.
    const Case cases[] = {
        {"an unknown first byte", good + Bytes{0x41} + zeros(9), 10, "byte 23: not a record"},
        {"data before any header", data(le32(1)) + zeros(5), 10, "byte 0: data record before any header"},
        {"a header of another version", other_version, 21, "byte 23: header of an unknown version"},
        {"a header with an unknown rate", good + header(5, {}), 18, "byte 23: header with an unknown rate"},
        {"a header cut by the end", good + Bytes{3, 10, 0}, 3, "byte 23: header cut short by the end of the file"},
        {"a record cut by the end", good + Bytes{0xFF, 1, 2}, 3, "byte 23: data record cut short by the end of the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string console;
        EXPECT_EQ(scan(c.log, &console), c.remaining);
        EXPECT_EQ(console, std::string("datalog.bin: ") + c.message + ": recording goes on from there\n"
                           "num data: 120 data size: 198\n");
    }
}

// Init, update and erase must each cope with a missing log: no message, no space and no new file.
TEST_F(DatalogScan, WithoutTheFileNothingIsLoggedOrMade)
{
    std::string console = capture_console([&] {
        fs::current_path(dir.path() + "/" + DATA_DIR);
        DATALOG_Init();
        DATALOG_Update();
        DATALOG_Reset();
    });
    EXPECT_EQ(console, "");
    EXPECT_EQ(DATALOG_Remaining(), 0);
    EXPECT_FALSE(fs::exists(dir.path() + "/" + DATA_DIR + "/datalog.bin"));
}

// ---- Reading back --------------------------------------------------------

TEST(DatalogDecode, ReadsEachItemWithItsSizeAndSign)
{
    struct Case {
        int item;
        Bytes bytes;
        std::vector<s64> values;
    };
    // The extreme values show the sign rule: the same four bytes are INT32_MIN as an altitude but
    // 2147483648 as a speed. Coordinates are one item with two values, which is why `v` has two
    // places.
    const Case cases[] = {
        {DLOG_TIMERS + 1, {0xFF, 0xFF}, {-1}},
        {DLOG_TELEMETRY, {0x00, 0x80}, {-32768}},
        {DLOG_INPUTS, {0x9C}, {-100}},
        {DLOG_PPM + 7, {0x7F}, {127}},
        {DLOG_GPSLOC, le32(0xFFFFFFFF) + le32(0x12345678), {-1, 0x12345678}},
        {DLOG_GPSALT, le32(0x80000000), {INT32_MIN}},
        {DLOG_GPSSPEED, le32(0x80000000), {0x80000000}},
        {DLOG_GPSTIME, le32(0xFFFFFFFF), {0xFFFFFFFF}},
    };
    for (const Case &c : cases) {
        // Has to stop the case on a mismatch, since decoding reads as many bytes as the item is
        // long and could run past the vector.
        ASSERT_EQ(DATALOG_ItemSize(c.item), static_cast<int>(c.bytes.size())) << c.item;
        s64 v[2] = {};
        ASSERT_EQ(DATALOG_DecodeItem(c.item, c.bytes.data(), v), static_cast<int>(c.values.size())) << c.item;
        EXPECT_EQ(std::vector<s64>(v, v + c.values.size()), c.values) << c.item;
    }
    s64 v[2];
    // DLOG_LAST is one past the last item: no values come back, and the null pointer must not be
    // read.
    EXPECT_EQ(DATALOG_DecodeItem(DLOG_LAST, nullptr, v), 0);
}

// ---- zuvo10 --datalog -----------------------------------------------------

class DatalogCsv : public Datalog {
protected:
    ProgramRun decode(const Bytes &bytes)
    {
        dir.write("decode.bin", std::string(bytes.begin(), bytes.end()));
        return run_program({"--datalog", dir.path() + "/decode.bin"}, "");
    }
};

TEST_F(DatalogCsv, PrintsEachRecordingAsATableOfItsItems)
{
    // The sources are listed out of order on purpose: the table below has its columns in item
    // order, with TelemV1 before AIL.
    model("switch=GEAR1\nrate=5 sec\nsource=AIL\nsource=Ch1\nsource=TelemV1\nsource=GPS Coords\n"
          "source=GPS Alt.\nsource=GPS Speed\nsource=GPS Time\n");
    log_file(zeros(300));
    run(500, 16000, [](u32 now) {
        if (now == 400) {
            EMU_InjectTelemetry(1, 50);  // 5.0 V
            EMU_InjectTelemetry(TELEM_GPS_LAT, 189000000);
            EMU_InjectTelemetry(TELEM_GPS_LONG, -48600000);
            EMU_InjectTelemetry(TELEM_GPS_ALT, -1250);
            EMU_InjectTelemetry(TELEM_GPS_SPEED, 12500);
        }
        // Dropping three items starts a second recording. The record due at 10600 ms falls into
        // the four-second wait, so the next one is at 13100.
        if (now == 9000) {
            DATALOG_ApplyMask(DLOG_GPSLOC, 0);
            DATALOG_ApplyMask(DLOG_GPSALT, 0);
            DATALOG_ApplyMask(DLOG_GPSSPEED, 0);
        }
    });
    const ProgramRun r = run_program({"--datalog", dir.path() + "/" + DATA_DIR + "/datalog.bin"}, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // time_s is the row number times the rate and restarts at 0 in every table. Values are printed
    // raw, 50 for 5.0 V, and both coordinates share one column.
    EXPECT_EQ(r.out,
              "time_s,TelemV1,AIL,Ch1,GPS Coords,GPS Alt.,GPS Speed,GPS Time\n"
              "0,50,100,127,189000000 -48600000,-1250,12500,600\n"
              "5,50,100,127,189000000 -48600000,-1250,12500,5600\n"
              "\n"
              "time_s,TelemV1,AIL,Ch1,GPS Time\n"
              "0,50,100,127,13100\n");
}

TEST_F(DatalogCsv, EndsAtADamagedRecordAfterTheWholeRows)
{
    // Telemetry id 20 has no name in the ZOZE family.
    const Bytes log = header(3, {DLOG_TIMERS, DLOG_TELEMETRY + 19, DLOG_CHANNELS}) + data({0x2C, 0x01, 0x34, 0x12, 0x9C}) +
                      data({0xFF, 0xFF, 0x00, 0x80, 0x7F}) + header(0, {}) + data({}) + Bytes{0x41} +
                      header(0, {DLOG_TIMERS});
    // Two 6-byte records after an 18-byte header, then a bare header and a lone mark, put the bad
    // byte at 18 + 12 + 18 + 1 = 49. Rate 3 is 30 seconds, which gives the second row its time.
    const ProgramRun r = decode(log);
    EXPECT_EQ(r.out,
              "time_s,Timer1,Item23,Ch1\n"
              "0,300,4660,-100\n"
              "30,-1,-32768,127\n"
              "\n"
              "time_s\n"
              "0\n");
    EXPECT_EQ(r.err, "zuvo10: " + dir.path() + "/decode.bin: byte 49: not a record\n");
    // Rows before the damage are still printed, the header after it is not looked for, and the
    // status tells the caller that the output is incomplete.
    EXPECT_EQ(r.status, 1);
}

TEST_F(DatalogCsv, AnErasedOrEmptyLogIsNoTableAndAMissingOneAnError)
{
    for (const Bytes &log : {zeros(64), Bytes{}}) {
        const ProgramRun r = decode(log);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    const ProgramRun missing = run_program({"--datalog", dir.path() + "/none.bin"}, "");
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "zuvo10: cannot read data log '" + dir.path() + "/none.bin': No such file or directory\n");
    // Status 2 means that nothing could be decoded at all, as opposed to 1 for a log that breaks
    // off.
    EXPECT_EQ(missing.status, 2);
    const ProgramRun with_headless = run_program({"--headless", "--datalog", dir.path() + "/none.bin"}, "");
    EXPECT_EQ(with_headless.status, 2);
    // The file is missing here as well, yet the message is about the options, so these are checked
    // before the file is opened.
    EXPECT_TRUE(with_headless.err.starts_with("zuvo10: --datalog runs alone")) << with_headless.err;
}

}  // namespace
