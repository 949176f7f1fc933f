// What the transmitter says: the clips queued for the voice player, read
// back as the music and the value they announce. For the tests of the
// modules that ask for sounds.
#pragma once

#include <string>
#include <vector>

#include "common.h"

struct Spoken {
    u32 ms;               // when it was queued
    u16 music;            // the first clip
    std::vector<u16> words;  // the clips after it
    // The value the words say, its decimals and unit; 0 when none is said.
    // Words of hours, minutes or seconds read as a time (VOICE_UNIT_TIME)
    // in seconds.
    s64 value;
    u8 prec;
    u8 unit;
    // "music 7 value 799 unit 3 prec 2", or "music 10" without words.
    std::string text() const;
};

// A voice player switched on, a clip of 1 ms at every empty position of the
// voice map, and every id the queue takes recorded from now on (until the
// next EMU_Reset). The queue is emptied as it takes each: it is never full
// and plays nothing.
void HEARD_Listen();
// A voice player switched on, the voice map as it is, and every id asked of
// the queue recorded from now on, whether it had a clip or not.
void HEARD_ListenAsked();
// The plays recorded so far: a new one begins at a clip that no number or
// unit word can be (a music 0...19 or a clip from 151 on), or at a new
// millisecond.
std::vector<Spoken> HEARD_Spoken();
std::vector<std::string> HEARD_Texts();
void HEARD_Clear();
// The clips queued, one after the other.
std::vector<u16> HEARD_Clips();
