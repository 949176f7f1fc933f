// The voice configuration: a clip of the voice player for each switch
// position, knob direction, timer, telemetry alarm and channel.
#pragma once

#include "common.h"
#include "gui/gui.h"

// The most two-line rows shown at once.
inline constexpr int VOICE_PAGE_ROWS = 4;
// Rows: switch positions, knob directions, timers, telemetry alarms, then
// the output and virtual channels.
inline constexpr int VOICE_SWITCH_ROWS = 14;
inline constexpr int VOICE_AUX_ROWS = 4;
inline constexpr int VOICE_FIRST_TIMER_ROW = VOICE_SWITCH_ROWS + VOICE_AUX_ROWS;   // 18
inline constexpr int VOICE_FIRST_TELEM_ROW = VOICE_FIRST_TIMER_ROW + NUM_TIMERS;    // 22
inline constexpr int VOICE_FIRST_CHANNEL_ROW = VOICE_FIRST_TELEM_ROW + NUM_TELEM_ALARMS;  // 28
inline constexpr int VOICE_ROWS = VOICE_FIRST_CHANNEL_ROW + NUM_CHANNELS;            // 54

struct voiceconfig_obj {
    guiLabel_t msg;
    guiLabel_t name[VOICE_PAGE_ROWS];
    guiTextSelect_t clip[VOICE_PAGE_ROWS];
    guiLabel_t label[VOICE_PAGE_ROWS];
    guiScrollable_t scrollable;
};

struct voiceconfig_page {
    u16 clips;  // user clips in the voice map
};

void PAGE_VoiceconfigInit(int page);

// The model's clip cell of row `row` (0...VOICE_ROWS - 1); null for others.
u16 *VOICEPAGE_Cell(int row);

// Forgets the remembered row (between tests).
void VOICEPAGE_Reset();
