// Text selectors: a value stepped by LEFT and RIGHT between two arrows.
#pragma once

#include "common.h"

// One step of a selector's value: dir +1 / -1 steps by `shortstep`, +2 / -2
// (a held button) by `longstep`, 0 not at all. The result stays within
// min...max and, with a short step above 1, is rounded to a multiple of it
// except at the ends. `changed` (may be null) tells whether it moved.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8 *changed);
