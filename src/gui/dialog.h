// Dialogs: a framed message with one or two buttons, modal while open; the
// result goes to the owner's callback.
#pragma once

#include "gui/gui.h"

enum DialogType : u8 {
    dtOk = 0,
    dtCancel = 1,
    dtOkCancel = 2,
    dtNone = 3,  // no button: only its owner closes it
};

inline constexpr u8 DIALOG_RESULT_CANCEL = 0;
inline constexpr u8 DIALOG_RESULT_OK = 1;

using dialogStrCallback = const char *(*)(guiObject_t *obj, void *data);
using dialogCallback = void (*)(u8 state, void *data);

struct guiDialog {
    struct guiHeader header;
    struct guiBox txtbox;  // where the message was last drawn; 0 x 0 before
    guiButton_t but1;
    guiButton_t but2;
    const char *title;  // kept; this screen shows none
    dialogStrCallback string_cb;  // null: cbData is the message
    dialogCallback CallBack;
    void *cbData;
};
using guiDialog_t = struct guiDialog;

guiObject_t *GUI_CreateDialog(guiDialog_t *dialog, u16 x, u16 y, u16 width, u16 height, const char *title,
                              dialogStrCallback string_cb, dialogCallback CallBack, enum DialogType dgType,
                              void *data);
void GUI_DrawDialog(struct guiHeader *obj);
void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h);
// Removes the dialog, reports `state` and gives the selection back.
void DialogClose(struct guiHeader *obj, u8 state);
// The message the dialog shows (for describing the screen).
const char *GUI_DialogText(guiObject_t *obj);
void DIALOG_Reset();
