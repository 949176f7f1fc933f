// The main page, the main page config page, the layout editor and the
// toggle icon chooser: their widgets and working state.
#pragma once

#include "common.h"
#include "gui/gui.h"

// ---- The main page ---------------------------------------------------------------

// How often the main page reads the battery (ms).
inline constexpr u32 BATTERY_SCAN_MSEC = 2000;

struct mainpage_obj {
    guiLabel_t name;
    union {
        guiBarGraph_t bar;
        guiLabel_t box;
        guiImage_t img;
    } elem[NUM_ELEMS];
};

struct main_page {
    u8 action;          // not used on this display
    u8 ignore_release;  // not used on this display
    s16 battery;        // the voltage shown, mV
    s32 elem[NUM_ELEMS];  // the value last drawn by each element
    u32 next_scan;      // when the battery is read next (ms)
};

void PAGE_MainInit(int page);
void PAGE_MainEvent();
void PAGE_MainExit();

// ---- The main page config page ---------------------------------------------------

// The list's widgets are made for this many rows at a time, however many
// the theme's metrics would fit.
inline constexpr int MAINCFG_VISIBLE_ROWS = 6;

struct mainconfig_row {
    union {
        guiLabel_t label;
        guiButton_t button;
    } col1;
    union {
        guiTextSelect_t select;
        guiButton_t button;
    } col2;
    guiTextSelect_t quick;  // a quick-page slot's selector below its label
    guiObject_t *selectable[2];
};

struct mainconfig_obj {
    struct mainconfig_row row[MAINCFG_VISIBLE_ROWS];
    guiScrollable_t scrollable;
};

void PAGE_MainLayoutInit(int page);
// Forgets the remembered list row (between tests).
void MAINCFG_Reset();

// ---- The layout editor -----------------------------------------------------------

inline constexpr int LAYOUT_DESCS = 5;

struct mainlayout_obj {
    struct LabelDesc desc[LAYOUT_DESCS];
    guiRect_t move;
    guiLabel_t x_lbl;
    guiLabel_t x;
    guiLabel_t y_lbl;
    guiLabel_t y;
    guiLabel_t elem[NUM_ELEMS];
};

struct layout_page {
    u8 newelem;    // the kind chosen for a new element on the config page
    u8 long_press;
    u16 selected_x;
    u16 selected_y;
    u16 selected_w;
    u16 selected_h;
    int selected_for_move;  // the element being moved, -1 none
};

void PAGE_LayoutEditInit(int page);

// ---- The toggle icon chooser -----------------------------------------------------

inline constexpr int TGLICO_PER_ROW = 8;
// Rows of icons made at a time, however many the theme would fit.
inline constexpr int TGLICO_VISIBLE_ROWS = 5;
inline constexpr int TGLICO_MAX_POS = 3;

struct toggleselect_obj {
    guiButton_t revert;
    guiRect_t separator;
    guiLabel_t pos_lbl[TGLICO_MAX_POS];
    guiImage_t pos_img[TGLICO_MAX_POS];
    guiImage_t icon[TGLICO_VISIBLE_ROWS][TGLICO_PER_ROW];
    guiScrollable_t scrollable;
};

struct toggle_select_page {
    int tglidx;                   // the toggle element being edited
    u8 tglicons[TGLICO_MAX_POS];  // its icons when the chooser was opened
    u8 selected;                  // the switch position being set
    u8 positions;                 // how many the switch has, 2 or 3
    char title[24];               // the switch's name
};
