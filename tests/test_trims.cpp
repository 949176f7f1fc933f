// Trims moved by real button events on the virtual clock: steps, the stops
// at the centre and the ends, the beeps, switch-selected values and the
// trims that act as switches.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "buttons.h"
#include "config/model.h"
#include "config/tx.h"
#include "harness.h"
#include "inputs.h"
#include "mixer.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/sound.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "trims.h"

namespace {

// The default button pair of trim(): tests that name no buttons press these two.
constexpr unsigned UP = BUT_TRIM_LV_POS;
constexpr unsigned DOWN = BUT_TRIM_LV_NEG;
// Input sources are numbered from 1, so the first channel follows the last input and CH1 + 1 is
// the second channel.
constexpr unsigned CH1 = NUM_INPUTS + 1;  // source of output channel 1
// Full deflection: what a trim acting as a switch delivers, and what the raw switch positions hold
// in the selection test.
constexpr s32 ON = 10000;
constexpr s32 OFF = -10000;

// Runs each test on the headless emulator with its virtual clock. A typical test fills a trim,
// registers the buttons, then alternates button changes with scans, because a press or release
// takes effect when a scan sees it.
class Trims : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        MIXER_Init();
        // The beep test relies on this level: 7 here is heard as a tone volume of 70.
        Transmitter.volume = 7;
    }


    // Fills the trim in place and returns it so that the caller can set `value` or `sw`, which are
    // left as they were. New button numbers take effect at the next MIXER_RegisterTrimButtons().
    static Trim &trim(unsigned i, u8 src, u8 step, u8 pos = UP, u8 neg = DOWN)
    {
        Trim &t = Model.trims[i];
        t.src = src;
        t.step = step;
        t.pos = pos;
        t.neg = neg;
        return t;
    }

    // The main loop scans once per pass; here once per millisecond.
    void scan_for(u32 ms)
    {
        // The scan comes before the clock moves, so a button changed just before the call is seen
        // at the current time, not a millisecond later.
        for (u32 i = 0; i < ms; i++) {
            BUTTON_Handler();
            run_ms(1);
        }
    }

    // Takes two milliseconds: one scan sees the press and the next sees the release. Without the
    // second scan a following tap of the same button would look like one long hold.
    void tap(unsigned button)
    {
        press(button);
        scan_for(1);
        release(button);
        scan_for(1);
    }

    // The press is seen at `at`.
    void tap_at(unsigned button, u32 at)
    {
        // The subtraction below is unsigned, so a time already past would wrap round to a wait of
        // weeks.
        ASSERT_LE(HEADLESS_Now(), at);
        scan_for(at - HEADLESS_Now());
        tap(button);
    }


    // Reads the value picked by the trim's selecting switch, which is value[0] when no switch is
    // set.
    static s8 active(unsigned i) { return *MIXER_GetTrim(i); }
};

// Below step 100 the first press moves about a tenth of the step, at least 1, and the repeat adds
// the remaining nine tenths, cut to whole numbers: step 25 gives 2, then 2 + 22 = 24. From 100 on
// both events move by step - 90, at most 100: step 150 gives 60, then 120 held at 100.
TEST_F(Trims, PressAndRepeatMoveByTheStep)
{
    struct Case {
        u8 step;
        s8 start;
        s8 after_press;
        s8 after_repeat;  // the first held-button repeat
    };
    const Case cases[] = {
        {1, 0, 1, 10},    {10, 0, 1, 10},        {11, 0, 1, 10},    {25, 0, 2, 24},
        {89, 0, 8, 88},   {99, 0, 9, 98},        {100, -100, -90, -80}, {150, 0, 60, 100},
        {190, 0, 100, 100},
        // No switch mode: moves like the largest step.
        {195, 0, 100, 100}, {255, -100, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step));
        // The model lives on between cases, so the start value is set anew each time.
        trim(0, INP_AILERON, c.step).value[0] = c.start;
        MIXER_RegisterTrimButtons();
        press(UP);
        scan_for(1);
        EXPECT_EQ(active(0), c.after_press);
        // Together with the scan above, the last scan falls 501 ms after the press, late enough
        // for the first repeat.
        scan_for(501);
        EXPECT_EQ(active(0), c.after_repeat);
        release(UP);
        // Lets the handler see the release, so that the next case begins with a new press.
        scan_for(1);
    }
}

// A repeat that would pass the centre lands on it instead. From 5 with step 1 the press gives 4,
// the repeat would give 4 - 9 = -5, and the trim stops at 0. Only a new press goes on, to -1. At
// the ends a new press has nowhere to go and leaves 100 or -100.
TEST_F(Trims, HeldButtonStopsAtCentreAndEndsUntilPressedAgain)
{
    struct Case {
        u8 step;
        s8 start;
        unsigned button;
        s8 stop;
        s8 after_new_press;
    };
    const Case cases[] = {
        {1, 5, DOWN, 0, -1},
        {1, -5, UP, 0, 1},
        {25, 95, UP, 100, 100},
        {25, -95, DOWN, -100, -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.start));
        trim(0, INP_AILERON, c.step).value[0] = c.start;
        MIXER_RegisterTrimButtons();
        press(c.button);
        // Covers the press and the first repeat, which is enough to reach the stop in each case.
        scan_for(502);
        EXPECT_EQ(active(0), c.stop);
        // No more repeats, so no more beeps either.
        u32 beeps = EMU_LastTone().starts;
        scan_for(1000);
        EXPECT_EQ(active(0), c.stop);
        EXPECT_EQ(EMU_LastTone().starts, beeps);
        release(c.button);
        scan_for(1);
        tap(c.button);
        EXPECT_EQ(active(0), c.after_new_press);
    }
}

// Reaching 0 sounds 3951. When a press moves by less than 9, the pitch is 1300 away from the
// centre and 1000 towards it. For larger moves it is 1000 plus ten times the distance from the
// centre: 9 gives 1090, 40 gives 1400 on either side, 100 gives 2000. A press against the end
// still beeps.
TEST_F(Trims, BeepPitchTellsDirectionAndDistance)
{
    struct Case {
        u8 step;
        s8 start;
        unsigned button;
        s8 value;
        unsigned freq;
    };
    const Case cases[] = {
        {1, 0, UP, 1, 1300},        {1, 0, DOWN, -1, 1300},    {1, 5, DOWN, 4, 1000},
        {1, -5, UP, -4, 1000},      {1, 1, DOWN, 0, 3951},     {1, 100, UP, 100, 1300},
        {89, 0, UP, 8, 1300},       {90, 0, UP, 9, 1090},      {150, 70, UP, 100, 2000},
        {150, 100, DOWN, 40, 1400}, {150, -100, UP, -40, 1400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step) << " from " << int(c.start));
        trim(0, INP_AILERON, c.step).value[0] = c.start;
        MIXER_RegisterTrimButtons();
        // Beeps within 150 ms of the last one are dropped, so the previous case must be well past
        // before this tap.
        scan_for(200);
        // The counter runs on through all cases, so the test compares its growth.
        u32 beeps = EMU_LastTone().starts;
        tap(c.button);
        EXPECT_EQ(active(0), c.value);
        EmuTone tone = EMU_LastTone();
        EXPECT_EQ(tone.starts, beeps + 1);
        EXPECT_EQ(tone.freq, c.freq);
        EXPECT_EQ(tone.volume, 70u);
        EXPECT_EQ(tone.msec, 100u);
    }
}

// The trim moves on each tap whether or not a beep sounds, so value and beep count are checked
// separately.
TEST_F(Trims, CentreBeepsEveryTimeOtherBeepsWaitMoreThan150ms)
{
    trim(0, INP_AILERON, 1);
    MIXER_RegisterTrimButtons();
    const u32 t0 = 1000;
    struct Step {
        u32 at;
        unsigned button;
        s8 value;
        u32 beeps;
        unsigned freq;
    };
    // A centre beep does not restart the wait. The tap at t0 + 151 sounds although the centre
    // beeped at t0 + 60, because the last other beep was at t0. At t0 + 301 exactly 150 ms have
    // passed, which is too few; at t0 + 303 it is 152 and the beep comes. Where no beep sounds,
    // the frequency stays that of the one before.
    const Step steps[] = {
        {t0, UP, 1, 1, 1300},        {t0 + 20, DOWN, 0, 2, 3951}, {t0 + 40, UP, 1, 2, 3951},
        {t0 + 60, DOWN, 0, 3, 3951}, {t0 + 151, UP, 1, 4, 1300},  {t0 + 301, UP, 2, 4, 1300},
        {t0 + 303, DOWN, 1, 5, 1000},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.at);
        tap_at(s.button, s.at);
        EXPECT_EQ(active(0), s.value);
        EXPECT_EQ(EMU_LastTone().starts, s.beeps);
        EXPECT_EQ(EMU_LastTone().freq, s.freq);
    }
}

// Each switch position has its own value, and taps change the selected one. The second round
// returns to each position to show that its value was kept: position 0 goes on from 300 to 400.
TEST_F(Trims, FlightModeSwitchHoldsThreeValues)
{
    trim(0, INP_AILERON, 10).sw = INP_FMOD0;
    MIXER_RegisterTrimButtons();
    struct Step {
        int fmode;
        unsigned button;
        int taps;
        s32 applied;
    };
    const Step steps[] = {
        {0, UP, 3, 300}, {1, DOWN, 2, -200}, {2, UP, 1, 100},
        {0, UP, 1, 400}, {1, DOWN, 0, -200}, {2, DOWN, 0, 100},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "FMODE" << s.fmode);
        EMU_SetSwitch(EMU_SW_FMOD, s.fmode);
        // Rows with no taps run no scan, so without this they would still read through the
        // previous switch position.
        MIXER_UpdateRawInputs();
        for (int i = 0; i < s.taps; i++)
            tap(s.button);
        EXPECT_EQ(get_trim(INP_AILERON), s.applied);
    }
    // The three elements beyond the switch's positions must stay untouched.
    const s8 expected[NUM_TRIM_ELEMS] = {4, -2, 1, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), Model.trims[0].value));
}

// The index of the chosen value is the distance of the active position from the source in `sw`,
// counted within that one switch. If no position is active, the first value is used. An inverted
// source looks for a position that is off instead.
TEST_F(Trims, SelectingSwitchReadsOnlyItsOwnPositions)
{
    struct Case {
        const char *what;
        u8 sw;
        // Pairs of source and raw value; sources not listed read 0.
        std::vector<std::pair<int, s32>> raw_values;
        u32 ignore_src;
        unsigned index;
    };
    const Case cases[] = {
        {"GEAR1 on", INP_GEAR0, {{INP_GEAR0, OFF}, {INP_GEAR1, ON}}, 0, 1},
        {"MIX0 is no third GEAR position", INP_GEAR0,
         {{INP_GEAR0, OFF}, {INP_GEAR1, OFF}, {INP_MIX0, ON}}, 0, 0},
        {"from FMODE1: FMODE2", INP_FMOD1, {{INP_FMOD2, ON}}, 0, 1},
        {"from FMODE1: Ch1 is no position", INP_FMOD1, {{INP_FMOD0, ON}, {CH1, ON}}, 0, 0},
        {"inverted: !FMODE1 on", SRC_INVERTED | INP_FMOD0, {{INP_FMOD0, ON}, {INP_FMOD1, OFF}}, 0, 1},
        {"inverted: !FMODE0 on", SRC_INVERTED | INP_FMOD0, {{INP_FMOD0, OFF}, {INP_FMOD1, ON}}, 0, 0},
        {"absent MIX2", INP_MIX0, {{INP_MIX0, OFF}, {INP_MIX1, OFF}, {INP_MIX2, ON}}, 1u << INP_MIX2, 0},
        {"present MIX2", INP_MIX0, {{INP_MIX0, OFF}, {INP_MIX1, OFF}, {INP_MIX2, ON}}, 0, 2},
        {"a channel is one position", CH1, {{CH1, OFF}, {CH1 + 1, ON}}, 0, 0},
        {"last source", NUM_SOURCES - 1, {{NUM_SOURCES - 1, OFF}}, 0, 0},
        {"no source", 0xff, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case set, since a position left on could select the wrong
        // value.
        for (auto &r : raw)
            r = 0;
        for (auto [src, value] : c.raw_values)
            raw[src] = value;
        Transmitter.ignore_src = c.ignore_src;
        Model.trims[0].sw = c.sw;
        // MIXER_GetTrim() points into the trim's own array, so the difference of the pointers is
        // the chosen index.
        EXPECT_EQ(MIXER_GetTrim(0) - Model.trims[0].value, static_cast<std::ptrdiff_t>(c.index));
    }
}

// On/off takes its state from which button was pressed, toggle flips on either button, momentary
// is on while either is held, and three-position returns to 0 on release.
TEST_F(Trims, SwitchModesFollowTheirButtons)
{
    enum Action { PRESS, RELEASE };
    struct Step {
        Action action;
        unsigned button;
        s32 value;
    };
    struct Case {
        u8 mode;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {TRIM_ONOFF,
         {{PRESS, UP, ON}, {RELEASE, UP, ON}, {PRESS, DOWN, OFF}, {RELEASE, DOWN, OFF}, {PRESS, DOWN, OFF}}},
        // Anything but off counts as on, so the first press turns it off.
        {TRIM_TOGGLE,
         {{PRESS, UP, OFF}, {RELEASE, UP, OFF}, {PRESS, DOWN, ON}, {RELEASE, DOWN, ON}, {PRESS, UP, OFF}}},
        {TRIM_MOMENTARY, {{PRESS, UP, ON}, {RELEASE, UP, OFF}, {PRESS, DOWN, ON}, {RELEASE, DOWN, OFF}}},
        {TRIM_3POS, {{PRESS, UP, ON}, {RELEASE, UP, 0}, {PRESS, DOWN, OFF}, {RELEASE, DOWN, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        trim(0, CH1, c.mode).value[0] = 0;
        MIXER_RegisterTrimButtons();
        for (const Step &s : c.steps) {
            if (s.action == PRESS) {
                press(s.button);
                scan_for(700);  // the repeats change nothing
            } else {
                release(s.button);
                scan_for(1);
            }
            EXPECT_EQ(get_trim(CH1), s.value);
        }
        // Some cases end with a button still held. It must be released and scanned before the next
        // mode takes over the same pair.
        EMU_SetButtons(0);
        scan_for(1);
    }
    // None of the presses in any switch mode made a sound.
    EXPECT_EQ(EMU_LastTone().starts, 0u);
}

// Channel numbers start at 0 here, so channel 0 is the one whose source is CH1. Released, a
// momentary trim pulls it to the low end, not to the centre.
TEST_F(Trims, MomentaryTrimDrivesItsChannel)
{
    trim(0, CH1, TRIM_MOMENTARY);
    MIXER_RegisterTrimButtons();
    press(UP);
    scan_for(1);
    EXPECT_EQ(MIXER_GetChannel(0, APPLY_ALL), 10000);
    release(UP);
    scan_for(1);
    EXPECT_EQ(MIXER_GetChannel(0, APPLY_ALL), -10000);
}

// Trims 0 and 1 share a source. The buttons of trim 1 still move its own value from 7 to 8, but
// the source gets the 5 of trim 0, which is 500 at this step.
TEST_F(Trims, FirstTrimOfASourceApplies)
{
    trim(0, CH1, 10).value[0] = 5;
    trim(1, CH1, 10, BUT_TRIM_RV_POS, BUT_TRIM_RV_NEG).value[0] = 7;
    trim(2, CH1 + 1, 10, BUT_TRIM_LH_POS, BUT_TRIM_LH_NEG).value[0] = 3;
    Model.trims[3].value[0] = 9;  // unused: source 0
    MIXER_RegisterTrimButtons();
    tap(BUT_TRIM_RV_POS);
    EXPECT_EQ(Model.trims[1].value[0], 8);
    EXPECT_EQ(get_trim(CH1), 500);
    EXPECT_EQ(get_trim(CH1 + 1), 300);
    EXPECT_EQ(get_trim(CH1 + 2), 0);
    // Source 0 means no source, so the 9 stored in trim 3 must not show up under it.
    EXPECT_EQ(get_trim(0), 0);
    EXPECT_EQ(MIXER_SourceHasTrim(CH1 + 1), 1u);
    EXPECT_EQ(MIXER_SourceHasTrim(CH1 + 2), 0u);
    EXPECT_EQ(MIXER_SourceHasTrim(0), 0u);
}

// A source of 1 to 4 names a stick, and the stick mode decides which input that stick moves: stick
// 2 is the elevator in mode 1 and the throttle in mode 2. A mode outside 1 to 4, here 7, gives the
// mode 1 result.
TEST_F(Trims, StickTrimFollowsItsStickUnderTheStickMode)
{
    struct Case {
        unsigned mode;
        u8 stick;
        unsigned input;
    };
    const Case cases[] = {
        {1, 2, INP_ELEVATOR}, {2, 2, INP_THROTTLE}, {3, 2, INP_ELEVATOR}, {4, 2, INP_THROTTLE},
        {1, 1, INP_AILERON},  {3, 1, INP_RUDDER},   {4, 4, INP_AILERON},  {2, 3, INP_ELEVATOR},
        {7, 2, INP_ELEVATOR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " stick " << int(c.stick));
        Transmitter.mode = static_cast<Mode>(c.mode);
        trim(0, c.stick, 10).value[0] = 10;
        // All four inputs are checked, so a trim that also reached a second input would fail.
        for (unsigned input = INP_AILERON; input <= INP_RUDDER; input++) {
            EXPECT_EQ(get_trim(input), input == c.input ? 1000 : 0) << "input " << input;
            EXPECT_EQ(MIXER_SourceHasTrim(input), input == c.input ? 1u : 0u) << "input " << input;
        }
    }
}

// Below step 10 a unit of the value is worth ten times the step: -3 at step 5 gives -150. From 10
// on a unit is worth 100, switch modes included. Step 0 therefore gives 0 whatever the value.
TEST_F(Trims, ValueUnitsFollowTheStep)
{
    struct Case {
        u8 step;
        s8 value;
        s32 expected;
    };
    const Case cases[] = {
        {1, 1, 10},        {5, -3, -150},   {9, 100, 9000},
        {10, 1, 100},      {150, 100, 10000}, {TRIM_MOMENTARY, -100, -10000},
        {255, -100, -10000}, {0, 50, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step));
        trim(0, INP_AILERON, c.step).value[0] = c.value;
        EXPECT_EQ(MIXER_GetTrimValue(0), c.expected);
    }
    EXPECT_EQ(MIXER_GetTrimValue(-1), 0);
    EXPECT_EQ(MIXER_GetTrimValue(NUM_TRIMS), 0);
    // Out of range a trim reads as 0 and writing it touches no trim.
    *MIXER_GetTrim(NUM_TRIMS) = 50;
    EXPECT_EQ(*MIXER_GetTrim(NUM_TRIMS), 0);
    EXPECT_EQ(*MIXER_GetTrim(~0u), 0);
    // The last trim sits next to the index just written, so it would show a write that slipped.
    EXPECT_EQ(Model.trims[NUM_TRIMS - 1].value[0], 0);
}

// After the second call the old button must do nothing and the new one must work, which a handler
// that merely added buttons would fail.
TEST_F(Trims, RegisteringAgainReplacesTheButtons)
{
    trim(0, INP_AILERON, 1, BUT_TRIM_LV_POS);
    MIXER_RegisterTrimButtons();
    Model.trims[0].pos = BUT_TRIM_RV_POS;
    MIXER_RegisterTrimButtons();
    tap(BUT_TRIM_LV_POS);
    EXPECT_EQ(active(0), 0);
    tap(BUT_TRIM_RV_POS);
    EXPECT_EQ(active(0), 1);
}

// Numbers past the last button must neither match a held button nor be used as a bit position,
// even with all buttons down.
TEST_F(Trims, StoredButtonNumbersBeyondTheButtonsAreNone)
{
    trim(0, INP_AILERON, 1, 33, 200);
    trim(1, CH1, TRIM_ONOFF, BUT_LAST, 255);
    MIXER_RegisterTrimButtons();
    EMU_SetButtons(~0u);
    scan_for(700);
    EMU_SetButtons(0);
    scan_for(1);
    MIXER_UpdateTrim(~0u, BUTTON_PRESS, nullptr);
    EXPECT_EQ(active(0), 0);
    EXPECT_EQ(active(1), 0);

    // With one real button number the same mask does move the trim, so the zeros above are not due
    // to presses that never arrived.
    Model.trims[0].pos = BUT_EXIT;
    MIXER_RegisterTrimButtons();
    EMU_SetButtons(~0u);
    scan_for(1);
    EXPECT_EQ(active(0), 1);
}

}  // namespace
