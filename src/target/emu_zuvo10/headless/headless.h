// The headless face: a virtual clock advanced by its driver (a script or a
// test) one millisecond at a time, no window, no sound device. Busy-waits
// and sleeps of the firmware advance the clock, so a run is deterministic.
// Within each millisecond the protocol callback runs at its exact
// microsecond deadlines; one on the tick's own instant runs in the tick,
// before the mixer.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

// Installs the face with the clock at 0, the tick not started, no driver.
void HEADLESS_Install();
u32 HEADLESS_Now();    // milliseconds
u64 HEADLESS_NowUs();  // microseconds
// One virtual millisecond: the driver first, then the protocol deadlines
// inside the millisecond, then the clock reaches the next millisecond, the
// tick runs (once started) and the buzzer stream pulls what it rendered.
void HEADLESS_Step();
void HEADLESS_Advance(u32 ms);
// To microsecond `at_us`: whole milliseconds as HEADLESS_Step, then the
// protocol deadlines up to and including `at_us` (tests that follow one
// callback at a time).
void HEADLESS_AdvanceToUs(u64 at_us);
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
