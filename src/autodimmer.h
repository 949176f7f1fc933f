// Lowers the backlight after a while without button presses and restores it
// at the next press.
#pragma once

#include "common.h"

enum AutoDimmerState : u8 {
    AUTODIMMER_STOP = 0,   // full brightness
    AUTODIMMER_START = 1,  // dimmed
};

// Full brightness, counting from now.
void AUTODIMMER_Init();
void AUTODIMMER_Reset();
// A button was pressed.
void AUTODIMMER_Check();
// Every 100 ms pass: dims once the timer has run out.
void AUTODIMMER_Update();
