// The buzzer's tone generator, shared by both faces. The firmware's own flow
// makes the sound: the tick plays the notes, asks the next-note callback for
// more as each ends and writes the samples into a ring. The face's audio
// stream (a sound device's thread, or the headless clock) only pulls them.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"
#include "target/common/emu/spsc_ring.h"

inline constexpr int SOUND_SAMPLE_RATE = 44100;
inline constexpr int SOUND_TABLE_MAX = 250;

// The tick's samples on their way to the audio stream.
template <u32 N>
using SoundRing = SpscRing<float, N>;

// The buzzer's part of the tick: renders the samples of the millisecond
// just begun (and of any the tick missed), calling the next-note callback
// when a note ends. Skipped, for one millisecond, when the tick has stopped
// the main flow inside a SOUND_ call.
void SOUND_Tick();
// The next millisecond at which SOUND_Tick has samples to render; false when
// no sound is under way.
bool SOUND_NextDeadline(u32 *at);
// How many frames the tick renders ahead of the clock, for a stream that
// pulls on its own clock and in bursts. 0 from the reset: the headless
// stream pulls every millisecond, right after the tick.
void SOUND_SetLead(u32 frames);

// The stream's pull, safe on any one thread: fills `frames` stereo frames
// (left, right interleaved) from the samples rendered. Frames not rendered
// yet are silence; so are those after the end. Returns 0 once the sound has
// ended and all of it has been pulled. Calls nothing of the firmware.
int SOUND_Fill(float *out, unsigned long frames);
// Frames rendered and not yet pulled.
unsigned long SOUND_Buffered();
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
