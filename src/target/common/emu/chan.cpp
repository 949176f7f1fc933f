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

s32 stick(int position)
{
    return position * 2000 - 10000;
}

// Two-position switch: position 0 reads on while the counter is even.
s32 two_pos(int counter, int position)
{
    return (counter % 2 == position) ? 10000 : -10000;
}

s32 three_pos(int counter, int position)
{
    return (counter % 3 == position) ? 10000 : -10000;
}

}  // namespace

void EMU_ResetControls()
{
    std::memset(&gui, 0, sizeof(gui));
    calibration = TouchCal{};
    gui.init = 1;
}

void set_stick_positions()
{
    gui.throttle = gui.elevator = gui.aileron = gui.rudder = 5;
    switch (Transmitter.mode) {
    case MODE_1:
    case MODE_3: gui.throttle = 0; break;
    case MODE_2:
    case MODE_4: gui.elevator = 0; break;
    }
    gui.aux2 = gui.aux3 = gui.aux4 = gui.aux5 = gui.aux6 = gui.aux7 = 5;
}

void Initialize_ButtonMatrix() {}
void CHAN_Init() {}

u32 ScanButtons()
{
    return gui.buttons;
}

s32 CHAN_ReadInput(int channel)
{
    // Inputs 1...6 are the first six sticks and knobs, in their order.
    static_assert(EMU_RIGHT_H == 0 && EMU_AUX5 == 5);
    switch (channel) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return stick(EMU_Stick(static_cast<EmuStick>(channel - 1)));
    case 7: case 8: return two_pos(gui.rud_dr, channel - 7);
    case 9: case 10: return two_pos(gui.ele_dr, channel - 9);
    case 11: case 12: return two_pos(gui.ail_dr, channel - 11);
    case 13: case 14: return two_pos(gui.gear, channel - 13);
    case 15: case 16: case 17: return three_pos(gui.mix, channel - 15);
    case 18: case 19: case 20: return three_pos(gui.fmod, channel - 18);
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
