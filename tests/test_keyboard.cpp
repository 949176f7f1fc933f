// The on-screen keyboard on the headless LCD: its three layouts, moving the
// highlight with the buttons, typing within the limits, and its results.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "buttons.h"
#include "config/display.h"
#include "font_fixture.h"
#include "gui/gui.h"
#include "gui/keyboard.h"
#include "harness.h"
#include "heard.h"
#include "music.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

// Operates the on-screen keyboard through simulated buttons and touches, and judges it by the
// edited text, the highlighted key, the sounds and the pixels on the LCD. `open` creates the
// keyboard over the fixture's `text`, which it edits in place; `tap`, `keys` and `hold` then feed
// button events through the scanner. Results arrive in two ways: the finish callback, which
// records the text in `finished`, and the number behind the data pointer. Tables of cases cover
// geometry, navigation and results, while single tests cover typing limits, repeats, touch and
// handing the buttons back.
constexpr u16 DARK = 0xFFFF;
// Codes of the keys that type nothing, as they appear in `lastchar`. They lie below the space
// character, so they cannot be confused with a typed one.
constexpr u8 CAP = 9, DEL = 8, DONE = 6, SPECIAL = 1, LETTERS = 2;

// It lives outside the fixture because the callback is a plain function; SetUp therefore has to
// empty it for each test.
std::vector<std::string> finished;  // the text at each callback

// The cast relies on the object header being the keyboard's first member. The text is copied, so
// later edits don't alter the record. The keyboard is not removed here, which lets a test see how
// it behaves after finishing.
void note_finish(guiObject_t *obj, void *)
{
    finished.push_back(reinterpret_cast<guiKeyboard_t *>(obj)->text);
}

class Keyboards : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        finished.clear();
        // The font and sound files are found by relative paths, so the directory must change
        // before the fonts are loaded below.
        std::filesystem::current_path(dir.path());
        // 'Q' is solid, 'q' its left column: the label shows the case.
        dir.write("media/block.fon", block_font(5, 3, {{'Q', SOLID_GLYPH}, {'X', SOLID_GLYPH}}));
        // No glyph has a pixel: only the keys' frames show.
        dir.write("media/blank.fon", font_file(5, {{32, 126}}, std::vector<GlyphPicture>(95, ".\n.\n.\n.\n.")));
        // Tunes for the two sounds, which the voice player takes.
        dir.write("media/sound.ini", "[key_pressing]\nc3=20\n[max_len]\nc3=20\n");
        // Loading must follow the writing of both font files. The solid glyphs are the default; a
        // test that wants bare key frames switches to `blank` before opening.
        block = FONT_GetFromString("block");
        blank = FONT_GetFromString("blank");
        Display.font[DEFAULT_FONT].font = block;
        Display.font[LABEL_FONT].font = block;
        Display.keyboard.font = block;
        for (u16 *c : {&Display.keyboard.fg_key1, &Display.keyboard.fg_key2, &Display.keyboard.fg_key3})
            *c = DARK;
        LCD_Clear(0);
        GUI_HandleButtons(1);
        HEARD_Listen();
    }

    // The handler runs once with the button down and once with it up, so that it sees both edges;
    // two presses without a scan between them would look like one.
    void tap(unsigned button)
    {
        press(button);
        BUTTON_Handler();
        release(button);
        BUTTON_Handler();
    }

    void keys(const std::vector<unsigned> &buttons)
    {
        for (unsigned b : buttons)
            tap(b);
    }

    // Holds `button` for `ms` with the buttons scanned every millisecond.
    void hold(unsigned button, u32 ms)
    {
        // Scan and clock advance together a millisecond at a time, so long-press and repeat times
        // are met as they would be on the radio.
        press(button);
        for (u32 i = 0; i < ms; i++) {
            BUTTON_Handler();
            run_ms(1);
        }
        release(button);
        BUTTON_Handler();
    }

    // `max_size` is a length for the text layouts but the largest allowed value for the numeric
    // pad. The refresh draws the keyboard at once, so pictures can be taken right after this call.
    guiObject_t *open(KeyboardType type, const char *start, s32 max_size, keyboardCallback cb = note_finish,
                      void *data = nullptr)
    {
        // The last byte of `text` is never written and stays zero from its initialisation, so the
        // string is always terminated. strncpy fills the rest with zeros, which also clears text
        // left by an earlier open.
        std::strncpy(text, start, sizeof text - 1);
        guiObject_t *obj = GUI_CreateKeyboard(&kb, type, text, max_size, cb, data);
        GUI_RefreshScreen();
        return obj;
    }

    TempDir dir;
    u8 block = 0;
    u8 blank = 0;
    guiKeyboard_t kb{};
    char text[32]{};
};

// ---- Drawing -------------------------------------------------------------------

struct Cell {
    // Left edge and width of a cell in pixels; the width includes the one-pixel gap to the next
    // key.
    int x, w;
};

// The middle line of a row of keys (y = cell top + 5): each key's frame at
// its left and right edges (drawn 1 pixel narrower than its cell), or a
// solid bar when it is the highlighted one.
std::string key_line(const std::vector<Cell> &cells, int pressed)
{
    std::string line(128, '.');
    for (std::size_t i = 0; i < cells.size(); i++) {
        const Cell &c = cells[i];
        // For a cell at 9 of width 11 the right edge is 18: the key covers 9...18 and column 19 is
        // the gap.
        const int right = c.x + c.w - 2;
        if (static_cast<int>(i) == pressed) {
            for (int x = c.x; x <= right; x++)
                line[static_cast<std::size_t>(x)] = '#';
        } else {
            line[static_cast<std::size_t>(c.x)] = '#';
            line[static_cast<std::size_t>(right)] = '#';
        }
    }
    // LCD pictures end each line with a newline, so the expected line needs one too.
    return line + "\n";
}

// Builds n ordinary keys of 11 pixels side by side: from 9, ten keys start at 9, 20, ... 108.
std::vector<Cell> keys_from(int x, int n)
{
    std::vector<Cell> cells;
    for (int i = 0; i < n; i++)
        cells.push_back({x + 11 * i, 11});
    return cells;
}

// Joins parts of a row from left to right. The order matters, since a cell's index is what
// `key_line` compares with the highlighted key.
std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct LayoutCase {
    const char *name;
    KeyboardType type;
    std::vector<std::vector<Cell>> rows;  // the first key of row 0 is highlighted
};

// Lets the test framework print a failing case by its name instead of as raw bytes.
std::ostream &operator<<(std::ostream &os, const LayoutCase &c)
{
    return os << c.name;
}

const std::vector<Cell> CAP_CELL = {{0, 23}};
const std::vector<Cell> DEL_CELL = {{104, 23}};
// The three wide keys meet without overlap: 0 + 29 = 29 and 29 + 69 = 98, the last cell ending at
// 127.
const std::vector<Cell> BOTTOM = {{0, 29}, {29, 69}, {98, 29}};

class KeyboardLayouts : public Keyboards, public testing::WithParamInterface<LayoutCase> {};

TEST_P(KeyboardLayouts, KeysSitWhereTheGeometrySays)
{
    const LayoutCase &c = GetParam();
    // With labels that draw nothing, the line through the middle of a row shows only key edges and
    // the highlighted bar.
    Display.keyboard.font = blank;
    open(c.type, "", 10);
    for (int r = 0; r < 4; r++) {
        // Rows are 12 pixels apart from 14, so the lines read are 19, 31, 43 and 55. A key is 11
        // high, which puts the gap six below: 25 for the first row.
        const unsigned y = static_cast<unsigned>(14 + 12 * r + 5);
        EXPECT_EQ(lcd_picture(0, y, 128, 1), key_line(c.rows[static_cast<std::size_t>(r)], r == 0 ? 0 : -1))
            << "row " << r;
        // A one-pixel gap under every row.
        EXPECT_EQ(lcd_picture(0, y + 6, 128, 1), std::string(128, '.') + "\n") << "row " << r;
    }
}

// The numeric pad's bottom row has just two keys: its single digit sits under the middle column
// (47 + 11 = 58), yet it is column 0 for navigation. The delete key shares the third row in all
// three layouts.
INSTANTIATE_TEST_SUITE_P(
    Keyboards, KeyboardLayouts,
    testing::Values(LayoutCase{"Letters", KEYBOARD_ALPHA,
                               {keys_from(9, 10), keys_from(14, 9), CAP_CELL + keys_from(25, 7) + DEL_CELL, BOTTOM}},
                    LayoutCase{"NumericPad", KEYBOARD_NUM,
                               {keys_from(47, 3), keys_from(47, 3), keys_from(47, 3) + DEL_CELL,
                                keys_from(58, 1) + std::vector<Cell>{{98, 29}}}},
                    LayoutCase{"Special", KEYBOARD_SPECIAL,
                               {keys_from(9, 10), keys_from(9, 10), keys_from(36, 5) + DEL_CELL, BOTTOM}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Keyboards, TextLineAndHighlightedKeyShowTheTextAndTheCase)
{
    open(KEYBOARD_ALPHA, "XQ", 10);
    // The text line: a rounded box at (1, 1), 126 x 11; the text at x = 3,
    // y = (11 - 5) / 2 + 1 = 4.
    const std::string line = lcd_picture(0, 0, 12, 13);
    EXPECT_EQ(line, rows({"............",
                          "..##########",
                          ".#..........",
                          ".#..........",
                          ".#.###.###..",
                          ".#.###.###..",
                          ".#.###.###..",
                          ".#.###.###..",
                          ".#.###.###..",
                          ".#..........",
                          ".#..........",
                          "..##########",
                          "............"}));
    // Q highlighted, caps off: a filled key 10 x 11 at (9, 14) with a light
    // lower-case q (its left column) at x = 9 + (10 - 4) / 2 = 12, y = 17.
    const std::string q_lower = rows({".########.",
                                      "##########",
                                      "##########",
                                      "###.######",
                                      "###.######",
                                      "###.######",
                                      "###.######",
                                      "###.######",
                                      "##########",
                                      "##########",
                                      ".########."});
    // Comparing the inverted key with the framed one below proves two changes at once: the
    // highlight left Q, and the glyph grew from one column to three because the label is now upper
    // case.
    EXPECT_EQ(lcd_picture(9, 14, 10, 11), q_lower);
    // CAP: the labels turn upper case, the highlight stays on CAP.
    keys({BUT_DOWN, BUT_DOWN, BUT_ENTER});
    EXPECT_EQ(kb.lastchar, CAP);
    EXPECT_EQ(lcd_picture(9, 14, 10, 11), rows({".########.",
                                                "#........#",
                                                "#........#",
                                                "#..###...#",
                                                "#..###...#",
                                                "#..###...#",
                                                "#..###...#",
                                                "#..###...#",
                                                "#........#",
                                                "#........#",
                                                ".########."}));
}

// ---- Navigation ---------------------------------------------------------------

struct NavCase {
    const char *name;
    KeyboardType type;
    std::vector<unsigned> keys;
    // The expected `lastchar`: the upper-case letter, whatever the state of the caps key, or one
    // of the codes for keys that type nothing.
    u8 highlighted;
    u8 row;
};

std::ostream &operator<<(std::ostream &os, const NavCase &c)
{
    return os << c.name;
}

class KeyboardNavigation : public Keyboards, public testing::WithParamInterface<NavCase> {};

TEST_P(KeyboardNavigation, MovesTheHighlight)
{
    const NavCase &c = GetParam();
    open(c.type, "", 10);
    keys(c.keys);
    EXPECT_EQ(kb.lastchar, c.highlighted);
    EXPECT_EQ(kb.last_row, c.row);
    // Moving redraws only part of the screen. If the old key were left pressed or the new one not
    // drawn, the full redraw below would give another picture.
    EXPECT_TRUE(finished.empty());
    // The highlighted key is the one drawn pressed: a full redraw agrees.
    const std::string shown = lcd_picture();
    GUI_RedrawAllObjects();
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(), shown);
}

// Short names for the four arrows keep the key sequences in the tables readable as paths.
constexpr unsigned L = BUT_LEFT, R = BUT_RIGHT, U = BUT_UP, D = BUT_DOWN;

// The column wanted is kept apart from the column shown. From P, column 9, going down gives L at
// column 8, as that row has nine keys, but wrapping round to row 0 returns to P. On the letters'
// bottom row a sideways move leaves the wanted column alone, so up from space goes back to X at
// column 2. On the numeric pad the same move does change it: from 0 right to DONE, then up, gives
// 8 at column 1.
INSTANTIATE_TEST_SUITE_P(
    Keyboards, KeyboardNavigation,
    testing::Values(NavCase{"StartsOnQ", KEYBOARD_ALPHA, {}, 'Q', 0},
                    NavCase{"RightTenTimesBackToQ", KEYBOARD_ALPHA, {R, R, R, R, R, R, R, R, R, R}, 'Q', 0},
                    NavCase{"LeftFromQWrapsToP", KEYBOARD_ALPHA, {L}, 'P', 0},
                    NavCase{"DownFromPIsLimitedToL", KEYBOARD_ALPHA, {L, D}, 'L', 1},
                    NavCase{"ThenDel", KEYBOARD_ALPHA, {L, D, D}, DEL, 2},
                    NavCase{"ThenDone", KEYBOARD_ALPHA, {L, D, D, D}, DONE, 3},
                    NavCase{"DownWrapsToRowZero", KEYBOARD_ALPHA, {L, D, D, D, D}, 'P', 0},
                    NavCase{"UpWrapsToTheBottom", KEYBOARD_ALPHA, {U}, SPECIAL, 3},
                    NavCase{"BottomRowKeepsTheColumnOfE", KEYBOARD_ALPHA, {R, R, D, D, D}, DONE, 3},
                    NavCase{"LeftOnTheBottomIsSpace", KEYBOARD_ALPHA, {R, R, D, D, D, L}, ' ', 3},
                    NavCase{"UpReturnsToColumnTwo", KEYBOARD_ALPHA, {R, R, D, D, D, L, U}, 'X', 2},
                    NavCase{"CapsLockIsFirstOfRowTwo", KEYBOARD_ALPHA, {D, D}, CAP, 2},
                    NavCase{"NumericBottomRowRemembersItsColumn", KEYBOARD_NUM, {D, D, D, R, U}, '8', 2},
                    NavCase{"NumericDownToZeroAndDone", KEYBOARD_NUM, {R, R, D, D, D}, DONE, 3},
                    NavCase{"SpecialStartsOnOne", KEYBOARD_SPECIAL, {}, '1', 0},
                    NavCase{"SpecialRowTwoEndsOnDel", KEYBOARD_SPECIAL, {L, D, D}, DEL, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Keyboards, ModeKeySwitchesLettersAndSpecialCharacters)
{
    open(KEYBOARD_ALPHA, "", 10);
    // From Q, up wraps to the bottom row, whose first key switches the layout. The highlight stays
    // on that key, which now has the code for going back to letters.
    keys({U, BUT_ENTER});
    GUI_RefreshScreen();
    EXPECT_EQ(kb.type, KEYBOARD_SPECIAL);
    EXPECT_EQ(kb.lastchar, LETTERS);
    keys({U, R, BUT_ENTER});  // row 2, column 1: the comma
    EXPECT_STREQ(text, ",");
    keys({D, L, BUT_ENTER});  // back on the letter key
    GUI_RefreshScreen();
    EXPECT_EQ(kb.type, KEYBOARD_ALPHA);
    EXPECT_EQ(kb.lastchar, SPECIAL);
}

// ---- Typing --------------------------------------------------------------------

TEST_F(Keyboards, CapsDecidesTheCaseOfTypedLetters)
{
    open(KEYBOARD_ALPHA, "", 10);
    // The path is q, down to the caps key, back up for Q, then down and right to Z. Z still comes
    // out upper case, so caps is a lock and not a shift for one letter.
    keys({BUT_ENTER, D, D, BUT_ENTER, U, U, BUT_ENTER, D, D, R, BUT_ENTER});
    EXPECT_STREQ(text, "qQZ");
    EXPECT_TRUE(kb.flags & KB_FLAG_CAPS);
}

TEST_F(Keyboards, TextLayoutRefusesPastItsSizeWithASound)
{
    // Eight characters with room for nine: the first tap fits, the second is refused.
    open(KEYBOARD_ALPHA, "abcdefgh", 9);
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "abcdefghq");
    EXPECT_TRUE(HEARD_Clips().empty());
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "abcdefghq");
    // The typing itself made no sound, so this one clip comes from the refusal.
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{MUSIC_MAXLEN}));
    EXPECT_EQ(text[10], '\0');
}

TEST_F(Keyboards, MovingPlaysTheKeySound)
{
    // A single move is made, so exactly one clip is expected; ENTER is not pressed.
    open(KEYBOARD_ALPHA, "", 9);
    keys({R});
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{MUSIC_KEY_PRESSING}));
}

TEST_F(Keyboards, NumericPadDropsALeadingZeroAndIgnoresTooLargeSilently)
{
    open(KEYBOARD_NUM, "", 999999);
    // 0 is row 3, column 0.
    keys({U, BUT_ENTER});
    EXPECT_STREQ(text, "0");
    keys({U, U, R, BUT_ENTER});  // 5
    EXPECT_STREQ(text, "5");
    // Starting from one 5, five of these taps fill the six digits. The sixth would give 5555555,
    // above 999999, and is dropped like the one after the loop.
    for (int i = 0; i < 6; i++)
        tap(BUT_ENTER);
    EXPECT_STREQ(text, "555555");
    // The moves before this played key sounds; they are cleared so that only the refused digit is
    // listened to.
    HEARD_Clear();
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "555555");
    EXPECT_TRUE(HEARD_Clips().empty());
    EXPECT_EQ(kb.type, KEYBOARD_NUM);
}

TEST_F(Keyboards, NumericPadStopsAtTheLargestValue)
{
    open(KEYBOARD_NUM, "12", 125);
    // The limit is inclusive: 125 itself is accepted, and a further 5 would make 1255.
    keys({D, R, BUT_ENTER});  // 5: 125
    EXPECT_STREQ(text, "125");
    keys({BUT_ENTER});
    EXPECT_STREQ(text, "125");
    // Opening again puts the text back to 12 and the highlight on the first key, so the path to 6
    // is counted from 1.
    open(KEYBOARD_NUM, "12", 125);
    keys({D, R, R, BUT_ENTER});  // 6: 126 > 125
    EXPECT_STREQ(text, "12");
}

TEST_F(Keyboards, DelDropsOneCharacterAndHoldingItEmptiesTheText)
{
    open(KEYBOARD_ALPHA, "abc", 9);
    keys({L, D, D});  // DEL
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "ab");
    // 400 ms is too short for a long press, so the hold counts as one plain press and takes one
    // character.
    hold(BUT_ENTER, 400);
    EXPECT_STREQ(text, "a");
    hold(BUT_ENTER, 600);
    EXPECT_STREQ(text, "");
    // On an empty text the key must do nothing, rather than step back before the start of the
    // buffer.
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "");
    // The text line shows it empty.
    EXPECT_EQ(lcd_picture(2, 2, 124, 9).find('#'), std::string::npos);
}

TEST_F(Keyboards, HeldLetterRepeats)
{
    open(KEYBOARD_ALPHA, "", 9);
    // One letter comes with the press and three from repeats; the next would be due at 800 ms,
    // after the release.
    hold(BUT_ENTER, 750);  // the press, then 500 and 600 and 700 ms
    EXPECT_STREQ(text, "qqqq");
}

TEST_F(Keyboards, TooLongTextIsCutOnACharacterBoundary)
{
    // "aé" + "bcd": é is two bytes at 1 and 2; a cut at 2 would split it.
    std::strcpy(text, "a\xC3\xA9" "bcd");
    // The limit counts bytes. Two bytes would keep only the first half of é, so the cut moves back
    // to leave "a".
    GUI_CreateKeyboard(&kb, KEYBOARD_ALPHA, text, 2, note_finish, nullptr);
    EXPECT_STREQ(text, "a");
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow,
    // and b, c and d would become part of it.
    std::strcpy(text, "a\xC3\xA9" "bcd");
    GUI_CreateKeyboard(&kb, KEYBOARD_ALPHA, text, 3, note_finish, nullptr);
    EXPECT_STREQ(text, "a\xC3\xA9");
    std::strcpy(text, "abc");
    // A text exactly as long as the limit is left whole.
    GUI_CreateKeyboard(&kb, KEYBOARD_ALPHA, text, 3, note_finish, nullptr);
    EXPECT_STREQ(text, "abc");
}

// ---- Results -------------------------------------------------------------------

struct ResultCase {
    const char *name;
    std::vector<unsigned> keys;
    // The number behind the data pointer before the keyboard finishes and after it. Exit writes 0;
    // DONE keeps a positive number and turns zero or a negative one into 1, so the caller can tell
    // the two apart by the number alone.
    s32 before;
    s32 after;
};

std::ostream &operator<<(std::ostream &os, const ResultCase &c)
{
    return os << c.name;
}

class KeyboardResults : public Keyboards, public testing::WithParamInterface<ResultCase> {};

TEST_P(KeyboardResults, ReportOnceAndLetGoOfTheButtons)
{
    const ResultCase &c = GetParam();
    s32 result = c.before;
    open(KEYBOARD_ALPHA, "ab", 9, note_finish, &result);
    keys(c.keys);
    EXPECT_EQ(result, c.after);
    // The text reaches the callback unchanged on exit as well as on DONE; only the number tells
    // which it was.
    EXPECT_EQ(finished, (std::vector<std::string>{"ab"}));
    // Until its user removes it, the keyboard hears no more.
    keys({BUT_ENTER, BUT_EXIT, R});
    EXPECT_EQ(finished.size(), 1u);
    // The last R would have moved the highlight if it had been heard. It must still be where the
    // case left it: on Q when only EXIT was pressed, otherwise on DONE.
    EXPECT_EQ(kb.lastchar, c.keys.size() > 1 ? DONE : 'Q');
}

INSTANTIATE_TEST_SUITE_P(Keyboards, KeyboardResults,
                         testing::Values(ResultCase{"ExitGivesZero", {BUT_EXIT}, 5, 0},
                                         ResultCase{"DoneGivesOneForZero", {U, R, R, BUT_ENTER}, 0, 1},
                                         ResultCase{"DoneGivesOneForNegative", {U, R, R, BUT_ENTER}, -3, 1},
                                         ResultCase{"DoneKeepsAPositiveValue", {U, R, R, BUT_ENTER}, 7, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Keyboards, WithoutACallbackDoneAndExitDoNothing)
{
    s32 result = 4;
    open(KEYBOARD_ALPHA, "ab", 9, nullptr, &result);
    keys({BUT_EXIT, U, R, R, BUT_ENTER});
    // With no callback there is nobody to report to, so neither EXIT nor DONE touches the number.
    EXPECT_EQ(result, 4);
    // Still listening.
    keys({L});
    // Left from DONE is the space bar, which shows that the path above was followed and that the
    // buttons still work.
    EXPECT_EQ(kb.lastchar, ' ');
}

// Kept at file scope because the test never removes the label, so its memory must not end with the
// test body.
guiLabel_t page_label;

// Removes the keyboard from inside its own callback, so the keyboard has to cope with being gone
// while a button event is still being handled.
void remove_keyboard(guiObject_t *obj, void *)
{
    GUI_RemoveObj(obj);
}

TEST_F(Keyboards, TakesEveryNavigationButtonAndRemovalRestoresThePage)
{
    buttonAction_t page{};
    int seen = 0;
    // Registered first and for all buttons with priority, this handler is the strongest rival the
    // keyboard can meet: it would take any event that got past.
    BUTTON_RegisterCallback(
        &page, 0xFFFFFFFF, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
        [](u32, unsigned, void *data) -> unsigned {
            ++*static_cast<int *>(data);
            return 1;
        },
        &seen);
    GUI_CreateLabelBox(&page_label, 10, 20, 30, 7, nullptr, nullptr, nullptr, "XX");
    GUI_RefreshScreen();
    const std::string before = lcd_picture();
    open(KEYBOARD_ALPHA, "", 9, remove_keyboard);
    EXPECT_NE(lcd_picture(), before);
    EXPECT_EQ(GUI_IsModal(), &kb.header);
    // Every event of the six buttons stops at the keyboard: a later
    // priority handler of the page never hears them.
    seen = 0;
    // The four moves cancel out and end on Q again, so the typed q shows that the keyboard
    // received them all.
    keys({R, L, D, U, BUT_ENTER});
    EXPECT_EQ(seen, 0);
    EXPECT_STREQ(text, "q");
    tap(BUT_EXIT);
    // The press already removed the keyboard, yet the release of that same tap must not reach the
    // page, or the page would act on half a press.
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(GUI_IsModal(), nullptr);
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(), before);
    tap(BUT_EXIT);
    EXPECT_GT(seen, 0);
    // `page` is a local variable, so it has to leave the handler list before the test returns.
    BUTTON_UnregisterCallback(&page);
}

TEST_F(Keyboards, TouchTypesTheKeyUnderThePointAndButtonsTakeOverAgain)
{
    guiObject_t *obj = open(KEYBOARD_ALPHA, "", 9);
    // The release without a point the modal handler delivers: nothing.
    GUI_TouchKeyboard(obj, nullptr, PRESS_RELEASE);
    EXPECT_STREQ(text, "");
    struct touch on_w = {22, 18, 0, 0};  // W: cell (20, 14)
    // Touching down only highlights the key and ends button mode; the character is typed on
    // release, after which no key is highlighted.
    GUI_TouchKeyboard(obj, &on_w, PRESS_DOWN);
    EXPECT_EQ(kb.lastchar, 'W');
    EXPECT_FALSE(kb.flags & KB_FLAG_BUTTONS);
    GUI_TouchKeyboard(obj, &on_w, PRESS_RELEASE);
    EXPECT_STREQ(text, "w");
    EXPECT_EQ(kb.lastchar, 0);
    // Nothing highlighted: ENTER types nothing.
    tap(BUT_ENTER);
    EXPECT_STREQ(text, "w");
    // A button starts again from the first key.
    tap(BUT_RIGHT);
    // The highlight is restored to Q first and the same press then moves it right, so W is reached
    // with one tap.
    EXPECT_EQ(kb.lastchar, 'W');
    EXPECT_TRUE(kb.flags & KB_FLAG_BUTTONS);
    struct touch outside = {5, 5, 0, 0};
    // A touch that hits no key clears the highlight again, even just after buttons were in use.
    GUI_TouchKeyboard(obj, &outside, PRESS_DOWN);
    EXPECT_EQ(kb.lastchar, 0);
}

TEST_F(Keyboards, CreatedAgainKeepsTheOtherButtonHandlers)
{
    buttonAction_t page{};
    int seen = 0;
    BUTTON_RegisterCallback(
        &page, BUTTON_Bit(BUT_EXIT), BUTTON_PRESS,
        [](u32, unsigned, void *data) -> unsigned {
            ++*static_cast<int *>(data);
            return 1;
        },
        &seen);
    open(KEYBOARD_ALPHA, "", 9, remove_keyboard);
    // The same keyboard object is created a second time without being removed. If its button
    // handler were simply linked in again, the list could lose the page's entry or hold the
    // keyboard's twice.
    open(KEYBOARD_NUM, "", 9, remove_keyboard);
    tap(BUT_EXIT);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(GUI_IsModal(), nullptr);
    tap(BUT_EXIT);
    // The page listens for presses of EXIT only, so one tap counts exactly once, and it counts
    // only if its entry is still in the list.
    EXPECT_EQ(seen, 1);
    BUTTON_UnregisterCallback(&page);
}

}  // namespace
