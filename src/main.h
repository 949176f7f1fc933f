// Start-up, the main loop and the split of work between the 1 ms tick and
// the main flow.
#pragma once

#include "common.h"
#include "target.h"

void Init();
void EventLoop();
void TOUCH_Handler();
