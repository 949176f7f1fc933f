#include "autodimmer.h"

#include "config/tx.h"
#include "target.h"

namespace {

struct DimmerState {
    AutoDimmerState auto_dimmer_state;
    u32 last_time;  // ms of the last press (or of start-up)
};
DimmerState dim;

// Off with no timer, and when dimming would not lower the light.
bool dimming_enabled()
{
    return Transmitter.auto_dimmer.timer != 0 &&
           Transmitter.auto_dimmer.backlight_dim_value < Transmitter.backlight;
}

}  // namespace

void AUTODIMMER_Reset()
{
    dim = DimmerState{};
}

void AUTODIMMER_Init()
{
    dim.last_time = CLOCK_getms();
    dim.auto_dimmer_state = AUTODIMMER_STOP;
}

void AUTODIMMER_Check()
{
    dim.last_time = CLOCK_getms();
    // Restored even when dimming was switched off while dimmed, or the
    // light would stay low until the next start.
    if (dim.auto_dimmer_state == AUTODIMMER_START) {
        BACKLIGHT_Brightness(Transmitter.backlight);
        dim.auto_dimmer_state = AUTODIMMER_STOP;
    }
}

void AUTODIMMER_Update()
{
    if (!dimming_enabled() || dim.auto_dimmer_state == AUTODIMMER_START)
        return;
    u32 now = CLOCK_getms();
    if (now - dim.last_time >= Transmitter.auto_dimmer.timer) {  // unsigned: wraps safely
        dim.last_time = now;
        BACKLIGHT_Brightness(Transmitter.auto_dimmer.backlight_dim_value);
        dim.auto_dimmer_state = AUTODIMMER_START;
    }
}
