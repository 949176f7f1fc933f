// The tick and its deadlines, the real-time clock and sleeps. The face gives
// the millisecond count and calls ALARMhandler every millisecond, or at
// least at every millisecond in which a deadline is due.
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/sound.h"

namespace {

// Deadlines in ms: MEDIUM_PRIORITY, LOW_PRIORITY, then the protocol timer.
constexpr int PROTO_TIMER = LAST_PRIORITY;
constexpr u8 PROTO_TIMER_BIT = 1 << PROTO_TIMER;
constexpr u32 MEDIUM_PERIOD = 5;
constexpr u32 LOW_PERIOD = 100;
constexpr long RTC_EPOCH = 1325376000;  // 2012-01-01 00:00:00 UTC

volatile u32 msec_cbtime[LAST_PRIORITY + 1];
volatile u8 timer_enable;
u16 (*volatile timer_callback)();
long delta;

void enable_bits(u8 bits)
{
    __atomic_fetch_or(&timer_enable, bits, __ATOMIC_SEQ_CST);
}

void disable_bits(u8 bits)
{
    __atomic_fetch_and(&timer_enable, static_cast<u8>(~bits), __ATOMIC_SEQ_CST);
}

// The protocol timer needs its callback as well as its bit.
bool armed(int idx)
{
    return (timer_enable & (1 << idx)) && (idx != PROTO_TIMER || timer_callback);
}

bool due(int idx, u32 now)
{
    return armed(idx) && now >= msec_cbtime[idx];
}

// A run's own advances are not announced: a face that skips idle
// milliseconds asks for the next deadline after every run anyway.
void deadlines_changed()
{
    if (EMU_Face().deadlines_changed)
        EMU_Face().deadlines_changed();
}

// From the old deadline, not from now: missed runs are made up one a tick.
void advance(int idx, u32 period)
{
    msec_cbtime[idx] = msec_cbtime[idx] + period;
}

long host_seconds()
{
    return EMU_Face().host_seconds();
}

}  // namespace

void ALARMhandler()
{
    u32 now = CLOCK_getms();
    if (due(PROTO_TIMER, now)) {
        // Modules return microseconds; counted here as milliseconds.
        u16 d = timer_callback();
        if (d)
            advance(PROTO_TIMER, d);
    }
    if (due(MEDIUM_PRIORITY, now)) {
        medium_priority_cb();
        priority_set(1 << MEDIUM_PRIORITY);
        advance(MEDIUM_PRIORITY, MEDIUM_PERIOD);
    }
    if (due(LOW_PRIORITY, now)) {
        priority_set(1 << LOW_PRIORITY);
        advance(LOW_PRIORITY, LOW_PERIOD);
    }
    // The buzzer's notes end and follow one another here, in the
    // firmware's flow, not on the audio thread.
    SOUND_Tick();
}

bool CLOCK_NextDeadline(u32 *at)
{
    bool any = false;
    u32 earliest = 0;
    auto consider = [&](u32 t) {
        if (!any || t < earliest)
            earliest = t;
        any = true;
    };
    for (int idx = 0; idx <= PROTO_TIMER; idx++) {
        if (armed(idx))
            consider(msec_cbtime[idx]);
    }
    u32 sound;
    if (SOUND_NextDeadline(&sound))
        consider(sound);
    if (any)
        *at = earliest;
    return any;
}

void CLOCK_Reset()
{
    timer_enable = 0;
    timer_callback = nullptr;
    for (auto &t : msec_cbtime)
        t = 0;
}

void CLOCK_Init()
{
    timer_callback = nullptr;
    EMU_Face().start_tick();
}

u32 CLOCK_getms()
{
    return EMU_Face().now_ms();
}

void CLOCK_SetMsecCallback(int cb, u32 msec)
{
    if (cb < 0 || cb >= LAST_PRIORITY)
        return;  // index LAST_PRIORITY is the protocol timer's
    msec_cbtime[cb] = CLOCK_getms() + msec;
    enable_bits(static_cast<u8>(1 << cb));
    deadlines_changed();
}

void CLOCK_ClearMsecCallback(int cb)
{
    if (cb < 0 || cb >= LAST_PRIORITY)
        return;
    disable_bits(static_cast<u8>(1 << cb));
    deadlines_changed();
}

void CLOCK_StartTimer(unsigned us, u16 (*cb)())
{
    timer_callback = cb;
    msec_cbtime[PROTO_TIMER] = CLOCK_getms() + us;  // counted as ms, as the callback's delays
    enable_bits(PROTO_TIMER_BIT);
    deadlines_changed();
}

void CLOCK_StopTimer()
{
    disable_bits(PROTO_TIMER_BIT);
    deadlines_changed();
}

void CLOCK_StartWatchdog() {}

void CLOCK_ResetWatchdog()
{
    if (gui.init) {
        set_stick_positions();
        gui.init = 0;
        if (EMU_Face().controls_placed)
            EMU_Face().controls_placed();
    }
}

void CLOCK_WaitTick()
{
    EMU_Face().wait_tick();
}

void _usleep(u32 usec)
{
    EMU_Face().usleep(usec);
}

void RTC_Init()
{
    delta = RTC_EPOCH;
}

u32 RTC_GetValue()
{
    return static_cast<u32>(host_seconds() - delta);
}

void RTC_SetValue(u32 value)
{
    delta = host_seconds() - static_cast<long>(value);
}
