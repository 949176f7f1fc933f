// Committed assets and the tools that make them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "screen/128x64x1/usb_logo.h"

namespace {

namespace fs = std::filesystem;

constexpr int LOGO_WIDTH = 119;
constexpr int LOGO_HEIGHT = 53;
// Run bytes only: six header bytes come before them, so the whole array is 185 bytes. A run byte
// holds at most 127 pixels, in its low seven bits.
constexpr int LOGO_RUNS = 179;

const std::string source_dir = ZUVO_SOURCE_DIR;
const std::string logo_picture = source_dir + "/tools/usb_logo.txt";
const std::string logo_header = source_dir + "/src/screen/128x64x1/usb_logo.h";

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun {
    int status;          // exit status, -1 when it did not exit normally
    std::string output;  // standard output and standard error
};

ToolRun run_rle_logo(const std::string &picture, const std::string &header)
{
    // The quotes keep spaces in a path from splitting the argument. 2>&1 sends error messages down
    // the same pipe, where the tests look for them; with "-" as the header path the generated text
    // arrives there too.
    const std::string cmd =
        std::string(ZUVO_TOOLS_DIR) + "/rle_logo '" + picture + "' '" + header + "' 2>&1";
    ToolRun r{-1, {}};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    // Drains the pipe to its end before pclose, so the tool is not cut off with output unread. The
    // length is passed because fread adds no terminator.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int status = pclose(p);
    if (status != -1 && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    return r;
}

// The array's bytes as written in a generated header.
std::vector<int> header_bytes(const std::string &text)
{
    std::vector<int> bytes;
    // Starting at the brace leaves out any 0x in the text above the array; without a brace the
    // result is empty. Values must be written with two digits: 0x77 gives 119.
    std::size_t at = text.find('{');
    while (at != std::string::npos && (at = text.find("0x", at)) != std::string::npos) {
        bytes.push_back(std::stoi(text.substr(at + 2, 2), nullptr, 16));
        at += 4;
    }
    return bytes;
}

// Decodes a logo (width, height, count, runs) into rows of '#' and '.'.
template <typename Bytes>
std::vector<std::string> decode_logo(const Bytes &b)
{
    // The width is stored high byte first: 0x00, 0x77 is 119. The height and count fields are not
    // used, so a wrong value there does not show in the rows.
    const int w = b[0] << 8 | b[1];
    std::string pixels;
    // Bit 7 is the colour and the low seven bits the length: 0x85 is five '#'. Runs may cross row
    // ends, so rows are cut only after everything is expanded.
    for (std::size_t i = 6; i < std::size(b); i++)
        pixels.append(b[i] & 0x7f, (b[i] & 0x80) ? '#' : '.');
    std::vector<std::string> rows;
    // A zero width would keep the loop from advancing. Leftover pixels make a shorter last row, so
    // a wrong total shows up when rows are compared.
    for (std::size_t at = 0; w > 0 && at < pixels.size(); at += w)
        rows.push_back(pixels.substr(at, w));
    return rows;
}

std::vector<std::string> picture_rows(const std::string &text)
{
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    return rows;
}

class RleLogoTool : public ::testing::Test {
protected:
    std::string write_picture(const std::vector<std::string> &rows)
    {
        std::string text;
        for (const std::string &r : rows)
            text += r + '\n';
        dir.write("picture.txt", text);
        return dir.path() + "/picture.txt";
    }
    std::string path(const char *name) const { return dir.path() + "/" + name; }

    TempDir dir;
};

std::vector<std::string> blank_picture()
{
    return std::vector<std::string>(LOGO_HEIGHT, std::string(LOGO_WIDTH, '.'));
}

// A picture whose shortest encoding has `runs` bytes: isolated pixels, each
// costing two runs, and a set last pixel costing one.
std::vector<std::string> picture_with_runs(int runs)
{
    std::vector<std::string> rows = blank_picture();
    // The leading unset run counts as one. The 53 middle pixels bring the count to 107 and leave
    // gaps of 118, short enough that no run passes 127 and needs a split. For 179 runs, 36 more
    // pixels add the missing 72. For 180, the last pixel first takes the count to 108, and the
    // same 36 follow.
    int count = 1;
    for (auto &row : rows) {
        row[60] = '#';
        count += 2;
    }
    if ((runs - count) % 2) {
        rows.back().back() = '#';
        count += 1;
    }
    for (auto &row : rows)
        for (int x = 5; x < 55 && count < runs; x += 10) {
            row[x] = '#';
            count += 2;
        }
    return rows;
}

TEST(UsbLogo, GeneratorReproducesTheCommittedHeader)
{
    const ToolRun r = run_rle_logo(logo_picture, "-");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, read_file(logo_header))
        << "src/screen/128x64x1/usb_logo.h is stale: regenerate it with tools/rle_logo";
}

TEST(UsbLogo, HeaderDecodesToTheDrawing)
{
    EXPECT_EQ(usb_logo[0] << 8 | usb_logo[1], LOGO_WIDTH);
    EXPECT_EQ(usb_logo[2] << 8 | usb_logo[3], LOGO_HEIGHT);
    EXPECT_EQ(usb_logo[4] << 8 | usb_logo[5], LOGO_RUNS);
    ASSERT_EQ(sizeof(usb_logo), 6u + LOGO_RUNS);
    // Decoding passes over a run of length zero without a trace, so comparing the drawing would
    // not reveal one.
    for (std::size_t i = 6; i < sizeof(usb_logo); i++)
        EXPECT_NE(usb_logo[i] & 0x7f, 0) << "empty run at byte " << i;
    EXPECT_EQ(decode_logo(usb_logo), picture_rows(read_file(logo_picture)));
}

// The blank picture's 6307 pixels fill 49 runs of 127 and one of 84; 129 splits bring those 50 to
// 179. Decoding must give back the same rows either way.
TEST_F(RleLogoTool, PadsShortEncodingsToExactlyTheRunCount)
{
    // A blank picture needs 50 runs, so most are made by splitting; the
    // sparse one needs exactly the count and must come out unsplit.
    const std::vector<std::string> pictures[] = {blank_picture(), picture_with_runs(LOGO_RUNS)};
    for (const auto &rows : pictures) {
        const ToolRun r = run_rle_logo(write_picture(rows), "-");
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<int> bytes = header_bytes(r.output);
        ASSERT_EQ(bytes.size(), 6u + LOGO_RUNS);
        EXPECT_EQ(bytes[4] << 8 | bytes[5], LOGO_RUNS);
        for (std::size_t i = 6; i < bytes.size(); i++)
            EXPECT_NE(bytes[i] & 0x7f, 0) << "empty run at byte " << i;
        EXPECT_EQ(decode_logo(bytes), rows);
    }
}

TEST_F(RleLogoTool, WritesTheHeaderFile)
{
    const std::string header = path("logo.h");
    const ToolRun r = run_rle_logo(write_picture(blank_picture()), header);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string text = read_file(header);
    EXPECT_NE(text.find("Generated by tools/rle_logo from tools/usb_logo.txt"), std::string::npos)
        << text;
    EXPECT_EQ(header_bytes(text).size(), 6u + LOGO_RUNS);
    // Two entries mean the tool left no temporary file beside its output.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "only the picture and the header";
}

TEST_F(RleLogoTool, RefusesPicturesThatDoNotFit)
{
    std::vector<std::string> narrow = blank_picture();
    narrow[7].pop_back();
    std::vector<std::string> short_picture = blank_picture();
    short_picture.pop_back();
    std::vector<std::string> tall = blank_picture();
    tall.push_back(tall.front());
    std::vector<std::string> stray = blank_picture();
    stray[3][9] = 'x';
    const struct {
        const char *name;
        std::vector<std::string> rows;
        const char *message;
    } cases[] = {
        {"narrow row", narrow, ":8: row is 118 pixels wide, expected 119"},
        {"too few rows", short_picture, ": 52 rows, expected 53"},
        {"too many rows", tall, ":54: more than 53 rows"},
        {"stray character", stray, ":4: column 10: expected '#' or '.', found 'x'"},
        {"one run too many", picture_with_runs(LOGO_RUNS + 1),
         ": the drawing needs 180 run bytes, at most 179 fit"},
    };
    const std::string header = path("logo.h");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = run_rle_logo(write_picture(c.rows), header);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(header));
    }
}

}  // namespace
