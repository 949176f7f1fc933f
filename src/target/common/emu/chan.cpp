// Emulated sticks, knobs, switches and buttons, as the firmware reads them.
#include <algorithm>
#include <cstring>

#include "config/tx.h"
#include "target.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/emulator.h"

struct Gui gui;

namespace {

struct TouchCal {
    s32 xscale = 65536, yscale = 65536, xoffset = 0, yoffset = 0;
};
TouchCal calibration;

// Position `position` of the switch reads on, the others off.
s32 switch_input(EmuSwitch sw, int position)
{
    return EMU_SwitchPosition(sw) == position ? 10000 : -10000;
}

}  // namespace

void EMU_ResetControls()
{
    std::memset(&gui, 0, sizeof(gui));
    // Zero-filled, every stick and knob is at its first key position.
    for (int s = 0; s < EMU_STICK_COUNT; s++)
        EMU_SetStick(static_cast<EmuStick>(s), 0);
    calibration = TouchCal{};
    gui.init = 1;
}

void set_stick_positions()
{
    for (int s = 0; s < EMU_STICK_COUNT; s++)
        EMU_SetStickValue(static_cast<EmuStick>(s), 0);
    // Modes 1 and 3 have the throttle on input 3, 2 and 4 on input 2.
    switch (Transmitter.mode) {
    case MODE_1:
    case MODE_3: EMU_SetStickValue(EMU_RIGHT_V, -EMU_STICK_LIMIT); break;
    case MODE_2:
    case MODE_4: EMU_SetStickValue(EMU_LEFT_V, -EMU_STICK_LIMIT); break;
    }
}

void Initialize_ButtonMatrix() {}
void CHAN_Init() {}

u32 ScanButtons()
{
    const u32 seen = gui.buttons | gui.pressed_unseen;
    gui.pressed_unseen = 0;
    return seen;
}

s32 CHAN_ReadInput(int channel)
{
    // Inputs 1...6 are the first six sticks and knobs, in their order.
    static_assert(EMU_RIGHT_H == 0 && EMU_AUX5 == 5);
    switch (channel) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return EMU_StickValue(static_cast<EmuStick>(channel - 1));
    case 7: case 8: return switch_input(EMU_SW_RUD_DR, channel - 7);
    case 9: case 10: return switch_input(EMU_SW_ELE_DR, channel - 9);
    case 11: case 12: return switch_input(EMU_SW_AIL_DR, channel - 11);
    case 13: case 14: return switch_input(EMU_SW_GEAR, channel - 13);
    case 15: case 16: case 17: return switch_input(EMU_SW_MIX, channel - 15);
    case 18: case 19: case 20: return switch_input(EMU_SW_FMOD, channel - 18);
    default: return 0;
    }
}

s32 CHAN_ReadRawInput(int channel)
{
    return CHAN_ReadInput(channel);
}

void SPITouch_Init() {}

struct touch SPITouch_GetCoords()
{
    return touch{gui.mousex, gui.mousey, 0, 0};
}

int SPITouch_IRQ()
{
    return gui.mouse;
}

void SPITouch_Calibrate(s32 xscale, s32 yscale, s32 xoff, s32 yoff)
{
    calibration = TouchCal{xscale, yscale, xoff, yoff};
}

// The window maps mouse positions over the LCD through the calibration.
void EMU_SetMouse(int down, int x, int y)
{
    gui.mouse = static_cast<u8>(down);
    if (!down)
        return;
    x = std::clamp(x, 0, 255);
    y = std::clamp(y, 0, 127);
    gui.mousex = static_cast<u16>(x * calibration.xscale / 65536 + calibration.xoffset);
    gui.mousey = static_cast<u16>(y * calibration.yscale / 65536 + calibration.yoffset);
}
