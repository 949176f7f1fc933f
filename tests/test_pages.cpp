// The page framework: the menus in both mixer modes, the page stack and its
// refusals, the buttons every page shares and the quick pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/display.h"
#include "config/model_record.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "page_fixture.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/telemetry_pages.h"
#include "protocol/protocols.h"

namespace {

// Drives the page framework through direct page calls and button presses, and checks which page is
// shown, which row is selected and what remains on the page stack. The fixture starts the radio
// before each test. Tests then write the mixer mode or the quick pages into Model and open a page,
// in that order, so that the page is built from the new settings. Menus are read through the
// selected object, which means that reading one moves its selection. Since open_menu pushes
// without popping, tests that loop return to the main page with a long EXIT.
class Pages : public PageTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before the radio is started.
        PageTest::SetUp();
        start();
    }
    std::string selected() const
    {
        // An object may have no text; the null is turned into an empty string so that the result
        // can be compared.
        const char *text = GUI_ObjectText(objSELECTED);
        return text ? text : "";
    }
    // The rows of the menu shown, read by stepping DOWN to its end.
    std::vector<std::string> menu_rows()
    {
        // The list begins at the row selected on entry and ends when that row comes round again,
        // so row names must differ and the selection must start at the top to give the menu's
        // order. A menu of five rows takes five DOWN taps and ends on its first row. The limit of
        // 64 stops a menu that never wraps.
        std::vector<std::string> rows;
        // DOWN on the last row wraps to the first.
        while (rows.size() < 64 && (rows.empty() || selected() != rows.front())) {
            rows.push_back(selected());
            tap(BUT_DOWN);
        }
        return rows;
    }
    void open_menu(enum PageID id)
    {
        // Pushes onto whatever is already open, so repeated calls go deeper towards the stack
        // limit. The wait lets the main loop run with the new page.
        PAGE_PushByID(id, 0);
        wait(100);
    }
    // Pushes the pages of the model menu, one below the other, as deep as
    // `depth` pages above the main page.
    void push_depth(int depth)
    {
        // Even steps push the model menu and odd ones the transmitter menu, so neighbours differ
        // and the order of later pops can be told apart. A depth of 5 ends on the model menu.
        for (int i = 0; i < depth; i++)
            PAGE_PushByID(i % 2 ? PAGEID_TXMENU : PAGEID_MODELMNU, 0);
    }
    guiDialog_t *open_dialog()
    {
        // Uses the shared dialog storage in gui_objs, so one such dialog can exist at a time. No
        // callbacks are given: the tests look at the buttons and pages, not at the answer.
        GUI_CreateDialog(&gui_objs.dialog, 2, 2, 124, 60, nullptr, nullptr, nullptr, dtOk,
                         const_cast<char *>("Message"));
        return &gui_objs.dialog;
    }
};

TEST_F(Pages, MenusListTheirPagesInIdOrderForTheMixerMode)
{
    // The expected lists are written out in full, so a page that is added, renamed or moved to
    // another menu has to be changed here too.
    const std::vector<std::string> main = {"Model menu", "Transmitter menu", "USB", "Debuglog", "About Skyvarion"};
    const std::vector<std::string> advanced = {"Model setup",      "Mixer",         "Timers",
                                               "Telemetry config", "Trims",         "Datalog",
                                               "Main page config", "Voice config"};
    const std::vector<std::string> standard = {
        "Model setup",   "Reverse",      "D/R & Exp",        "Subtrim",      "Travel adjust",  "Throttle curves",
        "Pitch curves",  "Throttle hold", "Gyro sense",      "Swash",        "Fail-safe",      "Switch assignment",
        "Timers",        "Telemetry config", "Datalog",      "Main page config", "Voice config"};
    const std::vector<std::string> tx = {"Transmitter config", "Channel monitor", "Telemetry monitor",
                                         "Range Test"};
    Model.mixer_mode = MIXER_ADVANCED;
    open_menu(PAGEID_MENU);
    EXPECT_EQ(menu_rows(), main);
    open_menu(PAGEID_MODELMNU);
    EXPECT_EQ(menu_rows(), advanced);
    open_menu(PAGEID_TXMENU);
    EXPECT_EQ(menu_rows(), tx);
    // The model menu is opened a second time after the mode change. It is the fourth push without
    // a pop, still within the five that fit above the main page.
    Model.mixer_mode = MIXER_STANDARD;
    open_menu(PAGEID_MODELMNU);
    EXPECT_EQ(menu_rows(), standard);
}

// The model menu remembers its row across a change of mixer mode, which
// may leave it below the end of the shorter list.
TEST_F(Pages, RememberedRowPastTheEndOfTheListAfterAModeChange)
{
    Model.mixer_mode = MIXER_STANDARD;
    open_menu(PAGEID_MODELMNU);
    // Sixteen steps from the first row reach index 16, the last of the 17 standard rows. The
    // advanced list ends at index 7.
    for (int i = 0; i < 16; i++)
        tap(BUT_DOWN);
    EXPECT_EQ(selected(), "Voice config");
    tap(BUT_EXIT);
    Model.mixer_mode = MIXER_ADVANCED;
    open_menu(PAGEID_MODELMNU);
    const std::vector<std::string> advanced = {"Model setup",      "Mixer",         "Timers",
                                               "Telemetry config", "Trims",         "Datalog",
                                               "Main page config", "Voice config"};
    // Which row is selected is left open; it must merely be one that exists in the shorter list.
    EXPECT_NE(std::find(advanced.begin(), advanced.end(), selected()), advanced.end()) << selected();
}

TEST_F(Pages, MainMenuScreen)
{
    open_menu(PAGEID_MENU);
    // The title bar, inverted, and the first row selected: "1." and the
    // name's highlight from x 17, 94 wide.
    EXPECT_EQ(lcd_picture(0, 0, 128, 1), std::string(128, '#') + "\n");
    // The piece starts at x 0, y 9. The number stands to the left and the highlight begins in
    // column 17.
    EXPECT_EQ(lcd_picture(0, 9, 24, 10), rows({
                                             ".................#######",
                                             ".................#######",
                                             "...#.............#.###.#",
                                             "..##.............#..#..#",
                                             "...#.............#.#.#.#",
                                             "...#.............#.#.#.#",
                                             "...#...##........#.###.#",
                                             "..###..##........#.###.#",
                                             ".................#######",
                                             ".................#######",
                                         }));
    // The highlight ends after three more pixels, x 108 to 110. Counted from x 17 that makes 94.
    EXPECT_EQ(lcd_picture(108, 9, 20, 1), "###.................\n");
}

TEST_F(Pages, EveryMenuRowOpensItsPageAndExitComesBackToTheRow)
{
    for (const u32 mode : {MIXER_ADVANCED, MIXER_STANDARD}) {
        Model.mixer_mode = static_cast<MixerMode>(mode);
        for (const auto menu : {PAGEID_MENU, PAGEID_MODELMNU, PAGEID_TXMENU}) {
            open_menu(menu);
            // Remembered to end the loop: DOWN wraps from the last row to the first, so seeing
            // this name again means that all rows were visited.
            const std::string first = selected();
            do {
                const std::string last = selected();
                tap(BUT_ENTER);
                ASSERT_NE(PAGE_GetID(), menu) << last;
                // The menu row and the page's own name must be the same text, which ties the row
                // to the page it opened.
                EXPECT_EQ(PAGE_GetName(PAGE_GetID()), last);
                EXPECT_EQ(PAGE_GetCurrentID(), PAGE_GetID());
                tap(BUT_EXIT);
                ASSERT_EQ(PAGE_GetID(), menu) << last;
                EXPECT_EQ(selected(), last);
                tap(BUT_DOWN);
            } while (selected() != first);
            // Clears the stack before the next menu. Two modes with three menus make six pushes,
            // one more than the stack takes.
            hold(BUT_EXIT, 1500);
        }
    }
}

TEST_F(Pages, PopGoesBackOnePageAndStopsAtTheMainPage)
{
    open_menu(PAGEID_MENU);
    open_menu(PAGEID_TXMENU);
    PAGE_Pop();
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    PAGE_Pop();
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    // A pop on the main page has nothing to go back to and must change nothing.
    PAGE_Pop();
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MAIN);
}

TEST_F(Pages, SixthPushIsRefusedAndTheFifthPageStays)
{
    push_depth(5);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODELMNU);
    // The limit of 6 in the message includes the main page, so five pushes fit and this one is
    // refused.
    const std::string console = capture_console([] { PAGE_PushByID(PAGEID_MENU, 0); });
    EXPECT_EQ(console, "ERROR: Page stack limit(6) exceeded\n");
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODELMNU);
    // The way back is the way in.
    std::vector<int> back;
    // Walks back through the five pages. The refused push must not appear among them, nor may it
    // have overwritten the fifth.
    for (int i = 0; i < 5; i++) {
        PAGE_Pop();
        back.push_back(PAGE_GetID());
    }
    EXPECT_EQ(back, (std::vector<int>{PAGEID_TXMENU, PAGEID_MODELMNU, PAGEID_TXMENU, PAGEID_MODELMNU, PAGEID_MAIN}));
}

TEST_F(Pages, LongExitReturnsToTheMainPageFromAnyDepth)
{
    // Four pages deep, so that a long EXIT going back just one page would be noticed.
    push_depth(4);
    hold(BUT_EXIT, 1500);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    // The stack starts again from the bottom.
    open_menu(PAGEID_MENU);
    // One push and one EXIT end on the main page only if the long EXIT dropped the old pages and
    // did not merely switch the display.
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

// A refused change leaves the stack as it was, so the screen and the way
// back agree.
TEST_F(Pages, NoPageChangeWhileADialogIsOpenOrAPageIsModal)
{
    open_menu(PAGEID_MENU);
    open_dialog();
    // Push, pop and quick page step are three separate ways to change the page, and the open
    // dialog has to stop them all.
    PAGE_PushByID(PAGEID_TXMENU, 0);
    PAGE_Pop();
    PAGE_ChangeQuick(1);
    // EXIT held on the dialog closes it and no more.
    hold(BUT_EXIT, 1500);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MENU);
    DialogClose(&gui_objs.dialog.header, DIALOG_RESULT_OK);
    // A modal page refuses changes just as an open dialog does, but without any dialog on screen.
    PAGE_SetModal(1);
    PAGE_PushByID(PAGEID_TXMENU, 0);
    PAGE_Pop();
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MENU);
    PAGE_SetModal(0);
    // The pop that was refused before now works and lands on the main page, so the refused pushes
    // left no page in between.
    PAGE_Pop();
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(Pages, ModalDialogTakesEveryButton)
{
    open_menu(PAGEID_MENU);
    // Moves off the first row, so that the last check can tell a restored selection from one that
    // was reset to the top.
    tap(BUT_DOWN);
    open_dialog();
    for (const unsigned b : {BUT_UP, BUT_DOWN, BUT_LEFT, BUT_RIGHT})
        tap(b);
    // A held UP can step to a quick page, so the long press is tried as well as the taps.
    hold(BUT_UP, 1500);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_NE(GUI_IsModal(), nullptr);
    tap(BUT_ENTER);
    EXPECT_EQ(GUI_IsModal(), nullptr);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    // Closing the dialog gives the selection back to the row that had it before, unmoved by the
    // four taps.
    EXPECT_EQ(selected(), "Transmitter menu");
}

// One quick page step: the four slots, the mixer mode, the page to start from, the direction (1
// forwards, -1 backwards) and the page expected. A slot of 0 is empty.
struct QuickCase {
    const char *name;
    std::array<u8, NUM_QUICKPAGES> slots;
    MixerMode mode;
    enum PageID from;
    int dir;
    enum PageID to;
};

class QuickPages : public Pages, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickPages, StepTheRingSkippingEmptyAndAbsentPages)
{
    const QuickCase &c = GetParam();
    Model.mixer_mode = c.mode;
    // The slots are written straight into the model before the step is taken.
    std::copy(c.slots.begin(), c.slots.end(), Model.pagecfg2.quickpage);
    // Replaces the current page instead of pushing, so the step starts from this page.
    PAGE_ChangeByID(c.from, 0);
    PAGE_ChangeQuick(c.dir);
    EXPECT_EQ(PAGE_GetID(), c.to);
}

// The main page is part of the ring, before the first slot and after the last. Backwards from it,
// with slots TIMER, 0, CHANMON, 0, the empty fourth slot is passed over and CHANMON is reached.
// From CHANMON in the second slot, one step forwards gives the TIMER of the third. If no slot
// holds a page usable in the current mode, the step ends on the main page.
INSTANTIATE_TEST_SUITE_P(
    Pages, QuickPages,
    ::testing::Values(
        QuickCase{"AllEmptyStaysOnMain", {0, 0, 0, 0}, MIXER_ADVANCED, PAGEID_MAIN, 1, PAGEID_MAIN},
        QuickCase{"FirstSlot", {PAGEID_TIMER, 0, 0, 0}, MIXER_ADVANCED, PAGEID_MAIN, 1, PAGEID_TIMER},
        QuickCase{"BackwardsFromMainToTheLast", {PAGEID_TIMER, 0, PAGEID_CHANMON, 0}, MIXER_ADVANCED,
                  PAGEID_MAIN, -1, PAGEID_CHANMON},
        QuickCase{"MixerSkippedInStandardMode", {PAGEID_MIXER, PAGEID_REVERSE, 0, 0}, MIXER_STANDARD, PAGEID_MAIN,
                  1, PAGEID_REVERSE},
        QuickCase{"StandardPageSkippedInAdvancedMode", {PAGEID_REVERSE, 0, 0, 0}, MIXER_ADVANCED, PAGEID_MAIN, 1,
                  PAGEID_MAIN},
        QuickCase{"ContinuesFromTheCurrentSlot", {PAGEID_TIMER, PAGEID_CHANMON, PAGEID_TIMER, PAGEID_RANGE},
                  MIXER_ADVANCED, PAGEID_CHANMON, 1, PAGEID_TIMER},
        QuickCase{"LastSlotBackToMain", {PAGEID_TIMER, 0, 0, PAGEID_RANGE}, MIXER_ADVANCED, PAGEID_RANGE, 1,
                  PAGEID_MAIN},
        QuickCase{"PagesOfNoMenuAreNotQuickPages", {PAGEID_SPLASH, PAGEID_LAYOUT, 0, 0}, MIXER_ADVANCED,
                  PAGEID_MAIN, 1, PAGEID_MAIN}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Pages, HeldUpStepsOneQuickPagePerHoldAndNotAfterTheMainMenu)
{
    Model.pagecfg2.quickpage[0] = PAGEID_TIMER;
    Model.pagecfg2.quickpage[1] = PAGEID_CHANMON;
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    // Twice as long as the next hold, yet it moves one page. Repeating while held would have gone
    // on to CHANMON.
    hold(BUT_UP, 3000);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    hold(BUT_UP, 1500);
    EXPECT_EQ(PAGE_GetID(), PAGEID_CHANMON);
    // EXIT from a quick page goes to the main page.
    tap(BUT_EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    open_menu(PAGEID_MENU);
    // In a menu a held UP is no quick page step, so the page stays although two slots are filled.
    hold(BUT_UP, 1500);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
}

TEST_F(Pages, MenuRowsStayWithinTheirWidgetsWhateverTheTheme)
{
    // Rows of 2 pixels would fit 27 rows; the menu makes no more than it
    // has widgets for.
    Display.metrics.line_space = 2;
    Model.mixer_mode = MIXER_STANDARD;
    open_menu(PAGEID_MODELMNU);
    // 17 is the full length of the standard list, the longest of the menus tested here, so no row
    // is lost either.
    EXPECT_EQ(menu_rows().size(), 17u);
}

// A telemetry alarm takes the user back from any page but the two where
// telemetry is watched or set.
TEST_F(Pages, TelemetryAlarmLeavesThePageUnlessItShowsTelemetry)
{
    for (const auto &[page, stays] : {std::pair{PAGEID_TELEMMON, true}, std::pair{PAGEID_TELEMCFG, true},
                                     std::pair{PAGEID_CHANMON, false}, std::pair{PAGEID_MENU, false}}) {
        // The transmitter menu lies below the tested page, so leaving shows up as a return to it.
        // It also tells going back one page from a jump to the main page.
        open_menu(PAGEID_TXMENU);
        open_menu(page);
        PAGE_ShowTelemetryAlarm();
        EXPECT_EQ(PAGE_GetID(), stays ? page : PAGEID_TXMENU) << PAGE_GetName(page);
        // Empties the stack, as two pages are pushed for each of the four cases.
        hold(BUT_EXIT, 1500);
    }
}

TEST_F(Pages, TelemetryStateTextSaysWhyNothingIsShown)
{
    char text[64];
    // With no protocol selected there is no telemetry to show. The check returns 0 and puts the
    // reason into the caller's buffer, ready for display with its line break.
    Model.protocol = PROTOCOL_NONE;
    EXPECT_EQ(PAGE_TelemStateCheck(text, sizeof text), 0);
    EXPECT_STREQ(text, "Telemetry\nis not supported");
}

}  // namespace
