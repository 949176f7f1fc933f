// Start-up, the main loop and the split of work between the 1 ms tick and
// the main flow.
#pragma once

#include "common.h"

enum MsecCallback {
    MEDIUM_PRIORITY = 0,
    LOW_PRIORITY = 1,
    LAST_PRIORITY = 2,
};

// Bit 1 << MEDIUM_PRIORITY: the 5 ms work has run; bit 1 << LOW_PRIORITY:
// 100 ms have passed. Set by the tick, cleared by the main flow.
extern volatile u8 priority_ready;

// Clears bits without losing one that the tick sets at the same instant.
inline void priority_clear(u8 bits)
{
    __atomic_fetch_and(&priority_ready, static_cast<u8>(~bits), __ATOMIC_SEQ_CST);
}
inline void priority_set(u8 bits)
{
    __atomic_fetch_or(&priority_ready, bits, __ATOMIC_SEQ_CST);
}

// The firmware's own main(): start-up, then the main loop. Never returns;
// the host's main() parses the command line and calls it.
[[noreturn]] void FirmwareMain();
void Init();
void EventLoop();
void medium_priority_cb();  // the tick's 5 ms work
void TOUCH_Handler();
