#include "target/common/emu/emulator.h"

#include <algorithm>

#include "buttons.h"
#include "mixer.h"
#include "target.h"
#include "target/common/emu/audio_log.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/face.h"
#include "target/common/emu/serial.h"
#include "target/common/emu/sound.h"
#include "target/common/emu/spi.h"
#include "target/common/emu/wired.h"
#include "target/common/emu/voice_player.h"
#include "telemetry.h"

namespace {

// The record's field of each control, by its number in emulator.h.
constexpr int Gui::*STICK_FIELDS[EMU_STICK_COUNT] = {
    &Gui::aileron, &Gui::elevator, &Gui::throttle, &Gui::rudder, &Gui::aux4,
    &Gui::aux5,    &Gui::aux2,     &Gui::aux3,     &Gui::aux6,   &Gui::aux7,
};
constexpr int Gui::*SWITCH_FIELDS[EMU_SWITCH_COUNT] = {
    &Gui::rud_dr, &Gui::ele_dr, &Gui::ail_dr, &Gui::gear, &Gui::mix, &Gui::fmod, &Gui::hold, &Gui::trn,
};

int *stick_field(EmuStick stick)
{
    return stick < EMU_STICK_COUNT ? &(gui.*STICK_FIELDS[stick]) : nullptr;
}

int *switch_field(EmuSwitch sw)
{
    return sw < EMU_SWITCH_COUNT ? &(gui.*SWITCH_FIELDS[sw]) : nullptr;
}

}  // namespace

void EMU_Reset()
{
    CLOCK_Reset();
    SOUND_Reset();
    AUDIOLOG_Close();
    SPI_Reset();
    SERIAL_Reset();
    WIRED_Reset();
    PLAYER_Reset();
    EMU_ResetControls();
    gui.init = 0;  // no window yet
    EMU_TakeLcdChanged();
    EMU_SetVoltage(EMU_START_SUPPLY_MV);
    SPI_FlashBlockWriteEnable(1);
    FS_CloseDir();
    ATOMIC_TestFailWritesAfter(-1);
    EMU_MuteConsole(false);
    FIRMWARE_Reset();
}

void EMU_WindowCreated()
{
    EMU_ResetControls();
    gui.last_redraw = CLOCK_getms();
}

void EMU_SetButton(unsigned button, bool down)
{
    if (down)
        gui.buttons |= BUTTON_Bit(button);
    else
        gui.buttons &= ~BUTTON_Bit(button);
}

void EMU_SetButtons(u32 buttons)
{
    gui.buttons = buttons;
}

u32 EMU_Buttons()
{
    return gui.buttons;
}

void EMU_SetStick(EmuStick stick, int position)
{
    if (int *field = stick_field(stick))
        *field = std::clamp(position, 0, EMU_STICK_MAX);
}

int EMU_Stick(EmuStick stick)
{
    const int *field = stick_field(stick);
    return field ? *field : 0;
}

int EMU_StickPosition(int percent)
{
    return (std::clamp(percent, -100, 100) + 110) / 20;
}

void EMU_SetSwitch(EmuSwitch sw, int counter)
{
    int *field = switch_field(sw);
    if (!field)
        return;
    *field = std::clamp(counter, 0, EMU_SWITCH_STEPS - 1);
    if (sw == EMU_SW_AIL_DR)
        gui.dr = *field;
}

int EMU_Switch(EmuSwitch sw)
{
    const int *field = switch_field(sw);
    return field ? *field : 0;
}

void EMU_StepSwitch(EmuSwitch sw)
{
    EMU_SetSwitch(sw, (EMU_Switch(sw) + 1) % EMU_SWITCH_STEPS);
}

void EMU_SetPowerSwitch(bool on)
{
    gui.powerdown = on ? 0 : 1;
}

bool EMU_PowerSwitchOn()
{
    return gui.powerdown == 0;
}

bool EMU_InjectTelemetry(int id, s32 value)
{
    return TELEMETRY_SetValue(id, value) != 0;
}

s32 EMU_Input(int input)
{
    return input >= 1 && input <= NUM_INPUTS ? CHAN_ReadInput(input) : 0;
}

s32 EMU_Channel(int channel)
{
    return channel >= 0 && channel < NUM_OUT_CHANNELS ? Channels[channel] : 0;
}

s32 EMU_Source(int source)
{
    return source >= 0 && source < NUM_SOURCES ? raw[source] : 0;
}

const u8 *EMU_LcdImage()
{
    return gui.image;
}

u32 EMU_Now()
{
    return CLOCK_getms();
}

bool EMU_SlowWorkDue()
{
    return (priority_ready & (1 << LOW_PRIORITY)) != 0;
}

bool EMU_WorkDue()
{
    return priority_ready != 0;
}
