/*
 * Assembles an uncompressed BMP as a string: header fields low byte first, then the pixel rows
 * from the bottom up.
 */
#include "image_fixture.h"

namespace {

void put16(std::string &out, unsigned v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

void put32(std::string &out, unsigned v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

std::string plain_bmp(const std::vector<std::string> &picture)
{
    const auto w = static_cast<unsigned>(picture.at(0).size());
    const auto h = static_cast<unsigned>(picture.size());
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 6 bytes and become 8.
    const unsigned row_bytes = (w * 2 + 3) / 4 * 4;
    constexpr unsigned DATA = 70;  // the reader looks at 70 header bytes
    std::string out = "BM";
    put32(out, DATA + row_bytes * h);
    put32(out, 0);
    put32(out, DATA);
    put32(out, 40);
    put32(out, w);
    put32(out, h);
    put16(out, 1);
    put16(out, 16);
    put32(out, 0);
    put32(out, row_bytes * h);
    // The fields above fill 38 bytes; zeros make up the rest of the header.
    out.resize(DATA, '\0');
    // Testing before decrementing lets the unsigned index reach row 0 and stop without wrapping.
    for (unsigned r = h; r-- > 0;) {
        std::string row;
        for (char c : picture[r])
            put16(row, c == '#' ? 0 : 0x7FFF);
        row.resize(row_bytes, '\0');
        out += row;
    }
    return out;
}
