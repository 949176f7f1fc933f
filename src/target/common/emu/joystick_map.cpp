/*
 * Builds a joystick map from built-in defaults, lets an ini file change single entries of it, and
 * turns axis readings into stick values. CONFIG_IniParse hands settings to ini_handler, which
 * finds the layout by section and the control by name, and stores a value only once it has passed
 * its check. A refused setting goes through reject, whose 0 is the handler's failure result.
 * Entries are overwritten one by one, so the map must be filled before JOYMAP_Read.
 */
#include "target/common/emu/joystick_map.h"

#include <algorithm>
#include <cstring>

#include "config/ini.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

constexpr const char *KIND_SECTIONS[JOY_KIND_COUNT] = {"gamepad", "joystick"};
constexpr int NAME_SIZE = 16;
constexpr s32 READING_FULL = 32767;

int control_of(const char *name)
{
    return EMU_ControlByName(name);
}

struct Reader {
    JoystickMap *map;
    const char *file;  // named in the messages; null where the caller names it
};

int reject(const Reader &r, const char *section, const char *name, const char *value, const char *what)
{
    if (r.file)
        tfp_printf("%s:%d: ", r.file, CONFIG_IniLine());
    tfp_printf("[%s] %s=%s: %s\n", section, name, value, what);
    return 0;
}

// A whole number of at most three digits, nothing else.
bool small_number(const char *s, int *out)
{
    const std::size_t n = std::strlen(s);
    // Three digits at most keep the result below 1000, so it cannot overflow; a sign, a space or
    // an empty value is refused.
    if (n == 0 || n > 3 || std::strspn(s, "0123456789") != n)
        return false;
    *out = 0;
    for (; *s; s++)
        *out = *out * 10 + (*s - '0');
    return true;
}

// "invert = LEFT_V, RIGHT_V": the controls listed run the other way, all
// others not. Taken only when every name is known.
int read_invert(const Reader &r, JoyLayout &layout, const char *section, const char *name, const char *value)
{
    // Collected aside and copied to the layout at the end, so a bad name midway leaves the old
    // list whole.
    std::array<bool, EMU_CONTROL_COUNT> invert{};
    const char *p = value;
    while (*p) {
        p += std::strspn(p, " \t,");
        const std::size_t len = std::strcspn(p, " \t,");
        if (!len)
            break;
        char word[NAME_SIZE] = {};
        // The zero fill ends the copied word; one of NAME_SIZE characters or more is not copied
        // and counts as unknown.
        const int control = len < sizeof word ? (std::memcpy(word, p, len), control_of(word)) : -1;
        // "none" sets no flag, so on its own it clears the whole list.
        if (control < 0 && !(len == 4 && same_text_nocase(word, "none")))
            return reject(r, section, name, value, "not a list of stick names");
        if (control >= 0)
            invert[static_cast<std::size_t>(control)] = true;
        p += len;
    }
    layout.invert = invert;
    return 1;
}

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    const Reader &r = *static_cast<Reader *>(user);
    int kind = -1;
    for (int k = 0; k < JOY_KIND_COUNT; k++) {
        if (same_text_nocase(section, KIND_SECTIONS[k]))
            kind = k;
    }
    if (kind < 0)
        return reject(r, section, name, value, "unknown section (gamepad, joystick)");
    JoyLayout &layout = r.map->layout[static_cast<std::size_t>(kind)];
    if (same_text_nocase(name, "invert"))
        return read_invert(r, layout, section, name, value);
    int number = 0;
    if (same_text_nocase(name, "dead_band")) {
        if (!small_number(value, &number) || number > JOYMAP_MAX_DEAD_BAND)
            return reject(r, section, name, value, "not a percentage of 0...50");
        layout.dead_band = static_cast<u8>(number);
        return 1;
    }
    const int control = control_of(name);
    if (control < 0)
        return reject(r, section, name, value, "unknown key (a stick name, invert, dead_band)");
    if (same_text_nocase(value, "none")) {
        layout.axis[static_cast<std::size_t>(control)] = JOYMAP_NO_AXIS;
        return 1;
    }
    if (!small_number(value, &number) || number > JOYMAP_MAX_AXIS)
        return reject(r, section, name, value, "not an axis number of 0...31, nor none");
    layout.axis[static_cast<std::size_t>(control)] = static_cast<s8>(number);
    return 1;
}

JoyLayout unmapped()
{
    JoyLayout layout{};
    // Zero is a real axis number, so a zeroed layout would tie every control to axis 0.
    layout.axis.fill(JOYMAP_NO_AXIS);
    return layout;
}

}  // namespace

JoystickMap JOYMAP_Defaults()
{
    JoystickMap map{};
    JoyLayout &pad = map.layout[JOY_GAMEPAD];
    pad = unmapped();
    // A gamepad's y axes grow downwards.
    const struct {
        const char *stick;
        s8 axis;
        bool invert;
    } pad_axes[] = {{"LEFT_H", 0, false}, {"LEFT_V", 1, true}, {"RIGHT_H", 2, false}, {"RIGHT_V", 3, true}};
    for (const auto &a : pad_axes) {
        // The names must be ones EMU_ControlByName knows: a -1 would become a huge index here.
        const auto c = static_cast<std::size_t>(control_of(a.stick));
        pad.axis[c] = a.axis;
        pad.invert[c] = a.invert;
    }
    pad.dead_band = 5;
    JoyLayout &stick = map.layout[JOY_JOYSTICK];
    stick = unmapped();
    for (s8 axis = 0; axis < 4; axis++)
        stick.axis[static_cast<std::size_t>(axis)] = axis;  // AIL, ELE, THR, RUD
    return map;
}

int JOYMAP_Read(const char *path, JoystickMap *map, const char *name)
{
    Reader r{map, name};
    return CONFIG_IniParse(path, ini_handler, &r);
}

// With a dead band of 5, reading 16384 scales to 5000, the band is 500, and (5000 - 500) * 10000 /
// 9500 gives 4736.
s32 JOYMAP_AxisValue(int reading, bool invert, int dead_band)
{
    s32 v = std::clamp<s32>(reading * EMU_STICK_LIMIT / READING_FULL, -EMU_STICK_LIMIT, EMU_STICK_LIMIT);
    if (invert)
        v = -v;
    const s32 band = std::clamp(dead_band, 0, JOYMAP_MAX_DEAD_BAND) * EMU_STICK_LIMIT / 100;
    const s32 size = v < 0 ? -v : v;
    if (size <= band)
        return 0;
    // Subtracting the band first lets the value grow from 0 at the band's edge instead of jumping.
    // The band is at most 5000, so the divisor cannot reach 0.
    const s32 stretched = (size - band) * EMU_STICK_LIMIT / (EMU_STICK_LIMIT - band);
    return v < 0 ? -stretched : stretched;
}
