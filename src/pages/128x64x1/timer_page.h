// The timer pages: their widgets and working state.
#pragma once

#include "gui/gui.h"

struct timer_obj {
    guiScrollable_t scrollable;
};
struct settimer_obj {
    guiLabel_t oldvalue;
};

struct timer_page {
    u8 index;
};
