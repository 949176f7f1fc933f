// The GUI's object list, its incremental refresh and the navigation
// buttons, driven through the real button scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/display.h"
#include "font_fixture.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "harness.h"
#include "image_fixture.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"

namespace {

// A pixel drawn in this value reads back as '#' in lcd_picture, and one drawn in 0 reads back as
// '.', which is the notation of every expected picture below.
constexpr u16 DARK = 0xFFFF;
// Up, Down and Right are left out of the mask, so page_events can hold Enter, Exit and Left events
// but says nothing about the other three.
constexpr u32 PAGE_BUTTONS = BUTTON_Bit(BUT_ENTER) | BUTTON_Bit(BUT_EXIT) | BUTTON_Bit(BUT_LEFT);

const LabelDesc SOLID{0, LABEL_FILL, ALIGN_CENTER, DARK, DARK, DARK};

// Does nothing when pressed. What counts is that the pointer is not null: a label created with a
// press callback can be selected, one created with nullptr cannot.
void no_press(guiObject_t *, s8, const void *) {}

// Follows the next links from objHEAD. The cap of 100 makes a list that loops come back as 100
// entries and fail an expectation, where an open walk would hang the test.
std::vector<guiObject_t *> listed()
{
    std::vector<guiObject_t *> objs;
    for (guiObject_t *o = objHEAD; o && objs.size() < 100; o = o->next)
        objs.push_back(o);
    return objs;
}

// Builds the text lcd_picture gives for an unlit area: h rows of w dots, each ended by a newline.
// blank(2, 2) is "..\n..\n".
std::string blank(unsigned w, unsigned h)
{
    std::string s;
    for (unsigned i = 0; i < h; ++i)
        s += std::string(w, '.') + '\n';
    return s;
}

std::string solid(unsigned w, unsigned h)
{
    std::string s;
    for (unsigned i = 0; i < h; ++i)
        s += std::string(w, '#') + '\n';
    return s;
}

class Gui : public Headless {
protected:
    // The order matters: the font has to be on disk, and the working directory moved to the
    // temporary directory, before the font is looked up by name, because the path
    // "media/block.fon" is relative. The GUI's button handling is switched on before the page
    // registers its callback, and the tests then check which events are left over for the page.
    void SetUp() override
    {
        Headless::SetUp();
        std::filesystem::current_path(dir.path());
        dir.write("media/block.fon", block_font(5, 3));
        font = FONT_GetFromString("block");
        // All three roles get the same block font and colour, so the expected pictures do not
        // depend on which role an object draws its text with.
        for (auto role : {DEFAULT_FONT, LABEL_FONT, TEXTSEL_FONT}) {
            Display.font[role].font = font;
            Display.font[role].font_color = DARK;
        }
        LCD_Clear(0);
        GUI_HandleButtons(1);
        // Passes the fixture itself as callback data, since page_saw is static and has no other
        // way to reach page_events.
        BUTTON_RegisterCallback(&page, PAGE_BUTTONS, BUTTON_PRESS | BUTTON_RELEASE, page_saw, this);
    }


    static unsigned page_saw(u32 buttons, unsigned flags, void *data)
    {
        static_cast<Gui *>(data)->page_events.push_back({buttons, flags});
        return 1;
    }

    // Scans once after each change, so that the press and the release are both noticed. No time is
    // run in between, which keeps a tap clear of the long press that starts after about 500 ms.
    void tap(unsigned button)
    {
        press(button);
        BUTTON_Handler();
        release(button);
        BUTTON_Handler();
    }

    // Scans first and then lets a millisecond pass, so scan_for(1) is exactly one scan. That is
    // enough to deliver a press or release made just before the call.
    void scan_for(u32 ms)
    {
        for (u32 i = 0; i < ms; i++) {
            BUTTON_Handler();
            run_ms(1);
        }
    }

    // The box is 12 x 7 for every label made here, and the picture and description tests count on
    // that size. Whether the label can be selected is decided by passing no_press or nullptr as
    // the press callback.
    guiObject_t *label(guiLabel_t &l, u16 x, u16 y, const char *text, bool selectable = true)
    {
        return GUI_CreateLabelBox(&l, x, y, 12, 7, nullptr, nullptr, selectable ? no_press : nullptr, text);
    }

    struct PageEvent {
        u32 buttons;
        unsigned flags;
        // Lets whole vectors of events be compared with EXPECT_EQ, so order and number are checked
        // along with the contents.
        bool operator==(const PageEvent &) const = default;
    };

    TempDir dir;
    u8 font = 0;
    buttonAction_t page{};
    std::vector<PageEvent> page_events;
};

// ---- List and drawing ------------------------------------------------------------

TEST_F(Gui, ObjectCreatedAfterTheFullRedrawIsDrawnAtTheNextRefresh)
{
    guiRect_t first, second;
    GUI_CreateRect(&first, 2, 2, 4, 3, &SOLID);
    GUI_DrawScreen();
    EXPECT_EQ(lcd_picture(1, 1, 6, 5), "......\n.####.\n.####.\n.####.\n......\n");
    GUI_CreateRect(&second, 10, 2, 2, 2, &SOLID);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&second.header));
    // Creating an object marks it for redraw but puts nothing on the screen, so the area stays
    // blank until the refresh.
    EXPECT_EQ(lcd_picture(10, 2, 2, 2), blank(2, 2));
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(10, 2, 2, 2), solid(2, 2));
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&second.header));
    EXPECT_EQ(lcd_picture(1, 1, 6, 5), "......\n.####.\n.####.\n.####.\n......\n");
}

TEST_F(Gui, HidingClearsTheAreaAndShowingDrawsItAgain)
{
    guiRect_t rect;
    guiObject_t *obj = GUI_CreateRect(&rect, 3, 3, 3, 2, &SOLID);
    GUI_DrawScreen();
    GUI_SetHidden(obj, 1);
    EXPECT_TRUE(GUI_IsHidden(obj));
    EXPECT_EQ(lcd_picture(3, 3, 3, 2), solid(3, 2));  // only at the refresh
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(3, 3, 3, 2), blank(3, 2));
    // Hidden objects are left out of a full redraw, too.
    GUI_DrawScreen();
    EXPECT_EQ(lcd_picture(3, 3, 3, 2), blank(3, 2));
    GUI_SetHidden(obj, 0);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(3, 3, 3, 2), solid(3, 2));
    // The state it has already: nothing to redraw.
    GUI_SetHidden(obj, 0);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(obj));
    GUI_SetHidden(obj, 1);
    GUI_RefreshScreen();
    // Any nonzero value means hidden. The object is hidden already, so 5 is no change of state and
    // must not mark it for redraw.
    GUI_SetHidden(obj, 5);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(obj));
}

TEST_F(Gui, RemovalsUnlinkAndAskForAFullRedraw)
{
    std::array<guiRect_t, 4> r;
    for (std::size_t i = 0; i < r.size(); ++i)
        GUI_CreateRect(&r[i], static_cast<u16>(10 * i), 0, 4, 4, &SOLID);
    GUI_DrawScreen();

    // Taken from the middle of the list, so r[0] has to be linked to r[2] and the objects behind
    // stay listed. The redraw it asks for is used up by the next refresh, which also wipes the
    // area the object had covered.
    GUI_RemoveObj(&r[1].header);
    EXPECT_EQ(listed(), (std::vector<guiObject_t *>{&r[0].header, &r[2].header, &r[3].header}));
    EXPECT_FALSE(r[1].header.flags & OBJ_IN_LIST);
    EXPECT_EQ(FullRedraw, REDRAW_IF_NOT_MODAL);
    GUI_RefreshScreen();
    EXPECT_EQ(FullRedraw, REDRAW_ONLY_DIRTY);
    EXPECT_EQ(lcd_picture(10, 0, 4, 4), blank(4, 4));

    // Removed twice or never listed: nothing changes.
    guiRect_t stray{};
    GUI_RemoveHierObjects(&stray.header);
    GUI_RemoveHierObjects(&r[1].header);
    EXPECT_EQ(listed().size(), 3u);

    // Takes out the object and everything listed after it: r[3] goes along with r[2], and r[0] is
    // all that remains.
    GUI_RemoveHierObjects(&r[2].header);
    EXPECT_EQ(listed(), (std::vector<guiObject_t *>{&r[0].header}));
    EXPECT_EQ(FullRedraw, REDRAW_IF_NOT_MODAL);

    // With the last object gone the request is REDRAW_EVERYTHING, stronger than the
    // REDRAW_IF_NOT_MODAL that follows a removal leaving other objects behind.
    GUI_RemoveObj(&r[0].header);
    EXPECT_TRUE(GUI_IsEmpty());
    EXPECT_EQ(FullRedraw, REDRAW_EVERYTHING);

    // From the head: everything.
    for (guiRect_t &rect : r)
        GUI_CreateRect(&rect, 0, 0, 4, 4, &SOLID);
    GUI_RefreshScreen();
    GUI_RemoveHierObjects(&r[0].header);
    EXPECT_TRUE(GUI_IsEmpty());
    EXPECT_EQ(FullRedraw, REDRAW_EVERYTHING);
}

TEST_F(Gui, CreatingAListedRecordAgainNeverLoopsTheList)
{
    std::array<guiLabel_t, 3> l;
    for (std::size_t i = 0; i < l.size(); ++i)
        label(l[i], static_cast<u16>(20 * i), 0, "A");
    // Creates the record at the tail of the list a second time. It must keep its place and not be
    // appended again, which would link it to itself.
    label(l[2], 40, 10, "B");
    EXPECT_EQ(listed(), (std::vector<guiObject_t *>{&l[0].header, &l[1].header, &l[2].header}));
    // The creator has wiped the link to the objects after it; the list
    // still ends, with the record in it once.
    label(l[0], 0, 10, "B");
    const std::vector<guiObject_t *> objs = listed();
    // Three records exist, so a sound list has at most three entries. A loop would make listed()
    // return 100.
    EXPECT_LT(objs.size(), 4u);
    EXPECT_EQ(std::count(objs.begin(), objs.end(), &l[0].header), 1);
    // Drawing and removing both walk the list, so each would run forever if the links formed a
    // loop.
    GUI_DrawScreen();
    GUI_RemoveAllObjects();
    EXPECT_TRUE(GUI_IsEmpty());
}

TEST_F(Gui, RemovingTheSelectionClearsItWithoutNotice)
{
    // Static because the listener is a plain function pointer and its lambda can capture nothing.
    // It is set to 0 separately, since a static keeps its value if the test runs again in the same
    // process.
    static int notices;
    notices = 0;
    GUI_SelectionNotify([](guiObject_t *) { ++notices; });
    guiLabel_t a, b;
    label(a, 0, 0, "A");
    label(b, 20, 0, "B");
    GUI_SetSelected(&b.header);
    EXPECT_EQ(notices, 1);
    GUI_RemoveObj(&b.header);
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    EXPECT_EQ(notices, 1);
    // Unselecting the selection clears it, also without notice.
    GUI_SetSelected(&a.header);
    GUI_SetSelectable(&a.header, 0);
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    // The two notices come from the two GUI_SetSelected calls; neither the removal nor the
    // unselecting added one.
    EXPECT_EQ(notices, 2);
}

// ---- Navigation ------------------------------------------------------------------

struct NavCase {
    const char *name;
    // The index refers to the label array of the test, not to a position among the selectable
    // objects.
    int start;  // index of the selected object, -1: none
    unsigned button;
    int expect;
};

TEST_F(Gui, UpAndDownMoveThroughSelectableObjectsAndWrap)
{
    // Objects 0...4; 1 is not selectable, 3 is hidden.
    std::array<guiLabel_t, 5> l;
    for (std::size_t i = 0; i < l.size(); ++i)
        label(l[i], static_cast<u16>(20 * i), 0, "A", i != 1);
    GUI_SetHidden(&l[3].header, 1);
    const NavCase cases[] = {
        {"down with none selects the first", -1, BUT_DOWN, 0},
        {"up with none selects the first", -1, BUT_UP, 0},
        {"down skips the unselectable one", 0, BUT_DOWN, 2},
        {"down skips the hidden one", 2, BUT_DOWN, 4},
        {"down on the last wraps to the first", 4, BUT_DOWN, 0},
        {"up on the first wraps to the last", 0, BUT_UP, 4},
        {"up skips the hidden one", 4, BUT_UP, 2},
        {"up skips the unselectable one", 2, BUT_UP, 0},
    };
    for (const NavCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight to the variable, so each case starts from its own selection whatever
        // the case before it left behind.
        objSELECTED = c.start < 0 ? nullptr : &l[static_cast<std::size_t>(c.start)].header;
        tap(c.button);
        EXPECT_EQ(GUI_GetSelected(), &l[static_cast<std::size_t>(c.expect)].header);
    }
    // The selection moves when the button is let go.
    objSELECTED = &l[0].header;
    press(BUT_DOWN);
    BUTTON_Handler();
    EXPECT_EQ(GUI_GetSelected(), &l[0].header);
    release(BUT_DOWN);
    BUTTON_Handler();
    EXPECT_EQ(GUI_GetSelected(), &l[2].header);
    EXPECT_TRUE(page_events.empty());
}

TEST_F(Gui, HeldDownStepsAtEveryLongPressAndOnceMoreOnRelease)
{
    std::array<guiLabel_t, 6> l;
    for (std::size_t i = 0; i < l.size(); ++i)
        label(l[i], static_cast<u16>(20 * i), 0, "A");
    press(BUT_DOWN);
    scan_for(750);  // long presses at 501, 601, 701 ms
    // Nothing is selected at first, so the long press at 501 ms selects l[0], the one at 601 ms
    // l[1] and the one at 701 ms l[2]. Letting go then adds the ordinary step of a release, to
    // l[3].
    EXPECT_EQ(GUI_GetSelected(), &l[2].header);
    release(BUT_DOWN);
    scan_for(1);
    EXPECT_EQ(GUI_GetSelected(), &l[3].header);
}

TEST_F(Gui, SelectionChangesRedrawBothObjectsAndTellTheListener)
{
    static std::vector<guiObject_t *> told;
    told.clear();
    GUI_SelectionNotify([](guiObject_t *obj) { told.push_back(obj); });
    guiLabel_t a, b;
    label(a, 0, 0, "A");
    label(b, 20, 0, "B");
    GUI_DrawScreen();
    // "A" of the block font: its left column, centred in the box.
    const std::string plain_a = "............\n"
                                ".....#......\n"
                                ".....#......\n"
                                ".....#......\n"
                                ".....#......\n"
                                ".....#......\n"
                                "............\n";
    EXPECT_EQ(lcd_picture(0, 0, 12, 7), plain_a);
    GUI_Select1stSelectableObj();
    GUI_RefreshScreen();
    // The leftmost column of the box holds no glyph pixel, so it is lit just when the label is
    // drawn inverted. That makes it a cheap test for the selected look.
    EXPECT_EQ(lcd_picture(0, 0, 1, 7), solid(1, 7));
    // Selected: drawn inverted.
    EXPECT_EQ(lcd_picture(4, 0, 3, 7), "###\n#.#\n#.#\n#.#\n#.#\n#.#\n###\n");
    GUI_SetSelected(&b.header);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(0, 0, 12, 7), plain_a);
    EXPECT_EQ(lcd_picture(20, 0, 1, 7), solid(1, 7));
    GUI_SetSelected(&b.header);
    GUI_SetSelected(nullptr);
    // Selecting b again is no change and sends nothing, and clearing the selection through
    // GUI_SetSelected(nullptr) is silent as well. The Exit button, in the next test, does report a
    // nullptr.
    EXPECT_EQ(told, (std::vector<guiObject_t *>{&a.header, &b.header}));
}

TEST_F(Gui, ExitWithASelectionOnlyClearsItTheNextReachesThePage)
{
    static std::vector<guiObject_t *> told;
    told.clear();
    GUI_SelectionNotify([](guiObject_t *obj) { told.push_back(obj); });
    guiLabel_t a;
    label(a, 0, 0, "A");
    GUI_SetSelected(&a.header);
    // Clears the redraw mark left by selecting the label, so that the mark found after Exit must
    // come from the Exit itself.
    GUI_RefreshScreen();
    tap(BUT_EXIT);
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&a.header));
    EXPECT_EQ(told, (std::vector<guiObject_t *>{&a.header, nullptr}));
    // Neither the press nor the release of the first Exit gets through to the page, although the
    // selection is already gone when the tap is over.
    EXPECT_TRUE(page_events.empty());
    tap(BUT_EXIT);
    const u32 exit = BUTTON_Bit(BUT_EXIT);
    EXPECT_EQ(page_events, (std::vector<PageEvent>{{exit, BUTTON_PRESS}, {exit, BUTTON_RELEASE}}));
}

TEST_F(Gui, EnterOnASelectedButtonPressesThenReleasesIt)
{
    static int pushed;
    pushed = 0;
    guiButton_t button;
    guiObject_t *obj = GUI_CreateButtonPlateText(&button, 0, 0, 30, 10, nullptr, nullptr,
                                                 [](guiObject_t *, const void *) { ++pushed; }, "OK");
    GUI_SetSelected(obj);
    press(BUT_ENTER);
    BUTTON_Handler();
    // The press only marks the button as touched. Its callback runs on the release, which also
    // clears objTOUCHED.
    EXPECT_EQ(objTOUCHED, obj);
    EXPECT_EQ(pushed, 0);
    release(BUT_ENTER);
    BUTTON_Handler();
    EXPECT_EQ(objTOUCHED, nullptr);
    EXPECT_EQ(pushed, 1);
    // Left is no button's: the page gets it.
    tap(BUT_LEFT);
    EXPECT_EQ(pushed, 1);
    // Two events are one tap: the press and the release of Left.
    EXPECT_EQ(page_events.size(), 2u);
    page_events.clear();
    // Enter with nothing selected is the page's.
    GUI_SetSelectable(obj, 0);
    // Making the selected object unselectable also clears the selection, so the following Enter
    // finds no object to act on.
    tap(BUT_ENTER);
    EXPECT_EQ(pushed, 1);
    EXPECT_EQ(page_events.size(), 2u);
}

// Keeps the number together with its text, because value_cb returns a pointer into that text. The
// string has to outlive the call, and the pointer holds until the next call changes it.
struct Value {
    int v = 0;
    std::string text;
};

// Adds dir to the value, held within -99 to 99, and returns it as text. With dir 0 it just reads:
// a value of 41 stays 41 and gives "41".
const char *value_cb(guiObject_t *, int dir, void *data)
{
    Value &value = *static_cast<Value *>(data);
    value.v = std::clamp(value.v + dir, -99, 99);
    value.text = std::to_string(value.v);
    return value.text.c_str();
}

TEST_F(Gui, LeftAndRightGoToTheSelectedTextSelector)
{
    Value value;
    guiTextSelect_t sel;
    guiObject_t *obj = GUI_CreateTextSelectPlate(&sel, 0, 0, 40, 8, nullptr, nullptr, value_cb, &value);
    GUI_SetSelected(obj);
    tap(BUT_RIGHT);
    tap(BUT_RIGHT);
    tap(BUT_LEFT);
    // Two steps right and one left from 0: 1, 2, 1. Each tap steps once, not once for the press
    // and again for the release.
    EXPECT_EQ(value.v, 1);
    EXPECT_TRUE(page_events.empty());
}

struct Input {
    // The source of -1 means that the input callback has not run yet.
    int source = -1, value = 0;
};

TEST_F(Gui, InputChangesGoToTheSelectedSourceSelectorOnly)
{
    Input seen;
    guiTextSelect_t sel;
    guiLabel_t other;
    guiObject_t *obj = GUI_CreateTextSourcePlate(
        &sel, 0, 0, 40, 8, nullptr, nullptr, [](guiObject_t *, int, void *) { return "5"; },
        [](guiObject_t *, int source, int value, void *data) -> const char * {
            *static_cast<Input *>(data) = {source, value};
            return "";
        },
        &seen);
    label(other, 0, 20, "A");
    GUI_DrawScreen();
    // Tried with nothing selected, then with a different object selected, then with the selector
    // itself. Only the last may reach the callback.
    GUI_HandleInput(3, 50);
    EXPECT_EQ(seen.source, -1);
    GUI_SetSelected(&other.header);
    GUI_HandleInput(3, 50);
    EXPECT_EQ(seen.source, -1);
    GUI_SetSelected(obj);
    // Selecting marks the object for redraw. Refreshing here clears that, so the mark checked at
    // the end can only come from the input.
    GUI_RefreshScreen();
    GUI_HandleInput(3, 50);
    EXPECT_EQ(seen.source, 3);
    EXPECT_EQ(seen.value, 50);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(obj));
}

// ---- Modal objects and dialogs -----------------------------------------------------

TEST_F(Gui, ModalObjectConfinesNavigationAndRefresh)
{
    guiRect_t behind, modal, after;
    std::array<guiLabel_t, 4> l;
    label(l[0], 0, 0, "A");
    GUI_CreateRect(&behind, 20, 0, 4, 4, &SOLID);
    GUI_CreateRect(&modal, 0, 20, 100, 30, &SOLID);
    // The flag is set before the labels are created because position in the list decides what
    // belongs to the modal object: l[0] and behind come before it and are shut out, l[1], l[2] and
    // after come later and stay reachable.
    modal.header.flags |= OBJ_MODAL;
    label(l[1], 2, 22, "A");
    label(l[2], 30, 22, "A");
    GUI_CreateRect(&after, 60, 22, 4, 4, &SOLID);
    GUI_DrawScreen();
    EXPECT_EQ(GUI_IsModal(), &modal.header);

    tap(BUT_DOWN);
    // With nothing selected, Down starts at the first selectable object after the modal one. l[0],
    // the first in the whole list, is passed over.
    EXPECT_EQ(GUI_GetSelected(), &l[1].header);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_GetSelected(), &l[2].header);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_GetSelected(), &l[1].header);
    tap(BUT_UP);
    EXPECT_EQ(GUI_GetSelected(), &l[2].header);
    // A selection left behind the modal object does not lead out of it.
    objSELECTED = &l[0].header;
    // From l[0], Next enters the modal part at its first selectable object and Prev at its last.
    EXPECT_EQ(GUI_GetNextSelectable(&l[0].header), &l[1].header);
    EXPECT_EQ(GUI_GetPrevSelectable(&l[0].header), &l[2].header);

    // Exit and Left with nothing selected are the modal object's.
    objSELECTED = nullptr;
    tap(BUT_EXIT);
    tap(BUT_LEFT);
    EXPECT_TRUE(page_events.empty());

    GUI_SetHidden(&behind.header, 1);
    GUI_SetHidden(&after.header, 1);
    GUI_RefreshScreen();
    // Both rectangles were hidden, but the refresh covers just the part of the list from the modal
    // object on. So behind is still on the screen while after has been cleared.
    EXPECT_EQ(lcd_picture(20, 0, 4, 4), solid(4, 4));
    EXPECT_EQ(lcd_picture(60, 22, 4, 4), blank(4, 4));
    // A hidden modal object confines nothing.
    GUI_SetHidden(&modal.header, 1);
    EXPECT_EQ(GUI_IsModal(), nullptr);
    EXPECT_EQ(GUI_GetNextSelectable(nullptr), &l[0].header);
}

// Adds an open dialog on top of a small page. The dialog is put together by hand from its record,
// the list and the GUI's globals, so the tests can count pushes of a button of their own.
class GuiDialog : public Gui {
protected:
    void SetUp() override
    {
        Gui::SetUp();
        GUI_CreateRect(&page_rect, 0, 0, 4, 4, &SOLID);
        label(page_label, 10, 0, "A");
        // What a dialog does when it opens, with a button of the test's own.
        dialog.header.box = {0, 16, 128, 40};
        dialog.header.Type = Dialog;
        // Links the dialog in after the page's rectangle and label and before its own button and
        // rectangle. Objects listed after the dialog are treated as its contents, so the creation
        // order here must be kept.
        connect_object(&dialog.header);
        objDIALOG = &dialog.header;
        GUI_HandleModalButtons(1);
        ok = GUI_CreateButtonPlateText(&button, 4, 20, 30, 10, nullptr, nullptr, pushed_cb, &pushed);
        // Names the button that Exit and Enter work while nothing is selected.
        objModalButton = ok;
        GUI_CreateRect(&inside, 50, 20, 4, 4, &SOLID);
        GUI_DrawScreen();
    }

    // The callback type passes const data. Casting that away is allowed because data points to the
    // fixture's pushed, which is not a const object.
    static void pushed_cb(guiObject_t *, const void *data) { ++*static_cast<int *>(const_cast<void *>(data)); }

    guiRect_t page_rect, inside;
    guiLabel_t page_label;
    guiDialog_t dialog{};
    guiButton_t button;
    guiObject_t *ok = nullptr;
    int pushed = 0;
};

TEST_F(GuiDialog, ExitAndEnterReleaseTheDialogButtonOnThePress)
{
    press(BUT_EXIT);
    BUTTON_Handler();
    // In a dialog the push counts on the press already, and the release must not count a second
    // time. For an ordinary selected button it is the other way round.
    EXPECT_EQ(pushed, 1);
    release(BUT_EXIT);
    BUTTON_Handler();
    EXPECT_EQ(pushed, 1);
    tap(BUT_ENTER);
    EXPECT_EQ(pushed, 2);
    // Up and Down still move the selection, inside the dialog only.
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_GetSelected(), ok);
    tap(BUT_DOWN);
    // The dialog's button is the one selectable object inside, so Down wraps from it to itself.
    // page_label can be selected too, but lies outside the dialog.
    EXPECT_EQ(GUI_GetSelected(), ok);
    tap(BUT_ENTER);
    // Now the button is both the selection and the dialog's button, and one tap of Enter must
    // still push it just once.
    EXPECT_EQ(pushed, 3);
    EXPECT_EQ(objTOUCHED, nullptr);
    EXPECT_TRUE(page_events.empty());
}

TEST_F(GuiDialog, RemovalsInsideKeepThePageRemovingTheDialogRepaintsAll)
{
    // Since no object redraws this pixel, it shows what kind of refresh took place: a partial one
    // leaves it alone, a full one wipes it.
    LCD_FillRect(100, 60, 1, 1, DARK);  // a mark no object owns
    GUI_RemoveObj(&inside.header);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(100, 60, 1, 1), "#\n");
    EXPECT_EQ(lcd_picture(0, 0, 4, 4), solid(4, 4));

    // Removing the dialog also unlinks everything listed after it, here its button, and resets
    // objDIALOG. The page's two objects stay.
    GUI_RemoveObj(&dialog.header);
    EXPECT_EQ(objDIALOG, nullptr);
    EXPECT_EQ(listed(), (std::vector<guiObject_t *>{&page_rect.header, &page_label.header}));
    EXPECT_FALSE(button.header.flags & OBJ_IN_LIST);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(100, 60, 1, 1), ".\n");
    EXPECT_EQ(lcd_picture(0, 0, 4, 4), solid(4, 4));
    EXPECT_EQ(lcd_picture(4, 20, 30, 10), blank(30, 10));
    // The modal handler went with it: Exit reaches the page again.
    tap(BUT_EXIT);
    EXPECT_EQ(page_events.size(), 2u);
    EXPECT_EQ(pushed, 0);
}

// ---- Incremental refresh against a full redraw --------------------------------------

std::string counter_text;

// Returns a pointer into counter_text, which lives at namespace scope so that the text outlasts
// the call and the button's lambda can change it without capturing anything.
const char *counter_cb(guiObject_t *, const void *)
{
    return counter_text.c_str();
}

TEST_F(Gui, IncrementalRefreshAlwaysEndsLikeAFullRedraw)
{
    // A screen of non-overlapping slots 30 x 14: the first two rows fixed
    // objects, the third row for objects created and removed on the way.
    constexpr u16 SLOT_W = 30, SLOT_H = 14;
    // Four slots to a row at a pitch of 32 x 16, so boxes of 30 x 14 keep a gap of 2 pixels. Slot
    // 5 lies at 32,16, and slot 11, the last one, at 96,32.
    auto slot_x = [](int i) { return static_cast<u16>((i % 4) * 32); };
    auto slot_y = [](int i) { return static_cast<u16>((i / 4) * 16); };
    std::array<guiLabel_t, 3> labels;
    std::array<guiRect_t, 2> rects;
    std::array<guiTextSelect_t, 2> selects;
    std::array<Value, 2> values;
    guiButton_t button;
    // Static so that the button's lambda can name it without a capture and still convert to a
    // plain function pointer.
    static guiLabel_t *shown_count;
    shown_count = &labels[0];
    counter_text = "0";

    GUI_CreateLabelBox(&labels[0], slot_x(0), slot_y(0), SLOT_W, SLOT_H, nullptr, counter_cb, no_press, nullptr);
    GUI_CreateLabelBox(&labels[1], slot_x(1), slot_y(1), SLOT_W, SLOT_H, nullptr, nullptr, nullptr, "AB");
    GUI_CreateLabelBox(&labels[2], slot_x(2), slot_y(2), SLOT_W, SLOT_H, nullptr, nullptr, no_press, "C");
    GUI_CreateRect(&rects[0], slot_x(3), slot_y(3), SLOT_W, SLOT_H, &SOLID);
    LabelDesc outline = SOLID;
    outline.fill_color = 0;
    GUI_CreateRect(&rects[1], slot_x(4), slot_y(4), SLOT_W, SLOT_H, &outline);
    GUI_CreateButtonPlateText(&button, slot_x(5), slot_y(5), SLOT_W, SLOT_H, nullptr, nullptr,
                              [](guiObject_t *, const void *) {
                                  counter_text = std::to_string(std::stoi(counter_text) + 1);
                                  // The label fetches its text through counter_cb, so a change of
                                  // the string does not show by itself; the label has to be marked
                                  // for redraw.
                                  _GUI_Redraw(&shown_count->header);
                              },
                              "OK");
    for (std::size_t i = 0; i < selects.size(); ++i)
        GUI_CreateTextSelectPlate(&selects[i], slot_x(6 + static_cast<int>(i)), slot_y(6 + static_cast<int>(i)),
                                  SLOT_W, SLOT_H, nullptr, nullptr, value_cb, &values[i]);
    // Taken before any of the extras exist, so the hide steps below pick among the eight lasting
    // objects and never touch a record that is off the list.
    const std::vector<guiObject_t *> fixed = listed();
    std::array<guiLabel_t, 4> extras;
    std::array<bool, 4> extra_listed{};

    constexpr std::array<unsigned, 6> BUTTONS = {BUT_UP, BUT_DOWN, BUT_ENTER, BUT_LEFT, BUT_RIGHT, BUT_EXIT};
    // The fixed seed makes the walk the same on every run, so a failing step can be reproduced.
    std::mt19937 rng(20261220);
    unsigned held = BUT_NONE;
    std::string log;
    GUI_DrawScreen();
    for (int step = 0; step < 600; ++step) {
        // Of ten values, 0 to 5 work a button, 6 and 7 hide or show a fixed object, and 8 and 9
        // create or remove an extra label.
        const unsigned op = rng() % 10;
        if (op < 6) {
            // At most one button is down at a time, and it may stay down over several steps, so
            // objects are also hidden, created and removed in the middle of a press. The test
            // relies on BUT_NONE being 0.
            if (held) {
                release(held);
                log += " release " + std::to_string(held);
                held = BUT_NONE;
            } else {
                held = BUTTONS[rng() % BUTTONS.size()];
                press(held);
                log += " press " + std::to_string(held);
            }
            // About one button step in four lasts 1 to 700 ms, long enough at times for long
            // presses to set in. The rest last a single scan.
            const u32 ms = rng() % 4 == 0 ? 1 + rng() % 700 : 1;
            scan_for(ms);
        } else if (op < 8) {
            guiObject_t *obj = fixed[rng() % fixed.size()];
            const u8 hide = rng() % 2;
            GUI_SetHidden(obj, hide);
            log += " hide " + std::to_string(hide);
        } else {
            const std::size_t i = rng() % extras.size();
            // extra_listed follows what is in the list, so a listed record is never created again
            // and an unlisted one never removed.
            if (extra_listed[i]) {
                GUI_RemoveObj(&extras[i].header);
                log += " remove";
            } else {
                const int slot = 8 + static_cast<int>(i);
                GUI_CreateLabelBox(&extras[i], slot_x(slot), slot_y(slot), SLOT_W, SLOT_H, nullptr, nullptr,
                                   rng() % 2 ? no_press : nullptr, "X");
                log += " create";
            }
            extra_listed[i] = !extra_listed[i];
        }
        GUI_RefreshScreen();
        // The picture must be taken before GUI_DrawScreen overwrites it. The full redraw then
        // serves as the reference, and also as the starting point of the next step, so a
        // difference belongs to the step that reports it.
        const std::string incremental = lcd_picture();
        GUI_DrawScreen();
        // Stops at the first difference and prints every action so far, which is what led up to
        // it.
        ASSERT_EQ(incremental, lcd_picture()) << "after step " << step << ":" << log;
    }
    // The walk went through the interesting states.
    EXPECT_GT(std::stoi(counter_text), 0);
    // Guards against a walk that proves nothing: the button must have been pushed at least once
    // and a selector must have been stepped away from 0.
    EXPECT_NE(values[0].v + values[1].v, 0);
}

// ---- Image strips --------------------------------------------------------------------


TEST_F(Gui, ImageHelperDrawsTheIndexedPictureOfAStrip)
{
    // Three 3 x 2 pictures one under the other, after a 1-pixel margin.
    dir.write("media/strip.bmp", plain_bmp({"....", ".###", ".###", ".#.#", "..#.", "....", ".#.."}));
    const ImageMap map{"media/strip.bmp", 3, 2, 1, 1};
    const char *const expect[] = {"###\n###\n", "#.#\n.#.\n", "...\n#..\n"};
    for (u8 idx = 0; idx < 3; ++idx) {
        SCOPED_TRACE(int{idx});
        // Without this, pixels of the picture drawn before could pass for pixels of this one.
        LCD_Clear(0);
        GUI_DrawImageHelper(5, 5, &map, idx);
        EXPECT_EQ(lcd_picture(5, 5, 3, 2), expect[idx]);
        // Nothing of the neighbouring pictures or the margin.
        EXPECT_EQ(lcd_picture(4, 4, 5, 1) + lcd_picture(4, 7, 5, 1), ".....\n.....\n");
    }
}

// ---- Describing objects ---------------------------------------------------------------

const char *dynamic_text(guiObject_t *, const void *)
{
    // The line break is there to be escaped: the description shows it as a backslash and an n, so
    // that each object stays on one line.
    return "two\nlines";
}

TEST_F(Gui, DescribeObjectGivesTypeBoxFlagsAndText)
{
    guiLabel_t plain, pressable;
    guiButton_t button;
    guiTextSelect_t sel;
    guiRect_t rect;
    Value value{41, ""};
    label(plain, 1, 2, "Hi", false);
    GUI_CreateLabelBox(&pressable, 3, 4, 5, 6, nullptr, dynamic_text, no_press, nullptr);
    GUI_CreateButtonPlateText(&button, 10, 20, 30, 12, nullptr, nullptr, nullptr, "OK");
    GUI_CreateTextSelectPlate(&sel, 0, 40, 64, 8, nullptr, nullptr, value_cb, &value);
    GUI_CreateRect(&rect, 7, 8, 9, 10, &SOLID);
    rect.header.flags |= OBJ_MODAL | OBJ_HIDDEN;
    GUI_SetSelected(&pressable.header);
    struct Case {
        guiObject_t *obj;
        const char *line;
    };
    // Each line gives type, position, size, flags and text. A dash stands for no flags, the star
    // marks the selected object, and M and H come from the modal and hidden flags set above. The
    // rectangle has no text, so its line ends after the flags.
    const Case cases[] = {
        {&plain.header, "Label 1,2 12x7 - Hi"},
        {&pressable.header, "Label 3,4 5x6 *S two\\nlines"},
        {&button.header, "Button 10,20 30x12 ST OK"},
        {&sel.header, "TextSelect 0,40 64x8 S 41"},
        {&rect.header, "Rect 7,8 9x10 MH"},
    };
    for (const Case &c : cases) {
        char buf[64];
        const int n = GUI_DescribeObject(c.obj, buf, sizeof buf);
        EXPECT_STREQ(buf, c.line);
        // The return value is the length without the terminator.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.line)));
    }
    EXPECT_EQ(value.v, 41);  // looked at, not stepped

    // A short buffer keeps what fits and stays terminated.
    char small[8];
    // Eight bytes hold seven characters and the terminator. The result is the number of characters
    // stored, not the length the whole description would need.
    EXPECT_EQ(GUI_DescribeObject(&button.header, small, sizeof small), 7);
    EXPECT_STREQ(small, "Button ");
    EXPECT_EQ(GUI_DescribeObject(&button.header, small, 0), 0);
    // A type outside the known ones must give a fixed word. "Unknown" has seven characters and so
    // just fills the small buffer.
    rect.header.Type = static_cast<GUIType>(200);
    GUI_DescribeObject(&rect.header, small, sizeof small);
    EXPECT_STREQ(small, "Unknown");
}

}  // namespace
