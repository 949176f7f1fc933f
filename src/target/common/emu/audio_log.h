// --audio-log: what the transmitter makes heard, one line each: a tone of
// the buzzer as it begins ("MS tone FREQ_HZ VOLUME LENGTH_MS", a rest as
// frequency 0) and a clip the voice player starts ("MS voice CLIP LABEL").
// MS is the emulated clock.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

bool AUDIOLOG_Open(const char *path);  // false when it cannot be created
// Writes what the tick has recorded; from the main flow.
void AUDIOLOG_Drain();
void AUDIOLOG_Close();  // drains, then closes
bool AUDIOLOG_IsOpen();
// From the tick (no stdio, no lock): a tone begins at `ms`. Kept for the
// next drain; when the record is full the drain says how many were lost.
void AUDIOLOG_Tone(u32 ms, unsigned freq, unsigned volume, unsigned length_ms);
