// The voice queue: sound ids spoken one after the other by the external
// voice player, each given the length the voice map states for it.
#pragma once

#include "common.h"

inline constexpr int AUDIO_QUEUE_LENGTH = 20;

// Written at start-up (the queue counts as busy during the start-up tune)
// and read by the power-off wait. Main flow only.
extern u32 audio_queue_time;  // ms: the clock time at which the clip now playing ends
extern u8 num_audio;          // ids queued, those played included
extern u8 next_audio;         // the next one to play

// At every model load: sets up the player's serial port (shared with PPM).
void AUDIO_Init();
// Whether speaking is possible now; every "no" empties the queue.
int AUDIO_VoiceAvailable();
// 1 when `id` was queued; 0 when the queue is full or `id` has no clip.
int AUDIO_AddQueue(u16 id);
// Every slow pass: starts the next id once the one before has had its
// length; empties the queue when the last has.
void AUDIO_CheckQueue();
// Starts the clip of `id` now. 0 when it is not spoken.
int AUDIO_Play(u16 id);
void AUDIO_SetVolume();
// For the tests of the modules that ask for clips: `asked` is told of every
// id asked for from now on and whether the queue took it (null: none, as
// after the reset).
void AUDIO_WatchQueue(void (*asked)(u16 id, int taken));
// A protocol takes the player's serial port for its run (true) and gives it
// back (false), without changing the stored player setting; nothing is
// spoken meanwhile, and the port is set up for the player again.
void AUDIO_LendPort(bool lent);
// An empty queue, nothing watching it.
void AUDIO_Reset();
