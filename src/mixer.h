// The mixer's results and the channel limits.
#pragma once

#include "common.h"
#include "config/model.h"

// Output channel values, +-10000 for +-100 %, up to the travel limits.
extern volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_SetDefaultLimit(struct Limit *limit);
