// The shipped fonts, the font compiler that makes them, and the theme that
// names them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/display.h"
#include "config/model_record.h"
#include "font_fixture.h"
#include "harness.h"
#include "screen/128x64x1/font.h"

namespace {

namespace fs = std::filesystem;

// Objects at namespace scope in one source file are initialised from top to bottom, so each of
// these paths has to stay below the one it is built from.
const std::string source_dir = ZUVO_SOURCE_DIR;
const std::string fonts_dir = source_dir + "/tools/fonts";
const std::string shipped_dir = source_dir + "/filesystem/zuvo10";
const std::string media_dir = shipped_dir + "/media";



// Runs fontc with `args` (already quoted where needed) from directory `cwd`.
ToolRun run_fontc(const std::string &cwd, const std::string &args)
{
    // The directory change happens inside the shell command, so the test process keeps its own.
    // The && keeps fontc from running in the wrong place when cd fails, and 2>&1 puts its error
    // text into the output that the tests search. Spaces in the paths are fine, but a single quote
    // would end the quoting.
    const std::string cmd = "cd '" + cwd + "' && '" + ZUVO_TOOLS_DIR + "/fontc' " + args + " 2>&1";
    return run_shell(cmd);
}

// A .fon file taken apart; `ok` false with `error` when it is malformed.
struct ParsedFont {
    // Stays false until parse_font has passed its last check, so its early returns need not touch
    // it.
    bool ok = false;
    std::string error;
    unsigned height = 0;
    // First and last code point of a range, both included.
    std::vector<std::pair<unsigned, unsigned>> ranges;
    std::map<unsigned, std::string> glyphs;  // code point -> column bytes

    // Rounds up to whole bytes: height 8 gives 15 / 8 = 1, height 10 gives 17 / 8 = 2. A height of
    // 0 would give 0 and make width() divide by zero; parse_font turns such a file away.
    unsigned bytes_per_column() const { return (height + 7) / 8; }
    // Gives 0 both for a code point without a glyph and for a glyph without columns, so a width
    // above 0 proves that a glyph takes up space.
    unsigned width(unsigned c) const
    {
        const auto g = glyphs.find(c);
        return g == glyphs.end() ? 0 : static_cast<unsigned>(g->second.size()) / bytes_per_column();
    }
    // Row y is bit y % 8 of byte y / 8 within its column: at height 10, pixel (1, 9) is bit 1 of
    // byte 1 * 2 + 1 = 3. The glyph must exist, or at() throws, and x and y must lie within its
    // width and height, which are not checked here.
    bool pixel(unsigned c, unsigned x, unsigned y) const
    {
        const std::string &g = glyphs.at(c);
        return static_cast<unsigned char>(g[x * bytes_per_column() + y / 8]) >> (y % 8) & 1;
    }
};

// Reads the height byte, the 4-byte ranges up to a pair of zeros, the 3-byte offsets and then the
// column bytes. Sizes are checked before the bytes are read. The failing returns use the comma
// operator: the error is stored first, then f is returned with ok still false.
ParsedFont parse_font(const std::string &b)
{
    ParsedFont f;
    // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended into a
    // huge number where char is signed.
    auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(b[at])); };
    if (b.empty())
        return f.error = "empty", f;
    f.height = byte(0);
    // Must come before the glyph checks, which take a remainder by bytes_per_column().
    if (f.height == 0)
        return f.error = "height 0", f;
    std::size_t at = 1;
    std::vector<unsigned> code_points;
    for (;; at += 4) {
        // Also ends the loop for a file whose range table has no closing zeros.
        if (at + 4 > b.size())
            return f.error = "range table runs past the end", f;
        // Both numbers are 16 bits, low byte first: the bytes 41 00 42 00 give the range 65 to 66.
        const unsigned first = byte(at) | byte(at + 1) << 8, last = byte(at + 2) | byte(at + 3) << 8;
        if (first == 0 && last == 0)
            break;
        if (last < first)
            return f.error = "range ends before it begins", f;
        f.ranges.push_back({first, last});
        // c is wider than the 16 bits stored in the file, so a range that ends at 65535 still
        // leaves the loop.
        for (unsigned c = first; c <= last; c++)
            code_points.push_back(c);
    }
    // The break skipped the loop's own increment, so the closing zeros are stepped over here. From
    // now on `at` stays at the start of the offset table.
    at += 4;
    if (f.ranges.size() > MAX_FONT_RANGES - 1)
        return f.error = "more ranges than the reader holds", f;
    // n glyphs need n + 1 offsets, because a glyph ends where the next one begins. Two glyphs take
    // 9 bytes of table.
    if (at + 3 * (code_points.size() + 1) > b.size())
        return f.error = "offset table runs past the end", f;
    // The offsets are 24 bits, low byte first, and count from the start of the file, not from the
    // end of the table.
    auto offset = [&](std::size_t i) {
        const std::size_t e = at + 3 * i;
        return byte(e) | byte(e + 1) << 8 | byte(e + 2) << 16;
    };
    for (std::size_t i = 0; i < code_points.size(); i++) {
        const unsigned begin = offset(i), end = offset(i + 1);
        // This has to come before the size check: with end below begin, the unsigned end - begin
        // would wrap to a huge value.
        if (end < begin || end > b.size())
            return f.error = "bad offsets at entry " + std::to_string(i), f;
        // The remainder makes sure that a glyph holds whole columns. At height 10 an odd number of
        // bytes is refused.
        if (end - begin > MAX_GLYPH_BYTES || (end - begin) % f.bytes_per_column())
            return f.error = "bad glyph size at entry " + std::to_string(i), f;
        // A glyph with equal offsets is kept as an empty string. If ranges overlap, the later
        // entry replaces the earlier one.
        f.glyphs[code_points[i]] = b.substr(begin, end - begin);
    }
    // The extra offset closes the last glyph, so bytes left over behind it are noticed here.
    if (offset(code_points.size()) != b.size())
        return f.error = "the last glyph does not end the file", f;
    f.ok = true;
    return f;
}

struct FontLine {
    std::string name;
    // The rest of the line as it stands, leading space included. It goes into the shell command
    // unquoted, so several words become several arguments.
    std::string args;
};

// The lines of tools/fonts/fonts.txt: NAME and the fontc arguments.
std::vector<FontLine> font_lines()
{
    std::vector<FontLine> lines;
    std::istringstream in(read_file(fonts_dir + "/fonts.txt"));
    for (std::string line; std::getline(in, line);) {
        // A stream per line keeps a short line from taking words out of the next one.
        std::istringstream words(line);
        FontLine l;
        // A blank line fails the read, and the name's first character is looked at only after the
        // read has succeeded.
        if (!(words >> l.name) || l.name[0] == '#')
            continue;
        std::getline(words, l.args);
        lines.push_back(l);
    }
    return lines;
}

// Directory order is unspecified. The set sorts the names, so the result can be compared directly
// with the names from fonts.txt.
std::set<std::string> committed_fonts()
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(media_dir))
        if (e.path().extension() == ".fon")
            names.insert(e.path().stem().string());
    return names;
}

// Every code point written in the shipped translations, decoded from UTF-8.
std::set<unsigned> translation_code_points()
{
    std::set<unsigned> cps;
    for (const auto &e : fs::directory_iterator(shipped_dir + "/language")) {
        const std::string text = read_file(e.path().string());
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char lead = static_cast<unsigned char>(text[i]);
            // The lead byte tells how many bytes follow: below 0x80 none, from 0xF0 three, from
            // 0xE0 two, otherwise one.
            const int more = lead < 0x80 ? 0 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
            // The shifted mask keeps the payload bits of the lead byte. For C3 A4, 0xC3 & 0x1F is
            // 3, and the next byte adds its low six bits: 3 << 6 | 0x24 = 0xE4. The bound on i + k
            // stops a sequence that is cut off by the end of the text.
            unsigned c = more == 0 ? lead : lead & (0x3f >> more);
            for (int k = 1; k <= more && i + k < text.size(); k++)
                c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
            // Leaves out line ends and other control characters, which need no glyph.
            if (c >= 32)
                cps.insert(c);
            i += 1 + more;
        }
    }
    return cps;
}

// ---------------------------------------------------------------------------
// The committed fonts.

TEST(ShippedFonts, EveryCommittedFontIsWhatFontcMakesFromItsSource)
{
    const std::vector<FontLine> lines = font_lines();
    // An empty list would let the loop below pass without building a font.
    ASSERT_FALSE(lines.empty());
    std::set<std::string> listed;
    TempDir out;
    for (const FontLine &l : lines) {
        SCOPED_TRACE(l.name);
        EXPECT_LE(l.name.size(), static_cast<std::size_t>(FONT_NAME_LEN));
        listed.insert(l.name);
        // Built in a temporary directory, so the committed file stays as it is for the comparison.
        const std::string made = out.path() + "/" + l.name + ".fon";
        // fontc runs in tools/fonts, so the source names in fonts.txt are relative to that
        // directory.
        const ToolRun r = run_fontc(fonts_dir, l.args + " -o '" + made + "'");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(read_file(made), read_file(media_dir + "/" + l.name + ".fon"))
            << "media/" << l.name << ".fon is stale: rebuild it with tools/fonts/make-fonts";
    }
    // The sets are compared both ways: a font file without a line fails, and so does a line
    // without a font file.
    EXPECT_EQ(committed_fonts(), listed) << "every .fon in media has a line in tools/fonts/fonts.txt";
}

struct ExpectedFont {
    const char *name;
    unsigned height;
    unsigned cap_rows;  // rows that the capitals E and H cover
};
// The length of this table is also the number of fonts expected in media, so a new font needs a
// row here.
constexpr ExpectedFont expected_fonts[] = {
    {"tiny", 6, 5}, {"small", 7, 6}, {"normal", 9, 6}, {"bold", 9, 6}, {"big", 13, 9},
};

// Spans the topmost to the lowest lit row of both letters together: rows 1 to 6 give 6. The start
// values put top below bottom, so a font without lit pixels in them gives 0. A missing letter has
// width 0, and pixel() is not called for it.
unsigned capital_rows(const ParsedFont &f)
{
    unsigned top = f.height, bottom = 0;
    for (unsigned c : {'E', 'H'})
        for (unsigned x = 0; x < f.width(c); x++)
            for (unsigned y = 0; y < f.height; y++)
                if (f.pixel(c, x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    return bottom >= top ? bottom - top + 1 : 0;
}

TEST(ShippedFonts, HaveTheirSizesAndCoverEveryTranslatedCharacter)
{
    std::set<unsigned> needed = translation_code_points();
    // Printable ASCII is required whether or not a translation uses it.
    for (unsigned c = 32; c <= 126; c++)
        needed.insert(c);
    needed.insert(0xb0);  // degree sign of temperatures
    // Both letters take two bytes in UTF-8. Finding them shows that the decoder worked and that
    // the coverage check below is not an empty one.
    ASSERT_TRUE(needed.count(0xe4) && needed.count(0xe9)) << "the translations are read";
    EXPECT_EQ(committed_fonts().size(), std::size(expected_fonts));
    for (const ExpectedFont &e : expected_fonts) {
        SCOPED_TRACE(e.name);
        const ParsedFont f = parse_font(read_file(media_dir + "/" + e.name + ".fon"));
        ASSERT_TRUE(f.ok) << f.error;
        EXPECT_EQ(f.height, e.height);
        EXPECT_EQ(capital_rows(f), e.cap_rows);
        // The first glyph stands in for characters outside every range.
        EXPECT_EQ(f.glyphs.begin()->first, ' ');
        // The blank too needs a width, as a glyph without columns would let words run together.
        for (unsigned c : needed)
            EXPECT_GT(f.width(c), 0u) << "no glyph for U+" << std::hex << c;
        // Digits share one width, so changing values do not jitter in their boxes.
        for (unsigned c = '1'; c <= '9'; c++)
            EXPECT_EQ(f.width(c), f.width('0')) << static_cast<char>(c);
        // Proportional: a '.' is narrower than an 'M'.
        EXPECT_LT(f.width('.'), f.width('M'));
    }
}

// ---------------------------------------------------------------------------
// The compiler.

class Fontc : public ::testing::Test {
protected:
    // Runs in the test's own directory, so sources go by their bare names and the messages begin
    // with those names.
    ToolRun compile(const std::string &args) { return run_fontc(dir.path(), args + " -o out.fon"); }
    std::string output() const { return read_file(dir.path() + "/out.fon"); }
    bool has_output() const { return fs::exists(dir.path() + "/out.fon"); }

    // Googletest makes a new fixture object for each test, so no test sees an output left by
    // another.
    TempDir dir;
};

TEST_F(Fontc, CompilesDrawnGlyphsAndLaterSourcesReplaceEarlierOnes)
{
    // Text after a code point in its header is ignored, and rows of '-' draw a glyph without
    // columns.
    dir.write("a.txt",
              "# a comment\n"
              "height 3\n"
              "U+0041 A\n"
              ".#.\n"
              "###\n"
              "#.#\n"
              "U+0042\n"
              "#\n"
              "#\n"
              "#\n"
              "U+0044 empty glyph\n"
              "-\n-\n-\n"
              "U+00B0\n"
              "##\n"
              "##\n"
              "..\n");
    dir.write("b.txt", "height 3\nU+0042\n##\n.#\n##\n");
    const ToolRun r = compile("a.txt b.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    // 65 and 66 are neighbours and share a range, while 68 and 176 get their own. The picture of
    // 66 is the two-column one from b.txt, and the glyph without columns is an empty picture.
    EXPECT_EQ(output(), font_file(3, {{65, 66}, {68, 68}, {176, 176}},
                                  {".#.\n###\n#.#", "##\n.#\n##", "", "##\n##\n.."}));
}

TEST_F(Fontc, GlyphsTallerThanEightRowsTakeTwoBytesPerColumn)
{
    dir.write("a.txt", "height 10\nU+0031\n.#\n##\n.#\n.#\n.#\n.#\n.#\n.#\n.#\n##\n");
    const ToolRun r = compile("a.txt");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string expected = font_file(10, {{49, 49}}, {".#\n##\n.#\n.#\n.#\n.#\n.#\n.#\n.#\n##"});
    EXPECT_EQ(output(), expected);
    // Column 0: rows 1 and 9; column 1: all ten rows.
    EXPECT_EQ(output().substr(output().size() - 4), std::string("\x02\x02\xff\x03", 4));
}

// A BDF font of height 4 (ascent 3, descent 1), cell 4 wide.
const char *const test_bdf =
    "STARTFONT 2.1\n"
    "FONT test\n"
    "SIZE 4 75 75\n"
    "FONTBOUNDINGBOX 4 4 0 -1\n"
    "STARTPROPERTIES 2\n"
    "FONT_ASCENT 3\n"
    "FONT_DESCENT 1\n"
    "ENDPROPERTIES\n"
    "CHARS 4\n"
    "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
    // Two columns, one pixel in from the left, standing on the baseline.
    "STARTCHAR bar\nENCODING 33\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 2 2 1 0\nBITMAP\nC0\n40\nENDCHAR\n"
    // Reaches below the baseline and past the top of the cell.
    "STARTCHAR tall\nENCODING 34\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 1 5 3 -1\nBITMAP\n80\n80\n00\n80\n80\nENDCHAR\n"
    "STARTCHAR unencoded\nENCODING -1\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"
    "ENDFONT\n";

TEST_F(Fontc, PlacesBdfGlyphsOnTheCellByTheirOffsets)
{
    dir.write("t.bdf", test_bdf);
    // The ascent of 3 puts the baseline under row 2, so "bar" fills rows 1 and 2, and the topmost
    // of the five rows of "tall" is cut off. --mono trims both glyphs to the columns 1 to 3 that
    // they cover together, and --bold lights the pixel to the right of each lit one. An empty list
    // means that just the ranges are compared.
    const struct {
        const char *name;
        const char *options;
        std::vector<GlyphPicture> glyphs;
    } cases[] = {
        {"cell", "", {"....\n....\n....\n....", "....\n.##.\n..#.\n....", "...#\n....\n...#\n...#"}},
        {"proportional", "--proportional", {"..\n..\n..\n..", "..\n##\n.#\n..", "#\n.\n#\n#"}},
        {"given space", "--proportional --space 1", {".\n.\n.\n.", "..\n##\n.#\n..", "#\n.\n#\n#"}},
        {"common width", "--proportional --mono 33-34", {"..\n..\n..\n..", "...\n##.\n.#.\n...",
                                                         "..#\n...\n..#\n..#"}},
        {"bold", "--proportional --bold", {"..\n..\n..\n..", "...\n###\n.##\n...", "##\n..\n##\n##"}},
        {"kept subset", "--keep 33", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = compile(std::string(c.options) + " t.bdf");
        ASSERT_EQ(r.status, 0) << r.output;
        const ParsedFont f = parse_font(output());
        ASSERT_TRUE(f.ok) << f.error;
        if (c.glyphs.empty()) {
            EXPECT_EQ(f.ranges, (std::vector<std::pair<unsigned, unsigned>>{{33, 33}}));
            continue;
        }
        // The single range 32 to 34 also shows that the glyph with ENCODING -1 was left out.
        EXPECT_EQ(output(), font_file(4, {{32, 34}}, c.glyphs));
    }
}

TEST_F(Fontc, KeepsBdfCodePointsUpTo16BitsAndSkipsLargerOnes)
{
    auto one = [](int encoding) {
        return "STARTCHAR c\nENCODING " + std::to_string(encoding) +
               "\nDWIDTH 1 0\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
    };
    // There are no ascent and descent properties here, and the height of 1 agrees with the
    // bounding box. 70000 does not fit into 16 bits and -1 is no code point, so two of the four
    // characters remain.
    dir.write("t.bdf", "STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 0\n" + one(8364) + one(65535) + one(70000) +
                           one(-1) + "ENDFONT\n");
    const ToolRun r = compile("t.bdf");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(output(), font_file(1, {{8364, 8364}, {65535, 65535}}, {"#", "#"}));
}

TEST_F(Fontc, RefusesSourcesItCannotWriteFaithfully)
{
    // 21 separate code points are one more than the 20 ranges that fit.
    std::string many_ranges = "height 1\n";
    for (int i = 0; i < 21; i++)
        many_ranges += "U+" + std::to_string(40 + 2 * i) + "\n#\n";  // hex 40, 42, ... never adjacent
    std::string wide = "height 9\nU+0041\n";
    for (int r = 0; r < 9; r++)
        wide += std::string(41, '#') + "\n";  // 41 columns of 2 bytes
    // Line numbers in the messages count from 1. For missing rows at the end of the file, the
    // number is one past the last line: four lines give src.txt:5. An empty text means that no
    // source is written.
    const struct {
        const char *name;
        const char *source;  // the file `text` is written to
        std::string text;
        const char *options;
        const char *message;
    } cases[] = {
        {"uneven rows", "src.txt", "height 2\nU+0041\n##\n#\n", "", "src.txt:4: row is 1 pixels wide, expected 2"},
        {"stray character", "src.txt", "height 1\nU+0041\n#x\n", "", "src.txt:3: column 2: expected '#' or '.', found 'x'"},
        {"too few rows", "src.txt", "height 3\nU+0041\n#\n#\n", "", "src.txt:5: the glyph needs 3 rows"},
        {"no height", "src.txt", "U+0041\n#\n", "", "src.txt:1: a glyph before the \"height N\" line"},
        {"height 0", "src.txt", "height 0\nU+0041\n", "", "src.txt:1: height must be 1...32"},
        {"bad header", "src.txt", "height 1\nA\n#\n", "", "src.txt:2: expected \"height N\" or a \"U+XXXX\" glyph header"},
        {"code point 0", "src.txt", "height 1\nU+0000\n#\n", "", "code point 0 cannot be stored"},
        {"21 ranges", "src.txt", many_ranges, "", "the code points form 21 ranges, at most 20 fit"},
        {"glyph over 80 bytes", "src.txt", wide, "", "code point 65 needs 82 bytes, at most 80 fit"},
        {"kept glyph missing", "src.txt", "height 1\nU+0041\n#\n", "--keep 65-66", "no glyph for code point 66"},
        {"bad list", "src.txt", "height 1\nU+0041\n#\n", "--keep 66-65", "bad code point list: 66-65"},
        {"short bitmap", "src.bdf",
         "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 -1\nSTARTCHAR a\nENCODING 65\nDWIDTH 4 0\nBBX 1 2 0 0\nBITMAP\n80\nENDCHAR\n",
         "", "src.bdf:9: BITMAP has 1 rows, BBX says 2"},
        {"no ENDCHAR", "src.bdf",
         "STARTFONT 2.1\nFONTBOUNDINGBOX 4 4 0 -1\nSTARTCHAR a\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\n", "",
         "src.bdf: the last character has no ENDCHAR"},
        {"missing file", "missing.txt", "", "", "missing.txt: cannot open"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sources of the case before must not stay behind. Removing a file that does not exist is
        // no error.
        fs::remove(dir.path() + "/src.txt");
        fs::remove(dir.path() + "/src.bdf");
        if (!c.text.empty())
            dir.write(c.source, c.text);
        const ToolRun r = compile(std::string(c.options) + " " + c.source);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The cases share one directory, so an output written by one of them would fail the later
        // ones as well.
        EXPECT_FALSE(has_output());
    }
}

TEST_F(Fontc, RefusesSourcesOfDifferentHeights)
{
    dir.write("a.txt", "height 2\nU+0041\n#\n#\n");
    dir.write("b.txt", "height 3\nU+0042\n#\n#\n#\n");
    const ToolRun r = compile("a.txt b.txt");
    EXPECT_EQ(r.status, 1);
    // The complaint names the later source, because the first one sets the height.
    EXPECT_NE(r.output.find("b.txt:1: height 3 differs from 2 of the earlier sources"), std::string::npos)
        << r.output;
    EXPECT_FALSE(has_output());
}

// ---------------------------------------------------------------------------
// The theme.

class ShippedTheme : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The copy must exist before it can become the working directory, which changes for the
        // whole process.
        fs::copy(shipped_dir, fs::path(dir_.path()) / "zuvo10", fs::copy_options::recursive);
        fs::current_path(fs::path(dir_.path()) / "zuvo10");
    }

    // The height of role `r`'s font, and the width of `text` in it.
    static u16 height_of(LabelRole r)
    {
        // Reads the loaded theme, so CONFIG_ReadDisplay has to run before this. The font stays
        // selected afterwards.
        LCD_SetFont(Display.font[r].font);
        u16 w, h;
        LCD_GetCharDimensions('A', &w, &h);
        return h;
    }
    static u16 width_of(LabelRole r, const char *text)
    {
        LCD_SetFont(Display.font[r].font);
        u16 w, h;
        LCD_GetStringDimensions(reinterpret_cast<const u8 *>(text), &w, &h);
        return w;
    }

    TempDir dir_;
};

TEST_F(ShippedTheme, ReadsSilentlyAndNamesOnlyShippedFonts)
{
    // Starts at 1, so the check for 0 passes only if the call inside the lambda has set it.
    u8 result = 1;
    EXPECT_EQ(capture_console([&] { result = CONFIG_ReadDisplay(); }), "");
    EXPECT_EQ(result, 0);
    const std::set<std::string> shipped = committed_fonts();
    // Font numbers count from 1 and FontNames from 0; the first empty name ends the list.
    for (int n = 1; n <= NUM_FONTS && FontNames[n - 1][0]; n++)
        EXPECT_TRUE(shipped.count(FontNames[n - 1])) << FontNames[n - 1];
    for (int r = 0; r < NUM_LABEL_ROLES; r++) {
        SCOPED_TRACE(LABEL_ROLE_NAMES[r]);
        EXPECT_NE(Display.font[r].font, 0);
        EXPECT_NE(Display.font[r].font_color, 0) << "text would not show on the clear screen";
        EXPECT_NE(Display.font[r].align, 0);
    }
    EXPECT_NE(Display.keyboard.font, 0);
    EXPECT_NE(Display.listbox.font, 0);
    // Selects the fonts of the roles, the keyboard and the list box in turn, and expects no
    // message on the console.
    EXPECT_EQ(capture_console([] {
                  for (int r = 0; r < NUM_LABEL_ROLES; r++)
                      LCD_SetFont(Display.font[r].font);
                  LCD_SetFont(Display.keyboard.font);
                  LCD_SetFont(Display.listbox.font);
              }),
              "")
        << "every font opens";
}

TEST_F(ShippedTheme, TextFitsTheBoxesItIsDrawnIn)
{
    ASSERT_EQ(CONFIG_ReadDisplay(), 0);
    const disp_metrics &m = Display.metrics;
    EXPECT_GT(m.line_height, 0);
    // A line taller than the row spacing would run into the next row.
    EXPECT_LE(m.line_height, m.line_space);
    // With a header of 10 and a spacing of 9, for example, 54 % 9 is 0 and six whole rows fit on
    // the 64-pixel screen.
    EXPECT_EQ((64 - m.header_height) % m.line_space, 0) << "whole rows below the title bar";
    // The first seven roles have fixed box heights. The title is measured against the theme's
    // header height and the remaining roles against its line height.
    const struct {
        LabelRole role;
        unsigned box_height;
    } boxes[] = {
        {BIGBOX_FONT, 14},       {BIGBOXNEG_FONT, 14},  {SMALLBOX_FONT, 10},  {SMALLBOXNEG_FONT, 10},
        {BATTERY_FONT, 6},       {BATTALARM_FONT, 6},   {TINY_FONT, 6},       {TITLE_FONT, m.header_height},
        {MODELNAME_FONT, m.line_height}, {LABEL_FONT, m.line_height}, {MENU_FONT, m.line_height},
        {TEXTSEL_FONT, m.line_height},   {BUTTON_FONT, m.line_height}, {LIST_FONT, m.line_height},
        {LISTBOX_FONT, m.line_height},   {SECTION_FONT, m.line_height}, {DEFAULT_FONT, m.line_height},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(LABEL_ROLE_NAMES[b.role]);
        EXPECT_LE(height_of(b.role), b.box_height);
    }
    // The longest fixed titles and the TX power names in their boxes.
    for (const char *title : {"Mixer    Reorder:Hold R+", "Layout: Long-Press ENT", "Press ENT to copy to"})
        EXPECT_LE(width_of(TITLE_FONT, title), 128) << title;
    for (const char *power : RADIO_TX_POWER_VAL)
        EXPECT_LE(width_of(TINY_FONT, power), 26) << power;
    // The digits of the shipped fonts share one width, so zeros stand for whatever time is shown.
    EXPECT_LE(width_of(BIGBOX_FONT, "-00:00"), 48);
    EXPECT_LE(width_of(SMALLBOX_FONT, "-00:00.0"), 48);
}

}  // namespace
