// The emulator face: the FLTK window with the LCD and read-outs, the
// PortAudio buzzer and a real 1 ms tick.
#pragma once

#include "target/common/platform_only.h"

// The LCD magnified `scale` times (WINDOW_MIN_SCALE...WINDOW_MAX_SCALE),
// each pixel a square.
inline constexpr int WINDOW_DEFAULT_SCALE = 2;
inline constexpr int WINDOW_MIN_SCALE = 1;
inline constexpr int WINDOW_MAX_SCALE = 6;
void WINDOW_Install(int scale = WINDOW_DEFAULT_SCALE);
