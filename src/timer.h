// Model timers: their names and the names of their types.
#pragma once

#include "common.h"
#include "config/model_record.h"  // TimerType

// TIMER_Name writes at most this many bytes into `str`, terminator included.
inline constexpr int TIMER_NAME_SIZE = 24;

// "Timer1"..."Timer4" (translated "Timer" and timer + 1) for timer 0...3;
// "" for any other timer. Returns `str`.
const char *TIMER_Name(char *str, int timer);
// TIMER_TYPE_NAMES (translated) for TIMER_STOPWATCH...TIMER_PERMANENT; ""
// for any other type.
const char *TIMER_TypeName(int type);
