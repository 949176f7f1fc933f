// The display theme ("media/config.ini"): fonts, colours, box styles and
// sizes of the GUI widgets, read once at start-up into `Display`.
#pragma once

#include "common.h"

enum LabelType : u8 {
    LABEL_NO_BOX = 0,
    LABEL_CENTER = 1,
    LABEL_FILL = 2,
    LABEL_TRANSPARENT = 3,
    LABEL_LEFT = 4,
    LABEL_RIGHT = 5,
    LABEL_BOX = 6,
    LABEL_UNDERLINE = 7,
    LABEL_SQUAREBOX = 8,
    LABEL_BRACKET = 9,
    LABEL_INVERTED = 10,
};

enum LabelAlign : u8 {
    ALIGN_CENTER = 1,
    ALIGN_LEFT = 2,
    ALIGN_RIGHT = 4,
};

struct LabelDesc {
    u8 font;  // font number; 0: a default
    enum LabelType style;
    enum LabelAlign align;
    u16 font_color;
    u16 fill_color;
    u16 outline_color;
};

struct disp_keyboard {
    u16 fill_color;
    u16 fg_key1;
    u16 bg_key1;
    u16 fg_key2;
    u16 bg_key2;
    u16 fg_key3;
    u16 bg_key3;
    u8 font;
};

struct disp_listbox {
    u8 font;
    u16 bg_color;
    u16 fg_color;
    u16 bg_select;
    u16 fg_select;
    u16 bg_bar;
    u16 fg_bar;
};

struct disp_scrollbar {
    u16 bg_color;
    u16 fg_color;
};

struct disp_metrics {
    u8 header_height;
    u8 header_widget_height;
    u8 line_height;
    u8 line_space;
};

struct disp_bargraph {
    u16 bg_color;
    u16 fg_color_pos;
    u16 fg_color_neg;
    u16 fg_color_zero;
    u16 outline_color;
};

struct disp_xygraph {
    u16 bg_color;
    u16 fg_color;
    u16 grid_color;
    u16 axis_color;
    u16 point_color;
    u16 outline_color;
};

enum DispFlags : u8 {
    BAR_TRANSPARENT = 1,
    TRIM_TRANSPARENT = 2,
    SHOW_TIME = 64,
    SHOW_BAT_ICON = 128,
};

// The label roles, index into `font`.
enum LabelRole : u8 {
    DEFAULT_FONT = 0,
    MODELNAME_FONT,
    TITLE_FONT,
    BIGBOX_FONT,
    SMALLBOX_FONT,
    BATTERY_FONT,
    BATTALARM_FONT,
    TINY_FONT,
    LIST_FONT,
    LABEL_FONT,
    NARROW_FONT,
    SMALL_FONT,
    BIGBOXNEG_FONT,
    SMALLBOXNEG_FONT,
    DIALOGTITLE_FONT,
    DIALOGBODY_FONT,
    NORMALBOX_FONT,
    NORMALBOXNEG_FONT,
    SECTION_FONT,
    TEXTSEL_FONT,
    BUTTON_FONT,
    MENU_FONT,
    LISTBOX_FONT,
    NUM_LABEL_ROLES,  // 23
};

struct display_settings {
    struct LabelDesc font[NUM_LABEL_ROLES];
    struct disp_keyboard keyboard;
    struct disp_listbox listbox;
    struct disp_scrollbar scrollbar;
    struct disp_metrics metrics;
    struct disp_bargraph bargraph;
    struct disp_bargraph trim;
    struct disp_xygraph xygraph;
    u16 select_color;
    u8 select_width;
    u8 flags;  // DispFlags
};

extern struct display_settings Display;

// The role names in the order of `font`: "default", "modelname", ...
extern const char *const LABEL_ROLE_NAMES[NUM_LABEL_ROLES];

// Sets the defaults (every byte 0, the default role font 7 and colour
// 0xFFFF) and reads "media/config.ini". The INI reader's result as a u8: 0
// when every line was accepted, 255 (-1) when the file is missing.
u8 CONFIG_ReadDisplay();
// Only the defaults (between tests).
void CONFIG_SetDisplayDefaults();

namespace display {
// The reader's handler; `user` is the display_settings to fill.
int ini_handler(void *user, const char *section, const char *name, const char *value);
// Hexadecimal rrggbb as RGB565.
u16 get_color(const char *value);
// One key of a [font-ROLE] section.
int handle_label(struct LabelDesc *label, const char *name, const char *value);
}  // namespace display
