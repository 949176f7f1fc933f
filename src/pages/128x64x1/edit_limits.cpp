// The limits editor of one output channel: changes reach the model at once;
// "Revert" puts back what the channel had when the page opened.
#include <cstdint>
#include <cstdlib>

#include "config/display.h"
#include "config/language.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/mixer_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct editlimit_obj *const gui = &gui_objs.u.editlimit;

struct LimitState {
    struct Limit origin_limit;  // for "Revert"
    u8 channel;
    // Kept here and not in the page objects, so that the place in the list outlasts the rebuild
    // done by Revert.
    u16 selected;
};
LimitState ls;

// The order is both the order on the screen and the index into row_names, so the two change
// together.
enum LimitRow : int {
    ROW_REVERSE,
    ROW_FAILSAFE,
    ROW_SAFETY,
    ROW_SAFEVAL,
    ROW_MIN,
    ROW_MAX,
    ROW_SCALE_NEG,
    ROW_SCALE_POS,
    ROW_SUBTRIM,
    ROW_SPEED,
};
static_assert(ROW_SPEED + 1 == LIMIT_ROWS);

// A reference into the model, so writes through it take effect at once. ls.channel was
// range-checked when the page opened.
struct Limit &limit()
{
    return Model.limits[ls.channel];
}

// The text lives in the shared tempstring and holds until the next use of that buffer.
const char *number(int v)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d", v);
    return tempstring;
}

// Moves by 1 for a press and by 5 for a long press, held between min and max.
int step(int value, int min, int max, int dir, u8 *changed = nullptr)
{
    return GUI_TextSelectHelper(value, min, max, static_cast<s8>(dir), 1, 5, changed);
}

// May be null when the list has no object for the row at the moment, so callers test it before
// use.
guiObject_t *row_obj(int row)
{
    return GUI_GetScrollableObj(&gui->scrollable, row, 0);
}

void redraw_row(int row)
{
    if (guiObject_t *obj = row_obj(row))
        _GUI_Redraw(obj);
}

void update_safety_row()
{
    // The list's objects are the headers of gui->value, as obj_cb returns them, which is what
    // makes the cast valid.
    if (guiObject_t *obj = row_obj(ROW_SAFEVAL))
        GUI_TextSelectEnable(reinterpret_cast<guiTextSelect_t *>(obj), limit().safetysw != 0);
}

const char *value_cb(guiObject_t *, int dir, void *data)
{
    struct Limit &l = limit();
    switch (PAGE_DataIndex(data)) {
    case ROW_REVERSE:
        // The direction sets the state and does not toggle it: right gives Reversed, left gives
        // Normal, and repeating either changes nothing. The title is redrawn only on a real
        // change.
        if (dir > 0 && !(l.flags & CH_REVERSE)) {
            l.flags |= CH_REVERSE;
            _GUI_Redraw(&gui->title.header);
        } else if (dir < 0 && (l.flags & CH_REVERSE)) {
            l.flags &= static_cast<u8>(~CH_REVERSE);
            _GUI_Redraw(&gui->title.header);
        }
        return _tr(l.flags & CH_REVERSE ? "Reversed" : "Normal");
    case ROW_FAILSAFE:
        // While fail-safe is off the arrows do not touch the stored value; press_cb switches it on
        // and off.
        if (!(l.flags & CH_FAILSAFE_EN))
            return _tr("Off");
        l.failsafe = static_cast<s8>(step(l.failsafe, -125, 125, dir));
        return number(l.failsafe);
    case ROW_SAFETY: {
        u8 changed = 0;
        l.safetysw = static_cast<u8>(INPUT_SelectSource(l.safetysw, dir, &changed));
        if (changed) {
            // Without a source the value goes back to 0, so a source chosen later with the arrows
            // does not inherit the old one.
            if (!l.safetysw)
                l.safetyval = 0;
            update_safety_row();
            redraw_row(ROW_SAFEVAL);
        }
        return INPUT_SourceName(tempstring, l.safetysw);
    }
    case ROW_SAFEVAL:
        if (!l.safetysw)
            return "0";
        l.safetyval = static_cast<s16>(step(l.safetyval, -150, 150, dir));
        return number(l.safetyval);
    // The minimum is stored as a positive amount and shown negated: 100 reads -100, and one step
    // up gives -99, stored as 99. The range down to -250 keeps it within a u8.
    case ROW_MIN: l.min = static_cast<u8>(-step(-int{l.min}, -250, 0, dir)); return number(-int{l.min});
    case ROW_MAX: l.max = static_cast<u8>(step(l.max, 0, 250, dir)); return number(l.max);
    case ROW_SCALE_NEG: {
        // A stored 0 means "same as Scale+", so Scale+ is what is shown. With Scale+ at 100, one
        // step down stores 99 and one step up again stores 0.
        const int shown = l.servoscale_neg ? l.servoscale_neg : l.servoscale;
        const int v = step(shown, 1, 250, dir);
        // Equal to Scale+ it follows Scale+ again.
        l.servoscale_neg = static_cast<u8>(v == l.servoscale ? 0 : v);
        return number(v);
    }
    case ROW_SCALE_POS: {
        u8 changed = 0;
        l.servoscale = static_cast<u8>(step(l.servoscale, 1, 250, dir, &changed));
        // A Scale- that follows Scale+ shows this value too, so its row has to be redrawn; one
        // with its own value is unaffected.
        if (changed && !l.servoscale_neg)
            redraw_row(ROW_SCALE_NEG);
        return number(l.servoscale);
    }
    case ROW_SUBTRIM: {
        l.subtrim = static_cast<s16>(step(l.subtrim, -500, 500, dir));
        // Stored in tenths: -5 reads -0.5. The sign is printed apart because -5 / 10 is 0 and
        // would lose it.
        const int mag = std::abs(l.subtrim);
        tfp_snprintf(tempstring, sizeof tempstring, "%s%d.%d", l.subtrim < 0 ? "-" : "", mag / 10, mag % 10);
        return tempstring;
    }
    // ROW_SPEED is the one row left for the default.
    default: l.speed = static_cast<u8>(step(l.speed, 0, 250, dir)); return number(l.speed);
    }
}

void press_cb(guiObject_t *obj, void *data)
{
    struct Limit &l = limit();
    switch (PAGE_DataIndex(data)) {
    case ROW_REVERSE:
        l.flags ^= CH_REVERSE;
        _GUI_Redraw(&gui->title.header);
        break;
    case ROW_FAILSAFE: l.flags ^= CH_FAILSAFE_EN; break;
    case ROW_SAFETY:
        // With no source there is nothing to invert: the flag alone would make safetysw nonzero,
        // and the tests for "no source" would fail.
        if (l.safetysw)
            l.safetysw ^= SRC_INVERTED;
        break;
    default: return;
    }
    _GUI_Redraw(obj);
}

const char *safety_moved_cb(guiObject_t *obj, int src, int, void *data)
{
    u8 changed = 0;
    limit().safetysw = static_cast<u8>(INPUT_SelectInput(limit().safetysw, src, &changed));
    if (changed) {
        update_safety_row();
        redraw_row(ROW_SAFEVAL);
    }
    // Direction 0 asks value_cb for the row's text without taking a step.
    return value_cb(obj, 0, data);
}

// Scale- and Scale+ are built from one translated text.
constexpr const char *row_names[LIMIT_ROWS] = {"Reverse",   "Fail-safe", "Safety", "Safe Val", "Min Limit",
                                               "Max Limit", nullptr,     nullptr,  "Subtrim",  "Speed"};

const char *label_text(int row)
{
    // The two Scale rows have a null name and are put together below.
    if (row_names[row])
        return _tr(row_names[row]);
    tfp_snprintf(tempstring, sizeof tempstring, _tr("Scale%s"), row == ROW_SCALE_NEG ? "-" : "+");
    return tempstring;
}

const char *label_cb(guiObject_t *, const void *data)
{
    return label_text(PAGE_DataIndex(data));
}

// absrow chooses the limit, relrow the widget that shows it. Widgets are reused as the list
// scrolls, so each row carries absrow as its data.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (absrow < 0 || absrow >= LIMIT_ROWS || relrow < 0 || relrow >= LIMIT_VISIBLE_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *data = PAGE_IndexData(absrow);
    GUI_CreateLabelBox(&gui->label[r], 0, top, 63, h, &Display.font[LABEL_FONT], label_cb, nullptr, data);
    const bool pressable = absrow == ROW_REVERSE || absrow == ROW_FAILSAFE || absrow == ROW_SAFETY;
    GUI_CreateTextSourcePlate(&gui->value[r], 63, top, 60, h, &Display.font[TEXTSEL_FONT],
                              pressable ? press_cb : nullptr, value_cb,
                              absrow == ROW_SAFETY ? safety_moved_cb : nullptr, data);
    // A row built on scrolling needs its enabled state set here, as update_safety_row() reaches
    // only a row that already has an object.
    if (absrow == ROW_SAFEVAL)
        GUI_TextSelectEnable(&gui->value[r], limit().safetysw != 0);
    return 1;
}

guiObject_t *obj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= LIMIT_VISIBLE_ROWS)
        return nullptr;
    return &gui->value[static_cast<std::size_t>(relrow)].header;
}

void build();

void revert_cb(guiObject_t *, const void *)
{
    limit() = ls.origin_limit;
    // Saved while the list still exists, since build() removes every object before it creates the
    // list again.
    PAGE_SaveCurrentPos();
    build();
}

// Shared by opening and Revert. It leaves origin_limit alone, so a second Revert still returns to
// the state at opening.
void build()
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    const u16 top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui->title, 0, 0, 62, top, &Display.font[TITLE_FONT], MIXPAGE_ChanNameProtoCB, nullptr,
                       PAGE_IndexData(ls.channel));
    GUI_CreateButtonPlateText(&gui->revert, 66, 0, 54, top, &Display.font[BUTTON_FONT], nullptr, revert_cb,
                              _tr("Revert"));
    GUI_CreateScrollable(&gui->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(LCD_HEIGHT - top),
                         Display.metrics.line_space, LIMIT_ROWS, row_cb, obj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &ls.selected);
}

}  // namespace

void PAGE_EditLimitsInit(int ch)
{
    if (ch < 0 || ch >= NUM_OUT_CHANNELS) {
        // Only outputs have limits; a bad channel count may point past them.
        tfp_printf("Limits: channel %d has no limits\n", ch + 1);
        PAGE_SetModal(0);
        PAGE_RemoveAllObjects();
        PAGE_ShowHeader(_tr("Mixer"));
        return;
    }
    ls = LimitState{};
    ls.channel = static_cast<u8>(ch);
    // Taken before the rows are built, because their callbacks write straight to the model.
    ls.origin_limit = Model.limits[ch];
    build();
}

void LIMITPAGE_Reset()
{
    ls = LimitState{};
}
