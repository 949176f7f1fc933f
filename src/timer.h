// Model timers: stopwatches, countdowns, their proportional variants and the
// permanent timer, with their announcements; and the inactivity alarm.
#pragma once

#include "common.h"
#include "config/model_record.h"  // TimerType

// TIMER_Name writes at most this many bytes into `str`, terminator included.
inline constexpr int TIMER_NAME_SIZE = 24;
// TIMER_SetString writes at most this many ("-596:31:23" and the terminator).
inline constexpr int TIMER_STRING_SIZE = 12;
// The permanent timer wraps to 0 above 99:59:59.899.
inline constexpr s32 TIMER_PERMANENT_MAX = 359999899;

// "Timer1"..."Timer4" (translated "Timer" and timer + 1) for timer 0...3;
// "" for any other timer. Returns `str`.
const char *TIMER_Name(char *str, int timer);
// TIMER_TYPE_NAMES (translated) for TIMER_STOPWATCH...TIMER_PERMANENT; ""
// for any other type.
const char *TIMER_TypeName(int type);

// Every timer reset (TIMER_Reset); whenever a model is read.
void TIMER_Init();
// The slow pass: sources read, values counted, announcements made; the
// inactivity alarm when the transmitter asks for one. Nothing while the
// protocol waits for safe inputs.
void TIMER_Update();
// Toggles a timer between running and stopped; proportional timers always run.
void TIMER_StartStop(u8 timer);
// Stopwatches to 0, countdowns to their start, the permanent timer to its
// saved value; proportional timers run from now, the others stop.
void TIMER_Reset(u8 timer);
// The current value in ms, negative once a countdown has passed zero; 0 for
// a timer that does not exist.
s32 TIMER_GetValue(u8 timer);
// Sets a permanent timer's current value (not its saved `val`). 1 when set;
// 0, with nothing changed, for any other timer.
u8 TIMER_SetValue(u8 timer, s32 value);
// "MM:SS", or "HH:MM:SS" from one hour on, of the whole seconds of `ms`,
// "-" in front of a negative value; `str` holds TIMER_STRING_SIZE bytes.
// Returns `str`.
const char *TIMER_SetString(char *str, s32 ms);
// The inactivity check (from TIMER_Update while `power_alarm` is set): the
// alarm after that many idle minutes, then every 10 s while still idle.
void TIMER_Power();
// Every timer stopped at 0 and the inactivity alarm unarmed, as at power-on.
void TIMER_ResetState();
