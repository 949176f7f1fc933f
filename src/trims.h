// Trims: button-moved offsets of a source, optionally per switch position,
// or a virtual switch driven by two buttons.
#pragma once

#include "common.h"
#include "config/model_record.h"

enum {
    TRIM_ONOFF = 191,
    TRIM_TOGGLE = 192,
    TRIM_MOMENTARY = 193,
    TRIM_3POS = 194,
};
inline constexpr int TRIM_SWITCH_TYPES = 4;

s8 *MIXER_GetTrim(unsigned i);
s32 MIXER_GetTrimValue(int i);
// Value of the first trim whose (stick-mode mapped) source is `src`.
s32 get_trim(unsigned src);
unsigned MIXER_SourceHasTrim(unsigned src);
void MIXER_RegisterTrimButtons();
unsigned MIXER_UpdateTrim(u32 buttons, unsigned flags, void *data);
// Forgets the registration and the beep timing (between tests).
void TRIMS_Reset();
