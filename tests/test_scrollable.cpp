// Scrollable lists: the window of rows, navigation through it with the
// real buttons, scrolling, and the scrollbar.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "buttons.h"
#include "config/display.h"
#include "font_fixture.h"
#include "gui/gui.h"
#include "harness.h"
#include "screen/128x64x1/lcd_draw.h"
#include "screen/128x64x1/font.h"
#include "target.h"

namespace {

// Builds scrollable lists from a Page, moves through them with button presses or direct calls, and
// checks the window, the selection, the scrollbar and the pixels. The list calls back into the
// Page: page_row makes a row's widgets and logs the call, page_obj finds a widget by window row
// and column, and page_size gives a row's height. The widgets live inside the Page, so loops that
// build one per case remove all objects before it goes out of scope.
constexpr int PAGE_ROWS = 8;  // the page keeps widgets for this many window rows
constexpr int PAGE_COLS = 2;
constexpr u8 ROW_H = 10;
constexpr u8 FONT_H = 5;
constexpr u16 LIST_X = 0;
constexpr u16 LIST_Y = 8;
constexpr u16 LIST_W = 120;

const char *value_text(guiObject_t *, int, void *)
{
    return "v";
}

const char *name_text(guiObject_t *, const void *)
{
    return "r";
}

// One logged call of page_row. The defaulted comparison lets a test compare whole call lists,
// order included.
struct RowCall {
    int absrow, relrow, y;
    bool operator==(const RowCall &) const = default;
};

// GoogleTest prints a RowCall with this when a comparison fails.
std::ostream &operator<<(std::ostream &os, const RowCall &c)
{
    return os << "(" << c.absrow << ", " << c.relrow << ", y " << c.y << ")";
}

// A page: per absolute row, how many selectors follow the row's name
// label (-1: the row creates nothing at all) and its size.
struct Page {
    guiScrollable_t list;
    std::array<guiLabel_t, PAGE_ROWS> name;
    std::array<std::array<guiTextSelect_t, PAGE_COLS>, PAGE_ROWS> sel;
    // Indexed by absolute row, and its size is the list's row count. The widget arrays above are
    // indexed by window row instead.
    std::vector<int> cols;
    std::vector<int> sizes;
    std::vector<RowCall> calls;

    // Takes a window row, so the same widget stands for another absolute row after scrolling: with
    // row 1 on top, at(3, 0) belongs to row 4.
    guiObject_t *at(int relrow, int col) { return &sel.at(relrow).at(col).header; }
};

// Returns how many selectors it made. The call is logged before the bounds check, so rows that
// create nothing still count as placed.
int page_row(int absrow, int relrow, int y, void *data)
{
    Page &p = *static_cast<Page *>(data);
    p.calls.push_back({absrow, relrow, y});
    // The page's arrays bound what it creates, whatever the theme allows.
    if (relrow >= PAGE_ROWS || p.cols.at(absrow) < 0)
        return 0;
    const u16 y16 = static_cast<u16>(y);
    GUI_CreateLabelBox(&p.name[relrow], LIST_X, y16, 20, ROW_H, nullptr, name_text, nullptr, nullptr);
    // Columns start at x 24 and 64 and are 36 wide, so the last ends at 100, clear of the
    // scrollbar at 116.
    for (int c = 0; c < p.cols[absrow]; ++c)
        GUI_CreateTextSelectPlate(&p.sel[relrow][c], static_cast<u16>(24 + 40 * c), y16, 36, ROW_H, nullptr,
                                  nullptr, value_text, nullptr);
    return p.cols[absrow];
}

// Checks only the array bounds. It gives an address even where page_row made no selector, so the
// list itself has to tell whether that widget is one of its own.
guiObject_t *page_obj(int relrow, int col, void *data)
{
    Page &p = *static_cast<Page *>(data);
    if (relrow < 0 || relrow >= PAGE_ROWS || col < 0 || col >= PAGE_COLS)
        return nullptr;
    return p.at(relrow, col);
}

// Heights are counted in rows, not pixels: 2 means 20 pixels with ROW_H. make() installs this only
// when sizes are given.
int page_size(int absrow, void *data)
{
    Page &p = *static_cast<Page *>(data);
    return p.sizes.at(absrow);
}

guiObject_t *no_obj(int, int, void *)
{
    return nullptr;
}

// Never created through the GUI, so it belongs to no list.
guiLabel_t stray_label;

guiObject_t *stray_obj(int, int, void *)
{
    return &stray_label.header;
}

// An unlit area in the form lcd_picture returns: a dot per pixel and a newline after each row.
std::string blank(unsigned w, unsigned h)
{
    std::string row(w, '.');
    row += '\n';
    std::string all;
    for (unsigned i = 0; i < h; ++i)
        all += row;
    return all;
}

class Scrollable : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The font file and the working directory must be in place before "tiny" is looked up by
        // name.
        dir_.mkdir("media");
        dir_.write("media/tiny.fon", block_font(FONT_H, 3));
        std::filesystem::current_path(dir_.path());
        const u8 font = FONT_GetFromString("tiny");
        for (auto role : {DEFAULT_FONT, LABEL_FONT, TEXTSEL_FONT})
            Display.font[role].font = font;
        LCD_SetFont(font);
        GUI_HandleButtons(1);
    }


    // The handler runs once with the button down and once with it up, so that repeated taps are
    // separate presses and not one held button.
    void tap(unsigned button)
    {
        press(button);
        BUTTON_Handler();
        release(button);
        BUTTON_Handler();
    }

    // A list of `cols.size()` rows in a box for `box_rows` rows.
    guiObject_t *make(Page &p, std::vector<int> cols, int box_rows, std::vector<int> sizes = {})
    {
        // Filled in before the list is created, because creation already calls page_row, which
        // reads cols.
        p.cols = std::move(cols);
        p.sizes = std::move(sizes);
        return GUI_CreateScrollable(&p.list, LIST_X, LIST_Y, LIST_W, static_cast<u16>(box_rows * ROW_H), ROW_H,
                                    static_cast<u8>(p.cols.size()), page_row, page_obj,
                                    p.sizes.empty() ? nullptr : page_size, &p);
    }

    static bool bar_hidden(Page &p) { return p.list.scrollbar.header.flags & OBJ_HIDDEN; }

    TempDir dir_;
};

std::vector<int> rows_of(int n, int cols)
{
    return std::vector<int>(static_cast<std::size_t>(n), cols);
}

TEST_F(Scrollable, BarIsHiddenOnlyWhenEveryRowFits)
{
    struct Case {
        int rows;
        bool hidden;
    };
    // The box holds four rows, so 4 is the last count that fits and 5 the first that needs the
    // bar.
    for (const Case c : {Case{3, true}, Case{4, true}, Case{5, false}, Case{10, false}}) {
        SCOPED_TRACE(c.rows);
        Page p{};
        make(p, rows_of(c.rows, 1), 4);
        EXPECT_EQ(bar_hidden(p), c.hidden);
        EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), std::min(c.rows, 4));
        EXPECT_EQ(p.list.scrollbar.cur_pos, 0);
        EXPECT_EQ(GUI_GetScrollbarNumItems(&p.list.scrollbar), c.rows);
        GUI_DrawScreen();
        // The bar sits right of the list's own box.
        const std::string bar = lcd_picture(LIST_X + LIST_W - 4, LIST_Y, 4, 7);
        // At position 0 the top six pixel rows are the thumb, and the seventh shows only the sides
        // of the track.
        EXPECT_EQ(bar, c.hidden ? blank(4, 7) : "####\n####\n####\n####\n####\n####\n#..#\n");
        GUI_RemoveAllObjects();
    }
}

TEST_F(Scrollable, RowsArePlacedDownTheBox)
{
    Page p{};
    make(p, rows_of(10, 1), 4);
    // Each row starts 10 pixels below the one before. A fifth would start at y 48, where the box
    // ends.
    const std::vector<RowCall> expect = {{0, 0, LIST_Y}, {1, 1, LIST_Y + 10}, {2, 2, LIST_Y + 20}, {3, 3, LIST_Y + 30}};
    EXPECT_EQ(p.calls, expect);
    // The bar takes its 4 pixels from the list's own width, which leaves 116.
    EXPECT_EQ(p.list.header.box.width, LIST_W - 4);
    EXPECT_EQ(p.list.scrollbar.header.box.x, LIST_X + LIST_W - 4);
    // The row widgets live in the list's own list, marked as such.
    for (guiObject_t *o = objHEAD; o; o = o->next)
        EXPECT_FALSE(o->flags & OBJ_SCROLLABLE);
    int starts = 0;
    for (guiObject_t *o = p.list.head; o; o = o->next) {
        EXPECT_TRUE(o->flags & OBJ_SCROLLABLE);
        // Only one widget per row carries the row mark: four rows of a label and a selector make
        // eight objects but four starts.
        starts += (o->flags & OBJ_SCROLLROW) != 0;
        EXPECT_EQ(GUI_FindScrollableParent(o), &p.list);
    }
    EXPECT_EQ(starts, 4);
    EXPECT_EQ(GUI_FindScrollableParent(&p.list.header), nullptr);
}

TEST_F(Scrollable, DownWalksColumnsThenScrollsOneRow)
{
    Page p{};
    make(p, rows_of(10, 2), 4);
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_GetSelected(), p.at(0, 0));
    // Along the first window: row by row, column by column.
    for (int i = 1; i < 8; ++i) {
        // Two columns per row: press i = 1 goes to row 0, column 1, and i = 7 to row 3, column 1,
        // the last widget shown.
        tap(BUT_DOWN);
        EXPECT_EQ(GUI_GetSelected(), p.at(i / 2, i % 2)) << i;
    }
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 0);
    // From the last widget of the last row shown: one more row.
    p.calls.clear();
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 1);
    EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 4);
    // Scrolling lays out the whole window again, from row 1 at the top to row 4 at the bottom, and
    // not just the row that came in.
    EXPECT_EQ(p.calls.front(), (RowCall{1, 0, LIST_Y}));
    EXPECT_EQ(p.calls.back(), (RowCall{4, 3, LIST_Y + 30}));
    EXPECT_EQ(GUI_GetSelected(), p.at(3, 0));
    EXPECT_EQ(GUI_GetScrollableObj(&p.list, 4, 0), p.at(3, 0));
    EXPECT_EQ(GUI_GetScrollableObj(&p.list, 0, 0), nullptr);  // scrolled off
    // Between the ends the bar stands at the middle of the window: first row 1 plus half of the 4
    // rows shown gives 3.
    EXPECT_EQ(p.list.scrollbar.cur_pos, 1 + 4 / 2);
    // UP within the window does not scroll; UP above it shows that row first.
    tap(BUT_UP);
    EXPECT_EQ(GUI_GetSelected(), p.at(2, 1));
    // Five presses walk back from row 3, column 0 to row 1, column 0, the top of the window. The
    // sixth brings in row 0 and selects its last column.
    for (int i = 0; i < 6; ++i)
        tap(BUT_UP);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 0);
    EXPECT_EQ(GUI_GetSelected(), p.at(0, 1));
}

TEST_F(Scrollable, RefreshDrawsDirtyRowWidgets)
{
    Page p{};
    make(p, rows_of(10, 1), 4);
    GUI_DrawScreen();
    const std::string drawn = lcd_picture(24, LIST_Y, 36, ROW_H);
    ASSERT_NE(drawn, blank(36, ROW_H));
    // The pixels are wiped without telling the GUI, so only the redraw request below can bring the
    // widget back.
    LCD_FillRect(24, LIST_Y, 36, ROW_H, 0);
    _GUI_Redraw(p.at(0, 0));
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(24, LIST_Y, 36, ROW_H), drawn);
    EXPECT_FALSE(p.at(0, 0)->flags & OBJ_DIRTY);
}

TEST_F(Scrollable, EndsOfTheListHandOverToTheScreen)
{
    Page p{};
    make(p, rows_of(6, 1), 4);
    guiTextSelect_t after{};
    guiObject_t *other = GUI_CreateTextSelectPlate(&after, 0, 56, 40, 8, nullptr, nullptr, value_text, nullptr);
    tap(BUT_DOWN);
    ASSERT_EQ(GUI_GetSelected(), p.at(0, 0));
    EXPECT_EQ(GUI_ScrollableGetPrevSelectable(&p.list, p.at(0, 0)), nullptr);
    // UP on the first widget at the top wraps to the last object on screen.
    tap(BUT_UP);
    EXPECT_EQ(GUI_GetSelected(), other);
    // UP from there enters the list at its last row.
    tap(BUT_UP);
    // Six rows with four shown: the last row comes into view when row 2 is on top.
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 2);
    EXPECT_EQ(GUI_GetSelected(), p.at(3, 0));
    // DOWN on the last row leaves the list; DOWN again enters at the top.
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_GetSelected(), other);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 0);
    EXPECT_EQ(GUI_GetSelected(), p.at(0, 0));
}

TEST_F(Scrollable, ReadOnlyRowsScrollOneRowPerPress)
{
    Page p{};
    guiObject_t *list = make(p, rows_of(10, 0), 4);
    // With no selector in any row, the list itself takes the selection, and the buttons scroll it.
    EXPECT_EQ(GUI_GetSelected(), list);
    for (int press = 1; press <= 8; ++press) {
        tap(BUT_DOWN);
        // Ten rows with four shown stop at first row 6, so presses 7 and 8 change nothing.
        EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), std::min(press, 6)) << press;
        EXPECT_EQ(GUI_GetSelected(), list);
    }
    // At the end the bar goes to the last position, 10 - 1 = 9, and not to the middle of the
    // window, which would be 6 + 2 = 8.
    EXPECT_EQ(p.list.scrollbar.cur_pos, 9);
    GUI_DrawScreen();
    // The thumb at the bottom of the 40-pixel bar.
    EXPECT_EQ(lcd_picture(LIST_X + LIST_W - 4, LIST_Y + 32, 4, 8), "#..#\n#..#\n####\n####\n####\n####\n####\n####\n");
    tap(BUT_UP);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 5);
    EXPECT_EQ(p.list.scrollbar.cur_pos, 5 + 2);
}

TEST_F(Scrollable, TallRowsTakeSeveralRowHeights)
{
    Page p{};
    make(p, rows_of(6, 1), 4, {1, 2, 1, 1, 1, 1});
    // Row 1 is two rows high and pushes row 2 to y 38. The heights 1 + 2 + 1 fill the box, so
    // three rows show.
    const std::vector<RowCall> expect = {{0, 0, LIST_Y}, {1, 1, LIST_Y + 10}, {2, 2, LIST_Y + 30}};
    EXPECT_EQ(p.calls, expect);
    EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 3);
    // Showing row 3 drops rows from the top until rows 1...3 fit.
    EXPECT_EQ(GUI_ShowScrollableRowCol(&p.list, 3, 0), p.at(2, 0));
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 1);

    // A tall row sticking out below the box is placed but not shown.
    GUI_RemoveAllObjects();
    Page q{};
    make(q, rows_of(6, 1), 4, {1, 1, 1, 2, 1, 1});
    // Row 3 starts at y 38 and would end at 58, ten pixels below the box. It is placed, hence four
    // calls, but only three rows count as shown.
    EXPECT_EQ(q.calls.size(), 4u);
    EXPECT_EQ(GUI_ScrollableVisibleRows(&q.list), 3);
    EXPECT_EQ(GUI_GetScrollableObj(&q.list, 3, 0), nullptr);
    EXPECT_EQ(GUI_ShowScrollableRowCol(&q.list, 3, 0), q.at(2, 0));
    EXPECT_EQ(GUI_ScrollableCurrentRow(&q.list), 1);
}

TEST_F(Scrollable, WindowNeverExceedsMaxVisibleRows)
{
    // (height + row / 2) / row rows at most, however much of the box is left.
    struct Case {
        u16 height;
        int placed, shown;
    };
    // With 10-pixel rows, 44 gives 49 / 10 = 4 and 45 gives 50 / 10 = 5. The fifth row then sticks
    // out by half its height and still counts as shown. A height of 4 gives no row at all.
    for (const Case c : {Case{44, 4, 4}, Case{45, 5, 5}, Case{46, 5, 5}, Case{34, 3, 3}, Case{4, 0, 0}}) {
        SCOPED_TRACE(c.height);
        Page p{};
        p.cols = rows_of(10, 1);
        GUI_CreateScrollable(&p.list, 0, 0, 100, c.height, ROW_H, 10, page_row, page_obj, nullptr, &p);
        EXPECT_EQ(static_cast<int>(p.calls.size()), c.placed);
        EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), c.shown);
        GUI_RemoveAllObjects();
    }
}

TEST_F(Scrollable, RowOffsetBringsBackTheSamePlace)
{
    Page p{};
    make(p, rows_of(10, 2), 4);
    guiObject_t *want = GUI_ShowScrollableRowCol(&p.list, 6, 1);
    ASSERT_EQ(want, p.at(3, 1));
    ASSERT_EQ(GUI_ScrollableCurrentRow(&p.list), 3);
    const int offset = GUI_ScrollableGetObjRowOffset(&p.list, want);
    // The offset packs the first row shown times 256 plus the selector's number within the window.
    // Window row 3, column 1 is number 3 * 2 + 1 = 7.
    EXPECT_EQ(offset, 3 * 256 + 7);
    // Moves the window away first, so that the offset has to scroll it back.
    GUI_ShowScrollableRowCol(&p.list, 0, 0);
    ASSERT_EQ(GUI_ScrollableCurrentRow(&p.list), 0);
    EXPECT_EQ(GUI_ShowScrollableRowOffset(&p.list, offset), want);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 3);
    EXPECT_EQ(GUI_ScrollableGetObjRowOffset(&p.list, want), offset);
    // A widget number past the window's gives its last widget; an object
    // of no row counts as the first.
    EXPECT_EQ(GUI_ShowScrollableRowOffset(&p.list, 3 * 256 + 200), p.at(3, 1));
    EXPECT_EQ(GUI_ScrollableGetObjRowOffset(&p.list, &p.list.header), 3 * 256);
}

TEST_F(Scrollable, RemembersPastTheEndStillFillTheWindow)
{
    struct Case {
        int row_idx;
        int first_row;
    };
    // Ten rows with four shown allow a first row of 6 at most, so a remembered row 8, 9 or 50 ends
    // up at 6. A negative value ends up at the top.
    for (const Case c : {Case{6 * 256 + 1, 6}, Case{8 * 256 + 1, 6}, Case{9 * 256, 6}, Case{50 * 256 + 1, 6},
                         Case{255 * 256 + 255, 6}, Case{-5, 0}}) {
        SCOPED_TRACE(c.row_idx);
        Page p{};
        make(p, rows_of(10, 2), 4);
        guiObject_t *got = GUI_ShowScrollableRowOffset(&p.list, c.row_idx);
        EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), c.first_row);
        EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 4);
        EXPECT_NE(got, nullptr);
        GUI_RemoveAllObjects();
    }
}

TEST_F(Scrollable, RemovingTheListTakesItsRowsAndBar)
{
    Page p{};
    make(p, rows_of(10, 1), 4);
    // Selects a row widget first, so that removing the list also has to drop the selection.
    tap(BUT_DOWN);
    ASSERT_EQ(GUI_GetSelected(), p.at(0, 0));
    GUI_RemoveObj(&p.list.header);
    EXPECT_EQ(GUI_GetSelected(), nullptr);
    EXPECT_TRUE(GUI_IsEmpty());
    EXPECT_EQ(p.list.head, nullptr);
    // Only four rows were created. The flags of the others are zero from Page p{}, so the loop can
    // cover the whole array.
    for (auto &row : p.sel)
        EXPECT_FALSE(row[0].header.flags & OBJ_IN_LIST);
    EXPECT_FALSE(p.list.scrollbar.header.flags & OBJ_IN_LIST);
}

TEST_F(Scrollable, ZeroRowHeightFallsBackToTheFontHeight)
{
    Page p{};
    p.cols = rows_of(10, 1);
    GUI_CreateScrollable(&p.list, 0, 0, 100, 20, 0, 10, page_row, page_obj, nullptr, &p);
    EXPECT_EQ(p.list.row_height, FONT_H);
    // A row height of 0 becomes the font's 5 pixels, and a 20-pixel box then holds four rows.
    const std::vector<RowCall> expect = {{0, 0, 0}, {1, 1, 5}, {2, 2, 10}, {3, 3, 15}};
    EXPECT_EQ(p.calls, expect);
}

TEST_F(Scrollable, RowsBeyondTheU8RangeDoNotWrap)
{
    Page p{};
    // Rows of -1 create no widgets, so only the counting is tested. 255 is the largest count a u8
    // holds, and 300 cut down to a u8 would be 44.
    p.cols = rows_of(255, -1);
    // Taller than the screen: 300 one-pixel rows would fit, 255 exist.
    GUI_CreateScrollable(&p.list, 0, 0, 100, 300, 1, 255, page_row, page_obj, nullptr, &p);
    EXPECT_EQ(p.list.max_visible_rows, 255);
    EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 255);
    EXPECT_TRUE(bar_hidden(p));
}

TEST_F(Scrollable, RowsWithoutWidgetsKeepTheNumbering)
{
    Page p{};
    make(p, {1, -1, -1, 1, 0, 1}, 4);
    EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 4);
    tap(BUT_DOWN);
    ASSERT_EQ(GUI_GetSelected(), p.at(0, 0));
    tap(BUT_DOWN);
    // Rows 1 and 2 have no selector, so DOWN goes from row 0 straight to row 3, which is still in
    // the window.
    EXPECT_EQ(GUI_GetSelected(), p.at(3, 0));
    EXPECT_EQ(GUI_GetScrollableObj(&p.list, 3, 0), p.at(3, 0));
    // The number counts selectors, not rows: row 3 holds the second one in the window, so it is 0
    // * 256 + 1.
    EXPECT_EQ(GUI_ScrollableGetObjRowOffset(&p.list, p.at(3, 0)), 1);
    // Past the read-only row 4 to row 5, one row further down.
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 2);
    // The same widget as before the press, but with row 2 on top it now stands for row 5.
    EXPECT_EQ(GUI_GetSelected(), p.at(3, 0));
    tap(BUT_UP);
    // Back to row 3, now window row 1, so the window stays. The next UP finds nothing selectable
    // until row 0 and has to scroll.
    EXPECT_EQ(GUI_GetSelected(), p.at(1, 0));
    tap(BUT_UP);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 0);
    EXPECT_EQ(GUI_GetSelected(), p.at(0, 0));
}

TEST_F(Scrollable, PageCallbacksThatGiveNothingAreHarmless)
{
    Page p{};
    p.cols = rows_of(10, 1);
    GUI_CreateScrollable(&p.list, 0, 0, 100, 40, ROW_H, 10, page_row, no_obj, nullptr, &p);
    EXPECT_EQ(GUI_GetScrollableObj(&p.list, 0, 0), nullptr);
    // The same list object is created again below, so it must be taken off the screen first.
    GUI_RemoveAllObjects();

    // A page that hands out a widget the list did not make.
    GUI_CreateScrollable(&p.list, 0, 0, 100, 40, ROW_H, 10, page_row, stray_obj, nullptr, &p);
    EXPECT_EQ(GUI_GetScrollableObj(&p.list, 0, 0), nullptr);
    GUI_RemoveAllObjects();

    // No callbacks at all: empty rows that still scroll.
    guiObject_t *list = GUI_CreateScrollable(&p.list, 0, 0, 100, 40, ROW_H, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GUI_GetSelected(), list);
    EXPECT_EQ(GUI_GetScrollableObj(&p.list, 0, 0), nullptr);
    tap(BUT_DOWN);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 1);
    tap(BUT_UP);
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 0);
    EXPECT_EQ(GUI_GetSelected(), list);
    EXPECT_EQ(GUI_ShowScrollableRowCol(&p.list, 9, 0), nullptr);
    EXPECT_EQ(GUI_ShowScrollableRowOffset(&p.list, 3 * 256), nullptr);
    GUI_RefreshScreen();
}

TEST_F(Scrollable, SizeCallbackOutOfRangeStillShowsRows)
{
    Page p{};
    make(p, rows_of(4, 1), 4, {0, -3, 1000, 1});
    // A size below one counts as one; a huge row is shown only first.
    EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 2);
    EXPECT_EQ(GUI_ShowScrollableRowCol(&p.list, 2, 0), p.at(0, 0));
    // Row 2 is taller than the box, so the window starts with it and shows it alone. Row 3 does
    // not fit beside it and takes the top in turn.
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 2);
    EXPECT_EQ(GUI_ScrollableVisibleRows(&p.list), 1);
    EXPECT_EQ(GUI_ShowScrollableRowCol(&p.list, 3, 0), p.at(0, 0));
    EXPECT_EQ(GUI_ScrollableCurrentRow(&p.list), 3);
}

TEST_F(Scrollable, ScrollbarThumbFollowsThePosition)
{
    struct Case {
        u8 pos;
        const char *picture;
    };
    // 12 high: the thumb travels 6 pixels over positions 0...2.
    for (const Case c : {Case{0, "####\n####\n####\n####\n####\n####\n#..#\n#..#\n#..#\n#..#\n#..#\n####\n"},
                         Case{1, "####\n#..#\n#..#\n####\n####\n####\n####\n####\n####\n#..#\n#..#\n####\n"},
                         Case{2, "####\n#..#\n#..#\n#..#\n#..#\n#..#\n####\n####\n####\n####\n####\n####\n"},
                         Case{9, "####\n#..#\n#..#\n#..#\n#..#\n#..#\n####\n####\n####\n####\n####\n####\n"}}) {
        SCOPED_TRACE(int{c.pos});
        guiScrollbar_t bar;
        GUI_CreateScrollbar(&bar, 10, 2, 12, 3, nullptr, nullptr, nullptr);
        GUI_SetScrollbar(&bar, c.pos);
        GUI_DrawScreen();
        EXPECT_EQ(lcd_picture(10, 2, 4, 12), c.picture);
        GUI_RemoveAllObjects();
    }
}

TEST_F(Scrollable, ScrollbarRedrawsOnlyOnChange)
{
    guiScrollbar_t bar;
    GUI_CreateScrollbar(&bar, 10, 2, 12, 3, nullptr, nullptr, nullptr);
    GUI_DrawScreen();
    // Setting the position the bar already has must not mark it for drawing.
    GUI_SetScrollbar(&bar, 0);
    EXPECT_FALSE(bar.header.flags & OBJ_DIRTY);
    GUI_SetScrollbar(&bar, 2);
    EXPECT_TRUE(bar.header.flags & OBJ_DIRTY);
    GUI_RefreshScreen();
    // The old thumb is gone.
    EXPECT_EQ(lcd_picture(10, 3, 4, 1), "#..#\n");
}

TEST_F(Scrollable, ScrollbarOfOneItemDrawsNothing)
{
    guiScrollbar_t bar;
    // Starts from an unlit screen, so that a lit pixel could only come from the drawing below.
    LCD_Clear(0);
    GUI_CreateScrollbar(&bar, 10, 2, 12, 1, nullptr, nullptr, nullptr);
    GUI_DrawScreen();
    EXPECT_EQ(lcd_picture(10, 2, 4, 12), blank(4, 12));
}

}  // namespace
