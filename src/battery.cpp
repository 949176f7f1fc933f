#include "battery.h"

#include "config/model.h"
#include "config/tx.h"
#include "music.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/pages.h"
#include "target.h"

namespace {

// A level is left only this far above its threshold, so a supply hovering
// at the threshold neither repeats the save nor restarts the warning.
constexpr unsigned HYSTERESIS_MV = 200;

struct BatteryState {
    u8 warned;
    u32 next_battery_warning;  // ms
};
BatteryState batt;

void check_alarm(unsigned v, u32 now)
{
    if (v < Transmitter.batt_alarm && !(batt.warned & BATTERY_ALARM)) {
        batt.warned |= BATTERY_ALARM;
        batt.next_battery_warning = now;
    } else if (v > Transmitter.batt_alarm + HYSTERESIS_MV) {
        batt.warned &= static_cast<u8>(~BATTERY_ALARM);
    }
    if ((batt.warned & BATTERY_ALARM) && now >= batt.next_battery_warning) {
        // Hundredths of a volt, spoken with two decimals.
        MUSIC_PlayValue(MUSIC_BATT_ALARM, static_cast<s32>(v / 10), VOICE_UNIT_VOLT, 2);
        batt.next_battery_warning = now + Transmitter.batt_warning_interval * 1000u;
    }
}

void check_critical(unsigned v)
{
    if (v < Transmitter.batt_critical && !(batt.warned & BATTERY_CRITICAL)) {
        // Save while writes are still allowed.
        PAGE_Test();
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
        SPI_FlashBlockWriteEnable(0);
        batt.warned |= BATTERY_CRITICAL;
        PAGE_ShowLowBattDialog();
    } else if (v > Transmitter.batt_critical + HYSTERESIS_MV && (batt.warned & BATTERY_CRITICAL)) {
        batt.warned &= static_cast<u8>(~BATTERY_CRITICAL);
        SPI_FlashBlockWriteEnable(1);
    }
}

}  // namespace

u8 BATTERY_Check()
{
    unsigned v = static_cast<u16>(PWR_ReadVoltage());
    u32 now = CLOCK_getms();
    check_alarm(v, now);
    check_critical(v);
    return batt.warned;
}

void BATTERY_Reset()
{
    batt = {};
}
