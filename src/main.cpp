#include "main.h"

#include "audio.h"
#include "autodimmer.h"
#include "battery.h"
#include "buttons.h"
#include "config/display.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "config/voice.h"
#include "datalog.h"
#include "gui/gui.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"
#include "std_mixer.h"
#include "target.h"
#include "telemetry.h"
#include "timer.h"
#include "trims.h"
#include "util.h"

volatile u8 priority_ready;

void Init()
{
    PWR_Init();
    CLOCK_Init();
    UART_Initialize();
    tfp_printf("Start\n");
    Initialize_ButtonMatrix();
    SPIFlash_Init();
    LCD_Init();
    CHAN_Init();
    SPITouch_Init();
    SOUND_Init();
    BACKLIGHT_Init();
    BACKLIGHT_Brightness(1);
    AUTODIMMER_Init();
    SPI_FlashBlockWriteEnable(1);
    PPMin_TIM_Init();
}

void FIRMWARE_Reset()
{
    priority_ready = 0;
    UTIL_Reset();
    CONFIG_IniReset();
    CONFIG_ResetTxState();
    CONFIG_ResetLanguage();
    CONFIG_VoiceReset();
    CONFIG_SetDisplayDefaults();
    CONFIG_ResetModelState();
    BUTTON_Reset();
    GUI_Reset();
    FONT_Reset();
    BATTERY_Reset();
    AUTODIMMER_Reset();
    INPUT_ResetWatch();
    TRIMS_Reset();
    MIXER_Reset();
    STDMIXER_Reset();
    TIMER_ResetState();
    TELEMETRY_Reset();
    DATALOG_ResetState();
    PROTOCOL_Reset();
    MUSIC_Reset();
    AUDIO_Reset();
    PAGE_Reset();
}

void medium_priority_cb()
{
    MIXER_CalcChannels();
}

void TOUCH_Handler() {}

namespace {

constexpr u32 ENTER_BIT = BUTTON_Bit(BUT_ENTER);
// The voice queue's start-up window: no clip starts during the start-up tune.
constexpr u32 STARTUP_VOICE_BUSY_MS = 1500;
// However long the shut-down tune and what the voice queue holds, the
// program ends after this wait.
constexpr u32 SHUTDOWN_WAIT_MAX_MS = 5000;

// The voice queue plays on, so that what it holds (the shut-down tune's
// clip among it) is heard, until its last clip has had its length and the
// buzzer's tune has ended.
void play_shutdown_out()
{
    const u32 give_up = CLOCK_getms() + SHUTDOWN_WAIT_MAX_MS;
    const u32 tune_end = MUSIC_TuneEnd();
    for (u32 now = CLOCK_getms(); now < give_up; now = CLOCK_getms()) {
        if (next_audio >= num_audio && now >= audio_queue_time && now >= tune_end)
            break;
        AUDIO_CheckQueue();
        CLOCK_WaitTick();
    }
}

[[noreturn]] void power_off()
{
    // At the critical level the battery watch has saved already and
    // barred further writes.
    if (!(BATTERY_Check() & BATTERY_CRITICAL)) {
        PAGE_Test();
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
    }
    if (Transmitter.music_shutdown && AUDIO_VoiceAvailable()) {
        MUSIC_Play(MUSIC_SHUTDOWN);
        play_shutdown_out();
    }
    PWR_Shutdown();
}

}  // namespace

void EventLoop()
{
    CLOCK_ResetWatchdog();
    priority_clear(1 << MEDIUM_PRIORITY);
    if (PWR_CheckPowerSwitch())
        power_off();
    BUTTON_Handler();
    TOUCH_Handler();
    INPUT_CheckChanges();
    MIXER_PlayQueuedSounds();  // what the mixers asked for in the tick
    if (!(priority_ready & (1 << LOW_PRIORITY)))
        return;
    priority_clear(1 << LOW_PRIORITY);
    PAGE_Event();
    PROTOCOL_CheckDialogs();
    TIMER_Update();
    TELEMETRY_Alarm();
    BATTERY_Check();
    AUTODIMMER_Update();
    DATALOG_Update();
    AUDIO_CheckQueue();
    GUI_RefreshScreen();
}

void FirmwareStart()
{
    Init();
    if (PWR_CheckPowerSwitch())
        PWR_Shutdown();
    LCD_Clear(0);
    if ((ScanButtons() & ENTER_BIT) || !FS_Mount(nullptr, nullptr)) {
        LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
        LCD_ForceUpdate();  // nothing else will show the logo
        USB_Connect();
    }
    CONFIG_LoadTx();
    SPI_ProtoInit();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(CONFIG_GetCurrentModel());
    CONFIG_ReadLang(Transmitter.language);
    BACKLIGHT_Brightness(Transmitter.backlight);
    LCD_Contrast(Transmitter.contrast);
    LCD_SetFont(Display.font[DEFAULT_FONT].font);
    LCD_SetFontColor(Display.font[DEFAULT_FONT].font_color);
    GUI_HandleButtons(1);
    MIXER_Init();
    PAGE_Init();
    CLOCK_StartWatchdog();
    DATALOG_Init();
    priority_ready = 0;
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    // Let the mixer settle the channels (about 20 passes) before the
    // protocol sends them.
    while (!(priority_ready & (1 << LOW_PRIORITY)))
        CLOCK_WaitTick();
    PROTOCOL_InitModules();
    GUI_DrawScreen();
    // The voice queue counts as busy, with one item, during the start-up tune.
    audio_queue_time = CLOCK_getms() + STARTUP_VOICE_BUSY_MS;
    num_audio = 1;
    next_audio = 1;
    AUDIO_SetVolume();
    MUSIC_Play(MUSIC_STARTUP);
}

void FirmwareMain()
{
    FirmwareStart();
    for (;;) {
        if (priority_ready)
            EventLoop();
        PWR_Sleep();
    }
}
