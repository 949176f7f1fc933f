#include "target/emu_zuvo10/window/realtime.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "target/common/emu/face.h"

namespace {

constexpr s64 NS_PER_MS = 1'000'000;
constexpr s64 NS_PER_S = 1'000'000'000;
constexpr s64 FIRST_TICK_NS = 100 * NS_PER_MS;
constexpr s64 TICK_NS = NS_PER_MS;
// A protocol deadline may wait this long for a tick that comes anyway (the
// mixer's, every 5 ms): the chips keep time by the deadlines themselves
// (CLOCK_RadioUs), so the packets and their times are the same, and a
// window idle with a protocol sending every 2.4 ms wakes 200 times a second
// instead of 800.
constexpr u32 PROTOCOL_SLACK_MS = 4;

// Times are nanoseconds of the monotonic clock. The schedule is changed only
// by a run of the tick or with the tick held off.
struct Realtime {
    s64 start;
    timer_t timer;
    bool running;
    s64 not_before;  // the first run's earliest time, then 1 ms after the last run began
    bool armed;
    s64 armed_at;    // when the timer goes off, while armed
    volatile sig_atomic_t in_tick;
};
Realtime rt;

// A real-time signal: nothing else in the process uses it.
int tick_signal()
{
    return SIGRTMIN;
}

s64 to_ns(const timespec &t)
{
    return static_cast<s64>(t.tv_sec) * NS_PER_S + t.tv_nsec;
}

timespec from_ns(s64 ns)
{
    return timespec{static_cast<time_t>(ns / NS_PER_S), static_cast<long>(ns % NS_PER_S)};
}

s64 monotonic_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return to_ns(t);
}

// The earliest deadline, as the instant the millisecond count reaches it
// (already past for a deadline that is due), but never before not_before.
bool next_run(s64 *at)
{
    // Behind already (a tick ran out of its bound): no waiting.
    u64 protocol_us;
    const bool behind = CLOCK_NextProtocolDeadline(&protocol_us) && protocol_us <= REALTIME_NowUs();
    u32 deadline;
    if (!CLOCK_NextDeadlineWithSlack(&deadline, behind ? 0 : PROTOCOL_SLACK_MS))
        return false;
    *at = std::max(rt.start + static_cast<s64>(deadline) * NS_PER_MS, rt.not_before);
    return true;
}

// One shot at an absolute time; a time already past goes off at once.
bool arm(s64 at)
{
    itimerspec once = {};
    once.it_value = from_ns(at);
    rt.armed = timer_settime(rt.timer, TIMER_ABSTIME, &once, nullptr) == 0;
    rt.armed_at = at;
    return rt.armed;
}

bool disarm()
{
    itimerspec off = {};
    rt.armed = false;
    return timer_settime(rt.timer, 0, &off, nullptr) == 0;
}

bool schedule()
{
    s64 at;
    return next_run(&at) ? arm(at) : disarm();
}

// Runs on the main thread with the main flow stopped, the tick signal
// blocked until it returns. Only firmware state and async-signal-safe calls
// (clock_gettime, timer_settime).
void on_tick(int)
{
    int saved_errno = errno;
    s64 began = monotonic_ns();
    rt.in_tick = 1;
    ALARMhandler();
    rt.in_tick = 0;
    // Deadlines still due (a callback asking for the next millisecond, or
    // catching up after a stall) get the next run 1 ms on, as a 1 ms tick
    // would give them.
    rt.not_before = began + TICK_NS;
    if (rt.running)
        schedule();
    errno = saved_errno;
}

[[noreturn]] void no_timer()
{
    tfp_printf("Couldn't start timer\n");
    std::fflush(nullptr);
    _exit(1);
}

sigset_t tick_set()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, tick_signal());
    return set;
}

}  // namespace

void REALTIME_Init()
{
    rt.start = monotonic_ns();
}

u32 REALTIME_NowMs()
{
    return static_cast<u32>((monotonic_ns() - rt.start) / NS_PER_MS);
}

u64 REALTIME_NowUs()
{
    return static_cast<u64>((monotonic_ns() - rt.start) / 1000);
}

void REALTIME_StartTick()
{
    if (rt.running)
        return;
    struct sigaction sa = {};
    sa.sa_handler = on_tick;
    sa.sa_mask = tick_set();  // one run never overlaps another
    sa.sa_flags = SA_RESTART;
    if (sigaction(tick_signal(), &sa, nullptr) != 0)
        no_timer();

    sigevent ev = {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = tick_signal();
    ev._sigev_un._tid = gettid();  // only this thread is ever interrupted
    if (timer_create(CLOCK_MONOTONIC, &ev, &rt.timer) != 0)
        no_timer();

    // Nothing can go off before not_before, 100 ms away.
    rt.not_before = monotonic_ns() + FIRST_TICK_NS;
    rt.running = true;
    if (!schedule()) {
        timer_delete(rt.timer);
        no_timer();
    }
    sigset_t set = tick_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void REALTIME_StopTick()
{
    if (!rt.running)
        return;
    TickHeldOff held;
    timer_delete(rt.timer);
    rt.running = false;
    rt.armed = false;
}

void REALTIME_DeadlinesChanged()
{
    // A run schedules the next one as it ends.
    if (!rt.running || rt.in_tick)
        return;
    TickHeldOff held;
    s64 at;
    // A deadline that moved later or went away costs at most one idle run.
    if (!next_run(&at))
        return;
    // Armed for a time already past: that run is on its way.
    if (rt.armed && (at >= rt.armed_at || rt.armed_at <= monotonic_ns()))
        return;
    arm(at);
}

void REALTIME_WaitTick()
{
    // The tick ends the sleep early (EINTR): that is the point.
    timespec one_tick = from_ns(TICK_NS);
    nanosleep(&one_tick, nullptr);
}

void REALTIME_Usleep(u32 usec)
{
    timespec until = from_ns(monotonic_ns() + static_cast<s64>(usec) * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

bool REALTIME_WaitInput(int fd, u32 ms, bool (*done)())
{
    TickHeldOff held;
    if (done())
        return false;
    // The tick is let in only inside the wait, which it then ends.
    pollfd input = {fd, POLLIN, 0};
    timespec timeout = from_ns(static_cast<s64>(ms) * NS_PER_MS);
    return ppoll(&input, 1, &timeout, &held.outside()) > 0;
}

TickHeldOff::TickHeldOff()
{
    sigset_t set = tick_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

TickHeldOff::~TickHeldOff()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
