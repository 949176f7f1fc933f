// The main page, the main page config page, the layout editor and the
// toggle icon chooser: their widgets and working state.
#pragma once

#include "gui/gui.h"

struct mainpage_obj {
    guiLabel_t name;
};
struct mainconfig_obj {
    guiScrollable_t scrollable;
};
struct mainlayout_obj {
    guiLabel_t x_lbl;
};
struct toggleselect_obj {
    guiButton_t revert;
};

struct main_page {
    s16 battery;
};
struct layout_page {
    int selected_for_move;
};
struct toggle_select_page {
    int tglidx;
};
