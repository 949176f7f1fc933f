// Fonts: glyph lookup across ranges, the bit layout of glyphs, the text
// cursor, measuring, font numbers, and the refusal of damaged font files.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "font_fixture.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;

// A glyph `width` wide and `height` high with only its left column set.
GlyphPicture bar(unsigned width, unsigned height)
{
    GlyphPicture g;
    // Rows are joined by newlines with none after the last. The width must be at least 1, because
    // width - 1 is unsigned and would wrap for 0.
    for (unsigned r = 0; r < height; ++r)
        g += "#" + std::string(width - 1, '.') + (r + 1 < height ? "\n" : "");
    return g;
}

// A glyph `width` wide and `height` high with every pixel set.
GlyphPicture solid(unsigned width, unsigned height)
{
    GlyphPicture g;
    for (unsigned r = 0; r < height; ++r)
        g += std::string(width, '#') + (r + 1 < height ? "\n" : "");
    return g;
}

// Gives the advance-free width of one glyph in the selected font. Tests give glyphs different
// widths, so the width tells which glyph was found.
u16 width_of(u32 c)
{
    u16 w = 0;
    u16 h = 0;
    LCD_GetCharDimensions(c, &w, &h);
    return w;
}

// Returns width and height as a pair, so that one comparison checks both. The width includes the
// spacing after the characters.
std::pair<u16, u16> string_size(const char *s)
{
    u16 w = 0;
    u16 h = 0;
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>(s), &w, &h);
    return {w, h};
}

// Overwrites three existing bytes with a 24-bit number, low byte first, as the offset table stores
// it: 19 becomes 13 00 00. The string must already reach at + 2, since nothing is appended.
void put24(std::string &bytes, std::size_t at, unsigned v)
{
    bytes[at] = static_cast<char>(v & 0xff);
    bytes[at + 1] = static_cast<char>(v >> 8 & 0xff);
    bytes[at + 2] = static_cast<char>(v >> 16 & 0xff);
}

// Runs the font tests in a temporary directory with its own media folder, an empty screen and font
// colour 1. Tests build a file as text pictures, install it, select it by number and compare the
// screen or the measured sizes.
class Font : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // Fonts are opened by the relative path media/NAME.fon, so the working directory decides
        // which files are found.
        fs::current_path(dir.path());
        dir.mkdir("media");
        LCD_Clear(0);
        LCD_SetFontColor(1);
    }
    // Writes media/NAME.fon and gives the font its number.
    u8 install(const std::string &name, const std::string &bytes)
    {
        dir.write("media/" + name + ".fon", bytes);
        // Asking for the number registers the name; the file is first opened by LCD_SetFont().
        return FONT_GetFromString(name.c_str());
    }
    // Installs and selects a font; the console output.
    std::string select(const std::string &name, const std::string &bytes)
    {
        // The number is fetched outside the capture, so the returned text comes from LCD_SetFont()
        // alone. An empty text means that the font was accepted.
        const u8 n = install(name, bytes);
        return capture_console([&] { LCD_SetFont(n); });
    }

    TempDir dir;
};

TEST_F(Font, CodePointsFindTheirEntryAcrossRangesAndStrangersTakeTheFirstGlyph)
{
    // Entry i of the offset table is 1 + i % 7 wide (entry 0: 1, entry 33
    // ('A'): 6, entry 95 (176): 5).
    std::vector<GlyphPicture> glyphs;
    // The 95 code points from 32 to 126 take entries 0 to 94, and 176 takes entry 95: the table
    // runs on from one range to the next without a gap.
    for (unsigned i = 0; i < 96; ++i)
        glyphs.push_back(bar(1 + i % 7, 4));
    ASSERT_EQ(select("ranges", font_file(4, {{32, 126}, {176, 176}}, glyphs)), "");
    // The last five code points are in neither range and get width 1 from entry 0. They lie just
    // behind the first range, just before the second, above both and below both. Cut to 8 bits,
    // 300 would be 44 and show width 6 instead.
    const struct {
        u32 c;
        u16 width;
    } cases[] = {
        {32, 1}, {'A', 6}, {126, 1 + 94 % 7}, {176, 5}, {127, 1}, {175, 1}, {300, 1}, {0x1F600, 1}, {0, 1},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(width_of(tc.c), tc.width) << "U+" << std::hex << tc.c;
}

TEST_F(Font, ColumnsHoldRowsLeastSignificantBitFirstAcrossBytes)
{
    // Height 12: two bytes per column, rows 8...11 in the second byte.
    const GlyphPicture a = "#....\n"
                           ".#...\n"
                           "..#..\n"
                           "...#.\n"
                           "....#\n"
                           ".....\n"
                           ".....\n"
                           "#####\n"
                           "#...#\n"
                           ".#.#.\n"
                           "..#..\n"
                           "#...#";
    // In the left column rows 0, 7, 8 and 11 are set, so its two bytes are 0x81 and 0x09. A
    // swapped byte or bit order would move these rows.
    ASSERT_EQ(select("tall", font_file(12, {{'A', 'A'}}, {a})), "");
    u16 w = 0;
    u16 h = 0;
    LCD_GetCharDimensions('A', &w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 12);
    LCD_PrintCharXY(2, 1, 'A');
    // The view begins one pixel left of and above the glyph and ends one pixel beyond it, so stray
    // pixels around it would show as well.
    EXPECT_EQ(lcd_picture(1, 0, 7, 14), ".......\n"
                                        ".#.....\n"
                                        "..#....\n"
                                        "...#...\n"
                                        "....#..\n"
                                        ".....#.\n"
                                        ".......\n"
                                        ".......\n"
                                        ".#####.\n"
                                        ".#...#.\n"
                                        "..#.#..\n"
                                        "...#...\n"
                                        ".#...#.\n"
                                        ".......\n");
}

TEST_F(Font, StringsMeasureTheirWidestLineWithSpacingAfterEveryCharacter)
{
    // Every glyph 5 wide but the space, which is 3 wide and stands in for
    // code points the font lacks.
    ASSERT_EQ(select("blocks", block_font(7, 5, {{' ', bar(3, 7)}})), "");
    const struct {
        const char *text;
        u16 width;
        u16 height;
    } cases[] = {
        {"", 0, 7},
        {"AB", 12, 7},
        {"A\nB", 6, 15},
        {"A\nBCD", 18, 15},
        {"ABC\n", 18, 15},
        {"\n\n", 0, 23},
        {"\xc3\xa9", 4, 7},       // one code point (U+00E9), not two
        {"A\xff" "B", 16, 7},     // a stray byte is one replacement character
        {"A\xc3", 10, 7},         // a sequence cut by the end
    };
    for (const auto &tc : cases)
        EXPECT_EQ(string_size(tc.text), std::make_pair(tc.width, tc.height)) << tc.text;
}

TEST_F(Font, NewlineReturnsToTheLineStartOneLineBelow)
{
    const GlyphPicture a = ".#.\n"
                           "#.#\n"
                           "###\n"
                           "#.#\n"
                           "#.#";
    const GlyphPicture b = "##.\n"
                           "#.#\n"
                           "##.\n"
                           "#.#\n"
                           "##.";
    ASSERT_EQ(select("ab", font_file(5, {{'A', 'B'}}, {a, b})), "");
    LCD_PrintStringXY(10, 20, "A\nB");
    // B at (10, 20 + 5 + 1).
    EXPECT_EQ(lcd_picture(9, 19, 5, 13), ".....\n"
                                         "..#..\n"
                                         ".#.#.\n"
                                         ".###.\n"
                                         ".#.#.\n"
                                         ".#.#.\n"
                                         ".....\n"
                                         ".##..\n"
                                         ".#.#.\n"
                                         ".##..\n"
                                         ".#.#.\n"
                                         ".##..\n"
                                         ".....\n");
    // The cursor stands behind B, 3 pixels wide, and its spacing; x was counted again from 10
    // after the newline.
    EXPECT_EQ(cur_str.x, 10u + 3 + 1);
    EXPECT_EQ(cur_str.y, 26u);
    // Printing without a position goes on from the cursor, so B, A and B now stand in one row with
    // 4 pixels each.
    LCD_PrintString("AB");
    EXPECT_EQ(cur_str.x, 10u + 4 + 4 + 4);
}

TEST_F(Font, ClearBitsLeaveTheBackgroundAlone)
{
    const GlyphPicture x = "#.#\n"
                           ".#.\n"
                           "#.#";
    ASSERT_EQ(select("x", font_file(3, {{'X', 'X'}}, {x})), "");
    // The glyph is drawn with colour 0 on a filled square. If its clear bits wrote 0 too, the
    // whole 3x3 area would be empty instead of just the X.
    LCD_FillRect(0, 0, 5, 5, 1);
    LCD_SetFontColor(0);
    LCD_PrintCharXY(1, 1, 'X');
    EXPECT_EQ(lcd_picture(0, 0, 6, 5), "#####.\n"
                                       "#.#.#.\n"
                                       "##.##.\n"
                                       "#.#.#.\n"
                                       "#####.\n");
}

TEST_F(Font, GlyphsAreClippedAtTheScreenEdgesWithoutWrapping)
{
    ASSERT_EQ(select("solid", font_file(3, {{'S', 'S'}}, {solid(4, 3)})), "");
    // Of the 4x3 glyph, two pixels of the top row are still on the screen.
    LCD_PrintCharXY(LCD_WIDTH - 2, LCD_HEIGHT - 1, 'S');
    // Columns three and four would land on x = 0 and 1 if the sum wrapped around. In the next line
    // the third row would land on y = 0.
    LCD_PrintCharXY(UINT_MAX - 1, 0, 'S');
    LCD_PrintCharXY(0, UINT_MAX - 1, 'S');
    // Cut to 16 bits this position would be 0, and the glyph would appear in the left corner.
    LCD_PrintCharXY(65536, 0, 'S');
    // Builds the picture of a blank screen: a row takes LCD_WIDTH characters and a newline, so
    // pixel (x, y) is at y * (LCD_WIDTH + 1) + x.
    std::string expected(LCD_HEIGHT * (LCD_WIDTH + 1), '.');
    for (int row = 0; row < LCD_HEIGHT; ++row)
        expected[row * (LCD_WIDTH + 1) + LCD_WIDTH] = '\n';
    expected[(LCD_HEIGHT - 1) * (LCD_WIDTH + 1) + LCD_WIDTH - 2] = '#';
    expected[(LCD_HEIGHT - 1) * (LCD_WIDTH + 1) + LCD_WIDTH - 1] = '#';
    EXPECT_EQ(lcd_picture(), expected);
}

TEST_F(Font, GlyphsOfMoreThanEightyBytesAreCutToWholeColumns)
{
    // Height 12: 2 bytes per column, 40 columns fit; the glyph has 45.
    ASSERT_EQ(select("wide", font_file(12, {{'W', 'W'}}, {solid(45, 12)})), "");
    // The glyph needs 45 * 2 = 90 bytes. Measuring uses the cut width of 80 / 2 = 40 too, so that
    // it agrees with what is drawn.
    EXPECT_EQ(width_of('W'), 40);
    const std::string out = capture_console([] { LCD_PrintCharXY(0, 0, 'W'); });
    // The message gives the code in decimal: 'W' is 87.
    EXPECT_EQ(out, "Character '0087' is larger than allowed size\n");
    // Shows columns 38 to 41 and rows 11 and 12, the lower right corner of the cut glyph: column
    // 39 is the last one drawn.
    EXPECT_EQ(lcd_picture(38, 11, 4, 2), "##..\n"
                                         "....\n");
}

TEST_F(Font, AnEmptyGlyphIsReportedAndOnlyTheSpacingAdvances)
{
    // A has a table entry without any data, which is different from a code point outside the
    // ranges: no other glyph takes its place.
    ASSERT_EQ(select("gap", font_file(3, {{'A', 'B'}}, {"", solid(2, 3)})), "");
    LCD_SetXY(0, 0);
    const std::string out = capture_console([] { LCD_PrintString("AB"); });
    EXPECT_EQ(out, "Could not locate character U-0041\n");
    EXPECT_EQ(lcd_picture(0, 0, 4, 1), ".##.\n");
    // A adds just its spacing of 1, then B adds 2 + 1.
    EXPECT_EQ(cur_str.x, 1u + 3);
}

TEST_F(Font, GlyphsAreReadFromTheFileEachTimeTheyAreDrawn)
{
    ASSERT_EQ(select("live", font_file(2, {{'A', 'A'}}, {"#.\n.#"})), "");
    LCD_PrintCharXY(0, 0, 'A');
    // Replaces the file while the font stays selected. Range and glyph size are the same, so the
    // offsets still fit and just the pixels differ.
    dir.write("media/live.fon", font_file(2, {{'A', 'A'}}, {".#\n#."}));
    LCD_PrintCharXY(3, 0, 'A');
    EXPECT_EQ(lcd_picture(0, 0, 5, 2), "#...#\n"
                                       ".#.#.\n");
}

TEST_F(Font, FontNumbersAreGivenOnFirstUseAndRunOutAfterTen)
{
    for (int i = 1; i <= NUM_FONTS; ++i)
        EXPECT_EQ(FONT_GetFromString(("f" + std::to_string(i)).c_str()), i);
    // Names are compared without regard to case, so this finds f3 again and uses up no number.
    EXPECT_EQ(FONT_GetFromString("F3"), 3);
    // The start value 99 is no result the test expects, so the 0 below must come from the call.
    u8 eleventh = 99;
    EXPECT_EQ(capture_console([&] { eleventh = FONT_GetFromString("f11"); }), "Unknown font: f11\n");
    EXPECT_EQ(eleventh, 0);
}

TEST_F(Font, LongNamesAreKnownByTheirFirstEightCharacters)
{
    EXPECT_EQ(FONT_GetFromString("verylongname"), 1);
    EXPECT_STREQ(FontNames[0], "verylong");
    // Cut to eight characters and compared without case, this is the same name as the first.
    EXPECT_EQ(FONT_GetFromString("VeryLongOther"), 1);
    // Seven characters do not match a stored name of eight, so a shorter name gets a number of its
    // own.
    EXPECT_EQ(FONT_GetFromString("verylon"), 2);
    u8 none = 99;
    EXPECT_EQ(capture_console([&] { none = FONT_GetFromString(""); }), "Unknown font: \n");
    EXPECT_EQ(none, 0);
    // Number 3 shows that the refused empty name took none.
    EXPECT_EQ(FONT_GetFromString("next"), 3);
}

TEST_F(Font, AMissingFontFileKeepsThePreviousFont)
{
    const u8 good = install("good", block_font(6, 4));
    // The name gets a number although there is no such file; the failure comes when the font is
    // selected.
    const u8 missing = FONT_GetFromString("missing");
    EXPECT_EQ(LCD_SetFont(good), 0);
    u8 prev = 99;
    EXPECT_EQ(capture_console([&] { prev = LCD_SetFont(missing); }), "Couldn't open font file: media/missing.fon\n");
    // The return value is the font selected before the call, and this is also the one that is back
    // in use afterwards.
    EXPECT_EQ(prev, good);
    EXPECT_EQ(LCD_GetFont(), good);
    EXPECT_EQ(width_of('A'), 4);
    LCD_PrintCharXY(0, 0, 'A');
    EXPECT_EQ(lcd_picture(0, 0, 2, 1), "#.\n");
}

TEST_F(Font, WhenThePreviousFontIsGoneTooNothingIsDrawnOrMeasured)
{
    const u8 good = install("good", block_font(6, 4));
    LCD_SetFont(good);
    // The font is still selected, but going back to it means opening its file again, which now
    // fails.
    fs::remove("media/good.fon");
    const std::string out = capture_console([] { LCD_SetFont(FONT_GetFromString("missing")); });
    EXPECT_EQ(out, "Couldn't open font file: media/missing.fon\nCouldn't open font file: media/good.fon\n");
    // With neither file to open, the selection ends at 0, no font.
    EXPECT_EQ(LCD_GetFont(), 0);
    EXPECT_EQ(width_of('A'), 0);
    // Only the spacing after each character is left.
    EXPECT_EQ(string_size("AB"), std::make_pair(u16{2}, u16{0}));
    // Without a font, drawing is silent, unlike the missing glyph of a loaded font, which is
    // reported.
    EXPECT_EQ(capture_console([] { LCD_PrintStringXY(0, 0, "AB"); }), "");
    EXPECT_EQ(lcd_picture(0, 0, 8, 1), "........\n");
    // The font comes back once its file does.
    dir.write("media/good.fon", block_font(6, 4));
    LCD_SetFont(good);
    EXPECT_EQ(LCD_GetFont(), good);
    EXPECT_EQ(width_of('A'), 4);
}

TEST_F(Font, FontZeroAndUnknownNumbersOpenNoFile)
{
    const u8 good = install("good", block_font(6, 4));
    LCD_SetFont(good);
    // Number 0 deselects on purpose: the call returns the font that was selected and nothing falls
    // back to it.
    EXPECT_EQ(LCD_SetFont(0), good);
    EXPECT_EQ(width_of('A'), 0);
    LCD_SetFont(good);
    // Numbers no theme named have no file to look for.
    EXPECT_EQ(capture_console([] { LCD_SetFont(NUM_FONTS); }), "");
    EXPECT_EQ(capture_console([] { LCD_SetFont(NUM_FONTS + 1); }), "");
    EXPECT_EQ(capture_console([] { LCD_SetFont(1000); }), "");
    EXPECT_EQ(LCD_GetFont(), good);
}

TEST_F(Font, AFontWithoutRangesHasNoGlyphs)
{
    // Bytes after the one closing offset must not be taken for a glyph.
    const std::string bytes = font_file(4, {}, {}) + std::string("\x0f\x00\x00\xff\xff\xff", 6);
    ASSERT_EQ(select("empty", bytes), "");
    EXPECT_EQ(width_of('A'), 0);
    EXPECT_EQ(capture_console([] { LCD_PrintCharXY(0, 0, 'A'); }), "Could not locate character U-0041\n");
    EXPECT_EQ(lcd_picture(0, 0, 4, 4), "....\n....\n....\n....\n");
}

TEST_F(Font, TwentyRangesAreEnough)
{
    std::vector<std::pair<u16, u16>> ranges;
    std::vector<GlyphPicture> glyphs;
    // One below MAX_FONT_RANGES is the most a file may hold; the full number is the refused case
    // of 21 ranges in the next test.
    for (u16 i = 0; i < MAX_FONT_RANGES - 1; ++i) {
        ranges.push_back({static_cast<u16>(40 + 2 * i), static_cast<u16>(40 + 2 * i)});
        glyphs.push_back(bar(1 + i % 5, 2));
    }
    ASSERT_EQ(select("twenty", font_file(2, ranges, glyphs)), "");
    // The last range holds just 78, entry 19, with a width of 1 + 4 = 5. Code point 41 lies in a
    // gap between two ranges and gets the first glyph.
    EXPECT_EQ(width_of(40 + 2 * 19), 1 + 19 % 5);
    EXPECT_EQ(width_of(41), 1);
}

// A damaged font file is refused when it is opened: the message, then the
// previous font is back.
TEST_F(Font, DamagedFontFilesAreRefusedAndThePreviousFontStays)
{
    const std::string sound = font_file(4, {{'A', 'B'}}, {solid(2, 4), solid(3, 4)});
    // Height at 0, range at 1, terminator at 5, offsets at 9 (18), 12 (20)
    // and 15 (23), glyphs from 18 to the end at 23.
    auto patched = [&](std::size_t at, unsigned offset) {
        std::string s = sound;
        put24(s, at, offset);
        return s;
    };
    std::vector<std::pair<u16, u16>> too_many;
    std::vector<GlyphPicture> one_each;
    for (u16 i = 0; i < MAX_FONT_RANGES; ++i) {
        too_many.push_back({static_cast<u16>(40 + i), static_cast<u16>(40 + i)});
        one_each.push_back(bar(1, 2));
    }
    // The bounds of a range are 16-bit with the low byte first, so bytes 1 and 3 hold the letters.
    // Swapping them gives a range from B to A.
    std::string reversed = sound;
    reversed[1] = 'B';
    reversed[3] = 'A';
    // The cuts follow the layout above: 7 bytes end inside the terminator, 5 just before it, and
    // 17 inside the closing offset. An end of 19 lies before the 20 where B begins, and an offset
    // of 3 points into the range table.
    const struct {
        const char *what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", "Failed to read height from font\n"},
        {"height 0", std::string(1, '\0') + sound.substr(1), "Font has a height of 0: media/bad.fon\n"},
        {"range table cut", sound.substr(0, 7), "Failed to parse font range table\n"},
        {"no terminator", sound.substr(0, 5), "Failed to parse font range table\n"},
        {"21 ranges", font_file(2, too_many, one_each), "Font has more than 20 ranges: media/bad.fon\n"},
        {"last before first", reversed, "Failed to parse font range table\n"},
        {"offset table cut", sound.substr(0, 17), "Font offset table is damaged: media/bad.fon\n"},
        {"glyph data cut", sound.substr(0, sound.size() - 1), "Font offset table is damaged: media/bad.fon\n"},
        {"end before begin", patched(15, 19), "Font offset table is damaged: media/bad.fon\n"},
        {"past the end", patched(15, 0xFFFFFF), "Font offset table is damaged: media/bad.fon\n"},
        {"inside the table", patched(9, 3), "Font offset table is damaged: media/bad.fon\n"},
    };
    const u8 good = install("good", block_font(6, 4));
    const u8 bad = FONT_GetFromString("bad");
    LCD_SetFont(good);
    // If the unchanged file were refused, the cases below would pass for the wrong reason.
    ASSERT_EQ(select("sound", sound), "");  // the fixture itself is sound
    for (const auto &tc : cases) {
        // Selecting the good font again gives each case the same font to fall back to, also after
        // a case that failed.
        LCD_SetFont(good);
        dir.write("media/bad.fon", tc.bytes);
        const std::string out = capture_console([&] { LCD_SetFont(bad); });
        EXPECT_EQ(out, tc.message) << tc.what;
        EXPECT_EQ(LCD_GetFont(), good) << tc.what;
        EXPECT_EQ(width_of('A'), 4) << tc.what;
        // The height is checked apart from the width, because a refused file may already have had
        // its own height read: 6 belongs to the good font, 4 to the damaged copies.
        EXPECT_EQ(cur_str.font.height, 6) << tc.what;
    }
}

}  // namespace
