// The emulated controls and LCD: the state behind the hardware functions of
// target.h. Only the emulated hardware itself touches it; front ends go
// through emulator.h. (The window keeps its own widgets.)
#pragma once

#include "target/common/platform_only.h"

#include "common.h"
#include "target.h"

struct Gui {
    // LCD drawing window and cursor.
    u16 xstart, xend, ystart, yend, x, y;
    s8 dir;  // vertical step, +1 or -1
    u32 buttons;  // bit n-1 for button n
    // Pressed since the last scan: a press let go before the firmware looked
    // still reads as pressed once (a key tapped faster than the 5 ms scan,
    // or while the main flow was busy).
    u32 pressed_unseen;
    // Sticks and knobs, -10000...10000, 0 is centre.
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

// Zero-fills `gui` and sets `init`, forgets the touch calibration.
void EMU_ResetControls();
// Start positions of the sticks, by the stick mode.
void set_stick_positions();
