// Labels, buttons, text selectors, rectangles and images on the headless LCD.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/display.h"
#include "font_fixture.h"
#include "gui/gui.h"
#include "harness.h"
#include "image_fixture.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"

namespace {

// A set pixel, shown as '#' in the pictures; 0 is a light one, shown as '.'.
constexpr u16 DARK = 0xFFFF;

// Fixture with one tiny font whose only glyph is a solid block, so the position of a text can be
// read off a picture and calculated by hand.
class Widgets : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The font and the images are named by relative paths, so the working directory must be
        // the temporary one before anything is loaded.
        std::filesystem::current_path(dir.path());
        // The glyph is 5 rows high and 3 columns wide. With the blank column after it an X
        // advances by 4, so "XX" draws as ###.###.
        dir.write("media/solid.fon", block_font(5, 3, {{'X', SOLID_GLYPH}}));
        font = FONT_GetFromString("solid");
        // Both roles get the same font, so a widget that falls back to either one still draws the
        // block glyph.
        Display.font[DEFAULT_FONT].font = font;
        Display.font[LABEL_FONT].font = font;
        // Starts from a light screen, so that each dark pixel comes from the widget under test.
        LCD_Clear(0);
    }

    // Builds a descriptor with dark text in the test font. The fill and the outline are light
    // unless a test passes others.
    LabelDesc desc(LabelType style, LabelAlign align = ALIGN_CENTER, u16 fill = 0, u16 outline = 0) const
    {
        return LabelDesc{font, style, align, DARK, fill, outline};
    }

    // What the main loop does: scan the buttons every millisecond.
    void scan_for(u32 ms)
    {
        // The scan comes before the clock step, so scan_for(1) is one scan, enough to notice a key
        // that was just pressed or released.
        for (u32 i = 0; i < ms; i++) {
            BUTTON_Handler();
            run_ms(1);
        }
    }

    TempDir dir;
    // Index 0 stands for no font, as the fallback test below relies on; SetUp replaces it with the
    // loaded one.
    u8 font = 0;
};

// Does nothing, but a label or an image is selectable only when it has a press callback, and the
// pictures of selected widgets need one.
void ignore_press(guiObject_t *, s8, const void *) {}

// ---- Labels -------------------------------------------------------------------

struct LabelCase {
    const char *name;
    u16 w, h;
    LabelType style;
    LabelAlign align;
    const char *text;
    // Whether the label is made the selected object before it is drawn.
    bool selected;
    std::string picture;  // the box at (2, 2) with a margin: (1, 1) on
};

// GoogleTest prints parameters with this operator, so a failure shows the case name and not the
// bytes of the struct.
std::ostream &operator<<(std::ostream &os, const LabelCase &c)
{
    return os << c.name;
}

class LabelPictures : public Widgets, public testing::WithParamInterface<LabelCase> {};

TEST_P(LabelPictures, DrawsFrameAndText)
{
    const LabelCase &c = GetParam();
    guiLabel_t label;
    const LabelDesc d = desc(c.style, c.align);
    // There is no string callback, so the last argument itself is the text to draw.
    guiObject_t *obj = GUI_CreateLabelBox(&label, 2, 2, c.w, c.h, &d, nullptr, ignore_press, c.text);
    if (c.selected)
        GUI_SetSelected(obj);
    GUI_RefreshScreen();
    // The expected picture sets the area to read. Its width is the length of the first row, and
    // every row takes pw + 1 characters: 56 characters with a first row of 7 make 56 / 8 = 7 rows.
    const unsigned pw = static_cast<unsigned>(c.picture.find('\n'));
    const unsigned ph = static_cast<unsigned>(c.picture.size() / (pw + 1));
    EXPECT_EQ(lcd_picture(1, 1, pw, ph), c.picture);
    // Nothing outside the margin.
    LCD_FillRect(1, 1, static_cast<u16>(pw), static_cast<u16>(ph), 0);
    EXPECT_EQ(lcd_picture().find('#'), std::string::npos) << "pixels beyond the margin";
}

// Column i of row j is the screen pixel (1 + i, 1 + j). In the centring formula below tw counts as
// 5, the 4 text columns plus one: for the 9 wide label (9 - 5 + 1) / 2 = 2, so the text starts at
// x = 5, which is column 4. Brackets go on the short sides: top and bottom when the label is
// taller than wide, left and right when it is wider.
INSTANTIATE_TEST_SUITE_P(
    Widgets, LabelPictures,
    testing::Values(
        // The zero width and height become the text's 4 x 5 plus one pixel
        // of width: the selection fills 5 x 5 around the light text.
        LabelCase{"ZeroWidthTakesTextWidthPlusOne", 0, 0, LABEL_NO_BOX, ALIGN_CENTER, "X", true,
                  rows({".......",
                        ".#...#.",
                        ".#...#.",
                        ".#...#.",
                        ".#...#.",
                        ".#...#.",
                        "......."})},
        // A box style with no width lost its frame at creation.
        LabelCase{"BoxWithZeroWidthHasNoFrame", 0, 9, LABEL_BOX, ALIGN_CENTER, "X", false,
                  rows({".......",
                        ".......",
                        ".......",
                        "..###..",
                        "..###..",
                        "..###..",
                        "..###..",
                        "..###..",
                        ".......",
                        ".......",
                        "......."})},
        LabelCase{"SelectedNoBoxIsInverted", 9, 7, LABEL_NO_BOX, ALIGN_CENTER, "X", true,
                  rows({"...........",
                        ".#########.",
                        ".###...###.",
                        ".###...###.",
                        ".###...###.",
                        ".###...###.",
                        ".###...###.",
                        ".#########.",
                        "..........."})},
        LabelCase{"TallBracketsOnTopAndBottom", 10, 30, LABEL_BRACKET, ALIGN_CENTER, "", false,
                  rows({"............",
                        "...######...",
                        "..#......#..",
                        ".#........#.",
                        "............", "............", "............", "............", "............",
                        "............", "............", "............", "............", "............",
                        "............", "............", "............", "............", "............",
                        "............", "............", "............", "............", "............",
                        "............", "............", "............", "............",
                        ".#........#.",
                        "..#......#..",
                        "...######...",
                        "............"})},
        LabelCase{"WideBracketsLeftAndRight", 30, 10, LABEL_BRACKET, ALIGN_CENTER, "", false,
                  rows({"................................",
                        "...#........................#...",
                        "..#..........................#..",
                        ".#............................#.",
                        ".#............................#.",
                        ".#............................#.",
                        ".#............................#.",
                        ".#............................#.",
                        ".#............................#.",
                        "..#..........................#..",
                        "...#........................#...",
                        "................................"})},
        // Right-aligned text starts at x + w - (4 + 1) = 17 inside the
        // square outline from 2 to 21.
        LabelCase{"RightAlignedEndsOnePixelBeforeTheEdge", 20, 7, LABEL_SQUAREBOX, ALIGN_RIGHT, "X", false,
                  rows({"......................",
                        ".####################.",
                        ".#..............###.#.",
                        ".#..............###.#.",
                        ".#..............###.#.",
                        ".#..............###.#.",
                        ".#..............###.#.",
                        ".####################.",
                        "......................"})},
        LabelCase{"LeftAlignedStartsOnePixelIn", 12, 7, LABEL_SQUAREBOX, ALIGN_LEFT, "X", false,
                  rows({"..............",
                        ".############.",
                        ".####.......#.",
                        ".####.......#.",
                        ".####.......#.",
                        ".####.......#.",
                        ".####.......#.",
                        ".############.",
                        ".............."})},
        // Centred: x + 1 + (w - tw + 1) / 2 = 2 + 1 + 2, text rows from
        // y + (h - th + 1) / 2 = 4; the line under its last row.
        LabelCase{"UnderlineUnderTheLastTextRow", 9, 9, LABEL_UNDERLINE, ALIGN_CENTER, "X", false,
                  rows({"...........",
                        "...........",
                        "...........",
                        "....###....",
                        "....###....",
                        "....###....",
                        "....###....",
                        ".#########.",
                        "...........",
                        "...........",
                        "..........."})}));

TEST_F(Widgets, LabelTextComesFromItsCallbackAtEachDraw)
{
    // Holds a pointer to the text, so the test can swap the text without touching the label.
    struct Source {
        const char *text;
    } source{"X"};
    guiLabel_t label;
    const LabelDesc d = desc(LABEL_NO_BOX, ALIGN_LEFT);
    // The callback gets the address of source at each draw and reads the current text through it.
    GUI_CreateLabelBox(
        &label, 0, 0, 12, 5, &d,
        [](guiObject_t *, const void *data) { return static_cast<const Source *>(data)->text; }, nullptr, &source);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(0, 0, 12, 1), ".###........\n");
    source.text = "XX";
    // The label has no part in the change to source.text, so the redraw is requested by hand.
    _GUI_Redraw(&label.header);
    GUI_RefreshScreen();
    // The second X starts 4 columns after the first, 3 for the block and 1 blank.
    EXPECT_EQ(lcd_picture(0, 0, 12, 1), ".###.###....\n");
}

// A descriptor without a font takes that of the label role, and if that role has none, that of the
// default role.
TEST_F(Widgets, LabelFontFallsBackToTheLabelThenTheDefaultRole)
{
    guiLabel_t labels[2];
    LabelDesc d = desc(LABEL_NO_BOX);
    d.font = 0;
    // 7 only marks where the value came from. Nothing is drawn in this test, so no such font has
    // to be loaded.
    Display.font[LABEL_FONT].font = 7;
    GUI_CreateLabelBox(&labels[0], 0, 0, 10, 10, &d, nullptr, nullptr, "");
    EXPECT_EQ(labels[0].desc.font, 7);
    // With the label role empty too, the default role still holds the font set in SetUp.
    Display.font[LABEL_FONT].font = 0;
    GUI_CreateLabelBox(&labels[1], 0, 0, 10, 10, &d, nullptr, nullptr, "");
    EXPECT_EQ(labels[1].desc.font, font);
}

TEST_F(Widgets, SetLabelDescRedrawsOnlyWhenItChanges)
{
    guiLabel_t label;
    LabelDesc d = desc(LABEL_BOX);
    GUI_CreateLabelBox(&label, 0, 0, 10, 10, &d, nullptr, nullptr, "X");
    EXPECT_FALSE(label.header.flags & OBJ_SELECTABLE) << "no press callback";
    // Drawing clears the redraw request left by the creation; without it the next check could not
    // pass.
    GUI_RefreshScreen();
    // The same descriptor again must cost no redraw.
    GUI_SetLabelDesc(&label, &d);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&label.header));
    // Changes the test's own descriptor. The label keeps a copy, so it sees the new style only
    // through the next call.
    d.style = LABEL_INVERTED;
    GUI_SetLabelDesc(&label, &d);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&label.header));
    EXPECT_EQ(label.desc.style, LABEL_INVERTED);
}

// Follows Enter from the key scan through the GUI to the callback of the selected label.
TEST_F(Widgets, EnterOnAPressableLabelReachesItsCallback)
{
    struct Log {
        std::vector<int> presses;
    } log;
    guiLabel_t label;
    const LabelDesc d = desc(LABEL_NO_BOX);
    // The callback receives its data as const, so the log is cast back before it is written. That
    // is allowed because log itself is not const.
    GUI_CreateLabelBox(
        &label, 0, 0, 10, 10, &d, nullptr,
        [](guiObject_t *, s8 type, const void *data) {
            const_cast<Log *>(static_cast<const Log *>(data))->presses.push_back(type);
        },
        &log);
    // Lets the GUI take the button events; the label must also be selected for Enter to reach it.
    GUI_HandleButtons(1);
    GUI_SetSelected(&label.header);
    press(BUT_ENTER);
    // A held key reports a long press at 501 ms and then every 100 ms, so 600 scans give exactly
    // one PRESS_LONG; a second would come at 601.
    scan_for(600);
    release(BUT_ENTER);
    // One scan is needed for the release to be noticed.
    scan_for(1);
    EXPECT_EQ(log.presses, (std::vector<int>{PRESS_DOWN, PRESS_LONG, PRESS_RELEASE}));
}

// ---- Buttons ------------------------------------------------------------------

struct ButtonCase {
    const char *name;
    // A selected plate is filled with the text left light; a disabled one shows its text with no
    // plate.
    bool selected, enabled;
    std::string picture;  // the 15 x 9 plate at (2, 2), margin from (1, 1)
};

// Names the case in failure output.
std::ostream &operator<<(std::ostream &os, const ButtonCase &c)
{
    return os << c.name;
}

class ButtonPictures : public Widgets, public testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonPictures, DrawsPlateAndCentredText)
{
    const ButtonCase &c = GetParam();
    guiButton_t button;
    const LabelDesc d = desc(LABEL_BOX);
    guiObject_t *obj = GUI_CreateButtonPlateText(&button, 2, 2, 15, 9, &d, nullptr, nullptr, "X");
    // Called for the enabled cases as well, where it changes nothing because a new button is
    // already enabled.
    GUI_ButtonEnable(obj, c.enabled);
    if (c.selected)
        GUI_SetSelected(obj);
    GUI_RefreshScreen();
    // 17 x 11 is the 15 x 9 plate with one pixel of margin on each side.
    EXPECT_EQ(lcd_picture(1, 1, 17, 11), c.picture);
}

// Text at x + 1 + (15 - 4) / 2 = 8 and y + 1 + (9 - 5) / 2 = 5.
INSTANTIATE_TEST_SUITE_P(Widgets, ButtonPictures,
                         testing::Values(ButtonCase{"Enabled", false, true,
                                                    rows({".................",
                                                          "...###########...",
                                                          "..#...........#..",
                                                          ".#.............#.",
                                                          ".#.....###.....#.",
                                                          ".#.....###.....#.",
                                                          ".#.....###.....#.",
                                                          ".#.....###.....#.",
                                                          "..#....###....#..",
                                                          "...###########...",
                                                          "................."})},
                                         ButtonCase{"Selected", true, true,
                                                    rows({".................",
                                                          "...###########...",
                                                          "..#############..",
                                                          ".###############.",
                                                          ".######...######.",
                                                          ".######...######.",
                                                          ".######...######.",
                                                          ".######...######.",
                                                          "..#####...#####..",
                                                          "...###########...",
                                                          "................."})},
                                         ButtonCase{"DisabledHasNoOutline", false, false,
                                                    rows({".................",
                                                          ".................",
                                                          ".................",
                                                          ".................",
                                                          ".......###.......",
                                                          ".......###.......",
                                                          ".......###.......",
                                                          ".......###.......",
                                                          ".......###.......",
                                                          ".................",
                                                          "................."})}));

// GUI_CreateButton takes no descriptor: the size follows from the button type and the font from
// the default role.
TEST_F(Widgets, ZuvoButtonIs37By15WithTheDefaultFont)
{
    guiButton_t button;
    GUI_CreateButton(&button, 3, 4, BUTTON_ZUVO10, nullptr, nullptr, "OK");
    EXPECT_EQ(button.header.box.x, 3);
    EXPECT_EQ(button.header.box.y, 4);
    EXPECT_EQ(button.header.box.width, 37);
    EXPECT_EQ(button.header.box.height, 15);
    EXPECT_EQ(button.desc.font, font);
    EXPECT_TRUE(GUI_IsButtonEnabled(&button.header));
    // Unlike a label, a button can be selected even when it has no press callback.
    EXPECT_TRUE(GUI_IsSelectable(&button.header));
    // A button type without a size on this screen has width 0.
    EXPECT_EQ(GUI_ButtonWidth(BUTTON_96), 0);
}

TEST_F(Widgets, ButtonEnableRedrawsOnlyOnChange)
{
    guiButton_t button;
    guiObject_t *obj = GUI_CreateButton(&button, 0, 0, BUTTON_ZUVO10, nullptr, nullptr, "");
    // Clears the redraw request from the creation, so that the checks see only what
    // GUI_ButtonEnable does.
    GUI_RefreshScreen();
    // The button is enabled already, so this must not ask for a redraw.
    GUI_ButtonEnable(obj, 1);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(obj));
    GUI_ButtonEnable(obj, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(obj));
    EXPECT_FALSE(GUI_IsButtonEnabled(obj));
}

struct Clicks {
    int count = 0;
};

// Press callback that counts its calls. Callers pass a Clicks object that is not const, which
// makes the cast valid.
void count_click(guiObject_t *, const void *data)
{
    const_cast<Clicks *>(static_cast<const Clicks *>(data))->count++;
}

// Drives the touch handler directly to pin down its return values; 1 means handled and 0 leaves
// the event to others.
TEST_F(Widgets, ButtonActsOnReleaseAndLeavesLongPressesToThePage)
{
    Clicks clicks;
    guiButton_t button;
    guiObject_t *obj = GUI_CreateButton(&button, 0, 0, BUTTON_ZUVO10, nullptr, count_click, &clicks);
    GUI_ButtonEnable(obj, 0);  // still pressable
    EXPECT_EQ(GUI_TouchButton(obj, PRESS_DOWN), 1);
    // Pressing down is handled but does not count as a click yet.
    EXPECT_EQ(clicks.count, 0);
    // The long press is recorded in a flag but reported as not handled, which is what leaves it to
    // the page.
    EXPECT_EQ(GUI_TouchButton(obj, PRESS_LONG), 0);
    EXPECT_TRUE(button.flags & FLAG_LONGPRESS);
    EXPECT_EQ(GUI_TouchButton(obj, PRESS_RELEASE), 1);
    // The release clicks once even though a long press came between.
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(GUI_TouchButton(obj, PRESS_DOWN), 1);
    // A new press down clears the flag, so an earlier long press does not carry over.
    EXPECT_FALSE(button.flags & FLAG_LONGPRESS);
}

TEST_F(Widgets, EnterOnASelectedButtonClicksOnRelease)
{
    Clicks clicks;
    guiButton_t button;
    guiObject_t *obj = GUI_CreateButton(&button, 0, 0, BUTTON_ZUVO10, nullptr, count_click, &clicks);
    GUI_HandleButtons(1);
    GUI_SetSelected(obj);
    press(BUT_ENTER);
    // Far shorter than the 501 ms of a long press, so the key is just held and nothing may be
    // clicked.
    scan_for(10);
    EXPECT_EQ(clicks.count, 0);
    release(BUT_ENTER);
    scan_for(1);
    EXPECT_EQ(clicks.count, 1);
}

// ---- Text selectors -----------------------------------------------------------

struct Value {
    // Starts in the middle of the range 0 to 100, so that steps both ways can be seen.
    s32 value = 50;
    std::vector<int> steps;  // every non-zero dir asked for
    int selects = 0;
    // step_value returns a pointer to this text, so it has to live here and not on the callback's
    // stack.
    char text[12] = "";
};

// Value callback: dir is 0 when only the text is wanted, 1 or -1 for a short press and 2 for a
// long press to the right. It applies the step and returns the text of the new value.
const char *step_value(guiObject_t *, int dir, void *data)
{
    auto *v = static_cast<Value *>(data);
    if (dir)
        v->steps.push_back(dir);
    // Small steps move by 1 and long ones by 10, within 0 to 100.
    v->value = GUI_TextSelectHelper(v->value, 0, 100, static_cast<s8>(dir), 1, 10, nullptr);
    // The starting value 50 shows as one block, which the selector pictures rely on; any other
    // value shows as two.
    std::snprintf(v->text, sizeof v->text, "%s", v->value == 50 ? "X" : "XX");
    return v->text;
}

// Select callback that counts its calls; its data, unlike that of a button, is not const.
void count_select(guiObject_t *, void *data)
{
    static_cast<Value *>(data)->selects++;
}

// The two flags are independent of each other, and the four cases cover each combination.
struct SelectorCase {
    const char *name;
    bool pressable;  // a select callback, shown in a box
    bool arrows;
    std::string picture;  // the 20 x 7 selector at (2, 2), margin from (1, 1)
};

// Names the case in failure output.
std::ostream &operator<<(std::ostream &os, const SelectorCase &c)
{
    return os << c.name;
}

class SelectorPictures : public Widgets, public testing::WithParamInterface<SelectorCase> {};

TEST_P(SelectorPictures, DrawsArrowsAndValue)
{
    const SelectorCase &c = GetParam();
    Value v;
    guiTextSelect_t select;
    // The style asks for no box, so the box in the pressable pictures comes from the selector
    // itself.
    const LabelDesc d = desc(LABEL_NO_BOX);
    GUI_CreateTextSelectPlate(&select, 2, 2, 20, 7, &d, c.pressable ? count_select : nullptr, step_value, &v);
    // Having a callback is not enough for a press to act; it has to be enabled as well, as the
    // SelectorEnter cases show.
    if (c.pressable)
        GUI_TextSelectEnablePress(&select, 1);
    GUI_TextSelectEnable(&select, c.arrows);
    GUI_RefreshScreen();
    // 22 x 9 is the 20 x 7 selector with one pixel of margin on each side.
    EXPECT_EQ(lcd_picture(1, 1, 22, 9), c.picture);
    // Drawing may call the value callback with dir 0 only, or refreshing the screen would change
    // the value.
    EXPECT_TRUE(v.steps.empty()) << "drawing only asks for the text";
}

// Arrows at mid-height y + 3; the value in the label box from x + 3, 14
// wide: text at 5 + 1 + (14 - 5 + 1) / 2 = 11.
INSTANTIATE_TEST_SUITE_P(Widgets, SelectorPictures,
                         testing::Values(SelectorCase{"Arrows", false, true,
                                                      rows({"......................",
                                                            "......................",
                                                            "...#......###.....#...",
                                                            "..#.......###......#..",
                                                            ".#........###.......#.",
                                                            "..#.......###......#..",
                                                            "...#......###.....#...",
                                                            "......................",
                                                            "......................"})},
                                         SelectorCase{"PressableInABox", true, true,
                                                      rows({"......................",
                                                            "......##########......",
                                                            "...#.#....###...#.#...",
                                                            "..#.#.....###....#.#..",
                                                            ".#..#.....###....#..#.",
                                                            "..#.#.....###....#.#..",
                                                            "...#.#....###...#.#...",
                                                            "......##########......",
                                                            "......................"})},
                                         SelectorCase{"OnlyPressableKeepsTheBox", true, false,
                                                      rows({"......................",
                                                            "......##########......",
                                                            ".....#....###...#.....",
                                                            "....#.....###....#....",
                                                            "....#.....###....#....",
                                                            "....#.....###....#....",
                                                            ".....#....###...#.....",
                                                            "......##########......",
                                                            "......................"})},
                                         SelectorCase{"DisabledIsBareText", false, false,
                                                      rows({"......................",
                                                            "......................",
                                                            "..........###.........",
                                                            "..........###.........",
                                                            "..........###.........",
                                                            "..........###.........",
                                                            "..........###.........",
                                                            "......................",
                                                            "......................"})}));

// A selected selector that has arrows but no select callback, with the GUI taking button events,
// so that left and right keys reach step_value.
class Selector : public Widgets {
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        const LabelDesc d = desc(LABEL_NO_BOX);
        obj = GUI_CreateTextSelectPlate(&select, 10, 10, 40, 7, &d, nullptr, step_value, &v);
        GUI_HandleButtons(1);
        // Left and right act on the selected object, so the selector has to be it.
        GUI_SetSelected(obj);
    }
    Value v;
    guiTextSelect_t select;
    guiObject_t *obj = nullptr;
};

TEST_F(Selector, ShortPressStepsOnceOnRelease)
{
    press(BUT_RIGHT);
    scan_for(100);
    // A held key must not step before either the release or the long press; 100 ms is too short
    // for the latter.
    EXPECT_TRUE(v.steps.empty());
    release(BUT_RIGHT);
    scan_for(1);
    // Two presses to the left follow the one to the right, so the steps show both the order and
    // the direction of the keys.
    press(BUT_LEFT);
    scan_for(1);
    release(BUT_LEFT);
    scan_for(1);
    press(BUT_LEFT);
    scan_for(1);
    release(BUT_LEFT);
    scan_for(1);
    EXPECT_EQ(v.steps, (std::vector<int>{1, -1, -1}));
    // 50 + 1 - 1 - 1 = 49.
    EXPECT_EQ(v.value, 49);
}

TEST_F(Selector, HoldingRightStepsByTheLongStepAndNotOnRelease)
{
    press(BUT_RIGHT);
    // The scans end before a sixth long press would come at 1001 ms.
    scan_for(1000);
    // Long presses at 501, 601, ... 901 ms.
    EXPECT_EQ(v.steps, (std::vector<int>{2, 2, 2, 2, 2}));
    release(BUT_RIGHT);
    scan_for(10);
    // After long presses the release must not add the short step it gives otherwise.
    EXPECT_EQ(v.steps.size(), 5u);
    // Five steps of 10 from 50, which ends exactly at the upper limit.
    EXPECT_EQ(v.value, 100);
    // The pressed state is cleared, so the next press starts afresh.
    EXPECT_EQ(select.state, 0);
}

TEST_F(Selector, DisabledArrowsIgnoreLeftAndRight)
{
    GUI_TextSelectEnable(&select, 0);
    EXPECT_FALSE(GUI_IsTextSelectEnabled(obj));
    press(BUT_RIGHT);
    // Long enough for long presses at 501 and 601; with the release after it, both ways of
    // stepping are shown to be off.
    scan_for(700);
    release(BUT_RIGHT);
    scan_for(1);
    EXPECT_TRUE(v.steps.empty());
}

// Whether a press on the middle of the selector counts, depending on the callback and on press
// being enabled.
struct EnterCase {
    const char *name;
    bool select_cb;
    bool press_enabled;
    // The expected return value of GUI_TouchTextSelect, for both the press and the release.
    u8 handled;
    int selects;
};

class SelectorEnter : public Selector, public testing::WithParamInterface<EnterCase> {};

TEST_P(SelectorEnter, CentreActsOnlyWithACallbackAndPressEnabled)
{
    const EnterCase &c = GetParam();
    // Set on the object directly, since the fixture creates the selector without one.
    if (c.select_cb)
        select.SelectCB = count_select;
    GUI_TextSelectEnablePress(&select, c.press_enabled);
    // The selector covers x from 10 to 49 and y from 10 to 16, so x = 30 lies in the middle, away
    // from the arrows.
    touch centre{30, 11, 0, 0};
    EXPECT_EQ(GUI_TouchTextSelect(obj, &centre, PRESS_DOWN), c.handled);
    // Press and release together make one selection, not two.
    EXPECT_EQ(GUI_TouchTextSelect(obj, &centre, PRESS_RELEASE), c.handled);
    EXPECT_EQ(v.selects, c.selects);
    // The same through the buttons.
    press(BUT_ENTER);
    scan_for(1);
    release(BUT_ENTER);
    scan_for(1);
    // The touch pair and the Enter key each select once: 2 when pressable, 0 otherwise.
    EXPECT_EQ(v.selects, 2 * c.selects);
    // The middle must never step the value, whichever way it is pressed.
    EXPECT_TRUE(v.steps.empty());
}

// Both refusals are covered separately: press enabled without a callback, and a callback without
// press enabled.
INSTANTIATE_TEST_SUITE_P(Widgets, SelectorEnter,
                         testing::Values(EnterCase{"NoCallback", false, true, 0, 0},
                                         EnterCase{"PressDisabled", true, false, 0, 0},
                                         EnterCase{"Pressable", true, true, 1, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Selector, ImpossibleStateIsReportedAndForgotten)
{
    // Forces a value that is reported as an error when the release is handled.
    select.state = 3;
    // One pixel inside the left edge at x = 10, so a valid press here hits the left arrow.
    touch at{11, 11, 0, 0};
    const std::string out = capture_console([&] { EXPECT_EQ(GUI_TouchTextSelect(obj, &at, PRESS_RELEASE), 0); });
    EXPECT_EQ(out, "Error: Should not get here\n");
    // The state is reset along with the report, so the bad value cannot spoil the next press.
    EXPECT_EQ(select.state, 0);
    EXPECT_EQ(GUI_TouchTextSelect(obj, &at, PRESS_DOWN), 1);
    EXPECT_EQ(GUI_TouchTextSelect(obj, &at, PRESS_RELEASE), 1);
    // One step to the left comes from the valid press and release; the refused release added none.
    EXPECT_EQ(v.steps, (std::vector<int>{-1}));
}

TEST_F(Selector, EnableRedrawsOnlyOnChange)
{
    // Clears the redraw request from the creation, so that only the calls below can set it again.
    GUI_RefreshScreen();
    // The arrows are on from the start, so enabling them again changes nothing.
    GUI_TextSelectEnable(&select, 1);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(obj));
    GUI_TextSelectEnable(&select, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(obj));
}

TEST_F(Widgets, TextSourceHandsInputsToItsCallback)
{
    Value v;
    guiTextSelect_t select;
    const LabelDesc d = desc(LABEL_NO_BOX);
    // This kind of selector has a third callback for input sources, besides those for select and
    // value.
    GUI_CreateTextSourcePlate(
        &select, 0, 0, 30, 7, &d, nullptr, step_value,
        [](guiObject_t *, int source, int value, void *data) {
            // Weighting the source by 10 tells the arguments apart: 3 and 4 give 34, while swapped
            // ones would give 43.
            static_cast<Value *>(data)->value = source * 10 + value;
            return "";
        },
        &v);
    GUI_SetSelected(&select.header);
    // Drawn once, so the redraw request checked at the end can only come from the input.
    GUI_RefreshScreen();
    GUI_HandleInput(3, 4);
    EXPECT_EQ(v.value, 34);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&select.header));
}

// ---- Rectangles ---------------------------------------------------------------

struct RectCase {
    const char *name;
    LabelType style;
    u16 fill, outline;
    std::string picture;  // a 6 x 4 rectangle at (2, 2) over a dark screen
};

// Names the case in failure output.
std::ostream &operator<<(std::ostream &os, const RectCase &c)
{
    return os << c.name;
}

class RectPictures : public Widgets, public testing::WithParamInterface<RectCase> {};

TEST_P(RectPictures, FillsAndOutlines)
{
    const RectCase &c = GetParam();
    // Darkens the screen first, since a light fill would not show on a light one.
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, DARK);
    guiRect_t rect;
    const LabelDesc d = desc(c.style, ALIGN_CENTER, c.fill, c.outline);
    GUI_CreateRect(&rect, 2, 2, 6, 4, &d);
    int hooked = 0;
    // The rectangle's hook gets cbData as const; hooked is an ordinary int, so casting the const
    // away is valid.
    rect.CallBack = [](guiObject_t *, const void *data) { ++*const_cast<int *>(static_cast<const int *>(data)); };
    rect.cbData = &hooked;
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(1, 1, 8, 6), c.picture);
    // One refresh runs the hook exactly once.
    EXPECT_EQ(hooked, 1);
    // A hook does not make the rectangle selectable, unlike the press callback of a label.
    EXPECT_FALSE(GUI_IsSelectable(&rect.header));
}

// An outline shows only when it differs from the fill, so equal colours give a plain 6 x 4 block.
// The transparent style gives a dark frame around a light inside although its fill is DARK.
INSTANTIATE_TEST_SUITE_P(Widgets, RectPictures,
                         testing::Values(RectCase{"ClearWithOutline", LABEL_NO_BOX, 0, DARK,
                                                  rows({"########",
                                                        "########",
                                                        "##....##",
                                                        "##....##",
                                                        "########",
                                                        "########"})},
                                         RectCase{"SameFillAndOutlineIsJustFilled", LABEL_NO_BOX, 0, 0,
                                                  rows({"########",
                                                        "#......#",
                                                        "#......#",
                                                        "#......#",
                                                        "#......#",
                                                        "########"})},
                                         RectCase{"TransparentIgnoresTheFillAndOutlines", LABEL_TRANSPARENT, DARK, DARK,
                                                  rows({"########",
                                                        "########",
                                                        "##....##",
                                                        "##....##",
                                                        "########",
                                                        "########"})}));

// ---- Images -------------------------------------------------------------------

class Images : public Widgets {
protected:
    void SetUp() override
    {
        // Has to run first: it switches to the temporary directory, from which the image names are
        // resolved.
        Widgets::SetUp();
        dir.write("a.bmp", plain_bmp({"#..#", ".##.", "#..#"}));
        // The same size as a.bmp but different pixels, so a change of image can be told from the
        // picture alone.
        dir.write("b.bmp", plain_bmp({"####", "#..#", "####"}));
        dir.write("strip.bmp", plain_bmp({"#.##", ".#..", "#.##"}));
        // Smaller than the others in both directions, for the test that replaces a larger image.
        dir.write("small.bmp", plain_bmp({"##", "##"}));
    }
    guiImage_t image;
};

TEST_F(Images, SelectedImageIsFramed)
{
    // Arguments are x, y, width, height and the offset into the file. The press callback makes the
    // image selectable.
    guiObject_t *obj = GUI_CreateImageOffset(&image, 2, 2, 4, 3, 0, 0, "a.bmp", ignore_press, nullptr);
    EXPECT_TRUE(GUI_IsSelectable(obj));
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(1, 1, 6, 5), rows({"......",
                                             ".#..#.",
                                             "..##..",
                                             ".#..#.",
                                             "......"}));
    // The frame lies one pixel outside the 4 x 3 image, so it fills the 6 x 5 margin and leaves
    // the image's own pixels as they were.
    GUI_SetSelected(obj);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(1, 1, 6, 5), rows({"######",
                                             "##..##",
                                             "#.##.#",
                                             "##..##",
                                             "######"}));
}

// At (0, 0) the left and top sides of the frame would fall at -1. Only the right side at x = 4 and
// the bottom at y = 3 can be drawn.
TEST_F(Images, ImageAtTheScreenCornerIsFramedOnItsVisibleSides)
{
    guiObject_t *obj = GUI_CreateImageOffset(&image, 0, 0, 4, 3, 0, 0, "a.bmp", ignore_press, nullptr);
    GUI_SetSelected(obj);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(0, 0, 6, 5), rows({"#..##.",
                                             ".##.#.",
                                             "#..##.",
                                             "#####.",
                                             "......"}));
}

TEST_F(Images, ChangeImageWithTheSameBufferRedrawsWhenTheTextDiffers)
{
    // One buffer is used for both names, so its address stays the same and only its contents
    // change.
    char path[16] = "a.bmp";
    GUI_CreateImageOffset(&image, 2, 2, 4, 3, 0, 0, path, nullptr, nullptr);
    GUI_RefreshScreen();
    // Same name and same offsets, so no redraw is asked for.
    GUI_ChangeImage(&image, path, 0, 0);
    EXPECT_FALSE(GUI_ObjectNeedsRedraw(&image.header)) << "nothing changed";
    // Overwrites the name in place. Comparing pointers would miss this; the text itself has to be
    // compared.
    std::strcpy(path, "b.bmp");
    GUI_ChangeImage(&image, path, 0, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image.header));
    GUI_RefreshScreen();
    // The new picture proves that the second file was read, not just that a redraw took place.
    EXPECT_EQ(lcd_picture(2, 2, 4, 3), rows({"####", "#..#", "####"}));
    // The name is unchanged here, so the new x offset alone must cause the redraw.
    GUI_ChangeImage(&image, path, 1, 0);
    EXPECT_TRUE(GUI_ObjectNeedsRedraw(&image.header)) << "a new offset";
}

TEST_F(Images, WindowOffsetsPickPartOfTheFile)
{
    // A window 2 wide from column 2 of the file: "#.##" gives "##" and ".#.." gives "..".
    GUI_CreateImageOffset(&image, 2, 2, 2, 3, 2, 0, "strip.bmp", nullptr, nullptr);
    GUI_RefreshScreen();
    // Reads one column more than the window, to show that nothing is drawn past its width.
    EXPECT_EQ(lcd_picture(2, 2, 3, 3), rows({"##.", "...", "##."}));
}

TEST_F(Images, ReplaceImageTakesTheNewSizeAndClearsTheRest)
{
    // Draws the 4 x 3 image first, so there are old pixels for the smaller one to leave behind.
    GUI_CreateImageOffset(&image, 2, 2, 4, 3, 0, 0, "b.bmp", nullptr, nullptr);
    GUI_RefreshScreen();
    // No size is passed; the box takes the 2 x 2 of the new file.
    GUI_ReplaceImage(&image, "small.bmp", 0, 0);
    EXPECT_EQ(image.header.box.width, 2);
    EXPECT_EQ(image.header.box.height, 2);
    GUI_RefreshScreen();
    // The area of the old image is read in full: its third and fourth columns and its last row
    // must be light again.
    EXPECT_EQ(lcd_picture(2, 2, 4, 3), rows({"##..", "##..", "...."}));
}

TEST_F(Images, PressReachesTheCallback)
{
    struct Log {
        std::vector<int> presses;
    } log;
    // The log is not const, so the callback may cast the const away and write to it.
    guiObject_t *obj = GUI_CreateImageOffset(
        &image, 0, 0, 4, 3, 0, 0, "a.bmp",
        [](guiObject_t *, s8 type, const void *data) {
            const_cast<Log *>(static_cast<const Log *>(data))->presses.push_back(type);
        },
        &log);
    // The image handler is called without coordinates, and passes both the press and the release
    // on to the callback.
    EXPECT_EQ(GUI_TouchImage(obj, nullptr, PRESS_DOWN), 1);
    EXPECT_EQ(GUI_TouchImage(obj, nullptr, PRESS_RELEASE), 1);
    EXPECT_EQ(log.presses, (std::vector<int>{PRESS_DOWN, PRESS_RELEASE}));
}

}  // namespace
