/*
 * Draws 16-bit BMP files on the emulated 128x64 LCD and compares the screen and the console text
 * with what is expected. A test describes an image as a BmpSpec, bmp_bytes turns it into file
 * contents, and the Bmp fixture writes them to a temporary directory and returns the path that the
 * LCD calls take. lcd_picture reads the screen back with '#' for a set pixel, and an empty
 * capture_console result means nothing was reported. The screen keeps its contents between calls,
 * so loops that compare it clear it first. A derived fixture uses files made by ImageMagick
 * instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"
#include "target/common/emu/emulator.h"

namespace {

// A 16-bit BMP as this test writes it: 14-byte file header, 40-byte info
// header, four masks, pixel data at 70. Every field can be set to a wrong
// value to build the refused forms.
struct BmpSpec {
    std::vector<std::string> rows;  // top row first, one char per pixel
    // 0 selects plain 5-5-5 pixels and 3 selects pixels laid out by the masks; drawing must refuse
    // the 1 and 4 that RefusedFilesDrawNothing tries.
    u32 compression = 0;
    std::array<u32, 4> masks{};     // red, green, blue, alpha
    u16 planes = 1;
    u16 depth = 16;
    char sig1 = 'M';
    // Width and height change just the header fields; the pixel data is still laid out from rows.
    // That is how a test makes a header that disagrees with its data: SMALL with height 4
    // announces four rows but stores three.
    std::optional<s64> width;   // unset: from the rows
    std::optional<s64> height;  // unset: from the rows
    // The pixel data starts at byte 70 whatever is set here. The signed 64-bit type can hold
    // 0xffffffff as well as small offsets.
    s64 data_offset = 70;
    // Applied after the file is built, so the header still describes the uncut file.
    std::size_t cut = 0;  // bytes removed from the end
};

constexpr std::array<u32, 4> MASKS_565 = {0xf800, 0x07e0, 0x001f, 0};
constexpr std::array<u32, 4> MASKS_1555 = {0x7c00, 0x03e0, 0x001f, 0x8000};
// Same colour bits as MASKS_1555 but without the alpha bit. Drawing must refuse this set with
// BAD_MASKS, although the same colour layout is accepted with compression 0.
constexpr std::array<u32, 4> MASKS_555 = {0x7c00, 0x03e0, 0x001f, 0};

// '#' dark, '.' light in the normal forms; the transparent form draws '#'
// (opaque white) set, '.' (opaque black) clear and skips ' '.
u16 pixel_value(const BmpSpec &s, char c)
{
    // Here the polarity is reversed: white sets an LCD pixel and black clears it. The skipped
    // value 0x7fff has white colour bits but bit 15, the alpha bit, is clear, so a reader that
    // ignored alpha would set the pixel instead of leaving the background.
    if (s.compression == 3 && s.masks == MASKS_1555)
        return c == '#' ? 0xffff : c == '.' ? 0x8000 : 0x7fff;
    // Wrong mask sets built for the refusal cases also end up here; their pixel values don't
    // matter because nothing may be drawn.
    if (s.compression == 3)
        return c == '#' ? 0x0000 : 0xffff;
    // Bit 15 is unused in 5-5-5, so white is 0x7fff rather than 0xffff.
    return c == '#' ? 0x0000 : 0x7fff;
}

// Stores the low bytes of v with the least significant first, as BMP fields are: 0x7c00 in two
// bytes becomes 00 7c. The target range must already exist, since indexing does not grow a string,
// and bytes must not exceed 4 or the shift would pass the width of v.
void put(std::string &out, std::size_t at, u32 v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
}

// The width is taken from rows[0], so later rows must be at least as long as the first. Without
// rows the result is a bare 70-byte header.
std::string bmp_bytes(const BmpSpec &s)
{
    const int w = s.rows.empty() ? 0 : static_cast<int>(s.rows[0].size());
    const int h = static_cast<int>(s.rows.size());
    // BMP rows are padded to a multiple of four bytes. Five pixels take 10 bytes, and (10 + 3) / 4
    // * 4 gives 12; 96 pixels take 192 and need no padding.
    const int stride = (w * 2 + 3) / 4 * 4;
    std::string out(70, '\0');
    out[0] = 'B';
    out[1] = s.sig1;
    put(out, 2, static_cast<u32>(70 + stride * h), 4);
    put(out, 10, static_cast<u32>(s.data_offset), 4);
    put(out, 14, 40, 4);
    // The cast keeps the low 32 bits, so a height of -3 is stored as 0xfffffffd, which reads back
    // as -3 from a signed field.
    put(out, 18, static_cast<u32>(s.width.value_or(w)), 4);
    put(out, 22, static_cast<u32>(s.height.value_or(h)), 4);
    put(out, 26, s.planes, 2);
    put(out, 28, s.depth, 2);
    put(out, 30, s.compression, 4);
    // The masks are written whatever the compression is. This keeps the pixel data at 70 in each
    // form and lets a plain file carry masks that the reader has to ignore.
    for (int i = 0; i < 4; i++)
        put(out, 54 + 4 * i, s.masks[i], 4);
    // A positive height means the bottom row is stored first. For SMALL "#...#" comes first and
    // "#..#." last, so a cut at the end of the file eats into the top row of the picture.
    for (int r = h - 1; r >= 0; r--) {
        // The zero fill also provides the padding. Zero is a dark pixel in the normal forms, so a
        // reader that took padding for image data would set LCD pixels to the right of the image.
        std::string row(stride, '\0');
        for (int c = 0; c < w; c++)
            put(row, 2 * c, pixel_value(s, s.rows[r][c]), 2);
        out += row;
    }
    // The minimum keeps the unsigned subtraction from wrapping when cut is larger than the file;
    // the result is then empty.
    out.resize(out.size() - std::min(s.cut, out.size()));
    return out;
}

class Bmp : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // Expected pictures contain just what the test itself draws, so it has to start from a
        // blank screen.
        LCD_Clear(0);
    }
    // Writes the image and returns its full path. Loops reuse one name, so they rely on a write
    // replacing the earlier contents.
    std::string file(const std::string &name, const BmpSpec &s)
    {
        dir.write(name, bmp_bytes(s));
        return path(name);
    }
    std::string path(const std::string &name) const { return dir.path() + "/" + name; }

    TempDir dir;
};

// Colour 0xffff sets pixels. Tests use this for a background on which a cleared pixel can be told
// from an untouched one.
void fill_set(int x, int y, int w, int h)
{
    LCD_FillRect(static_cast<u16>(x), static_cast<u16>(y), static_cast<u16>(w), static_cast<u16>(h), 0xffff);
}

// Expected text for an area with no pixel set, in the layout of lcd_picture: one line per row,
// with a newline after the last one too.
std::string blank(int w, int h)
{
    std::string s;
    for (int r = 0; r < h; r++)
        s += std::string(w, '.') + "\n";
    return s;
}

// The pattern differs from its mirror images in both directions, so rows drawn upside down or
// columns drawn reversed would fail the comparison.
const std::vector<std::string> SMALL = {
    "#..#.",
    ".##..",
    "#...#",
};
// SMALL drawn at (20, 10) and seen through the 7x5 area at (19, 9). The margin of one pixel on
// each side reveals anything drawn outside the image.
const char *const SMALL_PICTURE =
    ".......\n"
    ".#..#..\n"
    "..##...\n"
    ".#...#.\n"
    ".......\n";

TEST_F(Bmp, AcceptedFormsDrawDarkPixelsSet)
{
    struct Case {
        const char *name;
        u32 compression;
        std::array<u32, 4> masks;
    };
    // Masks count just with compression 3, so the second case must look like the first in spite of
    // its meaningless masks. In the last case an odd alpha mask beside valid 5-6-5 colour masks
    // must not lead to a refusal.
    const Case cases[] = {
        {"Plain555", 0, {}},
        {"Plain555MasksIgnored", 0, {1, 2, 3, 4}},
        {"Rgb565", 3, MASKS_565},
        {"Rgb565AlphaIgnored", 3, {0xf800, 0x07e0, 0x001f, 0x1234}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        BmpSpec s;
        s.rows = SMALL;  // odd width: two bytes of padding per row
        s.compression = c.compression;
        s.masks = c.masks;
        const std::string f = file("a.bmp", s);
        EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(20, 10, f.c_str()); }), "");
        EXPECT_EQ(lcd_picture(19, 9, 7, 5), SMALL_PICTURE);
    }
}

TEST_F(Bmp, LightPixelsClearWhatIsUnderThem)
{
    // With the whole image area set beforehand, the same picture can appear only if light pixels
    // are cleared rather than skipped.
    fill_set(20, 10, 5, 3);
    BmpSpec s;
    s.rows = SMALL;
    const std::string f = file("a.bmp", s);
    LCD_DrawImageFromFile(20, 10, f.c_str());
    EXPECT_EQ(lcd_picture(19, 9, 7, 5), SMALL_PICTURE);
}

TEST_F(Bmp, PaddingOfTheLastRowMayBeMissing)
{
    BmpSpec s;
    s.rows = SMALL;
    // A row of five pixels is 10 bytes plus 2 of padding, so this file ends right after its last
    // pixel. The cut of 9 in RefusedFilesDrawNothing reaches into the pixels and must be refused.
    s.cut = 2;
    const std::string f = file("a.bmp", s);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(20, 10, f.c_str()); }), "");
    EXPECT_EQ(lcd_picture(19, 9, 7, 5), SMALL_PICTURE);
}

TEST_F(Bmp, EachComponentMustBeInItsUpperHalfToClear)
{
    // One row of raw pixel values; '#' where the LCD pixel ends up set.
    struct Case {
        const char *name;
        u32 compression;
        std::array<u32, 4> masks;
        std::vector<u16> pixels;
        const char *picture;
    };
    // A pixel clears only when the top bits of red, green and blue are all set. 0x4210 holds
    // exactly those three bits in 5-5-5 and clears, while 0x3fff lacks 0x4000 and sets although
    // its other colour bits are ones. In 5-6-5 the same 0x4210 sets, because 0x8000 is missing.
    const Case cases[] = {
        // 5-5-5: the top bits are 0x4000, 0x0200, 0x0010; bit 15 unused.
        {"Plain555", 0, {}, {0x7fff, 0x4210, 0x3fff, 0x7dff, 0x7fef, 0xffff, 0x0000}, "..###.##\n"},
        // 5-6-5: 0x8000, 0x0400, 0x0010.
        {"Rgb565", 3, MASKS_565, {0xffff, 0x8410, 0x7fff, 0xfbff, 0xffef, 0x4210, 0x0000}, "..######\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        BmpSpec s;
        // The dots merely give the image its width; the loop below overwrites them with the raw
        // values. With a single row, pixel i sits at 70 + 2 * i.
        s.rows = {std::string(c.pixels.size(), '.')};
        s.compression = c.compression;
        s.masks = c.masks;
        std::string bytes = bmp_bytes(s);
        for (std::size_t i = 0; i < c.pixels.size(); i++)
            put(bytes, 70 + 2 * i, c.pixels[i], 2);
        dir.write("p.bmp", bytes);
        fill_set(0, 0, 8, 1);  // the eighth column is not part of the image
        LCD_DrawImageFromFile(0, 0, path("p.bmp").c_str());
        EXPECT_EQ(lcd_picture(0, 0, 8, 1), c.picture);
    }
}

TEST_F(Bmp, TransparentImageKeepsTheBackgroundUnderSkippedPixels)
{
    // Background: columns 10, 12, 14 set across the image's area.
    for (int col = 10; col < 16; col += 2)
        fill_set(col, 5, 1, 5);
    BmpSpec s;
    s.compression = 3;
    s.masks = MASKS_1555;
    s.rows = {
        "#  .#",   // a gap, then an opaque clear pixel over a set column
        "#####",   // after a row with gaps: placed, then the cursor again
        " #.# ",   // a gap first and last
        ".  ##",   // follows a row ending in a gap
        "   ..",   // all opaque pixels at the right
    };
    const std::string f = file("t.bmp", s);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(10, 5, f.c_str()); }), "");
    // The third image row, " #.# ", shows the three outcomes: the gaps at columns 10 and 14 keep
    // the set background, '#' sets columns 11 and 13, and '.' clears column 12, which gives
    // "##.##".
    EXPECT_EQ(lcd_picture(9, 4, 7, 7),
              ".......\n"
              ".#.#.#.\n"
              ".#####.\n"
              ".##.##.\n"
              "...###.\n"
              ".#.#...\n"
              ".......\n");
}

// A 96x16 strip of four 24-pixel quarters; quarter q has a dark 8x4 block
// at columns 4...11, rows 2q...2q+3.
BmpSpec strip(u32 compression, std::array<u32, 4> masks)
{
    BmpSpec s;
    s.compression = compression;
    s.masks = masks;
    // The blocks step down two rows per quarter, so the height of a block tells which quarter was
    // drawn. Quarter 3, for example, has its block at image columns 76...83, rows 6...9.
    for (int r = 0; r < 16; r++) {
        std::string row(96, '.');
        for (int q = 0; q < 4; q++)
            if (r >= 2 * q && r < 2 * q + 4)
                row.replace(24 * q + 4, 8, 8, '#');
        s.rows.push_back(row);
    }
    return s;
}

TEST_F(Bmp, WindowDrawsTheRequestedPartOfTheImage)
{
    struct Case {
        const char *name;
        s16 w, h;
        u16 x_off, y_off;
        const char *picture;  // the 26x6 area at (9, 9)
    };
    // The offsets name the image pixel that lands at (10, 10). In RowsFromTheMiddle, quarter 1's
    // block covers image rows 2...5, so a window from row 4 keeps two of them, on LCD rows 10 and
    // 11. Image column 28 lands on LCD column 14, which is the sixth character of a picture that
    // starts at column 9.
    const Case cases[] = {
        {"SecondQuarter", 24, 16, 24, 0,
         "..........................\n"
         "..........................\n"
         "..........................\n"
         ".....########.............\n"
         ".....########.............\n"
         ".....########.............\n"},
        {"RowsFromTheMiddle", 24, 4, 24, 4,
         "..........................\n"
         ".....########.............\n"
         ".....########.............\n"
         "..........................\n"
         "..........................\n"
         "..........................\n"},
        {"JustTheBlock", 8, 4, 28, 2,
         "..........................\n"
         ".########.................\n"
         ".########.................\n"
         ".########.................\n"
         ".########.................\n"
         "..........................\n"},
        {"LastQuarterBottomRows", 24, 3, 72, 13,
         "..........................\n"
         "..........................\n"
         "..........................\n"
         "..........................\n"
         "..........................\n"
         "..........................\n"},
        {"LastQuarterItsBlock", 24, 3, 72, 7,
         "..........................\n"
         ".....########.............\n"
         ".....########.............\n"
         ".....########.............\n"
         "..........................\n"
         "..........................\n"},
    };
    for (const auto &form : {std::pair<u32, std::array<u32, 4>>{0, {}}, {3, MASKS_565}}) {
        const std::string f = file("strip.bmp", strip(form.first, form.second));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (form.first ? " 5-6-5" : " 5-5-5"));
            LCD_Clear(0);
            EXPECT_EQ(capture_console([&] {
                          LCD_DrawWindowedImageFromFile(10, 10, f.c_str(), c.w, c.h, c.x_off, c.y_off);
                      }),
                      "");
            EXPECT_EQ(lcd_picture(9, 9, 26, 6), c.picture);
            // Nothing lands below the part.
            EXPECT_EQ(lcd_picture(0, 10 + c.h, 128, 64 - 10 - c.h), blank(128, 64 - 10 - c.h));
        }
    }
}

TEST_F(Bmp, ImagesReachingPastTheScreenShowTheirVisiblePart)
{
    const std::string f = file("strip.bmp", strip(0, {}));
    // At (96, 58) quarter 0's block lands on columns 100...107, rows
    // 58...61; quarter 1's on columns 124...131, rows 60...63, cut by the
    // right edge; the image's lower ten rows are below the screen.
    LCD_DrawImageFromFile(96, 58, f.c_str());
    EXPECT_EQ(lcd_picture(96, 56, 32, 8),
              "................................\n"
              "................................\n"
              "....########....................\n"
              "....########....................\n"
              "....########................####\n"
              "....########................####\n"
              "............................####\n"
              "............................####\n");
    // Nothing wrapped around to the left or the top.
    EXPECT_EQ(lcd_picture(0, 0, 96, 64), blank(96, 64));
    EXPECT_EQ(lcd_picture(96, 0, 32, 56), blank(32, 56));

    LCD_Clear(0);
    // These positions start at or beyond the right or bottom edge. 65500 checks for wrapping:
    // 65500 + 36 is 65536, so in 16-bit arithmetic image column 36 would land on column 0 and
    // quarter 2's block on columns 16...23.
    LCD_DrawImageFromFile(128, 0, f.c_str());
    LCD_DrawImageFromFile(0, 64, f.c_str());
    LCD_DrawImageFromFile(65500, 0, f.c_str());
    EXPECT_EQ(lcd_picture(), blank(128, 64));
}

TEST_F(Bmp, TransparentWindowPlacesPixelsInTheWindow)
{
    // Transparent strip: '#' opaque set, ' ' skipped; quarters as above.
    BmpSpec s = strip(3, MASKS_1555);
    // The strip's light pixels would be opaque black in this form and clear the background.
    // Turning them into gaps makes the blocks the only pixels drawn.
    for (std::string &row : s.rows)
        for (char &c : row)
            c = c == '#' ? '#' : ' ';
    const std::string f = file("t.bmp", s);
    fill_set(10, 10, 1, 16);  // a line down the window's left column
    LCD_DrawWindowedImageFromFile(10, 10, f.c_str(), 24, 16, 24, 0);
    EXPECT_EQ(lcd_picture(9, 9, 26, 8),
              "..........................\n"
              ".#........................\n"
              ".#........................\n"
              ".#...########.............\n"
              ".#...########.............\n"
              ".#...########.............\n"
              ".#...########.............\n"
              ".#........................\n");
}

TEST_F(Bmp, WidestImageFitsTheRowBuffer)
{
    BmpSpec s;
    // 510 pixels fill 1020 bytes and are the widest row expected to draw;
    // WiderThanTheRowBufferIsRefused tries 511.
    std::string row(510, '.');
    // Pixel 127 lands on the last LCD column and pixel 128 is the first one past it, so two of the
    // three dark pixels may show.
    row[0] = row[127] = row[128] = '#';
    s.rows = {row, row};
    const std::string f = file("wide.bmp", s);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(0, 0, f.c_str()); }), "");
    EXPECT_EQ(lcd_picture(0, 0, 128, 1), "#" + std::string(126, '.') + "#\n");
    EXPECT_EQ(lcd_picture(0, 1, 128, 1), "#" + std::string(126, '.') + "#\n");
    u16 w = 0, h = 0;
    EXPECT_EQ(LCD_ImageDimensions(f.c_str(), &w, &h), 1);
    EXPECT_EQ(w, 510);
    EXPECT_EQ(h, 2);
}

TEST_F(Bmp, QueriesReadTheHeader)
{
    struct Case {
        const char *name;
        u32 compression;
        std::array<u32, 4> masks;
        u8 transparent;
    };
    // A transparent answer takes compression 3 together with an alpha mask. The last case also
    // shows that the queries answer silently for a form that drawing refuses.
    const Case cases[] = {
        {"Plain555", 0, MASKS_1555, 0},  // masks mean nothing without compression 3
        {"Rgb565", 3, MASKS_565, 0},
        {"Argb1555", 3, MASKS_1555, 1},
        {"Rgb555NoAlpha", 3, MASKS_555, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.rows = SMALL;
        s.compression = c.compression;
        s.masks = c.masks;
        const std::string f = file("q.bmp", s);
        u16 w = 0, h = 0;
        const std::string out = capture_console([&] {
            EXPECT_EQ(LCD_ImageIsTransparent(f.c_str()), c.transparent);
            EXPECT_EQ(LCD_ImageDimensions(f.c_str(), &w, &h), 1);
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 3);
    }
}

TEST_F(Bmp, QueriesOnMissingAndBrokenFiles)
{
    // Neither value matches the real 5x3 image, so the checks after the loop prove that failed
    // calls left both variables untouched.
    u16 w = 7, h = 9;
    // The queries report a missing file by their return value alone, while drawing prints a
    // message for it.
    EXPECT_EQ(capture_console([&] {
                  EXPECT_EQ(LCD_ImageIsTransparent(path("none.bmp").c_str()), 0);
                  EXPECT_EQ(LCD_ImageDimensions(path("none.bmp").c_str(), &w, &h), 0);
              }),
              "");

    BmpSpec s;
    s.rows = SMALL;
    s.compression = 3;
    s.masks = MASKS_1555;
    const std::string whole = bmp_bytes(s);
    std::string not_bmp = whole;
    // This breaks the first signature byte; the Signature case in RefusedFilesDrawNothing breaks
    // the second.
    not_bmp[0] = 'X';
    dir.write("sig.bmp", not_bmp);
    // The height occupies bytes 22...25, so a file of 25 bytes lacks its last byte.
    dir.write("short.bmp", whole.substr(0, 25));
    // Long enough for the size, too short for the masks.
    dir.write("size_only.bmp", whole.substr(0, 40));
    for (const char *name : {"sig.bmp", "short.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(capture_console([&] { EXPECT_EQ(LCD_ImageIsTransparent(path(name).c_str()), 0); }),
                  "DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n");
        EXPECT_EQ(capture_console([&] { EXPECT_EQ(LCD_ImageDimensions(path(name).c_str(), &w, &h), 0); }),
                  "DEBUG: LCD_ImageDimensions: Buffer read issue?\n");
    }
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(capture_console([&] { EXPECT_EQ(LCD_ImageIsTransparent(path("size_only.bmp").c_str()), 0); }),
              "DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n");
    // The size fields end at byte 25, so 40 bytes are enough here although the transparency query
    // just failed on the same file.
    EXPECT_EQ(LCD_ImageDimensions(path("size_only.bmp").c_str(), &w, &h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
}

// Both drawing functions are expected to print the windowed function's name, so one set of
// messages serves both.
const char *const READ_ISSUE = "DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n";
const char *const BAD_FORMAT = "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n";
const char *const BAD_MASKS = "DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct second check\n";

TEST_F(Bmp, RefusedFilesDrawNothing)
{
    struct Case {
        const char *name;
        // Runs before bmp_bytes, so the change ends up in the file. The lambdas must stay without
        // captures to convert to this pointer type.
        void (*change)(BmpSpec &);
        // Since 0 stands for the whole file, the Empty case has to keep one byte.
        std::size_t keep;  // 0: the whole file
        const char *message;
    };
    // The unchanged file has 70 + 3 * 12 = 106 bytes. Its pixels need at least 34 of the last 36,
    // so a cut of 9, which leaves 27, is too much. A height of 4 would need 46, and an offset of
    // 4000 lies past the end.
    const Case cases[] = {
        {"Signature", [](BmpSpec &s) { s.sig1 = 'A'; }, 0, READ_ISSUE},
        {"ShortHeader", [](BmpSpec &) {}, 60, READ_ISSUE},
        {"Empty", [](BmpSpec &) {}, 1, READ_ISSUE},
        {"TwoPlanes", [](BmpSpec &s) { s.planes = 2; }, 0, BAD_FORMAT},
        {"ZeroPlanes", [](BmpSpec &s) { s.planes = 0; }, 0, BAD_FORMAT},
        {"Depth24", [](BmpSpec &s) { s.depth = 24; }, 0, BAD_FORMAT},
        {"Depth8", [](BmpSpec &s) { s.depth = 8; }, 0, BAD_FORMAT},
        {"RunLength", [](BmpSpec &s) { s.compression = 1; }, 0, BAD_FORMAT},
        {"Compression4", [](BmpSpec &s) { s.compression = 4; }, 0, BAD_FORMAT},
        {"Rgb555WithoutAlpha", [](BmpSpec &s) { s.compression = 3, s.masks = MASKS_555; }, 0, BAD_MASKS},
        {"WrongGreen", [](BmpSpec &s) { s.compression = 3, s.masks = {0xf800, 0x03e0, 0x001f, 0}; }, 0,
         BAD_MASKS},
        {"WrongAlpha", [](BmpSpec &s) { s.compression = 3, s.masks = {0x7c00, 0x03e0, 0x001f, 0x0001}; }, 0,
         BAD_MASKS},
        {"NoMasks", [](BmpSpec &s) { s.compression = 3; }, 0, BAD_MASKS},
        {"ZeroWidth", [](BmpSpec &s) { s.width = 0; }, 0, BAD_FORMAT},
        {"NegativeWidth", [](BmpSpec &s) { s.width = -5; }, 0, BAD_FORMAT},
        {"ZeroHeight", [](BmpSpec &s) { s.height = 0; }, 0, BAD_FORMAT},
        {"TopDown", [](BmpSpec &s) { s.height = -3; }, 0, BAD_FORMAT},
        {"HugeHeight", [](BmpSpec &s) { s.height = 0x7fffffff; }, 0, BAD_FORMAT},
        {"HugeWidth", [](BmpSpec &s) { s.width = 0x7fffffff; }, 0, BAD_FORMAT},
        {"OffsetPastTheEnd", [](BmpSpec &s) { s.data_offset = 4000; }, 0, BAD_FORMAT},
        {"OffsetWrapping", [](BmpSpec &s) { s.data_offset = 0xffffffff; }, 0, BAD_FORMAT},
        {"TruncatedRows", [](BmpSpec &s) { s.cut = 9; }, 0, BAD_FORMAT},
        {"TallerThanTheData", [](BmpSpec &s) { s.height = 4; }, 0, BAD_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LCD_Clear(0);
        BmpSpec s;
        s.rows = SMALL;
        c.change(s);
        std::string bytes = bmp_bytes(s);
        if (c.keep)
            bytes.resize(c.keep);
        dir.write("bad.bmp", bytes);
        const std::string f = path("bad.bmp");
        EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(20, 10, f.c_str()); }), c.message);
        // A window that would fit the 5x3 image must not get round the checks: the message has to
        // be the same as for the whole image.
        EXPECT_EQ(capture_console([&] { LCD_DrawWindowedImageFromFile(20, 10, f.c_str(), 2, 2, 1, 1); }),
                  c.message);
        EXPECT_EQ(lcd_picture(), blank(128, 64));
    }
}

TEST_F(Bmp, WiderThanTheRowBufferIsRefused)
{
    BmpSpec s;
    // An entirely dark row would leave set pixels behind if part of it were drawn before the
    // refusal.
    s.rows = {std::string(511, '#')};
    const std::string f = file("w.bmp", s);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(0, 0, f.c_str()); }), BAD_FORMAT);
    EXPECT_EQ(lcd_picture(), blank(128, 64));
}

TEST_F(Bmp, WindowOutOfTheImageIsReported)
{
    const std::string f = file("strip.bmp", strip(0, {}));
    struct Case {
        s16 w, h;
        u16 x_off, y_off;
        const char *bounds;
    };
    // The reported bounds are size plus offset: 30 + 70 = 100 is over 96. A size of -1 stands for
    // the image's own, so an offset of 1 gives 97. The sum 4 + 65535 must stay 65539; in 16 bits
    // it would become 3 and pass as lying within 16 rows.
    const Case cases[] = {
        {30, 16, 70, 0, "bounds(100 x 16)"},
        {24, 10, 0, 7, "bounds(24 x 17)"},
        {-1, -1, 1, 0, "bounds(97 x 16)"},
        {-1, 4, 0, 65535, "bounds(96 x 65539)"},
        {32767, 1, 0, 0, "bounds(32767 x 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bounds);
        LCD_Clear(0);
        EXPECT_EQ(capture_console([&] {
                      LCD_DrawWindowedImageFromFile(0, 0, f.c_str(), c.w, c.h, c.x_off, c.y_off);
                  }),
                  "DEBUG: LCD_DrawWindowedImageFromFile (" + f +
                      "): Dimensions asked for are out of bounds\nsize: (96 x 16) " + c.bounds + "\n");
        EXPECT_EQ(lcd_picture(), blank(128, 64));
    }
}

TEST_F(Bmp, MissingImageClearsOnlyAGivenArea)
{
    const std::string f = path("gone.bmp");
    const std::string message = "DEBUG: LCD_DrawWindowedImageFromFile: Image not found: " + f + "\n";
    // The first three calls give no width, -1 or 0 and must leave this filled area whole; the zero
    // width prints nothing either. The later call with 6x3 clears columns 2...7 of rows 2...4, and
    // its offsets of 40 play no part.
    fill_set(0, 0, 20, 10);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(2, 2, f.c_str()); }), message);
    EXPECT_EQ(capture_console([&] { LCD_DrawWindowedImageFromFile(2, 2, f.c_str(), -1, 5, 0, 0); }), message);
    EXPECT_EQ(capture_console([&] { LCD_DrawWindowedImageFromFile(2, 2, f.c_str(), 0, 5, 0, 0); }), "");
    EXPECT_EQ(lcd_picture(0, 0, 12, 6),
              "############\n"
              "############\n"
              "############\n"
              "############\n"
              "############\n"
              "############\n");

    EXPECT_EQ(capture_console([&] { LCD_DrawWindowedImageFromFile(2, 2, f.c_str(), 6, 3, 40, 40); }), message);
    EXPECT_EQ(lcd_picture(0, 0, 12, 6),
              "############\n"
              "############\n"
              "##......####\n"
              "##......####\n"
              "##......####\n"
              "############\n");
}

// Searching with rfind from position 0 can match only at the start of the line, so these are
// prefix tests. "size: (" begins the second line of the out-of-bounds message.
bool is_image_message(const std::string &line)
{
    return line.rfind("DEBUG: LCD_DrawWindowedImageFromFile", 0) == 0 || line.rfind("size: (", 0) == 0 ||
           line.rfind("DEBUG: LCD_ImageIsTransparent: ", 0) == 0 || line.rfind("DEBUG: LCD_ImageDimensions: ", 0) == 0;
}

TEST_F(Bmp, HostileHeadersAreReportedOrDrawnWithinTheScreen)
{
    // Valid files of each form with header bytes replaced by random ones
    // (often the size fields' high bytes) and cut at random lengths.
    std::mt19937 rng(1234);
    const std::array<std::pair<u32, std::array<u32, 4>>, 3> forms = {{{0, {}}, {3, MASKS_565}, {3, MASKS_1555}}};
    // A round counts as refused when its output mentions a format or read problem, and as drawn
    // otherwise, which includes rounds that reported just a window out of bounds.
    int drawn = 0;
    int refused = 0;
    for (int round = 0; round < 600; round++) {
        BmpSpec s = strip(forms[round % 3].first, forms[round % 3].second);
        std::string bytes = bmp_bytes(s);
        // Counting down to and including 0 gives one to four overwritten bytes. Positions stay
        // below 70, so the header and masks change and the pixel data does not.
        for (int n = static_cast<int>(rng() % 4); n >= 0; n--) {
            const std::size_t at = rng() % 70;
            bytes[at] = static_cast<char>(rng() % 4 == 0 ? 0xff : rng());
        }
        if (rng() % 3 == 0)
            bytes.resize(rng() % bytes.size());
        dir.write("fuzz.bmp", bytes);
        const std::string f = path("fuzz.bmp");
        // The ranges run past the limits on purpose: x reaches 139 and y 69 on a 128x64 screen,
        // while w spans -100...99 and h -20...19, so zero and negative sizes occur.
        const auto x = static_cast<u16>(rng() % 140);
        const auto y = static_cast<u16>(rng() % 70);
        const auto w = static_cast<s16>(static_cast<int>(rng() % 200) - 100);
        const auto h = static_cast<s16>(static_cast<int>(rng() % 40) - 20);
        const std::string out = capture_console([&] {
            LCD_DrawImageFromFile(x, y, f.c_str());
            LCD_DrawWindowedImageFromFile(x, y, f.c_str(), w, h, static_cast<u16>(rng() % 100),
                                          static_cast<u16>(rng() % 20));
            u16 iw, ih;
            LCD_ImageDimensions(f.c_str(), &iw, &ih);
            LCD_ImageIsTransparent(f.c_str());
        });
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(is_image_message(line)) << line;
        (out.find("BMP Format") != std::string::npos || out.find("read issue") != std::string::npos ? refused
                                                                                                   : drawn)++;
    }
    // Both outcomes occurred: the mutations reached past the first checks.
    EXPECT_GT(drawn, 0);
    EXPECT_GT(refused, 0);
}

// ImageMagick writes its 16-bit forms with bit fields and a longer header
// (pixel data at 138); they must draw the same as ours.
class ConvertedBmp : public Bmp {
protected:
    void SetUp() override
    {
        Bmp::SetUp();
        // Skipping in SetUp keeps the test body from running, so a machine without the tool
        // reports a skip instead of failures.
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    // The shell parses args, so callers put their own quotes around drawing commands. A failed
    // conversion is recorded as a test failure, but the path is still returned and the test goes
    // on.
    std::string convert(const std::string &args, const std::string &name)
    {
        const std::string out = path(name);
        const std::string cmd = "convert " + args + " '" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }
};

TEST_F(ConvertedBmp, Rgb565DrawsItsDarkPixels)
{
    const std::string f = convert("-size 8x4 xc:white -fill black -draw 'point 1,1' -draw 'point 7,3' -alpha off "
                                  "-define bmp:subtype=RGB565",
                                  "565.bmp");
    // The area is set first, so the white pixels have to clear it. Point (1, 1) lands on LCD (11,
    // 11), the third character of the third line in a picture that starts at (9, 9).
    fill_set(10, 10, 8, 4);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(10, 10, f.c_str()); }), "");
    EXPECT_EQ(lcd_picture(9, 9, 10, 6),
              "..........\n"
              "..........\n"
              "..#.......\n"
              "..........\n"
              "........#.\n"
              "..........\n");
    u16 w = 0, h = 0;
    EXPECT_EQ(LCD_ImageDimensions(f.c_str(), &w, &h), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(LCD_ImageIsTransparent(f.c_str()), 0);
}

TEST_F(ConvertedBmp, Argb1555IsTransparent)
{
    const std::string f = convert("-size 4x2 xc:none -fill white -draw 'point 1,0' -fill black -draw 'point 2,1' "
                                  "-define bmp:subtype=ARGB1555",
                                  "1555.bmp");
    EXPECT_EQ(LCD_ImageIsTransparent(f.c_str()), 1);
    fill_set(0, 0, 4, 2);
    // With column 0 clear and columns 1...3 set, the transparent pixels are checked for keeping
    // both states of the background.
    LCD_FillRect(0, 0, 1, 2, 0);
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(0, 0, f.c_str()); }), "");
    // White sets, black clears, the rest keeps the background.
    EXPECT_EQ(lcd_picture(0, 0, 5, 3),
              ".###.\n"
              ".#.#.\n"
              ".....\n");
}

TEST_F(ConvertedBmp, Rgb555WithoutAlphaIsRefused)
{
    const std::string f = convert("-size 8x4 xc:white -fill black -draw 'point 1,1' -alpha off "
                                  "-define bmp:subtype=RGB555",
                                  "555.bmp");
    // The same refusal as the hand-built Rgb555WithoutAlpha case, here with the longer header.
    EXPECT_EQ(capture_console([&] { LCD_DrawImageFromFile(0, 0, f.c_str()); }), BAD_MASKS);
    EXPECT_EQ(lcd_picture(), blank(128, 64));
}

}  // namespace
