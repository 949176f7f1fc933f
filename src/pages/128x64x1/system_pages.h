// The small pages: splash, About, USB, debug log, channel monitor, range
// test and the reorder list: their widgets and working state.
#pragma once

#include "gui/gui.h"

struct about_obj {
    guiLabel_t label[3];
};
struct splash_obj {
    guiImage_t logo;
};
struct usb_obj {
    guiLabel_t label;
};
struct debuglog_obj {
    guiScrollable_t scrollable;
};
struct chantest_obj {
    guiScrollable_t scrollable;
};
struct range_obj {
    guiLabel_t label;
};
struct reorder_obj {
    guiScrollable_t scrollable;
};

struct chantest_page {
    u8 type;
};
struct range_page {
    u8 testing;
};
struct usb_page {
    u8 state;
};
