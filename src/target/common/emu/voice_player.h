// The voice player: what the firmware asks it to play is recorded on both
// faces; the window face also starts Debian's mpg123 on the clip, without a
// shell and without waiting for it.
#pragma once

#include "target/common/platform_only.h"

#include <cstddef>

#include "common.h"

inline constexpr char PLAYER_PROGRAM[] = "mpg123";
// Two levels above the data directory, which is the working directory.
inline constexpr char PLAYER_CLIP_DIR[] = "../../mp3";

// Starts mpg123 -f FACTOR -q CLIPFILE, its output discarded. A player still
// running from the clip before is stopped first: one clip at a time, as on
// the voice module. A missing clip file or player is said once per run.
void PLAYER_Start(u16 clip, u32 factor);
// Collects the players that have ended, never waiting; a player that ended
// with an error is said once per run.
void PLAYER_Reap();
// A player has not been collected yet.
bool PLAYER_Running();
// Gives the players up to `grace_ms` to end by themselves (the sound
// device's buffer still playing), then stops and collects every one (the
// program ends).
void PLAYER_StopAll(u32 grace_ms);
// The clip's file in `dir`: the first name, in byte order, that is the
// clip's number in four (or more) digits, then anything but a digit, then
// ".mp3" (any case). Writes "DIR/NAME" into `path`; false when there is none
// or it does not fit.
bool PLAYER_FindClip(const char *dir, u16 clip, char *path, std::size_t size);
// The record emptied, the once-per-run reports forgotten, every player
// stopped (between tests).
void PLAYER_Reset();
