/*
 * Fills the global Display record with colours, fonts, sizes and flags from an ini file.
 * CONFIG_ReadDisplay sets the defaults and then has the parser call display::ini_handler for the
 * keys it reads. The handler picks a function by section name, and that function finds the key in
 * a table pairing its name with a pointer to the field it sets, so a plain new colour or metric
 * needs only a table row. Keys are applied as they arrive, so a later one overwrites an earlier
 * one for the same field.
 */
#include "config/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "config/ini.h"
#include "screen/128x64x1/font.h"
#include "tfp_printf.h"
#include "util.h"

struct display_settings Display;

// The position of a name is the index in Display.font that its section fills, so the order must
// match the label roles; moving a name sends its settings to another label.
const char *const LABEL_ROLE_NAMES[NUM_LABEL_ROLES] = {
    "default",     "modelname",  "title",      "bigbox",       "smallbox",  "battery",
    "batt_alarm",  "tiny",       "list",       "label",        "narrow",    "small",
    "bigboxneg",   "smallboxneg", "dialogtitle", "dialogbody", "normalbox", "normalboxneg",
    "section",     "textsel",    "button",     "menu",         "listbox",
};

namespace {

constexpr const char DISPLAY_FILE[] = "media/config.ini";
constexpr u8 DEFAULT_FONT_NUMBER = 7;
constexpr u16 DEFAULT_FONT_COLOR = 0xFFFF;
// "font" and one separator come before the role name.
constexpr std::size_t ROLE_NAME_START = 5;

// Ties an ini key to a 16-bit colour member of T, so one search routine serves every record type
// that has a table.
template <typename T>
struct ColorKey {
    const char *name;
    u16 T::*field;
};

template <typename T>
struct NamedValue {
    const char *name;
    T value;
};

// The names "left", "right" and "center" also appear in BOX_ALIGNS, where the same value is looked
// up a second time for its alignment.
constexpr NamedValue<LabelType> BOX_TYPES[] = {
    {"none", LABEL_NO_BOX},      {"center", LABEL_CENTER},       {"fill", LABEL_FILL},
    {"left", LABEL_LEFT},        {"right", LABEL_RIGHT},         {"outline", LABEL_BOX},
    {"underline", LABEL_UNDERLINE}, {"squarebox", LABEL_SQUAREBOX}, {"inverted", LABEL_INVERTED},
};

constexpr NamedValue<LabelAlign> ALIGNS[] = {
    {"center", ALIGN_CENTER},
    {"left", ALIGN_LEFT},
    {"right", ALIGN_RIGHT},
};

// The alignment a box type implies while none is given.
constexpr NamedValue<LabelAlign> BOX_ALIGNS[] = {
    {"left", ALIGN_LEFT},
    {"right", ALIGN_RIGHT},
    {"center", ALIGN_CENTER},
};

constexpr ColorKey<LabelDesc> LABEL_COLORS[] = {
    {"font_color", &LabelDesc::font_color},
    {"bg_color", &LabelDesc::fill_color},
    {"outline_color", &LabelDesc::outline_color},
};

constexpr ColorKey<disp_keyboard> KEYBOARD_COLORS[] = {
    {"bg_key1", &disp_keyboard::bg_key1}, {"fg_key1", &disp_keyboard::fg_key1},
    {"bg_key2", &disp_keyboard::bg_key2}, {"fg_key2", &disp_keyboard::fg_key2},
    {"bg_key3", &disp_keyboard::bg_key3}, {"fg_key3", &disp_keyboard::fg_key3},
    {"bg_color", &disp_keyboard::fill_color},
};

constexpr ColorKey<disp_listbox> LISTBOX_COLORS[] = {
    {"bg_color", &disp_listbox::bg_color},
    {"fg_color", &disp_listbox::fg_color},
    {"bg_select", &disp_listbox::bg_select},
    {"fg_select", &disp_listbox::fg_select},
};

constexpr ColorKey<disp_scrollbar> SCROLLBAR_COLORS[] = {
    {"bg_color", &disp_scrollbar::bg_color},
    {"fg_color", &disp_scrollbar::fg_color},
};

constexpr ColorKey<disp_xygraph> XYGRAPH_COLORS[] = {
    {"bg_color", &disp_xygraph::bg_color},       {"fg_color", &disp_xygraph::fg_color},
    {"axis_color", &disp_xygraph::axis_color},   {"grid_color", &disp_xygraph::grid_color},
    {"point_color", &disp_xygraph::point_color}, {"outline_color", &disp_xygraph::outline_color},
};

constexpr ColorKey<disp_bargraph> BARGRAPH_COLORS[] = {
    {"bg_color", &disp_bargraph::bg_color},
    {"fg_color_pos", &disp_bargraph::fg_color_pos},
    {"fg_color_neg", &disp_bargraph::fg_color_neg},
    {"fg_color_zero", &disp_bargraph::fg_color_zero},
    {"outline_color", &disp_bargraph::outline_color},
};

struct MetricKey {
    const char *name;
    u8 disp_metrics::*field;
};
constexpr MetricKey METRICS[] = {
    {"header_height", &disp_metrics::header_height},
    {"header_widget_height", &disp_metrics::header_widget_height},
    {"line_height", &disp_metrics::line_height},
    {"line_space", &disp_metrics::line_space},
};


// Returns a pointer into the static table, so that null can mean "no such name" even when an
// entry's own value is zero. Callers name T explicitly because it cannot be deduced from an array
// passed as a span.
template <typename T>
const T *find_value(std::span<const NamedValue<T>> table, const char *name)
{
    for (const NamedValue<T> &entry : table) {
        if (same_text_nocase(entry.name, name))
            return &entry.value;
    }
    return nullptr;
}

// True when `name` is one of the colours of `table`, which it then sets.
template <typename T>
bool set_color(std::span<const ColorKey<T>> table, T *record, const char *name, const char *value)
{
    for (const ColorKey<T> &key : table) {
        if (same_text_nocase(key.name, name)) {
            record->*key.field = display::get_color(value);
            return true;
        }
    }
    return false;
}

long decimal(const char *value)
{
    return std::strtol(value, nullptr, 10);
}

// Out-of-range sizes stop at the ends instead of wrapping round.
u8 to_u8(long v)
{
    // Text "300" ends up as 255 and "-5" as 0; a plain cast would make them 44 and 251.
    return static_cast<u8>(std::clamp(v, 0L, 255L));
}

void set_flag(display_settings *d, u8 flag, const char *value)
{
    // Any non-zero number sets the flag. Text that does not start with a number reads as 0 and so
    // clears it, "yes" included.
    if (decimal(value))
        d->flags = static_cast<u8>(d->flags | flag);
    else
        d->flags = static_cast<u8>(d->flags & ~flag);
}

int font_section(display_settings *d, const char *section, const char *name, const char *value)
{
    // For "font-title" this points at "title". The caller has checked that the section is longer
    // than the five skipped characters, so the role is not empty; the separator itself may be any
    // character.
    const char *role = section + ROLE_NAME_START;
    for (int i = 0; i < NUM_LABEL_ROLES; ++i) {
        if (same_text_nocase(LABEL_ROLE_NAMES[i], role))
            return display::handle_label(&d->font[i], name, value);
    }
    tfp_printf("Couldn't parse font: %s\n", section);
    return 0;
}

bool general_key(display_settings *d, const char *name, const char *value)
{
    if (same_text_nocase(name, "bat_icon")) {
        set_flag(d, SHOW_BAT_ICON, value);
        return true;
    }
    // Accepted without storing anything, so that the key is not reported as unhandled.
    if (same_text_nocase(name, "header_time"))
        return true;
    for (const MetricKey &key : METRICS) {
        if (same_text_nocase(key.name, name)) {
            d->metrics.*key.field = to_u8(decimal(value));
            return true;
        }
    }
    return false;
}

bool select_key(display_settings *d, const char *name, const char *value)
{
    if (same_text_nocase(name, "width")) {
        d->select_width = to_u8(decimal(value));
        return true;
    }
    if (same_text_nocase(name, "color")) {
        d->select_color = display::get_color(value);
        return true;
    }
    return false;
}

bool keyboard_key(display_settings *d, const char *name, const char *value)
{
    if (same_text_nocase(name, "font")) {
        d->keyboard.font = FONT_GetFromString(value);
        return true;
    }
    return set_color<disp_keyboard>(KEYBOARD_COLORS, &d->keyboard, name, value);
}

bool listbox_key(display_settings *d, const char *name, const char *value)
{
    if (same_text_nocase(name, "font")) {
        d->listbox.font = FONT_GetFromString(value);
        return true;
    }
    return set_color<disp_listbox>(LISTBOX_COLORS, &d->listbox, name, value);
}

// Every key of these sections is accepted; unknown ones are ignored.
void bargraph_key(display_settings *d, disp_bargraph *bar, u8 transparent_flag, const char *name,
                  const char *value)
{
    if (same_text_nocase(name, "transparent")) {
        set_flag(d, transparent_flag, value);
    } else if (same_text_nocase(name, "fg_color")) {
        // One key sets all three colours. A following fg_color_neg then changes just the negative
        // one, whereas an fg_color placed after it would overwrite it again.
        bar->fg_color_pos = bar->fg_color_neg = bar->fg_color_zero = display::get_color(value);
    } else {
        set_color<disp_bargraph>(BARGRAPH_COLORS, bar, name, value);
    }
}

// 1: handled; 0: not a key of the section (reported by the caller).
bool section_key(display_settings *d, const char *section, const char *name, const char *value)
{
    // The first five sections match by their beginning, so "general2" is read as "general";
    // xygraph, bargraph and trim must match in full. A new section name must not begin with one of
    // the five prefixes, or it would be caught here first.
    if (starts_with_nocase(section, "general"))
        return general_key(d, name, value);
    if (starts_with_nocase(section, "select"))
        return select_key(d, name, value);
    if (starts_with_nocase(section, "keyboard"))
        return keyboard_key(d, name, value);
    if (starts_with_nocase(section, "listbox"))
        return listbox_key(d, name, value);
    if (starts_with_nocase(section, "scrollbar"))
        return set_color<disp_scrollbar>(SCROLLBAR_COLORS, &d->scrollbar, name, value);
    if (same_text_nocase(section, "xygraph"))
        return set_color<disp_xygraph>(XYGRAPH_COLORS, &d->xygraph, name, value);
    if (same_text_nocase(section, "bargraph")) {
        bargraph_key(d, &d->bargraph, BAR_TRANSPARENT, name, value);
        return true;
    }
    if (same_text_nocase(section, "trim")) {
        // The trim bars use the same record type and keys as the bargraph; only the target record
        // and the transparency flag differ.
        bargraph_key(d, &d->trim, TRIM_TRANSPARENT, name, value);
        return true;
    }
    return false;
}

}  // namespace

namespace display {

// Packs hexadecimal RRGGBB text into 16 bits, 5 red, 6 green and 5 blue, by dropping the low bits
// of each part. "FF8000" gives red 31, green 32 and blue 0, which is 0xFC00. Null and text that
// does not start as a hexadecimal number give 0.
u16 get_color(const char *value)
{
    const unsigned long v = value ? std::strtoul(value, nullptr, 16) : 0;
    return static_cast<u16>(((v >> 19) & 0x1F) << 11 | ((v >> 10) & 0x3F) << 5 | ((v >> 3) & 0x1F));
}

// Returns 0 only for a box type or alignment value that is not in its table, and the label is then
// left unchanged. An unknown key name is ignored and still returns 1.
int handle_label(struct LabelDesc *label, const char *name, const char *value)
{
    if (same_text_nocase(name, "font")) {
        label->font = FONT_GetFromString(value);
        return 1;
    }
    if (set_color<LabelDesc>(LABEL_COLORS, label, name, value))
        return 1;
    if (same_text_nocase(name, "box_type")) {
        const LabelType *style = find_value<LabelType>(BOX_TYPES, value);
        if (!style)
            return 0;
        label->style = *style;
        const LabelAlign *align = find_value<LabelAlign>(BOX_ALIGNS, value);
        // Only a zero alignment is filled in, which is what the cleared record starts with, so an
        // earlier non-zero choice survives a box type. An align key that comes later replaces the
        // implied one.
        if (align && label->align == 0)
            label->align = *align;
        return 1;
    }
    if (same_text_nocase(name, "align")) {
        const LabelAlign *align = find_value<LabelAlign>(ALIGNS, value);
        if (!align)
            return 0;
        label->align = *align;
        return 1;
    }
    return 1;
}

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    auto *d = static_cast<display_settings *>(user);
    // Font sections pass on their own result, so an unknown role, box type or alignment returns 0
    // to the parser. A bare "font" or "font-" is too short to name a role and falls through to the
    // report below.
    if (starts_with_nocase(section, "font") && std::strlen(section) > ROLE_NAME_START)
        return font_section(d, section, name, value);
    // An unknown section or key is only printed; the 1 returned afterwards counts it as handled.
    if (!section_key(d, section, name, value))
        tfp_printf("Could not handle [%s] %s=%s\n", section, name, value);
    return 1;
}

}  // namespace display

void CONFIG_SetDisplayDefaults()
{
    // Zero is the starting value of every field, and handle_label relies on it to see that no
    // alignment was given yet. Only the default font gets a number and colour here; other labels
    // keep zeros until their section is read.
    std::memset(&Display, 0, sizeof Display);
    Display.font[DEFAULT_FONT].font = DEFAULT_FONT_NUMBER;
    Display.font[DEFAULT_FONT].font_color = DEFAULT_FONT_COLOR;
}

u8 CONFIG_ReadDisplay()
{
    // Done before parsing, so that settings absent from the file hold defaults and not values from
    // an earlier read.
    CONFIG_SetDisplayDefaults();
    return static_cast<u8>(CONFIG_IniParse(DISPLAY_FILE, display::ini_handler, &Display));
}
