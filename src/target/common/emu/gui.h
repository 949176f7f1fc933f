// The emulated controls and LCD: the state both faces share. The window
// draws `image` and edits the controls from keys; the headless face reads
// and sets the same fields directly. (The window keeps its own widgets.)
#pragma once

#include "common.h"
#include "target.h"

struct Gui {
    // LCD drawing window and cursor.
    u16 xstart, xend, ystart, yend, x, y;
    s8 dir;  // vertical step, +1 or -1
    u32 buttons;  // bit n-1 for button n
    // Sticks and knobs, 0...10, 5 is centre.
    int throttle, rudder, elevator, aileron, aux2, aux3, aux4, aux5, aux6, aux7;
    // Switch counters, 0...5, stepped cyclically.
    int rud_dr, ail_dr, ele_dr, dr, gear, mix, fmod, hold, trn;
    u8 powerdown;
    u8 mouse;
    u16 mousex, mousey;
    u32 last_redraw;
    u8 image[LCD_WIDTH * LCD_HEIGHT * 3];  // RGB, pixel (x, y) at (y * 128 + x) * 3
    u8 init;  // 1 until the stick start positions are set
};

extern struct Gui gui;
// The LCD image has content not yet shown.
extern bool lcd_changed;

inline constexpr u8 LCD_PIXEL_SET = 0;
inline constexpr u8 LCD_PIXEL_CLEAR = 170;

// Zero-fills `gui` and sets `init`: the window was created.
void EMU_ResetGui();
// Start positions of the sticks, by the stick mode.
void set_stick_positions();
// True when the LCD pixel (x, y) is set.
bool EMU_LcdPixel(unsigned x, unsigned y);
// Mouse over the LCD area (window pixels, 256x128); mapped through the
// touch calibration.
void EMU_SetMouse(int down, int x, int y);
// The emulated supply voltage PWR_ReadVoltage reports (mV); 9000 until set.
void EMU_SetVoltage(unsigned mv);
// False while the firmware bars storage writes (the emulator still writes).
bool EMU_FlashWritesEnabled();
