// Start-up, the main loop and the split of work between the 1 ms tick and
// the main flow.
#pragma once

#include "common.h"
#include "target.h"

void Init();
void EventLoop();
// Power-on up to the main loop: everything FirmwareMain does before it
// loops (tests step the loop themselves).
void FirmwareStart();
void TOUCH_Handler();
