#include "config/tx.h"

#include <cstring>

#include "placeholders.h"

struct Transmitter Transmitter;

void CONFIG_SetTxDefaults()
{
    std::memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.current_model = 1;
    Transmitter.music_shutdown = 0;
    Transmitter.mode = MODE_2;
    Transmitter.backlight = 5;
    Transmitter.contrast = 5;
    Transmitter.volume = 10;
    Transmitter.vibration_state = 0;
    Transmitter.power_alarm = 0;
    Transmitter.batt_alarm = 8000;
    Transmitter.batt_critical = 7500;
    Transmitter.batt_warning_interval = 30;
    Transmitter.splash_delay = 35;
    Transmitter.auto_dimmer.timer = 20000;
    Transmitter.auto_dimmer.backlight_dim_value = 0;
    Transmitter.countdown_timer_settings = {30000, 10000, 10000};
    Transmitter.telem_alert_interval = 15;
    Transmitter.audio_player = AUDIO_NONE;
    Transmitter.audio_vol = 10;
    MCU_InitModules();
}

void CONFIG_LoadTx()
{
    CONFIG_SetTxDefaults();
    placeholder::CONFIG_ReadTxFiles();
}
