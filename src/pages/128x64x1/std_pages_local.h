// Helpers of the standard pages' modules.
#pragma once

#include "common.h"
#include "gui/gui.h"

namespace std_pages {

// One of the 16 output channels, which alone have limits.
bool is_output(int ch);
// A model whose mixers do not follow the scheme shows only this.
void show_invalid_model(guiLabel_t *msg);
// The 1-pixel line under the title row.
void title_line(guiRect_t *rect);
// The remembered row of the channel lists.
void remember_list(guiScrollable_t *list);
// Forgets the hand-set points of the curve pages.
void reset_curves();
// Forgets which function page's rows were shown.
void reset_functions();

}  // namespace std_pages
