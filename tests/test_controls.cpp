// The emulated sticks as analog controls: exact values, the key positions
// stepped from them, and the window's pads under each stick mode.
#include <array>

#include "config/tx.h"
#include "harness.h"
#include "inputs.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/keys.h"

namespace {

// Input values the firmware reads, in logical order: AIL, ELE, THR, RUD.
using Logical = std::array<s32, 4>;

Logical logical_inputs()
{
    Logical v{};
    for (int i = 0; i < 4; i++)
        v[static_cast<std::size_t>(i)] = EMU_Input(static_cast<int>(MIXER_MapChannel(static_cast<unsigned>(INP_AILERON + i))));
    return v;
}

void type(char c)
{
    EMU_KeyDown(c, c, false);
    EMU_KeyUp(c, c);
}

constexpr int PAD = 101;  // 100 pixel steps: one pixel is 200

TEST_F(Headless, SticksHoldAnyValueWithinHundredPercent)
{
    const struct {
        s32 set, read;
    } cases[] = {{3700, 3700}, {-1, -1}, {10000, 10000}, {12345, 10000}, {-20000, -10000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        EMU_SetStickValue(EMU_AUX4, c.set);
        EXPECT_EQ(EMU_StickValue(EMU_AUX4), c.read);
        EXPECT_EQ(EMU_Input(INP_AUX4), c.read);
    }
}

TEST_F(Headless, KeysStepFromTheNearestKeyPosition)
{
    const struct {
        s32 from;
        char key;
        s32 to;
    } cases[] = {
        {3700, 'q', 6000},    // nearest 4000
        {3000, 'q', 6000},    // halfway: the upper position
        {-5000, 'a', -6000},  // halfway: -4000, one down
        {-999, 'a', -2000},   // nearest the centre
        {500, 'q', 2000},
        {9900, 'q', 10000},   // held at the end
        {-9100, 'a', -10000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        EMU_SetStickValue(EMU_LEFT_V, c.from);
        type(c.key);
        EXPECT_EQ(EMU_StickValue(EMU_LEFT_V), c.to);
    }
}

TEST_F(Headless, PadPixelsSpanTheStickFromEdgeToEdge)
{
    const struct {
        int offset, length;
        bool vertical;
        s32 value;
    } cases[] = {
        {0, PAD, false, -10000}, {100, PAD, false, 10000}, {50, PAD, false, 0},   {75, PAD, false, 5000},
        {0, PAD, true, 10000},   {100, PAD, true, -10000}, {25, PAD, true, 5000}, {-7, PAD, false, -10000},
        {400, PAD, true, -10000}, {1, 3, false, 0},        {0, 1, false, 0},      {5, 0, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " of " << c.length << (c.vertical ? " up" : " across"));
        EXPECT_EQ(EMU_PadValue(c.offset, c.length, c.vertical), c.value);
    }
}

// The left pad dragged to (75, 25), the right one to (10, 90), then both let
// go: the throttle of the stick mode stays, every other axis springs back.
TEST_F(Headless, PadsDriveTheInputsOfTheStickModeAndAllButTheThrottleSpringBack)
{
    const struct {
        Mode mode;
        Logical dragged, released;
    } cases[] = {
        {MODE_1, {-8000, 5000, -8000, 5000}, {0, 0, -8000, 0}},
        {MODE_2, {-8000, -8000, 5000, 5000}, {0, 0, 5000, 0}},
        {MODE_3, {5000, 5000, -8000, -8000}, {0, 0, -8000, 0}},
        {MODE_4, {5000, -8000, 5000, -8000}, {0, 0, 5000, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Transmitter.mode = c.mode;
        EMU_DragPad(EMU_PAD_LEFT, 75, 25, PAD);
        EMU_DragPad(EMU_PAD_RIGHT, 10, 90, PAD);
        EXPECT_EQ(logical_inputs(), c.dragged);
        EMU_ReleasePad(EMU_PAD_LEFT);
        EMU_ReleasePad(EMU_PAD_RIGHT);
        EXPECT_EQ(logical_inputs(), c.released);
    }
}

TEST_F(Headless, OnlyTheThrottleAxisAndTheKnobsStayPut)
{
    const struct {
        Mode mode;
        EmuStick throttle;
    } cases[] = {{MODE_1, EMU_RIGHT_V}, {MODE_2, EMU_LEFT_V}, {MODE_3, EMU_RIGHT_V}, {MODE_4, EMU_LEFT_V}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Transmitter.mode = c.mode;
        EXPECT_EQ(EMU_StickOfInput(INP_THROTTLE), c.throttle);
        for (int s = 0; s < EMU_STICK_COUNT; s++) {
            const auto stick = static_cast<EmuStick>(s);
            EXPECT_EQ(EMU_StickSelfCentres(stick), s <= EMU_LEFT_H && stick != c.throttle) << "stick " << s;
        }
    }
    EXPECT_EQ(EMU_StickOfInput(INP_AUX5), EMU_AUX5);
    EXPECT_EQ(EMU_StickOfInput(INP_RUD_DR0), EMU_STICK_COUNT);
}

// A key moves a stick the mouse left off a key position from the nearest one.
TEST_F(Headless, AKeyAfterADragStepsFromWhereThePadLeftTheStick)
{
    Transmitter.mode = MODE_2;
    EMU_DragPad(EMU_PAD_LEFT, 50, 33, PAD);  // throttle 3400
    EMU_ReleasePad(EMU_PAD_LEFT);
    type('q');
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_V), 6000);
    type('a');
    type('a');
    EXPECT_EQ(EMU_StickValue(EMU_LEFT_V), 2000);
}

TEST_F(Headless, SwitchesReadTheirPositionFromTheCounter)
{
    const struct {
        EmuSwitch sw;
        int positions;
    } cases[] = {{EMU_SW_GEAR, 2}, {EMU_SW_MIX, 3}, {EMU_SW_FMOD, 3}, {EMU_SW_HOLD, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sw);
        EXPECT_EQ(EMU_SwitchPositions(c.sw), c.positions);
        for (int counter = 0; counter < EMU_SWITCH_STEPS; counter++) {
            EMU_SetSwitch(c.sw, counter);
            EXPECT_EQ(EMU_SwitchPosition(c.sw), counter % c.positions);
        }
    }
}

}  // namespace
