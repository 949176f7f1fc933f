// Rectangles: a filled or outlined area, with an optional drawing hook.
#include "gui/gui.h"
#include "screen/128x64x1/lcd_draw.h"

guiObject_t *GUI_CreateRect(guiRect_t *rect, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc *desc)
{
    // Points into rect, so it stays valid across the reset below. GUI_DrawRect casts the same
    // pointer back to guiRect_t, which needs header to stay the first member.
    guiObject_t *obj = &rect->header;
    *rect = guiRect{};
    obj->box = {x, y, width, height};
    obj->Type = Rect;
    obj->flags &= ~(OBJ_TRANSPARENT | OBJ_SELECTABLE);
    connect_object(obj);
    if (desc)
        rect->desc = *desc;
    return obj;
}

void GUI_DrawRect(guiObject_t *obj)
{
    const guiRect_t &rect = *reinterpret_cast<guiRect_t *>(obj);
    const guiBox &box = obj->box;
    const bool transparent = rect.desc.style == LABEL_TRANSPARENT;
    if (transparent)
        GUI_DrawBackground(box.x, box.y, box.width, box.height);
    else
        LCD_FillRect(box.x, box.y, box.width, box.height, rect.desc.fill_color);
    // An empty box has no edges to outline.
    if ((transparent || rect.desc.fill_color != rect.desc.outline_color) && box.width && box.height)
        LCD_DrawRect(box.x, box.y, box.width, box.height, rect.desc.outline_color);
    // Runs last, so whatever the hook draws lands on top of the fill and outline. An empty box
    // still gets its call.
    if (rect.CallBack)
        rect.CallBack(obj, rect.cbData);
}
