/*
 * Builds font files in memory: a height byte, the ranges as 16-bit pairs closed by a zero pair, a
 * table of 24-bit offsets, then the glyph columns. block_font() draws the pictures for 32...126
 * and leaves the file format to font_file(). Mismatched input throws, so a badly written picture
 * fails in the test that wrote it.
 */
#include "font_fixture.h"

#include <stdexcept>

namespace {

// Low byte first: 0x1234 is appended as 0x34, 0x12.
void put16(std::string &out, unsigned v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

void put24(std::string &out, unsigned v)
{
    put16(out, v & 0xffff);
    out += static_cast<char>(v >> 16 & 0xff);
}

std::vector<std::string> rows_of(const GlyphPicture &glyph)
{
    std::vector<std::string> rows;
    std::size_t start = 0;
    // The last row needs no '\n', and a '\n' at the very end adds no empty row. An empty picture
    // gives no rows at all.
    while (start < glyph.size()) {
        std::size_t end = glyph.find('\n', start);
        if (end == std::string::npos)
            end = glyph.size();
        rows.push_back(glyph.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// Column by column, ceil(height / 8) bytes each, row 8k + j in bit j of
// byte k.
std::string glyph_bytes(u8 height, const GlyphPicture &glyph)
{
    const std::vector<std::string> rows = rows_of(glyph);
    if (rows.empty())
        return "";
    if (rows.size() != height)
        throw std::invalid_argument("glyph height differs from the font's");
    // The first row sets the width; at() below throws when a later row is shorter.
    const std::size_t width = rows[0].size();
    const unsigned per_column = (height + 7u) / 8u;
    std::string out;
    for (std::size_t col = 0; col < width; ++col) {
        for (unsigned k = 0; k < per_column; ++k) {
            unsigned byte = 0;
            // A height of 10 takes two bytes per column, the second holding rows 8 and 9 in bits 0
            // and 1, the rest clear.
            for (unsigned j = 0; j < 8 && 8 * k + j < height; ++j) {
                if (rows[8 * k + j].at(col) == '#')
                    byte |= 1u << j;
            }
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace

std::string font_file(u8 height, const std::vector<std::pair<u16, u16>> &ranges,
                      const std::vector<GlyphPicture> &glyphs)
{
    std::string out(1, static_cast<char>(height));
    std::size_t chars = 0;
    for (auto [first, last] : ranges) {
        put16(out, first);
        put16(out, last);
        // Both ends belong to the range, so 32...126 counts 95 code points.
        chars += last - first + 1u;
    }
    put16(out, 0);
    put16(out, 0);
    if (glyphs.size() != chars)
        throw std::invalid_argument("one glyph per code point of the ranges");
    std::string data;
    std::vector<unsigned> offsets;
    // Offsets count from the start of the file. One range of 95 characters gives 9 + 3 * 96 = 297
    // as the first.
    const std::size_t data_start = out.size() + 3 * (chars + 1);
    for (const GlyphPicture &g : glyphs) {
        offsets.push_back(static_cast<unsigned>(data_start + data.size()));
        data += glyph_bytes(height, g);
    }
    // One offset more than there are glyphs marks where the last one ends; a glyph of width 0 has
    // the same offset as its successor.
    offsets.push_back(static_cast<unsigned>(data_start + data.size()));
    for (unsigned o : offsets)
        put24(out, o);
    return out + data;
}

std::string block_font(u8 height, u8 width, const std::vector<std::pair<u32, GlyphPicture>> &special)
{
    std::string row(width, '.');
    if (width)
        row[0] = '#';
    GlyphPicture plain;
    for (u8 r = 0; r < height; ++r)
        plain += row + (r + 1 < height ? "\n" : "");
    std::vector<GlyphPicture> glyphs;
    for (u32 c = 32; c <= 126; ++c) {
        GlyphPicture g = plain;
        // There is no break, so the last entry wins when a code is listed twice.
        for (const auto &[code, picture] : special) {
            if (code == c)
                g = picture;
        }
        glyphs.push_back(g);
    }
    return font_file(height, {{32, 126}}, glyphs);
}
