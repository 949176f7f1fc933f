// Standard mixer mode: a fixed helicopter-style layout over the mixers.
#pragma once

#include "common.h"
#include "config/model.h"  // MixerMode

// "Advanced" for MIXER_ADVANCED, "Standard" for any other mode (translated);
// also the keyword of the model file.
const char *STDMIXER_ModeName(int mode);
