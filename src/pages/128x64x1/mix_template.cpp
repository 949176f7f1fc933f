// The template editor: a copy of one channel's mixers, edited in the shape
// its template gives them, written back only on a save.
#include <algorithm>
#include <span>
#include <cstdint>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "curves.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "pages/128x64x1/mixer_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "trims.h"
#include "util.h"

namespace {

// Shows a channel's template as a scrolling list of rows beside a graph and lets each row edit one
// field of the mixers held in mp. MIXPAGE_EditChannel must run first: it loads mp and pushes the
// page, whose init calls MIXPAGE_ChangeTemplate to build the widgets from the template's row
// table. The row callbacks find their row with row_at and their mixer with mixer_of, and after an
// edit call changed, which lets sync_mixers restore the template's rules before rows and graphs
// are refreshed. PAGE_SaveMixerSetup hands the result to the mixer code.
struct mixtempl_obj *const gui = &gui_objs.u.mixtempl;
struct mixer_page *const mp = &pagemem.u.mixer_page;

// Has to match the length of mp->mixer: reorder_return_cb copies sizeof mp->mixer bytes out of a
// local array of this many entries.
constexpr int MAX_MIXERS = 10;
constexpr int CHANNEL_VALUE_MAX = 10000;
// Slightly more than the 12500 that eval_mixer clamps to, so a curve at its limit still lies
// inside the graph.
constexpr int GRAPH_Y_MAX = 12510;
constexpr u8 CURRENT = 3;  // a row of the mixer shown, not a fixed one

// The remembered row of the body; the reorder list of the mixers.
u16 body_selected;
// Static because the reorder list goes on using it after open_reorder has returned.
u8 reorder_list[REORDER_LIST_SIZE];
// The editor opens on the template selector; back from the curve editor or
// the reorder it returns to the row it left.
bool fresh_open;
// The ENTER release after a long ENTER saved belongs to nobody.
bool swallow_enter_release;

// The kind decides which widgets row_cb makes and which field value_cb edits. K_TRIM is a lone
// button and K_RATE a button plus a selector; the others are a label plus a selector.
enum RowKind : u8 { K_SRC, K_CURVE, K_SCALE, K_OFFSET, K_SWITCH, K_RATE, K_MUX, K_NUMMIX, K_PAGE, K_TRIM };

struct Row {
    RowKind kind;
    u8 mix;  // 0...2, or CURRENT
    // For K_SCALE this is only the suffix put into "Scale%s"; for the other kinds it is the text
    // to translate. K_TRIM's label is replaced by one that shows its state.
    const char *label;
};

constexpr Row simple_rows[] = {
    {K_SRC, 0, "Src"}, {K_CURVE, 0, "Curve"}, {K_SCALE, 0, ""}, {K_OFFSET, 0, "Offset"}};
// Three rows for each mixer, in mixer order. selection_cb maps rows 0-2, 3-5 and 6-8 to mixers 0,
// 1 and 2, so its limits must change along with this table.
constexpr Row expo_rows[] = {{K_SRC, 0, "Src"},       {K_CURVE, 0, "High-Rate"}, {K_SCALE, 0, ""},
                             {K_SWITCH, 1, "Switch1"}, {K_RATE, 1, "Mid-Rate"},   {K_SCALE, 1, "1"},
                             {K_SWITCH, 2, "Switch2"}, {K_RATE, 2, "Low-Rate"},   {K_SCALE, 2, "2"}};
// Two positions are fixed: Page is row 1, which value_cb addresses by number, and Trim is last, so
// that rows_of_template can drop it by shortening the span.
constexpr Row complex_rows[] = {{K_NUMMIX, CURRENT, "Mixers"}, {K_PAGE, CURRENT, "Page"},
                                {K_SWITCH, CURRENT, "Switch"}, {K_MUX, CURRENT, "Mux"},
                                {K_SRC, CURRENT, "Src"},       {K_CURVE, CURRENT, "Curve"},
                                {K_SCALE, CURRENT, ""},        {K_OFFSET, CURRENT, "Offset"},
                                {K_TRIM, CURRENT, "Trim"}};

// Indexed by the mux value itself, so the order has to follow the mux enumerators.
constexpr const char *mux_names[MUX_LAST] = {"replace", "mult", "add", "max", "min", "delay", "beep", "voice"};

bool is_cyclic(TemplateType t)
{
    return t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3;
}

// The spans refer to the constant tables above. No template and the cyclic ones give an empty
// span, which means no list and no graph.
std::span<const Row> rows_of_template()
{
    switch (mp->cur_template) {
    case MIXERTEMPLATE_SIMPLE: return simple_rows;
    case MIXERTEMPLATE_EXPO_DR: return expo_rows;
    case MIXERTEMPLATE_COMPLEX: {
        // The trim button only while the first mixer's source has a trim.
        const bool trim = MIXER_SourceHasTrim(mp->mixer[0].src) != 0;
        // Nine rows with the trim button, eight without.
        return std::span<const Row>(complex_rows).first(std::size(complex_rows) - (trim ? 0 : 1));
    }
    default: return {};
    }
}

// Zero also tells callers that the list and graph widgets were not made.
int num_rows()
{
    return static_cast<int>(rows_of_template().size());
}

// Gives null outside the table. The table can shrink while the page is open, so callbacks test the
// result before using it.
const Row *row_at(int r)
{
    const auto rows = rows_of_template();
    return r >= 0 && r < static_cast<int>(rows.size()) ? &rows[static_cast<std::size_t>(r)] : nullptr;
}

struct Mixer &mixer_of(const Row &row)
{
    return row.mix == CURRENT ? *mp->cur_mixer : mp->mixer[row.mix];
}

// Valid only while cur_mixer points into mp->mixer; MIXPAGE_ChangeTemplate checks the result
// before keeping the pointer.
int cur_index()
{
    return static_cast<int>(mp->cur_mixer - mp->mixer);
}

// A Mid- (1) or Low-Rate (2) mixer that copies the High-Rate curve.
bool is_linked(int mix)
{
    // Bit 0 of link_curves belongs to the Mid-Rate and bit 1 to the Low-Rate: a value of 2 links
    // mixer 2 but not mixer 1.
    return mp->cur_template == MIXERTEMPLATE_EXPO_DR && (mix == 1 || mix == 2) &&
           (mp->link_curves & (1u << (mix - 1)));
}

// A Mid- or Low-Rate mixer exists only through its switch, so a switch of 0 means the rate is off.
bool rate_used(int mix)
{
    return mp->mixer[mix].sw != 0;
}

// Forces the mixers into the shape the template allows and sets num_mixers, the count that is
// saved. It must run after every edit, before anything reads that count or the derived fields.
void sync_mixers()
{
    switch (mp->cur_template) {
    case MIXERTEMPLATE_SIMPLE:
        mp->mixer[0].sw = 0;
        MIXER_SET_MUX(mp->mixer[0], MUX_REPLACE);
        mp->num_mixers = 1;
        break;
    case MIXERTEMPLATE_EXPO_DR: {
        Mixer &high = mp->mixer[0];
        high.sw = 0;
        high.offset = 0;
        MIXER_SET_MUX(high, MUX_REPLACE);
        for (int i = 1; i <= 2; i++) {
            Mixer &m = mp->mixer[i];
            if (m.sw) {
                // The template has one Src row, so source, destination and trim flag of the lower
                // rates are taken from the High-Rate mixer each time.
                m.src = high.src;
                m.dest = high.dest;
                m.offset = 0;
                MIXER_SET_MUX(m, MUX_REPLACE);
                m.flags = static_cast<u8>((m.flags & ~MIXER_TRIM) | (high.flags & MIXER_TRIM));
            } else {
                m.src = 0;
            }
            // Done for an unused rate too, so that it already has the current High-Rate curve when
            // its switch is set.
            if (is_linked(i))
                m.curve = high.curve;
        }
        // A Low-Rate mixer without a Mid-Rate one is stored too: the save
        // skips the unused Mid-Rate entry, which has no source.
        mp->num_mixers = rate_used(2) ? 3 : rate_used(1) ? 2 : 1;
        break;
    }
    // The complex count is kept apart because the other templates overwrite num_mixers; coming
    // back to this template restores the number chosen before.
    case MIXERTEMPLATE_COMPLEX: mp->num_mixers = mp->num_complex_mixers; break;
    default: mp->num_mixers = 0; break;
    }
}

// ---- Graphs --------------------------------------------------------------------

s32 eval_mixer(s32 x, struct Mixer &m)
{
    if (SRC_IS_INVERTED(m.src))
        x = -x;
    // Scale is a percentage and offset is in percent, on a scale where 100 % is 10000: a curve
    // value of 10000 with scale 50 and offset 10 gives 5000 + 1000 = 6000. The product is formed
    // in 64 bits.
    const s64 y = static_cast<s64>(CURVE_Evaluate(x, &m.curve)) * m.scalar / 100 + m.offset * 100;
    return static_cast<s32>(std::clamp<s64>(y, -12500, 12500));
}

s32 graph_cb(s32 x, void *)
{
    return eval_mixer(x, *mp->cur_mixer);
}

// Marks the source's present position on the curve. There is one point, so any pos other than 0
// returns 0.
u8 graph_point_cb(s16 *x, s16 *y, u8 pos, void *)
{
    if (pos != 0)
        return 0;
    // Reads the source by its bare number because eval_mixer applies the inversion itself; passing
    // the inverted source would apply it twice. The clamp keeps the point on the x axis.
    const s32 v = std::clamp<s32>(MIXER_GetSourceVal(SRC_NUM(mp->cur_mixer->src), 0), -CHANNEL_VALUE_MAX,
                                  CHANNEL_VALUE_MAX);
    *x = static_cast<s16>(v);
    *y = static_cast<s16>(eval_mixer(v, *mp->cur_mixer));
    return 1;
}

// Works out what the channel would give if the edited mixers were already stored. It applies them
// to a private copy of the inputs, so the running mixer's values are not touched.
s32 bar_cb(void *)
{
    s32 values[NUM_SOURCES + 1];
    volatile s32 *inputs = MIXER_GetInputs();
    for (int i = 0; i < NUM_SOURCES; i++)
        values[i] = inputs[i];
    values[NUM_SOURCES] = 0;
    const unsigned ch = mp->channel;
    s32 orig = values[NUM_INPUTS + 1 + ch];
    for (Mixer &m : Model.mixers) {
        // The stored mixers of this channel are left out, since the edited ones take their place
        // in the loop below.
        if (m.src && m.dest != ch)
            MIXER_ApplyMixer(&m, values, &orig);
    }
    // Read again because the loop above passed orig by address to the mixers of other channels.
    orig = values[NUM_INPUTS + 1 + ch];
    for (int i = 0; i < mp->num_mixers && i < MAX_MIXERS; i++)
        MIXER_ApplyMixer(&mp->mixer[i], values, &orig);
    s32 v = values[NUM_INPUTS + 1 + ch];
    if (mp->limit)
        v = MIXER_ApplyLimits(ch, mp->limit, values, nullptr, APPLY_ALL);
    // Brings the result back within the bar's range, whatever the mixers and limits made of it.
    return std::clamp<s32>(v, -CHANNEL_VALUE_MAX, CHANNEL_VALUE_MAX);
}

// ---- Enabling ---------------------------------------------------------------------

bool source_enabled(const Row &row)
{
    // The three rates share one source, so it counts as long as any rate in use has a curve that
    // depends on it. A fixed curve ignores its input.
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR) {
        for (int i = 0; i < 3; i++) {
            if ((i == 0 || rate_used(i)) && CURVE_TYPE(&mp->mixer[i].curve) != CURVE_FIXED)
                return true;
        }
        return false;
    }
    return CURVE_TYPE(&mixer_of(row).curve) != CURVE_FIXED;
}

bool row_enabled(const Row &row)
{
    // The switch row stays enabled for an unused rate, since setting the switch is what turns that
    // rate on.
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR && row.mix > 0 && row.kind != K_SWITCH && !rate_used(row.mix))
        return false;
    if (row.kind == K_SRC)
        return source_enabled(row);
    // A rate row is reported as enabled even when linked; refresh_rows and row_cb test the link
    // for its selector separately, as its button must stay usable for unlinking.
    if (row.kind == K_CURVE || row.kind == K_RATE)
        return !is_linked(row.mix) || row.kind == K_RATE;
    return true;
}

// The row must exist, as row_at is dereferenced unchecked. A rate row has its selector in column
// 1, behind the button; a row without a selector, such as Trim, gives null.
guiTextSelect_t *value_widget(int absrow)
{
    guiObject_t *obj = GUI_GetScrollableObj(&gui->scrollable, absrow, row_at(absrow)->kind == K_RATE ? 1 : 0);
    return obj && obj->Type == TextSelect ? reinterpret_cast<guiTextSelect_t *>(obj) : nullptr;
}

// Each shown row gets its state again, after a change that may touch others.
void refresh_rows()
{
    for (int r = 0; r < num_rows(); r++) {
        const Row &row = *row_at(r);
        if (row.kind == K_RATE) {
            if (guiObject_t *b = GUI_GetScrollableObj(&gui->scrollable, r, 0)) {
                GUI_ButtonEnable(b, rate_used(row.mix));
                _GUI_Redraw(b);
            }
            if (guiTextSelect_t *sel = value_widget(r)) {
                GUI_TextSelectEnable(sel, rate_used(row.mix) && !is_linked(row.mix));
                _GUI_Redraw(&sel->header);
            }
        } else if (guiTextSelect_t *sel = value_widget(r)) {
            GUI_TextSelectEnable(sel, row_enabled(row));
            _GUI_Redraw(&sel->header);
        }
    }
}

// The framework only knows the list once the editor was left and shown again.
void save_pos()
{
    // When the selection is in the header the remembered row is left alone.
    guiObject_t *obj = GUI_GetSelected();
    if (num_rows() && obj && (obj->flags & OBJ_SCROLLABLE))
        body_selected = static_cast<u16>(GUI_ScrollableGetObjRowOffset(&gui->scrollable, obj));
}

void rebuild_body()
{
    // The row has to be saved before the rebuild, which removes the widget that is selected now.
    save_pos();
    MIXPAGE_ChangeTemplate(0);
    if (guiObject_t *obj = GUI_ShowScrollableRowOffset(&gui->scrollable, body_selected))
        GUI_SetSelected(obj);
}

// sync_mixers goes first: the row states and graphs depend on the sources, curves and counts it
// sets.
void changed()
{
    sync_mixers();
    refresh_rows();
    MIXPAGE_RedrawGraphs();
}

// ---- Values -----------------------------------------------------------------------

const char *number(int v)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d", v);
    return tempstring;
}

void open_reorder();

// Serves both drawing and stepping: it applies dir to the row's field and returns the resulting
// text. With dir 0 the other callbacks use it just to get the text.
const char *value_cb(guiObject_t *, int dir, void *data)
{
    const Row *row = row_at(PAGE_DataIndex(data));
    if (!row)
        return "";
    Mixer &m = mixer_of(*row);
    u8 moved = 0;
    const char *text = "";
    switch (row->kind) {
    case K_SRC: {
        if (!source_enabled(*row))
            return _tr("None");
        // Taken before the source changes, to find out below whether the Trim row has to appear or
        // vanish.
        const bool trim_before = MIXER_SourceHasTrim(mp->mixer[0].src) != 0;
        m.src = static_cast<u8>(INPUT_SelectSource(m.src, dir, &moved));
        text = INPUT_SourceName(tempstring, m.src);
        if (moved && mp->cur_template == MIXERTEMPLATE_COMPLEX &&
            trim_before != (MIXER_SourceHasTrim(mp->mixer[0].src) != 0)) {
            // The number of rows changes, so refreshing the existing ones is not enough and the
            // body is built anew. The name is then formatted again, as the rebuild may have used
            // tempstring.
            sync_mixers();
            rebuild_body();
            return INPUT_SourceName(tempstring, m.src);
        }
        break;
    }
    case K_SWITCH:
        m.sw = static_cast<u8>(INPUT_SelectSource(m.sw, dir, &moved));
        text = INPUT_SourceName(tempstring, m.sw);
        break;
    case K_CURVE:
    case K_RATE: {
        if (is_linked(row->mix))
            return _tr("Linked");
        const int type = GUI_TextSelectHelper(CURVE_TYPE(&m.curve), CURVE_NONE, CURVE_13POINT, static_cast<s8>(dir),
                                              1, 1, &moved);
        // The smoothing flag shares this field with the type and is carried over when the type
        // changes.
        m.curve.type = static_cast<CurveType>((m.curve.type & CURVE_SMOOTH) | static_cast<unsigned>(type));
        text = CURVE_GetName(tempstring, &m.curve);
        break;
    }
    case K_SCALE:
        m.scalar = static_cast<s8>(GUI_TextSelectHelper(m.scalar, -125, 125, static_cast<s8>(dir), 1, 5, &moved));
        text = number(m.scalar);
        break;
    case K_OFFSET:
        m.offset = static_cast<s8>(GUI_TextSelectHelper(m.offset, -125, 125, static_cast<s8>(dir), 1, 5, &moved));
        text = number(m.offset);
        break;
    case K_MUX: {
        const int mux = GUI_TextSelectHelper(MIXER_MUX(m), 0, MUX_LAST - 1, static_cast<s8>(dir), 1, 1, &moved);
        MIXER_SET_MUX(m, static_cast<unsigned>(mux));
        text = _tr(mux_names[mux]);
        break;
    }
    case K_NUMMIX: {
        // The lower limit is the number of the mixer shown, so it cannot be cut off: with mixer 3
        // on screen the count stops at 3.
        const int n = GUI_TextSelectHelper(mp->num_complex_mixers, cur_index() + 1, MAX_MIXERS,
                                           static_cast<s8>(dir), 1, 1, &moved);
        // A source of 0 marks an unused entry, so mixers newly counted in are given source 1.
        // Entries that still have a source from before keep it.
        for (int i = mp->num_complex_mixers; i < n; i++) {
            if (!mp->mixer[i].src)
                mp->mixer[i].src = 1;
        }
        mp->num_complex_mixers = static_cast<u8>(n);
        if (moved) {
            if (guiTextSelect_t *page = value_widget(1))
                _GUI_Redraw(&page->header);
        }
        text = number(n);
        break;
    }
    case K_PAGE: {
        const int n = GUI_TextSelectHelper(cur_index() + 1, 1, mp->num_mixers, static_cast<s8>(dir), 1, 1, &moved);
        if (moved) {
            mp->cur_mixer = &mp->mixer[n - 1];
            // The rows of this template follow cur_mixer, so a new page needs a new body. No mixer
            // field has changed, hence the return without a call to changed.
            rebuild_body();
        }
        return number(n);
    }
    default: return "";
    }
    if (moved)
        changed();
    return text;
}

void press_cb(guiObject_t *obj, void *data)
{
    const Row *row = row_at(PAGE_DataIndex(data));
    if (!row)
        return;
    Mixer &m = mixer_of(*row);
    switch (row->kind) {
    case K_SRC:
        // Inversion is a flag in the source byte, so it is toggled only when a source is set;
        // otherwise the value for none would stop being 0.
        if (m.src && source_enabled(*row))
            m.src ^= SRC_INVERTED;
        break;
    case K_SWITCH:
        // The same holds for switches, where rate_used would take an inverted 0 for a switch and
        // turn the rate on.
        if (m.sw)
            m.sw ^= SRC_INVERTED;
        break;
    case K_CURVE:
    case K_RATE:
        // Only curve types that come after CURVE_FIXED can be opened in the editor. A linked curve
        // cannot, because sync_mixers would overwrite the edit with the High-Rate curve.
        if (CURVE_TYPE(&m.curve) > CURVE_FIXED && !is_linked(row->mix)) {
            save_pos();
            mp->cur_mixer = &m;
            // Points into the mixers held here, so the curve editor works on this copy rather than
            // on the stored model.
            mp->edit.curveptr = &m.curve;
            PAGE_PushByID(PAGEID_EDITCURVE, 0);
        }
        return;
    case K_PAGE: open_reorder(); return;
    default: return;
    }
    _GUI_Redraw(obj);
    changed();
}

// Sets a source or switch directly from an input, where value_cb steps through the list. A
// disabled source row keeps its value and just returns its text.
const char *moved_cb(guiObject_t *obj, int src, int, void *data)
{
    const Row *row = row_at(PAGE_DataIndex(data));
    if (!row)
        return "";
    Mixer &m = mixer_of(*row);
    u8 &field = row->kind == K_SWITCH ? m.sw : m.src;
    if (row->kind == K_SRC && !source_enabled(*row))
        return value_cb(obj, 0, data);
    u8 moved = 0;
    field = static_cast<u8>(INPUT_SelectInput(field, src, &moved));
    if (moved)
        changed();
    return value_cb(obj, 0, data);
}

const char *label_cb(guiObject_t *, const void *data)
{
    const Row *row = row_at(PAGE_DataIndex(data));
    if (!row)
        return "";
    // The suffix tells the rates apart: "Scale" for the first mixer, "Scale1" and "Scale2" for the
    // others.
    if (row->kind == K_SCALE) {
        tfp_snprintf(tempstring, sizeof tempstring, _tr("Scale%s"), row->label);
        return tempstring;
    }
    if (row->kind == K_TRIM)
        return _tr(mp->cur_mixer->flags & MIXER_TRIM ? "Trim" : "No Trim");
    return _tr(row->label);
}

void rate_press_cb(guiObject_t *, const void *data)
{
    const Row *row = row_at(PAGE_DataIndex(data));
    if (!row || row->kind != K_RATE || !rate_used(row->mix))
        return;
    // Linking makes sync_mixers copy the High-Rate curve over this rate's own. Unlinking leaves
    // that copy in place as the starting point for separate edits.
    mp->link_curves ^= static_cast<u8>(1u << (row->mix - 1));
    changed();
}

void trim_press_cb(guiObject_t *obj, const void *)
{
    mp->cur_mixer->flags ^= MIXER_TRIM;
    _GUI_Redraw(obj);
    changed();
}

int two_lines_cb(int, void *)
{
    return 2;
}

// Makes the widgets of one row in slot relrow and returns how many of them can be selected: 2 for
// a rate row, 1 for the others, 0 when there is no such row or slot.
int row_cb(int absrow, int relrow, int y, void *)
{
    const Row *row = row_at(absrow);
    if (!row || relrow < 0 || relrow >= MIXTEMPL_VISIBLE_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    const u16 second = static_cast<u16>(y + Display.metrics.line_space);
    // The callbacks get the absolute row, because the same widget slot serves different rows as
    // the list scrolls.
    void *data = PAGE_IndexData(absrow);
    if (row->kind == K_TRIM) {
        GUI_CreateButtonPlateText(&gui->button[r], 0, top, 60, h, &Display.font[BUTTON_FONT], label_cb,
                                  trim_press_cb, data);
        return 1;
    }
    if (row->kind == K_RATE) {
        GUI_CreateButtonPlateText(&gui->button[r], 0, top, 60, h, &Display.font[BUTTON_FONT], label_cb,
                                  rate_press_cb, data);
        GUI_ButtonEnable(&gui->button[r].header, rate_used(row->mix));
    } else {
        GUI_CreateLabelBox(&gui->label[r], 0, top, 64, h, &Display.font[LABEL_FONT], label_cb, nullptr, data);
        if (row->kind == K_SWITCH && mp->cur_template == MIXERTEMPLATE_EXPO_DR)
            GUI_CreateRect(&gui->underline[r], 0, static_cast<u16>(top + h), 60, 1, &Display.font[DEFAULT_FONT]);
    }
    const bool sourced = row->kind == K_SRC || row->kind == K_SWITCH;
    const bool pressable = sourced || row->kind == K_CURVE || row->kind == K_RATE || row->kind == K_PAGE;
    GUI_CreateTextSourcePlate(&gui->value[r], 0, second, 60, h, &Display.font[TEXTSEL_FONT],
                              pressable ? press_cb : nullptr, value_cb, sourced ? moved_cb : nullptr, data);
    GUI_TextSelectEnable(&gui->value[r], row_enabled(*row) && (row->kind != K_RATE || !is_linked(row->mix)));
    return row->kind == K_RATE ? 2 : 1;
}

guiObject_t *obj_cb(int relrow, int col, void *)
{
    // The kind depends on the absolute row, so the scroll position is added first. The choice of
    // widget below must agree with what row_cb created.
    const int absrow = GUI_ScrollableCurrentRow(&gui->scrollable) + relrow;
    const Row *row = row_at(absrow);
    if (!row || relrow < 0 || relrow >= MIXTEMPL_VISIBLE_ROWS)
        return nullptr;
    const auto r = static_cast<std::size_t>(relrow);
    if (row->kind == K_TRIM || (row->kind == K_RATE && col == 0))
        return &gui->button[r].header;
    return &gui->value[r].header;
}

// Expo&DR: the graph shows the rate whose rows are selected.
void selection_cb(guiObject_t *obj)
{
    if (mp->cur_template != MIXERTEMPLATE_EXPO_DR || !obj || !(obj->flags & OBJ_SCROLLABLE))
        return;
    int absrow = -1;
    // The selected object carries no row number here, so it is compared with both columns of each
    // row. An object that matches none leaves the graph unchanged.
    for (int r = 0; r < num_rows() && absrow < 0; r++) {
        if (GUI_GetScrollableObj(&gui->scrollable, r, 0) == obj || GUI_GetScrollableObj(&gui->scrollable, r, 1) == obj)
            absrow = r;
    }
    if (absrow < 0)
        return;
    // Follows the order of expo_rows: row 4, Mid-Rate, shows mixer 1 and row 6, Switch2, shows
    // mixer 2.
    Mixer *shown = absrow >= 6 ? &mp->mixer[2] : absrow >= 3 ? &mp->mixer[1] : &mp->mixer[0];
    if (shown != mp->cur_mixer) {
        mp->cur_mixer = shown;
        MIXPAGE_RedrawGraphs();
    }
}

// ---- Mixer reorder ------------------------------------------------------------------

const char *reorder_text_cb(u8 entry)
{
    if (entry == REORDER_NEW_ENTRY)
        return _tr("New");
    tfp_snprintf(tempstring, sizeof tempstring, "%s %d", _tr("Mixer"), entry);
    return tempstring;
}

// The list holds old mixer numbers counted from 1 and ends at 0: {2, 1, 0} swaps the first two
// mixers and drops the rest. A null list changes nothing.
void reorder_return_cb(u8 *list)
{
    if (!list)
        return;
    // The new order is assembled apart, so no mixer is overwritten before it has been copied and a
    // refused list leaves the old mixers whole.
    Mixer mixers[MAX_MIXERS] = {};
    const int old_cur = cur_index() + 1;
    int cur = -1;
    int n = 0;
    for (; n < MAX_MIXERS && list[n]; n++) {
        if (list[n] == REORDER_NEW_ENTRY) {
            mixers[n].src = 1;
            mixers[n].dest = mp->channel;
        } else if (list[n] <= mp->num_mixers) {
            mixers[n] = mp->mixer[list[n] - 1];
        } else {
            tfp_printf("Mixer: reorder entry %d refused\n", list[n]);
            return;
        }
        // Follows the shown mixer to its new place; if it appears more than once, the first place
        // counts.
        if (list[n] == old_cur && cur < 0)
            cur = n;
    }
    if (n == 0)
        return;
    std::memcpy(mp->mixer, mixers, sizeof mp->mixer);
    // Entries past the new end are reset and left without a source, so raising the count later
    // does not bring back removed mixers.
    for (int i = n; i < MAX_MIXERS; i++)
    {
        MIXER_InitMixer(&mp->mixer[i], mp->channel);
        mp->mixer[i].src = 0;
    }
    mp->num_complex_mixers = static_cast<u8>(n);
    // If the shown mixer was dropped from the list, the last remaining one is shown.
    mp->cur_mixer = &mp->mixer[cur >= 0 ? cur : n - 1];
    sync_mixers();
}

void open_reorder()
{
    save_pos();
    PAGE_ShowReorderList(reorder_list, mp->num_mixers, static_cast<u8>(cur_index()), MAX_MIXERS, reorder_text_cb,
                         reorder_return_cb);
}

// ---- Header and buttons ---------------------------------------------------------

const char *template_cb(guiObject_t *, int dir, void *)
{
    // The cyclic templates come after the complex one, so a lower last value is enough to keep
    // them out of the choice for other model types.
    const int last = Model.type == MODELTYPE_HELI ? MIXERTEMPLATE_CYC3 : MIXERTEMPLATE_COMPLEX;
    u8 moved = 0;
    const int t = GUI_TextSelectHelper(mp->cur_template, MIXERTEMPLATE_NONE, last, static_cast<s8>(dir), 1, 1,
                                       &moved);
    if (moved) {
        mp->cur_template = static_cast<TemplateType>(t);
        // The row tables differ between templates, so the old row number would mean something
        // else. The header is kept in the rebuild because this very selector is part of it.
        body_selected = 0;
        MIXPAGE_ChangeTemplate(0);
    }
    // Read from mp again instead of using t, since MIXPAGE_ChangeTemplate can reset a cyclic
    // template to none.
    return MIXER_TemplateName(mp->cur_template);
}

// Saves and leaves the page, whereas a long ENTER saves and stays.
void save_cb(guiObject_t *, const void *)
{
    PAGE_SaveMixerSetup(mp);
    PAGE_Pop();
}

unsigned action_cb(u32 buttons, unsigned flags, void *data)
{
    if (MIXPAGE_SaveOnLongEnter(buttons, flags, nullptr))
        return 1;
    return default_button_action_cb(buttons, flags, data);
}

}  // namespace

// Relies on num_mixers being up to date, so sync_mixers must have run since the last edit.
void PAGE_SaveMixerSetup(struct mixer_page *page)
{
    MIXER_SetTemplate(page->channel, page->cur_template);
    MIXER_SetMixers(page->mixer, page->num_mixers);
    MUSIC_Play(MUSIC_SAVING);
}

// Returns true when it has used up the event, so the caller passes it no further. A short ENTER
// press and its release return false and reach the default handling.
bool MIXPAGE_SaveOnLongEnter(u32 buttons, unsigned flags, void (*prepare)())
{
    if (!(buttons & BUTTON_Bit(BUT_ENTER)))
        return false;
    if (flags & BUTTON_LONGPRESS) {
        // Held on, the long press repeats: one save is enough.
        if (swallow_enter_release)
            return true;
        // The selected selector saw the press but will not see the
        // release: left armed, its next step would act as a press.
        guiObject_t *obj = GUI_GetSelected();
        if (obj && obj->Type == TextSelect)
            reinterpret_cast<guiTextSelect_t *>(obj)->state = 0;
        // Gives the caller a chance to bring the mixers up to date before they are stored; this
        // page passes null.
        if (prepare)
            prepare();
        PAGE_SaveMixerSetup(mp);
        swallow_enter_release = true;
        return true;
    }
    if ((flags & BUTTON_RELEASE) && swallow_enter_release) {
        swallow_enter_release = false;
        return true;
    }
    return false;
}

void MIXPAGE_EditChannel(int ch)
{
    if (ch < 0 || ch >= NUM_CHANNELS) {
        tfp_printf("Mixer: channel %d cannot be edited\n", ch + 1);
        return;
    }
    body_selected = 0;
    mp->cur_template = MIXER_GetTemplate(ch);
    mp->limit = MIXER_GetLimit(ch);
    mp->channel = static_cast<u8>(ch);
    // Remains 1 for a channel without a template or without stored mixers, so the complex template
    // always has one mixer to show.
    mp->num_complex_mixers = 1;
    // Clears every entry, not just those about to be loaded, so nothing of a channel edited
    // earlier is left behind. Source 0 marks them as unused.
    for (Mixer &m : mp->mixer) {
        m = Mixer{};
        MIXER_InitMixer(&m, static_cast<unsigned>(ch));
        m.src = 0;
    }
    if (mp->cur_template != MIXERTEMPLATE_NONE) {
        const int n = MIXER_GetMixers(ch, mp->mixer, MAX_MIXERS);
        if (n > 0)
            mp->num_complex_mixers = static_cast<u8>(n);
    }
    // Starts with both rates linked; a bit is cleared below when that rate's curve differs from
    // the High-Rate one. With a single mixer both stay linked.
    mp->link_curves = 3;
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR && mp->num_complex_mixers > 1) {
        if (std::memcmp(&mp->mixer[1].curve, &mp->mixer[0].curve, sizeof(Curve)) != 0)
            mp->link_curves &= static_cast<u8>(~1u);
        if (std::memcmp(&mp->mixer[2].curve, &mp->mixer[0].curve, sizeof(Curve)) != 0)
            mp->link_curves &= static_cast<u8>(~2u);
    }
    mp->cur_mixer = &mp->mixer[0];
    // Set before the push because PAGE_MixTemplateInit reads it to choose the first selection.
    fresh_open = true;
    PAGE_PushByID(PAGEID_MIXTEMPL, 0);
}

// Rebuilds the page for the current template. With show_header it starts from an empty page;
// without it, just the body from firstObj onwards is replaced and the header widgets survive.
void MIXPAGE_ChangeTemplate(int show_header)
{
    // Only the complex template may show a mixer other than the first, and only one within its
    // count; in any other case the pointer goes back to the first.
    if (mp->cur_template != MIXERTEMPLATE_COMPLEX || !mp->cur_mixer || cur_index() < 0 ||
        cur_index() >= mp->num_complex_mixers)
        mp->cur_mixer = &mp->mixer[0];
    if (Model.type == MODELTYPE_PLANE && is_cyclic(mp->cur_template))
        mp->cur_template = MIXERTEMPLATE_NONE;
    sync_mixers();
    const u16 top = Display.metrics.header_height;
    if (show_header) {
        PAGE_RemoveAllObjects();
        PAGE_SetActionCB(action_cb);
        GUI_CreateLabelBox(&gui->chan, 0, 0, 40, top, &Display.font[TITLE_FONT], MIXPAGE_ChanNameProtoCB, nullptr,
                           PAGE_IndexData(mp->channel));
        GUI_CreateTextSelectPlate(&gui->tmpl, 40, 0, 50, Display.metrics.header_widget_height,
                                  &Display.font[TEXTSEL_FONT], nullptr, template_cb, nullptr);
        GUI_CreateButtonPlateText(&gui->save, 90, 0, 38, Display.metrics.header_widget_height,
                                  &Display.font[BUTTON_FONT], nullptr, save_cb, _tr("Save"));
        mp->firstObj = nullptr;
    } else if (mp->firstObj) {
        // The list is detached from the page before its widgets are removed, so the page is not
        // left holding a list that is gone.
        PAGE_SetScrollable(nullptr, nullptr);
        GUI_RemoveHierObjects(mp->firstObj);
        mp->firstObj = nullptr;
    }
    // Drops a selection_cb left by Expo&DR before new objects are created; it is set again at the
    // end for that template alone.
    GUI_SelectionNotify(nullptr);
    PAGE_SetScrollable(nullptr, nullptr);
    const int rows = num_rows();
    if (!rows)
        return;
    // Rows of two lines are told to the list as such, so that a row whose
    // value line falls below the screen does not count as shown.
    mp->firstObj = GUI_CreateScrollable(&gui->scrollable, 0, top, 64, static_cast<u16>(LCD_HEIGHT - top),
                                        Display.metrics.line_space, static_cast<u8>(rows), row_cb, obj_cb,
                                        two_lines_cb, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &body_selected);
    if (mp->cur_template == MIXERTEMPLATE_COMPLEX)
        GUI_CreateBarGraph(&gui->bar, 70, 15, 5, 48, -CHANNEL_VALUE_MAX, CHANNEL_VALUE_MAX, BAR_VERTICAL, bar_cb,
                           nullptr);
    GUI_CreateXYGraph(&gui->graph, 77, 16, 48, 48, -CHANNEL_VALUE_MAX, -GRAPH_Y_MAX, CHANNEL_VALUE_MAX, GRAPH_Y_MAX,
                      0, 0, graph_cb, graph_point_cb, nullptr, nullptr);
    if (mp->cur_template == MIXERTEMPLATE_EXPO_DR)
        GUI_SelectionNotify(selection_cb);
}

// Without rows there is no graph to redraw, and the bar is made only for the complex template, so
// both are tested first.
void MIXPAGE_RedrawGraphs()
{
    if (!num_rows())
        return;
    _GUI_Redraw(&gui->graph.header);
    if (mp->cur_template == MIXERTEMPLATE_COMPLEX)
        _GUI_Redraw(&gui->bar.header);
}

void PAGE_MixTemplateInit(int)
{
    // A flag left from an earlier visit would otherwise swallow the first ENTER release of this
    // one.
    swallow_enter_release = false;
    PAGE_SetModal(0);
    if (!mp->cur_mixer)
        mp->cur_mixer = &mp->mixer[0];
    MIXER_GetCachedInputs(mp->raw, 0);
    MIXPAGE_ChangeTemplate(1);
    if (fresh_open) {
        fresh_open = false;
        // On a first opening the list is detached and the template selector gets the selection. On
        // a return these steps are skipped, so the list stays attached with its remembered row.
        PAGE_SetScrollable(nullptr, nullptr);
        GUI_SetSelected(&gui->tmpl.header);
    }
}

void PAGE_MixTemplateEvent()
{
    // The graphs depend on live inputs as well as on edits, so they are also redrawn when the
    // cached inputs are reported as changed.
    if (MIXER_GetCachedInputs(mp->raw, 100))
        MIXPAGE_RedrawGraphs();
}

// Clears the state kept outside mp, which loading another channel does not fully reset.
void MIXTEMPL_Reset()
{
    body_selected = 0;
    swallow_enter_release = false;
    fresh_open = false;
    std::memset(reorder_list, 0, sizeof reorder_list);
}
