// Bar graphs, trim indicators and XY graphs as they appear on the LCD.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/display.h"
#include "gui/gui.h"
#include "harness.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"

namespace {

// Every bit set, so it fits any colour field; the pictures show such a pixel as '#' and a pixel of
// 0 as '.'.
constexpr u16 ON = 0xFFFF;

// Ends each row with a newline, the last one included, because lcd_picture() returns its rows that
// way and the two strings are compared whole.
std::string picture(const std::vector<std::string> &rows)
{
    std::string s;
    for (const std::string &r : rows)
        s += r + '\n';
    return s;
}

std::string lcd_row(unsigned x, unsigned y, unsigned w)
{
    std::string row = lcd_picture(x, y, w, 1);
    // A picture of one row still ends in a newline. Dropping it lets the row be compared with, or
    // joined to, plain strings.
    row.pop_back();
    return row;
}

// Bar callback that reads the value through its data pointer at the moment of drawing, so the s32
// behind it must still exist then.
s32 value_of(void *data)
{
    return *static_cast<s32 *>(data);
}

// Owns the graph records and the value they show. Creating a graph links its record into the GUI's
// object list and stores the address of `value`, so these have to be members that last for the
// whole test, not locals of a helper.
class Graphs : public Headless {
protected:
    void SetUp() override
    {
        // The base setup comes first so that the colours and the blank screen set below are what
        // the test starts with.
        Headless::SetUp();
        // The first entry is the background colour and stays 0, while the rest are ON. Empty parts
        // therefore read as '.' and whatever is drawn as '#'. A test that needs another look
        // changes single fields before it draws.
        Display.bargraph = {0, ON, ON, ON, ON};
        Display.trim = {0, ON, ON, ON, ON};
        Display.xygraph = {0, ON, ON, ON, ON, ON};
        LCD_Clear(0);
    }

    // Creates the bar and draws it at once, without a screen refresh. The number goes into the
    // member first because the callback gets the address of `value`; the address of the parameter
    // `v` would dangle after the return.
    void draw_bar(u16 x, u16 y, u16 w, u16 h, s16 min, s16 max, u8 direction, s32 v)
    {
        value = v;
        GUI_DrawBarGraph(GUI_CreateBarGraph(&bar, x, y, w, h, min, max, direction, value_of, &value));
    }

    guiBarGraph_t bar{};
    guiXYGraph_t xy{};
    s32 value = 0;
};

// ---- Bars ------------------------------------------------------------------------

TEST_F(Graphs, HorizontalBarFillsHalfOfItsInsideAtTheCentre)
{
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, ON);  // the empty part is painted, not left
    // The box covers columns 2 to 53 and rows 2 to 6, so the cleared area is one pixel larger on
    // each side. The picture takes in that rim and would show a pixel drawn outside the box.
    LCD_FillRect(1, 1, 54, 7, 0);
    // Zero is the middle of -10000...10000: 10000 * 50 / 20000 = 25 filled columns, which with the
    // left outline gives the run of 26.
    draw_bar(2, 2, 52, 5, -10000, 10000, BAR_HORIZONTAL, 0);
    EXPECT_EQ(lcd_picture(1, 1, 54, 7), picture({
                                            "......................................................",
                                            ".####################################################.",
                                            ".##########################.........................#.",
                                            ".##########################.........................#.",
                                            ".##########################.........................#.",
                                            ".####################################################.",
                                            "......................................................",
                                        }));
}

// One input value and the length it must give in a bar 52 pixels wide, whose outline takes one
// column at each end.
struct BarLength {
    s32 value;
    int filled;  // of 50 inner columns
};

class HorizontalBar : public Graphs, public testing::WithParamInterface<BarLength> {};

TEST_P(HorizontalBar, FillsInProportionClampedToTheRange)
{
    const BarLength c = GetParam();
    draw_bar(0, 0, 52, 5, -10000, 10000, BAR_HORIZONTAL, c.value);
    // Starts at column 1 to skip the left outline and reads row 2, the middle of the three inner
    // rows. The value is printed on failure because the strings alone don't tell which case broke.
    EXPECT_EQ(lcd_row(1, 2, 50), std::string(c.filled, '#') + std::string(50 - c.filled, '.')) << c.value;
}

// The length is (value + 10000) * 50 / 20000, rounded down. So 9999 gives 49.9975 and stays at 49:
// the last column fills only when the maximum is reached. INT32_MAX + 10000 does not fit in an
// s32, so the value has to be held to the range before the minimum is subtracted, or the sum done
// in a wider type.
INSTANTIATE_TEST_SUITE_P(Graphs, HorizontalBar,
                         testing::Values(BarLength{0, 25}, BarLength{-10000, 0}, BarLength{10000, 50},
                                         BarLength{5000, 37},  // 37.5 truncates
                                         BarLength{-9999, 0}, BarLength{9999, 49}, BarLength{40000, 50},
                                         BarLength{-40000, 0}, BarLength{INT32_MIN, 0}, BarLength{INT32_MAX, 50}));

// A value at the minimum fills no column, which leaves the whole inside to show how the empty part
// is painted: first with bg_color, then in transparent mode.
TEST_F(Graphs, EmptyBarShowsBgColorOrTheBackground)
{
    Display.bargraph.bg_color = ON;
    draw_bar(0, 0, 52, 5, -10000, 10000, BAR_HORIZONTAL, -10000);
    EXPECT_EQ(lcd_row(1, 2, 50), std::string(50, '#'));

    LCD_Clear(0);
    Display.flags = BAR_TRANSPARENT;
    // Stale ON pixels lie under the box and bg_color is still ON from above, so the expected dots
    // can come from neither. Transparent mode has to restore the screen background there.
    LCD_FillRect(0, 0, 52, 5, ON);
    draw_bar(0, 0, 52, 5, -10000, 10000, BAR_HORIZONTAL, -10000);
    EXPECT_EQ(lcd_picture(0, 0, 52, 5), picture({
                                            std::string(52, '#'),
                                            "#" + std::string(50, '.') + "#",
                                            "#" + std::string(50, '.') + "#",
                                            "#" + std::string(50, '.') + "#",
                                            std::string(52, '#'),
                                        }));
}

TEST_F(Graphs, VerticalBarGrowsFromTheBottom)
{
    // Of the 12 rows, 10 are inside the outline, and 50 in 0...100 fills 5 of them. Counted from
    // the bottom, they merge with the lower outline into the six solid rows of the picture.
    draw_bar(1, 1, 5, 12, 0, 100, BAR_VERTICAL, 50);
    EXPECT_EQ(lcd_picture(0, 0, 7, 14), picture({
                                            ".......",
                                            ".#####.",
                                            ".#...#.",
                                            ".#...#.",
                                            ".#...#.",
                                            ".#...#.",
                                            ".#...#.",
                                            ".#####.",
                                            ".#####.",
                                            ".#####.",
                                            ".#####.",
                                            ".#####.",
                                            ".#####.",
                                            ".......",
                                        }));
}

// With no callback there is nothing to read, and the value counts as 0. That is the middle of this
// range, hence 25 of 50 columns, and not an empty bar.
TEST_F(Graphs, BarWithoutCallbackShowsZero)
{
    GUI_DrawBarGraph(GUI_CreateBarGraph(&bar, 0, 0, 52, 5, -10000, 10000, BAR_HORIZONTAL, nullptr, nullptr));
    EXPECT_EQ(lcd_row(1, 2, 50), std::string(25, '#') + std::string(25, '.'));
}

// A maximum equal to or below the minimum leaves no scale to divide by. Bars and trims alike must
// then stop after the outline, with neither a fill nor a marker.
TEST_F(Graphs, EmptyRangeDrawsOnlyTheOutline)
{
    const std::string outline_only = picture({"########", "#......#", "#......#", "########"});
    for (u8 direction : {BAR_HORIZONTAL, BAR_VERTICAL, TRIM_HORIZONTAL, TRIM_INVHORIZONTAL, TRIM_VERTICAL}) {
        // The minimum is 5, so these give a span of 0, of -1 and of -32773. The last does not fit
        // in an s16, so a span kept in 16 bits would wrap to a positive number and pass for a real
        // range.
        for (s16 max : {s16{5}, s16{4}, s16{-32768}}) {
            LCD_Clear(0);
            draw_bar(2, 2, 8, 4, 5, max, direction, 5);
            EXPECT_EQ(lcd_picture(2, 2, 8, 4), outline_only) << "direction " << int{direction} << " max " << max;
            // Rows 1 and 6 lie directly above and below the box, where the trim forms would
            // otherwise put their centre tick.
            EXPECT_EQ(lcd_row(0, 1, 12) + lcd_row(0, 6, 12), std::string(24, '.'));
        }
    }
}

TEST_F(Graphs, BarRecordHoldsItsSettings)
{
    value = 7;
    guiObject_t *obj = GUI_CreateBarGraph(&bar, 3, 4, 20, 6, -50, 60, TRIM_VERTICAL, value_of, &value);
    // The returned object is the header inside the caller's own record. Nothing is allocated, and
    // the record must outlive its place in the object list.
    EXPECT_EQ(obj, &bar.header);
    EXPECT_EQ(obj->Type, BarGraph);
    EXPECT_EQ(obj->box.x, 3);
    EXPECT_EQ(obj->box.y, 4);
    EXPECT_EQ(obj->box.width, 20);
    EXPECT_EQ(obj->box.height, 6);
    // A new graph starts dirty, which is what makes the next screen refresh draw it.
    EXPECT_TRUE(obj->flags & OBJ_DIRTY);
    EXPECT_FALSE(obj->flags & OBJ_TRANSPARENT);
    EXPECT_FALSE(obj->flags & OBJ_SELECTABLE);
    EXPECT_EQ(objHEAD, obj);
    EXPECT_EQ(bar.min, -50);
    EXPECT_EQ(bar.max, 60);
    EXPECT_EQ(bar.direction, TRIM_VERTICAL);
    EXPECT_EQ(bar.cb_data, &value);
}

// ---- Trim indicators -----------------------------------------------------------

TEST_F(Graphs, TrimAtTheCentreIsAThreePixelBar)
{
    // The box spans columns 2 to 22, so its centre is column 12, or 11 in a picture that starts at
    // column 1. The marker takes one more column on each side, and the centre ticks stick out into
    // rows 1 and 7.
    draw_bar(2, 2, 21, 5, -100, 100, TRIM_HORIZONTAL, 0);
    EXPECT_EQ(lcd_picture(1, 0, 23, 9), picture({
                                            ".......................",
                                            "...........#...........",
                                            ".#####################.",
                                            ".#........###........#.",
                                            ".#........###........#.",
                                            ".#........###........#.",
                                            ".#####################.",
                                            "...........#...........",
                                            ".......................",
                                        }));
}

TEST_F(Graphs, TrimOffTheCentreIsALine)
{
    // The marker moves over 20 pixels, the width less one: (1 + 100) * 20 / 200 = 10.1, rounded
    // down to 10. That is the same column as for 0, so the width of the marker is the one thing
    // that tells an exact centre from a value next to it.
    draw_bar(2, 2, 21, 5, -100, 100, TRIM_HORIZONTAL, 1);
    EXPECT_EQ(lcd_picture(1, 0, 23, 9), picture({
                                            ".......................",
                                            "...........#...........",
                                            ".#####################.",
                                            ".#.........#.........#.",
                                            ".#.........#.........#.",
                                            ".#.........#.........#.",
                                            ".#####################.",
                                            "...........#...........",
                                            ".......................",
                                        }));
}

TEST_F(Graphs, TrimInsideShowsTheBackground)
{
    Display.trim.bg_color = ON;
    Display.flags = 0;
    // Both bg_color and the old pixels are ON here, so a dot inside the box means that the trim
    // painted the screen background and ignored both.
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, ON);
    draw_bar(2, 2, 21, 5, -100, 100, TRIM_HORIZONTAL, 1);
    EXPECT_EQ(lcd_row(2, 4, 21), "#.........#.........#");
}

// A trim value with the expected look of its marker. The row starts one column left of the box, so
// index 1 is the box's first column and index 21 its last.
struct TrimEnd {
    u8 direction;
    s32 value;
    const char *row;  // the middle row of a 21-wide box without outline
};

class TrimDirection : public Graphs, public testing::WithParamInterface<TrimEnd> {};

TEST_P(TrimDirection, PlacesTheMarker)
{
    const TrimEnd c = GetParam();
    // At the ends of the range the marker lies on the first or last column of the box, where a
    // visible outline would hide it.
    Display.trim.outline_color = 0;
    draw_bar(2, 2, 21, 5, -100, 100, c.direction, c.value);
    EXPECT_EQ(lcd_row(1, 4, 23), c.row) << int{c.direction} << " value " << c.value;
}

// For 50 the offset is 150 * 20 / 200 = 15, which is index 16 from the left, or index 6 when the
// inverted form counts from the right. The values 500 and -500 are held at the ends, and 0 keeps
// its three-pixel marker in the inverted form too.
INSTANTIATE_TEST_SUITE_P(
    Graphs, TrimDirection,
    testing::Values(TrimEnd{TRIM_HORIZONTAL, 100, ".....................#."},
                    TrimEnd{TRIM_INVHORIZONTAL, 100, ".#....................."},
                    TrimEnd{TRIM_HORIZONTAL, -100, ".#....................."},
                    TrimEnd{TRIM_INVHORIZONTAL, -100, ".....................#."},
                    TrimEnd{TRIM_HORIZONTAL, 50, "................#......"},
                    TrimEnd{TRIM_INVHORIZONTAL, 50, "......#................"},
                    TrimEnd{TRIM_HORIZONTAL, 500, ".....................#."},
                    TrimEnd{TRIM_INVHORIZONTAL, -500, ".....................#."},
                    TrimEnd{TRIM_INVHORIZONTAL, 0, "..........###.........."}));

// A row of `width` pixels with the given columns set.
std::string marks(unsigned width, const std::vector<unsigned> &cols)
{
    std::string row(width, '.');
    // Using at() makes a column beyond the width throw, so a mistake in a table fails the test
    // instead of writing outside the string.
    for (unsigned c : cols)
        row.at(c) = '#';
    return row;
}

// Columns are screen columns: the box covers 2 to 32 and its centre tick is at 17. Where just that
// one column is listed, the range gets no ticks for plus and minus 100.
struct TrimTicks {
    s16 range;  // -range...range
    std::vector<unsigned> plain, inverted;  // tick columns, box at x = 2, 31 wide
};

class TrimHundredTicks : public Graphs, public testing::WithParamInterface<TrimTicks> {};

TEST_P(TrimHundredTicks, MarkPlusAndMinusHundredOnWiderRanges)
{
    const TrimTicks c = GetParam();
    // The entries refer to the vectors inside `c` without copying them, so `c` has to stay a named
    // local that outlives the loop.
    const struct {
        u8 direction;
        const std::vector<unsigned> &cols;
    } forms[] = {{TRIM_HORIZONTAL, c.plain}, {TRIM_INVHORIZONTAL, c.inverted}};
    for (const auto &f : forms) {
        LCD_Clear(0);
        // The negation yields an int, so the cast brings it back to the parameter's type. Where
        // the marker lands doesn't matter, because the rows read below lie outside the box.
        draw_bar(2, 2, 31, 5, static_cast<s16>(-c.range), c.range, f.direction, c.range);
        // The box takes rows 2 to 6, so row 1 holds the upper ends of the ticks and row 7 the
        // lower ones. Both must show the same columns.
        EXPECT_EQ(lcd_row(0, 1, 35), marks(35, f.cols)) << "range " << c.range << " direction " << int{f.direction};
        EXPECT_EQ(lcd_row(0, 7, 35), marks(35, f.cols)) << "range " << c.range << " direction " << int{f.direction};
    }
}

// The +-100 offsets truncate from the minimum end, so the inverted form is
// not always the mirror image.
INSTANTIATE_TEST_SUITE_P(Graphs, TrimHundredTicks,
                         testing::Values(TrimTicks{100, {17}, {17}}, TrimTicks{101, {2, 17, 31}, {3, 17, 32}},
                                         TrimTicks{125, {5, 17, 29}, {5, 17, 29}},
                                         TrimTicks{150, {7, 17, 27}, {7, 17, 27}},
                                         TrimTicks{200, {9, 17, 24}, {10, 17, 25}}, TrimTicks{201, {17}, {17}},
                                         TrimTicks{250, {17}, {17}}));

// The ticks for plus and minus 100 depend on the range having equal ends. The remaining tick marks
// the middle of the box, column 17, and not the value 0, which on this scale would be at 2 + 150 *
// 30 / 250 = 20.
TEST_F(Graphs, TrimTicksNeedASymmetricRange)
{
    draw_bar(2, 2, 31, 5, -150, 100, TRIM_HORIZONTAL, 0);
    EXPECT_EQ(lcd_row(0, 1, 35), marks(35, {17}));
}

TEST_F(Graphs, VerticalTrimAtTheCentre)
{
    // The box covers rows 1 to 11 with its middle at row 6. The marker fills rows 5 to 7, and the
    // centre ticks widen row 6 by one pixel on each side.
    draw_bar(2, 1, 5, 11, -100, 100, TRIM_VERTICAL, 0);
    EXPECT_EQ(lcd_picture(0, 0, 9, 13), picture({
                                            ".........",
                                            "..#####..",
                                            "..#...#..",
                                            "..#...#..",
                                            "..#...#..",
                                            "..#####..",
                                            ".#######.",
                                            "..#####..",
                                            "..#...#..",
                                            "..#...#..",
                                            "..#...#..",
                                            "..#####..",
                                            ".........",
                                        }));
}

TEST_F(Graphs, VerticalTrimGrowsUpwardsWithHundredTicks)
{
    // Ten pixels of travel, counted up from row 11: 50 gives 200 * 10 / 300 = 6, so row 5. The
    // ticks for 100 and -100 give 8 and 1, so rows 3 and 10, and the centre tick stays at row 6.
    draw_bar(2, 1, 5, 11, -150, 150, TRIM_VERTICAL, 50);
    EXPECT_EQ(lcd_picture(0, 0, 9, 13), picture({
                                            ".........",
                                            "..#####..",
                                            "..#...#..",
                                            ".##...##.",
                                            "..#...#..",
                                            "..#####..",
                                            ".##...##.",
                                            "..#...#..",
                                            "..#...#..",
                                            "..#...#..",
                                            ".##...##.",
                                            "..#####..",
                                            ".........",
                                        }));
}

// A tick covers the pixel just outside the box and the one on its edge. With the box in the
// screen's corner the outer pixel falls off the screen, and the inner one must still be drawn. The
// outline is turned off because it would cover that pixel.
TEST_F(Graphs, TicksPastTheScreenEdgeKeepTheirVisiblePixel)
{
    Display.trim.outline_color = 0;
    draw_bar(0, 0, 21, 5, -100, 100, TRIM_HORIZONTAL, 100);
    // Column 10 is the centre tick and column 20 the marker, at the maximum.
    EXPECT_EQ(lcd_row(0, 0, 22), marks(22, {10, 20}));
    LCD_Clear(0);
    draw_bar(0, 0, 5, 11, -100, 100, TRIM_VERTICAL, 100);
    // The left tick keeps column 0 and the right one shows both of its pixels, 4 and 5. The marker
    // for 100 is in the top row and so doesn't appear here.
    EXPECT_EQ(lcd_row(0, 5, 7), marks(7, {0, 4, 5}));
}

// ---- XY graphs -------------------------------------------------------------------

s32 identity(s32 x, void *)
{
    return x;
}

// Curve callback that ignores x and gives the same y for the whole width, which keeps the curve
// out of the way when a test looks at the grid or the axes.
s32 bottom_of(s32, void *data)
{
    return *static_cast<s32 *>(data);
}

// A list of points to plot and a count of how often the graph asked for one.
struct Points {
    std::vector<std::pair<s16, s16>> at;
    unsigned calls = 0;
};

u8 points_of(s16 *x, s16 *y, u8 pos, void *data)
{
    auto &p = *static_cast<Points *>(data);
    // Counted before the end check, so the call that reports the end of the list is included.
    p.calls++;
    // Returning 0 ends the list; x and y are left unset then.
    if (pos >= p.at.size())
        return 0;
    *x = p.at[pos].first;
    *y = p.at[pos].second;
    return 1;
}

TEST_F(Graphs, XYGraphDrawsGridAndAxes)
{
    value = -100;  // the curve runs along the bottom edge
    // A grid step of 50 on 200 units over 21 columns is 5.25, which puts lines at columns 1, 6, 11
    // and 16, each rounded down. Rows count from the bottom: 50 gives 150 * 11 / 200 = 8, so row
    // 12 - 8 = 4. The value -100 would map to row 12, one past the box, and the curve is held at
    // row 11, where it merges with the outline.
    GUI_DrawXYGraph(
        GUI_CreateXYGraph(&xy, 1, 1, 21, 11, -100, -100, 100, 100, 50, 50, bottom_of, nullptr, nullptr, &value));
    EXPECT_EQ(lcd_picture(0, 0, 23, 13), picture({
                                             ".......................",
                                             ".#####################.",
                                             ".#....#....#....#....#.",
                                             ".#....#....#....#....#.",
                                             ".#####################.",
                                             ".#....#....#....#....#.",
                                             ".#....#....#....#....#.",
                                             ".#####################.",
                                             ".#....#....#....#....#.",
                                             ".#....#....#....#....#.",
                                             ".#####################.",
                                             ".#####################.",
                                             ".......................",
                                         }));
}

TEST_F(Graphs, XYGraphPlotsTheCurveAndItsPoints)
{
    // The point maps to column 1 and row 12 - 100 * 11 / 200 = 7. Its mark reaches two pixels each
    // way, rows 5 to 9, and the half left of the box is cut off, which leaves columns 1 to 3.
    Points points{{{0, 100}}};
    GUI_DrawXYGraph(
        GUI_CreateXYGraph(&xy, 1, 1, 21, 11, 0, 0, 200, 200, 0, 0, identity, points_of, nullptr, &points));
    EXPECT_EQ(lcd_picture(0, 0, 23, 13), picture({
                                             ".......................",
                                             ".#####################.",
                                             ".#.................###.",
                                             ".#...............##..#.",
                                             ".#.............##....#.",
                                             ".###.........##......#.",
                                             ".###.......##........#.",
                                             ".###.....##..........#.",
                                             ".###...##............#.",
                                             ".###.##..............#.",
                                             ".#.##................#.",
                                             ".#####################.",
                                             ".......................",
                                         }));
    // One call delivers the point and a second one learns that there are no more.
    EXPECT_EQ(points.calls, 2u);
}

// An x range and a box width, with the column where the vertical axis must appear.
struct AxisCase {
    s16 min_x, max_x;
    u16 width;
    int column;  // from the box's left edge; -1: no axis
};

class XYAxis : public Graphs, public testing::WithParamInterface<AxisCase> {};

TEST_P(XYAxis, VerticalAxisOnlyWhereZeroIsInside)
{
    const AxisCase c = GetParam();
    Display.xygraph.outline_color = 0;
    // With min_y at 0 as well, the curve runs along the bottom of the box, rows 2 to 21, and so
    // stays clear of row 10, which is read below.
    value = 0;
    GUI_DrawXYGraph(GUI_CreateXYGraph(&xy, 4, 2, c.width, 20, c.min_x, 0, c.max_x, 10000, 0, 0, bottom_of,
                                      nullptr, nullptr, &value));
    std::string expect(c.width, '.');
    if (c.column >= 0)
        expect[c.column] = '#';
    EXPECT_EQ(lcd_row(4, 10, c.width), expect) << c.min_x << "..." << c.max_x << " width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(Graphs, XYAxis,
                         testing::Values(AxisCase{-10000, 10000, 40, 20}, AxisCase{-10000, 10000, 41, 20},
                                         AxisCase{0, 10000, 40, -1}, AxisCase{-10000, 0, 40, -1},
                                         AxisCase{-100, 300, 40, 10}, AxisCase{-32768, 32767, 100, 50}));

TEST_F(Graphs, HorizontalAxisAtZero)
{
    Display.xygraph.outline_color = 0;
    // Zero is halfway up: 10000 * 20 / 20000 = 10 rows from the bottom, so row 10, the middle one
    // of the three compared. The x range starts at 0 and adds no vertical axis, and null callbacks
    // draw neither curve nor points.
    GUI_DrawXYGraph(
        GUI_CreateXYGraph(&xy, 0, 0, 10, 20, 0, -10000, 100, 10000, 0, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(lcd_picture(0, 9, 10, 3), picture({"..........", "##########", ".........."}));
}

TEST_F(Graphs, OutlineOnlyWhenItDiffersFromTheArea)
{
    struct {
        u16 bg, outline;
        const char *top;
    } cases[] = {{0, 0, ".........."}, {0, ON, "##########"}};
    for (const auto &c : cases) {
        // Starting from a lit screen shows that the area is painted. In the first case the top row
        // turns to 0 even though no separate outline is visible.
        LCD_Clear(ON);
        Display.xygraph = {c.bg, 0, 0, 0, 0, c.outline};
        GUI_DrawXYGraph(GUI_CreateXYGraph(&xy, 0, 0, 10, 5, 0, 0, 100, 100, 0, 0, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(lcd_row(0, 0, 10), c.top);
        EXPECT_EQ(lcd_row(1, 2, 8), "........");
        GUI_Reset();
    }
}

TEST_F(Graphs, PointsStayInsideTheBox)
{
    // The far points include two with one coordinate in range, such as (-32768, 50), so both axes
    // must be checked. The near ones are the four corners, each a mark of 5 by 5 cut by the box:
    // (0, 100) keeps 3 by 3 pixels, while (100, 100) maps to column 30, one past the last, and
    // keeps columns 28 and 29.
    Points points{{{-32768, -32768},
                   {32767, 32767},
                   {-32768, 50},
                   {50, 32767},
                   {0, 0},
                   {100, 100},
                   {100, 0},
                   {0, 100}}};
    Display.xygraph.outline_color = 0;
    GUI_DrawXYGraph(GUI_CreateXYGraph(&xy, 10, 10, 20, 10, 0, 0, 100, 100, 0, 0, nullptr, points_of, nullptr,
                                      &points));
    // The corners cut by the box (the maximum maps one past the right
    // edge, the minimum one past the bottom); nothing from the far points.
    EXPECT_EQ(lcd_picture(9, 9, 22, 12), picture({
                                             "......................",
                                             ".###...............##.",
                                             ".###...............##.",
                                             ".###...............##.",
                                             "......................",
                                             "......................",
                                             "......................",
                                             "......................",
                                             "......................",
                                             ".###...............##.",
                                             ".###...............##.",
                                             "......................",
                                         }));
}

// The callback gets its position as a u8, so there are 256 different positions. A list that
// doesn't end must stop after them, since the counter would otherwise wrap to 0 and drawing would
// go on forever.
TEST_F(Graphs, EndlessPointListStops)
{
    struct Always {
        unsigned calls = 0;
    } always;
    // Without captures the lambda converts to the plain function pointer the graph takes, which is
    // why the counter travels through `data`. The return type is spelled out because `return 1`
    // would make it int.
    auto every = [](s16 *x, s16 *y, u8, void *data) -> u8 {
        static_cast<Always *>(data)->calls++;
        *x = 0;
        *y = 0;
        return 1;
    };
    GUI_DrawXYGraph(GUI_CreateXYGraph(&xy, 0, 0, 10, 10, 0, 0, 10, 10, 0, 0, nullptr, every, nullptr, &always));
    EXPECT_EQ(always.calls, 256u);
}

TEST_F(Graphs, CurveOutsideTheRangeStaysInTheBox)
{
    // Odd x values give the largest s32 and even ones the smallest, so neighbouring columns jump
    // between extremes that would overflow if scaled before being limited.
    auto wild = [](s32 x, void *) -> s32 { return x % 2 ? INT32_MAX : INT32_MIN; };
    Display.xygraph.outline_color = 0;
    LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, ON);
    // Clears the box, columns 20 to 39 and rows 15 to 24, plus a margin of 10 columns and 5 rows
    // around it. A stray pixel of the curve would show up in that margin.
    LCD_FillRect(10, 10, 40, 20, 0);
    GUI_DrawXYGraph(GUI_CreateXYGraph(&xy, 20, 15, 20, 10, 0, -100, 19, 100, 0, 0, wild, nullptr, nullptr, nullptr));
    // Held at the edges, the curve zigzags between the box's top and
    // bottom rows and leaves the frame around the box untouched.
    for (unsigned row = 10; row < 30; row++) {
        // Above and below the box the full width of the cleared area must be blank; beside it,
        // just the ten columns on each side.
        if (row < 15 || row >= 25)
            EXPECT_EQ(lcd_row(10, row, 40), std::string(40, '.')) << "row " << row;
        else
            EXPECT_EQ(lcd_row(10, row, 10) + lcd_row(40, row, 10), std::string(20, '.')) << "row " << row;
    }
    // The first column stands for x = 0, which is even and so lies on the bottom row; the second
    // stands for x = 1 and lies on the top row.
    EXPECT_EQ(lcd_row(20, 24, 2), "#.");
    EXPECT_EQ(lcd_row(20, 15, 2), ".#");
}

TEST_F(Graphs, XYGraphWithAnEmptyRangeDrawsOnlyItsBox)
{
    Points points{{{0, 0}}};
    struct {
        s16 min_x, min_y, max_x, max_y;
    } ranges[] = {{0, 0, -1, 10}, {0, 0, 10, -1}, {32767, 0, -32768, 10}, {0, 32767, 10, -32768}};
    // In the first two cases the maximum is one below the minimum, once per axis. From 32767 to
    // -32768 the span is -65535, which wraps to 1 in 16 bits and would look like a valid range.
    // Grid steps, curve and points are all given, so their absence comes from the range check.
    for (const auto &r : ranges) {
        LCD_Clear(0);
        GUI_DrawXYGraph(GUI_CreateXYGraph(&xy, 1, 1, 8, 4, r.min_x, r.min_y, r.max_x, r.max_y, 1, 1, identity,
                                          points_of, nullptr, &points));
        EXPECT_EQ(lcd_picture(0, 0, 10, 6),
                  picture({"..........", ".########.", ".#......#.", ".#......#.", ".########.", ".........."}));
        GUI_Reset();
    }
}

// Keeps the values the graph passed to the touch callback and holds the answer to give back. The
// start value -1 is in none of the expected results, so a callback that did not run shows in the
// first case.
struct TouchRecord {
    s16 x = -1, y = -1;
    u8 answer = 0;
};

u8 touched(s16 x, s16 y, void *data)
{
    auto &t = *static_cast<TouchRecord *>(data);
    t.x = x;
    t.y = y;
    return t.answer;
}

TEST_F(Graphs, TouchTurnsThePointIntoValues)
{
    TouchRecord rec;
    guiObject_t *obj =
        GUI_CreateXYGraph(&xy, 10, 10, 20, 10, 0, 0, 99, 9, 0, 0, nullptr, nullptr, touched, &rec);
    struct {
        u16 tx, ty;
        s16 x, y;
    } cases[] = {{10, 19, 0, 0}, {29, 10, 95, 9}, {20, 14, 50, 5}, {0, 63, 0, 0}, {127, 0, 99, 9}};
    for (const auto &c : cases) {
        struct touch at{c.tx, c.ty, 0, 0};
        // Creation and the second touch of the previous pass leave the flag set. It is cleared
        // here so that the checks see what this pass does.
        obj->flags &= static_cast<u8>(~OBJ_DIRTY);
        rec.answer = 0;
        EXPECT_EQ(GUI_TouchXYGraph(obj, &at, 0), 0);
        EXPECT_EQ(rec.x, c.x) << c.tx << "," << c.ty;
        EXPECT_EQ(rec.y, c.y) << c.tx << "," << c.ty;
        EXPECT_FALSE(obj->flags & OBJ_DIRTY);
        // The callback's answer decides both the return value and the redraw: 0 leaves the graph
        // as it is, 1 marks it dirty.
        rec.answer = 1;
        EXPECT_EQ(GUI_TouchXYGraph(obj, &at, 1), 1);
        EXPECT_TRUE(obj->flags & OBJ_DIRTY);
    }
}

TEST_F(Graphs, TouchWithoutCallbackDoesNothing)
{
    guiObject_t *obj = GUI_CreateXYGraph(&xy, 10, 10, 20, 10, 0, 0, 99, 9, 0, 0, nullptr, nullptr, nullptr, nullptr);
    obj->flags &= static_cast<u8>(~OBJ_DIRTY);
    // The point is well inside the box, so the result of 0 comes from the missing callback and not
    // from the position.
    struct touch at{15, 15, 0, 0};
    EXPECT_EQ(GUI_TouchXYGraph(obj, &at, 0), 0);
    EXPECT_FALSE(obj->flags & OBJ_DIRTY);
}

TEST_F(Graphs, GraphsAreDrawnThroughTheObjectList)
{
    // The maximum fills the bar completely, so bar and outline form one solid block.
    value = 10000;
    GUI_CreateBarGraph(&bar, 0, 0, 12, 4, -10000, 10000, BAR_HORIZONTAL, value_of, &value);
    GUI_CreateXYGraph(&xy, 20, 0, 10, 4, 0, 0, 9, 9, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Unlike the other tests, this one doesn't call the draw functions itself. The refresh has to
    // find both records in the object list, draw each by its type and clear its dirty flag.
    GUI_RefreshScreen();
    EXPECT_EQ(lcd_picture(0, 0, 30, 4), picture({
                                            "############........##########",
                                            "############........#........#",
                                            "############........#........#",
                                            "############........##########",
                                        }));
    EXPECT_FALSE(bar.header.flags & OBJ_DIRTY);
    EXPECT_FALSE(xy.header.flags & OBJ_DIRTY);
}

}  // namespace
