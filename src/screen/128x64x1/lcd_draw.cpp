// Drawing primitives of the 128x64 one-bit LCD, built on the platform's
// drawing window.
#include "screen/128x64x1/lcd_draw.h"

#include <span>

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

}  // namespace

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
