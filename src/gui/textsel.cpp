#include "gui/textsel.h"

namespace {

s64 clamp_to(s64 value, s32 min, s32 max)
{
    // A reversed range gives min: no value satisfies both ends.
    if (value > max)
        value = max;
    if (value < min)
        value = min;
    return value;
}

// To the nearest multiple, halves away from zero, so a negative range
// mirrors a positive one.
s64 round_to_step(s64 value, u32 step)
{
    const s64 magnitude = value < 0 ? -value : value;
    const s64 rounded = (magnitude + step / 2) / step * step;
    return value < 0 ? -rounded : rounded;
}

}  // namespace

s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8 *changed)
{
    // Wide enough that no step can overflow before the clamp.
    s64 v = value;
    if (dir > 0 && value < max)
        v += dir > 1 ? longstep : shortstep;
    else if (dir < 0 && value > min)
        v -= dir < -1 ? longstep : shortstep;
    v = clamp_to(v, min, max);
    // The ends stay reachable when they are not multiples of the step.
    if (shortstep > 1 && v > min && v < max)
        v = clamp_to(round_to_step(v, shortstep), min, max);
    const s32 result = static_cast<s32>(v);
    if (changed)
        *changed = result != value;
    return result;
}
