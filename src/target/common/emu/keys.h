// The keyboard map of the emulator, shared by the window and by the
// headless `key` command.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"

// Host-neutral codes of the keys that are not characters.
enum EmuKey : u16 {
    EMU_KEY_RETURN = 13,
    EMU_KEY_ESCAPE = 0xff1b,
    EMU_KEY_LEFT = 0xff51,
    EMU_KEY_UP = 0xff52,
    EMU_KEY_RIGHT = 0xff53,
    EMU_KEY_DOWN = 0xff54,
};

// Index of `key` in the key map (the button number - 1), or -1. With Shift
// a lower-case letter counts as its upper case.
int EMU_GetButton(int key, bool shift);
// A key went down: `text` is the first character the key typed (0 if
// none), `code` the key code. Sets a button, turns the power off or moves a
// stick or switch.
void EMU_KeyDown(int text, int code, bool shift);
// A key went up: clears its button, whatever the Shift state is now.
void EMU_KeyUp(int text, int code);
