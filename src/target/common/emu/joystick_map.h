// Which axis of a gamepad or joystick moves which stick: the map read from
// media/joystick.ini, and the rule that turns an axis reading into a stick
// value. The window's joystick input uses it; --check reads the file with it.
#pragma once

#include "target/common/platform_only.h"

#include <array>

#include "common.h"
#include "target/common/emu/emulator.h"

inline constexpr char JOYMAP_FILE[] = "media/joystick.ini";
// Axis numbers 0...JOYMAP_MAX_AXIS.
inline constexpr int JOYMAP_MAX_AXIS = 31;
inline constexpr int JOYMAP_NO_AXIS = -1;
inline constexpr int JOYMAP_MAX_DEAD_BAND = 50;  // percent

// A game controller (axes as SDL numbers them for one: left x, left y,
// right x, right y, ...) or any other joystick, such as a USB radio (its
// axes in order).
enum JoyKind : u8 { JOY_GAMEPAD = 0, JOY_JOYSTICK, JOY_KIND_COUNT };

// Per control (EMU_CONTROL_COUNT, by emulator.h's numbers): the axis that
// moves it, or JOYMAP_NO_AXIS, and whether the axis runs the other way.
struct JoyLayout {
    std::array<s8, EMU_CONTROL_COUNT> axis;
    std::array<bool, EMU_CONTROL_COUNT> invert;
    u8 dead_band;  // percent of the travel each side of the centre that reads as centre
};

struct JoystickMap {
    std::array<JoyLayout, JOY_KIND_COUNT> layout;
};

// A gamepad's two sticks are the two gimbals, up being up; a joystick's
// first four axes are aileron, elevator, throttle and rudder, as a radio
// sends its channels.
JoystickMap JOYMAP_Defaults();
// Reads `path` over what `map` holds. A line it cannot take is said, with
// the file (`name`; null when the caller names it) and line, and changes
// nothing. Returns what CONFIG_IniParse returns: 0 when every line was
// taken, -1 when the file cannot be opened.
int JOYMAP_Read(const char *path, JoystickMap *map, const char *name);
// The stick value of an axis reading (-32768...32767), turned round when
// `invert`, with the dead band around the centre read as the centre and
// the rest of the travel stretched to reach +-10000.
s32 JOYMAP_AxisValue(int reading, bool invert, int dead_band);
