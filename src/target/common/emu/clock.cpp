// The tick and its deadlines, the real-time clock and sleeps. The face gives
// the millisecond count and calls ALARMhandler every millisecond.
#include "main.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/gui.h"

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

bool due(int idx, u32 now)
{
    return (timer_enable & (1 << idx)) && now >= msec_cbtime[idx];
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
    if (timer_callback && due(PROTO_TIMER, now)) {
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
    msec_cbtime[cb] = CLOCK_getms() + msec;
    enable_bits(static_cast<u8>(1 << cb));
}

void CLOCK_ClearMsecCallback(int cb)
{
    disable_bits(static_cast<u8>(1 << cb));
}

void CLOCK_StartTimer(unsigned us, u16 (*cb)())
{
    timer_callback = cb;
    msec_cbtime[PROTO_TIMER] = CLOCK_getms() + us;  // counted as ms, as the callback's delays
    enable_bits(PROTO_TIMER_BIT);
}

void CLOCK_StopTimer()
{
    disable_bits(PROTO_TIMER_BIT);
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
