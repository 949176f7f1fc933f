// Dual rate and expo of aileron, elevator and rudder: a rate and an expo
// per position of the stick's D/R switch, and the graph of one of them.
#include <algorithm>
#include <array>

#include "config/display.h"
#include "config/language.h"
#include "curves.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/std_pages.h"
#include "pages/128x64x1/std_pages_local.h"
#include "std_mixer.h"
#include "tfp_printf.h"
#include "util.h"

namespace {


// Edits the rate and expo of one stick for each position of its switch and plots the position in
// use. build_page is the centre: it fetches the mixers of the chosen type, checks that there is
// one per switch position and then creates the list and the graph. Changing the type runs it again
// from the start. Selecting or editing a field goes through show_position, which moves
// mp->cur_mixer, and graph and dot are drawn from that mixer.
struct stddrexp_obj *const gui = &gui_objs.u.stddrexp;
struct mixer_page *const mp = &pagemem.u.mixer_page;

constexpr int NUM_TYPES = 3;
constexpr int MAX_POSITIONS = 3;
constexpr int MAX_SCALAR = 125;
constexpr u16 LIST_W = 76;
constexpr u16 GRAPH_X = 77;
constexpr u16 GRAPH_SIZE = 50;
constexpr s16 GRAPH_X_RANGE = 10000;
// A rate of 125% turns a curve output of 10000 into 12500, which still fits inside this range.
constexpr s16 GRAPH_Y_RANGE = 12510;
constexpr unsigned INPUT_THRESHOLD = 100;

u8 type_channel()
{
    const MappedSimpleChannels &c = mapped_std_channels;
    switch (mp->drexp_type) {
    case 0: return c.aile;
    case 1: return c.elev;
    default: return c.rudd;
    }
}

int positions()
{
    // Adds the type to the aileron entry, so the elevator and rudder functions must follow it in
    // that order.
    const u8 sw = mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL + std::min<int>(mp->drexp_type, NUM_TYPES - 1)];
    return INPUT_NumSwitchPos(sw);
}

Mixer *mixer_of(const void *data)
{
    const int pos = PAGE_DataIndex(data);
    // Null for a position without a mixer; the value callbacks then show an empty text.
    return pos >= 0 && pos < MAX_POSITIONS ? mp->mixer_ptr[pos] : nullptr;
}

void show_position(int pos)
{
    // Also returns when the position is already shown, so a caller that has changed a value must
    // ask for the redraw itself.
    if (pos < 0 || pos >= MAX_POSITIONS || !mp->mixer_ptr[pos] || pos == mp->current_pit_mode)
        return;
    mp->current_pit_mode = static_cast<u8>(pos);
    mp->cur_mixer = mp->mixer_ptr[pos];
    _GUI_Redraw(&gui->graph.header);
}

const char *rate_cb(guiObject_t *, int dir, void *data)
{
    Mixer *m = mixer_of(data);
    if (!m)
        return "";
    u8 changed = 0;
    // The upper limit of 125 still fits in the s8 scalar, whose largest value is 127.
    m->scalar = static_cast<s8>(GUI_TextSelectHelper(m->scalar, 0, MAX_SCALAR, static_cast<s8>(dir), 1, 5, &changed));
    if (changed) {
        show_position(PAGE_DataIndex(data));
        // Needed besides show_position, which does nothing when the edited row is already in the
        // graph.
        _GUI_Redraw(&gui->graph.header);
    }
    tfp_snprintf(tempstring, sizeof tempstring, "%d%%", m->scalar);
    return tempstring;
}

const char *expo_cb(guiObject_t *, int dir, void *data)
{
    Mixer *m = mixer_of(data);
    if (!m)
        return "";
    u8 changed = 0;
    const int v = GUI_TextSelectHelper(m->curve.points[0], -100, 100, static_cast<s8>(dir), 1, 5, &changed);
    if (changed) {
        // An expo is what the pilot set, whatever the curve was.
        m->curve.type = CURVE_EXPO;
        // Both points get the same value, as the selector reads back the first one alone.
        m->curve.points[0] = m->curve.points[1] = static_cast<s8>(v);
        show_position(PAGE_DataIndex(data));
        _GUI_Redraw(&gui->graph.header);
    }
    // An expo of 0 is a straight line and is shown as a word instead of "0%".
    if (v == 0)
        return _tr("LIN");
    tfp_snprintf(tempstring, sizeof tempstring, "%d%%", v);
    return tempstring;
}

const char *row_label_cb(guiObject_t *, const void *data)
{
    return STDMIX_ModeName(PAGE_DataIndex(data));
}

// A row is two text lines high, the mode name above and the two selectors below. The result 2
// matches these two selectable fields, which obj_cb tells apart by col: 0 is the rate, anything
// else the expo.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (absrow < 0 || absrow >= MAX_POSITIONS || relrow < 0 || relrow >= STD_DREXP_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    const auto below = static_cast<u16>(y + Display.metrics.line_space);
    void *data = PAGE_IndexData(absrow);
    const LabelDesc *tiny = &Display.font[TINY_FONT];
    GUI_CreateLabelBox(&gui->label[r], 0, top, LIST_W, h, &Display.font[LABEL_FONT], row_label_cb, nullptr, data);
    GUI_CreateTextSelectPlate(&gui->rate[r], 0, below, 30, h, tiny, nullptr, rate_cb, data);
    GUI_CreateTextSelectPlate(&gui->expo[r], 31, below, 36, h, tiny, nullptr, expo_cb, data);
    return 2;
}

guiObject_t *obj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= STD_DREXP_ROWS)
        return nullptr;
    const auto r = static_cast<std::size_t>(relrow);
    return col ? &gui->expo[r].header : &gui->rate[r].header;
}

// The selected rate or expo shows its position in the graph.
void selection_cb(guiObject_t *obj)
{
    // A null obj ends the loop at once, and so does nothing for the type selector, which matches
    // no row.
    for (int r = 0; obj && r < STD_DREXP_ROWS; r++) {
        const auto i = static_cast<std::size_t>(r);
        // The slot is relative to the scroll position: with row 1 at the top, slot 1 stands for
        // position 2.
        if (obj == &gui->rate[i].header || obj == &gui->expo[i].header)
            show_position(GUI_ScrollableCurrentRow(&gui->scrollable) + r);
    }
}

s32 graph_cb(s32 xval, void *)
{
    // A null mixer needs no test here, since STDMIX_EvalMixerCb answers it with 0.
    return STDMIX_EvalMixerCb(xval, mp->cur_mixer, GRAPH_Y_RANGE, -GRAPH_Y_RANGE);
}

u8 graph_point_cb(s16 *x, s16 *y, u8 pos, void *)
{
    Mixer *m = mp->cur_mixer;
    const unsigned src = m ? SRC_NUM(m->src) : 0;
    // As mp->raw is indexed by the source, a source beyond NUM_SOURCES gives no dot.
    if (pos != 0 || !m || src >= NUM_SOURCES)
        return 0;
    const s32 raw = std::clamp<s32>(mp->raw[src], -GRAPH_X_RANGE, GRAPH_X_RANGE);
    *x = static_cast<s16>(raw);
    *y = static_cast<s16>(STDMIX_EvalMixerCb(raw, m, GRAPH_Y_RANGE, -GRAPH_Y_RANGE));
    return 1;
}

// Declared ahead because type_cb calls build_page, which in turn installs type_cb.
void build_page();

const char *type_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    mp->drexp_type =
        static_cast<u8>(GUI_TextSelectHelper(mp->drexp_type, 0, NUM_TYPES - 1, static_cast<s8>(dir), 1, 1, &changed));
    // This removes and recreates the very selector whose callback is running; afterwards just
    // mp->drexp_type is read, nothing of the object.
    if (changed)
        build_page();
    static constexpr std::array<const char *, NUM_TYPES> names = {"AIL", "ELE", "RUD"};
    return _tr(names[std::min<std::size_t>(mp->drexp_type, NUM_TYPES - 1)]);
}

void build_page()
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Taken off first, so that selecting the type below does not run selection_cb while the list
    // is still missing.
    GUI_SelectionNotify(nullptr);
    const u16 top = Display.metrics.header_height;
    GUI_CreateTextSelectPlate(&gui->type, 0, 0, 60, top, &Display.font[TEXTSEL_FONT], nullptr, type_cb, nullptr);
    std_pages::title_line(&gui->line);
    GUI_SetSelected(&gui->type.header);
    // The fetch nulls the unused slots, so mixer_ptr[0] may be read even if the channel has no
    // mixer.
    const int n = STDMIX_GetMixers(mp->mixer_ptr, type_channel(), STD_MAX_MIXERS);
    mp->current_pit_mode = 0;
    mp->cur_mixer = mp->mixer_ptr[0];
    // The type stays selectable, so the other sticks are reached.
    if (n == 0 || n != positions()) {
        // Stops the event handler from redrawing a graph that this path does not create.
        mp->cur_mixer = nullptr;
        std_pages::show_invalid_model(&gui->msg);
        return;
    }
    MIXER_GetCachedInputs(mp->raw, 0);
    const auto list_top = static_cast<u16>(top + 1);
    const int row_h = 2 * Display.metrics.line_space;
    // The list ends at the screen's lower edge when the rows would need more height than is left.
    const int height = std::min(LCD_HEIGHT - list_top, STD_DREXP_ROWS * row_h);
    GUI_CreateScrollable(&gui->scrollable, 0, list_top, LIST_W, static_cast<u16>(height), static_cast<u8>(row_h),
                         static_cast<u8>(n), row_cb, obj_cb, nullptr, nullptr);
    GUI_CreateXYGraph(&gui->graph, GRAPH_X, top, GRAPH_SIZE, GRAPH_SIZE, -GRAPH_X_RANGE, -GRAPH_Y_RANGE,
                      GRAPH_X_RANGE, GRAPH_Y_RANGE, 0, 0, graph_cb, graph_point_cb, nullptr, nullptr);
    // Installed last, once the rows, the mixers and the graph that selection_cb uses are in place.
    GUI_SelectionNotify(selection_cb);
}

}  // namespace

void PAGE_DrExpInit(int)
{
    // The type is set here and not in build_page, which also runs after a type change and must
    // keep the new one.
    mp->drexp_type = 0;
    build_page();
}

void PAGE_DrExpCurvesEvent()
{
    if (mp->cur_mixer && MIXER_GetCachedInputs(mp->raw, INPUT_THRESHOLD))
        _GUI_Redraw(&gui->graph.header);
}

void PAGE_DrExpExit()
{
    // selection_cb looks at this page's rows and mixers, so it must not stay registered when
    // another page takes over.
    GUI_SelectionNotify(nullptr);
}
