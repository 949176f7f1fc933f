// The pages' dialogs on the headless face: where each one stands and what
// it says, the buttons it takes, and what its answers do to the protocol,
// the model and the timers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/model.h"
#include "config/model_record.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "inputs.h"
#include "page_fixture.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "target/common/emu/emulator.h"
#include "timer.h"

namespace {

// Opens the dialogs of the 128x64 pages on an emulated radio and checks their text, pixels,
// buttons and effects. The fixture starts the radio and answers its startup dialogs first, because
// an open dialog takes the buttons and blocks page changes. A test then opens a dialog directly,
// or sets up the protocol state and waits for the main loop to bring the dialog up. Results are
// read back from the object list, the LCD picture, Model and the protocol. The helpers look at the
// shared objDIALOG, so they describe whichever dialog is open at that moment.
constexpr int TRAINER = 2;  // advanced mixer, ZOZE

// The description is built in a local buffer and returned as a string, so callers can keep it
// after the object is gone or has changed.
std::string describe(guiObject_t *obj)
{
    char buf[160];
    GUI_DescribeObject(obj, buf, sizeof buf);
    return buf;
}

// The objects the dialog brought: its buttons.
std::vector<std::string> dialog_buttons()
{
    std::vector<std::string> out;
    // The walk starts behind the dialog, so the dialog itself is left out. It relies on the
    // buttons being linked after it and on no other object following them. With no dialog the list
    // stays empty.
    for (guiObject_t *obj = objDIALOG ? objDIALOG->next : nullptr; obj; obj = obj->next)
        out.push_back(describe(obj));
    return out;
}

// An empty result stands for "no dialog open", which lets a test compare with "" instead of asking
// for visibility separately. Both conditions are needed because the text is read through
// objDIALOG.
std::string dialog_text()
{
    return PAGE_DialogVisible() && objDIALOG ? GUI_DialogText(objDIALOG) : "";
}

class PageDialogs : public PageTest {
protected:
    // Model `model` loaded, the radio's own dialogs answered.
    void power_on(int model = TRAINER)
    {
        // The radio must be running before the model is loaded. Dialogs raised by either step are
        // answered in the loop below, one ENTER at a time, until none is visible.
        start();
        load_model(model);
        while (PAGE_DialogVisible())
            tap(BUT_ENTER);
    }
    void open_timers()
    {
        PAGE_PushByID(PAGEID_TIMER, 0);
        wait(100);
        // A failed ASSERT leaves only this helper, not the test that called it. The wait before it
        // gives the main loop time to run with the new page.
        ASSERT_EQ(PAGE_GetID(), PAGEID_TIMER);
    }
};

// ---- Each dialog on screen ---------------------------------------------------------

const char *missing_one[TX_MODULE_SLOTS] = {nullptr, "A7105", nullptr, nullptr, nullptr};
// The index is the module slot, and a null entry means that nothing is missing there. With two
// names the dialog shows the first and adds "...", here "CYRF6936 ...".
const char *missing_two[TX_MODULE_SLOTS] = {"CYRF6936", nullptr, "CC2500", nullptr, nullptr};
// The last slot is named ahead of the others: the expected text is "MultiMod ...", although
// CYRF6936 comes first in the array.
const char *missing_switch[TX_MODULE_SLOTS] = {"CYRF6936", nullptr, nullptr, nullptr, "MultiMod"};

// One dialog with everything expected of it. The opener is a plain function pointer, so a lambda
// used here must not capture; arguments such as a timer index are written inside its body.
struct DialogCase {
    const char *name;
    void (*open)();
    const char *text;
    unsigned x, y, w, h;
    // Descriptions in the order in which the buttons follow the dialog in the object list. A "*"
    // marks the selected one, so this also fixes the default answer.
    std::vector<std::string> buttons;  // the last one selected
};

// Joins the fixture's helpers with the case table, so that the one test body below runs for each
// entry on a freshly set up fixture.
class DialogOnScreen : public PageDialogs, public ::testing::WithParamInterface<DialogCase> {};

// Two rounded outlines, radius 3: the box and the box one pixel inside.
const std::string TOP_LEFT = rows({
    "..####",
    ".#.###",
    "#.#...",
    "##....",
    "##....",
    "##....",
});
// The top left corner turned by 180 degrees. A dialog at 5,5 of 118x54 has this 6x6 piece at x
// 5+118-6 = 117 and y 5+54-6 = 53.
const std::string BOTTOM_RIGHT = rows({
    "....##",
    "....##",
    "....##",
    "...#.#",
    "###.#.",
    "####..",
});

// As the object description writes a text: line ends as "\\n".
std::string one_line(const std::string &text)
{
    // Expected texts are kept with real line ends, as the dialog stores them. Only the comparison
    // with an object description needs the two characters backslash and n in their place.
    std::string out;
    for (char ch : text)
        out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return out;
}

// Compares a dialog in four ways: its raw text, its described position and size, two opposite
// corners on the LCD, and its buttons with the selection.
TEST_P(DialogOnScreen, FrameTextAndButtons)
{
    const DialogCase &c = GetParam();
    power_on();
    c.open();
    // Opening a dialog only sets up its objects as far as this test relies on it; the wait lets
    // the main loop draw them before the LCD is read.
    wait(100);
    ASSERT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(dialog_text(), c.text);
    // For the case GivenText this builds "Dialog 5,5 118x54 M " followed by the text on one line,
    // so position, size and text are checked in a single comparison.
    EXPECT_EQ(describe(objDIALOG), "Dialog " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                                       std::to_string(c.w) + "x" + std::to_string(c.h) + " M " + one_line(c.text));
    EXPECT_EQ(lcd_picture(c.x, c.y, 6, 6), TOP_LEFT);
    // The corner is found from the expected width and height, so a box drawn in another size fails
    // here even if its top left corner is right.
    EXPECT_EQ(lcd_picture(c.x + c.w - 6, c.y + c.h - 6, 6, 6), BOTTOM_RIGHT);
    EXPECT_EQ(dialog_buttons(), c.buttons);
}

// The warnings share one box and a single Ok, while the two questions use a larger box and start
// on Cancel, so a hasty ENTER changes nothing. Timer indices count from 0 and the text from 1:
// index 2 is shown as "permanent timer 3". The final lambda turns the case name into the test
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DialogOnScreen,
    ::testing::Values(
        DialogCase{"LowBattery", PAGE_ShowLowBattDialog, "Battery too low,\ncan't save!", 5, 5, 118, 54,
                   {"Button 45,41 37x15 *ST Ok"}},
        DialogCase{"InvalidModule", PAGE_ShowInvalidModule, "Bad/missing\nprotocol modules!", 5, 5, 118, 54,
                   {"Button 45,41 37x15 *ST Ok"}},
        DialogCase{"GivenText", [] { PAGE_ShowWarning("Title", "Any\ntext"); }, "Any\ntext", 5, 5, 118, 54,
                   {"Button 45,41 37x15 *ST Ok"}},
        DialogCase{"OneMissingModule", [] { PAGE_ShowModuleDialog(missing_one); }, "Missing Modules:\n A7105", 5,
                   5, 118, 54, {"Button 45,41 37x15 *ST Ok"}},
        DialogCase{"TwoMissingModules", [] { PAGE_ShowModuleDialog(missing_two); },
                   "Missing Modules:\n CYRF6936 ...", 5, 5, 118, 54, {"Button 45,41 37x15 *ST Ok"}},
        DialogCase{"MissingSwitch", [] { PAGE_ShowModuleDialog(missing_switch); },
                   "Missing Modules:\n MultiMod ...", 5, 5, 118, 54, {"Button 45,41 37x15 *ST Ok"}},
        DialogCase{"StandardMixerReset", [] { PAGE_ShowInvalidStandardMixerDialog(nullptr); },
                   "Model needs reset\nfor standard mixer", 2, 2, 124, 60,
                   {"Button 26,44 37x15 ST Ok", "Button 65,44 37x15 *ST Cancel"}},
        DialogCase{"PermanentTimerReset", [] { PAGE_ShowResetPermTimerDialog(nullptr, 2); },
                   "Do you really want\nto reset the\n permanent timer 3?", 2, 2, 124, 60,
                   {"Button 26,44 37x15 ST Ok", "Button 65,44 37x15 *ST Cancel"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PageDialogs, WholeDialogOfTheLowBatteryWarning)
{
    power_on();
    PAGE_ShowLowBattDialog();
    wait(100);
    // The picture starts at the dialog's corner, not at the LCD's. The button described at 45,41
    // therefore begins in column 40 of row 36, and being selected it is drawn dark with light
    // letters.
    EXPECT_EQ(lcd_picture(5, 5, 118, 54), rows({
        "..##################################################################################################################..",
        ".#.################################################################################################################.#.",
        "#.#................................................................................................................#.#",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##........####........#....#.......................#.................##.............................................##",
        "##........#...#.......#....#.......................#..................#.............................................##",
        "##........####...###.###..###...##..#.#..#..#.....###...##...##.......#...##..#...#.................................##",
        "##........#...#.#..#..#....#...#.##.##.#.#..#......#...#..#.#..#......#..#..#.#.#.#.................................##",
        "##........#...#.#..#..#.#..#.#.##...#....#..#......#.#.#..#.#..#......#..#..#.#.#.#.##..............................##",
        "##........####...###...#....#...###.#.....###.......#...##...##......###..##...#.#...#..............................##",
        "##.......................................#..#........................................#..............................##",
        "##........................................##........................................#...............................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##.......................#..#...........................#...........................................................##",
        "##.......................#..#...........................#...........................................................##",
        "##.........###..###.###..#.###.......###..###.#..#..##..#...........................................................##",
        "##........#....#..#.#..#....#.......##...#..#.#..#.#.##.#...........................................................##",
        "##........#....#..#.#..#....#.#.......##.#..#..##..##...............................................................##",
        "##.........###..###.#..#.....#......###...###..##...###.#...........................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##..................................................................................................................##",
        "##........................................#################################.........................................##",
        "##.......................................###################################........................................##",
        "##......................................#####################################.......................................##",
        "##......................................#####################################.......................................##",
        "##......................................#####################################.......................................##",
        "##......................................###############...##.################.......................................##",
        "##......................................##############.###.#.################.......................................##",
        "##......................................##############.###.#.#.##############.......................................##",
        "##......................................##############.###.#..###############.......................................##",
        "##......................................##############.###.#.#.##############.......................................##",
        "##......................................###############...##.##.#############.......................................##",
        "##......................................#####################################.......................................##",
        "##......................................#####################################.......................................##",
        "##.......................................###################################........................................##",
        "##........................................#################################.........................................##",
        "#.#................................................................................................................#.#",
        ".#.################################################################################################################.#.",
        "..##################################################################################################################..",
    }));
}

// ---- Buttons ------------------------------------------------------------------------

TEST_F(PageDialogs, AnOpenDialogTakesEveryButtonAndHoldsThePage)
{
    power_on();
    open_timers();
    // RIGHT on the timer page changes this type, as the end of the test shows. An unchanged type
    // therefore proves that the dialog kept the buttons from the page.
    const TimerType type = Model.timer[0].type;
    PAGE_ShowLowBattDialog();
    wait(100);
    for (unsigned b : {BUT_LEFT, BUT_RIGHT, BUT_UP, BUT_DOWN})
        tap(b);
    hold(BUT_UP, 700);  // a quick-page step elsewhere
    hold(BUT_DOWN, 700);
    EXPECT_TRUE(PAGE_DialogVisible());
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    EXPECT_EQ(Model.timer[0].type, type);
    // Page changes are refused and leave the stack as it was.
    PAGE_PushByID(PAGEID_MENU, 0);
    PAGE_Pop();
    // Unlike the push and the pop, this call reports the refusal, by returning 0.
    EXPECT_EQ(PAGE_ChangeByID(PAGEID_MAIN, 0), 0);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    // Both page ids are checked, since a refused change must not move one of them without the
    // other.
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_TIMER);
    // Exit answers the Ok of a one-button dialog; the page stays.
    tap(BUT_EXIT);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    // And now the page has the buttons again.
    tap(BUT_RIGHT);
    EXPECT_NE(Model.timer[0].type, type);
    // Only the timer page was pushed above the main page, so a single EXIT has to land there. A
    // push that had slipped through behind the dialog would show up here as another page.
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(PageDialogs, UpAndDownMoveBetweenOkAndCancel)
{
    power_on();
    // The timer is made permanent and given a value before TIMER_Init, so that the timer code
    // starts up with this setting in the model. 60000 is simply distinct from the 0 a reset
    // leaves.
    Model.timer[1].type = TIMER_PERMANENT;
    Model.timer[1].val = 60000;
    TIMER_Init();
    PAGE_ShowResetPermTimerDialog(nullptr, 1);
    wait(100);
    // The dialog opens on Cancel, so UP is needed to reach Ok.
    tap(BUT_UP);
    EXPECT_EQ(describe(objSELECTED), "Button 26,44 37x15 *ST Ok");
    tap(BUT_DOWN);
    EXPECT_EQ(describe(objSELECTED), "Button 65,44 37x15 *ST Cancel");
    // ENTER on Cancel closes the dialog and must leave the stored value at 60000.
    tap(BUT_ENTER);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Model.timer[1].val, 60000u);
    PAGE_ShowResetPermTimerDialog(nullptr, 1);
    wait(100);
    // Opened anew, the dialog is on Cancel again and does not remember the earlier move, so the
    // step up to Ok is repeated.
    tap(BUT_UP);
    tap(BUT_ENTER);
    EXPECT_EQ(Model.timer[1].val, 0u);
    // The reset has to reach both the value stored in the model and the running timer. If one were
    // left, the two would disagree.
    EXPECT_EQ(TIMER_GetValue(1), 0);
}

TEST_F(PageDialogs, NoSuchPermanentTimerIsSaidAndNothingOpens)
{
    power_on();
    // Valid indices end at NUM_TIMERS - 1, so this is the first one out of range. The refusal goes
    // to the console and no question is put to the user.
    const std::string console = capture_console([] { PAGE_ShowResetPermTimerDialog(nullptr, NUM_TIMERS); });
    EXPECT_EQ(console, "Reset permanent timer: no timer 5\n");
    EXPECT_FALSE(PAGE_DialogVisible());
}

// ---- One at a time ------------------------------------------------------------------

TEST_F(PageDialogs, ADialogRemovedWithThePageIsForgotten)
{
    power_on();
    PAGE_ShowLowBattDialog();
    ASSERT_TRUE(PAGE_DialogVisible());
    // The dialog's objects go away here without an answer. Visibility has to follow, or a dialog
    // that no longer exists would go on blocking the page.
    PAGE_RemoveAllObjects();
    EXPECT_FALSE(PAGE_DialogVisible());
    // Opening another dialog shows that nothing of the removed one stands in the way.
    PAGE_ShowInvalidModule();
    EXPECT_EQ(dialog_text(), "Bad/missing\nprotocol modules!");
}

TEST_F(PageDialogs, AWarningTakesThePlaceOfTheOpenDialog)
{
    power_on();
    PAGE_ShowInvalidStandardMixerDialog(nullptr);
    // Taken after the question opened, so the comparison below covers only what replacing it does
    // to the model.
    const struct Model before = Model;
    PAGE_ShowLowBattDialog();
    EXPECT_EQ(dialog_text(), "Battery too low,\ncan't save!");
    // The list holds one button: the Ok and Cancel of the replaced question are gone from the
    // object list, not merely hidden.
    EXPECT_EQ(dialog_buttons(), std::vector<std::string>{"Button 45,41 37x15 *ST Ok"});
    // The question replaced was not answered Ok.
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof Model), 0);
}

// ---- Safety -----------------------------------------------------------------------

class SafetyDialog : public PageDialogs {
protected:
    // Aileron to be at its maximum and elevator at its minimum; both
    // sticks centred, so both are unsafe.
    void two_unsafe_sources()
    {
        power_on();
        // Safety values are set after power_on, because loading the model there would overwrite
        // them.
        Model.safety[INP_AILERON] = SAFE_MAX;
        Model.safety[INP_ELEVATOR] = SAFE_MIN;
        // Starting the protocol makes it check the sources. It reports that it is waiting at once,
        // while the dialog comes with the main loop during the wait below.
        PROTOCOL_Init(0);
        ASSERT_EQ(PROTOCOL_WaitingForSafe(), 1);
        wait(100);
    }
};

TEST_F(SafetyDialog, OkMasksTheFirstUnsafeSourceAndShowsTheNext)
{
    two_unsafe_sources();
    // SAFE_MAX appears as 100% and the centred stick as 0%. Aileron is reported before elevator,
    // although both are unsafe.
    EXPECT_EQ(dialog_text(), "AIL is 0%,\nsafe value = 100%");
    tap(BUT_ENTER);
    EXPECT_EQ(dialog_text(), "ELE is 0%,\nsafe value = -100%");
    // Accepting aileron does not start the protocol while elevator is still unsafe.
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 1);
    tap(BUT_ENTER);
    EXPECT_EQ(PROTOCOL_WaitingForSafe(), 0);
    // Started: the module binds by itself, in four packets (10 ms), over
    // before the next slow pass could show its dialog.
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(dialog_text(), "");
    // The next start checks every source again.
    PROTOCOL_Init(0);
    wait(100);
    EXPECT_EQ(dialog_text(), "AIL is 0%,\nsafe value = 100%");
}

TEST_F(SafetyDialog, TextFollowsTheSourceAndTheScreenFollowsTheText)
{
    two_unsafe_sources();
    const std::string before = lcd_picture(2, 5, 124, 54);
    wait(300);
    // With the sticks untouched, 300 ms of refreshes must leave the picture as it is. This makes
    // the later difference attributable to the stick.
    EXPECT_EQ(lcd_picture(2, 5, 124, 54), before);
    EMU_SetStick(EMU_RIGHT_H, 3);  // aileron to -40 %
    wait(100);
    // The input is divided by 100 to get whole percent, so -4000 gives -40%. The expected text is
    // computed from the emulator's input, so it follows the position the stick really takes.
    EXPECT_EQ(dialog_text(), "AIL is " + std::to_string(EMU_Input(INP_AILERON) / 100) + "%,\nsafe value = 100%");
    const std::string moved = lcd_picture(2, 5, 124, 54);
    EXPECT_NE(moved, before);
    // What the refresh drew is what a full redraw draws.
    GUI_DrawScreen();
    EXPECT_EQ(lcd_picture(2, 5, 124, 54), moved);
    // Made safe: the dialog goes; the elevator is next.
    EMU_SetStick(EMU_RIGHT_H, EMU_STICK_MAX);
    wait(100);
    EXPECT_EQ(dialog_text(), "ELE is 0%,\nsafe value = -100%");
}

TEST_F(SafetyDialog, WaitsWhileAnotherDialogIsOpen)
{
    power_on();
    PAGE_ShowLowBattDialog();
    // Only elevator is given a safety value here, so its dialog is the one expected once the
    // warning is gone.
    Model.safety[INP_ELEVATOR] = SAFE_MIN;
    PROTOCOL_Init(0);
    // Three times the wait that is otherwise enough for a safety dialog, so the warning staying on
    // screen is no matter of timing.
    wait(300);
    EXPECT_EQ(dialog_text(), "Battery too low,\ncan't save!");
    tap(BUT_ENTER);
    wait(100);
    EXPECT_EQ(dialog_text(), "ELE is 0%,\nsafe value = -100%");
}

// ---- Binding ----------------------------------------------------------------------

// ZOZE's own bind phase is four packets, over in 10 ms; a module that binds
// for 12 s announces it so, and its dialog follows the announcement.
void announce_long_bind()
{
    // The module's own bind phase must have ended first, or its end could cancel the longer one
    // announced here.
    ASSERT_EQ(PROTOCOL_Binding(), 0u);
    PROTOCOL_SetBindState(12000);
}

TEST_F(PageDialogs, BindingCountsDownTheSecondsAndEnterEndsIt)
{
    start_with_dialogs();
    announce_long_bind();
    wait(100);
    ASSERT_TRUE(PAGE_DialogVisible());
    // Of 12000 ms about 100 have passed, and the remaining 11.9 s are shown as whole seconds,
    // rounded down to 11. After 2000 ms more, 9.9 s give 9.
    EXPECT_EQ(dialog_text(), "Binding Heli 450...\nPress ENT to stop\n11 seconds left");
    const std::string before = lcd_picture(2, 2, 124, 60);
    wait(2000);
    EXPECT_EQ(dialog_text(), "Binding Heli 450...\nPress ENT to stop\n9 seconds left");
    const std::string later = lcd_picture(2, 2, 124, 60);
    EXPECT_NE(later, before);
    // Redraws everything from the objects. An equal picture means the countdown's own refresh left
    // no remains of the longer "11" behind.
    GUI_DrawScreen();
    EXPECT_EQ(lcd_picture(2, 2, 124, 60), later);
    // ENTER ends the bind phase itself and not just the dialog. The wait after it shows that the
    // dialog does not come back.
    tap(BUT_ENTER);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    wait(300);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(PageDialogs, BindingDialogEndsWithTheBindPhase)
{
    start_with_dialogs();
    announce_long_bind();
    wait(100);
    ASSERT_TRUE(PAGE_DialogVisible());
    // Three of the twelve seconds pass, so the countdown is far from its end and only the state
    // change below can close the dialog.
    wait(3000);
    PROTOCOL_SetBindState(0);  // the module's bind phase is over
    wait(300);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(PageDialogs, ABindingDialogReplacedByAWarningStaysClosed)
{
    start_with_dialogs();
    announce_long_bind();
    wait(100);
    ASSERT_TRUE(PAGE_DialogVisible());
    PAGE_ShowLowBattDialog();
    // Answers the warning, which is now the open dialog. The binding goes on, as the check below
    // shows.
    tap(BUT_ENTER);
    wait(300);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    // About 11 s of binding are left, yet the dialog must not return: once replaced, it stays away
    // for the rest of this bind phase.
    EXPECT_FALSE(PAGE_DialogVisible());
}

// ---- Standard mixer reset ----------------------------------------------------------

TEST_F(PageDialogs, StandardMixerResetReadsTheTemplateOverClearedMixersAndLimits)
{
    power_on();
    ASSERT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    // Fills the last mixer slot and, below, gives one limit an odd value. Both are marks that
    // survive unless the reset clears the mixers and limits before the template is read.
    Model.mixers[NUM_MIXERS - 1] = Model.mixers[0];
    Model.mixers[NUM_MIXERS - 1].dest = NUM_OUT_CHANNELS + 9;  // virtual channel 10
    Model.limits[10].max = 7;

    PAGE_ShowInvalidStandardMixerDialog(nullptr);
    // The copy is taken with the dialog open, so the comparison after Cancel shows the effect of
    // the answer alone.
    const struct Model before = Model;
    tap(BUT_ENTER);  // Cancel
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof Model), 0);

    PAGE_ShowInvalidStandardMixerDialog(nullptr);
    // Cancel is selected at first, so UP comes before ENTER to answer Ok.
    tap(BUT_UP);
    tap(BUT_ENTER);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    // A source of 0 marks the slot as unused, so the copied mixer is gone and the template has put
    // nothing in its place.
    EXPECT_EQ(Model.mixers[NUM_MIXERS - 1].src, 0);
    EXPECT_NE(Model.limits[10].max, 7);
    // A throttle source in the first mixer shows that the template was read after the clearing,
    // not just that the old mixers were removed.
    EXPECT_EQ(Model.mixers[0].src, INP_THROTTLE);
}

}  // namespace
