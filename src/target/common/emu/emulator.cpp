/*
 * Gives front ends and tests their handle on the emulated hardware: it turns sticks, switches,
 * buttons and pad drags into fields of the shared `gui` record, and reads the firmware's mixer
 * values, LCD image and pending work back out. Writes to sticks and switches go through a lookup
 * that rejects numbers out of range and are clamped before they are stored. Logical controls such
 * as throttle are resolved to a physical stick at each call, through the mixer's channel mapping.
 * EMU_Reset returns the emulated devices to their start state, and EMU_WindowCreated then prepares
 * the controls for a window.
 */
#include "target/common/emu/emulator.h"

#include <algorithm>

#include "buttons.h"
#include "inputs.h"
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
#include "util.h"

namespace {

// The record's field of each control, by its number in emulator.h.
constexpr int Gui::*STICK_FIELDS[EMU_STICK_COUNT] = {
    &Gui::aileron, &Gui::elevator, &Gui::throttle, &Gui::rudder, &Gui::aux4,
    &Gui::aux5,    &Gui::aux2,     &Gui::aux3,     &Gui::aux6,   &Gui::aux7,
};
// Indexed by EmuSwitch, so the order must follow that enum. `dr` has no entry: EMU_SetSwitch
// writes it along with `ail_dr`.
constexpr int Gui::*SWITCH_FIELDS[EMU_SWITCH_COUNT] = {
    &Gui::rud_dr, &Gui::ele_dr, &Gui::ail_dr, &Gui::gear, &Gui::mix, &Gui::fmod, &Gui::hold, &Gui::trn,
};

// Null for EMU_STICK_COUNT and above; callers rely on this, so a control without a stick ignores
// writes and reads 0.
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
    // Must follow EMU_ResetControls, which sets `init`; left at 1, the next CLOCK_ResetWatchdog
    // would move the sticks to their start positions.
    gui.init = 0;  // no window yet
    EMU_TakeLcdChanged();
    EMU_SetVoltage(EMU_START_SUPPLY_MV);
    SPI_FlashBlockWriteEnable(1);
    FS_CloseDir();
    ATOMIC_TestFailWritesAfter(-1);
    EMU_MuteConsole(false);
    FIRMWARE_Reset();
}

// Leaves `init` set, so the next CLOCK_ResetWatchdog places the sticks by the stick mode and tells
// the face.
void EMU_WindowCreated()
{
    EMU_ResetControls();
    gui.last_redraw = CLOCK_getms();
}

void EMU_SetButton(unsigned button, bool down)
{
    if (down) {
        gui.buttons |= BUTTON_Bit(button);
        gui.pressed_unseen |= BUTTON_Bit(button);
    } else {
        // `pressed_unseen` keeps the bit, so a press released before the firmware's scan still
        // counts.
        gui.buttons &= ~BUTTON_Bit(button);
    }
}

void EMU_SetButtons(u32 buttons)
{
    // Only buttons that were up count as new presses; must run before `buttons` is overwritten.
    gui.pressed_unseen |= buttons & ~gui.buttons;
    gui.buttons = buttons;
}

u32 EMU_Buttons()
{
    return gui.buttons;
}

void EMU_SetStickValue(EmuStick stick, s32 value)
{
    if (int *field = stick_field(stick))
        *field = std::clamp(value, -EMU_STICK_LIMIT, EMU_STICK_LIMIT);
}

s32 EMU_StickValue(EmuStick stick)
{
    const int *field = stick_field(stick);
    return field ? *field : 0;
}

void EMU_SetStick(EmuStick stick, int position)
{
    EMU_SetStickValue(stick, std::clamp(position, 0, EMU_STICK_MAX) * EMU_STICK_STEP - EMU_STICK_LIMIT);
}

int EMU_Stick(EmuStick stick)
{
    // Adding half a step rounds to the nearest position, so EMU_StepStick starts from there when
    // the value lies between two.
    return (EMU_StickValue(stick) + EMU_STICK_LIMIT + EMU_STICK_STEP / 2) / EMU_STICK_STEP;
}

void EMU_StepStick(EmuStick stick, int steps)
{
    EMU_SetStick(stick, EMU_Stick(stick) + steps);
}

int EMU_StickPosition(int percent)
{
    // Rounds percent to positions 0 to 10, ties upwards: -100 gives 0, 9 gives 119 / 20 = 5, 10
    // gives 6.
    return (std::clamp(percent, -100, 100) + 110) / 20;
}

EmuStick EMU_StickOfInput(int input)
{
    // The casts below turn an input number into a stick by subtracting 1, which holds only while
    // both enums keep this offset.
    static_assert(EMU_RIGHT_H == INP_AILERON - 1 && EMU_AUX5 == INP_AUX5 - 1);
    if (input >= INP_AILERON && input <= INP_RUDDER)
        return static_cast<EmuStick>(MIXER_MapChannel(static_cast<unsigned>(input)) - 1);
    if (input == INP_AUX4 || input == INP_AUX5)
        return static_cast<EmuStick>(input - 1);
    return EMU_STICK_COUNT;
}

bool EMU_StickSelfCentres(EmuStick stick)
{
    // The throttle stays where it is let go; which stick that is depends on the mixer's mapping.
    return stick <= EMU_LEFT_H && stick != EMU_StickOfInput(INP_THROTTLE);
}

namespace {
// In the order of the inputs from INP_AILERON on, since EMU_ControlStick adds the index to it.
constexpr const char *LOGICAL_NAMES[] = {"AIL", "ELE", "THR", "RUD", "AUX4", "AUX5"};
constexpr int LOGICAL_COUNT = static_cast<int>(std::size(LOGICAL_NAMES));
static_assert(LOGICAL_COUNT + NUM_STICKS == EMU_CONTROL_COUNT);
}  // namespace

int EMU_ControlByName(const char *name)
{
    for (int c = 0; name && c < EMU_CONTROL_COUNT; c++) {
        if (same_text_nocase(name, EMU_ControlName(c)))
            return c;
    }
    return -1;
}

const char *EMU_ControlName(int control)
{
    if (control < 0 || control >= EMU_CONTROL_COUNT)
        return "";
    return control < LOGICAL_COUNT ? LOGICAL_NAMES[control] : tx_stick_names[control - LOGICAL_COUNT];
}

EmuStick EMU_ControlStick(int control)
{
    if (control < 0 || control >= EMU_CONTROL_COUNT)
        return EMU_STICK_COUNT;
    return control < LOGICAL_COUNT ? EMU_StickOfInput(INP_AILERON + control)
                                   : static_cast<EmuStick>(control - LOGICAL_COUNT);
}

EmuStick EMU_PadStick(EmuPad pad, bool vertical)
{
    if (pad == EMU_PAD_LEFT)
        return vertical ? EMU_LEFT_V : EMU_LEFT_H;
    return vertical ? EMU_RIGHT_V : EMU_RIGHT_H;
}

s32 EMU_PadValue(int offset, int length, bool vertical)
{
    // Also keeps `span` from being 0 in the division.
    if (length < 2)
        return 0;
    const int span = length - 1;
    // With length 101, offset 0 gives -EMU_STICK_LIMIT, 50 gives 0 and 100 gives +EMU_STICK_LIMIT.
    // The vertical axis is negated because offsets grow downwards.
    const s32 v = static_cast<s32>(std::clamp(offset, 0, span)) * 2 * EMU_STICK_LIMIT / span - EMU_STICK_LIMIT;
    return vertical ? -v : v;
}

void EMU_DragPad(EmuPad pad, int x, int y, int length)
{
    if (pad >= EMU_PAD_COUNT)
        return;
    EMU_SetStickValue(EMU_PadStick(pad, false), EMU_PadValue(x, length, false));
    EMU_SetStickValue(EMU_PadStick(pad, true), EMU_PadValue(y, length, true));
}

void EMU_ReleasePad(EmuPad pad)
{
    if (pad >= EMU_PAD_COUNT)
        return;
    for (bool vertical : {false, true}) {
        const EmuStick stick = EMU_PadStick(pad, vertical);
        if (EMU_StickSelfCentres(stick))
            EMU_SetStickValue(stick, 0);
    }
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

int EMU_SwitchPositions(EmuSwitch sw)
{
    return sw == EMU_SW_MIX || sw == EMU_SW_FMOD ? 3 : 2;
}

int EMU_SwitchPosition(EmuSwitch sw)
{
    return EMU_Switch(sw) % EMU_SwitchPositions(sw);
}

void EMU_StepSwitch(EmuSwitch sw)
{
    // The counter runs 0 to 5, a multiple of both 2 and 3 positions, so wrapping to 0 continues
    // either cycle without a skip.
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
    // Inputs count from 1 and include NUM_INPUTS; channels and sources below count from 0.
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
    // The live buffer, not a copy: later drawing shows through the pointer.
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
