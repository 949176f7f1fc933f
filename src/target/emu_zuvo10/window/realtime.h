// The emulator face's real time: a monotonic millisecond count and the 1 ms
// tick, delivered as a signal to the main thread so that it stops the main
// flow exactly as the device's timer interrupt does. The tick comes only in
// the milliseconds in which a deadline is due: a run in any other one would
// do nothing, and an idle window would wake a thousand times a second.
#pragma once

#include "target/common/platform_only.h"

#include <csignal>

#include "common.h"

// Takes the program's start as time 0.
void REALTIME_Init();
u32 REALTIME_NowMs();
u64 REALTIME_NowUs();
// Runs ALARMhandler at every millisecond in which a deadline is due, on the
// calling thread, the first run no sooner than 100 ms from now and two runs
// at least 1 ms apart. Ends the program if the timer cannot be made.
void REALTIME_StartTick();
void REALTIME_StopTick();
// The face's deadlines_changed: brings the next run forward when a new
// deadline comes before it.
void REALTIME_DeadlinesChanged();
// Sleeps 1 ms, less when a tick comes first.
void REALTIME_WaitTick();
// Sleeps `usec` microseconds, ticks or not.
void REALTIME_Usleep(u32 usec);
// Waits up to `ms` for input on `fd`; a tick ends the wait early. The wait
// does not begin when `done()` holds, asked with the tick held off so that a
// tick coming just before the wait cannot be missed by it. True when `fd`
// has input.
bool REALTIME_WaitInput(int fd, u32 ms, bool (*done)());

// Holds the tick off on the calling thread while it lives. Threads created
// meanwhile inherit the blocked signal, and no library call in between sees
// an interrupted system call. Ticks missed meanwhile are made up afterwards
// by the clock's deadlines.
class TickHeldOff {
public:
    TickHeldOff();
    ~TickHeldOff();
    TickHeldOff(const TickHeldOff &) = delete;
    TickHeldOff &operator=(const TickHeldOff &) = delete;
    // The signal mask from before.
    const sigset_t &outside() const { return saved_; }

private:
    sigset_t saved_;
};
