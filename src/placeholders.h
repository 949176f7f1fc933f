// Calls into parts of the firmware that are not built yet. Each entry does
// the least that keeps the program running and is removed, together with the
// `placeholder::` at its call sites, when its module is written.
#pragma once

#include "common.h"

enum Music : u16 {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN = 1,
    MUSIC_KEY_PRESSING = 10,
};

enum VoiceUnit : u8 {
    VOICE_UNIT_NONE = 0,
    VOICE_UNIT_VOLT,
    VOICE_UNIT_PERCENT,
};

namespace placeholder {

// Transmitter and hardware files: nothing is read, the defaults stay.
void CONFIG_ReadTxFiles();
void CONFIG_SaveTxIfNeeded();
// Display theme: the built-in defaults.
void CONFIG_ReadDisplay();
u8 DISPLAY_DefaultFont();
u16 DISPLAY_DefaultFontColor();
// Model files: the current model gets its defaults, nothing is saved.
u8 CONFIG_GetCurrentModel();
int CONFIG_ReadModel(u8 model_num);
void CONFIG_SaveModelIfNeeded();
// Fonts and the GUI: nothing is drawn, the cleared screen is shown.
u8 LCD_SetFont(unsigned idx);
void LCD_SetFontColor(u16 color);
void GUI_HandleButtons(u8 enable);
void GUI_DrawScreen();
void GUI_RefreshScreen();
// The GUI: an input moved (the selected selector may follow it).
void GUI_HandleInput(int source, int value);
// Pages.
void PAGE_Init();
void PAGE_Event();
void PAGE_Test();
// Protocols: no module is loaded.
void PROTOCOL_InitModules();
void PROTOCOL_CheckDialogs();
// Timers, telemetry, data log.
void TIMER_Update();
void TELEMETRY_Alarm();
void DATALOG_Init();
void DATALOG_Update();
// Battery watch (never critical at the emulated 9000 mV) and dimmer.
u8 BATTERY_Check();
void AUTODIMMER_Init();
void AUTODIMMER_Check();
void AUTODIMMER_Update();
// Tunes and the voice queue: silent, but the voice-queue timing is kept.
void MUSIC_Play(u16 music);
void MUSIC_PlayValue(u16 music, s32 value, VoiceUnit unit, u8 prec);
void AUDIO_SetVolume();
int AUDIO_VoiceAvailable();
void AUDIO_CheckQueue();
extern volatile u32 audio_queue_time;
extern volatile u8 num_audio;
extern volatile u8 next_audio;
// Debug-log page: console lines are not kept.
void DEBUGLOG_Putc(char c);

// Placeholder hooks for tests: when set, the placeholder of that name passes
// its call on, so a caller's requests can be seen before the module exists.
extern void (*gui_handle_input_hook)(int source, int value);
extern void (*music_play_hook)(u16 music);
extern void (*music_play_value_hook)(u16 music, s32 value, VoiceUnit unit, u8 prec);

}  // namespace placeholder
