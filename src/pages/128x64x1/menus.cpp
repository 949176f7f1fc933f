// The three menus: their rows follow from the menu byte of every page and
// the model's mixer mode.
#include <algorithm>
#include <array>
#include <cstdint>

#include "config/display.h"
#include "config/model_record.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct menu_obj *const gui = &gui_objs.u.menu;
struct menu_page *const mp = &pagemem.u.menu_page;

// The remembered row of the main, model and transmitter menu.
std::array<u16, 3> current_selected;

// The menu byte of the first page at or after *idx listed in the current
// menu in the model's mixer mode, its id left in *idx; -1 past the last page.
int menu_get_next_rowidx(unsigned *idx)
{
    const unsigned mode = Model.mixer_mode;
    for (unsigned i = *idx; i < PAGEID_LAST; i++) {
        const u8 byte = PAGE_MenuByte(static_cast<int>(i));
        if ((byte & 0xf0u) == mp->menu_id && (byte & mode) == mode) {
            *idx = i;
            return byte;
        }
    }
    return -1;
}

// The page of menu row `row`, or PAGEID_LAST when there is none.
unsigned page_of_row(int row)
{
    unsigned idx = 0;
    for (int r = 0; menu_get_next_rowidx(&idx) >= 0; r++, idx++)
        if (r == row)
            return idx;
    return PAGEID_LAST;
}

int count_rows()
{
    int rows = 0;
    for (unsigned idx = 0; menu_get_next_rowidx(&idx) >= 0; idx++)
        rows++;
    return rows;
}

const char *row_number_cb(guiObject_t *, const void *data)
{
    static_assert(sizeof(tempstring) > 8);
    tfp_snprintf(tempstring, sizeof tempstring, "%d.", PAGE_DataIndex(data));
    return tempstring;
}

const char *page_name_cb(guiObject_t *, const void *data)
{
    return PAGE_GetName(PAGE_DataIndex(data));
}

void open_page_cb(guiObject_t *, s8 press_type, const void *data)
{
    if (press_type == PRESS_RELEASE)
        PAGE_PushByID(static_cast<enum PageID>(PAGE_DataIndex(data)), 0);
}

int row_cb(int absrow, int relrow, int y, void *)
{
    const unsigned id = page_of_row(absrow);
    if (relrow >= MENU_VISIBLE_ROWS || id >= PAGEID_LAST)
        return 0;
    const u16 h = Display.metrics.line_height;
    GUI_CreateLabelBox(&gui->idx[relrow], 0, static_cast<u16>(y), 16, h, &Display.font[LABEL_FONT],
                       row_number_cb, nullptr, PAGE_IndexData(absrow + 1));
    GUI_CreateLabelBox(&gui->name[relrow], 17, static_cast<u16>(y), 94, h, &Display.font[MENU_FONT],
                       page_name_cb, open_page_cb, PAGE_IndexData(id));
    return 1;
}

guiObject_t *getobj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= MENU_VISIBLE_ROWS)
        return nullptr;
    return &gui->name[relrow].header;
}

void menu_init(unsigned menu_id, int slot)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    mp->menu_id = menu_id;
    PAGE_ShowHeader(PAGE_GetName(PAGE_GetID()));
    const int top = Display.metrics.header_height;
    const int row_height = std::max<int>(Display.metrics.line_space, 1);
    // However small the theme's rows, no more rows than there are widgets.
    const int height = std::min(LCD_HEIGHT - top, MENU_VISIBLE_ROWS * row_height);
    GUI_CreateScrollable(&gui->scrollable, 0, static_cast<u16>(top), LCD_WIDTH, static_cast<u16>(height),
                         static_cast<u8>(row_height), static_cast<u8>(count_rows()), row_cb, getobj_cb, nullptr,
                         nullptr);
    PAGE_SetScrollable(&gui->scrollable, &current_selected[static_cast<std::size_t>(slot)]);
}

}  // namespace

void PAGE_MenuInit(int)
{
    menu_init(MENUTYPE_MAINMENU, 0);
}

void PAGE_ModelMenuInit(int)
{
    menu_init(MENUTYPE_MODELMENU, 1);
}

void PAGE_TxMenuInit(int)
{
    menu_init(MENUTYPE_TXMENU, 2);
}

void MENU_Reset()
{
    current_selected = {};
}
