// The emulator face: the FLTK window with the LCD and read-outs, the
// PortAudio buzzer and a real 1 ms tick.
#pragma once

void WINDOW_Install();
