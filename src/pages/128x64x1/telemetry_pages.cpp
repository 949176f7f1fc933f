/*
 * Shows live telemetry on a two-page monitor and edits the model's telemetry alarms in a scrolling
 * list. The monitor is driven by constant tables: a header and a layout are chosen by protocol
 * family and current page, the row callback turns layout entries into labels, and the text
 * callback reads the telemetry store when a label is drawn. Each periodic event compares the store
 * with a copy taken at the previous event and redraws only the visible values that differ. The
 * alarm list has no working copy: its selector callbacks change Model directly. Both pages first
 * check that telemetry is available and otherwise show just a message.
 */
#include "pages/128x64x1/telemetry_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/language.h"
#include "config/model_record.h"
#include "music.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct telemtest1_obj *const gui = &gui_objs.u.telemtest1;
struct telemcfg_obj *const cgui = &gui_objs.u.telemcfg;
struct telemtest_page *const tp = &pagemem.u.telemtest_page;
struct telemconfig_page *const cp = &pagemem.u.telemconfig_page;

// The remembered row of the alarm list.
u16 telemcfg_selected;

// ---- Layouts -------------------------------------------------------------------

constexpr telem_layout E(int row, int kind, int x, int width, int source)
{
    // Packs the row into the low four bits and the kind into the high four, so row 2 of kind 4
    // becomes 0x42. Rows must stay within 0...15. A packed value of 0 marks the end of a table, so
    // an entry in row 0 needs a kind other than 0.
    return {static_cast<u8>(row | kind << 4), static_cast<u8>(x), static_cast<u8>(width),
            static_cast<u8>(source)};
}
constexpr int NUM = TELEM_KIND_NUMBER;
constexpr int HEAD = TELEM_KIND_HEADING;
constexpr int NAME = TELEM_KIND_NAME;
constexpr int NAME2 = TELEM_KIND_NAME_LINE2;
constexpr int VAL = TELEM_KIND_VALUE;
constexpr int VAL1 = TELEM_KIND_VALUE_LINE1;
constexpr int VAL3 = TELEM_KIND_VALUE_LINE3;
constexpr int ARROW = TELEM_HEADING_ARROW;

// Arguments of E are row, kind, x, width and source. What source means depends on the kind: an
// index into headings[], a telemetry id, or the printed number itself. The headings here use the
// same x positions (8, 48, 87) as the value columns below them, so both tables have to be moved
// together.
constexpr telem_layout zoze_header_basic[] = {
    E(0, HEAD, 8, 35, 1), E(0, HEAD, 48, 35, 2), E(0, HEAD, 87, 35, 3), E(0, HEAD, 117, 10, ARROW), {}};
constexpr telem_layout zoze_layout_basic[] = {
    E(0, NUM, 0, 8, 1), E(0, VAL, 8, 35, 4), E(0, VAL, 48, 35, 1), E(0, VAL, 87, 35, 8),
    E(1, NUM, 0, 8, 2), E(1, VAL, 8, 35, 5), E(1, VAL, 48, 35, 2), E(1, VAL, 87, 35, 9),
    E(2, NUM, 0, 8, 3), E(2, VAL, 8, 35, 6), E(2, VAL, 48, 35, 3),
    E(3, NUM, 0, 8, 4), E(3, VAL, 8, 35, 7), {}};
constexpr telem_layout zoze_header_gps[] = {E(0, HEAD, 90, 35, 4), E(0, HEAD, 117, 10, ARROW), {}};
// Each GPS row is four text lines holding two name and value pairs. A name and its value carry the
// same id, and line_of() puts the value one line below its name. The last row fills just its first
// pair.
constexpr telem_layout zoze_layout_gps[] = {
    E(0, NAME, 0, 0, 59), E(0, VAL1, 0, 121, 59), E(0, NAME2, 0, 0, 60), E(0, VAL3, 0, 121, 60),
    E(1, NAME, 0, 0, 61), E(1, VAL1, 0, 121, 61), E(1, NAME2, 0, 0, 62), E(1, VAL3, 0, 121, 62),
    E(2, NAME, 0, 0, 63), E(2, VAL1, 0, 121, 63), {}};
constexpr telem_layout dsm_header_basic[] = {E(0, HEAD, 90, 35, 13), E(0, HEAD, 117, 10, ARROW), {}};
// This family has no column headings in the title row, so each value has its own heading directly
// to its left: source 5 prints "A" at x 0 and the value follows at x 7.
constexpr telem_layout dsm_layout_basic[] = {
    E(0, HEAD, 0, 8, 5),   E(0, VAL, 7, 35, 1),   E(0, HEAD, 43, 8, 6),  E(0, VAL, 50, 35, 2),
    E(0, HEAD, 86, 8, 9),  E(0, VAL, 93, 35, 5),  E(1, HEAD, 0, 8, 7),   E(1, VAL, 7, 35, 3),
    E(1, HEAD, 43, 8, 8),  E(1, VAL, 50, 35, 4),  E(1, HEAD, 86, 8, 10), E(1, VAL, 93, 35, 6),
    E(2, HEAD, 0, 25, 1),  E(2, VAL, 25, 35, 10), E(2, HEAD, 61, 25, 11), E(2, VAL, 86, 35, 7),
    E(3, HEAD, 0, 25, 12), E(3, VAL, 25, 35, 8),  E(3, HEAD, 61, 25, 3), E(3, VAL, 86, 35, 9), {}};
constexpr telem_layout frsky_header_basic[] = {
    E(0, HEAD, 8, 35, 15), E(0, HEAD, 48, 35, 12), E(0, HEAD, 87, 35, 14), E(0, HEAD, 117, 10, ARROW), {}};
// Eight rows, with the number of each row in the leftmost column. The last row has only two
// values, as ids need not fill every column.
constexpr telem_layout frsky_layout_basic[] = {
    E(0, NUM, 0, 8, 1), E(0, VAL, 8, 35, 1),  E(0, VAL, 48, 35, 2),  E(0, VAL, 86, 35, 13),
    E(1, NUM, 0, 8, 2), E(1, VAL, 8, 35, 8),  E(1, VAL, 48, 35, 3),  E(1, VAL, 86, 35, 14),
    E(2, NUM, 0, 8, 3), E(2, VAL, 8, 35, 9),  E(2, VAL, 48, 35, 4),  E(2, VAL, 86, 35, 15),
    E(3, NUM, 0, 8, 4), E(3, VAL, 8, 35, 10), E(3, VAL, 48, 35, 11), E(3, VAL, 86, 35, 16),
    E(4, NUM, 0, 8, 5), E(4, VAL, 8, 35, 19), E(4, VAL, 48, 35, 12), E(4, VAL, 86, 35, 17),
    E(5, NUM, 0, 8, 6), E(5, VAL, 8, 35, 21), E(5, VAL, 48, 35, 7),  E(5, VAL, 86, 35, 18),
    E(6, NUM, 0, 8, 7), E(6, VAL, 8, 35, 22), E(6, VAL, 48, 35, 20), E(6, VAL, 86, 35, 23),
    E(7, NUM, 0, 8, 8), E(7, VAL, 8, 35, 5),  E(7, VAL, 48, 35, 6),  {}};

// The two numbers are the rows of the list and the text lines in each row: 4 rows of one line for
// the basic page, 3 rows of four lines for GPS. The first must match the highest row used in the
// layout plus one, or rows go unshown. The order within the pair matters, since current_page picks
// the element.
constexpr telem_layout2 zoze_page[] = {{zoze_header_basic, zoze_layout_basic, 4, 1},
                                       {zoze_header_gps, zoze_layout_gps, 3, 4}};
constexpr telem_layout2 dsm_page[] = {{dsm_header_basic, dsm_layout_basic, 4, 1},
                                      {zoze_header_gps, zoze_layout_gps, 3, 4}};
constexpr telem_layout2 frsky_page[] = {{frsky_header_basic, frsky_layout_basic, 8, 1},
                                        {zoze_header_gps, zoze_layout_gps, 3, 4}};

// Counts the entries before the terminating {}. Because it is evaluated at compile time below, a
// checked table without its terminator fails to build instead of being read past its end.
constexpr int entries(const telem_layout *layout)
{
    int n = 0;
    while (layout[n].row_type)
        n++;
    return n;
}
// The loops over the tables stop at these limits, so entries beyond them would silently not
// appear. The tables not named here are shorter than the ones checked; a new or longer table needs
// its own check.
static_assert(entries(frsky_layout_basic) <= TELEM_MAX_LAYOUT && entries(dsm_layout_basic) <= TELEM_MAX_LAYOUT);
static_assert(entries(zoze_header_basic) <= TELEM_MAX_HEADER && entries(frsky_header_basic) <= TELEM_MAX_HEADER);

constexpr int row_of(const telem_layout &e) { return e.row_type & 0x0f; }
constexpr int kind_of(const telem_layout &e) { return e.row_type >> 4; }
// Relies on the value kinds being numbered from TELEM_KIND_VALUE upwards, with number, heading and
// name kinds below it.
constexpr bool is_value(const telem_layout &e) { return kind_of(e) >= TELEM_KIND_VALUE; }

// Headings by `source` 1...15.
constexpr const char *headings[] = {"",  "Temp", "Volt", "RPM", "GPS", "A",     "B",     "L",
                                    "R", "F",    "H",    "RxV", "Bat", "DSM",   "Cells", "Misc"};

// ---- Monitor ---------------------------------------------------------------------

// The page pair by family (ZOZE, DSM, otherwise FrSky): 0 the family's own
// values, 1 the GPS values.
const telem_layout2 &current_layout()
{
    // Any current_page other than 1, TELEM_PAGE_UNAVAILABLE included, would select the family's
    // own page, so the index cannot leave the pair.
    const int type = TELEMETRY_Type();
    const telem_layout2 *pair = type == TELEM_ZOZE ? zoze_page : type == TELEM_DSM ? dsm_page : frsky_page;
    return pair[tp->current_page == 1 ? 1 : 0];
}

// The tiny font in a square box, or inverted for a value in alarm or stale.
LabelDesc value_font(bool negative)
{
    // Works on a copy of the descriptor, so the shared display fonts stay unchanged. Only the
    // glyph font is swapped for the tiny one; the inverted variant keeps the style it came with.
    LabelDesc desc = Display.font[negative ? NORMALBOXNEG_FONT : NORMALBOX_FONT];
    desc.font = Display.font[TINY_FONT].font;
    if (!negative)
        desc.style = LABEL_SQUAREBOX;
    return desc;
}

// Lines from the top of its row at which an entry of `kind` is shown.
int line_of(int kind)
{
    switch (kind) {
    case TELEM_KIND_NAME_LINE2: return 2;
    case TELEM_KIND_VALUE_LINE1: return 1;
    case TELEM_KIND_VALUE_LINE3: return 3;
    default: return 0;
    }
}

// Most results are written into the shared tempstring, so the text must be used before another
// callback runs. `data` points into a constant table, which outlives the labels.
const char *entry_text_cb(guiObject_t *, const void *data)
{
    const auto &e = *static_cast<const telem_layout *>(data);
    switch (kind_of(e)) {
    case TELEM_KIND_NUMBER: tfp_snprintf(tempstring, sizeof tempstring, "%d", e.source); return tempstring;
    case TELEM_KIND_HEADING:
        // The arrow is tested before the table lookup because its source is a marker, not an index
        // into headings[]. It points towards the page that can be reached: right from page 0, left
        // from page 1.
        if (e.source == TELEM_HEADING_ARROW)
            return tp->current_page == 0 ? "->" : "<-";
        return e.source < std::size(headings) ? _tr(headings[e.source]) : "";
    case TELEM_KIND_NAME:
    case TELEM_KIND_NAME_LINE2: {
        // The short name needs a buffer of its own, since tempstring is the destination of the
        // print that reads it.
        char name[TELEM_STR_LEN];
        tfp_snprintf(tempstring, sizeof tempstring, "%s:", TELEMETRY_ShortName(name, e.source));
        return tempstring;
    }
    default: return TELEMETRY_GetValueStr(tempstring, e.source);
    }
}

// Values take tp->font, which PAGE_TelemtestInit() fills before it builds the page. They therefore
// start out uninverted, and the next event applies the alarm or stale look.
const LabelDesc *entry_font(const telem_layout &e)
{
    switch (kind_of(e)) {
    case TELEM_KIND_NUMBER: return &Display.font[TINY_FONT];
    case TELEM_KIND_HEADING:
        return &Display.font[e.source == TELEM_HEADING_ARROW ? NARROW_FONT : DEFAULT_FONT];
    case TELEM_KIND_NAME:
    case TELEM_KIND_NAME_LINE2: return &Display.font[DEFAULT_FONT];
    default: return &tp->font;
    }
}

// Widget i belongs to layout entry i whatever row is drawn, and PAGE_TelemtestEvent() finds its
// labels by that same index. Returning 0, together with no_obj_cb, means that a row offers nothing
// to select.
int monitor_row_cb(int absrow, int, int y, void *)
{
    const telem_layout *layout = current_layout().layout;
    for (int i = 0; i < TELEM_MAX_LAYOUT && layout[i].row_type; i++) {
        const telem_layout &e = layout[i];
        if (row_of(e) != absrow)
            continue;
        const int top = y + line_of(kind_of(e)) * Display.metrics.line_space;
        GUI_CreateLabelBox(&gui->item[i], e.x, static_cast<u16>(top), e.width, Display.metrics.line_height,
                           entry_font(e), entry_text_cb, nullptr, &e);
    }
    return 0;
}

guiObject_t *no_obj_cb(int, int, void *)
{
    return nullptr;
}

// The raw reading of id in `t`, to see whether it changed.
s32 stored_value(const struct Telemetry &t, int id)
{
    switch (id) {
    case TELEM_GPS_LAT: return t.gps.latitude;
    case TELEM_GPS_LONG: return t.gps.longitude;
    case TELEM_GPS_ALT: return t.gps.altitude;
    case TELEM_GPS_SPEED: return static_cast<s32>(t.gps.velocity);
    case TELEM_GPS_TIME: return static_cast<s32>(t.gps.time);
    case TELEM_GPS_SATCOUNT: return t.gps.satcount;
    case TELEM_GPS_HEADING: return t.gps.heading;
    default: return id > 0 && id < TELEM_NUM_VALUES ? t.value[id] : 0;
    }
}

void take_copy()
{
    tp->telem.gps = Telemetry.gps;
    std::memcpy(tp->telem.value, Telemetry.value, sizeof Telemetry.value);
}

// Also used by the config page, which returns before creating widgets of its own. The label is
// given the pointer `msg`, so callers pass a buffer in page memory rather than a local one.
void show_message(const char *msg)
{
    GUI_CreateLabelBox(&gui->msg, 20, 10, 0, 0, &Display.font[DEFAULT_FONT], nullptr, nullptr, msg);
}

// current_page must be set before this runs, as the layout and the arrow both follow from it. Old
// widgets are removed first because the new page reuses the same label storage.
void build_monitor()
{
    const telem_layout2 &page = current_layout();
    PAGE_RemoveAllObjects();
    const bool own_heading = page.header == zoze_header_gps || page.header == dsm_header_basic;
    PAGE_ShowHeader(own_heading ? "" : _tr("Telemetry monitor"));
    const u16 header_h = Display.metrics.header_height;
    // Headings of the title row read as the title does, on its bar.
    for (int i = 0; i < TELEM_MAX_HEADER && page.header[i].row_type; i++) {
        const telem_layout &e = page.header[i];
        GUI_CreateLabelBox(&gui->header[i], e.x, 0, e.width, header_h, &Display.font[TITLE_FONT], entry_text_cb,
                           nullptr, &e);
    }
    GUI_CreateScrollable(&gui->scrollable, 0, header_h, LCD_WIDTH, static_cast<u16>(LCD_HEIGHT - header_h),
                         static_cast<u8>(page.row_height * Display.metrics.line_space), page.num_items,
                         monitor_row_cb, no_obj_cb, nullptr, nullptr);
    // Starts the comparison from the readings present now, so the first event redraws only what
    // changed after the page was built.
    take_copy();
}

unsigned monitor_action_cb(u32 buttons, unsigned flags, void *data)
{
    constexpr u32 sideways = BUTTON_Bit(BUT_LEFT) | BUTTON_Bit(BUT_RIGHT);
    // Left and right are consumed on press as well as on release, so the default handler never
    // sees them here, but the page changes on release only. Right means page 1 and left page 0
    // without wrapping; pressing towards the page already shown rebuilds nothing.
    if ((buttons & sideways) && tp->current_page != TELEM_PAGE_UNAVAILABLE) {
        if (flags & BUTTON_RELEASE) {
            const u8 next = (buttons & BUTTON_Bit(BUT_RIGHT)) ? 1 : 0;
            if (next != tp->current_page) {
                tp->current_page = next;
                build_monitor();
            }
        }
        return 1;
    }
    // Muting does not consume the button: it goes on to the default handler and keeps its usual
    // effect.
    if ((buttons & (BUTTON_Bit(BUT_ENTER) | BUTTON_Bit(BUT_EXIT))) && (flags & BUTTON_PRESS))
        TELEMETRY_MuteAlarm();
    return default_button_action_cb(buttons, flags, data);
}

// ---- Alarm configuration ----------------------------------------------------------

int sign(int v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// Value ids the family offers, values without a range skipped; at the end
// of the list the id stays.
int step_value_id(int id, int dir)
{
    if (!dir)
        return id;
    const int last = TELEMETRY_GetNumTelemSrc();
    int next = GUI_TextSelectHelper(id, 0, last, static_cast<s8>(dir), 1, 5, nullptr);
    // After the first step, which may be a long one, the search goes on one id at a time in the
    // same direction. With id 3 stepping up and 4 having a maximum of 0, it tries 5. Id 0, no
    // value chosen, is accepted without a range, and running past the last id returns the old one.
    while (next > 0 && next != id && TELEMETRY_GetMaxValue(next) == 0) {
        next += sign(dir);
        if (next < 0 || next > last)
            return id;
    }
    return next;
}

const char *alarm_number_cb(guiObject_t *, const void *data)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d", PAGE_DataIndex(data) + 1);
    return tempstring;
}

guiTextSelect_t *limit_beside(guiObject_t *name_sel)
{
    // Finds the screen row from the selector's position in cgui->name. The alarm index would not
    // do, because in a scrolled list alarm and screen row differ.
    const auto r = reinterpret_cast<guiTextSelect_t *>(name_sel) - cgui->name;
    return r >= 0 && r < NUM_TELEM_ALARMS ? &cgui->value[r] : nullptr;
}

const char *alarm_value_id_cb(guiObject_t *obj, int dir, void *data)
{
    const int i = PAGE_DataIndex(data);
    if (dir) {
        const int id = step_value_id(Model.telem_alarm[i], dir);
        if (id != Model.telem_alarm[i]) {
            Model.telem_alarm[i] = static_cast<u8>(id);
            // The limit stays one the new value can reach.
            if (id) {
                s32 &limit = Model.telem_alarm_val[i];
                limit = std::clamp(limit, TELEMETRY_GetMinValue(id), TELEMETRY_GetMaxValue(id));
            }
            // The limit's text depends on the value id but belongs to another widget, which has to
            // be told to redraw.
            if (guiTextSelect_t *limit_sel = limit_beside(obj))
                _GUI_Redraw(&limit_sel->header);
        }
    }
    return TELEMETRY_ShortName(tempstring, Model.telem_alarm[i]);
}

const char *alarm_direction_cb(guiObject_t *, int dir, void *data)
{
    const int i = PAGE_DataIndex(data);
    const u8 bit = TELEM_ALARM_FLAG(static_cast<unsigned>(i));
    // Either direction flips the choice, as there are only two. The exclusive or touches this
    // alarm's bit alone, and the alarm is reset once the new comparison is in place.
    if (dir) {
        Model.telem_flags ^= bit;
        TELEMETRY_ResetAlarm(i);
    }
    return Model.telem_flags & bit ? "<=" : ">";
}

void alarm_sound_cb(guiObject_t *, void *data)
{
    // Relies on the alarm sounds being numbered consecutively in alarm order: index 2, the third
    // alarm, uses MUSIC_TELEMALARM1 + 2.
    MUSIC_Play(MUSIC_GetTelemetryAlarm(static_cast<u16>(MUSIC_TELEMALARM1 + PAGE_DataIndex(data))));
}

const char *alarm_limit_cb(guiObject_t *, int dir, void *data)
{
    const int i = PAGE_DataIndex(data);
    const int id = Model.telem_alarm[i];
    // With no value chosen there is no range to step in or unit to print, so the stored limit is
    // left alone.
    if (!id)
        return "----";
    if (dir)
        Model.telem_alarm_val[i] = TELEMPAGE_StepLimit(id, Model.telem_alarm_val[i], dir);
    // Formatted in a local buffer first because tempstring receives the combined text. A hold time
    // of 5 is shown as "5s@" before the limit; a hold time of 0 shows the limit alone.
    char value[TELEM_STR_LEN];
    TELEMETRY_GetValueStrByValue(value, id, Model.telem_alarm_val[i]);
    if (Model.telem_alarm_th[i])
        tfp_snprintf(tempstring, sizeof tempstring, "%ds%s%s", Model.telem_alarm_th[i], "@", value);
    else
        tfp_snprintf(tempstring, sizeof tempstring, "%s", value);
    return tempstring;
}

void alarm_hold_cb(guiObject_t *, void *data)
{
    const int i = PAGE_DataIndex(data);
    // Pressing the limit cycles the hold time through 0...9 seconds, with 9 going back to 0.
    Model.telem_alarm_th[i] = static_cast<u8>((Model.telem_alarm_th[i] + 1) % 10);
}

int config_row_cb(int absrow, int relrow, int y, void *)
{
    // Widgets are chosen by screen row and their data by absolute row, so scrolling reuses the
    // same widgets for other alarms. The check keeps the index inside the widget arrays.
    if (relrow < 0 || relrow >= NUM_TELEM_ALARMS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *alarm = PAGE_IndexData(absrow);
    GUI_CreateLabelBox(&cgui->idx[r], 0, top, 9, h, &Display.font[TINY_FONT], alarm_number_cb, nullptr, alarm);
    GUI_CreateTextSelectPlate(&cgui->name[r], 9, top, 51, h, &Display.font[TEXTSEL_FONT], nullptr,
                              alarm_value_id_cb, alarm);
    GUI_CreateTextSelectPlate(&cgui->gtlt[r], 61, top, 21, h, &Display.font[TINY_FONT], alarm_sound_cb,
                              alarm_direction_cb, alarm);
    GUI_CreateTextSelectPlate(&cgui->value[r], 83, top, 40, h, &Display.font[TINY_FONT], alarm_hold_cb,
                              alarm_limit_cb, alarm);
    // The number of selectable columns, which must agree with config_obj_cb(); the alarm number is
    // a plain label and is not counted.
    return 3;
}

guiObject_t *config_obj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= NUM_TELEM_ALARMS)
        return nullptr;
    const auto r = static_cast<std::size_t>(relrow);
    switch (col) {
    case 0: return &cgui->name[r].header;
    case 1: return &cgui->gtlt[r].header;
    default: return &cgui->value[r].header;
    }
}

}  // namespace

void PAGE_TelemtestInit(int)
{
    PAGE_SetModal(0);
    PAGE_SetActionCB(monitor_action_cb);
    // Clearing the state puts the monitor on page 0 and restarts the flicker count. It has to come
    // before the font and the message are stored, as both live in the same structure.
    std::memset(static_cast<void *>(tp), 0, sizeof *tp);
    tp->font = value_font(false);
    if (!PAGE_TelemStateCheck(tp->msg, sizeof tp->msg)) {
        // This mark makes PAGE_TelemtestEvent() return at once and keeps left and right from
        // building a monitor over the message.
        tp->current_page = TELEM_PAGE_UNAVAILABLE;
        show_message(tp->msg);
        return;
    }
    build_monitor();
}

void PAGE_TelemtestEvent()
{
    if (tp->current_page == TELEM_PAGE_UNAVAILABLE)
        return;
    tp->updates++;
    // True on every fourth event, so a value in alarm is inverted for one event in four, while a
    // stale value stays inverted throughout.
    const bool flicker = tp->updates % 4 == 0;
    const telem_layout *layout = current_layout().layout;
    const int first = GUI_ScrollableCurrentRow(&gui->scrollable);
    const int end = first + GUI_ScrollableVisibleRows(&gui->scrollable);
    LabelDesc normal = value_font(false);
    LabelDesc negative = value_font(true);
    for (int i = 0; i < TELEM_MAX_LAYOUT && layout[i].row_type; i++) {
        const telem_layout &e = layout[i];
        // Labels are created only for rows on screen, so entries outside first...end - 1 are
        // skipped. Their text is read afresh when they scroll into view.
        if (!is_value(e) || row_of(e) < first || row_of(e) >= end)
            continue;
        guiLabel_t *label = &gui->item[i];
        const bool inverted = (TELEMETRY_HasAlarm(e.source) && flicker) || !TELEMETRY_IsUpdated(e.source);
        GUI_SetLabelDesc(label, inverted ? &negative : &normal);
        // A stale value that changes still shows what the store holds.
        if (stored_value(Telemetry, e.source) != stored_value(tp->telem, e.source))
            _GUI_Redraw(&label->header);
    }
    // Taken after the loop, so that each value was compared with the reading from the previous
    // event.
    take_copy();
}

void PAGE_TelemtestModal() {}

void PAGE_TelemconfigInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    if (!PAGE_TelemStateCheck(cp->msg, sizeof cp->msg)) {
        show_message(cp->msg);
        return;
    }
    PAGE_ShowHeader(_tr("Telemetry config"));
    const u16 top = Display.metrics.header_height;
    GUI_CreateScrollable(&cgui->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(LCD_HEIGHT - top),
                         Display.metrics.line_space, NUM_TELEM_ALARMS, config_row_cb, config_obj_cb, nullptr,
                         nullptr);
    // The selected row is kept outside page memory, so it is still there when the page is opened
    // again.
    PAGE_SetScrollable(&cgui->scrollable, &telemcfg_selected);
}

void PAGE_TelemconfigEvent() {}

void PAGE_ShowTelemetryAlarm()
{
    const int id = PAGE_GetID();
    if (id != PAGEID_TELEMMON && id != PAGEID_TELEMCFG)
        PAGE_Pop();
}

s32 TELEMPAGE_StepLimit(int id, s32 value, int dir)
{
    const s32 min = TELEMETRY_GetMinValue(id);
    const s32 max = TELEMETRY_GetMaxValue(id);
    // Widened to 64 bits before taking the absolute value, since the lowest s32 has no positive
    // counterpart in 32 bits.
    const s64 magnitude = std::llabs(s64{value});
    // At an edge the direction decides the step. From 1000 a short step is 10 going up but 1 going
    // down, and -1000 mirrors this, so the finer steps apply again as soon as the value heads back
    // towards zero.
    const bool outward = (value > 0 && dir > 0) || (value < 0 && dir < 0);
    // From `edge` away from zero, and at it when stepping away from zero.
    const auto beyond = [&](s64 edge) { return magnitude > edge || (magnitude == edge && outward); };
    u32 shortstep = 1;
    u32 longstep = 10;
    // A range starting at 50 or more uses coarse steps at any value. Otherwise the larger edge is
    // tested first, because a value beyond 10000 is also beyond 1000. With a maximum above 9999,
    // 10000 steps up by 100 but down by 10.
    if (min >= 50) {
        shortstep = 50;
        longstep = 500;
    } else if (max > 9999 && beyond(10000)) {
        shortstep = 100;
        longstep = 1000;
    } else if (beyond(1000)) {
        shortstep = 10;
        longstep = 100;
    }
    return GUI_TextSelectHelper(value, min, max, static_cast<s8>(dir), shortstep, longstep, nullptr);
}

void TELEMPAGE_Reset()
{
    telemcfg_selected = 0;
}
