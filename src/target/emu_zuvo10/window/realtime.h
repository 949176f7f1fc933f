// The emulator face's real time: a monotonic millisecond count and the 1 ms
// tick, delivered as a signal to the main thread so that it stops the main
// flow exactly as the device's timer interrupt does.
#pragma once

#include <csignal>

#include "common.h"

// Takes the program's start as time 0.
void REALTIME_Init();
u32 REALTIME_NowMs();
// Runs ALARMhandler every 1 ms on the calling thread, the first run after
// 100 ms. Ends the program if the timer cannot be made.
void REALTIME_StartTick();
void REALTIME_StopTick();
// Sleeps until the next tick (at most 1 ms).
void REALTIME_WaitTick();
// Sleeps `usec` microseconds, ticks or not.
void REALTIME_Usleep(u32 usec);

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

private:
    sigset_t saved_;
};
