#include "placeholders.h"

#include "config/model.h"
#include "config/tx.h"
#include "target.h"

namespace placeholder {

void CONFIG_ReadTxFiles() {}
void CONFIG_SaveTxIfNeeded() {}
void CONFIG_ReadDisplay() {}
u8 DISPLAY_DefaultFont() { return 7; }
u16 DISPLAY_DefaultFontColor() { return 0xFFFF; }
u8 CONFIG_GetCurrentModel() { return Transmitter.current_model; }
int CONFIG_ReadModel(u8)
{
    clear_model(1);
    return 1;
}
void CONFIG_SaveModelIfNeeded() {}
u8 LCD_SetFont(unsigned) { return 0; }
void LCD_SetFontColor(u16) {}
void GUI_HandleButtons(u8) {}
void GUI_DrawScreen()
{
    LCD_ForceUpdate();
}
void GUI_RefreshScreen()
{
    LCD_ForceUpdate();
}
void (*gui_handle_input_hook)(int, int);
void GUI_HandleInput(int source, int value)
{
    if (gui_handle_input_hook)
        gui_handle_input_hook(source, value);
}
void PAGE_Init() {}
void PAGE_Event() {}
void PAGE_Test() {}
void PROTOCOL_InitModules() {}
void PROTOCOL_CheckDialogs() {}
void TIMER_Update() {}
void TELEMETRY_Alarm() {}
void DATALOG_Init() {}
void DATALOG_Update() {}
u8 BATTERY_Check() { return 0; }
void AUTODIMMER_Init() {}
void AUTODIMMER_Check() {}
void AUTODIMMER_Update() {}
void (*music_play_hook)(u16);
void (*music_play_value_hook)(u16, s32, VoiceUnit, u8);
void MUSIC_Play(u16 music)
{
    if (music_play_hook)
        music_play_hook(music);
}
void MUSIC_PlayValue(u16 music, s32 value, VoiceUnit unit, u8 prec)
{
    if (music_play_value_hook)
        music_play_value_hook(music, value, unit, prec);
}
void AUDIO_SetVolume() {}
int AUDIO_VoiceAvailable()
{
    return Transmitter.audio_player != AUDIO_NONE && Transmitter.audio_player != AUDIO_DISABLED &&
           Transmitter.audio_vol != 0;
}
void AUDIO_CheckQueue() {}
volatile u32 audio_queue_time;
volatile u8 num_audio;
volatile u8 next_audio;
void DEBUGLOG_Putc(char) {}

}  // namespace placeholder
