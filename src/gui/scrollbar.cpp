// The scrollbar: a thin bar with a thumb showing a position among items.
#include <cstring>

#include "gui/gui.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

constexpr u16 BAR_WIDTH = 4;
constexpr u16 THUMB_HEIGHT = 6;
constexpr u16 BAR_COLOR = 1;

guiScrollbar_t *bar_of(guiObject_t *obj)
{
    return reinterpret_cast<guiScrollbar_t *>(obj);
}

// The thumb's top, from the top of the bar: it travels the height left
// over by the thumb.
u16 thumb_offset(const guiScrollbar_t &bar)
{
    const u16 height = bar.header.box.height;
    if (height <= THUMB_HEIGHT || bar.num_items < 2)
        return 0;
    const unsigned last = bar.num_items - 1u;
    const unsigned pos = bar.cur_pos < last ? bar.cur_pos : last;
    return static_cast<u16>(pos * (height - THUMB_HEIGHT) / last);
}

}  // namespace

guiObject_t *GUI_CreateScrollbar(guiScrollbar_t *scrollbar, u16 x, u16 y, u16 height, u8 num_items,
                                 guiObject_t *parent, scrollbarCallback callback, void *data)
{
    std::memset(scrollbar, 0, sizeof(*scrollbar));
    guiObject_t *obj = &scrollbar->header;
    obj->box = {x, y, BAR_WIDTH, height};
    obj->Type = Scrollbar;  // not transparent: it clears its own area
    scrollbar->num_items = num_items;
    scrollbar->cur_pos = 0;
    scrollbar->parent = parent;
    scrollbar->callback = callback;
    scrollbar->cb_data = data;
    connect_object(obj);
    return obj;
}

void GUI_DrawScrollbar(guiObject_t *obj)
{
    const guiScrollbar_t &bar = *bar_of(obj);
    if (bar.num_items < 2)
        return;
    const guiBox &box = obj->box;
    GUI_DrawBackground(box.x, box.y, box.width, box.height);
    LCD_DrawRect(box.x, box.y, box.width, box.height, BAR_COLOR);
    // A bar shorter than the thumb is all thumb.
    const u16 thumb = box.height < THUMB_HEIGHT ? box.height : THUMB_HEIGHT;
    LCD_FillRect(box.x, static_cast<u16>(box.y + thumb_offset(bar)), BAR_WIDTH, thumb, BAR_COLOR);
}

void GUI_SetScrollbar(guiScrollbar_t *scrollbar, u8 pos)
{
    if (scrollbar->cur_pos == pos)
        return;
    scrollbar->cur_pos = pos;
    _GUI_Redraw(&scrollbar->header);
}

u8 GUI_GetScrollbarNumItems(guiScrollbar_t *scrollbar)
{
    return scrollbar->num_items;
}
