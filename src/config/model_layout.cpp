/*
 * Fills the main-page part of a model record from the "gui-" sections, one line per handler call.
 * A quick-page line sets one numbered entry. An element line is looked up by its element name,
 * split into numbers and remaining text, checked by the place function for its kind, and copied
 * into the first free slot only when all of it holds. Names of sources are resolved through
 * config/model_names.h, whose tables CONFIG_ReadLayoutFile builds before it parses.
 */
#include "config/model_layout.h"

#include <algorithm>
#include <cstring>

#include "config/ini.h"
#include "config/model_format.h"
#include "config/model_names.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "telemetry.h"
#include "timer.h"
#include "util.h"

namespace model_file {

namespace {

// The INI reader's handler results.
constexpr int REJECT = 0;
// Also returned after most complaints: the message is printed and the line skipped, but the reader
// does not count it as rejected.
constexpr int ACCEPT = 1;

constexpr char QUICKPAGE_KEY[] = "quickpage";
constexpr int LAYOUT_VALUES = 5;                     // x, y and three more
constexpr int NUM_TELEM_NAMES = TELEM_DSM_LAST - 1;  // value ids 1...58

// ---- [gui-128x64] ----------------------------------------------------------

const char *page_name(char *, int i)
{
    return PAGE_GetName(i);
}

// The number in the key is 1-based: "quickpage2" fills quickpage[1]. A bare "quickpage" gives 0
// and is rejected.
int read_quickpage(ModelRecord &m, const char *section, const char *name, const char *value)
{
    const long long n = decimal(name + std::strlen(QUICKPAGE_KEY));
    if (n < 1) {
        tfp_printf("%s: Unknown key: %s\n", section, name);
        return REJECT;
    }
    // Keeps the index below inside the array; a file with more quick pages still loads, without
    // the extra ones.
    if (n > NUM_QUICKPAGES) {
        tfp_printf("%s: Only %d quickpages are supported\n", section, NUM_QUICKPAGES);
        return ACCEPT;
    }
    const int page = find_name(value, 0, PAGE_GetNumPages(), MAPPED, page_name);
    if (page < 0) {
        tfp_printf("%s: Unknown page '%s' for quickpage%d\n", section, value, static_cast<int>(n));
        return ACCEPT;
    }
    m.pagecfg2.quickpage[n - 1] = static_cast<u8>(page);
    return ACCEPT;
}

// Elements fill the slots in file order. Slots already in use are kept, so without a cleared page
// new elements are added to the old ones.
int first_free_elem(const ModelRecord &m)
{
    for (int i = 0; i < NUM_ELEMS; i++) {
        if (!ELEM_USED(m.pagecfg2.elem[i]))
            return i;
    }
    return -1;
}

// One layout line as read: its numbers and what follows them.
struct ElemLine {
    unsigned kind;
    s16 vals[LAYOUT_VALUES];
    int count;
    // Points into the value text of the current line, so it must not be kept after the handler
    // returns.
    const char *rest;
};

// Ignored drops the line silently, Outside drops it with a message, and Stored means that the
// element's own fields are filled in.
enum class Shape { Ignored, Outside, Stored };

const char *timer_name(char *buf, int i)
{
    return TIMER_Name(buf, i);
}

const char *telem_name(char *buf, int i)
{
    return TELEMETRY_Name(buf, i);
}

// Box source of a name: timers, telemetry values, channels; -1 for a
// source the main page cannot show in a box.
int box_source(const char *name)
{
    // Timers and telemetry values are tried first because get_source prints a message for a name
    // it does not know.
    const int timer = find_name(name, 0, NUM_TIMERS, MAPPED, timer_name);
    if (timer >= 0)
        return BOX_SRC_FIRST_TIMER + timer;
    // Telemetry ids start at 1, hence the search from 1 and the -1 below: id 1 becomes
    // BOX_SRC_FIRST_TELEMETRY itself.
    const int telem = find_name(name, 1, NUM_TELEM_NAMES + 1, MAPPED, telem_name);
    if (telem >= 0)
        return BOX_SRC_FIRST_TELEMETRY + telem - 1;
    const unsigned src = get_source(LAYOUT_SECTION, name);
    if (src >= FIRST_CHANNEL_SRC && src <= LAST_CHANNEL_SRC)
        return static_cast<int>(src) + BOX_SRC_CHANNEL_OFFSET;
    // Inverted channels and the PPM inputs lie beyond the box sources.
    return src > LAST_CHANNEL_SRC ? -1 : 0;
}

// Bar source of a name: channel 1...26 or 0; -1 beyond the channels.
int bar_source(const char *name)
{
    // Source 21 gives bar 1. Inputs, "None" and unknown names give 0, which still places a bar.
    const unsigned src = get_source(LAYOUT_SECTION, name);
    if (src < BAR_SRC_OFFSET)
        return 0;
    return src <= LAST_CHANNEL_SRC ? static_cast<int>(src - BAR_SRC_OFFSET) : -1;
}

// Checked before the casts to u8, where 256 would turn into 0.
bool byte_value(s16 v)
{
    return v >= 0 && v <= 0xff;
}

// A box or a bar: x, y and a source name, which `source_of` numbers.
Shape place_named(const ElemLine &e, elem &out, int (*source_of)(const char *))
{
    // Exactly two numbers and then a name: "10,20" has no name, and "10,20,5" counts three
    // numbers; both are ignored.
    if (e.count != 2 || !*e.rest)
        return Shape::Ignored;
    const int src = source_of(e.rest);
    if (src < 0)
        return Shape::Outside;
    out.src = static_cast<u8>(src);
    return Shape::Stored;
}

Shape place_toggle(const ElemLine &e, elem &out)
{
    // Needs five numbers and a name, as in "10,20,1,2,3,Name": 1, 2 and 3 go to extra[0] to
    // extra[2], and `rest` stands on the comma before the name.
    if (e.count != LAYOUT_VALUES || *e.rest != ',')
        return Shape::Ignored;
    for (int i = 2; i < LAYOUT_VALUES; i++) {
        if (!byte_value(e.vals[i]))
            return Shape::Outside;
        out.extra[i - 2] = static_cast<u8>(e.vals[i]);
    }
    // An unknown switch name becomes source 0 without a message, and the toggle is still placed.
    const int sw = find_abbrev(e.rest + 1);
    out.src = static_cast<u8>(std::max(sw, 0));
    return Shape::Stored;
}

Shape place_trim(const ElemLine &e, elem &out)
{
    // The trim number may be left out and is then 0; NUM_TRIMS itself is still a valid number.
    const s16 trim = e.count > 2 ? e.vals[2] : 0;
    if (trim < 0 || trim > NUM_TRIMS)
        return Shape::Outside;
    out.src = static_cast<u8>(trim);
    return Shape::Stored;
}

Shape place_plain(const ElemLine &e, elem &out)
{
    // Values that the line leaves out stay 0, because read_element passes in a zeroed element.
    for (int i = 2; i < e.count; i++) {
        if (!byte_value(e.vals[i]))
            return Shape::Outside;
        out.extra[i - 2] = static_cast<u8>(e.vals[i]);
    }
    return Shape::Stored;
}

// The place functions set only the source and the extra bytes; position and type are left to
// read_element.
Shape place(const ElemLine &e, elem &out)
{
    switch (e.kind) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX: return place_named(e, out, box_source);
    case ELEM_TOGGLE: return place_toggle(e, out);
    case ELEM_BAR: return place_named(e, out, bar_source);
    case ELEM_VTRIM:
    case ELEM_HTRIM: return place_trim(e, out);
    default: return place_plain(e, out);
    }
}

bool on_screen(s16 x, s16 y)
{
    // (0, 0) would read as the end of the list.
    return x >= 0 && x < LCD_WIDTH && y >= 0 && y < LCD_HEIGHT && (x || y);
}

const char *elem_name(char *, int i)
{
    return GetElemName(i);
}

void read_element(ModelRecord &m, const char *name, const char *value)
{
    const int slot = first_free_elem(m);
    if (slot < 0) {
        tfp_printf("No free element available (max = %d)\n", NUM_ELEMS);
        return;
    }
    const int kind = find_name(name, 0, ELEM_LAST, MAPPED, elem_name);
    // An unknown element name is skipped without a message.
    if (kind < 0)
        return;
    ElemLine e{static_cast<unsigned>(kind), {}, LAYOUT_VALUES, nullptr};
    e.rest = parse_partial_int_list(value, e.vals, &e.count);
    if (e.count < 2) {
        tfp_printf("Could not parse coordinates from %s=%s\n", name, value);
        return;
    }
    // Built apart from the record: a place function may have written some bytes before it finds a
    // bad one, and those must not reach the page.
    elem out{};
    Shape shape = place(e, out);
    // Only a well-formed line is checked for its position, so an ignored one stays silent wherever
    // it lies.
    if (shape == Shape::Stored && !on_screen(e.vals[0], e.vals[1]))
        shape = Shape::Outside;
    if (shape == Shape::Outside)
        tfp_printf("Element outside the main page: %s=%s\n", name, value);
    if (shape != Shape::Stored)
        return;
    ELEM_SET_XY(out, e.vals[0], e.vals[1]);
    ELEM_SET_TYPE(out, e.kind);
    m.pagecfg2.elem[slot] = out;
}

}  // namespace

// Sections without the "gui-" prefix are accepted untouched, so a whole model file can be read
// just for its layout.
int layout_ini_handler(void *user, const char *section, const char *name, const char *value)
{
    CLOCK_ResetWatchdog();
    ModelRecord &m = *static_cast<ModelRecord *>(user);
    if (!starts_with_nocase(section, LAYOUT_PREFIX))
        return 1;
    // Comes before the exact section check: quick pages are taken from each "gui-" section,
    // elements only from "gui-128x64".
    if (starts_with_nocase(name, QUICKPAGE_KEY))
        return read_quickpage(m, section, name, value);
    if (same_text_nocase(section, LAYOUT_SECTION))
        read_element(m, name, value);
    return 1;
}

}  // namespace model_file

// Builds the name tables anew on each call, even when they already exist.
int CONFIG_ReadLayoutFile(const char *path, struct Model *model)
{
    model_file::build_names();
    return CONFIG_IniParse(path, model_file::layout_ini_handler, model);
}
