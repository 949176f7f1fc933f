/*
 * Builds the label and selector rows of the model pages and the lists that hold them. A page
 * passes create_list its row callback, which fills the widget slot of a visible row through
 * row_label and row_select. config_rows keeps the selected rows outside the page storage, so they
 * last until reset_config_rows clears them.
 */
#include "pages/128x64x1/model_pages_common.h"

#include <algorithm>

#include "config/display.h"
#include "pages/128x64x1/page_storage.h"

namespace model_pages {

ConfigRows config_rows;

void row_label(struct modelpage_row &row, u16 y, const char *text)
{
    GUI_CreateLabelBox(&row.label, 0, y, LABEL_W, Display.metrics.line_height, &Display.font[LABEL_FONT], nullptr,
                       nullptr, text);
}

guiObject_t *row_select(struct modelpage_row &row, u16 y, textSelectCallback press, textValueCallback value,
                        void *data)
{
    return GUI_CreateTextSelectPlate(&row.select, WIDGET_X, y, WIDGET_W, Display.metrics.line_height,
                                     &Display.font[TEXTSEL_FONT], press, value, data);
}

void create_list(guiScrollable_t *list, u16 width, int rows, scrollRowCallback row_cb, scrollObjCallback getobj_cb)
{
    const int top = Display.metrics.header_height;
    const int row_height = std::max<int>(Display.metrics.line_space, 1);
    // However small the theme's rows, no more rows than there are widgets.
    const int height = std::min(LCD_HEIGHT - top, MODELPAGE_VISIBLE_ROWS * row_height);
    GUI_CreateScrollable(list, 0, static_cast<u16>(top), width, static_cast<u16>(height),
                         static_cast<u8>(row_height), static_cast<u8>(std::clamp(rows, 0, 255)), row_cb, getobj_cb,
                         nullptr, nullptr);
}

// Reads the modelcfg member of the shared union, so it suits only lists whose rows are stored
// there.
guiObject_t *config_select(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || col != 0)
        return nullptr;
    return &gui_objs.u.modelcfg.row[relrow].select.header;
}

void reset_config_rows()
{
    config_rows = {};
}

}  // namespace model_pages
