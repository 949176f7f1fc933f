// Turns a text drawing into the 16-bit BMP the firmware draws from.
//
//   txt2bmp tools/images/media/noicon.txt filesystem/zuvo10/media/noicon.bmp
//   txt2bmp DRAWING.txt -        (image to standard output)
//
// The drawing is rows of equal width, one character per pixel, as in
// tools/usb_logo.txt: '#' set (dark), '.' clear. A drawing that also holds
// '-' (transparent) becomes an ARGB 1-5-5-5 image, any other an RGB 5-6-5
// one. tools/images/README.md describes the format.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tool_io.h"

namespace {

// The firmware reads a row into a buffer of 510 pixels.
constexpr unsigned MAX_WIDTH = 510;
constexpr unsigned MAX_HEIGHT = 4096;

constexpr char SET = '#';
constexpr char CLEAR = '.';
constexpr char TRANSPARENT = '-';

// A BITMAPV4HEADER: its colour masks sit at file offsets 54..69, where the
// firmware looks for them, and ordinary viewers know it.
constexpr unsigned FILE_HEADER = 14;
constexpr unsigned INFO_HEADER = 108;
constexpr unsigned DATA_OFFSET = FILE_HEADER + INFO_HEADER;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t LCS_SRGB = 0x73524742;
constexpr uint32_t PIXELS_PER_METRE = 2835;  // 72 dpi

struct Masks {
    uint32_t red, green, blue, alpha;
};
constexpr Masks RGB565{0xF800, 0x07E0, 0x001F, 0};
constexpr Masks ARGB1555{0x7C00, 0x03E0, 0x001F, 0x8000};

// Opaque images: the firmware clears a pixel whose components are all in
// their upper half (white) and sets any other (black).
constexpr uint16_t OPAQUE_SET = 0x0000;
constexpr uint16_t OPAQUE_CLEAR = 0xFFFF;
// Transparent images: bit 15 opaque; an opaque pixel that is not black sets.
constexpr uint16_t ALPHA_SET = 0xFFFF;
constexpr uint16_t ALPHA_CLEAR = 0x8000;
constexpr uint16_t ALPHA_NONE = 0x0000;

struct Drawing {
    unsigned width = 0;
    std::vector<std::string> rows;
    bool transparent = false;
};

bool check_row(const std::string &where, const std::string &line, Drawing &d)
{
    if (d.rows.empty()) {
        if (line.empty())
            return tool::fail(where + "empty row");
        if (line.size() > MAX_WIDTH)
            return tool::fail(where + "row is " + std::to_string(line.size()) + " pixels wide, at most " +
                        std::to_string(MAX_WIDTH));
        d.width = static_cast<unsigned>(line.size());
    } else if (line.size() != d.width) {
        return tool::fail(where + "row is " + std::to_string(line.size()) + " pixels wide, expected " +
                    std::to_string(d.width));
    }
    for (size_t x = 0; x < line.size(); x++) {
        const char c = line[x];
        if (c == TRANSPARENT)
            d.transparent = true;
        else if (c != SET && c != CLEAR)
            return tool::fail(where + "column " + std::to_string(x + 1) +
                        ": expected '#', '.' or '-', found '" + c + "'");
    }
    return true;
}

bool read_drawing(const char *path, Drawing &d)
{
    std::ifstream in(path);
    if (!in)
        return tool::fail(std::string(path) + ": cannot open: " + std::strerror(errno));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = std::string(path) + ":" + std::to_string(d.rows.size() + 1) + ": ";
        if (d.rows.size() == MAX_HEIGHT)
            return tool::fail(where + "more than " + std::to_string(MAX_HEIGHT) + " rows");
        if (!check_row(where, line, d))
            return false;
        d.rows.push_back(line);
    }
    if (d.rows.empty())
        return tool::fail(std::string(path) + ": no rows");
    return true;
}

void put16(std::string &out, uint32_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

uint16_t pixel_value(char c, bool transparent)
{
    if (transparent)
        return c == SET ? ALPHA_SET : c == CLEAR ? ALPHA_CLEAR : ALPHA_NONE;
    return c == SET ? OPAQUE_SET : OPAQUE_CLEAR;
}

std::string bmp_bytes(const Drawing &d)
{
    const uint32_t height = static_cast<uint32_t>(d.rows.size());
    const uint32_t row_bytes = (d.width * 2 + 3) / 4 * 4;
    const uint32_t data_size = row_bytes * height;
    const Masks &m = d.transparent ? ARGB1555 : RGB565;
    std::string out;
    out += "BM";
    put32(out, DATA_OFFSET + data_size);
    put32(out, 0);  // reserved
    put32(out, DATA_OFFSET);
    put32(out, INFO_HEADER);
    put32(out, d.width);
    put32(out, height);  // positive: bottom row first
    put16(out, 1);       // planes
    put16(out, 16);      // bits per pixel
    put32(out, BI_BITFIELDS);
    put32(out, data_size);
    put32(out, PIXELS_PER_METRE);
    put32(out, PIXELS_PER_METRE);
    put32(out, 0);  // palette colours
    put32(out, 0);  // important colours
    put32(out, m.red);
    put32(out, m.green);
    put32(out, m.blue);
    put32(out, m.alpha);
    put32(out, LCS_SRGB);
    out.append(36 + 12, '\0');  // end points and gammas, unused with sRGB
    for (auto row = d.rows.rbegin(); row != d.rows.rend(); ++row) {
        for (char c : *row)
            put16(out, pixel_value(c, d.transparent));
        out.append(row_bytes - d.width * 2, '\0');
    }
    return out;
}

// Writes beside the target and renames, so a failed run never leaves a
// half-written image.
bool run(const char *in_path, const char *out_path)
{
    Drawing d;
    if (!read_drawing(in_path, d))
        return false;
    return tool::write_output(out_path, bmp_bytes(d));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: txt2bmp DRAWING.txt IMAGE.bmp|-\n";
        return 2;
    }
    if (!run(argv[1], argv[2])) {
        std::cerr << "txt2bmp: " << tool::error_text << "\n";
        return 1;
    }
    return 0;
}
