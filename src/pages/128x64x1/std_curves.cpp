// Throttle and pitch curves: nine points per flight mode, the points not
// set by hand following the straight line between their neighbours, and
// the pitch curve's throttle-hold mixer switched on and off.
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


// Edits a nine-point curve for each flight mode of throttle or pitch and plots it with a dot at
// the live input. show_page fetches the channel's mixers into mp->mixer_ptr, checks their number
// against the switches and picks mp->cur_mixer, which the point, graph and event callbacks then
// share. Changing the mode picks another mixer; switching hold on or off rewrites the mixer list,
// after which the pointers must be loaded again. A null cur_mixer means there is no curve to show,
// and the callbacks test for it.
struct stdcurve_obj *const gui = &gui_objs.u.stdcurve;
struct mixer_page *const mp = &pagemem.u.mixer_page;

constexpr int LAST_POINT = STD_CURVE_POINTS - 1;
constexpr int MAX_POSITIONS = 3;
constexpr int POINT_ROW_H = 10;
// The width of a cell with its label: the selector itself gets 32 - 6 = 26.
constexpr u16 POINT_W = 32;
constexpr u16 POINT_H = 9;
constexpr u16 POINT_LABEL_W = 6;
constexpr u16 GRAPH_X = 77;
constexpr u16 GRAPH_SIZE = 50;
constexpr s16 GRAPH_RANGE = 10000;
constexpr unsigned INPUT_THRESHOLD = 100;

// Bit i - 1: point i (1...7) is set by hand; by mode + 4 x curve mode.
// Kept from page to page, not in the model.
std::array<u8, 7> selectable_bitmaps;

struct PointPlace {
    const char *label;
    u8 point;
    u8 x;
    u8 row;
};
// The array index is the screen slot and the order of creation, not the curve point: slot 1 is
// "H", point 8. Go through the point field to reach a curve value.
constexpr std::array<PointPlace, STD_CURVE_POINTS> point_places = {{
    {"L", 0, 0, 0},
    {"H", 8, 40, 0},
    {"M", 4, 20, 1},
    {"2", 1, 0, 2},
    {"3", 2, 40, 2},
    {"4", 3, 0, 3},
    {"6", 5, 40, 3},
    {"7", 6, 0, 4},
    {"8", 7, 40, 4},
}};

int positions()
{
    // A switch count of 0 still gives one position, so the normal mode remains.
    return std::clamp(INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_FLYMODE]), 1, MAX_POSITIONS);
}

u8 &hand_set_bits()
{
    // Returns a reference, so the toggle in point_press_cb sticks. The sum is capped at 6, the
    // last of the seven bytes.
    return selectable_bitmaps[static_cast<std::size_t>(std::min(mp->pit_mode + 4 * mp->curve_mode, 6))];
}

bool hand_set(int point)
{
    // The end points are answered before the shift, which leaves shifts of 0 to 6 for points 1 to
    // 7.
    return point == 0 || point == LAST_POINT || (hand_set_bits() & (1u << (point - 1)));
}

// Relies on STDMIX_GetMixers filling the unused slots with null.
int mixer_count()
{
    int n = 0;
    while (n < STD_MAX_MIXERS && mp->mixer_ptr[n])
        n++;
    return n;
}

// The flight-mode mixers: as many as the positions of the second mixer's
// switch, or the one mixer when there is no second.
int flight_mixers()
{
    const Mixer *second = mp->mixer_ptr[1];
    if (!second || !second->sw)
        return std::min(mixer_count(), 1);
    // Capped by the mixers present: a three-position switch with two mixers gives 2, and with four
    // mixers gives 3, which leaves index 3 for the hold mixer.
    return std::clamp(INPUT_NumSwitchPos(SRC_NUM(second->sw)), 1, std::min(mixer_count(), MAX_POSITIONS));
}

bool hold_hidden()
{
    return mp->pit_mode == PITTHROMODE_HOLD && !mp->pit_hold_state;
}

// The mixer of the current mode; null while the hold mode has none.
Mixer *current_mixer()
{
    if (mp->pit_mode == PITTHROMODE_HOLD)
        return mp->pit_hold_state ? mp->mixer_ptr[flight_mixers()] : nullptr;
    // The hold mixer sits right behind the flight-mode ones, so flight_mixers() is also its index.
    // A mode without a mixer gives null.
    return mp->pit_mode < flight_mixers() ? mp->mixer_ptr[mp->pit_mode] : nullptr;
}

u8 curve_channel()
{
    return mp->curve_mode == CURVESMODE_PITCH ? mapped_std_channels.pitch : mapped_std_channels.throttle;
}

void load_mixers()
{
    // The channel follows from mp->curve_mode, which must be set first. cur_mixer is chosen
    // afterwards because it is one of the pointers just fetched.
    STDMIX_GetMixers(mp->mixer_ptr, curve_channel(), STD_MAX_MIXERS);
    mp->cur_mixer = current_mixer();
}

// The points not set by hand on the line between the set ones.
void interpolate(Curve &c)
{
    int a = 0;
    // The last point counts as set, so the final stretch is closed too. With point 0 at -100,
    // point 4 at 0 and none set between them, points 1 to 3 become -75, -50 and -25.
    for (int b = 1; b <= LAST_POINT; b++) {
        if (!hand_set(b))
            continue;
        for (int j = a + 1; j < b; j++)
            c.points[j] = static_cast<s8>(c.points[a] + (c.points[b] - c.points[a]) * (j - a) / (b - a));
        a = b;
    }
}

void update_points()
{
    // Hides points and graph together when there is no mixer to edit, as in the hold mode while
    // hold is off.
    const bool hidden = hold_hidden() || !mp->cur_mixer;
    for (std::size_t i = 0; i < STD_CURVE_POINTS; i++) {
        GUI_SetHidden(&gui->label[i].header, hidden);
        GUI_SetHidden(&gui->point[i].header, hidden);
        // A point that follows the line is disabled, since the next interpolation would overwrite
        // a value typed there.
        GUI_TextSelectEnable(&gui->point[i], hand_set(point_places[i].point));
        _GUI_Redraw(&gui->point[i].header);
    }
    GUI_SetHidden(&gui->graph.header, hidden);
    _GUI_Redraw(&gui->graph.header);
}

const char *point_value_cb(guiObject_t *, int dir, void *data)
{
    const int point = std::clamp(PAGE_DataIndex(data), 0, LAST_POINT);
    Mixer *m = mp->cur_mixer;
    if (!m)
        return "";
    u8 changed = 0;
    const int v = GUI_TextSelectHelper(m->curve.points[point], -100, 100, static_cast<s8>(dir), 1, 5, &changed);
    // Type and neighbours are rewritten on a real change alone, so merely drawing the value leaves
    // the model's curve as it was.
    if (changed) {
        // The page edits nine points whatever the curve was.
        m->curve.type = static_cast<CurveType>((m->curve.type & CURVE_SMOOTH) | CURVE_9POINT);
        m->curve.points[point] = static_cast<s8>(v);
        // Moving a set point drags the unset ones beside it, hence the redraw of the whole set in
        // update_points.
        interpolate(m->curve);
        update_points();
    }
    tfp_snprintf(tempstring, sizeof tempstring, "%d", m->curve.points[point]);
    return tempstring;
}

void point_press_cb(guiObject_t *, void *data)
{
    const int point = PAGE_DataIndex(data);
    // L and H have no bit to toggle, and without a mixer there is no curve to recompute.
    if (point <= 0 || point >= LAST_POINT || !mp->cur_mixer)
        return;
    // Point 4 toggles bit 3. Clearing a bit gives up the point's own value, because interpolate
    // puts it back on the line at once.
    hand_set_bits() ^= static_cast<u8>(1u << (point - 1));
    interpolate(mp->cur_mixer->curve);
    update_points();
}

s32 graph_cb(s32 xval, void *)
{
    Mixer *m = mp->cur_mixer;
    return m ? std::clamp<s32>(CURVE_Evaluate(xval, &m->curve), -GRAPH_RANGE, GRAPH_RANGE) : 0;
}

u8 graph_point_cb(s16 *x, s16 *y, u8 pos, void *)
{
    Mixer *m = mp->cur_mixer;
    const unsigned src = m ? SRC_NUM(m->src) : 0;
    // One dot is drawn, at pos 0. The source is checked against NUM_SOURCES because it indexes
    // mp->raw.
    if (pos != 0 || !m || src >= NUM_SOURCES)
        return 0;
    // Clamped to the graph's range before the narrowing to s16, and the curve is evaluated at the
    // same clamped input so that the dot lies on the line.
    const s32 raw = std::clamp<s32>(mp->raw[src], -GRAPH_RANGE, GRAPH_RANGE);
    *x = static_cast<s16>(raw);
    *y = static_cast<s16>(std::clamp<s32>(CURVE_Evaluate(raw, &m->curve), -GRAPH_RANGE, GRAPH_RANGE));
    return 1;
}

// Stepping skips the positions the flight-mode switch lacks; past the
// last flight mode the pitch curves reach the hold mode.
int step_mode(int mode, int dir)
{
    const int last_flight = positions() - 1;
    if (mp->curve_mode == CURVESMODE_THROTTLE)
        return std::clamp(mode + dir, 0, last_flight);
    // With a two-position switch last_flight is 1: stepping up from mode 1 goes straight to hold,
    // and stepping down from hold returns to 1.
    if (dir > 0)
        return mode >= last_flight ? PITTHROMODE_HOLD : mode + 1;
    if (dir < 0)
        return mode == PITTHROMODE_HOLD ? last_flight : std::max(mode - 1, 0);
    return mode;
}

const char *mode_cb(guiObject_t *, int dir, void *)
{
    // A larger dir is cut to a single step, so fast turning cannot jump over a mode.
    const int step = dir > 0 ? 1 : dir < 0 ? -1 : 0;
    const int mode = step_mode(mp->pit_mode, step);
    if (mode != mp->pit_mode) {
        mp->pit_mode = static_cast<u8>(mode);
        mp->cur_mixer = current_mixer();
        // The On/Off selector belongs to the hold mode and stays hidden in the flight modes.
        GUI_SetHidden(&gui->hold.header, mp->pit_mode != PITTHROMODE_HOLD);
        update_points();
    }
    return STDMIX_ModeName(mp->pit_mode);
}

void store_hold(bool on)
{
    // The new list is put together from copies, so the model is untouched until MIXER_SetMixers is
    // called. At most four entries are filled, three flight modes and hold.
    std::array<Mixer, STD_MAX_MIXERS> list{};
    const int flight = flight_mixers();
    for (int i = 0; i < flight; i++)
        list[static_cast<std::size_t>(i)] = *mp->mixer_ptr[i];
    int n = flight;
    if (on) {
        const Mixer *kept = mp->pit_hold_state ? mp->mixer_ptr[flight] : nullptr;
        // A new hold mixer starts as a copy of the normal mode's, so it has the same source,
        // channel and curve until edited.
        Mixer hold = kept ? *kept : list[0];
        hold.sw = static_cast<u8>(INPUT_GetFirstSwitch(mapped_std_channels.switches[SWITCHFUNC_HOLD]) | SRC_INVERTED);
        list[static_cast<std::size_t>(n++)] = hold;
    }
    // When the list is refused, the state and the pointers stay as they were, and the selector
    // goes on showing the old setting.
    if (!MIXER_SetMixers(list.data(), n))
        return;
    mp->pit_hold_state = on;
    // The mixers have been stored anew, so the pointers and cur_mixer are taken again before
    // anything draws from them.
    load_mixers();
}

const char *hold_cb(guiObject_t *, int dir, void *)
{
    // No hold mixer without a hold switch to drive it.
    const bool can_hold = mapped_std_channels.switches[SWITCHFUNC_HOLD] != 0 && flight_mixers() > 0;
    // A step counts if it changes the state; turning further the same way just returns the text.
    if (dir > 0 && !mp->pit_hold_state && can_hold) {
        store_hold(true);
        update_points();
    } else if (dir < 0 && mp->pit_hold_state) {
        store_hold(false);
        update_points();
    }
    return mp->pit_hold_state ? _tr("On") : _tr("Off");
}

// Whether the last of the pitch mixers (the 4th, else the 3rd) is switched
// by the hold switch.
bool has_hold_mixer(int n)
{
    const Mixer *last = n >= 4 ? mp->mixer_ptr[3] : n >= 3 ? mp->mixer_ptr[2] : nullptr;
    const u8 hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
    // Both sides are reduced to the first position of their switch, so a mixer on another position
    // of the same switch still matches. The tests for zero keep two unassigned switches from
    // passing as equal.
    return last && last->sw && hold &&
           INPUT_GetFirstSwitch(SRC_NUM(last->sw)) == INPUT_GetFirstSwitch(hold);
}

void show_page(CurvesMode curve_mode)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Set before the mixers are fetched, because curve_channel reads it.
    mp->curve_mode = curve_mode;
    mp->pit_mode = PITTHROMODE_NORMAL;
    mp->pit_hold_state = 0;
    const int n = STDMIX_GetMixers(mp->mixer_ptr, curve_channel(), STD_MAX_MIXERS);
    if (curve_mode == CURVESMODE_PITCH)
        mp->pit_hold_state = has_hold_mixer(n);
    // There must be one mixer per switch position, plus one if hold was found: three positions
    // with hold need four.
    if (n == 0 || n != positions() + mp->pit_hold_state) {
        // With cur_mixer null, PAGE_CurvesEvent returns early and does not redraw a graph that was
        // not created.
        mp->cur_mixer = nullptr;
        std_pages::show_invalid_model(&gui->msg);
        return;
    }
    mp->cur_mixer = current_mixer();
    // Fills mp->raw before the graph exists, so the first dot is drawn from current inputs.
    MIXER_GetCachedInputs(mp->raw, 0);
    const u16 top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui->mode_label, 0, 0, 32, top, &Display.font[TITLE_FONT], nullptr, nullptr, _tr("Mode"));
    GUI_CreateTextSelectPlate(&gui->mode, 32, 0, 59, top, &Display.font[TEXTSEL_FONT], nullptr, mode_cb, nullptr);
    GUI_CreateTextSelectPlate(&gui->hold, 92, 0, 36, top, &Display.font[TEXTSEL_FONT], nullptr, hold_cb, nullptr);
    GUI_SetHidden(&gui->hold.header, 1);
    std_pages::title_line(&gui->line);
    STANDARD_DrawCurvePoints(gui->label, gui->point, static_cast<u16>(top + 2), point_press_cb, point_value_cb);
    GUI_CreateXYGraph(&gui->graph, GRAPH_X, top, GRAPH_SIZE, GRAPH_SIZE, -GRAPH_RANGE, -GRAPH_RANGE, GRAPH_RANGE,
                      GRAPH_RANGE, 0, 0, graph_cb, graph_point_cb, nullptr, nullptr);
    // Has to follow the creation of the points and the graph, as it hides, enables and redraws
    // them.
    update_points();
    GUI_SetSelected(&gui->mode.header);
}

}  // namespace

// Both arrays need STD_CURVE_POINTS entries. The callbacks receive the curve point as data, not
// the slot, and a cell's top is y plus 10 per row.
void STANDARD_DrawCurvePoints(guiLabel_t *labels, guiTextSelect_t *points, u16 y, textSelectCallback press,
                              textValueCallback value)
{
    const LabelDesc *font = &Display.font[TINY_FONT];
    for (std::size_t i = 0; i < STD_CURVE_POINTS; i++) {
        const PointPlace &p = point_places[i];
        const auto top = static_cast<u16>(y + p.row * POINT_ROW_H);
        GUI_CreateLabelBox(&labels[i], p.x, top, POINT_LABEL_W, POINT_H, font, nullptr, nullptr, p.label);
        // L and H are always set by hand.
        const bool inner = p.point > 0 && p.point < LAST_POINT;
        GUI_CreateTextSelectPlate(&points[i], static_cast<u16>(p.x + POINT_LABEL_W), top, POINT_W - POINT_LABEL_W,
                                  POINT_H, font, inner ? press : nullptr, value, PAGE_IndexData(p.point));
    }
}

void PAGE_ThroCurvesInit(int)
{
    show_page(CURVESMODE_THROTTLE);
}

void PAGE_PitCurvesInit(int)
{
    show_page(CURVESMODE_PITCH);
}

void PAGE_CurvesEvent()
{
    if (!mp->cur_mixer)
        return;
    if (MIXER_GetCachedInputs(mp->raw, INPUT_THRESHOLD))
        _GUI_Redraw(&gui->graph.header);
}

void std_pages::reset_curves()
{
    // With the bits cleared, the inner points count as lying on the line from L to H. The curves
    // change at the next edit or press, not here.
    selectable_bitmaps = {};
}
