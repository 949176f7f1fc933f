// The emulator's key map, the inputs it moves and the LCD pixel window.
#include <cstring>

#include "buttons.h"
#include "config/tx.h"
#include "harness.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/keys.h"

namespace {

class Keys : public Headless {
protected:
    // A full press and release, so no key stays held. Capitals go out the way a keyboard reports
    // them: 'Q' (81) is sent as text 'Q' with key code 113, which is 'q', and Shift set. Other
    // characters serve as their own code.
    void type(char c)
    {
        bool shift = c >= 'A' && c <= 'Z';
        int code = shift ? c + 32 : c;
        EMU_KeyDown(c, code, shift);
        EMU_KeyUp(c, code);
    }
    // Every control a key can reach, and the power switch.
    static std::vector<int> controls()
    {
        std::vector<int> v{static_cast<int>(EMU_Buttons()), EMU_PowerSwitchOn()};
        for (int s = 0; s < EMU_STICK_COUNT; s++)
            v.push_back(EMU_Stick(static_cast<EmuStick>(s)));
        for (int s = 0; s < EMU_SWITCH_COUNT; s++)
            v.push_back(EMU_Switch(static_cast<EmuSwitch>(s)));
        return v;
    }
    void type_times(char c, int n)
    {
        for (int i = 0; i < n; i++)
            type(c);
    }
};

TEST_F(Keys, PlainQMovesTheLeftVerticalStickInFiveSteps)
{
    // The mode is set before the start positions are applied, because they depend on it.
    Transmitter.mode = MODE_1;
    EMU_WindowCreated();
    CLOCK_ResetWatchdog();  // start positions: mode 1 puts the throttle down, input 2 centred
    std::vector<s32> seen;
    // The first five presses raise the input by 2000 each, from 0 to 10000. The other six show
    // that a stick stops at its end, where a switch would wrap round.
    for (int i = 0; i < 11; i++) {
        type('q');
        seen.push_back(CHAN_ReadInput(2));
    }
    EXPECT_EQ(seen, (std::vector<s32>{2000, 4000, 6000, 8000, 10000, 10000, 10000, 10000, 10000, 10000, 10000}));
    EXPECT_EQ(CHAN_ReadInput(3), -10000);
}

struct StartCase {
    Mode mode;
    s32 inputs[4];
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from Headless.
class StartPositions : public Keys, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartPositions, ThrottleStickStartsDown)
{
    Transmitter.mode = GetParam().mode;
    EMU_WindowCreated();
    CLOCK_ResetWatchdog();
    // Inputs count from 1 and the array from 0, so the -10000 at index 2 in modes 1 and 3 belongs
    // to input 3.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(CHAN_ReadInput(i + 1), GetParam().inputs[i]) << "input " << i + 1;
    EXPECT_EQ(CHAN_ReadInput(5), 0);
    EXPECT_EQ(CHAN_ReadInput(6), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartPositions,
                         ::testing::Values(StartCase{MODE_1, {0, 0, -10000, 0}}, StartCase{MODE_2, {0, -10000, 0, 0}},
                                           StartCase{MODE_3, {0, 0, -10000, 0}}, StartCase{MODE_4, {0, -10000, 0, 0}}));

TEST_F(Keys, StartPositionsAreSetOnlyOnce)
{
    EMU_WindowCreated();
    CLOCK_ResetWatchdog();
    type('r');
    CLOCK_ResetWatchdog();
    // Input 1 starts at 0 in all four modes, so one step gives 2000 whatever the mode. Had the
    // second reset placed the sticks again, this would read 0.
    EXPECT_EQ(CHAN_ReadInput(1), 2000);
}

TEST_F(Keys, ShiftedLettersPressTrimButtons)
{
    EMU_KeyDown('Q', 'q', true);
    EXPECT_EQ(ScanButtons(), BUTTON_Bit(BUT_TRIM_LV_POS));
    EMU_KeyUp('Q', 'q');
    EXPECT_EQ(ScanButtons(), 0u);
    EXPECT_EQ(CHAN_ReadInput(2), -10000) << "a trim key does not move the stick";
}

// The release arrives with text 'y' although the press had 'Y'. Only the key code is the same in
// both, so a release matched by text would leave the trim button stuck.
TEST_F(Keys, ReleasingShiftFirstStillReleasesTheTrimButton)
{
    EMU_KeyDown('Y', 'y', true);
    EXPECT_EQ(ScanButtons(), BUTTON_Bit(BUT_TRIM_R_POS));
    EMU_KeyUp('y', 'y');  // Shift already up
    EXPECT_EQ(ScanButtons(), 0u);
}

struct ButtonKey {
    int code;
    unsigned button;
};

class NavigationKeys : public Keys, public ::testing::WithParamInterface<ButtonKey> {};

TEST_P(NavigationKeys, PressAndRelease)
{
    // Return comes with a carriage return as its text. The other navigation keys have no text, and
    // only the code identifies them.
    int text = GetParam().code == EMU_KEY_RETURN ? '\r' : 0;
    EMU_KeyDown(text, GetParam().code, false);
    EXPECT_EQ(ScanButtons(), BUTTON_Bit(GetParam().button));
    EMU_KeyUp(text, GetParam().code);
    EXPECT_EQ(ScanButtons(), 0u);
    EMU_KeyDown(text, GetParam().code, true);  // Shift does not hide them
    EXPECT_EQ(ScanButtons(), BUTTON_Bit(GetParam().button));
}

INSTANTIATE_TEST_SUITE_P(Map, NavigationKeys,
                         ::testing::Values(ButtonKey{EMU_KEY_LEFT, BUT_LEFT}, ButtonKey{EMU_KEY_RIGHT, BUT_RIGHT},
                                           ButtonKey{EMU_KEY_UP, BUT_UP}, ButtonKey{EMU_KEY_DOWN, BUT_DOWN},
                                           ButtonKey{EMU_KEY_RETURN, BUT_ENTER},
                                           ButtonKey{EMU_KEY_ESCAPE, BUT_EXIT}));

TEST_F(Keys, ReturnIsTheEnterButtonStartUpTestsFor)
{
    EMU_KeyDown('\r', EMU_KEY_RETURN, false);
    // Checks the raw bit number. The NavigationKeys test goes through BUT_ENTER and would still
    // pass if the buttons were renumbered.
    EXPECT_EQ(ScanButtons() & (1u << 16), 1u << 16);
}

TEST_F(Keys, SwitchesStepCyclically)
{
    type_times('z', 1);
    EXPECT_EQ(CHAN_ReadInput(13), -10000);
    EXPECT_EQ(CHAN_ReadInput(14), 10000);
    type('z');
    EXPECT_EQ(CHAN_ReadInput(13), 10000);
    EXPECT_EQ(CHAN_ReadInput(14), -10000);
    // Each press moves on by one, starting from position 0: input 16 comes on first, then 17, then
    // back to 15.
    for (int pos : {1, 2, 0}) {
        type('b');
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(CHAN_ReadInput(15 + i), i == pos ? 10000 : -10000);
    }
    // Position 2 of the group that starts at input 18 is input 20. The sixth press brings the
    // counter back to 0, and input 18 comes on.
    type_times('n', 5);  // the counter runs 0...5: position 5 mod 3
    EXPECT_EQ(CHAN_ReadInput(20), 10000);
    type('n');
    EXPECT_EQ(CHAN_ReadInput(18), 10000);
    type('v');
    EXPECT_EQ(CHAN_ReadInput(12), 10000);
}

TEST_F(Keys, ExactlyOneSwitchPositionReadsOn)
{
    // The count is taken before each press, so the initial state is checked too. Inputs 7 to 20
    // must always show six that are on, however the switches are set.
    for (int presses = 0; presses < 12; presses++) {
        int on = 0;
        for (int ch = 7; ch <= 20; ch++)
            on += CHAN_ReadInput(ch) > 0;
        EXPECT_EQ(on, 6);
        type("zxcvbn"[presses % 6]);
    }
}

TEST_F(Keys, ApostropheAndBackslashTurnThePowerOff)
{
    type('\'');
    EXPECT_FALSE(EMU_PowerSwitchOn());
    // Power has to be on again here, or the backslash check would pass without the key doing
    // anything.
    EMU_SetPowerSwitch(true);
    type('\\');
    EXPECT_FALSE(EMU_PowerSwitchOn());
}

TEST_F(Keys, KnobsAndUnreadControls)
{
    // Step 5 is the middle of the travel and reads 0, so one step up gives 2000 and one step down
    // gives -2000.
    EMU_SetStick(EMU_AUX4, 5);
    EMU_SetStick(EMU_AUX5, 5);
    type('t');
    type('h');
    EXPECT_EQ(CHAN_ReadInput(5), 2000);
    EXPECT_EQ(CHAN_ReadInput(6), -2000);
    type('o');
    type('m');
    EXPECT_EQ(EMU_Stick(EMU_AUX2), 1);
    EXPECT_EQ(EMU_Switch(EMU_SW_HOLD), 1);
    EXPECT_EQ(CHAN_ReadInput(0), 0);
    EXPECT_EQ(CHAN_ReadInput(21), 0);
}

TEST_F(Keys, UnmappedKeysDoNothing)
{
    // Comparing the whole snapshot catches a stray change in a stick, switch, button or the power
    // switch alike.
    const std::vector<int> before = controls();
    type('1');
    type('@');
    EXPECT_EQ(controls(), before);
}

TEST_F(Headless, PixelsOutsideTheScreenAreIgnoredButAdvanceTheCursor)
{
    LCD_Clear(0);
    // Each window row is four pixels wide, but only columns 126 and 127 are visible. The third and
    // fourth pixels are dropped yet still move the cursor, so the fifth starts row 1 at column
    // 126.
    LCD_DrawStart(126, 0, 129, 1, DRAW_NWSE);
    for (int i = 0; i < 8; i++)
        LCD_DrawPixel(1);
    LCD_DrawStop();
    EXPECT_EQ(lcd_picture(124, 0, 4, 3), "..##\n..##\n....\n");
}

TEST_F(Headless, BottomUpWindowLeavesTheScreenAboveRowZero)
{
    LCD_Clear(0);
    LCD_DrawStart(0, 0, 1, 1, DRAW_SWNE);
    for (int i = 0; i < 8; i++)  // rows 1, 0, then u16 wrap-around: ignored
        LCD_DrawPixel(i < 2 ? 1 : (i < 4 ? 0 : 1));
    LCD_DrawStop();
    EXPECT_EQ(lcd_picture(0, 0, 3, 2), "...\n##.\n");
    // Row 63 would be lit if the rows above the top came back in at the bottom.
    EXPECT_FALSE(EMU_LcdPixel(0, 63));
}

TEST_F(Headless, PixelXYSetsTheCursorRow)
{
    LCD_Clear(0);
    LCD_DrawStart(0, 0, LCD_WIDTH - 1, LCD_HEIGHT - 1, DRAW_NWSE);
    LCD_DrawPixelXY(3, 1, 1);
    // Goes back up from row 1, so the plain pixel that follows lands at (1, 0) only if both row
    // and column were set.
    LCD_DrawPixelXY(0, 0, 1);
    LCD_DrawPixel(1);  // continues right of (0, 0)
    EXPECT_EQ(lcd_picture(0, 0, 4, 2), "##..\n...#\n");
}

TEST_F(Headless, ClearedImageIsGrey)
{
    // Even a non-zero argument gives the cleared colour. The image holds three bytes for each
    // pixel, hence the factor in the loop.
    LCD_Clear(1);
    const u8 *image = EMU_LcdImage();
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT * 3; i++)
        ASSERT_EQ(image[i], LCD_PIXEL_CLEAR);
}

}  // namespace
