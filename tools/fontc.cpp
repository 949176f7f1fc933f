// Compiles bitmap fonts into the firmware's ".fon" files.
//
//   fontc [options] SOURCE... -o OUT.fon      (OUT "-" writes to standard output)
//
// A SOURCE is a BDF file (name ending in ".bdf") or a text drawing (any
// other name, format below). Glyphs of later sources replace those of
// earlier ones, so a drawing can patch a few characters of a BDF font; all
// sources must have the same height.
//
// Options (they apply to every source):
//   --keep LIST         code points to keep, e.g. 32-126,160-255 (default:
//                       every glyph of the sources)
//   --proportional      BDF glyphs lose their blank columns on both sides
//   --mono LIST         in proportional mode these code points (typically
//                       0-9) keep a common width: only the columns blank in
//                       all of them are dropped
//   --space N           proportional width of a blank glyph (default: half
//                       the cell width, rounded up)
//   --bold              every glyph is drawn once more one column to the right
//
// Text drawing:
//   # a comment line (also allowed between glyphs)
//   height N
//   U+0041            one header per code point (hexadecimal), any text may follow
//   .#.               then N rows of '#' (set) and '.' (clear), all equally
//   #.#               wide; the width of the rows is the glyph's width, and a
//   ...               glyph of width 0 is written as N rows of "-"
//
// BDF: the cell is FONT_ASCENT + FONT_DESCENT rows high (FONTBOUNDINGBOX when
// those are missing) and DWIDTH columns wide; each bitmap is placed on it by
// its BBX offsets, pixels outside the cell are dropped.
//
// Output (little-endian): the height byte; the ranges {first, last} as u16
// pairs, contiguous runs of the kept code points, at most 20, then {0, 0};
// one 24-bit offset per character plus the end offset; the glyphs column by
// column, ceil(height / 8) bytes per column, bit 0 the top row.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_io.h"

namespace {

// Limits that encode() checks once all sources are merged, apart from the height, which
// set_height() checks as each source states its own.
constexpr unsigned MAX_RANGES = 20;
// Caps width times bytes per column, so the widest glyph depends on the height: 12 rows take 2
// bytes a column and allow 40 columns, 32 rows take 4 and allow 20.
constexpr unsigned MAX_GLYPH_BYTES = 80;
constexpr unsigned MAX_HEIGHT = 32;
constexpr unsigned MAX_CODE_POINT = 0xffff;
constexpr unsigned MAX_OFFSET = 0xffffff;

// Rows of pixels, top first; every row is `width` long.
struct Glyph {
    // Has to agree with the length of the rows, so code that changes one changes the other. It is
    // kept apart because loops here use it as their bound.
    unsigned width = 0;
    std::vector<std::vector<bool>> rows;
};

// Height 0 means that no source has set it yet. The map keeps code points in ascending order,
// which encode() relies on to form ranges and to lay the glyphs out in the same order as their
// offsets.
struct Font {
    unsigned height = 0;
    std::map<unsigned, Glyph> glyphs;
};

struct Options {
    // Empty optional means that --keep was not given and nothing is filtered; a set that is
    // present makes each code point in it mandatory.
    std::optional<std::set<unsigned>> keep;
    std::set<unsigned> mono;
    bool proportional = false;
    bool bold = false;
    std::optional<unsigned> space;
    std::vector<std::string> sources;
    std::string output;
};

// Accepts text only if all of it is a number no larger than `limit`; `out` is left alone on
// failure. The empty string is refused first because strtoul would return 0 for it without an
// error.
bool parse_number(const std::string &text, int base, unsigned long limit, unsigned &out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so a stale value would look
    // like a failure.
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, base);
    // *end catches trailing text such as "12x". The sign is tested by hand because strtoul accepts
    // "-1" and returns it wrapped to a large value.
    if (errno || *end || text[0] == '-' || text[0] == '+' || v > limit)
        return false;
    out = static_cast<unsigned>(v);
    return true;
}

// Adds to `out` without clearing it, so repeated calls accumulate. "48-50,65" inserts 48, 49, 50
// and 65; a reversed range such as "50-48" is refused.
bool parse_list(const std::string &text, std::set<unsigned> &out)
{
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // Without a dash the item is a single code point, handled as a range of one. An item
        // starting with a dash leaves an empty first number, which parse_number() rejects.
        const std::size_t dash = item.find('-');
        unsigned first, last;
        if (dash == std::string::npos) {
            if (!parse_number(item, 10, MAX_CODE_POINT, first))
                return tool::fail("bad code point list: " + text);
            last = first;
        } else if (!parse_number(item.substr(0, dash), 10, MAX_CODE_POINT, first) ||
                   !parse_number(item.substr(dash + 1), 10, MAX_CODE_POINT, last) || last < first) {
            return tool::fail("bad code point list: " + text);
        }
        for (unsigned c = first; c <= last; c++)
            out.insert(c);
    }
    return true;
}

// Splits at any run of white space, so no word in the result is empty and callers may read
// words[0][0] once they know the list is not empty.
std::vector<std::string> split_words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool read_lines(const std::string &path, std::vector<std::string> &lines)
{
    std::ifstream in(path);
    if (!in)
        return tool::fail(path + ": cannot open: " + std::strerror(errno));
    for (std::string line; std::getline(in, line);) {
        // Files with CRLF line ends would otherwise carry a '\r' that counts as one more pixel in
        // a drawn row.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// Both readers pass through here. build() seeds a new source's Font with the height reached so
// far, so the comparison below also works across files, while 0 lets the first source choose.
bool set_height(Font &font, unsigned height, const std::string &where)
{
    if (height == 0 || height > MAX_HEIGHT)
        return tool::fail(where + "height must be 1..." + std::to_string(MAX_HEIGHT));
    if (font.height && font.height != height)
        return tool::fail(where + "height " + std::to_string(height) + " differs from " +
                    std::to_string(font.height) + " of the earlier sources");
    font.height = height;
    return true;
}

// One drawn glyph: `height` rows starting at lines[at].
bool read_drawn_glyph(const std::vector<std::string> &lines, std::size_t at, unsigned height,
                      const std::string &path, Glyph &g)
{
    // Rows are taken by position and not by content, so a row beginning with '#' is pixels here,
    // although read_drawing() would skip such a line as a comment.
    for (unsigned r = 0; r < height; r++) {
        const std::string where = path + ":" + std::to_string(at + r + 1) + ": ";
        if (at + r >= lines.size())
            return tool::fail(where + "the glyph needs " + std::to_string(height) + " rows");
        const std::string &row = lines[at + r];
        // "-" stands for a row without pixels, since an empty line would be hard to see in a
        // drawing. It must be recognised before the pixel loop, which accepts no '-'.
        const bool empty = row == "-";
        const unsigned width = empty ? 0 : static_cast<unsigned>(row.size());
        // The first row decides the width and the later ones are held to it, which gives the equal
        // row lengths the rest of the program indexes by.
        if (r == 0)
            g.width = width;
        else if (width != g.width)
            return tool::fail(where + "row is " + std::to_string(width) + " pixels wide, expected " +
                        std::to_string(g.width));
        std::vector<bool> pixels;
        for (unsigned x = 0; x < width; x++) {
            if (row[x] != '#' && row[x] != '.')
                return tool::fail(where + "column " + std::to_string(x + 1) +
                            ": expected '#' or '.', found '" + row[x] + "'");
            pixels.push_back(row[x] == '#');
        }
        g.rows.push_back(pixels);
    }
    return true;
}

// Walks the lines as headers and hands the rows below each "U+" header to read_drawn_glyph(). The
// first header fixes how many rows follow, so "height" has to come before any glyph.
bool read_drawing(const std::string &path, Font &font)
{
    std::vector<std::string> lines;
    if (!read_lines(path, lines))
        return false;
    // Local to this file and separate from font.height, which may already be set by an earlier
    // source: each drawing has to state its own height.
    unsigned height = 0;
    for (std::size_t i = 0; i < lines.size(); i++) {
        const std::string where = path + ":" + std::to_string(i + 1) + ": ";
        const std::vector<std::string> words = split_words(lines[i]);
        if (words.empty() || words[0][0] == '#')
            continue;
        // Once a height is known, a second "height" line no longer matches here and ends in the
        // header error below.
        if (words[0] == "height" && words.size() == 2 && !height) {
            // The bound of 255 only keeps the number small; set_height() applies the real limit
            // and refuses 0.
            if (!parse_number(words[1], 10, 255, height))
                return tool::fail(where + "bad height");
            if (!set_height(font, height, where))
                return false;
            continue;
        }
        unsigned c;
        // The size test demands at least one digit after "U+". compare() returns nonzero when the
        // prefix differs, so a true result means a mismatch.
        if (words[0].size() < 3 || words[0].compare(0, 2, "U+") ||
            !parse_number(words[0].substr(2), 16, MAX_CODE_POINT, c))
            return tool::fail(where + "expected \"height N\" or a \"U+XXXX\" glyph header");
        if (!height)
            return tool::fail(where + "a glyph before the \"height N\" line");
        Glyph g;
        if (!read_drawn_glyph(lines, i + 1, height, path, g))
            return false;
        font.glyphs[c] = g;
        // Skips the rows just read, and the loop's own i++ steps past the header. With the header
        // at index 4 and a height of 8, the rows are 5 to 12; i becomes 12 and the next line
        // looked at is 13.
        i += height;
    }
    if (!height)
        return tool::fail(path + ": no \"height N\" line");
    return true;
}

struct BdfHeader {
    // -1 marks a property that has not been seen, because 0 is a legal ascent or descent.
    // start_char() then falls back to the bounding box.
    int ascent = -1;
    int descent = -1;
    int box_height = 0;
    int box_yoff = 0;
    int box_width = 0;
};

struct BdfChar {
    long encoding = -1;
    // -1 means that no DWIDTH was read, in which case place_bdf_char() uses the width of the
    // font's bounding box.
    int dwidth = -1;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    std::vector<std::string> bitmap;
};

// Looks up pixel x of a bitmap row in which each hexadecimal digit holds four pixels, leftmost in
// the highest bit. For "a0", digit 'a' is binary 1010, so x = 0 and x = 2 are set, x = 1 and x = 3
// clear. Returns false when the digit is missing or invalid; the pixel itself comes back in `set`.
bool hex_pixel(const std::string &row, int x, bool &set)
{
    const std::size_t digit = static_cast<std::size_t>(x / 4);
    if (digit >= row.size())
        return false;
    const char ch = row[digit];
    const char *digits = "0123456789abcdef";
    const char *at = std::strchr(digits, std::tolower(static_cast<unsigned char>(ch)));
    // strchr also finds the terminating zero of `digits`, so a NUL character in the row would
    // count as a digit with value 16 without the test of ch.
    if (!ch || !at)
        return false;
    const int v = static_cast<int>(at - digits);
    set = (v >> (3 - x % 4)) & 1;
    return true;
}

// Puts a BDF character on the font's cell.
bool place_bdf_char(const BdfChar &ch, const BdfHeader &hd, unsigned height, const std::string &where,
                    Glyph &g)
{
    const int width = ch.dwidth >= 0 ? ch.dwidth : hd.box_width;
    if (width < 0 || width > 255)
        return tool::fail(where + "bad DWIDTH");
    g.width = static_cast<unsigned>(width);
    // Starts from a clear cell of the full size, so only set pixels need copying and every row has
    // g.width entries.
    g.rows.assign(height, std::vector<bool>(g.width, false));
    if (static_cast<int>(ch.bitmap.size()) != ch.h)
        return tool::fail(where + "BITMAP has " + std::to_string(ch.bitmap.size()) + " rows, BBX says " +
                    std::to_string(ch.h));
    // yoff is the height of the bitmap's lower edge above the baseline, while cell rows count
    // downwards from the ascent. With ascent 10, yoff -2 and 9 rows, top is 10 - 7 = 3, so the
    // bitmap covers cell rows 3 to 11.
    const int top = hd.ascent - (ch.yoff + ch.h);  // cell row of the bitmap's first row
    for (int r = 0; r < ch.h; r++)
        for (int x = 0; x < ch.w; x++) {
            // Each pixel is decoded before its position is checked, so a malformed bitmap is
            // reported even where its pixels would fall outside the cell.
            bool set = false;
            if (!hex_pixel(ch.bitmap[r], x, set))
                return tool::fail(where + "BITMAP row " + std::to_string(r + 1) +
                            " is too short or not hexadecimal");
            const int row = top + r;
            const int col = ch.xoff + x;
            // Offsets may be negative or reach past the cell; this test is what keeps the indexing
            // below in bounds.
            if (set && row >= 0 && row < static_cast<int>(height) && col >= 0 && col < width)
                g.rows[row][col] = true;
        }
    return true;
}

// Reads `count` integers after the keyword in words[0] and ignores further words. The bound of
// 1000 either way keeps later sums of offsets and sizes far from overflowing an int.
bool read_ints(const std::vector<std::string> &words, std::size_t count, std::vector<int> &out)
{
    if (words.size() < count + 1)
        return false;
    out.clear();
    for (std::size_t i = 1; i <= count; i++) {
        char *end = nullptr;
        errno = 0;
        const long v = std::strtol(words[i].c_str(), &end, 10);
        if (errno || *end || v < -1000 || v > 1000)
            return false;
        out.push_back(static_cast<int>(v));
    }
    return true;
}

// The reader's place in a BDF file.
struct BdfReader {
    // A reference, so finished characters go straight into the caller's font and replace an
    // earlier glyph with the same code point.
    Font &font;
    BdfHeader hd;
    BdfChar ch;
    // Chooses between char_key() and header_key() for a line. in_bitmap takes precedence over
    // both, as bitmap rows have no keyword.
    bool in_char = false;
    bool in_bitmap = false;
    bool have_cell = false;
};

// The cell height is fixed by the properties seen before the first character.
bool start_char(BdfReader &r, const std::string &where)
{
    if (!r.have_cell) {
        BdfHeader &hd = r.hd;
        // If either property is missing, both are derived from the bounding box so that they fit
        // together. A box 16 high with y offset -4 gives ascent 12 and descent 4.
        if (hd.ascent < 0 || hd.descent < 0) {
            hd.ascent = hd.box_height + hd.box_yoff;
            hd.descent = -hd.box_yoff;
        }
        // A negative sum would turn into a huge unsigned value; clamped to 0, it is refused by
        // set_height().
        if (!set_height(r.font, static_cast<unsigned>(std::max(hd.ascent + hd.descent, 0)), where))
            return false;
        r.have_cell = true;
    }
    // Resets all fields, so a character that lacks DWIDTH or BBX does not inherit those of the one
    // before.
    r.ch = BdfChar{};
    r.in_char = true;
    return true;
}

bool end_char(BdfReader &r, const std::string &where)
{
    // The state is cleared before the early return below, so lines after a skipped glyph are read
    // as header lines again.
    r.in_char = r.in_bitmap = false;
    if (r.ch.encoding < 0 || r.ch.encoding > static_cast<long>(MAX_CODE_POINT))
        return true;  // unencoded glyphs have no code point to live at
    Glyph g;
    if (!place_bdf_char(r.ch, r.hd, r.font.height, where, g))
        return false;
    r.font.glyphs[static_cast<unsigned>(r.ch.encoding)] = g;
    return true;
}

// Picks out the font-wide values that size the cell and passes over other keywords without an
// error. It also sees lines between characters, since in_char is false there.
bool header_key(BdfReader &r, const std::vector<std::string> &words, const std::string &where)
{
    const std::string &key = words[0];
    std::vector<int> v;
    if (key == "FONTBOUNDINGBOX") {
        if (!read_ints(words, 4, v) || v[0] < 0 || v[1] <= 0)
            return tool::fail(where + "bad FONTBOUNDINGBOX");
        r.hd.box_width = v[0];
        r.hd.box_height = v[1];
        r.hd.box_yoff = v[3];
    } else if (key == "FONT_ASCENT" || key == "FONT_DESCENT") {
        if (!read_ints(words, 1, v) || v[0] < 0)
            return tool::fail(where + "bad " + key);
        (key == "FONT_ASCENT" ? r.hd.ascent : r.hd.descent) = v[0];
    }
    return true;
}

// Collects the fields of the current character; nothing reaches the font until ENDCHAR, when
// end_char() has everything needed to place the bitmap. Unknown keywords are ignored.
bool char_key(BdfReader &r, const std::vector<std::string> &words, const std::string &where)
{
    const std::string &key = words[0];
    std::vector<int> v;
    if (key == "ENCODING") {
        char *end = nullptr;
        errno = 0;
        r.ch.encoding = words.size() >= 2 ? std::strtol(words[1].c_str(), &end, 10) : -1;
        if (words.size() < 2 || errno || *end)
            return tool::fail(where + "bad ENCODING");
    } else if (key == "DWIDTH") {
        if (!read_ints(words, 2, v))
            return tool::fail(where + "bad DWIDTH");
        r.ch.dwidth = v[0];
    } else if (key == "BBX") {
        if (!read_ints(words, 4, v) || v[0] < 0 || v[1] < 0)
            return tool::fail(where + "bad BBX");
        r.ch.w = v[0], r.ch.h = v[1], r.ch.xoff = v[2], r.ch.yoff = v[3];
    } else if (key == "BITMAP") {
        // From the next line on, read_bdf() stores the first word of each nonblank line as a
        // bitmap row until ENDCHAR.
        r.in_bitmap = true;
    } else if (key == "ENDCHAR") {
        return end_char(r, where);
    }
    return true;
}

// Sends each line to the handler for the reader's current state and stops at the first failure.
// The checks after the loop catch a file cut off inside a character and one without characters.
bool read_bdf(const std::string &path, Font &font)
{
    std::vector<std::string> lines;
    if (!read_lines(path, lines))
        return false;
    BdfReader r{font, {}, {}};
    for (std::size_t i = 0; i < lines.size(); i++) {
        const std::string where = path + ":" + std::to_string(i + 1) + ": ";
        const std::vector<std::string> words = split_words(lines[i]);
        if (words.empty())
            continue;
        bool ok = true;
        // Has to be tested first: inside a bitmap a line is data, and ENDCHAR is the only word
        // that ends it.
        if (r.in_bitmap && words[0] != "ENDCHAR")
            r.ch.bitmap.push_back(words[0]);
        else if (words[0] == "STARTCHAR")
            ok = start_char(r, where);
        else
            ok = r.in_char ? char_key(r, words, where) : header_key(r, words, where);
        if (!ok)
            return false;
    }
    if (r.in_char)
        return tool::fail(path + ": the last character has no ENDCHAR");
    if (!r.have_cell)
        return tool::fail(path + ": no characters");
    return true;
}

bool column_set(const Glyph &g, unsigned x)
{
    for (const auto &row : g.rows)
        if (row[x])
            return true;
    return false;
}

// Keeps columns first to last, both included, so the caller must pass first <= last < g.width. The
// width is updated after the rows to match them.
void crop_columns(Glyph &g, unsigned first, unsigned last)
{
    for (auto &row : g.rows)
        row = std::vector<bool>(row.begin() + first, row.begin() + last + 1);
    g.width = last - first + 1;
}

// Keeps the number of rows and changes only their length, which may grow as well as shrink.
void make_blank(Glyph &g, unsigned width)
{
    for (auto &row : g.rows)
        row.assign(width, false);
    g.width = width;
}

// Drops blank columns at both sides; `mono` glyphs only the ones blank in all of them.
void make_proportional(Font &font, const Options &opt)
{
    // Union of the columns used by the mono glyphs, as wide as the widest of them. It must be
    // complete before any glyph is cropped, hence the two passes.
    std::vector<bool> mono_used;
    for (auto &[c, g] : font.glyphs)
        if (opt.mono.count(c)) {
            mono_used.resize(std::max<std::size_t>(mono_used.size(), g.width), false);
            for (unsigned x = 0; x < g.width; x++)
                mono_used[x] = mono_used[x] || column_set(g, x);
        }
    for (auto &[c, g] : font.glyphs) {
        std::vector<bool> used(g.width);
        // Mono glyphs take the shared column use in place of their own. In equally wide cells, if
        // '1' uses columns 2 to 4 and '0' uses 1 to 5, both are cropped to 1 to 5 and stay 5 wide.
        for (unsigned x = 0; x < g.width; x++)
            used[x] = opt.mono.count(c) ? mono_used[x] : column_set(g, x);
        const auto first = std::find(used.begin(), used.end(), true);
        if (first == used.end()) {
            // A glyph with no used column would otherwise vanish, and a space needs a width: by
            // default a 7-column cell becomes 4 wide. Glyphs of width 0 are left as they are.
            if (g.width)
                make_blank(g, opt.space.value_or((g.width + 1) / 2));
            continue;
        }
        // Only the outer edges matter, so blank columns inside a glyph stay. The reverse iterator
        // is turned back into an index: with 8 columns and the last used one at 5, rend - last is
        // 6, minus 1 gives 5.
        const auto last = std::find(used.rbegin(), used.rend(), true);
        crop_columns(g, static_cast<unsigned>(first - used.begin()),
                     static_cast<unsigned>(used.rend() - last - 1));
    }
}

// Widens each inked glyph by one column to make room for the shifted copy. Blank and zero-width
// glyphs keep their width, so spaces do not grow.
void make_bold(Font &font)
{
    for (auto &[c, g] : font.glyphs) {
        if (!g.width)
            continue;
        bool blank = true;
        for (auto &row : g.rows) {
            row.push_back(false);
            // Runs from right to left so that row[x - 1] is still the original pixel; the other
            // way round, one set pixel would smear to the end of the row. "#.#" becomes "####".
            for (unsigned x = g.width; x > 0; x--)
                if (row[x - 1]) {
                    row[x] = true;
                    blank = false;
                }
        }
        g.width++;
        // Undoes the added column when no row had a set pixel.
        if (blank)
            make_blank(g, g.width - 1);
    }
}

void put24(std::string &out, unsigned v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
    out += static_cast<char>(v >> 16 & 0xff);
}

void put16(std::string &out, unsigned v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

// Checks the limits, builds ranges, offsets and glyph data in separate buffers, then joins them.
// `out` is touched only after the last check, so a failure leaves it unchanged.
bool encode(const Font &font, std::string &out)
{
    if (font.glyphs.empty())
        return tool::fail("no glyphs to write");
    if (font.glyphs.begin()->first == 0)
        return tool::fail("code point 0 cannot be stored: {0, 0} ends the range table");
    std::vector<std::pair<unsigned, unsigned>> ranges;
    for (const auto &[c, g] : font.glyphs) {
        // Code points arrive in ascending order, so comparing with the end of the last range is
        // enough: 65, 66, 68 gives {65, 66} and {68, 68}.
        if (!ranges.empty() && ranges.back().second + 1 == c)
            ranges.back().second = c;
        else
            ranges.push_back({c, c});
    }
    if (ranges.size() > MAX_RANGES)
        return tool::fail("the code points form " + std::to_string(ranges.size()) + " ranges, at most " +
                    std::to_string(MAX_RANGES) + " fit");
    const unsigned bpc = (font.height + 7) / 8;
    std::string data;
    std::vector<unsigned> offsets;
    // Offsets count from the start of the file, so the size of everything before the glyph data
    // must be known first: the height byte, the ranges with their terminator, and the offsets with
    // the end offset. For 32-126, one range and 95 glyphs, that is 1 + 8 + 288 = 297.
    const unsigned table_end = 1 + 4 * (static_cast<unsigned>(ranges.size()) + 1) +
                               3 * (static_cast<unsigned>(font.glyphs.size()) + 1);
    for (const auto &[c, g] : font.glyphs) {
        if (g.width * bpc > MAX_GLYPH_BYTES)
            return tool::fail("code point " + std::to_string(c) + " needs " + std::to_string(g.width * bpc) +
                        " bytes, at most " + std::to_string(MAX_GLYPH_BYTES) + " fit");
        offsets.push_back(table_end + static_cast<unsigned>(data.size()));
        for (unsigned x = 0; x < g.width; x++)
            for (unsigned k = 0; k < bpc; k++) {
                unsigned byte = 0;
                // When the height is no multiple of 8, the last byte of a column is only partly
                // used; the second condition stops at the last row and leaves the remaining bits
                // 0.
                for (unsigned j = 0; j < 8 && 8 * k + j < font.height; j++)
                    if (g.rows[8 * k + j][x])
                        byte |= 1u << j;
                data += static_cast<char>(byte);
            }
    }
    // The end offset gives the last glyph a size in the same way as the others: next offset minus
    // its own. Offsets never decrease, so testing this one against the limit covers them all.
    offsets.push_back(table_end + static_cast<unsigned>(data.size()));
    if (offsets.back() > MAX_OFFSET)
        return tool::fail("the font is larger than 24-bit offsets reach");
    out.clear();
    out += static_cast<char>(font.height);
    for (const auto &[first, last] : ranges) {
        put16(out, first);
        put16(out, last);
    }
    put16(out, 0);
    put16(out, 0);
    for (unsigned o : offsets)
        put24(out, o);
    out += data;
    return true;
}

bool parse_args(int argc, char **argv, Options &opt)
{
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // An option that lacks its value fails the test in its own branch and falls through to the
        // "unknown or incomplete" error.
        const bool has_value = i + 1 < argc;
        if (a == "-o" && has_value) {
            opt.output = argv[++i];
        } else if (a == "--keep" && has_value) {
            // Starts a fresh set, so the last --keep wins, whereas several --mono lists add up.
            opt.keep.emplace();
            if (!parse_list(argv[++i], *opt.keep))
                return false;
        } else if (a == "--mono" && has_value) {
            if (!parse_list(argv[++i], opt.mono))
                return false;
        } else if (a == "--space" && has_value) {
            unsigned n;
            if (!parse_number(argv[++i], 10, 255, n))
                return tool::fail(std::string("bad --space: ") + argv[i]);
            opt.space = n;
        } else if (a == "--proportional") {
            opt.proportional = true;
        } else if (a == "--bold") {
            opt.bold = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return tool::fail("unknown or incomplete option: " + a);
        } else {
            opt.sources.push_back(a);
        }
    }
    if (opt.sources.empty() || opt.output.empty())
        return tool::fail("usage: fontc [--keep LIST] [--proportional] [--mono LIST] [--space N] [--bold] "
                    "SOURCE... -o OUT.fon");
    return true;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Order matters here: sources are merged first, then filtered, then made bold, so --keep may name
// a glyph that only a later source supplies and --bold reaches glyphs of both formats.
bool build(const Options &opt, std::string &out)
{
    Font font;
    for (const std::string &src : opt.sources) {
        Font part;
        // Hands the agreed height on, so that set_height() can reject a source that differs.
        part.height = font.height;
        if (ends_with(src, ".bdf")) {
            if (!read_bdf(src, part))
                return false;
            // Applied to this BDF source alone, before merging: drawn glyphs keep the width they
            // were drawn with, and the common mono width is worked out within one BDF file,
            // including glyphs that --keep drops later.
            if (opt.proportional)
                make_proportional(part, opt);
        } else if (!read_drawing(src, part)) {
            return false;
        }
        font.height = part.height;
        for (auto &[c, g] : part.glyphs)
            font.glyphs[c] = g;
    }
    if (opt.keep) {
        // Each requested code point must exist, so a typing error or a gap in the sources stops
        // the build instead of silently leaving a character out.
        for (unsigned c : *opt.keep)
            if (!font.glyphs.count(c))
                return tool::fail("no glyph for code point " + std::to_string(c));
        std::erase_if(font.glyphs, [&](const auto &e) { return !opt.keep->count(e.first); });
    }
    if (opt.bold)
        make_bold(font);
    return encode(font, out);
}

}  // namespace

int main(int argc, char **argv)
{
    Options opt;
    std::string bytes;
    // The chain stops at the first step that fails, so output is written only after a complete
    // encoding, and error_text holds that step's message.
    if (!parse_args(argc, argv, opt) || !build(opt, bytes) || !tool::write_output(opt.output, bytes)) {
        std::cerr << "fontc: " << tool::error_text << '\n';
        return 1;
    }
    return 0;
}
