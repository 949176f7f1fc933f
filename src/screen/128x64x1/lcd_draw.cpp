// Drawing primitives of the 128x64 one-bit LCD, built on the platform's
// drawing window, and 16-bit BMP images read from files row by row.
#include "screen/128x64x1/lcd_draw.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "screen/128x64x1/usb_logo.h"
#include "target.h"

namespace {

constexpr u8 RLE_SET = 0x80;
constexpr u8 RLE_COUNT = 0x7f;
constexpr u32 LOGO_COLOR = 0xffff;

// usb_logo: width, height, number of run bytes (u16 big-endian), then runs.
constexpr std::size_t LOGO_HEADER = 6;

constexpr int be16(std::span<const u8> bytes, std::size_t at)
{
    return bytes[at] << 8 | bytes[at + 1];
}

constexpr int LOGO_WIDTH = be16(usb_logo, 0);
constexpr int LOGO_HEIGHT = be16(usb_logo, 2);
constexpr int LOGO_RUNS = be16(usb_logo, 4);

constexpr long run_pixels(std::span<const u8> runs)
{
    long pixels = 0;
    for (u8 run : runs)
        pixels += run & RLE_COUNT;
    return pixels;
}

static_assert(sizeof(usb_logo) == LOGO_HEADER + LOGO_RUNS);
static_assert(run_pixels(std::span(usb_logo).subspan(LOGO_HEADER)) == long{LOGO_WIDTH} * LOGO_HEIGHT,
              "the logo's runs must fill its window exactly");

// Left or top edge that centres `size` in `screen`; a screen too small for
// the logo starts it at the edge rather than at a wrapped-around coordinate.
constexpr unsigned centred(int screen, int size)
{
    return screen > size ? static_cast<unsigned>((screen - size) / 2) : 0;
}

// ---- Shapes ---------------------------------------------------------------
// Shapes are computed in int and cut to the screen before they reach the
// platform, whose u16 cursor would otherwise wrap a far-off coordinate back
// onto the screen.

bool on_screen(int x, int y)
{
    return x >= 0 && x < LCD_WIDTH && y >= 0 && y < LCD_HEIGHT;
}

void plot(int x, int y, unsigned color)
{
    if (on_screen(x, y))
        LCD_DrawPixelXY(static_cast<unsigned>(x), static_cast<unsigned>(y), color);
}

// One window over the visible part of (x, y, w, h), filled top to bottom.
void fill(int x, int y, int w, int h, unsigned color)
{
    if (w <= 0 || h <= 0)
        return;
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + w - 1, LCD_WIDTH - 1);
    const int y1 = std::min(y + h - 1, LCD_HEIGHT - 1);
    if (x0 > x1 || y0 > y1)
        return;
    LCD_DrawStart(static_cast<unsigned>(x0), static_cast<unsigned>(y0), static_cast<unsigned>(x1),
                  static_cast<unsigned>(y1), DRAW_NWSE);
    for (int n = (x1 - x0 + 1) * (y1 - y0 + 1); n > 0; n--)
        LCD_DrawPixel(color);
    LCD_DrawStop();
}

void hline(int x, int y, int w, unsigned color)
{
    fill(x, y, w, 1, color);
}

void vline(int x, int y, int h, unsigned color)
{
    fill(x, y, 1, h, color);
}

// Dashes of `space` pixels after gaps of `space`, gap first, along one axis;
// dashes past the screen's `extent` are not visited.
template <typename Run>
void dashes(int start, int length, int space, int extent, Run run)
{
    if (space <= 0)
        return;
    for (int k = space; k < length && start + k < extent; k += 2 * space)
        run(start + k, std::min(space, length - k));
}

// Quadrants of a circle, as the round rectangle's corners select them.
constexpr u8 ARC_UPPER_LEFT = 1;
constexpr u8 ARC_UPPER_RIGHT = 2;
constexpr u8 ARC_LOWER_RIGHT = 4;
constexpr u8 ARC_LOWER_LEFT = 8;
// Halves of a filled circle.
constexpr u8 HALF_RIGHT = 1;
constexpr u8 HALF_LEFT = 2;

// Midpoint circle: calls step(x, y) for each step after the axis points.
template <typename Step>
void midpoint_circle(int r, Step step)
{
    int f = 1 - r;
    int ddf_x = 1;
    int ddf_y = -2 * r;
    int x = 0;
    int y = r;
    while (x < y) {
        if (f >= 0) {
            y--;
            ddf_y += 2;
            f += ddf_y;
        }
        x++;
        ddf_x += 2;
        f += ddf_x;
        step(x, y);
    }
}

void arcs(int x0, int y0, int r, u8 mask, unsigned color)
{
    midpoint_circle(r, [&](int x, int y) {
        if (mask & ARC_UPPER_LEFT) {
            plot(x0 - y, y0 - x, color);
            plot(x0 - x, y0 - y, color);
        }
        if (mask & ARC_UPPER_RIGHT) {
            plot(x0 + x, y0 - y, color);
            plot(x0 + y, y0 - x, color);
        }
        if (mask & ARC_LOWER_RIGHT) {
            plot(x0 + x, y0 + y, color);
            plot(x0 + y, y0 + x, color);
        }
        if (mask & ARC_LOWER_LEFT) {
            plot(x0 - y, y0 + x, color);
            plot(x0 - x, y0 + y, color);
        }
    });
}

// Vertical runs of a filled circle's halves, stretched by `delta` rows.
void filled_halves(int x0, int y0, int r, u8 mask, int delta, unsigned color)
{
    midpoint_circle(r, [&](int x, int y) {
        if (mask & HALF_RIGHT) {
            vline(x0 + x, y0 - y, 2 * y + 1 + delta, color);
            vline(x0 + y, y0 - x, 2 * x + 1 + delta, color);
        }
        if (mask & HALF_LEFT) {
            vline(x0 - x, y0 - y, 2 * y + 1 + delta, color);
            vline(x0 - y, y0 - x, 2 * x + 1 + delta, color);
        }
    });
}

// A corner radius no larger than half the shorter side, so the straight
// edges never get a negative length.
int corner_radius(int w, int h, int r)
{
    return std::min(r, std::min(w, h) / 2);
}

void line(int x0, int y0, int x1, int y1, unsigned color)
{
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0;
    const int dy = std::abs(y1 - y0);
    const int ystep = y0 < y1 ? 1 : -1;
    // Along the major axis the line only moves away from the screen once
    // it has left it.
    const int extent = steep ? LCD_HEIGHT : LCD_WIDTH;
    int err = dx / 2;
    for (int x = x0, y = y0; x <= x1 && x < extent; x++) {
        if (steep)
            plot(y, x, color);
        else
            plot(x, y, color);
        err -= dy;
        if (err < 0) {
            y += ystep;
            err += dx;
        }
    }
}

struct Corner {
    int x, y;
};

void sort_by_row(Corner &a, Corner &b, Corner &c)
{
    if (a.y > b.y)
        std::swap(a, b);
    if (b.y > c.y)
        std::swap(b, c);
    if (a.y > b.y)
        std::swap(a, b);
}

void span(s64 a, s64 b, int y, unsigned color)
{
    if (a > b)
        std::swap(a, b);
    hline(static_cast<int>(a), y, static_cast<int>(b - a + 1), color);
}

void fill_triangle(Corner p0, Corner p1, Corner p2, unsigned color)
{
    sort_by_row(p0, p1, p2);
    if (p0.y == p2.y) {
        const int a = std::min({p0.x, p1.x, p2.x});
        const int b = std::max({p0.x, p1.x, p2.x});
        hline(a, p0.y, b - a + 1, color);
        return;
    }
    const s64 dx01 = p1.x - p0.x, dy01 = p1.y - p0.y;
    const s64 dx02 = p2.x - p0.x, dy02 = p2.y - p0.y;
    const s64 dx12 = p2.x - p1.x, dy12 = p2.y - p1.y;
    // The middle row belongs to the upper part only when it is also the
    // last row; otherwise the lower part starts there.
    const int last = p1.y == p2.y ? p1.y : p1.y - 1;
    s64 sa = 0;
    s64 sb = 0;
    int y = p0.y;
    // Rows below the screen cannot draw anything: the scan stops there.
    for (; y <= last && y < LCD_HEIGHT; y++) {
        span(p0.x + sa / dy01, p0.x + sb / dy02, y, color);
        sa += dx01;
        sb += dx02;
    }
    sa = dx12 * (y - p1.y);
    sb = dx02 * (y - p0.y);
    for (; y <= p2.y && y < LCD_HEIGHT; y++) {
        span(p1.x + sa / dy12, p0.x + sb / dy02, y, color);
        sa += dx12;
        sb += dx02;
    }
}

// ---- BMP images -------------------------------------------------------------
// The fields read, little-endian, offsets from the start of the file:
//    0  2  "BM"
//   10  4  offset of the pixel data
//   18  4  width (pixels)
//   22  4  height (pixels; rows stored bottom row first)
//   26  2  planes, 1
//   28  2  bits per pixel, 16
//   30  4  compression: 0 plain 5-5-5, 3 bit fields
//   54  4  red, green, blue, alpha masks (compression 3; low 16 bits)
// Rows are the width x 2 bytes rounded up to a multiple of four.
constexpr std::size_t BMP_HEADER_BYTES = 70;
constexpr std::size_t BMP_SIZE_BYTES = 26;
constexpr std::size_t BMP_OFFSET = 10, BMP_WIDTH = 18, BMP_HEIGHT = 22, BMP_PLANES = 26, BMP_DEPTH = 28,
                      BMP_COMPRESSION = 30, BMP_MASKS = 54;
constexpr u32 BMP_PLAIN = 0;
constexpr u32 BMP_BITFIELDS = 3;

// A row of at most 510 pixels is read at a time.
constexpr std::size_t ROW_BUFFER_BYTES = 1020;
constexpr int BYTES_PER_PIXEL = 2;
constexpr int MAX_IMAGE_WIDTH = ROW_BUFFER_BYTES / BYTES_PER_PIXEL;
// Sizes are u16 wherever the GUI keeps them.
constexpr int MAX_IMAGE_HEIGHT = 0xffff;

struct Masks {
    u16 red, green, blue, alpha;
};
constexpr Masks RGB565_MASKS = {0xf800, 0x07e0, 0x001f, 0};
constexpr Masks ARGB1555_MASKS = {0x7c00, 0x03e0, 0x001f, 0x8000};

// Pixels at least this bright in every component clear their LCD pixel:
// the top bit of each component, 5-5-5 and 5-6-5.
constexpr u16 LIGHT_555 = 0x4210;
constexpr u16 LIGHT_565 = 0x8410;
constexpr u16 OPAQUE = 0x8000;
constexpr u16 SET_COLOR = 0xffff;

enum class BmpForm : u8 { PLAIN_555, RGB565, ARGB1555 };

struct Bmp {
    u32 data_offset;
    s32 width, height;
    u16 planes, depth;
    u32 compression;
    Masks masks;
};

using Header = std::array<u8, BMP_HEADER_BYTES>;

u32 le16(std::span<const u8> b, std::size_t at)
{
    return static_cast<u32>(b[at] | b[at + 1] << 8);
}

u32 le32(std::span<const u8> b, std::size_t at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

bool has_signature(std::span<const u8> b)
{
    return b[0] == 'B' && b[1] == 'M';
}

Bmp parse(const Header &b)
{
    const auto mask = [&](int i) { return static_cast<u16>(le32(b, BMP_MASKS + 4 * i)); };
    return {le32(b, BMP_OFFSET),
            static_cast<s32>(le32(b, BMP_WIDTH)),
            static_cast<s32>(le32(b, BMP_HEIGHT)),
            static_cast<u16>(le16(b, BMP_PLANES)),
            static_cast<u16>(le16(b, BMP_DEPTH)),
            le32(b, BMP_COMPRESSION),
            {mask(0), mask(1), mask(2), mask(3)}};
}

bool same(const Masks &a, const Masks &b, bool with_alpha)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && (!with_alpha || a.alpha == b.alpha);
}

bool is_transparent(const Bmp &bmp)
{
    return bmp.compression == BMP_BITFIELDS && same(bmp.masks, ARGB1555_MASKS, true);
}

// The file opened for reading without a buffer: every row is one read.
FILE *open_image(const char *file)
{
    FILE *fh = file ? std::fopen(file, "rb") : nullptr;
    if (fh)
        std::setvbuf(fh, nullptr, _IONBF, 0);
    return fh;
}

bool read_exactly(FILE *fh, std::span<u8> into)
{
    return std::fread(into.data(), 1, into.size(), fh) == into.size();
}

s64 file_size(FILE *fh)
{
    if (std::fseek(fh, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(fh);
}

s64 row_bytes(s32 width)
{
    return (s64{width} * BYTES_PER_PIXEL + 3) / 4 * 4;
}

// Width, height and data must fit the row buffer, the GUI's u16 sizes and
// the file: a hostile header is refused before anything is read from it.
bool sane_geometry(FILE *fh, const Bmp &bmp)
{
    if (bmp.width <= 0 || bmp.width > MAX_IMAGE_WIDTH || bmp.height <= 0 || bmp.height > MAX_IMAGE_HEIGHT)
        return false;
    const s64 end = s64{bmp.data_offset} + row_bytes(bmp.width) * (bmp.height - 1) +
                    s64{bmp.width} * BYTES_PER_PIXEL;
    return end <= file_size(fh);
}

enum class Check : u8 { OK, READ, FORMAT, MASKS };

Check check_header(FILE *fh, Bmp *bmp, BmpForm *form)
{
    Header header;
    if (!read_exactly(fh, header) || !has_signature(header))
        return Check::READ;
    *bmp = parse(header);
    if (bmp->planes != 1 || bmp->depth != 16 ||
        (bmp->compression != BMP_PLAIN && bmp->compression != BMP_BITFIELDS))
        return Check::FORMAT;
    if (bmp->compression == BMP_PLAIN)
        *form = BmpForm::PLAIN_555;
    else if (same(bmp->masks, RGB565_MASKS, false))
        *form = BmpForm::RGB565;
    else if (is_transparent(*bmp))
        *form = BmpForm::ARGB1555;
    else
        return Check::MASKS;
    return sane_geometry(fh, *bmp) ? Check::OK : Check::FORMAT;
}

void report(Check check)
{
    switch (check) {
    case Check::READ:
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n");
        break;
    case Check::FORMAT:
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n");
        break;
    case Check::MASKS:
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct second check\n");
        break;
    case Check::OK:
        break;
    }
}

u16 pixel_at(std::span<const u8> row, int column)
{
    return static_cast<u16>(le16(row, static_cast<std::size_t>(column) * BYTES_PER_PIXEL));
}

unsigned lcd_color(BmpForm form, u16 pixel)
{
    const u16 light = form == BmpForm::PLAIN_555 ? LIGHT_555 : LIGHT_565;
    return (pixel & light) == light ? 0 : SET_COLOR;
}

// 1-5-5-5 to 5-6-5: blue stays, red and green move up one bit.
unsigned rgb565(u16 pixel)
{
    return (pixel & 0x001fu) | (pixel & 0x7fe0u) << 1;
}

// Where the requested part lands on the screen, and how much of it shows.
struct Placement {
    int x, y, w, h;       // screen position and size of the part
    int visible_w;        // columns from the left that are on the screen
    int first_row;        // part rows (counted from its bottom) below the screen
    int rows;             // rows from first_row on that are on the screen
};

Placement place(int x, int y, int w, int h)
{
    Placement p{x, y, w, h, 0, 0, 0};
    if (x >= LCD_WIDTH || y >= LCD_HEIGHT)
        return p;
    p.visible_w = std::min(w, LCD_WIDTH - x);
    p.first_row = std::max(0, y + h - LCD_HEIGHT);
    p.rows = h - p.first_row;
    return p;
}

// The running cursor of the window only knows to advance; a skipped pixel
// and the wrap after a row with a skipped pixel need the next one placed.
struct Transparency {
    bool skipped_last_row = false;
};

void draw_transparent_row(std::span<const u8> row, const Placement &p, int part_row, Transparency &t)
{
    bool place_next = t.skipped_last_row;
    bool skipped = false;
    for (int col = 0; col < p.visible_w; col++) {
        const u16 pixel = pixel_at(row, col);
        if (!(pixel & OPAQUE)) {
            skipped = place_next = true;
            continue;
        }
        if (place_next) {
            LCD_DrawPixelXY(static_cast<unsigned>(p.x + col), static_cast<unsigned>(p.y + p.h - 1 - part_row),
                            rgb565(pixel));
            place_next = false;
        } else {
            LCD_DrawPixel(rgb565(pixel));
        }
    }
    t.skipped_last_row = skipped;
}

void draw_row(std::span<const u8> row, BmpForm form, const Placement &p)
{
    for (int col = 0; col < p.visible_w; col++)
        LCD_DrawPixel(lcd_color(form, pixel_at(row, col)));
}

void draw_rows(FILE *fh, const Bmp &bmp, BmpForm form, const Placement &p, int x_off, int y_off)
{
    const s64 stride = row_bytes(bmp.width);
    const s64 start = s64{bmp.data_offset} + (s64{bmp.height} - (y_off + p.h) + p.first_row) * stride +
                      s64{x_off} * BYTES_PER_PIXEL;
    if (std::fseek(fh, static_cast<long>(start), SEEK_SET) != 0)
        return;
    const auto part_bytes = static_cast<std::size_t>(p.w) * BYTES_PER_PIXEL;
    const long rest = static_cast<long>(stride) - static_cast<long>(part_bytes);
    const int bottom = p.y + p.h - 1 - p.first_row;
    LCD_DrawStart(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y),
                  static_cast<unsigned>(p.x + p.visible_w - 1), static_cast<unsigned>(bottom), DRAW_SWNE);
    std::array<u8, ROW_BUFFER_BYTES> buffer;
    const std::span<u8> row(buffer.data(), part_bytes);
    Transparency t;
    for (int r = p.first_row; r < p.first_row + p.rows; r++) {
        if (!read_exactly(fh, row))
            break;
        if (form == BmpForm::ARGB1555)
            draw_transparent_row(row, p, r, t);
        else
            draw_row(row, form, p);
        if (std::fseek(fh, rest, SEEK_CUR) != 0)
            break;
    }
    LCD_DrawStop();
}

void draw_image(FILE *fh, const char *file, u16 x, u16 y, s16 w, s16 h, u16 x_off, u16 y_off)
{
    Bmp bmp{};
    BmpForm form = BmpForm::PLAIN_555;
    const Check check = check_header(fh, &bmp, &form);
    if (check != Check::OK) {
        report(check);
        return;
    }
    const int part_w = w < 0 ? bmp.width : w;
    const int part_h = h < 0 ? bmp.height : h;
    if (part_w + x_off > bmp.width || part_h + y_off > bmp.height) {
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile (%s): Dimensions asked for are out of bounds\n", file);
        tfp_printf("size: (%d x %d) bounds(%d x %d)\n", static_cast<int>(bmp.width), static_cast<int>(bmp.height),
                   part_w + x_off, part_h + y_off);
        return;
    }
    const Placement p = place(x, y, part_w, part_h);
    if (p.visible_w > 0 && p.rows > 0)
        draw_rows(fh, bmp, form, p, x_off, y_off);
}

}  // namespace

void LCD_DrawFastHLine(u16 x, u16 y, u16 w, u16 color)
{
    hline(x, y, w, color);
}

void LCD_DrawFastVLine(u16 x, u16 y, u16 h, u16 color)
{
    vline(x, y, h, color);
}

void LCD_DrawDashedHLine(u16 x, u16 y, u16 w, u16 space, u16 color)
{
    dashes(x, w, space, LCD_WIDTH, [&](int at, int n) { hline(at, y, n, color); });
}

void LCD_DrawDashedVLine(u16 x, u16 y, u16 h, u16 space, u16 color)
{
    dashes(y, h, space, LCD_HEIGHT, [&](int at, int n) { vline(x, at, n, color); });
}

void LCD_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 color)
{
    line(x0, y0, x1, y1, color);
    LCD_DrawStop();
}

void LCD_DrawRect(u16 x, u16 y, u16 w, u16 h, u16 color)
{
    if (w == 0 || h == 0)
        return;
    hline(x, y, w, color);
    hline(x, y + h - 1, w, color);
    vline(x, y, h, color);
    vline(x + w - 1, y, h, color);
}

void LCD_FillRect(u16 x, u16 y, u16 w, u16 h, u16 color)
{
    fill(x, y, w, h, color);
}

void LCD_DrawRoundRect(u16 x, u16 y, u16 w, u16 h, u16 radius, u16 color)
{
    if (w == 0 || h == 0)
        return;
    const int r = corner_radius(w, h, radius);
    hline(x + r, y, w - 2 * r, color);
    hline(x + r, y + h - 1, w - 2 * r, color);
    vline(x, y + r, h - 2 * r, color);
    vline(x + w - 1, y + r, h - 2 * r, color);
    arcs(x + r, y + r, r, ARC_UPPER_LEFT, color);
    arcs(x + w - r - 1, y + r, r, ARC_UPPER_RIGHT, color);
    arcs(x + w - r - 1, y + h - r - 1, r, ARC_LOWER_RIGHT, color);
    arcs(x + r, y + h - r - 1, r, ARC_LOWER_LEFT, color);
    LCD_DrawStop();
}

void LCD_FillRoundRect(u16 x, u16 y, u16 w, u16 h, u16 radius, u16 color)
{
    if (w == 0 || h == 0)
        return;
    const int r = corner_radius(w, h, radius);
    fill(x + r, y, w - 2 * r, h, color);
    filled_halves(x + w - r - 1, y + r, r, HALF_RIGHT, h - 2 * r - 1, color);
    filled_halves(x + r, y + r, r, HALF_LEFT, h - 2 * r - 1, color);
}

void LCD_DrawCircle(u16 x0, u16 y0, u16 r, u16 color)
{
    plot(x0, y0 + r, color);
    plot(x0, y0 - r, color);
    plot(x0 + r, y0, color);
    plot(x0 - r, y0, color);
    midpoint_circle(r, [&](int x, int y) {
        plot(x0 + x, y0 + y, color);
        plot(x0 - x, y0 + y, color);
        plot(x0 + x, y0 - y, color);
        plot(x0 - x, y0 - y, color);
        plot(x0 + y, y0 + x, color);
        plot(x0 - y, y0 + x, color);
        plot(x0 + y, y0 - x, color);
        plot(x0 - y, y0 - x, color);
    });
    LCD_DrawStop();
}

void LCD_FillCircle(u16 x0, u16 y0, u16 r, u16 color)
{
    vline(x0, y0 - r, 2 * r + 1, color);
    filled_halves(x0, y0, r, HALF_RIGHT | HALF_LEFT, 0, color);
}

void LCD_DrawTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color)
{
    line(x0, y0, x1, y1, color);
    line(x1, y1, x2, y2, color);
    line(x2, y2, x0, y0, color);
    LCD_DrawStop();
}

void LCD_FillTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color)
{
    fill_triangle({x0, y0}, {x1, y1}, {x2, y2}, color);
}

void LCD_DrawWindowedImageFromFile(u16 x, u16 y, const char *file, s16 w, s16 h, u16 x_off, u16 y_off)
{
    if (w == 0 || h == 0)
        return;
    if (!file)
        file = "";
    FILE *fh = open_image(file);
    if (!fh) {
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: Image not found: %s\n", file);
        if (w > 0 && h > 0)
            fill(x, y, w, h, 0);
        return;
    }
    draw_image(fh, file, x, y, w, h, x_off, y_off);
    std::fclose(fh);
}

void LCD_DrawImageFromFile(u16 x, u16 y, const char *file)
{
    LCD_DrawWindowedImageFromFile(x, y, file, -1, -1, 0, 0);
}

u8 LCD_ImageIsTransparent(const char *file)
{
    FILE *fh = open_image(file);
    if (!fh)
        return 0;
    Header header;
    const bool read = read_exactly(fh, header) && has_signature(header);
    std::fclose(fh);
    if (!read) {
        tfp_printf("DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n");
        return 0;
    }
    return is_transparent(parse(header)) ? 1 : 0;
}

u8 LCD_ImageDimensions(const char *file, u16 *w, u16 *h)
{
    FILE *fh = open_image(file);
    if (!fh)
        return 0;
    std::array<u8, BMP_SIZE_BYTES> header;
    const bool read = read_exactly(fh, header) && has_signature(header);
    std::fclose(fh);
    if (!read) {
        tfp_printf("DEBUG: LCD_ImageDimensions: Buffer read issue?\n");
        return 0;
    }
    if (w)
        *w = static_cast<u16>(le16(header, BMP_WIDTH));
    if (h)
        *h = static_cast<u16>(le16(header, BMP_HEIGHT));
    return 1;
}

void LCD_DrawRLE(const u8 *data, int len, u32 color)
{
    if (!data)
        return;
    for (int i = 0; i < len; i++) {
        const unsigned c = (data[i] & RLE_SET) ? color : 0;
        for (int n = data[i] & RLE_COUNT; n > 0; n--)
            LCD_DrawPixel(c);
    }
}

void LCD_DrawUSBLogo(int lcd_width, int lcd_height)
{
    const unsigned x0 = centred(lcd_width, LOGO_WIDTH);
    const unsigned y0 = centred(lcd_height, LOGO_HEIGHT);
    LCD_DrawStart(x0, y0, x0 + LOGO_WIDTH - 1, y0 + LOGO_HEIGHT - 1, DRAW_NWSE);
    LCD_DrawRLE(usb_logo + LOGO_HEADER, LOGO_RUNS, LOGO_COLOR);
    LCD_DrawStop();
}
