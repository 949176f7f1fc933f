// The transmitter configuration page, the stick calibration and the
// language list, driven by the buttons and sticks of the headless face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/language.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "heard.h"
#include "music.h"
#include "page_fixture.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Rows of the configuration list, from 0.
enum Row : int {
    // The numbers double as the count of DOWN taps from the top in go_to() and as the row index
    // given to the scrollable, so they must keep the order of the page. Section headings take no
    // number: BUZZ_VOLUME is 3, right after STICKS at 2, although the "Audio settings" heading
    // stands between them.
    LANGUAGE = 0,
    STICK_MODE,
    STICKS,
    BUZZ_VOLUME,
    AUDIO_VOLUME,
    VIBRATION,
    PWRON_ALARM,
    BATT_ALARM,
    ALARM_INTVL,
    PWRDN_ALERT,
    BACKLIGHT,
    CONTRAST,
    DIMMER_TIME,
    DIMMER_TARGET,
    PREALERT_TIME,
    PREALERT_INTVL,
    TIMEUP_INTVL,
    TEMPERATURE,
    LENGTH,
    ALERT_INTVL,
    // Comes to 20, the number of selectable rows; that many DOWN taps from the first row lead back
    // to it.
    ROW_COUNT,
};

// What the hands do while the firmware runs, one millisecond at a time:
// the calibration owns the main loop, so the test cannot step it from
// outside and hands its plan to the face instead.
struct Act {
    // The kind decides which of the other fields count: Press and Release read a button from
    // which, Stick reads an EmuStick from which and a position from value, and Call runs call.
    enum Kind : u8 { Press, Release, Stick, Call } kind;
    // Counted down in place by drive(), so a plan can be run once. An act with delay 0 still takes
    // a driver call of its own: six stick acts in a row spread over six milliseconds.
    u32 delay;  // ms after the act before
    int which;
    int value;
    std::function<void()> call;
};

// The plan and how far the face has got through it.
struct Hands {
    // Must be complete before the driver is set. drive() holds a reference into this vector while
    // it runs an act, so a call must not add acts: growth would move the function being executed.
    std::vector<Act> acts;
    std::size_t next = 0;
    // Grows once the acts are used up and is set back to 0 by each act, so long delays inside a
    // plan don't count as idle time.
    u32 idle = 0;  // ms since the last act
};
// Shared between the plan builders of the fixture, which fill it, and drive(), which takes no
// arguments and so has to find its plan here.
Hands hands;

// The plan, run by the face before every millisecond.
void drive()
{
    // With the plan used up the face goes on ticking. The exception is the way out of a
    // calibration that never returns: it unwinds through the firmware's loop into the test, which
    // then fails instead of hanging.
    if (hands.next >= hands.acts.size()) {
        // A page that still owns the loop long after the hands stopped
        // would never give it back.
        if (++hands.idle > 20000 && PAGE_GetID() == PAGEID_CALIB)
            throw std::runtime_error("the calibration is still running after the plan ended");
        return;
    }
    Act &a = hands.acts[hands.next];
    // A release planned with delay 50 lets 50 calls pass here and acts on the 51st, so the button
    // stays down for about 50 ms.
    if (a.delay) {
        a.delay--;
        return;
    }
    // Moved on before the act runs, so a call that throws or steps the firmware itself does not
    // leave the same act next in line.
    hands.next++;
    hands.idle = 0;
    switch (a.kind) {
    case Act::Press: EMU_SetButton(static_cast<unsigned>(a.which), true); break;
    case Act::Release: EMU_SetButton(static_cast<unsigned>(a.which), false); break;
    case Act::Stick: EMU_SetStick(static_cast<EmuStick>(a.which), a.value); break;
    case Act::Call: a.call(); break;
    }
    HEADLESS_InputEvent();
}

// Fixture for two ways of driving the pages. Where the main loop can be stepped, a test uses
// tap(), hold() and wait() directly. For the calibration it first builds a plan with the plan_
// methods, then run_plan() hands it to drive(). Nothing planned happens before run_plan() is
// called, so values noted by a planned call can be checked only afterwards.
class TxPages : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        start();
        wait(1000);  // the start-up tune is over
    }
    void TearDown() override
    {
        // Needed although run_plan() cleans up too: when an exception such as ProgramExit leaves
        // run_plan(), its last lines are skipped, and the driver and the rest of the plan would
        // carry over into the next test.
        HEADLESS_SetDriver(nullptr);
        hands = Hands{};
        PageTest::TearDown();
    }

    // Plan builders: a tap is press, 50 ms, release, then 150 ms.
    void plan_tap(unsigned button, u32 hold_ms = 50)
    {
        // The press waits for the gap left by the act before it, while the release waits for the
        // length of the hold. A tap of 1200 ms thus differs from a short one in the second delay
        // alone.
        hands.acts.push_back({Act::Press, pending_, static_cast<int>(button), 0, {}});
        hands.acts.push_back({Act::Release, hold_ms, static_cast<int>(button), 0, {}});
        // The gap gives the firmware time to react to the release before the next act; a plan_call
        // right after a tap relies on it to read the new message.
        pending_ = 150;
    }
    void plan_sticks(std::array<int, 6> positions)
    {
        // The index is the EmuStick and also the calibration input, counted from 0. The first
        // stick takes the pending gap and the others follow on the next driver calls. In terms of
        // the readings checked below, a position p gives (p - 5) * 2000: 10 is 10000, 5 is 0 and 1
        // is -8000.
        for (int i = 0; i < 6; i++) {
            hands.acts.push_back({Act::Stick, pending_, i, positions[static_cast<std::size_t>(i)], {}});
            pending_ = 0;
        }
        // Leaves the sticks in place for 100 ms before the next act, so the calibration can sample
        // an end position before it is left again.
        pending_ = 100;
    }
    void plan_call(std::function<void()> fn)
    {
        // The function runs inside the firmware's loop, in the middle of the calibration if that
        // is open. Whatever it captures by reference must live until run_plan() has returned.
        hands.acts.push_back({Act::Call, pending_, 0, 0, std::move(fn)});
        pending_ = 0;
    }
    // Runs the plan to its end (and 300 ms more), the main loop stepped
    // whenever the calibration does not own it.
    void run_plan()
    {
        // Added as the last act, behind the gap of the act before it, so the flag goes up when
        // everything planned has been done.
        plan_call([this] { plan_done_ = true; });
        plan_done_ = false;
        HEADLESS_SetDriver(drive);
        // While the calibration owns the loop, a single wait(1) lasts until the calibration ends,
        // so ms does not count that time. This limit covers plans outside the calibration; the
        // idle check in drive() covers the inside.
        for (u32 ms = 0; !plan_done_ && ms < 600000; ms++)
            wait(1);
        EXPECT_TRUE(plan_done_) << "the plan never ended";
        // The driver is still set here, but idle gets to about 300, far below its limit.
        wait(300);
        HEADLESS_SetDriver(nullptr);
        // Emptied so that one test can build and run several plans in turn, as the exit cases do;
        // otherwise next would point past the old acts and the new ones would be appended behind
        // them.
        hands = Hands{};
        pending_ = 0;
    }

    void open_config()
    {
        // Pushed on top of the current page, so EXIT leads back to that one. The page comes back
        // on the row it was left on, which matters to go_to() after a second opening.
        PAGE_PushByID(PAGEID_TXCFG, 0);
        wait(100);
    }
    std::string selected() const
    {
        // The text can be null, and building a std::string from a null pointer is undefined, hence
        // the empty string.
        const char *text = GUI_ObjectText(objSELECTED);
        return text ? text : "";
    }
    // From the first row of a freshly opened page.
    void go_to(int row)
    {
        // Counts taps from wherever the selection is, so it also works with a distance: from
        // AUDIO_VOLUME (4), go_to(BACKLIGHT - AUDIO_VOLUME) makes 6 taps and lands on row 10.
        for (int i = 0; i < row; i++)
            tap(BUT_DOWN);
    }
    // The texts of the labels of the list's window, in order.
    std::vector<std::string> list_labels() const
    {
        std::vector<std::string> texts;
        // Headings and row names are both labels, so both are collected; the buttons and value
        // selectors in the same chain are passed over.
        for (guiObject_t *o = gui_objs.u.tx.scrollable.head; o; o = o->next)
            if (o->Type == Label)
                texts.push_back(GUI_ObjectText(o));
        return texts;
    }
    // The rows of the language list, read by stepping DOWN to its end
    // (which wraps to the first); the selection is back where it was.
    std::vector<std::string> language_rows()
    {
        // The first name is stored before the first tap, and the loop ends when that text shows
        // again: three languages take three taps. Rows are told apart by their text, so the row it
        // starts on needs a name no other row has; the callers start on "English". The limit of
        // 300 ends a list that never wraps.
        std::vector<std::string> names;
        const std::string first = selected();
        do {
            names.push_back(selected());
            tap(BUT_DOWN);
        } while (selected() != first && names.size() < 300);
        return names;
    }
    std::string calibration_message() const
    {
        // Reads the message object of the calibration page, so tests call it from a planned call,
        // while that page is open.
        return GUI_ObjectText(&gui_objs.u.calibrate.msg.header);
    }

    // The delay the next planned act will get. Each builder uses it up and leaves behind the gap
    // its own act needs.
    u32 pending_ = 0;
    bool plan_done_ = false;
};

// A calibration in readings instead of stored fields, in the order max, min, zero. The tests state
// it with full deflection at 10000 and -10000, as the console and tx.ini do.
struct Readings {
    s32 max, min, zero;
    bool operator==(const Readings &) const = default;
};
// Lets GoogleTest print the three numbers when a comparison fails; it finds the operator because
// it stands in the same namespace as the type.
std::ostream &operator<<(std::ostream &os, const Readings &r)
{
    return os << "{" << r.max << ", " << r.min << ", " << r.zero << "}";
}

// Inputs count from 0 here and from 1 in the console lines, the messages and the file: readings(2)
// belongs to "Input 3" and [calibrate3].
Readings readings(int input)
{
    const StickCalibration &c = Transmitter.calibration[input];
    return {CONFIG_CalibrationReading(c.max), CONFIG_CalibrationReading(c.min), CONFIG_CalibrationReading(c.zero)};
}

// The way back from readings(), so tests can put a known calibration in place without touching the
// stored form.
void set_readings(int input, Readings r)
{
    Transmitter.calibration[input] = {CONFIG_CalibrationField(r.max), CONFIG_CalibrationField(r.min),
                                      CONFIG_CalibrationField(r.zero)};
}

// ---- Configuration page -------------------------------------------------------------

TEST_F(TxPages, TwentyRowsInFiveSectionsShowTheSettings)
{
    open_config();
    EXPECT_STREQ(GUI_ObjectText(objHEAD), "Configure");
    // The shipped settings, as each row shows them.
    const std::vector<std::string> values = {
        "Change", "Mode 2",  "Calibrate", "10",     "10",    "Off",     "Off", " 8.00V", "00:30", "Off",
        "5",      "5",       "00:20",     "0",      "00:30", "10",      "10",  "Celsius", "Meter", "15"};
    // One DOWN tap per row collects the value selected there; the tap after the last row is the
    // one that wraps.
    std::vector<std::string> shown;
    std::vector<std::string> labels;
    for (int row = 0; row < ROW_COUNT; row++) {
        shown.push_back(selected());
        // Labels are gathered again on every row because the list scrolls and shows a part of the
        // rows at a time. Keeping the first sighting of each text leaves them in page order: 20
        // row names and 5 headings, 25 in all.
        for (const std::string &l : list_labels())
            if (std::find(labels.begin(), labels.end(), l) == labels.end())
                labels.push_back(l);
        tap(BUT_DOWN);
    }
    EXPECT_EQ(shown, values);
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Generic settings", "Language",      "Stick mode",     "Sticks",
                          "Audio settings",   "Buzz volume",   "Audio volume",   "Vibration",
                          "PwrOn alarm",      "Batt alarm",    "Alarm intvl",    "PwrDn alert",
                          "LCD settings",     "Backlight",     "Contrast",       "Dimmer time",
                          "Dimmer target",    "Timer settings", "Prealert time", "Prealert intvl",
                          "Timeup intvl",     "Telemetry settings", "Temperature", "Length",
                          "Alert intvl"}));
    // DOWN on the last row wraps to the first.
    EXPECT_EQ(selected(), "Change");
}

TEST_F(TxPages, ConfigurationScreen)
{
    open_config();
    tap(BUT_DOWN);
    // The title, the "Generic settings" heading, then Language with its
    // button, the stick mode selected with its arrows, and Sticks.
    EXPECT_EQ(lcd_picture(), rows({
        "################################################################################################################################",
        "##..##############.###.#########################################################################################################",
        "#.##.############.#.############################################################################################################",
        "#.#####..##...###.###..###...#.##.#...###..#####################################################################################",
        "#.####.##.#.##.#...###.##.##.#.##.#.##.#.#..####################################################################################",
        "#.##.#.##.#.##.##.####.###..##.##.#.####..######################################################################################",
        "##..###..##.##.##.###...#.#####...#.#####..#####################################################################################",
        "##########################...###################################################################################################",
        "################################################################################################################################",
        "............................................................................................................................####",
        "............................................................................................................................####",
        ".........................##.......................#.....................#....#....#.........................................####",
        "........................#..#............................................#....#..............................................####",
        "........................#.....##..###...##..###..##...##......###..##..###..###..##..###...###..###.........................####",
        "........................#.##.#.##.#..#.#.##.#..#..#..#.......##...#.##..#....#....#..#..#.#..#.##...........................####",
        "........................#..#.##...#..#.##...#.....#..#.........##.##....#....#....#..#..#..##....##.........................#..#",
        ".........................###..##..#..#..##..#....###..##.....###...##....##...##.###.#..#.#....###..........................#..#",
        "###########################################################################################################################.#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
        "......................................................................###################################################...#..#",
        ".....................................................................#...................................................#..#..#",
        ".#..................................................................#.............##..#...................................#.#..#",
        ".#..................................................................#............#..#.#...................................#.#..#",
        ".#.....###.###...##..#..#..###..##...##.............................#............#....###...###.###...##...##.............#.#..#",
        ".#....#..#.#..#.#..#.#..#.#..#.#..#.#.##............................#............#....#..#.#..#.#..#.#..#.#.##............#.#..#",
        ".#....#..#.#..#.#..#.#..#.#..#.#..#.##..............................#............#..#.#..#.#..#.#..#.#..#.##..............#.#..#",
        ".####..###.#..#..###..###..###..###..###............................#.............##..#..#..###.#..#..###..###............#.#..#",
        "...................#..............#..................................#..................................#................#..#..#",
        ".................##.............##....................................###################################################...#..#",
        "............................................................................................................................#..#",
        ".......................................................................#################################################....#..#",
        ".......................................................................#################################################....#..#",
        "..##...#....#.......#......................#...........................##########.###.#########.############..##########....#..#",
        ".#..#..#............#......................#..........................###########..#..#########.###########.##.##########...#..#",
        "..#...###..##...###.#.#......##.#...##...###..##.....................#.##########.#.#.##..###...##..##########.#########.#..#..#",
        "...#...#....#..#....##.......#.#.#.#..#.#..#.#.##...................#..##########.#.#.#.##.#.##.#.#..########.##########..#.#..#",
        ".#..#..#.#..#..#....#.#......#.#.#.#..#.#..#.##......................#.##########.###.#.##.#.##.#..#########.###########.#..#..#",
        "..##....#..###..###.#..#.....#...#..##...###..###.....................###########.###.##..###...##...######....##########...#..#",
        ".......................................................................#################################################....#..#",
        ".......................................................................#################################################....#..#",
        "............................................................................................................................#..#",
        "......................................................................###################################################...#..#",
        ".....................................................................#...................................................#..#..#",
        "..##...#....#.......#...............................................#.......##.......##...#..#...............#............#.#..#",
        ".#..#..#............#...............................................#......#..#.......#......#...............#............#.#..#",
        "..#...###..##...###.#.#...###.......................................#......#.....###..#..##..###..#.#...###.###...##......#.#..#",
        "...#...#....#..#....##...##.........................................#......#....#..#..#...#..#..#.##.#.#..#..#...#.##.....#.#..#",
        ".#..#..#.#..#..#....#.#....##.......................................#......#..#.#..#..#...#..#..#.#....#..#..#.#.##.......#.#..#",
        "..##....#..###..###.#..#.###........................................#.......##...###.###.###.###..#.....###...#...###.....#.#..#",
        ".....................................................................#...................................................#..#..#",
        "......................................................................###################################################...#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................#..#",
        "..............................##..........#..#......................#....#....#.............................................#..#",
        ".............................#..#.........#.........................#....#..................................................#..#",
        ".............................#..#.#..#..###.##...##.......###..##..###..###..##..###...###..###.............................#..#",
        ".............................####.#..#.#..#..#..#..#.....##...#.##..#....#....#..#..#.#..#.##...............................#..#",
        ".............................#..#.#..#.#..#..#..#..#.......##.##....#....#....#..#..#..##....##.............................#..#",
        ".............................#..#..###..###.###..##......###...##....##...##.###.#..#.#....###..............................#..#",
        "###########################################################################################################################.#..#",
        "............................................................................................................................#..#",
        "............................................................................................................................####",
    }));
}

// One button action on one row, with the text the row must show afterwards and the value the
// settings must hold. Checking both catches a value that is shown but not stored, or stored in the
// wrong unit.
struct StepCase {
    int row;
    // Runs after the shipped settings are put back and before the page is opened, so the page
    // starts out with the changed value.
    std::function<void()> before;  // puts the setting where the case starts
    unsigned button;
    // A hold of 550 ms is long enough for one long step; 1000 ms leaves time to press on against a
    // limit.
    u32 hold_ms;  // 0: a tap
    const char *shown;
    // A function, not a value, because it has to read the setting after the button was pressed.
    std::function<u32()> stored;
    u32 expected;
};

TEST_F(TxPages, SelectorsStepWithinTheirLimitsAndStoreInTheirUnits)
{
    // Held in millivolts: 8010 shows as " 8.01V". A tap moves it by 10 and a long step by 500,
    // between 5500 and 12000. The braces refuse a narrowing conversion at compile time.
    const auto batt = [] { return u32{Transmitter.batt_alarm}; };
    // Stored from 1, so "Mode 4" is 4. The ends do not wrap: LEFT on mode 1 stays there.
    const auto mode = [] { return u32{Transmitter.mode}; };
    // Held in minutes, with 0 shown as "Off". A long step from 58 stops at 60.
    const auto pwron = [] { return u32{Transmitter.power_alarm}; };
    // Held in milliseconds but shown as minutes and seconds. From the shipped 20000 a tap gives
    // 25000 and a long step 30000; the cases end at 0, shown as "Off", and at 120000.
    const auto dimmer = [] { return Transmitter.auto_dimmer.timer; };
    // 550 ms held: one long step.
    const std::vector<StepCase> cases = {
        {STICK_MODE, [] { Transmitter.mode = MODE_4; }, BUT_RIGHT, 0, "Mode 4", mode, 4},
        {STICK_MODE, [] { Transmitter.mode = MODE_1; }, BUT_LEFT, 0, "Mode 1", mode, 1},
        {STICK_MODE, [] { Transmitter.mode = MODE_2; }, BUT_LEFT, 0, "Mode 1", mode, 1},
        {BATT_ALARM, [] {}, BUT_RIGHT, 0, " 8.01V", batt, 8010},
        {BATT_ALARM, [] {}, BUT_LEFT, 0, " 7.99V", batt, 7990},
        {BATT_ALARM, [] {}, BUT_RIGHT, 550, " 8.50V", batt, 8500},
        {BATT_ALARM, [] { Transmitter.batt_alarm = 11990; }, BUT_RIGHT, 0, "12.00V", batt, 12000},
        {BATT_ALARM, [] { Transmitter.batt_alarm = 12000; }, BUT_RIGHT, 0, "12.00V", batt, 12000},
        {BATT_ALARM, [] { Transmitter.batt_alarm = 11800; }, BUT_RIGHT, 550, "12.00V", batt, 12000},
        {BATT_ALARM, [] { Transmitter.batt_alarm = 5510; }, BUT_LEFT, 0, " 5.50V", batt, 5500},
        {BATT_ALARM, [] { Transmitter.batt_alarm = 5500; }, BUT_LEFT, 0, " 5.50V", batt, 5500},
        {BATT_ALARM, [] { Transmitter.batt_alarm = 5700; }, BUT_LEFT, 1000, " 5.50V", batt, 5500},
        {PWRON_ALARM, [] {}, BUT_RIGHT, 0, " 1mn", pwron, 1},
        {PWRON_ALARM, [] { Transmitter.power_alarm = 58; }, BUT_RIGHT, 550, "60mn", pwron, 60},
        {PWRON_ALARM, [] { Transmitter.power_alarm = 1; }, BUT_LEFT, 0, "Off", pwron, 0},
        {ALARM_INTVL, [] {}, BUT_RIGHT, 0, "00:35", [] { return u32{Transmitter.batt_warning_interval}; }, 35},
        {ALARM_INTVL, [] {}, BUT_RIGHT, 550, "01:00", [] { return u32{Transmitter.batt_warning_interval}; }, 60},
        {ALARM_INTVL, [] { Transmitter.batt_warning_interval = 5; }, BUT_LEFT, 0, "00:00",
         [] { return u32{Transmitter.batt_warning_interval}; }, 0},
        {VIBRATION, [] {}, BUT_RIGHT, 0, "On", [] { return u32{Transmitter.vibration_state}; }, 1},
        {PWRDN_ALERT, [] {}, BUT_RIGHT, 0, "On", [] { return u32{Transmitter.music_shutdown}; }, 1},
        {DIMMER_TIME, [] {}, BUT_RIGHT, 0, "00:25", dimmer, 25000},
        {DIMMER_TIME, [] {}, BUT_RIGHT, 550, "00:30", dimmer, 30000},
        {DIMMER_TIME, [] { Transmitter.auto_dimmer.timer = 120000; }, BUT_RIGHT, 0, "02:00",
         dimmer, 120000},
        {DIMMER_TIME, [] { Transmitter.auto_dimmer.timer = 5000; }, BUT_LEFT, 0, "Off", dimmer, 0},
        {DIMMER_TARGET, [] {}, BUT_RIGHT, 0, "1", [] { return u32{Transmitter.auto_dimmer.backlight_dim_value}; }, 1},
        {PREALERT_TIME, [] {}, BUT_RIGHT, 550, "01:00",
         [] { return Transmitter.countdown_timer_settings.prealert_time; }, 60000},
        {PREALERT_TIME, [] { Transmitter.countdown_timer_settings.prealert_time = 1800000; }, BUT_RIGHT, 0, "30:00",
         [] { return Transmitter.countdown_timer_settings.prealert_time; }, 1800000},
        {PREALERT_TIME, [] { Transmitter.countdown_timer_settings.prealert_time = 5000; }, BUT_LEFT, 0, "Off",
         [] { return Transmitter.countdown_timer_settings.prealert_time; }, 0},
        {PREALERT_INTVL, [] {}, BUT_RIGHT, 0, "11",
         [] { return u32{Transmitter.countdown_timer_settings.prealert_interval}; }, 11000},
        {PREALERT_INTVL, [] {}, BUT_RIGHT, 550, "15",
         [] { return u32{Transmitter.countdown_timer_settings.prealert_interval}; }, 15000},
        {TIMEUP_INTVL, [] { Transmitter.countdown_timer_settings.timeup_interval = 60000; }, BUT_RIGHT, 0, "60",
         [] { return u32{Transmitter.countdown_timer_settings.timeup_interval}; }, 60000},
        {TIMEUP_INTVL, [] { Transmitter.countdown_timer_settings.timeup_interval = 1000; }, BUT_LEFT, 0, "Off",
         [] { return u32{Transmitter.countdown_timer_settings.timeup_interval}; }, 0},
        {TEMPERATURE, [] {}, BUT_RIGHT, 0, "Fahren", [] { return u32{Transmitter.telem}; }, TELEMUNIT_FAREN},
        {TEMPERATURE, [] {}, BUT_LEFT, 0, "Celsius", [] { return u32{Transmitter.telem}; }, 0},
        {LENGTH, [] {}, BUT_RIGHT, 0, "Foot", [] { return u32{Transmitter.telem}; }, TELEMUNIT_FEET},
        {LENGTH, [] { Transmitter.telem = TELEMUNIT_FEET | TELEMUNIT_FAREN; }, BUT_LEFT, 0, "Meter",
         [] { return u32{Transmitter.telem}; }, TELEMUNIT_FAREN},
        {ALERT_INTVL, [] { Transmitter.telem_alert_interval = 1; }, BUT_LEFT, 0, "1",
         [] { return u32{Transmitter.telem_alert_interval}; }, 1},
        {ALERT_INTVL, [] { Transmitter.telem_alert_interval = 255; }, BUT_RIGHT, 0, "255",
         [] { return u32{Transmitter.telem_alert_interval}; }, 255},
        {ALERT_INTVL, [] {}, BUT_RIGHT, 550, "20", [] { return u32{Transmitter.telem_alert_interval}; }, 20},
    };
    // The word struct is needed because the variable Transmitter hides the type of the same name.
    // The copy is the common starting point of the cases, so none builds on the result of the one
    // before.
    const struct Transmitter shipped = Transmitter;
    open_config();
    for (const StepCase &c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " button " + std::to_string(c.button) + " held " +
                     std::to_string(c.hold_ms));
        Transmitter = shipped;
        c.before();
        // The settings were just written behind the page's back; entering it anew makes it show
        // them.
        PAGE_ChangeByID(PAGEID_TXCFG, 0);
        // Selected by row number and not with go_to(), since the page comes back on the row of the
        // previous case.
        GUI_SetSelected(GUI_ShowScrollableRowCol(&gui_objs.u.tx.scrollable, c.row, 0));
        wait(100);
        if (c.hold_ms)
            hold(c.button, c.hold_ms);
        else
            tap(c.button);
        EXPECT_EQ(selected(), c.shown);
        EXPECT_EQ(c.stored(), c.expected);
    }
}

TEST_F(TxPages, DimmerTimeOffDisablesTheDimmerTarget)
{
    // One step above off: a single LEFT takes 5000 to 0.
    Transmitter.auto_dimmer.timer = 5000;
    open_config();
    go_to(DIMMER_TARGET);
    // The row's object comes back as a general GUI object; column 0 of this row is a text
    // selector, which the enabled check needs. The pointer belongs to the page as it is now open.
    auto *target = reinterpret_cast<guiTextSelect_t *>(
        GUI_GetScrollableObj(&gui_objs.u.tx.scrollable, DIMMER_TARGET, 0));
    ASSERT_NE(target, nullptr);
    // Up to the dimmer time, the row above; the target object stays in the list and can still be
    // asked.
    tap(BUT_UP);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(&target->header));
    tap(BUT_LEFT);
    EXPECT_EQ(selected(), "Off");
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&target->header));
    // The target stays where it was, whatever is pressed on it.
    tap(BUT_DOWN);
    // A tap and a long hold are both tried, as the short and the long step could be blocked
    // separately.
    tap(BUT_RIGHT);
    hold(BUT_RIGHT, 1000);
    EXPECT_EQ(selected(), "0");
    EXPECT_EQ(Transmitter.auto_dimmer.backlight_dim_value, 0);
    // Reopened with the dimmer off, the target is still disabled.
    tap(BUT_EXIT);
    open_config();
    // Fetched again because the page was closed and opened in between, so the earlier pointer must
    // not be used.
    target = reinterpret_cast<guiTextSelect_t *>(GUI_GetScrollableObj(&gui_objs.u.tx.scrollable, DIMMER_TARGET, 0));
    ASSERT_NE(target, nullptr);
    // The page came back on the target row. The dimmer time would show "Off" here, so "0" tells
    // the two rows apart.
    EXPECT_EQ(selected(), "0");
    EXPECT_FALSE(GUI_IsTextSelectEnabled(&target->header));
    // From "Off", one RIGHT on the dimmer time turns the dimmer on again, and the target must then
    // accept a press: 0 becomes 1.
    tap(BUT_UP);
    tap(BUT_RIGHT);
    EXPECT_TRUE(GUI_IsTextSelectEnabled(&target->header));
    tap(BUT_DOWN);
    tap(BUT_RIGHT);
    EXPECT_EQ(Transmitter.auto_dimmer.backlight_dim_value, 1);
}

TEST_F(TxPages, ChangesReachTheHardwareAndTheSounds)
{
    HEARD_ListenAsked();
    Transmitter.audio_player = AUDIO_DF_PLAYER;  // one that takes a volume
    open_config();
    go_to(BUZZ_VOLUME);
    // Cleared right before the tap, so the list compared below holds what this one press asked
    // for.
    HEARD_Clear();
    tap(BUT_LEFT);
    EXPECT_EQ(Transmitter.volume, 9);
    EXPECT_EQ(HEARD_Clips(), std::vector<u16>{MUSIC_VOLUME});
    // At an end nothing changes and nothing plays.
    Transmitter.volume = 10;
    // The volume was just set to its upper end, so RIGHT has nowhere to go.
    HEARD_Clear();
    tap(BUT_RIGHT);
    EXPECT_EQ(HEARD_Clips(), std::vector<u16>{});
    wait(3000);  // the volume clip has had its length
    tap(BUT_DOWN);
    // The capture wraps just the tap, and the whole output is compared, so the hardware must be
    // told once and nothing else may be printed.
    EXPECT_EQ(capture_console([this] { tap(BUT_LEFT); }), "Voice: Setting external audio volume to 9\n");
    EXPECT_EQ(HEARD_Clips(), std::vector<u16>{MUSIC_VOLUME});
    go_to(BACKLIGHT - AUDIO_VOLUME);
    EXPECT_EQ(capture_console([this] { tap(BUT_RIGHT); }), "Backlight: 6\n");
    tap(BUT_DOWN);
    EXPECT_EQ(capture_console([this] { tap(BUT_LEFT); }), "Contrast: 4\n");
    EXPECT_EQ(Transmitter.backlight, 6);
    EXPECT_EQ(Transmitter.contrast, 4);
    // At the lower end LEFT must not send the unchanged contrast to the display again, so the
    // console stays empty.
    Transmitter.contrast = 0;
    EXPECT_EQ(capture_console([this] { tap(BUT_LEFT); }), "");
}

TEST_F(TxPages, AudioVolumeOfAPlayerWithoutVolumeShowsDashes)
{
    Transmitter.audio_player = AUDIO_AUDIOFX;
    open_config();
    go_to(AUDIO_VOLUME);
    EXPECT_EQ(selected(), "----");
    // The row takes no press with this player: nothing is sent, and the stored volume keeps its
    // shipped 10.
    EXPECT_EQ(capture_console([this] { tap(BUT_LEFT); }), "");
    EXPECT_EQ(Transmitter.audio_vol, 10);
}

TEST_F(TxPages, TheListComesBackOnTheRowLeft)
{
    open_config();
    go_to(PREALERT_TIME);
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    open_config();
    EXPECT_EQ(selected(), "00:30");
    // "00:30" alone would not prove the row, because the alarm interval shows the same text. The
    // row below tells them apart: "10" follows the prealert time, "Off" follows the alarm
    // interval.
    tap(BUT_DOWN);
    EXPECT_EQ(selected(), "10");
}

// ---- Calibration ----------------------------------------------------------------------

TEST_F(TxPages, CalibrationRecordsCentreAndRangeOfEveryInput)
{
    // None of these numbers appears in the expected result, so a value that was not recorded anew
    // would stand out.
    for (int i = 0; i < 6; i++)
        set_readings(i, {9000, -9000, 100});
    // Without a running protocol at the start, the check at the end that it is stopped would prove
    // nothing.
    ASSERT_NE(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED);  // the model's protocol runs
    open_config();
    go_to(STICKS);
    std::vector<std::string> messages;
    std::string first_screen;
    // ENTER on Calibrate opens the calibration, which shows its first
    // message.
    const auto note = [&] {
        // Captures the locals by reference and is copied into the plan three times; the locals
        // outlive run_plan() below.
        messages.push_back(calibration_message());
        // Taken on the first call only, when the centring message is up; later calls find the
        // picture already filled.
        if (first_screen.empty())
            first_screen = lcd_picture(0, 0, 64, 12);
    };
    // Centres a little off, as real sticks rest.
    plan_sticks({5, 5, 6, 5, 4, 5});
    plan_tap(BUT_ENTER);  // Calibrate
    plan_call(note);
    // A held ENTER acts once, when it is let go.
    plan_tap(BUT_ENTER, 1200);
    // Had the long hold counted twice, the calibration would have moved past the second message by
    // now.
    plan_call(note);
    // Input 3 goes no higher than 9, which gives (9 - 5) * 2000 = 8000 as its maximum. In the next
    // line input 2 goes down to 1, for -8000, and input 6 down to 2, for -6000.
    plan_sticks({10, 10, 9, 10, 10, 10});
    plan_sticks({0, 1, 0, 0, 0, 2});
    plan_sticks({5, 5, 5, 5, 5, 5});
    // Ends the recording of the ranges; the ENTER after the note then closes the "done" message
    // and with it the calibration.
    plan_tap(BUT_ENTER);
    plan_call(note);
    plan_tap(BUT_ENTER);
    const std::string console = capture_console([this] { run_plan(); });
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Center all \nsticks and knobs\nthen press ENT",
                            "Move sticks and knobs\nto max & min positions\nthen press ENT",
                            "Calibration done.\n \nPress ENT.",
                        }));
    // "Center all" from (1, 0) in the default font, no title bar.
    EXPECT_EQ(first_screen, rows({
        "................................................................",
        "...##.............#......................##..##.................",
        "..#..#............#.......................#...#.................",
        "..#.....##..###..###...##..#.#.......###..#...#.................",
        "..#....#.##.#..#..#...#.##.##.#.....#..#..#...#.................",
        "..#..#.##...#..#..#.#.##...#........#..#..#...#.................",
        "...##...###.#..#...#...###.#.........###.###.###................",
        "................................................................",
        "................................................................",
        "................................................................",
        "................................................................",
        "........#....#.......#..........................#.....#.........",
    }));
    EXPECT_EQ(console, "Input 1: Max: 10000 Min: -10000 Zero: 0\n"
                       "Input 2: Max: 10000 Min: -8000 Zero: 0\n"
                       "Input 3: Max: 8000 Min: -10000 Zero: 2000\n"
                       "Input 4: Max: 10000 Min: -10000 Zero: 0\n"
                       "Input 5: Max: 10000 Min: -10000 Zero: -2000\n"
                       "Input 6: Max: 10000 Min: -6000 Zero: 0\n");
    // The centre is the rest position at the first ENTER, not the last one: input 3 rested at 6
    // and keeps zero 2000, input 5 rested at 4 and keeps -2000, though both ended at 5.
    const std::vector<Readings> expected = {{10000, -10000, 0},    {10000, -8000, 0}, {8000, -10000, 2000},
                                            {10000, -10000, 0},    {10000, -10000, -2000}, {10000, -6000, 0}};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(readings(i), expected[static_cast<std::size_t>(i)]) << "input " << i + 1;
    // Back on the configuration page, on its row; the protocol stays
    // stopped until it is next started.
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    EXPECT_EQ(selected(), "Calibrate");
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED);
    // Saved with the settings, as the readings.
    ASSERT_EQ(CONFIG_SaveTxIfNeeded(), 1);
    const std::string file = read_file(data_path("tx.ini"));
    // Section, order and values are matched in one piece, so the numbers must stand under input 3
    // and not elsewhere in the file.
    EXPECT_NE(file.find("[calibrate3]\n  max=8000\n  min=-10000\n  zero=2000\n"), std::string::npos) << file;
}

TEST_F(TxPages, CalibrationWithoutMovingIsRefusedAndExitKeepsTheOldOne)
{
    // Different for each input, {8998, -8998, 2} for the third, so a restore that mixed up inputs
    // would show.
    for (int i = 0; i < 6; i++)
        set_readings(i, {9000 - i, -9000 + i, i});
    // Together with the other inputs at rest in the centre, this makes all the refused readings 0.
    EMU_SetStick(EMU_LEFT_V, EMU_STICK_CENTRE);
    open_config();
    go_to(STICKS);
    std::vector<Readings> held;
    std::string message;
    plan_tap(BUT_ENTER);  // Calibrate
    plan_tap(BUT_ENTER);
    plan_tap(BUT_ENTER);
    // Reads the settings while the refusal is on screen. They already hold the new zeros at that
    // point, which is why EXIT has to put the old calibration back.
    plan_call([&] {
        message = calibration_message();
        for (int i = 0; i < 6; i++)
            held.push_back(readings(i));
    });
    plan_tap(BUT_ENTER);  // refused again
    plan_tap(BUT_EXIT);
    const std::string console = capture_console([this] { run_plan(); });
    // Max and min are the rest values: no range to scale with.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(held[static_cast<std::size_t>(i)], (Readings{0, 0, 0})) << "input " << i + 1;
    // All six inputs lack a range, and the message names the first of them.
    EXPECT_EQ(message, "Input 1 has no range.\nMove it to max & min\nthen press ENT");
    const std::string refused = "Input 1: Max: 0 Min: 0 Zero: 0\n"
                                "Input 2: Max: 0 Min: 0 Zero: 0\n"
                                "Input 3: Max: 0 Min: 0 Zero: 0\n"
                                "Input 4: Max: 0 Min: 0 Zero: 0\n"
                                "Input 5: Max: 0 Min: 0 Zero: 0\n"
                                "Input 6: Max: 0 Min: 0 Zero: 0\n"
                                "Calibration refused: input 1 has no range on one side of its centre\n";
    // Each ENTER on the ends prints the six inputs and the refusal again, so the second try
    // doubles the text.
    EXPECT_EQ(console, refused + refused);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(readings(i), (Readings{9000 - i, -9000 + i, i})) << "input " << i + 1;
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
}

TEST_F(TxPages, InputMovedOneWayOnlyIsNamedAndCanBeMovedAgain)
{
    EMU_SetStick(EMU_LEFT_V, EMU_STICK_CENTRE);
    open_config();
    go_to(STICKS);
    std::string message;
    plan_tap(BUT_ENTER);  // Calibrate
    plan_tap(BUT_ENTER);
    // Sets the maximum of all six inputs. With the next line five of them also get a minimum,
    // while input 6 stays at its centre and has a range on one side.
    plan_sticks({10, 10, 10, 10, 10, 10});
    plan_sticks({0, 0, 0, 0, 0, 5});  // AUX5 never below its centre
    plan_sticks({5, 5, 5, 5, 5, 5});
    plan_tap(BUT_ENTER);
    plan_call([&] { message = calibration_message(); });
    // Moves input 6 alone and only downwards. The retry can succeed only if the ranges recorded
    // before the refusal are kept.
    plan_sticks({5, 5, 5, 5, 5, 0});
    plan_sticks({5, 5, 5, 5, 5, 5});
    plan_tap(BUT_ENTER);
    plan_tap(BUT_ENTER);
    capture_console([this] { run_plan(); });
    EXPECT_EQ(message, "Input 6 has no range.\nMove it to max & min\nthen press ENT");
    // The maximum comes from the first pass and the minimum from the second. Index 5 is the input
    // the message calls 6.
    EXPECT_EQ(readings(5), (Readings{10000, -10000, 0}));
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
}

struct ExitCase {
    const char *when;
    // 0 leaves during centring, 1 while the ends are being recorded, and 2 after the second ENTER
    // has accepted the new ranges.
    int enters;     // ENTER taps before EXIT (after the sticks moved between them)
    bool kept_new;  // the new calibration stays
};

TEST_F(TxPages, ExitBeforeDoneRestoresTheOldCalibration)
{
    const ExitCase cases[] = {
        {"centring", 0, false},
        {"moving to the ends", 1, false},
        {"done", 2, true},
    };
    // Differs from the moved calibration in all three values, so a partial restore would fail as
    // well.
    const Readings old{7000, -7000, 50};
    const Readings moved{10000, -10000, 0};
    EMU_SetStick(EMU_LEFT_V, EMU_STICK_CENTRE);
    open_config();
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.when);
        // Put back for every case, so each starts from the old calibration whatever the one before
        // left.
        for (int i = 0; i < 6; i++)
            set_readings(i, old);
        PAGE_ChangeByID(PAGEID_TXCFG, 0);
        GUI_SetSelected(GUI_ShowScrollableRowCol(&gui_objs.u.tx.scrollable, STICKS, 0));
        wait(100);
        plan_tap(BUT_ENTER);  // Calibrate
        // With 2 enters, the first ENTER fixes the centres, the sticks run through their ranges,
        // and the second ENTER accepts them. The movement after it happens with the calibration
        // done and must not change the result.
        for (int e = 0; e < c.enters; e++) {
            plan_tap(BUT_ENTER);
            plan_sticks({10, 10, 10, 10, 10, 10});
            plan_sticks({0, 0, 0, 0, 0, 0});
            plan_sticks({5, 5, 5, 5, 5, 5});
        }
        plan_tap(BUT_EXIT);
        capture_console([this] { run_plan(); });
        EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(readings(i), c.kept_new ? moved : old)
                << "input " << i + 1;
    }
}

TEST_F(TxPages, PowerOffDuringCalibrationSavesTheOldCalibration)
{
    // Unlike the 10000 the sticks reach below, so the file shows which calibration was saved.
    for (int i = 0; i < 6; i++)
        set_readings(i, {6000, -6000, 0});
    Transmitter.contrast = 7;  // something to save
    open_config();
    go_to(STICKS);
    plan_tap(BUT_ENTER);  // Calibrate
    // Fixes the centres, so the power goes off while the ends are being recorded and the old
    // calibration is no longer the one in progress.
    plan_tap(BUT_ENTER);
    plan_sticks({10, 10, 10, 10, 10, 10});
    plan_call([] {
        EMU_SetPowerSwitch(false);
        HEADLESS_InputEvent();
    });
    // Stays -1 if the firmware never exits, so a missing exit fails the check as well as a wrong
    // status.
    int status = -1;
    // The exit of the firmware arrives as an exception from deep inside the calibration's loop and
    // passes through run_plan(), whose cleanup is then left to TearDown().
    try {
        capture_console([this] { run_plan(); });
    } catch (const ProgramExit &e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    const std::string file = read_file(data_path("tx.ini"));
    EXPECT_NE(file.find("contrast=7\n"), std::string::npos) << file;
    // The old readings, although the sticks had already been moved to their upper end.
    EXPECT_NE(file.find("[calibrate1]\n  max=6000\n  min=-6000\n  zero=0\n"), std::string::npos) << file;
}

// ---- Language list -----------------------------------------------------------------

TEST_F(TxPages, LanguageListOffersEnglishAndTheShippedTranslations)
{
    open_config();
    // The language row is the first, so ENTER opens its list without moving.
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_LANGUAGE);
    EXPECT_STREQ(GUI_ObjectText(objHEAD), "Press ENT to change");
    // Goes once round the list and ends where it began, on the language in use.
    const std::vector<std::string> names = language_rows();
    EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch", "Français"}));
    EXPECT_EQ(selected(), "English");
    // EXIT leaves the language as it was.
    tap(BUT_DOWN);
    // Left while "Deutsch" is selected: moving through the list alone must not choose a language.
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    EXPECT_EQ(Transmitter.language, 0);
}

TEST_F(TxPages, ChosenLanguageChangesEveryPageAndIsSaved)
{
    open_config();
    tap(BUT_ENTER);
    // One row below English, which is index 0, so the choice is stored as 1.
    tap(BUT_DOWN);
    tap(BUT_ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    EXPECT_EQ(Transmitter.language, 1);
    // The configuration page is back with its texts already in the new language, without being
    // reopened by the test.
    EXPECT_STREQ(GUI_ObjectText(objHEAD), "Einstellungen");
    EXPECT_EQ(selected(), "Ändern");
    // The transmitter menu, in German.
    tap(BUT_EXIT);
    PAGE_PushByID(PAGEID_TXMENU, 0);
    wait(100);
    EXPECT_EQ(lcd_picture(0, 0, 60, 20), rows({
        "############################################################",
        "##..###############.###########################.#.##########",
        "#.##.##############.########################################",
        "##.####..##...###...##..##...##.#.###..##...##.##.##########",
        "###.##.#..#.##.#.##.#.#..#.##.#....#.#..#.##.#.##.##########",
        "#.##.#..###.##.#.##.#..###.####.##.#..###.##.#.##.##########",
        "##..###..##.##.##...##..##.####.##.##..##.##.##...##########",
        "############################################################",
        "############################################################",
        ".................###########################################",
        ".................###########################################",
        "...#.............##..###############.##################..###",
        "..##.............#.##.##############.#################.##.##",
        "...#.............##.####..##...###...##..##.#.#########.####",
        "...#.............###.##.#..#.##.#.##.#.#..#..#.#.....###.##.",
        "...#...##........#.##.#..###.##.#.##.#..###.##########.##.#.",
        "..###..##........##..###...#.##.##...##...#.###########..###",
        ".................###########################################",
        ".................###########################################",
        "............................................................",
    }));
    // The list opens on the language in use.
    PAGE_PushByID(PAGEID_TXCFG, 0);
    wait(100);
    tap(BUT_ENTER);
    EXPECT_EQ(selected(), "Deutsch");
    tap(BUT_EXIT);
    // Switching off saves the settings and ends the program, which the test sees as ProgramExit.
    EMU_SetPowerSwitch(false);
    EXPECT_THROW(capture_console([this] { wait(200); }), ProgramExit);
    // The line breaks on both sides make it a whole line, so a longer key ending in "language" or
    // a number such as 12 would not match.
    EXPECT_NE(read_file(data_path("tx.ini")).find("\nlanguage=1\n"), std::string::npos);
}

TEST_F(TxPages, LanguageNamesWithoutByteOrderMarkOrUnknown)
{
    // The literal is split because E is a hex digit and would be read as part of the escape before
    // it. The name must come out without the byte order mark in front and without the carriage
    // return behind.
    write_data("language/lang.eo", "\xEF\xBB\xBF" "Esperanto\r\n:Exit\nEliro\n");
    // The first line is already a text to translate and carries no name, so the list shows
    // "Unknown"; the empty file below ends up the same way. The last file does not follow the
    // lang. pattern and is left out.
    write_data("language/lang.xx", ":Exit\nSortie\n");
    write_data("language/lang.yy", "");
    write_data("language/other.zz", "Not listed\n");
    open_config();
    tap(BUT_ENTER);
    const std::vector<std::string> names = language_rows();
    EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch", "Esperanto", "Français", "Unknown", "Unknown"}));
    // Two rows down from English, past Deutsch, is Esperanto, hence index 2 below.
    tap(BUT_DOWN);
    tap(BUT_DOWN);
    tap(BUT_ENTER);
    EXPECT_EQ(Transmitter.language, 2);
    // The line after ":Exit" is its translation, so this shows that the chosen file was really
    // loaded.
    EXPECT_STREQ(_tr("Exit"), "Eliro");
}

}  // namespace
