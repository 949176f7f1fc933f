// The PPM input page: pulse widths, the trainer switch or the channel
// count, and what each PPM channel drives.
#include <algorithm>
#include <array>
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "inputs.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct modelcfg_obj *const gui = &gui_objs.u.modelcfg;

// The order is the order on screen. Rows 3 to 10 are the channel maps, and NUM_EXTEND_ROWS equals
// ROW_FIRST_MAP, so in extend mode the list ends just before them.
enum TrainRow : int {
    ROW_CENTER = 0,
    ROW_DELTA,
    ROW_SWITCH,  // "Num Channels" in extend mode
    ROW_FIRST_MAP,
    NUM_TRAIN_ROWS = ROW_FIRST_MAP + MAX_PPM_IN_CHANNELS,  // 11
    NUM_EXTEND_ROWS = ROW_FIRST_MAP,                       // 3
};

// PAGE_TrainConfigInit indexes this directly with the mode, so the entries must stay in the order
// of the PPMInMode values.
constexpr std::array<const char *, 4> TITLES = {"", "Trainer Cfg (Channel)", "Trainer Cfg (Stick)",
                                                "PPMIn Cfg (Extend)"};
constexpr s32 CENTER_MIN = 1000, CENTER_MAX = 1800;
constexpr s32 DELTA_MIN = 100, DELTA_MAX = 700;
constexpr u32 PW_STEP = 10, PW_LONG_STEP = 50;

int row_of(const void *data)
{
    return PAGE_DataIndex(data);
}

// The text lives in the shared tempstring and lasts only until the next text is formatted there.
const char *print_number(s32 value)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(value));
    return tempstring;
}

// A call with `dir` 0 only draws: the field is left alone, so a width outside the limits stays in
// the model until the user steps it.
void step_u16(u16 &field, s32 min, s32 max, int dir)
{
    const s32 v = GUI_TextSelectHelper(field, min, max, static_cast<s8>(dir), PW_STEP, PW_LONG_STEP, nullptr);
    if (dir)
        field = static_cast<u16>(v);
}

const char *center_cb(guiObject_t *, int dir, void *)
{
    step_u16(Model.ppmin_centerpw, CENTER_MIN, CENTER_MAX, dir);
    return print_number(Model.ppmin_centerpw);
}

const char *delta_cb(guiObject_t *, int dir, void *)
{
    step_u16(Model.ppmin_deltapw, DELTA_MIN, DELTA_MAX, dir);
    return print_number(Model.ppmin_deltapw);
}

// Count and mode share Model.num_ppmin, so a new count is packed together with the mode already
// there; writing the count alone would lose the mode.
const char *count_cb(guiObject_t *, int dir, void *)
{
    const s32 n = GUI_TextSelectHelper(static_cast<s32>(PPMIN_COUNT(Model.num_ppmin)), 1, MAX_PPM_IN_CHANNELS,
                                       static_cast<s8>(dir), 1, 1, nullptr);
    if (dir)
        Model.num_ppmin = PPMIN_PACK(PPMIN_MODE(Model.num_ppmin), static_cast<unsigned>(n));
    return print_number(n);
}

const char *switch_cb(guiObject_t *, int dir, void *)
{
    if (dir)
        Model.train_sw = static_cast<u8>(INPUT_SelectSource(Model.train_sw, dir, nullptr));
    return INPUT_SourceName(tempstring, Model.train_sw);
}

// Flips only the inversion bit, so a second press restores the switch as it was. The redraw is
// needed because switch_cb makes the visible name from the changed value.
void switch_press_cb(guiObject_t *obj, void *)
{
    Model.train_sw ^= SRC_INVERTED;
    _GUI_Redraw(obj);
}

const char *switch_input_cb(guiObject_t *, int source, int, void *)
{
    Model.train_sw = static_cast<u8>(INPUT_SelectInput(Model.train_sw, source, nullptr));
    return INPUT_SourceName(tempstring, Model.train_sw);
}

// The meaning of an entry depends on the mode: under PPM_IN_TRAIN1 it is an output channel counted
// from 0, with -1 for none; otherwise it is an input source. Row 3 edits entry 0 and row 10 entry
// 7.
const char *map_cb(guiObject_t *, int dir, void *data)
{
    s8 &map = Model.ppm_map[row_of(data) - ROW_FIRST_MAP];
    if (PPMIN_MODE(Model.num_ppmin) == PPM_IN_TRAIN1) {
        // However many channels a file claims, only output channels exist.
        const int last = PROTOCOL_ClampedNumChannels(NUM_OUT_CHANNELS) - 1;
        // Clamping keeps an entry from a model file within the channels that exist. With 12
        // channels `last` is 11, so a stored 14 is treated as 11 and named Ch12, but the model
        // keeps 14 until the user steps it.
        const s32 ch = GUI_TextSelectHelper(std::clamp<int>(map, -1, last), -1, last, static_cast<s8>(dir), 1, 1,
                                            nullptr);
        if (dir)
            map = static_cast<s8>(ch);
        if (ch < 0)
            return _tr("None");
        tfp_snprintf(tempstring, sizeof tempstring, "Ch%d", static_cast<int>(ch + 1));
        return tempstring;
    }
    // A negative entry is no input.
    const int src = std::clamp<int>(map, 0, static_cast<int>(LAST_SRC));
    // Drawing must not move the choice, so the source is stepped only when `dir` is set.
    const int next = dir ? INPUT_SelectAbbrevSource(src, dir) : src;
    if (dir)
        map = static_cast<s8>(next);
    return INPUT_SourceNameAbbrevSwitch(tempstring, static_cast<unsigned>(next));
}

const char *map_label_cb(guiObject_t *, const void *data)
{
    tfp_snprintf(tempstring, sizeof tempstring, "PPM%d", row_of(data) - ROW_FIRST_MAP + 1);
    return tempstring;
}

// Widgets are taken by position on screen, while `data` carries the absolute row. That is how the
// callbacks still find the right setting when the list has scrolled and a widget slot serves
// another row.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || absrow < 0 || absrow >= NUM_TRAIN_ROWS)
        return 0;
    modelpage_row &r = gui->row[relrow];
    const u16 top = static_cast<u16>(y);
    void *data = PAGE_IndexData(absrow);
    const bool extend = PPMIN_MODE(Model.num_ppmin) == PPM_IN_SOURCE;
    switch (absrow) {
    case ROW_CENTER:
        model_pages::row_label(r, top, _tr("Center PW"));
        model_pages::row_select(r, top, nullptr, center_cb, data);
        break;
    case ROW_DELTA:
        model_pages::row_label(r, top, _tr("Delta PW"));
        model_pages::row_select(r, top, nullptr, delta_cb, data);
        break;
    case ROW_SWITCH:
        if (extend) {
            model_pages::row_label(r, top, _tr("Num Channels"));
            model_pages::row_select(r, top, nullptr, count_cb, data);
        } else {
            model_pages::row_label(r, top, _tr("Trainer Sw"));
            // Unlike the other rows, this one takes a press, which inverts the switch, and an
            // input callback, which picks the switch that was moved.
            GUI_CreateTextSourcePlate(&r.select, model_pages::WIDGET_X, top, model_pages::WIDGET_W,
                                      Display.metrics.line_height, &Display.font[TEXTSEL_FONT], switch_press_cb,
                                      switch_cb, switch_input_cb, data);
        }
        break;
    default:
        // The label is made by a callback because its number depends on the row: row 3 gives PPM1.
        GUI_CreateLabelBox(&r.label, 0, top, model_pages::LABEL_W, Display.metrics.line_height,
                           &Display.font[LABEL_FONT], map_label_cb, nullptr, data);
        model_pages::row_select(r, top, nullptr, map_cb, data);
        break;
    }
    return 1;
}

}  // namespace

void PAGE_TrainConfigInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    const PPMInMode mode = PPMIN_MODE(Model.num_ppmin);
    PAGE_ShowHeader(mode == PPM_IN_OFF ? "" : _tr(TITLES[mode]));
    // Extend mode offers the channel count in place of the trainer switch and has no map rows, so
    // its list has 3 rows and not 11.
    const int rows = mode == PPM_IN_SOURCE ? NUM_EXTEND_ROWS : NUM_TRAIN_ROWS;
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, rows, row_cb, model_pages::config_select);
    PAGE_SetScrollable(&gui->scrollable, &model_pages::config_rows.train);
}
