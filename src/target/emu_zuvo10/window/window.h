// The emulator face: the FLTK window with the LCD and read-outs, the
// PortAudio buzzer and a real 1 ms tick.
#pragma once

#include "target/common/platform_only.h"

void WINDOW_Install();
