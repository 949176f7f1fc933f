// What the model pages share: the row geometry of their lists and the list
// itself.
#pragma once

#include "common.h"
#include "gui/gui.h"
#include "pages/128x64x1/model_page.h"

namespace model_pages {

inline constexpr u16 LABEL_W = 63;
inline constexpr u16 WIDGET_X = 63;
inline constexpr u16 WIDGET_W = 60;

// The row's label at x 0 (label font).
void row_label(struct modelpage_row &row, u16 y, const char *text);
// The row's selector right of its label (selector font).
guiObject_t *row_select(struct modelpage_row &row, u16 y, textSelectCallback press, textValueCallback value,
                        void *data);
// A list below the title, `width` wide, rows of the theme's line space.
void create_list(guiScrollable_t *list, u16 width, int rows, scrollRowCallback row_cb,
                 scrollObjCallback getobj_cb);
// The selector of window row `relrow` of the swash, options and PPM pages.
guiObject_t *config_select(int relrow, int col, void *data);
// The remembered rows of the swash, options and PPM pages.
struct ConfigRows {
    u16 swash;
    u16 proto;
    u16 train;
};
extern ConfigRows config_rows;
void reset_config_rows();

}  // namespace model_pages
