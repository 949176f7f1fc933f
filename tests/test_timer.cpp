// Model timers on the virtual clock: counting by type and source, the
// announcements and alarms they ask for, reset by source, the permanent
// timer's wrap and its value in the model file, and the inactivity alarm.
#include <climits>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/model.h"
#include "config/tx.h"
#include "config/voice.h"
#include "harness.h"
#include "heard.h"
#include "music.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "timer.h"

namespace {

namespace fs = std::filesystem;

// ORed onto a source to read it the other way round: a throttle at 100 % then reads as -100 %,
// which a timer takes as off.
constexpr u8 INV = SRC_INVERTED;
constexpr u8 CH1 = FIRST_CHANNEL_SRC;

// What the timers asked the music module for: a tune, or a tune and a
// spoken time in seconds.
struct Sound {
    // Milliseconds after `origin`, not the raw clock.
    u32 t;
    u16 music;
    s32 seconds;  // -1 for a tune alone
    // Compares the time, the music and the spoken value exactly, so an announcement one update
    // early or late fails a test just as a wrong tune does.
    bool operator==(const Sound &) const = default;
};
// GoogleTest prints a failed comparison through this. It stands in the same namespace as Sound so
// that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const Sound &s)
{
    os << "{" << s.t << " ms, music " << s.music;
    if (s.seconds >= 0)
        os << ", " << s.seconds << " s";
    return os << "}";
}
constexpr s32 TUNE = -1;

// heard() only ever sets this, so one bad unit is remembered over several calls in a test. SetUp
// clears it and TearDown checks it.
bool wrong_unit;  // a time spoken in any unit but VOICE_UNIT_TIME, or with decimals
// It stays 0 in tests that use Sounds directly. Timers moves it to the end of its own set-up, so
// that expected times are plain flight times.
u32 origin;       // the clock's reading that counts as 0 ms in `heard`

// What the voice player was told, each music with the time said after it.
std::vector<Sound> heard()
{
    std::vector<Sound> sounds;
    for (const Spoken &s : HEARD_Spoken()) {
        // A sound without words gets -1 rather than 0, so a spoken time of 0 s would still differ
        // from a tune alone.
        sounds.push_back({s.ms - origin, s.music, s.words.empty() ? TUNE : static_cast<s32>(s.value)});
        wrong_unit = wrong_unit || (!s.words.empty() && (s.unit != VOICE_UNIT_TIME || s.prec != 0));
    }
    return sounds;
}

// A tune for every music the timers play: the voice player takes them all.
constexpr const char TIMER_SOUNDS[] = "[alarm1]\nc1=100\n[alarm2]\nc1=100\n[alarm3]\nc1=100\n[alarm4]\nc1=100\n"
                                      "[timer_warning]\nc1=100\n[inactivity_alarm]\nc1=100\n";

// What the timers ask the music module for.
class Sounds : public Headless {
protected:
    // Writes the tunes into a temporary directory and makes that the working directory, so the
    // relative path media/sound.ini leads to them. The two globals are cleared because they
    // outlive the test object.
    void SetUp() override
    {
        Headless::SetUp();
        wrong_unit = false;
        origin = 0;
        sounds.write("media/sound.ini", TIMER_SOUNDS);
        fs::current_path(sounds.path());
        HEARD_ListenAsked();
    }
    void TearDown() override
    {
        // Called for its side effect: it puts sounds the test never asked about through the unit
        // check as well.
        heard();
        EXPECT_FALSE(wrong_unit) << "a timer spoke a value that is not a time";
        Headless::TearDown();
    }
    TempDir sounds;
};

// The timers alone, on a running tick whose mixer keeps the sources
// following the controls; the sticks centred. Times count from the start.
class Timers : public Sounds {
protected:
    void SetUp() override
    {
        // The base set-up must come first, because it sets `origin` to 0 and starts the listening;
        // the last line here then overwrites `origin`.
        Sounds::SetUp();
        for (EmuStick s : {EMU_RIGHT_H, EMU_LEFT_V, EMU_RIGHT_V, EMU_LEFT_H})
            EMU_SetStick(s, EMU_STICK_CENTRE);
        CLOCK_Init();
        run_ms(100);  // the tick's first run
        CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
        // Read last, so the 100 ms warm-up above is not part of the test's time. After fly(100)
        // the first timer update happens at exactly 100.
        origin = CLOCK_getms();
    }
    // The clock as the test counts it.
    static u32 now() { return CLOCK_getms() - origin; }

    // The slow pass's timer work every 100 ms for `ms`.
    void fly(u32 ms)
    {
        // The clock moves before the update, so fly(1000) makes ten updates, at 100, 200 and so on
        // up to 1000. A length that is not a multiple of 100 is rounded up: fly(250) runs 300 ms.
        for (u32 t = 0; t < ms; t += 100) {
            run_ms(100);
            TIMER_Update();
        }
    }
    // Fills the model's timer and then resets it, in that order, since the starting value depends
    // on the new type and seconds. The saved value is always 0 here; tests of a saved permanent
    // time fill the Timer themselves. Note that `resetsrc` comes last here but second in the
    // struct.
    static void set_timer(u8 i, TimerType type, u8 src = 0, u16 seconds = 0, u8 resetsrc = 0)
    {
        Model.timer[i] = Timer{src, resetsrc, seconds, 0, type};
        TIMER_Reset(i);
    }
    // Sets the length of the recording for one music. Spoken alerts start early by this length, so
    // tests choose it to shift the expected times.
    static void clip(u16 id, u16 ms)
    {
        voice_map[id].duration = ms;
    }
    static void stick_percent(EmuStick s, int percent)
    {
        EMU_SetStick(s, EMU_StickPosition(percent));
    }
    static std::string text(s32 ms)
    {
        // The result becomes a std::string before the buffer goes out of scope. The longest text
        // in the table below, "-596:31:23", needs 11 bytes with its terminator.
        char buf[TIMER_STRING_SIZE];
        return TIMER_SetString(buf, ms);
    }
};

// ---- Text ------------------------------------------------------------------

TEST_F(Timers, SetStringShowsWholeSecondsWithSignAndHours)
{
    // Part seconds are cut towards zero, so -3999 shows 3 s, while -500 keeps its sign although no
    // whole second is left. INT_MAX is 2147483 whole seconds: 596 h, 31 min and 23 s. INT_MIN is
    // there because negating it overflows an int.
    const struct {
        s32 ms;
        const char *text;
    } cases[] = {
        {0, "00:00"},
        {6000, "00:06"},
        {59999, "00:59"},
        {-500, "-00:00"},
        {-3000, "-00:03"},
        {-3999, "-00:03"},
        {3599999, "59:59"},
        {3600000, "01:00:00"},
        {TIMER_PERMANENT_MAX, "99:59:59"},
        {360000000, "100:00:00"},
        {INT_MAX, "596:31:23"},
        {INT_MIN, "-596:31:23"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(c.ms), c.text) << c.ms;
}

// ---- Reset, start and stop -------------------------------------------------

TEST_F(Timers, ResetPutsEachTypeAtItsStart)
{
    // The timer gets both 90 seconds and a saved value of 123456, so a type that started from the
    // wrong field would show: the countdowns take 90 s as 90000 ms, the permanent timer takes the
    // saved value, and the stopwatches take neither.
    const struct {
        TimerType type;
        s32 value;
    } cases[] = {
        {TIMER_STOPWATCH, 0},
        {TIMER_STOPWATCH_PROP, 0},
        {TIMER_COUNTDOWN, 90000},
        {TIMER_COUNTDOWN_PROP, 90000},
        {TIMER_PERMANENT, 123456},
    };
    for (const auto &c : cases) {
        Model.timer[0] = Timer{0, 0, 90, 123456, c.type};
        TIMER_StartStop(0);
        fly(500);
        TIMER_Reset(0);
        EXPECT_EQ(TIMER_GetValue(0), c.value) << "type " << c.type;
        fly(500);  // stopped, or proportional without a source: rate 0
        EXPECT_EQ(TIMER_GetValue(0), c.value) << "type " << c.type;
    }
}

TEST_F(Timers, InitResetsAllFour)
{
    // The starts are 10, 20, 30 and 40 s, so each timer has its own expected value and a mixed-up
    // index would be noticed.
    for (u8 i = 0; i < NUM_TIMERS; i++)
        Model.timer[i] = Timer{0, 0, static_cast<u16>(10 * (i + 1)), 0, TIMER_COUNTDOWN};
    TIMER_Init();
    for (u8 i = 0; i < NUM_TIMERS; i++) {
        EXPECT_EQ(TIMER_GetValue(i), 10000 * (i + 1)) << i;
        TIMER_StartStop(i);
    }
    fly(2000);
    // 40 s less the 2 s flown. It proves the timers were running, without which the second
    // TIMER_Init would have nothing to undo.
    ASSERT_EQ(TIMER_GetValue(3), 38000);
    TIMER_Init();
    for (u8 i = 0; i < NUM_TIMERS; i++)
        EXPECT_EQ(TIMER_GetValue(i), 10000 * (i + 1)) << i;
    fly(1000);
    EXPECT_EQ(TIMER_GetValue(0), 10000) << "stopped by the reset";
}

TEST_F(Timers, StartStopWithoutSourceTogglesCounting)
{
    // The second flight passes while the timer is stopped. The third start comes between two
    // updates, and the 40 ms up to the next one are counted exactly, giving 1500 + 40; neither the
    // stopped second nor a whole 100 ms step is added.
    set_timer(1, TIMER_STOPWATCH);
    TIMER_StartStop(1);
    fly(1500);
    EXPECT_EQ(TIMER_GetValue(1), 1500);
    TIMER_StartStop(1);
    fly(1000);
    EXPECT_EQ(TIMER_GetValue(1), 1500);
    TIMER_StartStop(1);
    run_ms(40);
    TIMER_Update();  // counts from the moment it started
    EXPECT_EQ(TIMER_GetValue(1), 1540);
}

TEST_F(Timers, SwitchSourceStartsAndStops)
{
    // GEAR1 is on with the switch at position 1 and GEAR0 at position 0. The inverted rows swap
    // which position counts.
    const struct {
        u8 src;
        int gear;  // switch position
        bool counts;
    } cases[] = {
        {INP_GEAR1, 1, true},
        {INP_GEAR1, 0, false},
        {INP_GEAR1 | INV, 1, false},
        {INP_GEAR1 | INV, 0, true},
        {INP_GEAR0, 0, true},
    };
    for (const auto &c : cases) {
        EMU_SetSwitch(EMU_SW_GEAR, c.gear);
        set_timer(0, TIMER_STOPWATCH, c.src);
        fly(1000);
        // It starts at the first update that sees the source on.
        EXPECT_EQ(TIMER_GetValue(0), c.counts ? 900 : 0) << "src " << int{c.src} << " gear " << c.gear;
    }
}

// On above -90 %: a switch at -100 % is off, every other position on.
TEST_F(Timers, ASourceCountsAsOnAboveMinus90Percent)
{
    // The channel rows sit on the limit. The stick at -100 % scaled by 90 gives exactly -90 %,
    // which is off; scaled by 89 it gives -89 %, which is on. The inverted channel row reaches -90
    // % from the other side.
    const struct {
        u8 src;
        int percent;  // the throttle stick
        s8 scale;     // of the mixer Ch1 = throttle
        bool counts;
    } cases[] = {
        {INP_THROTTLE, -100, 100, false},
        {INP_THROTTLE, -80, 100, true},
        {INP_THROTTLE, 0, 100, true},
        {INP_THROTTLE, 100, 100, true},
        {INP_THROTTLE | INV, 100, 100, false},
        {CH1, -100, 90, false},  // -90 % exactly
        {CH1, -100, 89, true},
        {CH1 | INV, 100, 90, false},
    };
    for (const auto &c : cases) {
        // Makes channel 1 the throttle times the scale. Rows that name the throttle itself read
        // the stick and do not depend on this mixer.
        Model.mixers[0] = Mixer{{}, INP_THROTTLE, 0, 0, c.scale, 0, MUX_REPLACE};
        stick_percent(EMU_LEFT_V, c.percent);  // the throttle in mode 2
        set_timer(0, TIMER_STOPWATCH, c.src);
        fly(1000);
        // Only whether the timer moved is compared, since this test is about the on/off limit and
        // not the amount counted.
        EXPECT_EQ(TIMER_GetValue(0) > 0, c.counts) << "src " << int{c.src} << " at " << c.percent << " % x " << int{c.scale};
    }
}

TEST_F(Timers, ManualStopLastsOnlyUntilTheSourceIsReadAgain)
{
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    set_timer(0, TIMER_STOPWATCH, INP_GEAR1);
    fly(1000);
    // This is 900, as the first update only started the timer.
    const s32 before = TIMER_GetValue(0);
    run_ms(50);
    // The stop falls 50 ms after the last update. Those 50 ms are dropped too: the next update
    // finds the source on and starts afresh, so the value is still `before`, and only the 200 ms
    // flown afterwards are added.
    TIMER_StartStop(0);  // the main page's RIGHT
    run_ms(50);
    TIMER_Update();  // the source is still on: running again, from now
    EXPECT_EQ(TIMER_GetValue(0), before);
    fly(200);
    EXPECT_EQ(TIMER_GetValue(0), before + 200);
}

TEST_F(Timers, ResetSourceHoldsTheResetValueWhileOn)
{
    const struct {
        TimerType type;
        s32 reset_value;
    } cases[] = {
        {TIMER_STOPWATCH, 0},
        {TIMER_COUNTDOWN, 20000},
        {TIMER_STOPWATCH_PROP, 0},
        {TIMER_COUNTDOWN_PROP, 20000},
    };
    // At 100 % the stick is on for the plain timers and gives the proportional ones their full
    // rate, so one stick position serves all four types.
    stick_percent(EMU_LEFT_V, 100);  // throttle: source and rate
    for (const auto &c : cases) {
        EMU_SetSwitch(EMU_SW_RUD_DR, 0);
        set_timer(2, c.type, INP_THROTTLE, 20, INP_RUD_DR1);
        fly(3000);
        // Makes sure the timer has left its starting value; otherwise the checks under the reset
        // switch would pass without a reset.
        ASSERT_NE(TIMER_GetValue(2), c.reset_value) << "type " << c.type;
        EMU_SetSwitch(EMU_SW_RUD_DR, 1);
        // Ten updates, each checked, because the value must be held for as long as the switch is
        // on and not just be reset once when it goes on.
        for (int pass = 0; pass < 10; pass++) {
            fly(100);
            EXPECT_EQ(TIMER_GetValue(2), c.reset_value) << "type " << c.type << " pass " << pass;
        }
        EMU_SetSwitch(EMU_SW_RUD_DR, 0);
        fly(1000);
        EXPECT_NE(TIMER_GetValue(2), c.reset_value) << "type " << c.type << " counts again";
    }
}

TEST_F(Timers, APermanentTimerResetsToItsSavedValue)
{
    // The saved 7000 is the starting point, and 2 s of counting make 9000. Since the count is
    // written back to the model as it goes, the reset source returns the timer to a value it
    // already has: at the next update it shows 9100, not 7000.
    Model.timer[0] = Timer{0, INP_GEAR1, 0, 7000, TIMER_PERMANENT};
    TIMER_Init();
    TIMER_StartStop(0);
    fly(2000);
    EXPECT_EQ(TIMER_GetValue(0), 9000);
    EXPECT_EQ(Model.timer[0].val, 9000u) << "kept in the model as it counts";
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    fly(100);
    EXPECT_EQ(TIMER_GetValue(0), 9100) << "the saved value is the counted one";
    EXPECT_EQ(Model.timer[0].val, 9100u);
}

TEST_F(Timers, ProportionalTimersIgnoreStartStop)
{
    stick_percent(EMU_LEFT_V, 100);
    // The expected value is the full 1000 and not 900: the rate comes from the source's position,
    // so there is no update that merely starts the timer, and the StartStop call neither stops nor
    // delays it.
    set_timer(0, TIMER_STOPWATCH_PROP, INP_THROTTLE);
    TIMER_StartStop(0);
    fly(1000);
    EXPECT_EQ(TIMER_GetValue(0), 1000);
}

TEST_F(Timers, SetValueChangesOnlyAPermanentTimer)
{
    // Runs through the types up to TIMER_LAST. With 30 seconds set, the countdowns start at 30000,
    // so a refused 4242 is told apart from both their start and zero.
    for (int type = TIMER_STOPWATCH; type < int{TIMER_LAST}; type++) {
        set_timer(0, static_cast<TimerType>(type), 0, 30);
        const s32 before = TIMER_GetValue(0);
        const bool permanent = type == TIMER_PERMANENT;
        EXPECT_EQ(TIMER_SetValue(0, 4242), permanent ? 1 : 0) << type;
        EXPECT_EQ(TIMER_GetValue(0), permanent ? 4242 : before) << type;
        // TIMER_SetValue changes the running value only. A caller who wants the new time kept in
        // the model has to write `val` as well.
        EXPECT_EQ(Model.timer[0].val, 0u) << "the page stores val itself";
    }
}

TEST_F(Timers, TimersThatDoNotExistAreLeftAlone)
{
    // The last timer is made permanent because that type accepts both StartStop and SetValue. If
    // an index past the end were taken as the last timer, it would start counting or hold 5, and
    // the final loop would see it.
    set_timer(3, TIMER_PERMANENT);
    TIMER_StartStop(NUM_TIMERS);
    TIMER_Reset(NUM_TIMERS);
    TIMER_Reset(255);
    EXPECT_EQ(TIMER_SetValue(NUM_TIMERS, 5), 0);
    EXPECT_EQ(TIMER_GetValue(NUM_TIMERS), 0);
    EXPECT_EQ(TIMER_GetValue(255), 0);
    fly(500);
    for (u8 i = 0; i < NUM_TIMERS; i++)
        EXPECT_EQ(TIMER_GetValue(i), 0) << i;
}

// ---- Proportional rates ----------------------------------------------------

TEST_F(Timers, ProportionalTimersCountAtTheSourcesDistanceFromCentre)
{
    // The rate is the distance from centre whatever the sign, held to 100 %. The throttle at 60 %
    // through a mixer scale of 50 gives 30 %, so 10 s of flight add 3000 ms to the stopwatch and
    // take the countdown from 60000 to 57000.
    const struct {
        u8 src;
        int percent;  // the throttle stick
        s8 scale;     // of the mixer Ch1 = throttle
        s32 rate;     // percent of real time
    } cases[] = {
        {INP_THROTTLE, -100, 100, 100},
        {INP_THROTTLE, -60, 100, 60},
        {INP_THROTTLE, 0, 100, 0},
        {INP_THROTTLE, 20, 100, 20},
        {INP_THROTTLE, 100, 100, 100},
        {INP_THROTTLE | INV, 60, 100, 60},
        {CH1, 60, 50, 30},
        {CH1 | INV, -60, 50, 30},
        {CH1, 100, 125, 100},  // beyond 100 %: full rate
        {CH1, -100, 125, 100},
        {0, 100, 100, 0},      // no source: rate 0
    };
    for (const auto &c : cases) {
        Model.mixers[0] = Mixer{{}, INP_THROTTLE, 0, 0, c.scale, 0, MUX_REPLACE};
        stick_percent(EMU_LEFT_V, c.percent);
        // Lets the tick carry the new stick position into the sources before the timers are reset.
        // These 10 ms are not counted, because set_timer comes after them.
        run_ms(10);
        set_timer(0, TIMER_STOPWATCH_PROP, c.src);
        set_timer(1, TIMER_COUNTDOWN_PROP, c.src, 60);
        fly(10000);
        EXPECT_EQ(TIMER_GetValue(0), 100 * c.rate) << "src " << int{c.src} << " at " << c.percent << " % x " << int{c.scale};
        EXPECT_EQ(TIMER_GetValue(1), 60000 - 100 * c.rate) << "src " << int{c.src} << " at " << c.percent << " % x " << int{c.scale};
    }
}

TEST_F(Timers, AChannelSourceIsReadWithItsSafetySwitch)
{
    Model.mixers[0] = Mixer{{}, INP_THROTTLE, 0, 0, 100, 0, MUX_REPLACE};
    // The stick stays at full throttle throughout, so only the safety switch can turn the source
    // off. This shows that the timer reads the channel's final value, not the mixer's result.
    Model.limits[0].safetysw = INP_GEAR1;
    Model.limits[0].safetyval = -100;
    stick_percent(EMU_LEFT_V, 100);
    set_timer(0, TIMER_STOPWATCH, CH1);
    fly(1000);
    EXPECT_EQ(TIMER_GetValue(0), 900);
    EMU_SetSwitch(EMU_SW_GEAR, 1);  // the safety switch holds the channel at -100 %
    fly(1000);
    EXPECT_EQ(TIMER_GetValue(0), 900) << "stopped at the first update that saw it off";
}

// ---- Stopwatch announcements -------------------------------------------------

TEST_F(Timers, StopwatchAnnouncesMinutesAClipLengthEarly)
{
    clip(MUSIC_ALARM1, 1000);
    set_timer(0, TIMER_STOPWATCH);
    TIMER_StartStop(0);
    fly(22 * 60000);
    std::vector<Sound> want;
    // The minutes spoken: one by one up to 7, then every second one up to 11, then every fifth.
    // The alert is checked against the value before the update, hence the extra 100 ms: at 59100
    // that value is 59000, and with the 1000 ms clip it reaches 60000.
    for (int minute : {1, 2, 3, 4, 5, 6, 7, 9, 11, 16, 21})
        want.push_back({static_cast<u32>(minute * 60000 - 1000 + 100), MUSIC_ALARM1, minute * 60});
    EXPECT_EQ(heard(), want);
}

TEST_F(Timers, EachTimerSpeaksItsOwnAlarmAfterItsOwnClip)
{
    // Different lengths put the same minute at different times, so the list runs from the longest
    // clip to the shortest. Timer 3 with 3500 ms speaks at 60000 - 3500 + 100 = 56600, and timer 4
    // with 100 ms at 60000.
    const u16 lengths[NUM_TIMERS] = {500, 2000, 3500, 100};
    for (u8 i = 0; i < NUM_TIMERS; i++) {
        clip(static_cast<u16>(MUSIC_ALARM1 + i), lengths[i]);
        set_timer(i, TIMER_STOPWATCH);
        TIMER_StartStop(i);
    }
    fly(61000);
    const std::vector<Sound> want = {
        {56600, MUSIC_ALARM3, 60},
        {58100, MUSIC_ALARM2, 60},
        {59600, MUSIC_ALARM1, 60},
        {60000, MUSIC_ALARM4, 60},
    };
    EXPECT_EQ(heard(), want);
}

TEST_F(Timers, StopwatchWithoutAClipStaysSilent)
{
    set_timer(0, TIMER_STOPWATCH);
    TIMER_StartStop(0);
    // Eight minutes pass seven of the announced ones. Without a clip a stopwatch plays no tune
    // instead, unlike the countdown alerts further down.
    fly(8 * 60000);
    EXPECT_EQ(TIMER_GetValue(0), 8 * 60000);
    EXPECT_EQ(heard(), std::vector<Sound>{});
}

TEST_F(Timers, ProportionalStopwatchAnnouncesItsOwnTime)
{
    clip(MUSIC_ALARM1, 1000);
    stick_percent(EMU_LEFT_V, 40);
    set_timer(0, TIMER_STOPWATCH_PROP, INP_THROTTLE);
    fly(151000);  // 40 % of 151 s: past one minute
    // The clip length is taken in the timer's own time and not stretched by the rate. At 147600
    // the value before the update is 40 % of 147500, which is 59000, and 1000 more makes the
    // minute.
    const std::vector<Sound> want = {{147600, MUSIC_ALARM1, 60}};
    EXPECT_EQ(heard(), want);
}

// ---- Countdown alerts ------------------------------------------------------

struct CountdownCase {
    const char *what;
    CountDownTimerSettings settings;  // pre-alert time, interval; time-up interval
    u16 warning_clip;                 // MUSIC_TIMER_WARNING
    u16 alarm_clip;                   // MUSIC_ALARM1
    u16 seconds;                      // the countdown's start
    u32 flight_ms;
    // In the order heard and complete: a missing, extra or swapped sound fails the row.
    std::vector<Sound> want;
};

// The Timers fixture with one table row as its parameter, so each row runs after a fresh set-up.
class Countdown : public Timers, public testing::WithParamInterface<CountdownCase> {};

// Started at 0 and updated every 100 ms: the value before the update at t is
// start - (t - 100).
const CountdownCase countdown_cases[] = {
    {"only the zero alarm without pre-alert or time-up interval", {0, 10000, 0}, 0, 0, 10, 30000,
     {{10100, MUSIC_ALARM1, TUNE}}},
    {"pre-alert time 0: no pre-alerts", {0, 10000, 10000}, 0, 0, 10, 15000,
     {{10100, MUSIC_ALARM1, TUNE}}},
    // Without a clip the queue refuses the music, so no time is said after
    // it: the tune plays instead.
    {"the defaults: 20 and 10 left, zero, 10 and 20 past", {30000, 10000, 10000}, 0, 0, 40, 62000,
     {{19000, MUSIC_TIMER_WARNING, TUNE},
      {29000, MUSIC_TIMER_WARNING, TUNE},
      {40100, MUSIC_ALARM1, TUNE},
      {50000, MUSIC_ALARM1, TUNE},
      {60000, MUSIC_ALARM1, TUNE}}},
    {"clips start each alert early by their length", {30000, 10000, 10000}, 1500, 2000, 40, 62000,
     {{17500, MUSIC_TIMER_WARNING, 20},
      {27500, MUSIC_TIMER_WARNING, 10},
      {40100, MUSIC_ALARM1, TUNE},
      {48000, MUSIC_ALARM1, 10},
      {58000, MUSIC_ALARM1, 20}}},
    {"pre-alerts every 5 s of the last 15", {15000, 5000, 0}, 0, 0, 20, 30000,
     {{9000, MUSIC_TIMER_WARNING, TUNE}, {14000, MUSIC_TIMER_WARNING, TUNE}, {20100, MUSIC_ALARM1, TUNE}}},
    {"a pre-alert interval of 0: none", {15000, 0, 0}, 0, 0, 20, 25000, {{20100, MUSIC_ALARM1, TUNE}}},
    {"after zero every 3 s", {0, 0, 3000}, 0, 0, 5, 14000,
     {{5100, MUSIC_ALARM1, TUNE}, {8000, MUSIC_ALARM1, TUNE}, {11000, MUSIC_ALARM1, TUNE}, {14000, MUSIC_ALARM1, TUNE}}},
    {"a countdown from 0 alarms at its first count", {30000, 10000, 0}, 0, 0, 0, 5000,
     {{100, MUSIC_ALARM1, TUNE}}},
};

TEST_P(Countdown, AlertsBeforeAtAndAfterZero)
{
    const CountdownCase &c = GetParam();
    // Pre-alerts come a second before the time they name, plus the clip. From 40 s, 20 left falls
    // at 20000: the tune plays at 19000, and a 1500 ms clip starts at 17500. Alerts after zero are
    // early by the clip alone: 10 past falls at 50000, and a 2000 ms clip starts at 48000. The
    // zero alarm stays at 40100 with or without a clip.
    Transmitter.countdown_timer_settings = c.settings;
    clip(MUSIC_TIMER_WARNING, c.warning_clip);
    clip(MUSIC_ALARM1, c.alarm_clip);
    set_timer(0, TIMER_COUNTDOWN, 0, c.seconds);
    TIMER_StartStop(0);
    fly(c.flight_ms);
    EXPECT_EQ(heard(), c.want) << c.what;
    // The countdown goes on past zero, so the result may be negative: 40 s and a flight of 62 s
    // end at -22000. Both operands are made signed first to keep the subtraction out of unsigned
    // arithmetic.
    EXPECT_EQ(TIMER_GetValue(0), s32{c.seconds} * 1000 - static_cast<s32>(c.flight_ms)) << c.what;
}

// Makes one test of each row in the table; a row added there needs nothing more here.
INSTANTIATE_TEST_SUITE_P(Timers, Countdown, testing::ValuesIn(countdown_cases));

TEST_F(Timers, ProportionalCountdownCrossesZeroAtItsRate)
{
    // With the three settings at 0 only the zero alarm is left, so the sound marks the crossing
    // and nothing else.
    Transmitter.countdown_timer_settings = {0, 0, 0};
    stick_percent(EMU_LEFT_V, -60);
    set_timer(3, TIMER_COUNTDOWN_PROP, INP_THROTTLE, 3);
    fly(6000);  // 60 % of 5 s is 3 s
    // At 5100 the value before the update is 3000 less 60 % of 5000, which is 0, and the alarm
    // sounds at that update. The negative stick position counts like a positive one.
    const std::vector<Sound> want = {{5100, MUSIC_ALARM4, TUNE}};
    EXPECT_EQ(heard(), want);
    EXPECT_EQ(TIMER_GetValue(3), 3000 - 3600);
}

TEST_F(Timers, CountdownGoesOnBelowZero)
{
    Transmitter.countdown_timer_settings = {0, 0, 0};
    set_timer(0, TIMER_COUNTDOWN, 0, 1);
    TIMER_StartStop(0);
    fly(4000);
    EXPECT_EQ(TIMER_GetValue(0), -3000);
    EXPECT_EQ(text(TIMER_GetValue(0)), "-00:03");
}

// ---- The permanent timer ---------------------------------------------------

TEST_F(Timers, PermanentTimerWrapsAfter99Hours59Minutes59Seconds)
{
    // Starts two updates below the maximum. The value may reach the maximum itself; the next 100
    // ms would pass it, and the timer goes to 0 instead of carrying a remainder, then counts on
    // from there.
    Model.timer[0] = Timer{0, 0, 0, static_cast<u32>(TIMER_PERMANENT_MAX - 200), TIMER_PERMANENT};
    TIMER_Init();
    TIMER_StartStop(0);
    fly(200);
    EXPECT_EQ(TIMER_GetValue(0), TIMER_PERMANENT_MAX) << "kept at 99:59:59.899";
    EXPECT_EQ(text(TIMER_GetValue(0)), "99:59:59");
    fly(100);
    EXPECT_EQ(TIMER_GetValue(0), 0);
    EXPECT_EQ(Model.timer[0].val, 0u);
    EXPECT_EQ(text(TIMER_GetValue(0)), "00:00");
    fly(100);
    EXPECT_EQ(TIMER_GetValue(0), 100);
}

TEST_F(Timers, PermanentTimeIsSavedWithTheModelAndReadBack)
{
    TempDir dir;
    // Sections count from 1 and the array from 0, so [timer3] is Model.timer[2].
    dir.write("models/model1.ini", "name=Glider\n[timer3]\ntype=permanent\nsrc=GEAR1\nval=5000\n");
    fs::current_path(dir.path());
    capture_console([] { CONFIG_ReadModel(1); });
    EXPECT_EQ(TIMER_GetValue(2), 5000);
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    fly(3100);  // started at the first update, then 3 s
    EXPECT_EQ(TIMER_GetValue(2), 8000);
    EXPECT_TRUE(CONFIG_IsModelChanged());
    // Saving must print nothing to the console; the file's text is checked next.
    EXPECT_EQ(capture_console([] { CONFIG_SaveModelIfNeeded(); }), "");
    EXPECT_NE(read_file(dir.path() + "/models/model1.ini").find("[timer3]\ntype=permanent\nsrc=GEAR1\nval=8000\n"),
              std::string::npos)
        << read_file(dir.path() + "/models/model1.ini");

    // Clears both the running value and the copy in the model, so the 8000 read afterwards can
    // only come from the file.
    TIMER_ResetState();
    Model.timer[2].val = 0;
    capture_console([] { CONFIG_ReadModel(1); });
    EXPECT_EQ(TIMER_GetValue(2), 8000) << "reading the model resets the timers";
}

// ---- Waiting for safe inputs -----------------------------------------------

TEST_F(Timers, NothingCountsWhileTheProtocolWaitsForSafeInputs)
{
    // Timer 2 is left at exactly 0 after the first second, one update short of its zero alarm. A
    // single count during the wait would therefore be heard.
    Model.timer[0] = Timer{INP_GEAR1, 0, 0, 0, TIMER_STOPWATCH};
    Model.timer[1] = Timer{0, 0, 1, 0, TIMER_COUNTDOWN};
    TIMER_Init();
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    TIMER_StartStop(1);
    fly(1000);
    ASSERT_EQ(TIMER_GetValue(0), 900);
    ASSERT_EQ(TIMER_GetValue(1), 0);
    Model.safety[INP_THROTTLE] = SAFE_MIN;  // the throttle is centred: unsafe
    PROTOCOL_Init(0);
    ASSERT_EQ(PROTOCOL_WaitingForSafe(), 1);
    // Twenty updates change neither timer, and the time of the last count stays where it was. The
    // first update after the wait thus adds 2000 + 100 ms at once and sounds the alarm at 3100.
    fly(2000);
    EXPECT_EQ(TIMER_GetValue(0), 900);
    EXPECT_EQ(TIMER_GetValue(1), 0);
    EXPECT_EQ(heard(), std::vector<Sound>{}) << "no zero alarm meanwhile";
    PROTOCOL_Init(1);  // the safety dialog acknowledged
    fly(100);
    EXPECT_EQ(TIMER_GetValue(0), 900 + 2100) << "the wait is counted at the next update";
    const std::vector<Sound> want = {{3100, MUSIC_ALARM2, TUNE}};
    EXPECT_EQ(heard(), want);
}

// ---- The inactivity alarm --------------------------------------------------

class Inactivity : public Timers {
protected:
    void SetUp() override
    {
        Timers::SetUp();
        // Set after the base set-up. The value is the idle time in minutes.
        Transmitter.power_alarm = 1;
    }
    // When the inactivity alarm sounded.
    static std::vector<u32> alarms()
    {
        // Keeps only inactivity tunes without a spoken time, so a timer's alarm or an inactivity
        // alarm with words would not be counted.
        std::vector<u32> t;
        for (const Sound &s : heard())
            if (s.music == MUSIC_INACTIVITY_ALARM && s.seconds == TUNE)
                t.push_back(s.t);
        return t;
    }
};

TEST_F(Inactivity, SoundsAfterTheIdleMinutesThenEveryTenSeconds)
{
    stick_percent(EMU_LEFT_V, -100);  // throttle closed, the other sticks centred
    fly(91000);
    // The idle minute runs from the first update at 100 ms, hence 60100, and the repeats follow 10
    // s apart. The flight ends before a fifth one at 100100.
    EXPECT_EQ(alarms(), (std::vector<u32>{60100, 70100, 80100, 90100}));
}

TEST_F(Inactivity, IdleMinutesFollowTheSetting)
{
    Transmitter.power_alarm = 3;
    // Three minutes after the first update is 180100; the flight stops before the first repeat.
    fly(181000);
    EXPECT_EQ(alarms(), (std::vector<u32>{180100}));
}

TEST_F(Inactivity, OffWithPowerAlarmZero)
{
    Transmitter.power_alarm = 0;
    fly(120000);
    EXPECT_EQ(alarms(), std::vector<u32>{});
}

// Any activity seen by one check puts the alarm off by the whole time.
TEST_F(Inactivity, ActivityPutsTheAlarmOffByTheWholeTime)
{
    // EMU_STICK_COUNT stands for no stick and 0 for no button, so each row brings one kind of
    // activity. The throttle rows leave the stick at its new place: there the change counts, not
    // the position.
    const struct {
        const char *what;
        int throttle_from;  // percent
        int throttle_to;
        EmuStick moved;     // for one check, then back to the centre
        unsigned button;    // pressed for one check
    } cases[] = {
        {"throttle opened", -100, -80, EMU_STICK_COUNT, 0},
        {"throttle closed", 0, -20, EMU_STICK_COUNT, 0},
        {"aileron", -100, -100, EMU_RIGHT_H, 0},
        {"rudder", -100, -100, EMU_LEFT_H, 0},
        {"elevator", -100, -100, EMU_RIGHT_V, 0},
        {"a button", -100, -100, EMU_STICK_COUNT, BUT_LEFT},
    };
    for (const auto &c : cases) {
        // Restarts the idle time and empties the record, so neither carries over from the row
        // before.
        TIMER_ResetState();
        HEARD_Clear();
        const u32 start = now();
        stick_percent(EMU_LEFT_V, c.throttle_from);
        fly(50000);
        stick_percent(EMU_LEFT_V, c.throttle_to);
        if (c.moved != EMU_STICK_COUNT)
            stick_percent(c.moved, 20);
        if (c.button)
            press(c.button);
        // One update sees the activity, at start + 50100. The control then goes back, and the full
        // minute from that update gives 110100. The remaining 65 s reach this alarm but not its
        // repeat.
        fly(100);
        if (c.moved != EMU_STICK_COUNT)
            EMU_SetStick(c.moved, EMU_STICK_CENTRE);
        if (c.button)
            release(c.button);
        fly(65000);
        EXPECT_EQ(alarms(), (std::vector<u32>{start + 110100})) << c.what;
    }
}

TEST_F(Inactivity, AHeldButtonKeepsItOff)
{
    press(BUT_ENTER);
    // The press is one single event, so the silence after 90 s shows that holding the button
    // counts as activity at each check. The last check that sees it is at 90000, and the alarm
    // falls on the final update of the next flight.
    fly(90000);
    EXPECT_EQ(alarms(), std::vector<u32>{});
    release(BUT_ENTER);
    fly(60000);
    EXPECT_EQ(alarms(), (std::vector<u32>{now()})) << "a minute after the release";
}

// In modes 2 and 4 the throttle is the left vertical stick; in 1 and 3 the
// right one. The throttle may rest anywhere; every other stick must be
// centred.
TEST_F(Inactivity, TheThrottleMayRestAnywhereTheOtherSticksMustBeCentred)
{
    const struct {
        Mode mode;
        EmuStick stick;
        int percent;
        bool idle;
    } cases[] = {
        {MODE_2, EMU_LEFT_V, 100, true},
        {MODE_4, EMU_LEFT_V, 100, true},
        {MODE_1, EMU_RIGHT_V, 100, true},
        {MODE_3, EMU_RIGHT_V, 100, true},
        {MODE_2, EMU_RIGHT_V, 20, false},
        {MODE_4, EMU_RIGHT_V, -20, false},
        {MODE_1, EMU_LEFT_V, 20, false},
        {MODE_3, EMU_LEFT_V, -20, false},
        {MODE_2, EMU_RIGHT_H, 20, false},
        {MODE_2, EMU_LEFT_H, -20, false},
    };
    for (const auto &c : cases) {
        TIMER_ResetState();
        HEARD_Clear();
        Transmitter.mode = c.mode;
        // Centres the four sticks first, because one left over from the row before would count as
        // activity and hide an alarm.
        for (EmuStick s : {EMU_RIGHT_H, EMU_LEFT_V, EMU_RIGHT_V, EMU_LEFT_H})
            EMU_SetStick(s, EMU_STICK_CENTRE);
        stick_percent(c.stick, c.percent);
        // Long enough for the alarm at 60100 and too short for the repeat at 70100, so an idle row
        // hears exactly one.
        fly(61000);
        EXPECT_EQ(alarms().size(), c.idle ? 1u : 0u) << "mode " << c.mode << " stick " << int{c.stick};
    }
}

// ---- In the main loop ------------------------------------------------------

TEST_F(Sounds, TheSlowPassRunsTheTimers)
{
    TempDir dir;
    dir.write("filesystem/zuvo10/models/model1.ini", "name=Heli\n[timer1]\ntype=countdown\nsrc=GEAR1\ntime=2\n");
    dir.write("filesystem/zuvo10/media/sound.ini", TIMER_SOUNDS);
    fs::current_path(dir.path());
    s32 at_power_off = 0;
    capture_console([&] {
        run_firmware([&] {
            // The branches below act at one exact millisecond each: the gear switch starts the
            // countdown at 1000, and at 4000 the value is read before the power goes off.
            const u32 now = HEADLESS_Now();
            if (now == 1000) {
                EMU_SetSwitch(EMU_SW_GEAR, 1);
                HEARD_ListenAsked();  // the settings loaded have no voice player
            }
            if (now == 4000) {
                at_power_off = TIMER_GetValue(0);
                EMU_SetPowerSwitch(false);
                HEADLESS_InputEvent();
            }
        });
    });
    std::vector<u32> alarms;
    // Picks out the first timer's alarm, so other sounds of the running firmware do not matter.
    for (const Sound &s : heard())
        if (s.music == MUSIC_ALARM1)
            alarms.push_back(s.t);
    ASSERT_EQ(alarms.size(), 1u);
    // Started at the first slow pass after 1 s, so zero about 2 s later.
    EXPECT_GE(alarms[0], 3000u);
    EXPECT_LE(alarms[0], 3200u);
    // At most 3 s have been counted by 4000, so the value stays above 2000 - 3000 = -1000. The
    // upper bound leaves 300 ms for the late start and the age of the last update.
    EXPECT_LT(at_power_off, -700);
    EXPECT_GT(at_power_off, -1000);
}

}  // namespace
