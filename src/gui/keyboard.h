// The on-screen keyboard: a full-screen modal widget that edits a name or a
// number in the caller's buffer with the five navigation buttons.
#pragma once

#include "buttons.h"
#include "gui/gui.h"

enum KeyboardType : u8 {
    KEYBOARD_ALPHA = 0,
    KEYBOARD_NUM = 1,
    KEYBOARD_SPECIAL = 2,
};

enum KeyboardFlags : u8 {
    KB_FLAG_CAPS = 0x01,
    KB_FLAG_BUTTONS = 0x02,  // navigated by buttons, not by touch
};

using keyboardCallback = void (*)(guiObject_t *obj, void *data);

struct guiKeyboard {
    struct guiHeader header;
    u8 last_row;  // 0...3, of the highlighted key
    u8 last_col;  // remembered for vertical moves
    u8 lastchar;  // code of the highlighted key; 0: none
    char *text;  // the caller's buffer, edited in place
    s32 max_size;  // text: most characters; numeric pad: largest value
    u8 flags;  // KeyboardFlags
    enum KeyboardType type;
    buttonAction_t action;
    keyboardCallback CallBack;  // on DONE or EXIT; the caller removes the keyboard
    void *cb_data;  // when set, an s32 result: 1 after DONE, 0 after EXIT
};
using guiKeyboard_t = struct guiKeyboard;

// A text layout's buffer holds `max_size` + 1 bytes; a longer text in it is
// cut at `max_size` bytes on a character boundary.
guiObject_t *GUI_CreateKeyboard(guiKeyboard_t *keyboard, enum KeyboardType type, char *text, s32 max_size,
                                keyboardCallback CallBack, void *cb_data);
void GUI_DrawKeyboard(struct guiHeader *obj);
// Touch entry; always 1.
u8 GUI_TouchKeyboard(struct guiHeader *obj, struct touch *coords, s8 press_type);
// Unregisters its buttons.
void GUI_RemoveKeyboard(struct guiHeader *obj);
// The text being edited (for describing the screen).
const char *GUI_KeyboardText(guiObject_t *obj);
