// Calls into parts of the firmware that are not built yet. Each entry does
// the least that keeps the program running and is removed, together with the
// `placeholder::` at its call sites, when its module is written.
#pragma once

#include "common.h"
#include "gui/gui.h"

enum Music : u16 {
    MUSIC_STARTUP = 0,
    MUSIC_SHUTDOWN = 1,
    MUSIC_ALARM1 = 3,  // the timers' alarms, 3...6
    MUSIC_ALARM2,
    MUSIC_ALARM3,
    MUSIC_ALARM4,
    MUSIC_BATT_ALARM = 7,
    MUSIC_DONE_BINDING = 8,
    MUSIC_TIMER_WARNING = 9,
    MUSIC_KEY_PRESSING = 10,
    MUSIC_TELEMALARM1 = 13,
    MUSIC_TELEMALARM2,
    MUSIC_TELEMALARM3,
    MUSIC_TELEMALARM4,
    MUSIC_TELEMALARM5,
    MUSIC_TELEMALARM6,  // 18
    MUSIC_INACTIVITY_ALARM = 19,
};

// The voice unit numbers name the unit clips (130 + unit).
enum VoiceUnit : u8 {
    VOICE_UNIT_NONE = 0,
    VOICE_UNIT_TEMP = 2,
    VOICE_UNIT_VOLT = 3,
    VOICE_UNIT_RPM = 4,
    VOICE_UNIT_AMPS = 5,
    VOICE_UNIT_ALTITUDE = 6,
    VOICE_UNIT_GFORCE = 7,
    VOICE_UNIT_PERCENT = 15,
    VOICE_UNIT_TIME = 21,  // a value in seconds, spoken as hours, minutes and seconds
};

namespace placeholder {

// Keyboards and dialogs: none is ever created yet, so these are reached
// only by an object of their type that cannot exist.
void GUI_DrawDialog(guiObject_t *obj);
void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h);
void DialogClose(guiObject_t *obj, u8 state);
void GUI_DrawKeyboard(guiObject_t *obj);
u8 GUI_TouchKeyboard(guiObject_t *obj, struct touch *coords, s8 press_type);
void GUI_RemoveKeyboard(guiObject_t *obj);  // unregisters its buttons
// Pages.
void PAGE_Init();
void PAGE_Event();
void PAGE_Test();
// Dialogs of the protocol layer: nothing is shown, no dialog is ever open.
void PAGE_ShowSafetyDialog();
void PAGE_ShowBindingDialog(u8 update);
void PAGE_CloseBindingDialog();
// `missing`: TX_MODULE_SLOTS entries by module index, each the name of a
// module that failed its presence test, or null.
void PAGE_ShowModuleDialog(const char **missing);
int PAGE_DialogVisible();
// The low-battery warning: nothing is shown.
void PAGE_ShowLowBattDialog();
// Tunes and the voice queue: silent, but the voice-queue timing is kept.
void MUSIC_Play(u16 music);
void MUSIC_PlayValue(u16 music, s32 value, VoiceUnit unit, u8 prec);
// The model's own clip for a telemetry or timer alarm: none yet, the tune
// itself.
u16 MUSIC_GetTelemetryAlarm(u16 music);
u16 MUSIC_GetTimerAlarm(u16 music);
// Telemetry alarm page: no page to leave yet.
void PAGE_ShowTelemetryAlarm();
void AUDIO_Init();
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
extern void (*music_play_hook)(u16 music);
extern void (*music_play_value_hook)(u16 music, s32 value, VoiceUnit unit, u8 prec);
extern void (*page_show_telemetry_alarm_hook)();
// The steps of a save and the low-battery warning.
struct SaveHooks {
    void (*page_test)();
    void (*low_batt_dialog)();
};
extern SaveHooks save_hooks;
// The protocol layer's dialogs; `visible` answers PAGE_DialogVisible.
struct DialogHooks {
    void (*safety)();
    void (*binding)(u8 update);
    void (*close_binding)();
    void (*module)(const char **missing);
    int (*visible)();
};
extern DialogHooks dialog_hooks;

// Every hook unset, the voice queue idle.
void Reset();

}  // namespace placeholder
