/*
 * Draws shapes into the emulated LCD and compares the result with text pictures, where # is a set
 * pixel and . a clear one. The fixture clears the screen before each test, and tests that draw
 * several scenes clear it again in between. Pictures are crops given as x, y, width, height, so a
 * column in the text is relative to the crop's origin. Larger areas are checked through the bounds
 * of the set pixels or against blank text, which catches pixels that wrapped round or spilled out
 * of a shape.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"
#include "target/common/emu/emulator.h"

namespace {

// The base set-up runs first, so the clear is the last thing to touch the screen before a test
// body.
class LcdDraw : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        LCD_Clear(0);
    }
};

// Sets every pixel of a window through the pixel cursor. Both corners are inclusive, hence the +
// 1: (10, 5) to (17, 7) is 8 * 3 = 24 pixels. The arithmetic is unsigned, so x1 and y1 must not be
// below x0 and y0.
void fill_window(unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    LCD_DrawStart(x0, y0, x1, y1, DRAW_NWSE);
    for (unsigned n = (x1 - x0 + 1) * (y1 - y0 + 1); n > 0; n--)
        LCD_DrawPixel(1);
    LCD_DrawStop();
}

// Inclusive bounds that start inside out, so that the first set pixel replaces all four. On a
// blank screen right and bottom stay at -1, which is how a test recognises that nothing was drawn.
struct Bounds {
    int left = LCD_WIDTH, top = LCD_HEIGHT, right = -1, bottom = -1;
};

// Visits the whole screen and widens the bounds by each set pixel; the result is the smallest box
// around everything drawn, gaps included.
Bounds set_pixel_bounds()
{
    Bounds b;
    for (int y = 0; y < LCD_HEIGHT; y++)
        for (int x = 0; x < LCD_WIDTH; x++)
            if (EMU_LcdPixel(x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// One run-length drawing and the picture it must give. In a run byte the low seven bits are the
// count and the top bit chooses between drawing in the colour and clearing.
struct RleCase {
    const char *name;
    std::vector<u8> runs;
    // Zero makes the coloured runs clear pixels; any other value sets them, 1 as well as 0xffff.
    u32 color;
    DrawDir dir;
    bool prefilled;  // window set before the runs are drawn
    const char *picture;  // the 8x3 window at (10, 5) with a one-pixel margin
};

// First case traced: 3 set, 2 clear, 5 set, 4 clear, 8 set. The window is 8 wide, so row one takes
// 3 + 2 and 3 of the 5, row two the other 2, the 4 clear and 2 of the 8, and row three the last 6.
// These 22 of 24 pixels leave two untouched. Runs of length zero (0x00, 0x80) do not move the
// cursor, so the two 0x82 runs between them join into four pixels.
const RleCase rle_cases[] = {
    {"RunsWrapAtTheWindowEdge", {0x83, 0x02, 0x85, 0x04, 0x88}, 0xffff, DRAW_NWSE, false,
     "..........\n"
     ".###..###.\n"
     ".##....##.\n"
     ".######...\n"
     "..........\n"},
    {"AnyNonZeroColourSets", {0x81, 0x06, 0x81, 0x88, 0x88}, 1, DRAW_NWSE, false,
     "..........\n"
     ".#......#.\n"
     ".########.\n"
     ".########.\n"
     "..........\n"},
    {"ClearRunsClearSetPixels", {0x08, 0x82, 0x04, 0x82, 0x08}, 0xffff, DRAW_NWSE, true,
     "..........\n"
     "..........\n"
     ".##....##.\n"
     "..........\n"
     "..........\n"},
    {"ColourZeroClearsSetRuns", {0x98}, 0, DRAW_NWSE, true,
     "..........\n"
     "..........\n"
     "..........\n"
     "..........\n"
     "..........\n"},
    {"EmptyRunsDrawNothing", {0x00, 0x80, 0x82, 0x80, 0x00, 0x82}, 0xffff, DRAW_NWSE, false,
     "..........\n"
     ".####.....\n"
     "..........\n"
     "..........\n"
     "..........\n"},
    {"BottomUpWindowStartsOnTheLastRow", {0x83, 0x05, 0x88}, 0xffff, DRAW_SWNE, false,
     "..........\n"
     "..........\n"
     ".########.\n"
     ".###......\n"
     "..........\n"},
};

// The cases share one screen, so each clears it first; the fixture does so only once per test.
TEST_F(LcdDraw, RleRunsFollowTheWindowCursor)
{
    for (const RleCase &c : rle_cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        if (c.prefilled)
            fill_window(10, 5, 17, 7);
        // Opening the window again puts the cursor back at its start, since filling the window has
        // moved it to the end.
        LCD_DrawStart(10, 5, 17, 7, c.dir);
        LCD_DrawRLE(c.runs.data(), static_cast<int>(c.runs.size()), c.color);
        LCD_DrawStop();
        // The crop begins one pixel left of and above the window and ends one pixel beyond it, so
        // a run that leaves the window shows up in the margin.
        EXPECT_EQ(lcd_picture(9, 4, 10, 5), c.picture);
    }
}

TEST_F(LcdDraw, RleWithoutBytesDrawsNothing)
{
    // This byte would set 127 pixels if it were read, so a count that is not respected cannot go
    // unnoticed.
    const u8 runs[] = {0xff};
    LCD_DrawStart(0, 0, 127, 63, DRAW_NWSE);
    LCD_DrawRLE(runs, 0, 0xffff);
    LCD_DrawRLE(runs, -5, 0xffff);
    LCD_DrawRLE(nullptr, 3, 0xffff);
    LCD_DrawStop();
    // The bounds still have their starting value, so no pixel is set anywhere.
    EXPECT_EQ(set_pixel_bounds().right, -1);
}

TEST_F(LcdDraw, UsbLogoIsCentredOnTheScreen)
{
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    // (128 - 119) / 2 = 4, (64 - 53) / 2 = 5; the drawing touches all four
    // edges of its 119x53 window.
    const Bounds b = set_pixel_bounds();
    // The bounds are inclusive: 119 columns from 4 end at 4 + 118 = 122, and 53 rows from 5 end at
    // 5 + 52 = 57.
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.right, 122);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.bottom, 57);
    EXPECT_TRUE(EMU_TakeLcdChanged());
}

// The crops fit the bounds of the centred logo. The shaft fills rows 30 to 32, the arrow's tip
// reaches x = 110 + 12 = 122 on row 31, the square ends on row 57 and the upper circle begins on
// row 5.
TEST_F(LcdDraw, UsbLogoShowsBaseArrowAndBranchEnds)
{
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    // The base circle and the start of the shaft.
    EXPECT_EQ(lcd_picture(0, 26, 24, 10),
              "......#############.....\n"
              ".....###############....\n"
              ".....###############....\n"
              "....#################...\n"
              "....####################\n"
              "....####################\n"
              "....####################\n"
              "....#################...\n"
              ".....###############....\n"
              ".....###############....\n");
    // The arrow's tip at the right end of the shaft.
    EXPECT_EQ(lcd_picture(110, 26, 18, 11),
              "##................\n"
              "####..............\n"
              "######............\n"
              "########..........\n"
              "##########........\n"
              "#############.....\n"
              "##########........\n"
              "########..........\n"
              "######............\n"
              "####..............\n"
              "##................\n");
    // The bottom of the square ending the lower branch.
    EXPECT_EQ(lcd_picture(82, 53, 20, 6),
              "..#############.....\n"
              "..#############.....\n"
              "..#############.....\n"
              "..#############.....\n"
              "..#############.....\n"
              "....................\n");
    // The top of the circle ending the upper branch.
    EXPECT_EQ(lcd_picture(56, 4, 18, 5),
              "..................\n"
              "......#####.......\n"
              "....#########.....\n"
              "...###########....\n"
              "..#############...\n");
}

// The size passed in is smaller than the logo, so centring would give a negative offset (100 - 119
// = -19). The offset is held at 0 and the logo keeps its full 119x53 size, which still fits the
// real screen.
TEST_F(LcdDraw, UsbLogoOnASmallScreenStartsAtTheCorner)
{
    LCD_DrawUSBLogo(100, 40);
    const Bounds b = set_pixel_bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 118);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 52);
}

// Text of an area without set pixels, in the format of a cropped picture: each row ends with a
// newline, the last one too.
std::string blank(unsigned w, unsigned h)
{
    std::string s;
    for (unsigned r = 0; r < h; r++)
        s += std::string(w, '.') + "\n";
    return s;
}

// Adds the newline that ends a picture row, so the cells in a case can also be used to build the
// column.
std::string row_of(const std::string &cells)
{
    return cells + "\n";
}

TEST_F(LcdDraw, DashedLinesStartWithAGap)
{
    struct Case {
        // w is the length of the whole line; space is the length of a gap and also of a dash.
        u16 w, space;
        const char *cells;  // pixels 0...11 from the line's start
    };
    // With length 8 and space 2, offsets 0-1 are a gap, 2-3 a dash, 4-5 a gap and 6-7 a dash. When
    // the space is as long as the line, the first gap uses it all up, and a space of zero draws
    // nothing.
    const Case cases[] = {
        {8, 2, "..##..##...."},
        {12, 3, "...###...###"},
        {11, 1, ".#.#.#.#.#.."},
        {7, 2, "..##..#....."},  // the last dash cut by the length
        {5, 5, "............"},
        {12, 0, "............"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cells);
        LCD_Clear(0);
        // The horizontal line lies on row 3 from x = 10 and the vertical one in column 3 from y =
        // 10. They never cross, so each crop holds one line only.
        LCD_DrawDashedHLine(10, 3, c.w, c.space, 1);
        LCD_DrawDashedVLine(3, 10, c.w, c.space, 1);
        EXPECT_EQ(lcd_picture(10, 3, 12, 1), row_of(c.cells));
        // The same cells turned upright: one pixel to a row, each followed by a newline.
        std::string column;
        for (char cell : std::string(c.cells))
            column += std::string(1, cell) + "\n";
        EXPECT_EQ(lcd_picture(3, 10, 1, 12), column);
    }
}

// The ends do not fit 16 bits: 120 + 65535 comes out as 119 and 65530 + 20 as 14. Lines must
// therefore be cut at the screen edge without trusting a 16-bit sum.
TEST_F(LcdDraw, LongLinesStopAtTheScreenEdge)
{
    LCD_DrawDashedHLine(0, 0, 65535, 1, 1);
    LCD_DrawFastHLine(120, 2, 65535, 1);
    LCD_DrawFastVLine(1, 60, 65535, 1);
    // Far to the right: nothing wraps round to the left edge.
    LCD_DrawFastHLine(65530, 5, 20, 1);
    // A column off the screen draws nothing, however long the line is.
    LCD_DrawDashedVLine(65535, 0, 200, 1, 1);
    std::string dashes;
    // Gaps and dashes are one pixel long and the line starts with a gap, so the odd columns are
    // set.
    for (int x = 0; x < LCD_WIDTH; x++)
        dashes += x % 2 ? '#' : '.';
    EXPECT_EQ(lcd_picture(0, 0, 128, 1), dashes + "\n");
    EXPECT_EQ(lcd_picture(112, 1, 16, 2),
              "................\n"
              "........########\n");
    EXPECT_EQ(lcd_picture(0, 58, 3, 6),
              "...\n"
              "...\n"
              ".#.\n"
              ".#.\n"
              ".#.\n"
              ".#.\n");
    // Rows 3 to 57 lie between the horizontal lines and the start of the vertical one at row 60. A
    // wrapped end of the line on row 5 would appear here.
    EXPECT_EQ(lcd_picture(0, 3, 128, 55), blank(128, 55));
}

struct LineCase {
    const char *name;
    u16 x0, y0, x1, y1;
    const char *picture;  // the 7x11 area at (10, 10)
};

const LineCase line_cases[] = {
    {"SteepOnePixelPerRow", 10, 10, 13, 20,
     "#......\n"
     "#......\n"
     ".#.....\n"
     ".#.....\n"
     ".#.....\n"
     ".#.....\n"
     "..#....\n"
     "..#....\n"
     "..#....\n"
     "...#...\n"
     "...#...\n"},
    {"SteepDrawnBackwardsIsTheSame", 13, 20, 10, 10,
     "#......\n"
     "#......\n"
     ".#.....\n"
     ".#.....\n"
     ".#.....\n"
     ".#.....\n"
     "..#....\n"
     "..#....\n"
     "..#....\n"
     "...#...\n"
     "...#...\n"},
    {"ShallowUpwards", 10, 12, 16, 10,
     ".....##\n"
     "..###..\n"
     "##.....\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"},
    {"Diagonal", 10, 10, 14, 14,
     "#......\n"
     ".#.....\n"
     "..#....\n"
     "...#...\n"
     "....#..\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"},
    {"SinglePoint", 12, 11, 12, 11,
     ".......\n"
     "..#....\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"
     ".......\n"},
};

TEST_F(LcdDraw, LinesFollowBresenham)
{
    for (const LineCase &c : line_cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        LCD_DrawLine(c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(lcd_picture(10, 10, 7, 11), c.picture);
        // The lines begin at row 10 or lower, so the ten rows above must stay blank across the
        // full width.
        EXPECT_EQ(lcd_picture(0, 0, 128, 10), blank(128, 10));
    }
}

TEST_F(LcdDraw, LinesIntoTheFarDistanceShowOnlyTheirStart)
{
    // Slope 1/2: the visible part of a line to x = 65534 is the same as the
    // one of a line to x = 254, without walking the rest.
    LCD_DrawLine(0, 0, 65534, 32767, 1);
    // The picture is kept as text because the clear that follows wipes the screen.
    const std::string far = lcd_picture();
    LCD_Clear(0);
    LCD_DrawLine(0, 0, 254, 127, 1);
    EXPECT_EQ(far, lcd_picture());
    // At odd x the exact height is a half, and the tie stays on the earlier row: x = 1 is drawn on
    // row 0 and x = 2 on row 1.
    EXPECT_EQ(lcd_picture(0, 0, 6, 3),
              "##....\n"
              "..##..\n"
              "....##\n");
}

// Arguments are x, y, width, height: 5x4 at (1, 1) covers columns 1 to 5 and rows 1 to 4. A 1x1
// outline is a single pixel, and a width or height of zero draws nothing.
TEST_F(LcdDraw, RectanglesOutlineAndFill)
{
    LCD_DrawRect(1, 1, 5, 4, 1);
    LCD_FillRect(8, 1, 3, 2, 1);
    LCD_DrawRect(12, 1, 1, 1, 1);
    LCD_DrawRect(14, 1, 0, 4, 1);
    LCD_DrawRect(14, 1, 4, 0, 1);
    LCD_FillRect(14, 1, 0, 4, 1);
    EXPECT_EQ(lcd_picture(0, 0, 19, 6),
              "...................\n"
              ".#####..###.#......\n"
              ".#...#..###........\n"
              ".#...#.............\n"
              ".#####.............\n"
              "...................\n");
}

// The plain rectangle is the reference: its picture is saved, the screen cleared and the same box
// drawn with radius 0.
TEST_F(LcdDraw, RoundRectWithoutRadiusIsARectangle)
{
    LCD_DrawRect(2, 2, 9, 6, 1);
    const std::string rect = lcd_picture(0, 0, 14, 10);
    LCD_Clear(0);
    LCD_DrawRoundRect(2, 2, 9, 6, 0, 1);
    EXPECT_EQ(lcd_picture(0, 0, 14, 10), rect);
    LCD_Clear(0);
    LCD_FillRect(2, 2, 9, 6, 1);
    const std::string filled = lcd_picture(0, 0, 14, 10);
    LCD_Clear(0);
    LCD_FillRoundRect(2, 2, 9, 6, 0, 1);
    EXPECT_EQ(lcd_picture(0, 0, 14, 10), filled);
}

// With radius 2 just the one outermost pixel of each corner is left out, and outline and filled
// box have the same silhouette.
TEST_F(LcdDraw, RoundRectCornersAreQuarterCircles)
{
    LCD_DrawRoundRect(1, 1, 8, 6, 2, 1);
    LCD_FillRoundRect(11, 1, 8, 6, 2, 1);
    EXPECT_EQ(lcd_picture(0, 0, 20, 8),
              "....................\n"
              "..######....######..\n"
              ".#......#..########.\n"
              ".#......#..########.\n"
              ".#......#..########.\n"
              ".#......#..########.\n"
              "..######....######..\n"
              "....................\n");
}

TEST_F(LcdDraw, RoundRectRadiusIsLimitedToHalfTheShorterSide)
{
    // A radius of 10 on a 7x4 box is drawn as 2: nothing outside the box.
    LCD_DrawRoundRect(3, 3, 7, 4, 10, 1);
    LCD_FillRoundRect(13, 3, 7, 4, 10, 1);
    // Half of the shorter side is 4 / 2 = 2. The blank margin round both boxes would show an arc
    // drawn with the full radius.
    EXPECT_EQ(lcd_picture(2, 2, 19, 6),
              "...................\n"
              "..#####.....#####..\n"
              ".#.....#...#######.\n"
              ".#.....#...#######.\n"
              "..#####.....#####..\n"
              "...................\n");
}

// A circle spans 2r + 1 pixels: radius 3 gives 7, radius 0 the centre alone and radius 1, filled,
// a plus of five pixels. The crop starts at (1, 1), so a centre at (5, 5) is at column 4, row 4 of
// the text.
TEST_F(LcdDraw, CirclesByTheMidpointAlgorithm)
{
    LCD_DrawCircle(5, 5, 3, 1);
    LCD_FillCircle(15, 5, 3, 1);
    LCD_DrawCircle(22, 5, 0, 1);
    LCD_FillCircle(25, 5, 1, 1);
    EXPECT_EQ(lcd_picture(1, 1, 26, 9),
              "..........................\n"
              "...###.......###..........\n"
              "..#...#.....#####.........\n"
              ".#.....#...#######......#.\n"
              ".#.....#...#######...#.###\n"
              ".#.....#...#######......#.\n"
              "..#...#.....#####.........\n"
              "...###.......###..........\n"
              "..........................\n");
}

TEST_F(LcdDraw, CirclesAtTheCornerAreCutNotWrapped)
{
    LCD_FillCircle(60, 30, 5, 1);
    LCD_DrawCircle(60, 45, 5, 1);
    // These crops start two pixels left of and above the centres, just as the screen corner does
    // for a centre at (2, 2). The part that remains visible must match them pixel for pixel.
    const std::string filled = lcd_picture(58, 28, 8, 8);
    const std::string outline = lcd_picture(58, 43, 8, 8);
    LCD_Clear(0);
    LCD_FillCircle(2, 2, 5, 1);
    LCD_DrawCircle(2, 17, 5, 1);
    EXPECT_EQ(lcd_picture(0, 0, 8, 8), filled);
    EXPECT_EQ(lcd_picture(0, 15, 8, 8), outline);
    // Nothing at the far right or bottom from coordinates below zero.
    EXPECT_EQ(lcd_picture(8, 0, 120, 64), blank(120, 64));
    EXPECT_EQ(lcd_picture(0, 23, 8, 41), blank(8, 41));
}

// Coordinates and sizes at the top of the 16-bit range, where sums such as 100 + 65535 would come
// out as 99 if kept in 16 bits.
TEST_F(LcdDraw, HugeShapesCoverTheScreenWithoutWrapping)
{
    LCD_FillCircle(64, 32, 65535, 1);
    EXPECT_EQ(lcd_picture().find('.'), std::string::npos);
    LCD_Clear(0);
    LCD_FillTriangle(0, 0, 65535, 0, 0, 65535, 1);
    EXPECT_EQ(set_pixel_bounds().right, LCD_WIDTH - 1);
    EXPECT_EQ(lcd_picture(127, 63, 1, 1), "#\n");
    LCD_Clear(0);
    LCD_FillRect(120, 60, 65535, 65535, 1);
    // This outline passes far outside the screen, so it must not add to the bounds taken below.
    LCD_DrawCircle(64, 32, 65535, 1);
    LCD_FillRoundRect(100, 50, 65535, 65535, 3, 1);
    const Bounds b = set_pixel_bounds();
    // The rounded corner cuts only the pixels next to (100, 50); the straight parts of the sides
    // still reach column 100 and row 50.
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.right, 127);
    EXPECT_EQ(b.bottom, 63);
}

struct TriangleCase {
    const char *name;
    u16 x0, y0, x1, y1, x2, y2;
    const char *filled;  // the 9x7 area at (10, 10)
};

// In the second case the right edge moves 6 columns in 3 rows, so the rows are 1, 3, 5 and 7
// pixels wide, then 5, 3 and 1. The widest row, where the edges meet, must be drawn in full. With
// all corners on one row the result is a line from the smallest x to the largest.
const TriangleCase triangle_cases[] = {
    {"FlatIsOneLine", 12, 12, 18, 12, 15, 12,
     ".........\n"
     ".........\n"
     "..#######\n"
     ".........\n"
     ".........\n"
     ".........\n"
     ".........\n"},
    {"MiddleRowBelongsToTheLowerPart", 10, 10, 16, 13, 10, 16,
     "#........\n"
     "###......\n"
     "#####....\n"
     "#######..\n"
     "#####....\n"
     "###......\n"
     "#........\n"},
    {"FlatBottomKeepsItsLastRow", 13, 10, 10, 13, 16, 13,
     "...#.....\n"
     "..###....\n"
     ".#####...\n"
     "#######..\n"
     ".........\n"
     ".........\n"
     ".........\n"},
    {"FlatTop", 18, 10, 10, 10, 14, 14,
     "#########\n"
     ".#######.\n"
     "..#####..\n"
     "...###...\n"
     "....#....\n"
     ".........\n"
     ".........\n"},
};

TEST_F(LcdDraw, FilledTrianglesScanRowByRow)
{
    for (const TriangleCase &c : triangle_cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        LCD_FillTriangle(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(lcd_picture(10, 10, 9, 7), c.filled);
        // The corners in any order give the same picture.
        LCD_Clear(0);
        // The corners are handed over rotated, the third one first, so the function has to sort
        // them itself.
        LCD_FillTriangle(c.x2, c.y2, c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(lcd_picture(10, 10, 9, 7), c.filled);
    }
}

// The slanted edges are ordinary lines with two pixels to a row, so the first row is ## where the
// filled triangle has a single #. Outline and fill need not cover the same pixels.
TEST_F(LcdDraw, TriangleOutlineIsItsThreeEdges)
{
    LCD_DrawTriangle(10, 10, 16, 13, 10, 16, 1);
    EXPECT_EQ(lcd_picture(10, 10, 9, 7),
              "##.......\n"
              "#.##.....\n"
              "#...##...\n"
              "#.....#..\n"
              "#...##...\n"
              "#.##.....\n"
              "##.......\n");
}

// The gaps of the dashed line leave the screen as it is: from x = 10, columns 10-11 stay set,
// 12-13 are cleared, 14-15 stay and 16-17 are cleared.
TEST_F(LcdDraw, ColourZeroClears)
{
    LCD_FillRect(0, 0, 20, 10, 0xffff);
    LCD_FillCircle(5, 5, 2, 0);
    LCD_DrawLine(10, 1, 18, 1, 0);
    LCD_DrawDashedHLine(10, 3, 8, 2, 0);
    EXPECT_EQ(lcd_picture(0, 0, 20, 9),
              "####################\n"
              "##########.........#\n"
              "####################\n"
              "####...#####..##..##\n"
              "###.....############\n"
              "###.....############\n"
              "###.....############\n"
              "####...#############\n"
              "####################\n");
}

}  // namespace
