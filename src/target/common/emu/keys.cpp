#include "target/common/emu/keys.h"

#include <algorithm>
#include <array>

#include "target/common/emu/emulator.h"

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

struct StickKeys {
    char up, down;
    EmuStick stick;
};
constexpr StickKeys stick_keys[] = {
    {'q', 'a', EMU_LEFT_V}, {'w', 's', EMU_LEFT_H}, {'e', 'd', EMU_RIGHT_V}, {'r', 'f', EMU_RIGHT_H},
    {'o', 'l', EMU_AUX2},   {'p', ';', EMU_AUX3},   {'t', 'g', EMU_AUX4},    {'y', 'h', EMU_AUX5},
    {'u', 'j', EMU_AUX6},   {'i', 'k', EMU_AUX7},
};

struct SwitchKey {
    char key;
    EmuSwitch sw;
};
constexpr SwitchKey switch_keys[] = {
    {'z', EMU_SW_GEAR}, {'x', EMU_SW_RUD_DR}, {'c', EMU_SW_ELE_DR}, {'v', EMU_SW_AIL_DR},
    {'b', EMU_SW_MIX},  {'n', EMU_SW_FMOD},   {'m', EMU_SW_HOLD},   {',', EMU_SW_TRN},
};

// Returns false for a key that has no effect.
bool move_control(int code)
{
    if (code == '\'' || code == '\\') {
        EMU_SetPowerSwitch(false);
        return true;
    }
    for (const StickKeys &k : stick_keys) {
        if (code == k.up || code == k.down) {
            EMU_StepStick(k.stick, code == k.up ? 1 : -1);
            return true;
        }
    }
    for (const SwitchKey &k : switch_keys) {
        if (code == k.key) {
            EMU_StepSwitch(k.sw);
            return true;
        }
    }
    return false;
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
        EMU_SetButton(static_cast<unsigned>(idx + 1), true);
        return;
    }
    if (text == '\\' || text == '\'') {
        EMU_SetPowerSwitch(false);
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
        EMU_SetButton(static_cast<unsigned>(idx + 1), false);
}
