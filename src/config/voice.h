// The voice map: the labels and play lengths of the numbered clips of the
// external voice player, read from "media/voice.ini". Positions 0...199 are
// the system announcements ([global], at the position named by the key),
// 200...399 the user's clips ([custom], in file order).
#pragma once

#include "common.h"

inline constexpr int MAX_VOICEMAP_ENTRIES = 400;
inline constexpr int CUSTOM_ALARM_ID = 200;  // the first user clip
inline constexpr int VOICE_LABEL_SIZE = 26;  // 25 bytes and the terminator

struct VoiceMap {
    u16 id;        // the clip to play
    u16 duration;  // ms; 0: the position is empty
    char label[VOICE_LABEL_SIZE];
};

extern VoiceMap voice_map[MAX_VOICEMAP_ENTRIES];
extern u16 voice_map_entries;  // the next free user position

// Reads "media/voice.ini" (at the end of CONFIG_LoadTx). A missing file or
// any rejected line prints "Failed to parse voice.ini\n" and switches voice
// output off (audio_player = AUDIO_NONE); what was read stays in the map.
void CONFIG_VoiceParse();
// An empty map (between tests).
void CONFIG_VoiceReset();

namespace voice {
// The reader's handler; `user` is unused. 1 accepted, 0 rejected.
int ini_handler(void *user, const char *section, const char *name, const char *value);
// The num-th (from 1) comma-separated field of `value`, which is cut at the
// field's end; "" when there is no such field.
const char *getfield(char *value, int num);
}  // namespace voice
