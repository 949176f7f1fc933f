// Hostile files and scripts fed to the transmitter's own readers: each is
// survived (no crash, no endless loop) and what is refused is said, with
// the file and line, or the record stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_file.h"
#include "config/model_writer.h"
#include "font_fixture.h"
#include "harness.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The standard fixes the sequence std::mt19937 yields for a seed, so a case gets the same bytes on
// each run and platform and a failure can be repeated. The low 8 bits of each number are used, so
// NUL bytes and newlines can occur as well.
std::string garbage(unsigned seed, std::size_t size)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char &c : s)
        c = static_cast<char>(rng() & 0xff);
    return s;
}

// Works on std::string throughout, so a part with NUL bytes in it is repeated whole. A count of 0
// gives an empty string.
std::string repeated(const std::string &part, int times)
{
    std::string s;
    for (int i = 0; i < times; i++)
        s += part;
    return s;
}

// These strings have to stay above the case tables: objects at namespace scope in one file are
// initialised in the order of their definition, and the tables copy them while they are being
// built.
const std::string HUNDRED_KB(100 * 1024, 'x');
const std::string HUGE = "99999999999999999999";  // beyond s64 as well
// 2^32, one more than a u32 holds. A reader that wrapped instead of checking would see 0, which is
// within the range of some keys: language=4294967296 would then pass as 0 without a message.
const std::string BEYOND_U32 = "4294967296";
// One below the smallest s32, -2147483648.
const std::string BELOW_S32 = "-2147483649";

// ---------------------------------------------------------------------------
// Settings, models, layouts and templates, read by --check as the
// transmitter reads them.

enum class Outcome {
    Refused,   // exit 1, and every message names the file (and line)
    Accepted,  // exit 0 and silent: nothing was refused
};

struct FileCase {
    const char *what;
    const char *file;  // where in the data directory, which decides its kind
    // A std::string, so that it can hold NUL bytes; the cases that need them use the s suffix,
    // which keeps what follows the NUL.
    std::string text;
    Outcome outcome;
    // An empty text is found in whatever is printed, so such a case only asks for some message
    // that starts with the file name.
    const char *message = "";  // a part of the first message, when refused
};

// The expected numbers count lines from 1 within the text: a bad value right under "[general]" is
// reported as ":2:". Where a case holds several bad lines, only the message for the first one is
// spelled out.
const FileCase file_cases[] = {
    {"1,000 mixer sections", "models/model1.ini",
     repeated("[mixer]\nsrc=THR\ndest=Ch1\ncurvetype=3point\npoints=1,2,3\n", 1000), Outcome::Refused,
     "Only 104 mixers"},
    {"100 KB line in a model", "models/model2.ini", "name=" + HUNDRED_KB + "\n[radio]\nprotocol=None\n",
     Outcome::Refused, ":1: line longer than 199 characters"},
    {"100 KB line in tx.ini", "tx.ini", "[general]\nlanguage=" + HUNDRED_KB + "\n", Outcome::Refused,
     ":2: line longer than 199 characters"},
    {"100 KB section name in a layout", "layout/big.ini", "[" + HUNDRED_KB + "]\n", Outcome::Refused,
     ":1: line longer than 199 characters"},
    {"binary garbage as a model", "models/model3.ini", garbage(1, 8000), Outcome::Refused, ""},
    {"binary garbage as tx.ini", "tx.ini", garbage(2, 8000), Outcome::Refused, ""},
    {"binary garbage as hardware.ini", "hardware.ini", garbage(3, 8000), Outcome::Refused, ""},
    {"binary garbage as a layout", "layout/junk.ini", garbage(4, 8000), Outcome::Refused, ""},
    {"binary garbage as a template", "template/junk.ini", garbage(5, 8000), Outcome::Refused, ""},
    {"NUL bytes in a model name", "models/model4.ini", "name=A\0B\n[radio]\nprotocol=None\n"s, Outcome::Refused,
     ":1: NUL byte in the line"},
    {"NUL byte in a key of tx.ini", "tx.ini", "[general]\nmode\0=1\n"s, Outcome::Refused,
     ":2: NUL byte in the line"},
    {"NUL byte in a section of a layout", "layout/nul.ini", "[gui-128x64\0]\nSmall-box=1,1,1\n"s,
     Outcome::Refused, ":1: NUL byte in the line"},
    {"../ in an icon name", "models/model5.ini", "name=A\nicon=../../../etc/passwd\n", Outcome::Refused,
     ":2: Bad icon name: ../../../etc/passwd"},
    {"../ in a template's icon name", "template/t.ini", "name=T\nicon=../x.bmp\n", Outcome::Refused,
     ":2: Bad icon name: ../x.bmp"},
    {"a slash in an icon name", "models/model6.ini", "icon=/etc/passwd\n", Outcome::Refused,
     ":1: Bad icon name: /etc/passwd"},
    {"%n in an icon name is only text", "models/model7.ini", "icon=%n%n%n%s.bmp\n", Outcome::Accepted},
    {"../ and %n in a model name are only text", "models/model8.ini", "name=../%n%s%x%n\n", Outcome::Accepted},
    {"%n in a template name is only text", "template/fmt.ini", "name=%n%n%s\n", Outcome::Accepted},
    {"%n in a key", "models/model9.ini", "[radio]\n%n%s%n=1\n", Outcome::Refused, ":2: Unknown Radio Key: %n%s%n"},
    {"%n in a section name", "tx.ini", "[%n%s%n]\nmode=1\n", Outcome::Refused, ""},
    {"%n in a source name", "models/model10.ini", "[mixer]\nsrc=%n%s\ndest=Ch1\n", Outcome::Refused, ":2:"},
    {"numbers beyond s32 and u32 in a model", "models/model11.ini",
     "[radio]\nnum_channels=" + BEYOND_U32 + "\nfixed_id=" + HUGE + "\n[channel1]\nmin=" + BELOW_S32 +
         "\nmax=" + HUGE + "\n[timer1]\ntime=" + HUGE + "\n[trim1]\nstep=" + BEYOND_U32 + "\n",
     Outcome::Refused, ":2:"},
    {"../ as a model number in tx.ini", "tx.ini", "current_model=../../x\n", Outcome::Refused,
     ":1: current_model: ../../x is not a number, keeping 1"},
    {"numbers beyond u32 and s64 as tx.ini keys", "tx.ini",
     "language=" + BEYOND_U32 + "\ncurrent_model=" + HUGE + "\nbrightness=-" + HUGE + "\n", Outcome::Refused,
     ":1: language: 4294967296 is out of range 0...255, keeping 0"},
    {"%n in a layout's file name", "layout/%n%s%n.ini", "[gui-128x64]\n%n%s\n", Outcome::Refused,
     ":2: no '=' or ':'"},
    {"numbers beyond s32 and u32 in tx.ini", "tx.ini",
     "mode=" + BEYOND_U32 + "\n[calibrate1]\nmax=" + HUGE + "\nmin=-" + HUGE + "\nzero=" + BELOW_S32 + "\n",
     Outcome::Refused, ":1: mode: 4294967296 is out of range 1...4, keeping 2"},
    {"numbers beyond s32 and u32 in a layout", "layout/num.ini",
     "[gui-128x64]\nSmall-box=" + HUGE + "," + BEYOND_U32 + ",Ch1\nBattery=" + BELOW_S32 + ",1\n", Outcome::Refused,
     ":2: Element outside the main page"},
    {"numbers beyond s32 and u32 in alarms and lists", "models/model12.ini",
     "[telemalarm1]\nvalue=" + HUGE + "\nthreshold=" + BEYOND_U32 + "\n[trim1]\nvalue=" + HUGE + "\n",
     Outcome::Refused, ":2: telemalarm1: value out of range"},
};

// Needs none of the Headless set-up that the other fixtures call, since its cases go through
// run_program.
class HostileFiles : public ::testing::Test {};

TEST_F(HostileFiles, CheckNamesTheFileAndLineOfEveryRefusal)
{
    for (const FileCase &c : file_cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so the program finds no file left by the case before.
        TempDir dir;
        dir.write(c.file, c.text);
        // The file is named relative to the -C directory, and the messages are expected to start
        // with that same relative name.
        const ProgramRun run = run_program({"-C", dir.path(), "--check", c.file}, "");
        // Refusals are expected on standard output; anything on the error stream fails the case.
        EXPECT_EQ(run.err, "");
        if (c.outcome == Outcome::Accepted) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, "");
            continue;
        }
        EXPECT_EQ(run.status, 1);
        // Stops the whole test when nothing was printed, since the checks below need at least one
        // line.
        ASSERT_NE(run.out, "");
        std::istringstream lines(run.out);
        // rfind with position 0 can only match at the start of the line, which makes it a prefix
        // test. Each line is checked, so a message without the file name fails even if it comes
        // late in the output.
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind(std::string(c.file) + ":", 0), 0u) << line;
        // Cuts at the first newline; without one, find returns npos and substr takes the whole
        // output.
        const std::string first = run.out.substr(0, run.out.find('\n'));
        EXPECT_NE(first.find(c.message), std::string::npos) << first;
    }
}

// In the program itself (where --check above adds the file and line): a
// refused line leaves the record as it was; a number clamped is said; names
// are kept as text, never used as formats.
struct ModelCase {
    const char *what;
    std::string text;
    // Looked for anywhere in the console output when set; when empty, the console has to stay
    // empty.
    const char *said;  // in the console ("": nothing)
    const char *kept;  // a line the writer writes after it (nullptr: the record as it was)
};

// Out-of-range numbers end up at the nearest limit: the points 99999999999999999999,0,-2147483649
// become 127,0,-127, the lower limit there being -127 and not -128. The kept fixed_id=-1 is the
// pattern 0xffffffff written as a signed 32-bit number.
const ModelCase model_cases[] = {
    {"../ in an icon name", "icon=../../../etc/passwd\n", "Bad icon name: ../../../etc/passwd", nullptr},
    {"NUL in a name", "name=A\0B\n"s, "", nullptr},
    {"100 KB name", "name=" + HUNDRED_KB + "\n", "", nullptr},
    {"1,000 mixer sections", repeated("[mixer]\nsrc=THR\ndest=Ch1\n", 1000), "Only 104 mixers", "src=THR"},
    {"%n in an icon name", "icon=%n%n%s.bmp\n", "", "icon=%n%n%s.bmp"},
    {"%n in a name", "name=%n%n%s%s\n", "", "name=%n%n%s%s"},
    {"../ in a name", "name=../../x\n", "", "name=../../x"},
    {"channel limit beyond s32", "[channel1]\nmax=" + HUGE + "\n", "max out of range", "max=255"},
    {"fixed id beyond u32", "[radio]\nfixed_id=" + HUGE + "\n", "fixed_id out of range", "fixed_id=-1"},
    {"alarm value beyond s32", "[telemalarm1]\nsource=Temp2\nvalue=" + HUGE + "\n", "value out of range", "value=2147483647"},
    {"alarm threshold beyond u8", "[telemalarm1]\nsource=Temp2\nthreshold=" + BEYOND_U32 + "\n",
     "threshold out of range",
     "threshold=255"},
    {"curve points beyond s8", "[mixer]\nsrc=THR\ndest=Ch1\ncurvetype=3point\npoints=" + HUGE + ",0," + BELOW_S32 +
         "\n",
     "points out of range", "points=127,0,-127"},
    {"trim values beyond s8", "[trim1]\nsrc=LEFT_V\nvalue=" + BEYOND_U32 + ",1\n", "value out of range",
     "value=127,1,0,0,0,0"},
};

class HostileModel : public Headless {
protected:
    void SetUp() override
    {
        // The base set-up comes before the change of directory; after it, the bare names "in.ini",
        // "before.ini" and "after.ini" all lie in dir.
        Headless::SetUp();
        fs::current_path(dir.path());
    }
    TempDir dir;
};

TEST_F(HostileModel, NothingChangesUnsaid)
{
    for (const ModelCase &c : model_cases) {
        SCOPED_TRACE(c.what);
        dir.write("in.ini", c.text);
        // Each case starts from a cleared model, and "before.ini" records how the writer renders
        // it. Without the clearing, a value kept from an earlier case could satisfy the check of a
        // later one.
        clear_model(1);
        ASSERT_EQ(CONFIG_WriteModelFile("before.ini", &Model), 1);
        // The model's state is judged through the writer and not by comparing memory, so a
        // difference shows only in what CONFIG_WriteModelFile puts into "after.ini".
        const std::string console = capture_console([&] { CONFIG_ReadModelFile("in.ini", &Model); });
        if (*c.said)
            EXPECT_NE(console.find(c.said), std::string::npos) << console.substr(0, 300);
        else
            EXPECT_EQ(console, "");
        ASSERT_EQ(CONFIG_WriteModelFile("after.ini", &Model), 1);
        // The newlines around the expected text make it match a whole line, so "max=255" is not
        // found inside "max=2550". The one put before the file lets its first line match too.
        if (c.kept)
            EXPECT_NE(("\n" + read_file("after.ini")).find(std::string("\n") + c.kept + "\n"), std::string::npos)
                << read_file("after.ini");
        else
            EXPECT_EQ(read_file("after.ini"), read_file("before.ini"));
    }
}

// ---------------------------------------------------------------------------
// Images

void put_le(std::string &out, std::size_t at, u32 v, int bytes)
{
    // Writes the low byte first: 54 in 4 bytes becomes 36 00 00 00 in hexadecimal. The shift binds
    // tighter than the &, so the mask applies to the shifted value. The string must already reach
    // at + bytes, as indexing does not make it longer.
    for (int i = 0; i < bytes; i++)
        out[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
}

// A 4 x 2 plain 16-bit BMP with header fields set by the case.
struct BmpFields {
    u32 width = 4;
    u32 height = 2;
    // The pixels follow the 14-byte file header and the 40-byte info header.
    u32 offset = 54;
    u16 depth = 16;
    u32 compression = 0;
    // As 0 stands for the whole file, this field cannot ask for an empty one; that case passes ""
    // directly.
    std::size_t keep = 0;  // bytes kept (0: all)
};

std::string bmp(const BmpFields &f)
{
    // A row of 4 pixels at 2 bytes each is 8 bytes, already a multiple of 4 and so without
    // padding; two rows make 70 bytes in all. The length does not follow the width and height
    // fields, so a case with a huge width announces far more pixels than the file holds.
    std::string out(54 + 2 * 8, '\0');
    out[0] = 'B';
    out[1] = 'M';
    // Records the full 70 bytes. The cut comes last, so a shortened file still announces its old
    // size.
    put_le(out, 2, static_cast<u32>(out.size()), 4);
    put_le(out, 10, f.offset, 4);
    put_le(out, 14, 40, 4);
    put_le(out, 18, f.width, 4);
    put_le(out, 22, f.height, 4);
    put_le(out, 26, 1, 2);
    put_le(out, 28, f.depth, 2);
    put_le(out, 30, f.compression, 4);
    if (f.keep)
        out.resize(f.keep);
    return out;
}

struct ImageCase {
    const char *what;
    std::string bytes;
};

// Each entry spoils one thing in the plain image, apart from the empty, garbage and huge
// width-and-height ones. The offset 0xfffffff0 is picked for its arithmetic: adding the 16 bytes
// of pixels in 32 bits wraps to 0, so a bounds check on the sum alone would let it through.
const ImageCase image_cases[] = {
    {"empty file", ""},
    {"cut inside the file header", bmp({}).substr(0, 10)},
    {"cut inside the info header", bmp({}).substr(0, 30)},
    {"header only, no pixels", bmp({}).substr(0, 54)},
    {"pixels cut short", bmp({.keep = 60})},
    {"width beyond s32", bmp({.width = 0x80000000u})},
    {"width at u32 max", bmp({.width = 0xffffffffu})},
    {"height at u32 max (negative: top-down)", bmp({.height = 0xffffffffu})},
    {"height beyond s32", bmp({.height = 0x80000000u})},
    {"huge width and height", bmp({.width = 0x7fffffffu, .height = 0x7fffffffu})},
    {"pixel data past the end", bmp({.offset = 0xfffffff0u})},
    {"pixel data inside the header", bmp({.offset = 2})},
    {"24-bit depth", bmp({.depth = 24})},
    {"depth 0", bmp({.depth = 0})},
    {"run-length compression", bmp({.compression = 1})},
    {"binary garbage", garbage(6, 4000)},
    {"garbage behind a BM signature", "BM" + garbage(7, 200)},
};

class HostileImage : public Headless {};

TEST_F(HostileImage, RefusedOrDrawnWithinTheScreenAndAlwaysSaid)
{
    TempDir dir;
    for (const ImageCase &c : image_cases) {
        SCOPED_TRACE(c.what);
        LCD_Clear(0);
        dir.write("hostile.bmp", c.bytes);
        const std::string file = dir.path() + "/hostile.bmp";
        // Marker values: LCD_ImageDimensions has to leave both untouched when it returns 0, which
        // is checked at the end of the loop.
        u16 w = 7, h = 9;
        int dims = 0;
        const std::string out = capture_console([&] {
            LCD_DrawImageFromFile(0, 0, file.c_str());
            // From 120,60 only 8 columns and 4 rows of the 128x64 screen are left, so a 50 by 50
            // window runs over the right and bottom edges.
            LCD_DrawWindowedImageFromFile(120, 60, file.c_str(), 50, 50, 3, 1);
            dims = LCD_ImageDimensions(file.c_str(), &w, &h);
            LCD_ImageIsTransparent(file.c_str());
        });
        // A file that is not a small plain image is refused with a message.
        EXPECT_NE(out, "");
        std::istringstream lines(out);
        // Other text on the console fails the case: each line has to begin with one of the two
        // known message starts.
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("DEBUG: LCD_", 0) == 0 || line.rfind("size: (", 0) == 0) << line;
        if (!dims) {
            EXPECT_EQ(w, 7);
            EXPECT_EQ(h, 9);
        }
    }
}

// ---------------------------------------------------------------------------
// Fonts: a damaged font is refused and the one in use stays.

void put24(std::string &bytes, std::size_t at, unsigned v)
{
    // Three bytes, low byte first, the form in which the font's offsets are stored. The string
    // must already hold at + 3 bytes.
    bytes[at] = static_cast<char>(v & 0xff);
    bytes[at + 1] = static_cast<char>(v >> 8 & 0xff);
    bytes[at + 2] = static_cast<char>(v >> 16 & 0xff);
}

// The base that the damaged fonts are copied from, so it has to be defined above font_cases. Byte
// 0 is the height, bytes 1 to 4 are the first and last character of the range, and the offsets
// patched below sit at 9 and 12.
const std::string SOUND_FONT = font_file(4, {{'A', 'B'}}, {"##\n##\n##\n##", "###\n###\n###\n###"});

std::string font_with(std::size_t at, unsigned v)
{
    // Works on a copy, so the cases do not affect each other. The offset 0xffffff lies far behind
    // the end of this small file, and 0 points back at its first byte.
    std::string s = SOUND_FONT;
    put24(s, at, v);
    return s;
}

std::string font_range(u16 first, u16 last)
{
    // The range 0 to 0xffff claims 65536 characters where the offset table was made for two.
    // Backwards, 0xffff to 0, last - first + 1 comes to 2 in 16-bit arithmetic, just the count of
    // the sound font, so the order itself has to be checked.
    std::string s = SOUND_FONT;
    s[1] = static_cast<char>(first & 0xff);
    s[2] = static_cast<char>(first >> 8);
    s[3] = static_cast<char>(last & 0xff);
    s[4] = static_cast<char>(last >> 8);
    return s;
}

struct FontCase {
    const char *what;
    std::string bytes;
};

// The last entry has 500 ranges of 0x20 to 0x7e, 95 characters each, and stops without anything
// after them. Its s suffix matters, as the plain literal would end at the first \x00.
const FontCase font_cases[] = {
    {"empty", ""},
    {"height only", SOUND_FONT.substr(0, 1)},
    {"cut in the range table", SOUND_FONT.substr(0, 3)},
    {"cut in the offset table", SOUND_FONT.substr(0, 11)},
    {"cut in the glyphs", SOUND_FONT.substr(0, SOUND_FONT.size() - 2)},
    {"range of every code point", font_range(0, 0xffff)},
    {"range backwards", font_range(0xffff, 0)},
    {"offset at 2^24 - 1", font_with(12, 0xffffff)},
    {"offset inside the header", font_with(9, 0)},
    {"binary garbage", garbage(8, 3000)},
    {"ranges without an end", std::string(1, '\x08') + repeated("\x20\x00\x7e\x00"s, 500)},
};

class HostileFont : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // Fonts are opened as media/<name>.fon relative to the working directory, so it has to be
        // the temporary one.
        fs::current_path(dir.path());
        dir.mkdir("media");
    }
    TempDir dir;
};

TEST_F(HostileFont, RefusedAndTheFontInUseStays)
{
    dir.write("media/good.fon", block_font(6, 4));
    const u8 good = FONT_GetFromString("good");
    // The name is looked up before any bad.fon exists; the file is first written inside the loop
    // and read when LCD_SetFont is given this number.
    const u8 bad = FONT_GetFromString("bad");
    for (const FontCase &c : font_cases) {
        SCOPED_TRACE(c.what);
        // Puts the good font back, so each case starts from it even if the one before failed.
        LCD_SetFont(good);
        dir.write("media/bad.fon", c.bytes);
        const std::string out = capture_console([&] { LCD_SetFont(bad); });
        EXPECT_NE(out, "");
        EXPECT_EQ(LCD_GetFont(), good);
        u16 w = 0, h = 0;
        // The font number alone could stay right while the glyph data had been replaced. Measuring
        // an A tells them apart: 4 by 6 in the good font, 2 by 4 in the sound font that most
        // damaged ones derive from.
        LCD_GetCharDimensions('A', &w, &h);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 6);
    }
}

TEST_F(HostileFont, NamesReachingOutOfTheMediaDirectoryOpenNothing)
{
    dir.write("media/good.fon", block_font(6, 4));
    // A valid font where media/../out.fon would lead. If the name were followed, loading would
    // succeed and the font in use would change, so the test does not pass merely because the file
    // is absent.
    dir.write("out.fon", block_font(8, 2));
    const u8 good = FONT_GetFromString("good");
    for (const char *name : {"../out", "/x/out", "..\\out", "%n%s%n"}) {
        SCOPED_TRACE(name);
        const u8 bad = FONT_GetFromString(name);
        LCD_SetFont(good);
        // The message has to repeat the name as it was given, which also shows that %n%s%n is
        // printed as text and not used as a format.
        EXPECT_EQ(capture_console([&] { LCD_SetFont(bad); }),
                  "Couldn't open font file: media/" + std::string(name) + ".fon\n");
        EXPECT_EQ(LCD_GetFont(), good);
    }
}

// ---------------------------------------------------------------------------
// Scripts of the headless runner: a bad line ends the run with its line
// number; nothing after it runs.

struct ScriptCase {
    const char *what;
    std::string script;
    // The "-" in front is the script's name as given on the command line, standard input, and the
    // number is the line in the script. For the garbage the line is left open.
    std::string err_start;  // the start of the one message
};

// Where a good "wait 1" comes first, the expected number is 2, which shows that the lines are
// counted and not just reported as the first. Control bytes are expected in the message as escapes
// such as \x01, not raw.
const ScriptCase script_cases[] = {
    {"1 MB line", "wait 1\n" + std::string(1 << 20, 'w') + "\nwait 1\n", "-:2: "},
    {"1 MB argument", "wait " + std::string(1 << 20, '9') + "\n", "-:1: "},
    {"control bytes", "wait 1\npress \x01\x02\x03\x07\x08\x1b\n", "-:2: unknown button '\\x01\\x02\\x03\\x07\\x08\\x1b'"},
    {"NUL byte", "wait 1\nwait \0\n"s, "-:2: NUL byte in the line"},
    {"%n in a button name", "press %n%n%n%s\n", "-:1: unknown button '%n%n%n%s'"},
    {"time beyond u32", "wait " + BEYOND_U32 + "\n", "-:1: MS must be a number"},
    {"time beyond s64", "wait " + HUGE + "\n", "-:1: MS must be a number"},
    {"negative time", "wait " + BELOW_S32 + "\n", "-:1: MS must be a number"},
    {"binary garbage", garbage(9, 2000), "-:"},
};

TEST(HostileScripts, BadLinesEndTheRunNamingTheLine)
{
    for (const ScriptCase &c : script_cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ProgramRun run = run_program({"-C", dir.path(), "--headless", "--script", "-"}, c.script);
        // A script that fails ends with 2, while --check above reports refused files with 1.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err.substr(0, 200);
        // Exactly one newline means exactly one message, so the run stopped at the bad line
        // instead of complaining about later ones too.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err.substr(0, 200);
        // Holds for the 1 MB lines as well, so a message may not echo the whole of what it
        // refuses.
        EXPECT_LT(run.err.size(), 2000u);
    }
}

}  // namespace
