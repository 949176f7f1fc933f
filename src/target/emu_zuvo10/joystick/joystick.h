// A gamepad or USB radio as the emulator's sticks, through SDL's joystick
// and game controller API (input only: the window is the toolkit's). The
// first device found is used; devices may come and go. Axes move the sticks
// only when they move, so the keys and the mouse keep working beside them.
#pragma once

#include "target/common/platform_only.h"

#include "target/common/emu/joystick_map.h"

// Starts SDL's joystick input with `map`. False, said once on the console,
// when SDL cannot start it: the window then runs without.
bool JOYSTICK_Init(const JoystickMap &map);
// Takes what SDL has for us: a device plugged in (used when none is) or
// unplugged, axes moved. True when it moved a stick.
bool JOYSTICK_Poll();
// The name of the device in use, "" when none is.
const char *JOYSTICK_Name();
// Closes the device and SDL's input.
void JOYSTICK_Quit();
