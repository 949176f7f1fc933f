/*
 * Writes the emulated LCD to picture files in a temporary directory and reads them back to compare
 * them with the LCD pixel by pixel. PBM files are unpacked by hand and PNG files go through
 * libpng, so the checks do not rest on the writer's own code. The fixture draws a few points that
 * would show a swapped axis or a wrong bit order. Counting the directory's entries shows that a
 * write leaves no temporary file behind, whether it succeeds or fails.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/lcd_file.h"

namespace {

namespace fs = std::filesystem;

struct Point {
    unsigned x, y;
};
// Corners and neighbours across a PBM byte boundary (7 | 8).
constexpr Point set_points[] = {{0, 0}, {127, 0}, {0, 63}, {127, 63}, {7, 20}, {8, 21}, {64, 32}};

class LcdFile : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        LCD_Clear(0);
        for (const Point &p : set_points)
            LCD_DrawPixelXY(p.x, p.y, 0xffff);
        LCD_DrawStop();
    }

    std::string path(const char *name) const { return dir.path() + "/" + name; }
    // Counts the direct entries, subdirectories included, without going into them.
    long files_in_dir() const
    {
        return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    }

    TempDir dir;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which then fails the caller's comparison.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pixels of a P4 file with the LCD's size, or empty when it is not one.
std::vector<bool> read_pbm(const std::string &path)
{
    const std::string data = read_file(path);
    const std::string head = "P4\n128 64\n";
    // The header is 10 bytes and a row 128 / 8 = 16 bytes, so a complete file has 10 + 1024 bytes;
    // a longer or shorter one is refused, which also keeps the indexing below in range.
    if (data.size() != head.size() + 16 * 64 || data.compare(0, head.size(), head) != 0)
        return {};
    std::vector<bool> pixels;
    // The leftmost pixel is the top bit of its byte: on row 20, x = 7 is mask 0x01 of byte 320 and
    // x = 8 is mask 0x80 of byte 321.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            pixels.push_back(data[head.size() + y * 16 + x / 8] & (0x80 >> (x % 8)));
    return pixels;
}

// Row by row like the PBM reader, so the two vectors compare directly and y * 128 + x finds a
// pixel in both.
std::vector<bool> lcd_pixels()
{
    std::vector<bool> pixels;
    for (unsigned y = 0; y < LCD_HEIGHT; y++)
        for (unsigned x = 0; x < LCD_WIDTH; x++)
            pixels.push_back(EMU_LcdPixel(x, y));
    return pixels;
}

struct PngPicture {
    // Both stay 0 when reading fails, so the size check in a test also catches an unreadable file.
    unsigned width = 0, height = 0;
    std::vector<png_byte> grey;  // one byte a pixel
};

PngPicture read_png(const std::string &path)
{
    PngPicture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pic;
    // The format has to be chosen before the buffer is sized, as PNG_IMAGE_SIZE depends on it;
    // grey gives one byte a pixel.
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
        return pic;
    pic.width = image.width;
    pic.height = image.height;
    pic.grey = std::move(buffer);
    return pic;
}

TEST_F(LcdFile, PbmHoldsEveryPixel)
{
    ASSERT_EQ(EMU_WriteLcdFile(path("lcd.pbm").c_str()), 1);
    const std::vector<bool> pixels = read_pbm(path("lcd.pbm"));
    ASSERT_FALSE(pixels.empty()) << "not a 128x64 P4 file";
    EXPECT_EQ(pixels, lcd_pixels());
    for (const Point &p : set_points)
        EXPECT_TRUE(pixels[p.y * 128 + p.x]) << p.x << "," << p.y;
    // The right-hand neighbour of the set point (7, 20), in the next byte of the file.
    EXPECT_FALSE(pixels[20 * 128 + 8]);
    EXPECT_EQ(files_in_dir(), 1) << "the temporary file is gone";
}

TEST_F(LcdFile, ScaledPngMakesEveryPixelASquare)
{
    ASSERT_EQ(EMU_WriteLcdFile(path("big.png").c_str(), 3), 1);
    const PngPicture pic = read_png(path("big.png"));
    ASSERT_EQ(pic.width, 384u);
    ASSERT_EQ(pic.height, 192u);
    // Dividing by 3 leads from the file back to the LCD: columns 3 to 5 all belong to LCD column
    // 1. The ASSERT stops at the first wrong pixel instead of reporting up to 73728 of them.
    for (unsigned y = 0; y < 192; y++)
        for (unsigned x = 0; x < 384; x++)
            ASSERT_EQ(pic.grey[y * 384 + x], EMU_LcdPixel(x / 3, y / 3) ? 0 : 170) << x << "," << y;
    // Scales below 1 or above the maximum are refused before a file appears, so the count remains
    // at the one good picture.
    for (const int bad : {0, -1, LCD_FILE_MAX_SCALE + 1})
        EXPECT_EQ(EMU_WriteLcdFile(path("bad.png").c_str(), bad), 0) << bad;
    EXPECT_EQ(files_in_dir(), 1);
}

// Without a scale argument one LCD pixel is one picture pixel; set pixels are 0 and clear ones
// 170.
TEST_F(LcdFile, PngIsBlackOnGrey)
{
    ASSERT_EQ(EMU_WriteLcdFile(path("lcd.png").c_str()), 1);
    const PngPicture pic = read_png(path("lcd.png"));
    ASSERT_EQ(pic.width, 128u);
    ASSERT_EQ(pic.height, 64u);
    for (unsigned y = 0; y < 64; y++)
        for (unsigned x = 0; x < 128; x++)
            ASSERT_EQ(pic.grey[y * 128 + x], EMU_LcdPixel(x, y) ? 0 : 170) << x << "," << y;
    EXPECT_EQ(pic.grey[63 * 128 + 127], 0);
    EXPECT_EQ(pic.grey[1 * 128 + 1], 170);
    EXPECT_EQ(files_in_dir(), 1) << "the temporary file is gone";
}

// Only the last extension counts, in either case, and a name without a dot has none, even if it is
// "pbm". Everything that is not .pbm becomes a PNG.
TEST_F(LcdFile, FormatFollowsTheExtension)
{
    const struct {
        const char *name;
        const char *magic;
    } cases[] = {
        {"a.pbm", "P4\n"},          {"b.PBM", "P4\n"},      {"c.png", "\x89PNG"},
        {"d", "\x89PNG"},           {"pbm", "\x89PNG"},     {"e.pbm.png", "\x89PNG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(EMU_WriteLcdFile(path(c.name).c_str()), 1);
        EXPECT_EQ(read_file(path(c.name)).substr(0, std::strlen(c.magic)), c.magic);
    }
}

TEST_F(LcdFile, ReplacesAnOlderPicture)
{
    const std::string file = path("lcd.pbm");
    ASSERT_EQ(EMU_WriteLcdFile(file.c_str()), 1);
    LCD_Clear(0);
    LCD_DrawPixelXY(30, 40, 1);
    ASSERT_EQ(EMU_WriteLcdFile(file.c_str()), 1);
    const std::vector<bool> pixels = read_pbm(file);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels, lcd_pixels());
    EXPECT_TRUE(pixels[40 * 128 + 30]);
    // The corner was set in the first picture, so finding it clear shows that the old contents are
    // gone.
    EXPECT_FALSE(pixels[0]);
    EXPECT_EQ(files_in_dir(), 1);
}

// errno is reset before each call, so that a value left by an earlier failure cannot satisfy the
// check.
TEST_F(LcdFile, FailureKeepsErrnoAndLeavesNothing)
{
    errno = 0;
    EXPECT_EQ(EMU_WriteLcdFile(path("missing/lcd.png").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(EMU_WriteLcdFile(nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(EMU_WriteLcdFile(""), 0);
    EXPECT_EQ(errno, EINVAL);
    // A directory in the way: the rename fails and the temporary file goes.
    dir.mkdir("taken.pbm/inside");
    // A directory that is not empty cannot be replaced by a rename. The error code may differ
    // between systems, so any value but 0 will do.
    errno = 0;
    EXPECT_EQ(EMU_WriteLcdFile(path("taken.pbm").c_str()), 0);
    EXPECT_NE(errno, 0);
    EXPECT_EQ(files_in_dir(), 1) << "only the directory";
}

}  // namespace
