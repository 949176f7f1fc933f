// The shipped images and the tool that makes them from their drawings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;

const std::string source_dir = ZUVO_SOURCE_DIR;
// Built from source_dir, so it has to stay below it: constants in one file are initialised in the
// order they are written.
const std::string data_dir = source_dir + "/filesystem/zuvo10";
const std::string drawings_dir = source_dir + "/tools/images";
const std::string tool = std::string(ZUVO_TOOLS_DIR) + "/txt2bmp";


// A newline ends a row rather than starting another, so a drawing that ends in one gives no extra
// empty row.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    return rows;
}


// Standard error goes to `errors` so that it never mixes with an image.
ToolRun run_txt2bmp(const std::string &drawing, const std::string &image, const std::string &errors)
{
    // The single quotes keep paths with spaces in one piece when the shell splits the command.
    const std::string cmd = tool + " '" + drawing + "' '" + image + "' 2>'" + errors + "'";
    return run_shell(cmd);
}

uint32_t u16_at(const std::string &b, std::size_t at)
{
    // The bytes are stored low first, so 0x34 0x12 reads as 0x1234. The cast matters because char
    // may be signed: a byte of 0xFF would otherwise widen to -1 and spoil the upper bits.
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

uint32_t u32_at(const std::string &b, std::size_t at)
{
    // u16_at already returns 32 unsigned bits, so the upper half can be shifted by 16 without
    // overflowing a signed int.
    return u16_at(b, at) | u16_at(b, at + 2) << 16;
}

// The fields the firmware reads, parsed here on their own.
struct Bmp {
    // Stays false when the data is too short or lacks the signature; the other fields are then
    // zero and mean nothing.
    bool ok = false;
    uint32_t data_offset, width, height, planes, depth, compression;
    // In the order red, green, blue, alpha. An alpha mask of 0 marks an opaque image.
    uint32_t masks[4];
};

Bmp parse_bmp(const std::string &b)
{
    Bmp m{};
    // The four masks take bytes 54 to 69, so 70 bytes are the least that can be read without
    // running past the end.
    if (b.size() < 70 || b.compare(0, 2, "BM") != 0)
        return m;
    m.ok = true;
    m.data_offset = u32_at(b, 10);
    m.width = u32_at(b, 18);
    m.height = u32_at(b, 22);
    m.planes = u16_at(b, 26);
    m.depth = u16_at(b, 28);
    m.compression = u32_at(b, 30);
    for (int i = 0; i < 4; i++)
        m.masks[i] = u32_at(b, 54 + 4 * i);
    return m;
}

// Pixel (x, y) counted from the top, as drawn.
uint32_t pixel(const std::string &b, const Bmp &m, uint32_t x, uint32_t y)
{
    // Rows are padded to a multiple of four bytes: 3 pixels take 6 bytes and are stored in 8.
    const uint32_t row_bytes = (m.width * 2 + 3) / 4 * 4;
    // The bottom row is stored first, so y = 0 is found at the end of the data.
    return u16_at(b, m.data_offset + (m.height - 1 - y) * row_bytes + 2 * x);
}

// Every committed image, as its path below the data directory.
std::vector<std::string> shipped_images()
{
    std::vector<std::string> images;
    // The iterator gives no fixed order, so callers must not depend on one.
    for (const auto &e : fs::recursive_directory_iterator(data_dir))
        if (e.is_regular_file() && e.path().extension() == ".bmp")
            images.push_back(fs::relative(e.path(), data_dir).string());
    return images;
}

std::string drawing_of(const std::string &image)
{
    // The drawings mirror the layout of the data directory: media/noicon.bmp comes from
    // media/noicon.txt.
    return drawings_dir + "/" + fs::path(image).replace_extension(".txt").string();
}

// Gives each test a temporary directory for the drawing, the image and the error output, which
// share fixed names there. A second drawing replaces the first.
class ImageTool : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so a tool that was not built
    // gives this one message instead of a string of shell errors.
    void SetUp() override { ASSERT_TRUE(fs::exists(tool)) << tool << ": build the txt2bmp target"; }

    std::string write_drawing(const std::vector<std::string> &rows)
    {
        // Each row gets its own newline, so a list without rows makes an empty file, while a list
        // with one empty string makes a file with one empty line.
        std::string text;
        for (const std::string &r : rows)
            text += r + '\n';
        dir.write("drawing.txt", text);
        return path("drawing.txt");
    }
    // With "-" for the image the tool writes it to standard output, and the bytes come back in the
    // result's output.
    ToolRun convert(const std::string &drawing, const std::string &image = "-")
    {
        return run_txt2bmp(drawing, image, path("errors"));
    }
    // Holds the messages of the latest run only, since the redirection starts the file afresh each
    // time.
    std::string errors() const { return read_file(path("errors")); }
    std::string path(const char *name) const { return dir.path() + "/" + name; }

    TempDir dir;
};

TEST_F(ImageTool, EveryShippedImageIsItsDrawingConverted)
{
    const std::vector<std::string> images = shipped_images();
    EXPECT_FALSE(images.empty());
    for (const std::string &image : images) {
        SCOPED_TRACE(image);
        const ToolRun r = convert(drawing_of(image));
        ASSERT_EQ(r.status, 0) << errors();
        // Compared as a plain truth value, so that a mismatch prints the hint and not two binary
        // files.
        EXPECT_TRUE(r.output == read_file(data_dir + "/" + image))
            << image << " is stale: run tools/images/build.sh BUILD_DIR";
    }
    // And no drawing is left without its image.
    const std::set<std::string> shipped(images.begin(), images.end());
    // The pass above starts from the images and cannot see a drawing that was never converted, so
    // this one goes the other way.
    for (const auto &e : fs::recursive_directory_iterator(drawings_dir))
        if (e.path().extension() == ".txt") {
            const std::string rel = fs::relative(e.path(), drawings_dir).string();
            EXPECT_TRUE(shipped.count(fs::path(rel).replace_extension(".bmp").string()))
                << rel << " has no image in filesystem/zuvo10";
        }
}

TEST(ShippedImages, HaveTheSizesTheScreensExpect)
{
    // Model icons fill the 52 x 36 icon box; toggle strips are 8 x 11 icons
    // side by side; the splash leaves room below it for a version line of
    // up to 12 pixels (it is shown only when narrower than 127 and lower
    // than 61 minus the line height). File names fit 8.3.
    for (const std::string &image : shipped_images()) {
        SCOPED_TRACE(image);
        const std::string bytes = read_file(data_dir + "/" + image);
        const Bmp m = parse_bmp(bytes);
        ASSERT_TRUE(m.ok);
        EXPECT_LE(fs::path(image).filename().string().size(), 12u);
        EXPECT_EQ(m.planes, 1u);
        EXPECT_EQ(m.depth, 16u);
        EXPECT_EQ(m.compression, 3u);
        // The size must match exactly, with no bytes missing or trailing. A 52 x 36 icon has 52 *
        // 2 = 104 bytes a row, already a multiple of four, and so 3744 bytes after the offset.
        EXPECT_EQ(bytes.size(), m.data_offset + (m.width * 2 + 3) / 4 * 4 * m.height);
        const std::string dir = fs::path(image).parent_path().string();
        const std::string name = fs::path(image).stem().string();
        if (dir == "modelico" || name == "noicon") {
            EXPECT_EQ(m.width, 52u);
            EXPECT_EQ(m.height, 36u);
        } else if (name.rfind("toggle", 0) == 0) {
            // Strips are recognised by the start of their name, so a further numbered one is
            // checked without a change here.
            EXPECT_EQ(m.height, 11u);
            EXPECT_EQ(m.width % 8, 0u);
            EXPECT_GE(m.width, 8u);
            EXPECT_LE(m.width / 8, 64u) << "six bits number an icon in its strip";
        } else if (name == "splash") {
            EXPECT_LE(m.width, 126u);
            // With 12 pixels kept for the text, the splash can be at most 48 high.
            EXPECT_LT(m.height + 12, 61u);
        } else {
            ADD_FAILURE() << "an image no screen uses";
        }
    }
    // The loop above checks just the images it finds, so a deleted one would pass unnoticed
    // without this list.
    const char *required[] = {"media/splash.bmp",  "media/toggle0.bmp", "media/toggle1.bmp",
                              "media/toggle2.bmp", "media/toggle3.bmp", "media/noicon.bmp",
                              "modelico/heli.bmp", "modelico/plane.bmp", "modelico/multi.bmp"};
    for (const char *name : required)
        EXPECT_TRUE(fs::exists(data_dir + "/" + name)) << name;
}

TEST_F(ImageTool, OpaqueDrawingBecomesRgb565BottomRowFirst)
{
    // An odd width pads each row with two bytes.
    const ToolRun r = convert(write_drawing({"#.#", "..#"}));
    ASSERT_EQ(r.status, 0) << errors();
    const Bmp m = parse_bmp(r.output);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.width, 3u);
    EXPECT_EQ(m.height, 2u);
    EXPECT_EQ(m.planes, 1u);
    EXPECT_EQ(m.depth, 16u);
    EXPECT_EQ(m.compression, 3u);
    EXPECT_EQ(m.masks[0], 0xF800u);
    EXPECT_EQ(m.masks[1], 0x07E0u);
    EXPECT_EQ(m.masks[2], 0x001Fu);
    EXPECT_EQ(m.masks[3], 0u);
    // The pixels must start after the masks, which end at byte 70.
    ASSERT_GE(m.data_offset, 70u);
    // Two rows of 8 bytes each: three pixels of two bytes and the two bytes of padding.
    ASSERT_EQ(r.output.size(), m.data_offset + 2 * 8u);
    EXPECT_EQ(u32_at(r.output, 2), r.output.size()) << "file size";
    // Clear pixels are white, set ones black; the first stored row is the
    // drawing's last.
    const std::string data = r.output.substr(m.data_offset);
    // The length is given because the data holds zero bytes; without it the string would end at
    // the first of them.
    EXPECT_EQ(data, std::string("\xff\xff\xff\xff\x00\x00\x00\x00"
                                "\x00\x00\xff\xff\x00\x00\x00\x00",
                                16));
}

TEST_F(ImageTool, DrawingWithTransparentPixelsBecomesArgb1555)
{
    // A single '-' is enough to switch the whole image to the format with an alpha bit.
    const ToolRun r = convert(write_drawing({"#.-", "-#."}));
    ASSERT_EQ(r.status, 0) << errors();
    const Bmp m = parse_bmp(r.output);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.compression, 3u);
    EXPECT_EQ(m.masks[0], 0x7C00u);
    EXPECT_EQ(m.masks[1], 0x03E0u);
    EXPECT_EQ(m.masks[2], 0x001Fu);
    EXPECT_EQ(m.masks[3], 0x8000u);
    ASSERT_EQ(r.output.size(), m.data_offset + 2 * 8u);
    // Set: opaque and not black; clear: opaque black; transparent: alpha 0.
    const uint32_t expected[2][3] = {{0xFFFF, 0x8000, 0x0000}, {0x0000, 0xFFFF, 0x8000}};
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 3; x++)
            EXPECT_EQ(pixel(r.output, m, x, y), expected[y][x]) << x << "," << y;
}

TEST_F(ImageTool, WritesTheImageFileAndNothingElse)
{
    const std::string drawing = write_drawing({"##", ".."});
    const std::string image = path("out.bmp");
    ASSERT_EQ(convert(drawing, image).status, 0) << errors();
    // The same drawing is converted twice, once to a file and once to standard output, and both
    // ways must give the same bytes.
    EXPECT_EQ(read_file(image), convert(drawing).output);
    EXPECT_FALSE(fs::exists(image + ".tmp"));
}

TEST_F(ImageTool, RefusesDrawingsItCannotConvert)
{
    // The messages count lines and columns from 1. Only the part after the file's path is
    // compared, since the temporary directory differs from run to run. A drawing without rows has
    // no line to name.
    const struct {
        const char *name;
        std::vector<std::string> rows;
        const char *message;
    } cases[] = {
        {"ragged row", {"###", "##", "###"}, ":2: row is 2 pixels wide, expected 3"},
        {"stray character", {"#.#", "#x#"}, ":2: column 2: expected '#', '.' or '-', found 'x'"},
        {"space", {"# #"}, ":1: column 2: expected"},
        {"empty first row", {"", "##"}, ":1: empty row"},
        {"blank line inside", {"##", "", "##"}, ":2: row is 0 pixels wide, expected 2"},
        {"no rows", {}, ": no rows"},
        {"wider than the firmware reads", {std::string(511, '.')}, ":1: row is 511 pixels wide, at most 510"},
    };
    // The cases share one target path, so a file wrongly left by one of them would also show up in
    // those that follow.
    const std::string image = path("out.bmp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = convert(write_drawing(c.rows), image);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(errors().find(c.message), std::string::npos) << errors();
        EXPECT_FALSE(fs::exists(image));
        EXPECT_FALSE(fs::exists(image + ".tmp"));
    }
    // This drawing is never written, so opening it has to fail.
    const ToolRun missing = convert(path("none.txt"), image);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(errors().find("none.txt: cannot open"), std::string::npos) << errors();
}

// The firmware's own reader shows the pictures as drawn.
class ShippedImageOnLcd : public Headless {};

// Cuts columns x to x + w - 1 out of each row and ends each with a newline, to match the text read
// back from the screen.
std::string picture_of(const std::vector<std::string> &rows, std::size_t x, std::size_t w)
{
    std::string text;
    for (const std::string &r : rows)
        text += r.substr(x, w) + '\n';
    return text;
}

TEST_F(ShippedImageOnLcd, NoIconDrawsAsItsDrawing)
{
    LCD_Clear(0);
    const std::string image = data_dir + "/media/noicon.bmp";
    // Drawn away from the corner, so that a reader which ignored the position would be caught.
    LCD_DrawImageFromFile(40, 20, image.c_str());
    const std::vector<std::string> rows = lines(read_file(drawings_dir + "/media/noicon.txt"));
    EXPECT_EQ(lcd_picture(40, 20, 52, 36), picture_of(rows, 0, 52));
}

TEST_F(ShippedImageOnLcd, ToggleIconIsItsWindowOfTheStrip)
{
    LCD_Clear(0);
    const std::string image = data_dir + "/media/toggle2.bmp";
    // The window starts 24 pixels into the strip, which is icon 3 counted from 0. The drawing is
    // cut at the same columns, 24 to 31, for comparison.
    LCD_DrawWindowedImageFromFile(100, 3, image.c_str(), 8, 11, 8 * 3, 0);
    const std::vector<std::string> rows = lines(read_file(drawings_dir + "/media/toggle2.txt"));
    EXPECT_EQ(lcd_picture(100, 3, 8, 11), picture_of(rows, 8 * 3, 8));
}

}  // namespace
