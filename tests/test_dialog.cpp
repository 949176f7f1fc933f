// Dialogs on the headless LCD: frame, message and buttons, the results the
// buttons and EXIT report, and the page behind given back when they close.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/display.h"
#include "font_fixture.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "harness.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

constexpr u16 DARK = 0xFFFF;

// One call of the result callback. The defaulted comparison lets whole vectors be compared, which
// checks the number and order of calls as well as their values.
struct Result {
    u8 state;
    void *data;
    bool operator==(const Result &) const = default;
};

// Global because the dialog takes a plain function pointer, which cannot carry a reference to the
// fixture.
std::vector<Result> results;

void note_result(u8 state, void *data)
{
    results.push_back({state, data});
}

// Does nothing, so a key that reaches the page leaves no entry in `results`.
void no_press(guiObject_t *, s8, const void *) {}

// Draws with a font whose X is a solid block, so expected positions and pictures can be worked out
// by hand. The dialog and the labels belong to the fixture and stay valid while the GUI links to
// them.
class Dialogs : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The list outlives each test, so results of an earlier one have to go.
        results.clear();
        std::filesystem::current_path(dir.path());
        // Written before the font is looked up by name, and below the current directory, where the
        // lookup finds it. X is 5 high and 3 wide and takes up 4 columns in a text.
        dir.write("media/solid.fon", block_font(5, 3, {{'X', SOLID_GLYPH}}));
        font = FONT_GetFromString("solid");
        // Labels, dialog text and the default all use the test font, so no picture depends on the
        // display settings.
        for (auto role : {DEFAULT_FONT, LABEL_FONT, DIALOGBODY_FONT}) {
            Display.font[role].font = font;
            Display.font[role].font_color = DARK;
        }
        LCD_Clear(0);
        GUI_HandleButtons(1);
    }

    // The handler runs once with the button down and once with it up, so it sees both events. No
    // time passes in between, so this is never a long press.
    void tap(unsigned button)
    {
        press(button);
        BUTTON_Handler();
        release(button);
        BUTTON_Handler();
    }

    // A page behind the dialog: two selectable labels, the second selected.
    void page()
    {
        GUI_CreateLabelBox(&labels[0], 0, 0, 20, 7, nullptr, nullptr, no_press, "XXXX");
        GUI_CreateLabelBox(&labels[1], 0, 50, 20, 7, nullptr, nullptr, no_press, "XX");
        // Not the first label: a dialog that merely selected the first object on closing would
        // fail the tests that expect this one back.
        GUI_SetSelected(&labels[1].header);
        GUI_RefreshScreen();
    }

    TempDir dir;
    u8 font = 0;
    guiLabel_t labels[2]{};
    guiDialog_t dialog{};
};

// ---- Drawing -------------------------------------------------------------------

TEST_F(Dialogs, DrawsDoubleFrameMessageAndButton)
{
    // 50 x 36 at (10, 4), framed twice (radius 3, the second inset by one):
    // the message "X" 5 high at y = 4 + (36 - 5 - 15) / 2 = 12, x = 20; the
    // Ok button at (16, 22), 37 x 15, selected (filled, light text).
    char msg[] = "X";
    // Without a message callback the data pointer is the text itself, so it must be a char array
    // that lives as long as the dialog is drawn. The title given here does not appear in the
    // picture.
    GUI_CreateDialog(&dialog, 10, 4, 50, 36, "Title", nullptr, note_result, dtOk, msg);
    GUI_RefreshScreen();
    EXPECT_EQ(dialog.txtbox.x, 20);
    EXPECT_EQ(dialog.txtbox.y, 12);
    // The area fits the text, not the dialog: one X takes 3 columns and 1 of spacing.
    EXPECT_EQ(dialog.txtbox.width, 4);
    EXPECT_EQ(dialog.txtbox.height, 5);
    EXPECT_EQ(lcd_picture(10, 4, 50, 36), rows({
        "..##############################################..",
        ".#.############################################.#.",
        "#.#............................................#.#",
        "##..............................................##",
        "##..............................................##",
        "##..............................................##",
        "##..............................................##",
        "##..............................................##",
        "##........###...................................##",
        "##........###...................................##",
        "##........###...................................##",
        "##........###...................................##",
        "##........###...................................##",
        "##..............................................##",
        "##..............................................##",
        "##..............................................##",
        "##..............................................##",
        "##..............................................##",
        "##......#################################.......##",
        "##.....###################################......##",
        "##....#####################################.....##",
        "##....#####################################.....##",
        "##....#####################################.....##",
        "##....#####################################.....##",
        "##....###############.###.#################.....##",
        "##....###############.###.#################.....##",
        "##....###############.###.#################.....##",
        "##....###############.###.#################.....##",
        "##....###############.###.#################.....##",
        "##....#####################################.....##",
        "##....#####################################.....##",
        "##.....###################################......##",
        "##......#################################.......##",
        "#.#............................................#.#",
        ".#.############################################.#.",
        "..##############################################..",
    }));
}

// `buttons` is compared with the GUI's object list in order, so it also fixes the order in which
// the keys move.
struct ButtonCase {
    const char *name;
    DialogType type;
    std::vector<std::string> buttons;  // "x,y text" of each, in list order
    int selected;  // index into buttons, -1 none
};

// Lets a failing case be printed by its name instead of as raw bytes.
std::ostream &operator<<(std::ostream &os, const ButtonCase &c)
{
    return os << c.name;
}

class DialogButtons : public Dialogs, public testing::WithParamInterface<ButtonCase> {};

TEST_P(DialogButtons, SitOnTheBottomRowAndTheLastIsSelected)
{
    const ButtonCase &c = GetParam();
    char msg[] = "X";
    // The dialog spans x = 2 to 126, so its middle is 64: a single button starts at 64 - 37 / 2,
    // rounded to 45, and a pair at 26 and 65 leaves 2 columns between them.
    guiObject_t *obj = GUI_CreateDialog(&dialog, 2, 2, 124, 60, nullptr, nullptr, note_result, c.type, msg);
    std::vector<std::string> seen;
    guiObject_t *selected = nullptr;
    // The buttons follow their dialog in the list, so the walk starts behind it and also finds any
    // surplus object.
    for (guiObject_t *o = obj->next; o; o = o->next) {
        ASSERT_EQ(o->Type, Button);
        char text[64];
        GUI_DescribeObject(o, text, sizeof text);
        const std::string line = text;
        // "Button x,y 37x15 flags text": keep the place and the text.
        seen.push_back(line.substr(7, line.find(' ', 7) - 7) + " " + line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(o->box.width, 37);
        EXPECT_EQ(o->box.height, 15);
        // The button just added has index size - 1. With -1 for "none" this never holds and
        // `selected` stays null, which is what the buttonless case expects.
        if (static_cast<int>(seen.size()) - 1 == c.selected)
            selected = o;
    }
    EXPECT_EQ(seen, c.buttons);
    // The last button is both the selected object and the modal one; the pair must agree, and both
    // are null when there are no buttons.
    EXPECT_EQ(objSELECTED, selected);
    EXPECT_EQ(objModalButton, selected);
    EXPECT_EQ(objDIALOG, obj);
    EXPECT_EQ(GUI_IsModal(), obj);
}

// The row: 2 + 60 - 15 - 3 = 44.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogButtons,
                         testing::Values(ButtonCase{"Ok", dtOk, {"45,44 Ok"}, 0},
                                         ButtonCase{"Cancel", dtCancel, {"45,44 Cancel"}, 0},
                                         ButtonCase{"OkCancel", dtOkCancel, {"26,44 Ok", "65,44 Cancel"}, 1},
                                         ButtonCase{"None", dtNone, {}, -1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Dialogs, ChangedMessageRepaintsOnlyItsArea)
{
    page();
    const char *text = "XXXX";
    // The data is a pointer to the text pointer, so the text can change while the dialog is open
    // and is fetched anew for each drawing.
    auto message = [](guiObject_t *, void *data) { return *static_cast<const char **>(data); };
    GUI_CreateDialog(&dialog, 10, 4, 60, 40, nullptr, message, note_result, dtOk, &text);
    GUI_RefreshScreen();
    // Saved from y = 26 down, below the message, so it must come out unchanged after the repaint.
    const std::string frame_and_button = lcd_picture(10, 26, 60, 18);
    // The message starts at y = 4 + (40 - 5 - 15) / 2 = 14; four letters fill 16 columns.
    EXPECT_NE(lcd_picture(20, 14, 16, 5).find('#'), std::string::npos);
    // Something over the frame shows that the frame is not drawn again.
    LCD_FillRect(11, 20, 1, 1, DARK);
    text = "X";
    // A new text is not noticed by itself; the dialog has to be marked for redrawing.
    _GUI_Redraw(&dialog.header);
    GUI_RefreshScreen();
    // Only the first 3 columns may be dark now: the other 13, left from the longer text, have to
    // be cleared.
    EXPECT_EQ(lcd_picture(20, 14, 16, 5), rows({"###.............", "###.............", "###.............",
                                                "###.............", "###............."}));
    EXPECT_EQ(lcd_picture(11, 20, 1, 1), "#\n");
    EXPECT_EQ(lcd_picture(10, 26, 60, 18), frame_and_button);
    // The area has shrunk from four letters to one, from 16 columns to 4.
    EXPECT_EQ(dialog.txtbox.width, 4);
}

TEST_F(Dialogs, FullRedrawPaintsTheFrameOverThePageAgain)
{
    page();
    char msg[] = "X";
    // Placed right over the first label, so a page drawn after its dialog would show through in
    // the picture.
    GUI_CreateDialog(&dialog, 0, 0, 60, 40, nullptr, nullptr, note_result, dtOk, msg);
    GUI_RefreshScreen();
    const std::string shown = lcd_picture(0, 0, 60, 40);
    // Redraws page and dialog together; the order has to be the page first and the dialog on top.
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(0, 0, 60, 40), shown);
}

TEST_F(Dialogs, ClosingGivesBackThePageAndItsSelection)
{
    page();
    // Taken after the page was drawn; closing must bring back exactly this picture, the part under
    // the dialog included.
    const std::string before = lcd_picture();
    char msg[] = "X";
    GUI_CreateDialog(&dialog, 10, 4, 100, 40, nullptr, nullptr, note_result, dtOkCancel, msg);
    GUI_RefreshScreen();
    EXPECT_NE(lcd_picture(), before);
    tap(BUT_EXIT);
    // EXIT counts as Cancel when there is a Cancel button. The data is null because no message
    // callback was given.
    EXPECT_EQ(results, (std::vector<Result>{{0, nullptr}}));
    EXPECT_EQ(objDIALOG, nullptr);
    EXPECT_EQ(objSELECTED, &labels[1].header);
    EXPECT_EQ(GUI_IsModal(), nullptr);
    // The list must hold the two labels and nothing else, so no dialog or button is left linked.
    EXPECT_EQ(labels[0].header.next, &labels[1].header);
    EXPECT_EQ(labels[1].header.next, nullptr);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(), before);
    // The page's navigation works again.
    tap(BUT_UP);
    EXPECT_EQ(objSELECTED, &labels[0].header);
}

// ---- Results -------------------------------------------------------------------

struct KeysCase {
    const char *name;
    DialogType type;
    std::vector<unsigned> keys;
    u8 result;
};

std::ostream &operator<<(std::ostream &os, const KeysCase &c)
{
    return os << c.name;
}

// Opens a dialog over the page, sends the keys of the case and checks that one result came and
// that the page is in charge again.
class DialogResults : public Dialogs, public testing::WithParamInterface<KeysCase> {};

TEST_P(DialogResults, ReportOnceAndCloseTheDialog)
{
    const KeysCase &c = GetParam();
    page();
    char msg[] = "X";
    GUI_CreateDialog(&dialog, 2, 2, 124, 60, nullptr, nullptr, note_result, c.type, msg);
    for (unsigned key : c.keys)
        tap(key);
    // Exact comparison: press and release of the closing key together may report only once.
    ASSERT_EQ(results, (std::vector<Result>{{c.result, nullptr}}));
    EXPECT_EQ(objDIALOG, nullptr);
    // All three flags must be clear, also for a button this type did not use; otherwise the same
    // dialog could not be created again.
    EXPECT_FALSE(dialog.header.flags & OBJ_IN_LIST);
    EXPECT_FALSE(dialog.but1.header.flags & OBJ_IN_LIST);
    EXPECT_FALSE(dialog.but2.header.flags & OBJ_IN_LIST);
    EXPECT_EQ(objSELECTED, &labels[1].header);
    // Later keys are the page's again.
    tap(BUT_EXIT);
    tap(BUT_ENTER);
    EXPECT_EQ(results.size(), 1u);
}

// Cancel is selected first, so ENTER alone gives 0, while one step up or down, with wrapping,
// reaches Ok and gives 1. EXIT ignores the selection: 1 for a dialog with only Ok, 0 for the
// others.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogResults,
    testing::Values(KeysCase{"OkEnter", dtOk, {BUT_ENTER}, 1}, KeysCase{"OkExit", dtOk, {BUT_EXIT}, 1},
                    KeysCase{"CancelEnter", dtCancel, {BUT_ENTER}, 0}, KeysCase{"CancelExit", dtCancel, {BUT_EXIT}, 0},
                    KeysCase{"OkCancelEnterIsCancel", dtOkCancel, {BUT_ENTER}, 0},
                    KeysCase{"OkCancelExit", dtOkCancel, {BUT_EXIT}, 0},
                    KeysCase{"OkCancelUpEnter", dtOkCancel, {BUT_UP, BUT_ENTER}, 1},
                    KeysCase{"OkCancelDownWrapsToOk", dtOkCancel, {BUT_DOWN, BUT_ENTER}, 1},
                    KeysCase{"OkCancelUpUpBackToCancel", dtOkCancel, {BUT_UP, BUT_UP, BUT_ENTER}, 0},
                    KeysCase{"OkCancelSidewaysDoNothing", dtOkCancel, {BUT_LEFT, BUT_RIGHT, BUT_ENTER}, 0},
                    KeysCase{"ExitAfterMovingIsStillCancel", dtOkCancel, {BUT_UP, BUT_EXIT}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Dialogs, DataGoesBackOnlyWithAMessageCallback)
{
    // Only its address matters, as a value that can be recognised in the result.
    int owner = 0;
    auto message = [](guiObject_t *, void *) { return "X"; };
    GUI_CreateDialog(&dialog, 2, 2, 124, 60, nullptr, message, note_result, dtOk, &owner);
    tap(BUT_ENTER);
    char msg[] = "X";
    // The same dialog object is used again, which is allowed once it has closed. Now the data is
    // the message text, and the callback gets null in its place.
    GUI_CreateDialog(&dialog, 2, 2, 124, 60, nullptr, nullptr, note_result, dtOk, msg);
    tap(BUT_ENTER);
    EXPECT_EQ(results, (std::vector<Result>{{1, &owner}, {1, nullptr}}));
}

TEST_F(Dialogs, ButtonlessDialogTakesEveryButtonAndOnlyItsOwnerClosesIt)
{
    page();
    buttonAction_t other{};
    int seen = 0;
    // Registered before the dialog opens and for every button and event, so it would count
    // whatever the dialog lets through.
    BUTTON_RegisterCallback(
        &other, 0xFFFFFFFF, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS,
        [](u32, unsigned, void *data) -> unsigned {
            ++*static_cast<int *>(data);
            return 1;
        },
        &seen);
    char msg[] = "X";
    GUI_CreateDialog(&dialog, 2, 2, 124, 60, nullptr, nullptr, note_result, dtNone, msg);
    for (unsigned key : {BUT_ENTER, BUT_EXIT, BUT_UP, BUT_DOWN, BUT_LEFT, BUT_RIGHT}) {
        tap(key);
        press(key);
        // Holding the key for 700 ms while polling produces the long press that tap() cannot.
        for (int ms = 0; ms < 700; ms++) {
            BUTTON_Handler();
            run_ms(1);
        }
        release(key);
        BUTTON_Handler();
    }
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(objDIALOG, &dialog.header);
    // With no button to select, the page's selection is withdrawn too, so no key can act on it.
    EXPECT_EQ(objSELECTED, nullptr);
    EXPECT_EQ(seen, 0) << "a button reached a handler behind the dialog";
    DialogClose(&dialog.header, 0);
    DialogClose(&dialog.header, 1);  // closed already: not reported again
    // One entry with the first call's value: the second close found nothing open and did not
    // report.
    EXPECT_EQ(results, (std::vector<Result>{{0, nullptr}}));
    EXPECT_EQ(objSELECTED, &labels[1].header);
    // `other` and `seen` are local, so the callback list must not keep pointers to them after the
    // test.
    BUTTON_UnregisterCallback(&other);
}

TEST_F(Dialogs, DialogOpenedByTheCallbackGetsTheSelectionToGiveBack)
{
    page();
    // Static, since the callback must convert to a plain function pointer and so cannot capture a
    // local dialog.
    static guiDialog_t second;
    auto open_second = [](u8, void *) {
        // Static as well: the text is used after the callback has returned.
        static char msg2[] = "X";
        GUI_CreateDialog(&second, 2, 2, 124, 60, nullptr, nullptr, note_result, dtOk, msg2);
    };
    char msg[] = "X";
    GUI_CreateDialog(&dialog, 2, 2, 124, 60, nullptr, nullptr, open_second, dtOk, msg);
    tap(BUT_ENTER);
    // The new dialog must survive the rest of the key press that closed the first one; the release
    // may not close it.
    EXPECT_EQ(objDIALOG, &second.header);
    EXPECT_EQ(objSELECTED, &second.but1.header);
    tap(BUT_ENTER);
    // One entry only, because the first dialog reported to open_second and not to note_result.
    EXPECT_EQ(results, (std::vector<Result>{{1, nullptr}}));
    // The second dialog remembered the page's label, not a button of the first, which would no
    // longer be in the list.
    EXPECT_EQ(objSELECTED, &labels[1].header);
}

}  // namespace
