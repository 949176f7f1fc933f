// The tick and its deadlines, the real-time clock and sleeps. The face gives
// the time in microseconds and calls ALARMhandler every millisecond, or at
// least at every millisecond in which a deadline is due. The priorities count
// milliseconds; the protocol timer counts microseconds, as the device's
// timer does, and may run several times in one tick.
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/sound.h"

namespace {

// Deadlines in ms: MEDIUM_PRIORITY, LOW_PRIORITY; the protocol timer's
// index only names its enable bit, its deadline is proto_deadline_us.
constexpr int PROTO_TIMER = LAST_PRIORITY;
constexpr u8 PROTO_TIMER_BIT = 1 << PROTO_TIMER;
constexpr u32 MEDIUM_PERIOD = 5;
constexpr u32 LOW_PERIOD = 100;
constexpr long RTC_EPOCH = 1325376000;  // 2012-01-01 00:00:00 UTC

volatile u32 msec_cbtime[LAST_PRIORITY];
volatile u64 proto_deadline_us;
volatile u8 timer_enable;
u16 (*volatile timer_callback)();
// Bumped by every start: a callback that restarts the timer keeps the new
// deadline instead of having its returned delay added to it.
volatile u32 timer_starts;
long delta;

// While a protocol callback runs: the deadline it runs for and the busy
// waits it has spent since, the time its chip sees.
struct Serving {
    bool active;
    u64 at_us;
    u64 busy_us;
};
Serving serving;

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

bool protocol_due(u64 now_us)
{
    return armed(PROTO_TIMER) && now_us >= proto_deadline_us;
}

u64 now_us()
{
    return EMU_Face().now_us();
}

// One call of the protocol callback for the deadline it was due at. A
// return of 0 leaves the deadline where it is: false, try at the next tick.
bool run_protocol()
{
    u32 starts = timer_starts;
    serving = {true, proto_deadline_us, 0};
    u16 d = timer_callback();
    serving = {};
    if (!d)
        return false;
    if (timer_starts == starts)
        proto_deadline_us = proto_deadline_us + d;
    return true;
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
    const u64 us = now_us();
    const u32 now = static_cast<u32>(us / 1000);
    // First the protocol deadlines up to now, then the tick's own work.
    CLOCK_ServeProtocol(us, PROTO_RUNS_PER_TICK);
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
    return CLOCK_NextDeadlineWithSlack(at, 0);
}

bool CLOCK_NextDeadlineWithSlack(u32 *at, u32 protocol_slack_ms)
{
    bool any = false;
    u32 earliest = 0;
    auto consider = [&](u32 t) {
        if (!any || t < earliest)
            earliest = t;
        any = true;
    };
    for (int idx = 0; idx < PROTO_TIMER; idx++) {
        if (armed(idx))
            consider(msec_cbtime[idx]);
    }
    // The tick that serves a protocol deadline is the first at or after it.
    if (armed(PROTO_TIMER))
        consider(static_cast<u32>((proto_deadline_us + 999) / 1000) + protocol_slack_ms);
    u32 sound;
    if (SOUND_NextDeadline(&sound))
        consider(sound);
    if (any)
        *at = earliest;
    return any;
}

bool CLOCK_NextProtocolDeadline(u64 *at_us)
{
    if (!armed(PROTO_TIMER))
        return false;
    *at_us = proto_deadline_us;
    return true;
}

int CLOCK_ServeProtocol(u64 now, int max_runs)
{
    int runs = 0;
    while (runs < max_runs && protocol_due(now)) {
        runs++;
        if (!run_protocol())
            break;
    }
    return runs;
}

u64 CLOCK_RadioUs()
{
    return serving.active ? serving.at_us + serving.busy_us : now_us();
}

void CLOCK_Reset()
{
    timer_enable = 0;
    timer_callback = nullptr;
    for (auto &t : msec_cbtime)
        t = 0;
    proto_deadline_us = 0;
    timer_starts = 0;
    serving = {};
}

void CLOCK_Init()
{
    timer_callback = nullptr;
    EMU_Face().start_tick();
}

u32 CLOCK_getms()
{
    return static_cast<u32>(now_us() / 1000);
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
    disable_bits(PROTO_TIMER_BIT);  // no run between the two writes
    timer_callback = cb;
    proto_deadline_us = CLOCK_RadioUs() + us;
    timer_starts = timer_starts + 1;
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
    // Inside a protocol callback the wait moves the time its chip sees; the
    // headless face's clock stands still in the tick.
    if (serving.active)
        serving.busy_us += usec;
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
