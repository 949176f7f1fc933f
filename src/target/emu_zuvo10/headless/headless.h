// The headless face: a virtual millisecond clock advanced by its driver (a
// script or a test), no window, no sound device. Busy-waits and sleeps of
// the firmware advance the clock, so a run is deterministic.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

// Installs the face with the clock at 0, the tick not started, no driver.
void HEADLESS_Install();
u32 HEADLESS_Now();
// One virtual millisecond: the driver first, then the clock moves, the tick
// runs (once started) and the buzzer stream pulls what the tick rendered.
void HEADLESS_Step();
void HEADLESS_Advance(u32 ms);
// Time passes without ticks, as when the host holds the timer back.
void HEADLESS_Stall(u32 ms);
// The driver is asked before every millisecond; it may change the controls
// (then it calls HEADLESS_InputEvent) or end the program.
void HEADLESS_SetDriver(void (*before_ms)());
// Controls changed outside the firmware: ends the current PWR_Sleep, as a
// window event would.
void HEADLESS_InputEvent();
// How the program ends (default: flush and _exit with the status).
void HEADLESS_SetExit(void (*on_exit)(int status));
// Hooks that set the controls the transmitter is switched on with: when the
// window opens (it clears the controls), and once the firmware has put the
// sticks at their start places.
void HEADLESS_SetPowerOnState(void (*window_opened)(), void (*sticks_placed)());
// The buzzer stream is playing.
bool HEADLESS_SoundPlaying();
