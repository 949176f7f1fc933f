// The emulated LCD: pixels written through a drawing window into the image.
#include <cstring>

#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/emulator.h"

namespace {
bool changed;  // drawn on since last shown
}  // namespace

bool EMU_TakeLcdChanged()
{
    const bool was = changed;
    changed = false;
    return was;
}

void LCD_Init()
{
    EMU_Face().open_window();
}

void LCD_Clear(unsigned)
{
    std::memset(gui.image, LCD_PIXEL_CLEAR, sizeof(gui.image));
    changed = true;
}

// DRAW_SWNE starts at the bottom row y1 and steps up; any other direction starts at y0 and steps
// down. Window events are handled here too, at each call.
void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir)
{
    gui.xstart = static_cast<u16>(x0);
    gui.xend = static_cast<u16>(x1);
    gui.ystart = static_cast<u16>(y0);
    gui.yend = static_cast<u16>(y1);
    gui.x = static_cast<u16>(x0);
    if (dir == DRAW_SWNE) {
        gui.y = static_cast<u16>(y1);
        gui.dir = -1;
    } else {
        gui.y = static_cast<u16>(y0);
        gui.dir = 1;
    }
    EMU_Face().poll_events();
}

// The cursor moves on even when the pixel is off the screen and not drawn, so clipped pictures
// keep their shape. In a window of columns 10 to 12, the third pixel takes x to 13, which goes
// back to 10 one row on.
void LCD_DrawPixel(unsigned color)
{
    if (gui.x < LCD_WIDTH && gui.y < LCD_HEIGHT) {
        u8 *p = &gui.image[(gui.y * LCD_WIDTH + gui.x) * 3];
        std::memset(p, color ? LCD_PIXEL_SET : LCD_PIXEL_CLEAR, 3);
    }
    gui.x++;
    if (gui.x > gui.xend) {
        gui.x = gui.xstart;
        // Going up from row 0, the cast turns -1 into 65535, which the range check above rejects.
        gui.y = static_cast<u16>(gui.y + gui.dir);  // leaves the screen above row 0
    }
}

// Keeps xend from the last window and does not mark the image changed; LCD_DrawStop does that.
void LCD_DrawPixelXY(unsigned x, unsigned y, unsigned color)
{
    gui.xstart = gui.x = static_cast<u16>(x);
    gui.y = static_cast<u16>(y);
    LCD_DrawPixel(color);
}

void LCD_DrawStop()
{
    changed = true;
}

void LCD_ForceUpdate()
{
    if (!changed)
        return;
    // Cleared before the call, so anything drawn during it still counts as new.
    changed = false;
    EMU_Face().lcd_changed();
}

void LCD_Contrast(unsigned contrast)
{
    tfp_printf("Contrast: %d\n", contrast);
}

void BACKLIGHT_Init() {}

void BACKLIGHT_Brightness(unsigned brightness)
{
    tfp_printf("Backlight: %d\n", brightness);
}

// One byte is enough to test, as the three bytes of a pixel are written alike.
bool EMU_LcdPixel(unsigned x, unsigned y)
{
    return x < LCD_WIDTH && y < LCD_HEIGHT && gui.image[(y * LCD_WIDTH + x) * 3] == LCD_PIXEL_SET;
}
