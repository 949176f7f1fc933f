#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"
#include "target/common/emu/gui.h"

namespace {

class LcdDraw : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        LCD_Clear(0);
    }
};

void fill_window(unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    LCD_DrawStart(x0, y0, x1, y1, DRAW_NWSE);
    for (unsigned n = (x1 - x0 + 1) * (y1 - y0 + 1); n > 0; n--)
        LCD_DrawPixel(1);
    LCD_DrawStop();
}

struct Bounds {
    int left = LCD_WIDTH, top = LCD_HEIGHT, right = -1, bottom = -1;
};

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

struct RleCase {
    const char *name;
    std::vector<u8> runs;
    u32 color;
    DrawDir dir;
    bool prefilled;  // window set before the runs are drawn
    const char *picture;  // the 8x3 window at (10, 5) with a one-pixel margin
};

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

TEST_F(LcdDraw, RleRunsFollowTheWindowCursor)
{
    for (const RleCase &c : rle_cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        if (c.prefilled)
            fill_window(10, 5, 17, 7);
        LCD_DrawStart(10, 5, 17, 7, c.dir);
        LCD_DrawRLE(c.runs.data(), static_cast<int>(c.runs.size()), c.color);
        LCD_DrawStop();
        EXPECT_EQ(lcd_picture(9, 4, 10, 5), c.picture);
    }
}

TEST_F(LcdDraw, RleWithoutBytesDrawsNothing)
{
    const u8 runs[] = {0xff};
    LCD_DrawStart(0, 0, 127, 63, DRAW_NWSE);
    LCD_DrawRLE(runs, 0, 0xffff);
    LCD_DrawRLE(runs, -5, 0xffff);
    LCD_DrawRLE(nullptr, 3, 0xffff);
    LCD_DrawStop();
    EXPECT_EQ(set_pixel_bounds().right, -1);
}

TEST_F(LcdDraw, UsbLogoIsCentredOnTheScreen)
{
    LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
    // (128 - 119) / 2 = 4, (64 - 53) / 2 = 5; the drawing touches all four
    // edges of its 119x53 window.
    const Bounds b = set_pixel_bounds();
    EXPECT_EQ(b.left, 4);
    EXPECT_EQ(b.right, 122);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.bottom, 57);
    EXPECT_TRUE(lcd_changed);
}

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

TEST_F(LcdDraw, UsbLogoOnASmallScreenStartsAtTheCorner)
{
    LCD_DrawUSBLogo(100, 40);
    const Bounds b = set_pixel_bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 118);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 52);
}

}  // namespace
