// Buttons: a rounded box with text and an action on release.
#include "gui/gui.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

constexpr u16 DARK = 0xFFFF;
constexpr u16 LIGHT = 0;
constexpr int RADIUS = 3;
// The size of the one type that has its own; other types get 0, which GUI_DrawButton replaces with
// the size of the text.
constexpr u16 ZUVO10_WIDTH = 37;
constexpr u16 ZUVO10_HEIGHT = 15;

guiButton_t *button_of(guiObject_t *obj)
{
    return reinterpret_cast<guiButton_t *>(obj);
}

// Centred when it fits, else from the left (top) edge.
int place(int start, int size, int text, int inset)
{
    // Text 20 wide in a box 37 wide at 10 starts at 10 + 1 + 8 = 19. Text of 37 or more starts at
    // `start + inset`, so its beginning stays visible.
    return text < size ? start + 1 + (size - text) / 2 : start + inset;
}

}  // namespace

int GUI_ButtonWidth(enum ButtonType type)
{
    return type == BUTTON_ZUVO10 ? ZUVO10_WIDTH : 0;
}

int GUI_ButtonHeight(enum ButtonType type)
{
    return type == BUTTON_ZUVO10 ? ZUVO10_HEIGHT : 0;
}

// `cb_data` serves both callbacks. When `strCb` is null it is also the label itself and must then
// point to a terminated string, or be null for an empty label.
guiObject_t *GUI_CreateButton(guiButton_t *button, u16 x, u16 y, enum ButtonType type, strCb_t strCb,
                              buttonCb_t CallBack, const void *cb_data)
{
    guiObject_t *obj = &button->header;
    *button = guiButton{};
    obj->box = {x, y, static_cast<u16>(GUI_ButtonWidth(type)), static_cast<u16>(GUI_ButtonHeight(type))};
    obj->Type = Button;
    obj->flags |= OBJ_TRANSPARENT | OBJ_SELECTABLE;
    connect_object(obj);
    button->desc.font = Display.font[DEFAULT_FONT].font;
    button->strCallback = strCb;
    button->CallBack = CallBack;
    button->cb_data = cb_data;
    button->flags = FLAG_ENABLE;
    return obj;
}

guiObject_t *GUI_CreateButtonPlateText(guiButton_t *button, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc *desc, strCb_t strCb,
                                       buttonCb_t CallBack, const void *cb_data)
{
    guiObject_t *obj = GUI_CreateButton(button, x, y, BUTTON_ZUVO10, strCb, CallBack, cb_data);
    if (desc) {
        // Saved before the whole description is overwritten: a `desc` whose font is 0 keeps the
        // default font.
        const u8 font = button->desc.font;
        button->desc = *desc;
        if (!button->desc.font)
            button->desc.font = font;
    }
    // Replaces the size the type gave; a 0 in either direction makes the drawing follow the text.
    obj->box.width = width;
    obj->box.height = height;
    return obj;
}

void GUI_ButtonEnable(guiObject_t *obj, u8 enable)
{
    guiButton_t &button = *button_of(obj);
    const u8 flags = enable ? button.flags | FLAG_ENABLE : button.flags & ~FLAG_ENABLE;
    // Calls that change nothing cause no redraw, so a page may call this repeatedly.
    if (flags == button.flags)
        return;
    button.flags = flags;
    _GUI_Redraw(obj);
}

unsigned GUI_IsButtonEnabled(guiObject_t *obj)
{
    // Gives the flag bit itself, so test it for non-zero rather than comparing it with 1.
    return button_of(obj)->flags & FLAG_ENABLE;
}

void GUI_DrawButton(guiObject_t *obj)
{
    const guiButton_t &button = *button_of(obj);
    const char *str = button.strCallback ? button.strCallback(obj, button.cb_data)
                                         : static_cast<const char *>(button.cb_data);
    if (!str)
        str = "";
    // Set before measuring, because neither the measuring nor the printing call is given a font.
    LCD_SetFont(button.desc.font);
    u16 tw = 0, th = 0;
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>(str), &tw, &th);
    const guiBox &box = obj->box;
    const u16 w = box.width ? box.width : tw;
    const u16 h = box.height ? box.height : th;

    u16 color = DARK;
    // The selected button is inverted, light text on a dark fill. Otherwise the light fill wipes
    // that look, and the outline tells an enabled button from a disabled one.
    if (obj == objSELECTED) {
        LCD_FillRoundRect(box.x, box.y, w, h, RADIUS, DARK);
        color = LIGHT;
    } else {
        LCD_FillRoundRect(box.x, box.y, w, h, RADIUS, LIGHT);
        if (button.flags & FLAG_ENABLE)
            LCD_DrawRoundRect(box.x, box.y, w, h, RADIUS, DARK);
    }
    LCD_SetFontColor(color);
    LCD_PrintStringXY(static_cast<unsigned>(place(box.x, w, tw, 1)), static_cast<unsigned>(place(box.y, h, th, 0)),
                      str);
}

// Returns 1 when the press was handled here and 0 when it is left to the caller.
int GUI_TouchButton(guiObject_t *obj, int press_type)
{
    guiButton_t &button = *button_of(obj);
    switch (press_type) {
    case PRESS_DOWN:
        // Release leaves the long-press mark in place, so each new press clears it.
        button.flags &= ~FLAG_LONGPRESS;
        _GUI_Redraw(obj);
        return 1;
    case PRESS_LONG:
        // Left to the page, which may act on a held button itself.
        button.flags |= FLAG_LONGPRESS;
        return 0;
    case PRESS_RELEASE:
        // Requested before the callback, after which this function no longer touches the button.
        _GUI_Redraw(obj);
        if (button.CallBack)
            button.CallBack(obj, button.cb_data);
        return 1;
    default: return 0;
    }
}
