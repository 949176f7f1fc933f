#include "target/emu_zuvo10/window/realtime.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "target/common/emu/face.h"

namespace {

constexpr long NS_PER_MS = 1'000'000;
constexpr long NS_PER_S = 1'000'000'000;
constexpr long FIRST_TICK_NS = 100 * NS_PER_MS;
constexpr long TICK_NS = NS_PER_MS;

struct Realtime {
    timespec start;
    timer_t timer;
    bool running;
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

// Runs on the main thread with the main flow stopped, the tick signal
// blocked until it returns. Only firmware state and async-signal-safe calls.
void on_tick(int)
{
    int saved_errno = errno;
    ALARMhandler();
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
    clock_gettime(CLOCK_MONOTONIC, &rt.start);
}

u32 REALTIME_NowMs()
{
    return static_cast<u32>((monotonic_ns() - to_ns(rt.start)) / NS_PER_MS);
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

    sigset_t set = tick_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    itimerspec period = {};
    period.it_value = from_ns(FIRST_TICK_NS);
    period.it_interval = from_ns(TICK_NS);
    if (timer_settime(rt.timer, 0, &period, nullptr) != 0) {
        timer_delete(rt.timer);
        no_timer();
    }
    rt.running = true;
}

void REALTIME_StopTick()
{
    if (!rt.running)
        return;
    timer_delete(rt.timer);
    rt.running = false;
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

TickHeldOff::TickHeldOff()
{
    sigset_t set = tick_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

TickHeldOff::~TickHeldOff()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
