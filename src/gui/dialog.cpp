// Dialogs: the frame, the message and the Ok / Cancel buttons.
#include "gui/dialog.h"

#include "config/language.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

constexpr u16 DARK = 1;
constexpr u16 LIGHT = 0;
constexpr u16 RADIUS = 3;
// The text column is set once from this in GUI_CreateDialog; GUI_DrawDialog recomputes the other
// three fields of txtbox but keeps x.
constexpr int TEXT_INSET = 10;
constexpr int BUTTON_MARGIN = 3;

// The selection before the dialog opened, given back when it closes.
guiObject_t *previous_selected_obj;

// The cast holds because header is the first member of guiDialog; it must stay first.
guiDialog_t *dialog_of(guiObject_t *obj)
{
    return reinterpret_cast<guiDialog_t *>(obj);
}

// Button data is the dialog itself.
guiDialog_t *dialog_of(const void *data)
{
    return static_cast<guiDialog_t *>(const_cast<void *>(data));
}

const char *ok_text(guiObject_t *, const void *)
{
    return _tr("Ok");
}

const char *cancel_text(guiObject_t *, const void *)
{
    return _tr("Cancel");
}

void ok_pressed(guiObject_t *, const void *data)
{
    // This unlinks the pressed button along with its dialog while the press is still being
    // handled.
    DialogClose(&dialog_of(data)->header, DIALOG_RESULT_OK);
}

void cancel_pressed(guiObject_t *, const void *data)
{
    DialogClose(&dialog_of(data)->header, DIALOG_RESULT_CANCEL);
}

// In the list, or a row widget of a list that is.
bool listed(const guiObject_t *obj)
{
    // Only addresses are compared and obj is never read through, so a pointer to an object that
    // has since left the list may be asked about.
    for (const guiObject_t *o = objHEAD; o; o = o->next) {
        if (o == obj)
            return true;
        if (o->Type != Scrollable)
            continue;
        for (const guiObject_t *row = reinterpret_cast<const guiScrollable_t *>(o)->head; row; row = row->next)
            if (row == obj)
                return true;
    }
    return false;
}

}  // namespace

guiObject_t *GUI_CreateDialog(guiDialog_t *dialog, u16 x, u16 y, u16 width, u16 height, const char *title,
                              dialogStrCallback string_cb, dialogCallback CallBack, enum DialogType dgType,
                              void *data)
{
    guiObject_t *obj = &dialog->header;
    *dialog = guiDialog{};
    // The record was wiped just above, so txtbox starts as 0 x 0 and the first GUI_DrawDialog
    // paints the whole frame.
    obj->box = {x, y, width, height};
    obj->Type = Dialog;
    obj->flags |= OBJ_MODAL;
    // The dialog goes into the list before its buttons: the modal part is the dialog and what
    // follows it, and removal takes everything from obj->next on.
    connect_object(obj);

    dialog->string_cb = string_cb;
    dialog->title = title;
    dialog->CallBack = CallBack;
    dialog->cbData = data;
    dialog->txtbox = {static_cast<u16>(x + TEXT_INSET), 0, 0, 0};

    const int bw = GUI_ButtonWidth(BUTTON_ZUVO10);
    // With y = 10, height = 40 and a button 15 high, the buttons start at 10 + 40 - 15 - 3 = 32.
    const auto by = static_cast<u16>(y + height - GUI_ButtonHeight(BUTTON_ZUVO10) - BUTTON_MARGIN);
    guiObject_t *last = nullptr;
    switch (dgType) {
    case dtOk:
    case dtCancel: {
        // A single button is centred: x = 14, width = 100 and a button 37 wide give 14 + 63 / 2 =
        // 45.
        const auto bx = static_cast<u16>(x + (width - bw) / 2);
        last = dgType == dtOk ? GUI_CreateButton(&dialog->but1, bx, by, BUTTON_ZUVO10, ok_text, ok_pressed, dialog)
                              : GUI_CreateButton(&dialog->but1, bx, by, BUTTON_ZUVO10, cancel_text,
                                                 cancel_pressed, dialog);
        break;
    }
    case dtOkCancel:
        // The pair meets around the middle with two blank columns between. For x = 14 and width =
        // 100, Ok starts at 14 + 13 - 1 = 26 and covers up to 62, and Cancel starts at 14 + 50 + 1
        // = 65.
        GUI_CreateButton(&dialog->but1, static_cast<u16>(x + (width - 2 * bw) / 2 - 1), by, BUTTON_ZUVO10,
                         ok_text, ok_pressed, dialog);
        last = GUI_CreateButton(&dialog->but2, static_cast<u16>(x + width / 2 + 1), by, BUTTON_ZUVO10,
                                cancel_text, cancel_pressed, dialog);
        break;
    case dtNone: break;
    }

    objDIALOG = obj;
    GUI_HandleModalButtons(1);
    // The old selection must be saved before the next line replaces it. With dtNone, last is null,
    // so nothing is selected and there is no modal button to release.
    previous_selected_obj = objSELECTED;
    objSELECTED = last;
    objModalButton = last;
    return obj;
}

const char *GUI_DialogText(guiObject_t *obj)
{
    guiDialog_t &dialog = *dialog_of(obj);
    // Without a string callback cbData is itself the text; a null from either source becomes an
    // empty string, so the drawing code can measure it.
    const char *str = dialog.string_cb ? dialog.string_cb(obj, dialog.cbData)
                                       : static_cast<const char *>(dialog.cbData);
    return str ? str : "";
}

void GUI_DrawDialog(struct guiHeader *obj)
{
    guiDialog_t &dialog = *dialog_of(obj);
    const guiBox &box = obj->box;
    // A full redraw has painted the page over the frame: draw it again too.
    if (dialog.txtbox.width == 0 || dialog.txtbox.height == 0 || FullRedraw) {
        LCD_FillRect(box.x, box.y, box.width, box.height, LIGHT);
        LCD_DrawRoundRect(box.x, box.y, box.width, box.height, RADIUS, DARK);
        if (box.width > 2 && box.height > 2)
            LCD_DrawRoundRect(static_cast<u16>(box.x + 1), static_cast<u16>(box.y + 1),
                              static_cast<u16>(box.width - 2), static_cast<u16>(box.height - 2), RADIUS, DARK);
    } else {
        // The frame is still on the screen, so only the area of the previous message is erased,
        // using the size stored by the last draw.
        LCD_FillRect(dialog.txtbox.x, dialog.txtbox.y, dialog.txtbox.width, dialog.txtbox.height, LIGHT);
    }
    const char *str = GUI_DialogText(obj);
    const LabelDesc &style = Display.font[DIALOGBODY_FONT];
    LCD_SetFont(GUI_LabelFont(style.font));
    LCD_SetFontColor(style.font_color);
    u16 tw = 0, th = 0;
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>(str), &tw, &th);
    // The text is centred in the space above the buttons: y = 10, height = 40, text 8 high and
    // button 15 high give 10 + 17 / 2 = 18. A message too tall for the frame can make this
    // negative, hence the clamp to 0 before the cast to u16.
    const int ty = box.y + (box.height - th - GUI_ButtonHeight(BUTTON_ZUVO10)) / 2;
    dialog.txtbox.width = tw;
    dialog.txtbox.height = th;
    dialog.txtbox.y = static_cast<u16>(ty < 0 ? 0 : ty);
    LCD_PrintStringXY(dialog.txtbox.x, dialog.txtbox.y, str);
}

void GUI_DialogDrawBackground(u16 x, u16 y, u16 w, u16 h)
{
    LCD_FillRect(x, y, w, h, LIGHT);
}

void DialogClose(struct guiHeader *obj, u8 state)
{
    // A second close of the same dialog must not report twice.
    if (!obj || obj->Type != Dialog || !(obj->flags & OBJ_IN_LIST))
        return;
    guiDialog_t &dialog = *dialog_of(obj);
    // When cbData is the message text and not the owner's data, the callback gets null.
    void *data = dialog.string_cb ? dialog.cbData : nullptr;
    const dialogCallback callback = dialog.CallBack;
    guiObject_t *previous = previous_selected_obj;
    // Cleared before the callback runs, so that a value found afterwards must have been saved by a
    // dialog the callback opened.
    previous_selected_obj = nullptr;
    // The button that closed it is still held: its long press is not for
    // the page behind.
    BUTTON_InterruptLongPress();
    // Removal also drops the modal button handler, the dialog's buttons and objDIALOG. It comes
    // before the callback, so the callback may open another dialog, even in the same record; the
    // old record is not read after this.
    GUI_RemoveObj(obj);
    if (callback)
        callback(state, data);
    // A dialog opened by the callback gives the selection back when it
    // closes; one that went with a rebuilt page is not given back.
    if (objDIALOG) {
        // The new dialog normally saved null, because the selected button had just been removed;
        // it then inherits the selection from before the first dialog.
        if (!previous_selected_obj)
            previous_selected_obj = previous;
    } else if (previous && listed(previous)) {
        GUI_SetSelected(previous);
    }
}

void DIALOG_Reset()
{
    // GUI_Reset empties the list, so a selection saved from it must not be restored later.
    previous_selected_obj = nullptr;
}
