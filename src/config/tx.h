// The transmitter's own settings, read from and written to "tx.ini".
#pragma once

#include "common.h"
#include "target.h"

enum AudioPlayers : u32 {
    AUDIO_NONE = 0,
    AUDIO_AUDIOFX,
    AUDIO_DF_PLAYER,
    AUDIO_LAST,
    AUDIO_DISABLED = 4,
};

enum Mode : u32 {
    MODE_1 = 1,
    MODE_2 = 2,
    MODE_3 = 3,
    MODE_4 = 4,
};

// Converter readings are signed (-10000...10000 on this transmitter); each
// field holds its reading offset by CALIBRATION_OFFSET, so that the order of
// the fields is the order of the readings. "tx.ini" holds the readings.
struct StickCalibration {
    u16 max;
    u16 min;
    u16 zero;
};
inline constexpr s32 CALIBRATION_OFFSET = 32768;

// A reading as a calibration field holds it (held to what a field can hold).
constexpr u16 CONFIG_CalibrationField(s32 reading)
{
    const s32 field = reading + CALIBRATION_OFFSET;
    return static_cast<u16>(field < 0 ? 0 : field > 0xFFFF ? 0xFFFF : field);
}
constexpr s32 CONFIG_CalibrationReading(u16 field)
{
    return static_cast<s32>(field) - CALIBRATION_OFFSET;
}
// 1 when each side of the centre has a range (min < zero < max): the only
// calibration that can scale an input without dividing by zero.
constexpr int CONFIG_CalibrationUsable(const StickCalibration &c)
{
    return c.min < c.zero && c.zero < c.max;
}

struct TouchCalibration {
    s32 xscale;
    s32 yscale;
    s32 xoffset;
    s32 yoffset;
};

struct AutoDimmer {
    u32 timer;  // ms, 0 = off
    u8 backlight_dim_value;
};

struct CountDownTimerSettings {
    u32 prealert_time;       // ms
    u16 prealert_interval;   // ms
    u16 timeup_interval;     // ms
};

inline constexpr u8 TELEMUNIT_FEET = 0x40;
inline constexpr u8 TELEMUNIT_FAREN = 0x80;

struct Transmitter {
    u8 current_model;
    u8 language;
    u8 backlight;
    u8 contrast;
    u8 telem;
    u8 music_shutdown;
    u8 extra_hardware;
    AudioPlayers audio_player;
    u8 audio_vol;
    Mode mode;
    u16 batt_alarm;     // mV
    u16 batt_critical;  // mV
    u16 batt_warning_interval;  // s
    u16 telem_alert_interval;   // s
    u8 power_alarm;  // minutes, 0 = off
    u8 splash_delay;  // tenths of a second
    u8 volume;  // 0...10
    u8 module_poweramp;
    u8 vibration_state;
    u32 ignore_src;
    u32 ignore_buttons;
    struct mcu_pin module_enable[TX_MODULE_SLOTS];
    u8 module_config[TX_MODULE_SLOTS];
    u32 txid;
    struct StickCalibration calibration[NUM_TX_CALIBRATIONS];
    struct TouchCalibration touch;
    struct AutoDimmer auto_dimmer;
    struct CountDownTimerSettings countdown_timer_settings;
};

extern struct Transmitter Transmitter;

// Clears the record and sets the defaults that "tx.ini" is read over.
void CONFIG_SetTxDefaults();
// Defaults, and no file read or written yet (the next save writes).
void CONFIG_ResetTxState();
// At start-up: removes what interrupted saves left, then the defaults, the
// hardware file, then "tx.ini" over them (a missing file leaves the
// defaults). The record as loaded counts as saved.
void CONFIG_LoadTx();
// Writes "tx.ini" from the record through a temporary, so a failed write
// leaves the old file whole. 1 on success; else 0 with a message.
u8 CONFIG_WriteTx();
// Writes only when the record changed since loading or the last successful
// write; a failed write leaves it changed, so the next call tries again.
// 1 when the file holds the record.
u8 CONFIG_SaveTxIfNeeded();

namespace tx {
// The reader's handler for "tx.ini"; `user` is the record to fill.
// 1 accepted, 0 rejected. A number out of its key's range is refused with a
// message, and the setting keeps what it held.
int ini_handler(void *user, const char *section, const char *name, const char *value);
// The model slots in use, 1...count, that "current_model" may name (at
// least 1). CONFIG_LoadTx counts the data directory's; the defaults allow
// every slot.
void set_model_slots(int count);
}  // namespace tx
