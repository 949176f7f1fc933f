// The curve editor: a working copy of one mixer's curve, written back to the
// template editor's buffer by "Save" or a long ENTER.
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "curves.h"
#include "pages/128x64x1/mixer_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct editcurve_obj *const gui = &gui_objs.u.editcurve;
struct mixer_page *const mp = &pagemem.u.mixer_page;
// curveptr must be set before PAGE_EditCurvesInit runs; the init fills the working curve, pointnum
// and reverse from it and from cur_mixer.
struct curve_edit *const edit = &mp->edit;

constexpr int RANGE = 10000;

enum LineKind : int { L_SMOOTH, L_POINT, L_POSNEG, L_VALUE };
// Indexed by LineKind. L_VALUE has no entry, as its label is created directly.
constexpr const char *line_names[] = {"Smooth", "Point", "Pos/Neg"};
// By pointnum + 1.
constexpr const char *side_names[3] = {"Symmetric", "Pos", "Neg"};

// The kind without the smooth flag, which shares the field curve.type; whoever writes the type has
// to join the two again.
unsigned type()
{
    return CURVE_TYPE(&edit->curve);
}

// Relies on the point curves being consecutive in the enum.
bool is_point_curve()
{
    return type() >= CURVE_3POINT && type() <= CURVE_13POINT;
}

// 3 points for the 3-point curve up to 13 for the 13-point one.
int num_points()
{
    // Holds for point curves alone: it needs CURVE_3POINT to be 9, with two more points for each
    // kind after it. 2 * 9 - 15 = 3 and 2 * 14 - 15 = 13.
    return 2 * static_cast<int>(type()) - 15;
}

// A pointnum of -1 means Symmetric, where point 0 stands for both sides.
int edited_point()
{
    return edit->pointnum < 0 ? 0 : edit->pointnum;
}

s32 graph_cb(s32 x, void *)
{
    // For an inverted source the graph is mirrored left to right: x = 5000 shows the curve at
    // -5000. The stored points are not changed.
    return CURVE_Evaluate(edit->reverse ? -x : x, &edit->curve);
}

void redraw()
{
    // A row that was not built for this kind of curve is passed over by its Type.
    for (guiTextSelect_t &sel : gui->value)
        if (sel.header.Type == TextSelect)
            _GUI_Redraw(&sel.header);
    _GUI_Redraw(&gui->graph.header);
}

const char *type_cb(guiObject_t *, int dir, void *)
{
    // Point curves can be exchanged for one another here; other kinds just show their name.
    if (is_point_curve()) {
        u8 changed = 0;
        const int t = GUI_TextSelectHelper(type(), CURVE_3POINT, CURVE_13POINT, static_cast<s8>(dir), 1, 1, &changed);
        if (changed) {
            // The smooth flag is carried over, since the helper's result holds the kind alone.
            edit->curve.type = static_cast<CurveType>((edit->curve.type & CURVE_SMOOTH) | static_cast<unsigned>(t));
            // num_points() already counts for the new kind. Going from 5 points to 3 with index 4
            // selected moves the selection to index 2.
            if (edit->pointnum >= num_points())
                edit->pointnum = static_cast<s8>(num_points() - 1);
            redraw();
        }
    }
    return CURVE_GetName(tempstring, &edit->curve);
}

const char *value_cb(guiObject_t *obj, int dir, void *data)
{
    s8 *points = edit->curve.points;
    u8 changed = 0;
    // Three rows return from their case; L_VALUE leaves the switch and is handled below it.
    switch (PAGE_DataIndex(data)) {
    case L_SMOOTH: {
        const int smooth = GUI_TextSelectHelper(CURVE_SMOOTHING(&edit->curve), 0, 1, static_cast<s8>(dir), 1, 1,
                                                &changed);
        edit->curve.type = static_cast<CurveType>(type() | (smooth ? CURVE_SMOOTH : 0u));
        if (changed)
            _GUI_Redraw(&gui->graph.header);
        return _tr(smooth ? "Yes" : "No");
    }
    case L_POINT: {
        edit->pointnum = static_cast<s8>(
            GUI_TextSelectHelper(edited_point(), 0, num_points() - 1, static_cast<s8>(dir), 1, 1, &changed));
        if (changed)
            _GUI_Redraw(&gui->value[2].header);
        // Indexes start at 0 and are shown from 1, so index 2 of a 3-point curve reads 3.
        tfp_snprintf(tempstring, sizeof tempstring, "%d", edit->pointnum + 1);
        return tempstring;
    }
    case L_POSNEG: {
        edit->pointnum = static_cast<s8>(
            GUI_TextSelectHelper(edit->pointnum, -1, 1, static_cast<s8>(dir), 1, 1, &changed));
        if (changed) {
            // Returning to Symmetric copies the positive side over the negative one, whose own
            // value is then gone from the working copy.
            if (edit->pointnum < 0)
                points[1] = points[0];
            _GUI_Redraw(&gui->value[2].header);
            _GUI_Redraw(&gui->graph.header);
        }
        return _tr(side_names[edit->pointnum + 1]);
    }
    default: break;
    }
    s8 &point = points[edited_point()];
    const s8 before = point;
    const char *text;
    if (type() == CURVE_DEADBAND) {
        // Tenths of a percent, 0...25.5 %, kept in the signed point byte.
        const int v = GUI_TextSelectHelper(static_cast<u8>(point), 0, 255, static_cast<s8>(dir), 1, 5, nullptr);
        point = static_cast<s8>(static_cast<u8>(v));
        tfp_snprintf(tempstring, sizeof tempstring, "%d.%d", v / 10, v % 10);
        text = tempstring;
    } else {
        text = PAGEMIXER_SetNumberCB(obj, dir, &point);
    }
    // While Symmetric, both sides are kept equal after every edit, because the curve itself has no
    // symmetric flag.
    if (edit->pointnum < 0)
        points[1] = points[0];
    // Neither branch above takes a changed flag, so the old and new bytes are compared.
    if (point != before) {
        _GUI_Redraw(&gui->graph.header);
        // The title names the curve with its value ("EXPO 35").
        _GUI_Redraw(&gui->type.header);
    }
    return text;
}

// The one place where the edited curve leaves the working copy; leaving the page without it drops
// the edits.
void store()
{
    if (edit->curveptr)
        *edit->curveptr = edit->curve;
}

void save_cb(guiObject_t *, const void *)
{
    store();
    PAGE_Pop();
}

unsigned action_cb(u32 buttons, unsigned flags, void *data)
{
    if (MIXPAGE_SaveOnLongEnter(buttons, flags, store))
        return 1;
    return default_button_action_cb(buttons, flags, data);
}

}  // namespace

void PAGE_EditCurvesInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    if (!edit->curveptr) {
        tfp_printf("Curve editor: no curve to edit\n");
        return;
    }
    // A copy by value, so that nothing reaches the template editor's buffer before store().
    edit->curve = *edit->curveptr;
    edit->pointnum = 0;
    edit->reverse = mp->cur_mixer && SRC_IS_INVERTED(mp->cur_mixer->src);
    // Two-sided kinds with equal sides open as Symmetric: 35 and 35 give -1, while 35 and 20 stay
    // at 0, Pos.
    if ((type() == CURVE_EXPO || type() == CURVE_DEADBAND) && edit->curve.points[0] == edit->curve.points[1])
        edit->pointnum = -1;
    PAGE_SetActionCB(action_cb);
    const u16 top = Display.metrics.header_height;
    const u16 wh = Display.metrics.header_widget_height;
    const u16 h = Display.metrics.line_height;
    const u16 space = Display.metrics.line_space;
    GUI_CreateTextSelectPlate(&gui->type, 0, 0, 60, wh, &Display.font[TEXTSEL_FONT], nullptr, type_cb, nullptr);
    GUI_CreateButtonPlateText(&gui->save, 68, 0, 60, wh, &Display.font[BUTTON_FONT], nullptr, save_cb, _tr("Save"));
    GUI_CreateRect(&gui->line, 0, top, LCD_WIDTH, 1, &Display.font[DEFAULT_FONT]);
    const LabelDesc *label = &Display.font[LABEL_FONT];
    const LabelDesc *sel = &Display.font[TEXTSEL_FONT];
    // The rows above Value: two for point curves, one for the others, where -1 marks the row to
    // leave out.
    const int lines[2][2] = {{L_SMOOTH, L_POINT}, {L_POSNEG, -1}};
    const int *kinds = lines[is_point_curve() ? 0 : 1];
    int row = 0;
    for (int i = 0; i < 2; i++) {
        if (kinds[i] < 0)
            continue;
        const u16 y = static_cast<u16>(top + 2 + row * space);
        GUI_CreateLabelBox(&gui->label[row], 0, y, 32, h, label, nullptr, nullptr, _tr(line_names[kinds[i]]));
        GUI_CreateTextSelectPlate(&gui->value[row], 32, y, 44, h, sel, nullptr, value_cb,
                                  PAGE_IndexData(kinds[i]));
        row++;
    }
    const u16 y = static_cast<u16>(top + 2 + row * space);
    // Value keeps index 2 in both layouts, because value_cb redraws value[2] by number. Only its
    // height on the screen follows the rows above.
    GUI_CreateLabelBox(&gui->label[2], 0, y, 32, h, label, nullptr, nullptr, _tr("Value"));
    GUI_CreateTextSelectPlate(&gui->value[2], 32, y, 44, h, sel, nullptr, value_cb,
                              PAGE_IndexData(L_VALUE));
    GUI_CreateXYGraph(&gui->graph, 77, h, 50, 50, -RANGE, -RANGE, RANGE, RANGE, 0, 0, graph_cb, nullptr, nullptr,
                      nullptr);
    GUI_SetSelected(&gui->value[0].header);
}
