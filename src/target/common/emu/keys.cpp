#include "target/common/emu/keys.h"

#include <algorithm>
#include <array>

#include "target/common/emu/gui.h"

namespace {

// Index = button number - 1. Letters are upper case: they press a button
// only with Shift, a plain letter moves a stick or switch.
constexpr std::array<u16, 19> keymap = {
    'A', 'Q', 'D', 'E', 'S', 'W', 'F', 'R', 'G', 'T', 'H', 'Y',
    EMU_KEY_LEFT, EMU_KEY_RIGHT, EMU_KEY_DOWN, EMU_KEY_UP, EMU_KEY_RETURN, EMU_KEY_ESCAPE, 0,
};

int find_button(int text, int code, bool shift)
{
    int idx = text ? EMU_GetButton(text, shift) : -1;
    return idx >= 0 ? idx : EMU_GetButton(code, shift);
}

void step(int &position, int delta)
{
    position = std::clamp(position + delta, 0, 10);
}

void cycle(int &counter)
{
    counter = (counter + 1) % 6;
}

// Returns false for a key that has no effect.
bool move_control(int code)
{
    switch (code) {
    case '\'': case '\\': gui.powerdown = 1; break;
    case 'q': step(gui.elevator, 1); break;
    case 'a': step(gui.elevator, -1); break;
    case 'w': step(gui.rudder, 1); break;
    case 's': step(gui.rudder, -1); break;
    case 'e': step(gui.throttle, 1); break;
    case 'd': step(gui.throttle, -1); break;
    case 'r': step(gui.aileron, 1); break;
    case 'f': step(gui.aileron, -1); break;
    case 'o': step(gui.aux2, 1); break;
    case 'l': step(gui.aux2, -1); break;
    case 'p': step(gui.aux3, 1); break;
    case ';': step(gui.aux3, -1); break;
    case 't': step(gui.aux4, 1); break;
    case 'g': step(gui.aux4, -1); break;
    case 'y': step(gui.aux5, 1); break;
    case 'h': step(gui.aux5, -1); break;
    case 'u': step(gui.aux6, 1); break;
    case 'j': step(gui.aux6, -1); break;
    case 'i': step(gui.aux7, 1); break;
    case 'k': step(gui.aux7, -1); break;
    case 'z': cycle(gui.gear); break;
    case 'x': cycle(gui.rud_dr); break;
    case 'c': cycle(gui.ele_dr); break;
    case 'v': cycle(gui.ail_dr); gui.dr = gui.ail_dr; break;
    case 'b': cycle(gui.mix); break;
    case 'n': cycle(gui.fmod); break;
    case 'm': cycle(gui.hold); break;
    case ',': cycle(gui.trn); break;
    default: return false;
    }
    return true;
}

}  // namespace

int EMU_GetButton(int key, bool shift)
{
    // Only letters change case: Shift with an arrow key still finds it.
    if (shift && key >= 'a' && key <= 'z')
        key -= 32;
    for (std::size_t i = 0; keymap[i]; i++) {
        if (keymap[i] == key)
            return static_cast<int>(i);
    }
    return -1;
}

void EMU_KeyDown(int text, int code, bool shift)
{
    int idx = find_button(text, code, shift);
    if (idx >= 0) {
        gui.buttons |= 1u << idx;
        return;
    }
    if (text == '\\' || text == '\'') {
        gui.powerdown = 1;
        return;
    }
    if (!move_control(code))
        EMU_KeyUp(text, code);
}

void EMU_KeyUp(int text, int code)
{
    // Shift may have been let go before the letter: look the key up as if
    // Shift were still held, so a trim button never stays down.
    int idx = find_button(text, code, true);
    if (idx >= 0)
        gui.buttons &= ~(1u << idx);
}
