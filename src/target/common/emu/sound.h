// The buzzer's tone generator, shared by both faces: the face's audio stream
// (a sound device, or the headless clock) pulls its samples from here.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

inline constexpr int SOUND_SAMPLE_RATE = 44100;
inline constexpr int SOUND_TABLE_MAX = 250;

// Fills `frames` stereo frames (left, right interleaved) from the current
// note, asking for the next note as each ends. Returns 0 once the sound has
// ended; the frames after the end are silence.
int SOUND_Fill(float *out, unsigned long frames);
// Clears the tone state and disables sound (between tests).
void SOUND_Reset();

// What the firmware last asked of the buzzer, for tests: the arguments of
// the last SOUND_SetFrequency, the duration of the last start and the number
// of starts since the reset. Starts count even while sound is disabled.
struct EmuTone {
    unsigned freq;
    unsigned volume;
    unsigned msec;
    u32 starts;
};
EmuTone EMU_LastTone();
