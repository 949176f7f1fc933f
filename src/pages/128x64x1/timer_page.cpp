/*
 * Runs two pages on the model's timers: a list that edits one timer at a time, and a form that
 * sets or adds to a permanent timer's time. The list's row callback makes the widgets, whose value
 * callbacks write straight into Model.timer and reset the timer when its type, a source or its
 * start time changes. The form works on page storage instead: unit and number compose a time,
 * pressing the set/add field works out the new value, and leaving the page stores it.
 * PAGE_SetTimerExit() therefore depends on the state PAGE_SetTimerInit() has set up.
 */
#include "pages/128x64x1/timer_page.h"

#include <algorithm>
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "inputs.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "std_mixer.h"
#include "target.h"
#include "tfp_printf.h"
#include "timer.h"
#include "util.h"

namespace {

struct timer_obj *const gui = &gui_objs.u.timer;
struct settimer_obj *const sgui = &gui_objs.u.settimer;
struct timer_page *const tp = &pagemem.u.timer_page;

// Where the timers list stood when it was left.
u16 current_selected;

// A source byte holds the number in its low seven bits and the inversion in the top one: 0x85 is
// source 5 inverted. Number 0 means no source, whatever the top bit says.
constexpr u8 SRC_INVERT = 0x80;
constexpr u8 SRC_MASK = 0x7f;
constexpr int START_MAX_S = 5940;  // 99 minutes
constexpr u32 START_STEP_S = 5;
constexpr u32 START_LONGSTEP_S = 30;
constexpr s32 SET_MAX_MS = 360000000;  // 100 hours; anything above becomes 0

constexpr u16 LABEL_X = 0;
constexpr u16 LABEL_W = 57;
constexpr u16 SELECT_X = 58;
constexpr u16 SELECT_W = 65;
constexpr u16 BUTTON_X = 61;
constexpr u16 BUTTON_W = 59;

constexpr u16 VALUE_X = 75;
constexpr u16 VALUE_W = 53;
constexpr u16 UNIT_SELECT_W = 55;
constexpr u16 NUMBER_W = 24;

// The timer number travels through the GUI as the widgets' data pointer: data_of() packs it and
// this unpacks it, so the list's callbacks serve whichever timer the row was built for.
u8 timer_of(const void *data)
{
    return static_cast<u8>(PAGE_DataIndex(data));
}

void *data_of(int timer)
{
    return PAGE_IndexData(timer);
}

bool standard_mode()
{
    return Model.mixer_mode == MIXER_STANDARD;
}

bool proportional(int type)
{
    return type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP;
}

bool countdown(int type)
{
    return type == TIMER_COUNTDOWN || type == TIMER_COUNTDOWN_PROP;
}

// The y of line `line` (0-based) of a timer shown at `top`.
u16 line_y(int top, int line)
{
    return static_cast<u16>(top + line * Display.metrics.line_space);
}

// ---- Timers ---------------------------------------------------------------------

// Shows what applies to the type; hidden fields cannot be selected.
void update_fields(u8 timer)
{
    const int type = Model.timer[timer].type;
    const bool perm = type == TIMER_PERMANENT;
    const bool std = standard_mode();
    // The reset line has two forms: a button with the time for a permanent timer, and a reset
    // source for the others, which have neither in standard mode. The conditions keep resetsrc and
    // resetperm from showing together.
    GUI_SetHidden(&gui->resetlbl.header, !perm && std);
    GUI_SetHidden(&gui->resetsrc.header, perm || std);
    GUI_SetHidden(&gui->resetperm.header, !perm);
    GUI_SetHidden(&gui->startlbl.header, !countdown(type));
    GUI_SetHidden(&gui->start.header, !countdown(type));
    GUI_SetHidden(&gui->setperm.header, !perm);
    // The text of these two labels depends on the type, so they are drawn again even where their
    // visibility stays the same.
    _GUI_Redraw(&gui->switchlbl.header);
    _GUI_Redraw(&gui->resetlbl.header);
}

const char *name_cb(guiObject_t *, const void *data)
{
    return TIMER_Name(tempstring, timer_of(data));
}

const char *type_cb(guiObject_t *, int dir, void *data)
{
    const u8 timer = timer_of(data);
    Timer &t = Model.timer[timer];
    const int old = t.type;
    int type = old;
    // The list goes round to the right only.
    if (dir > 0 && type >= int{TIMER_PERMANENT})
        type = TIMER_STOPWATCH;
    else
        type = GUI_TextSelectHelper(type, TIMER_STOPWATCH, TIMER_PERMANENT, static_cast<s8>(dir), 1, 1, nullptr);
    // Both calls get just the timer's number, and update_fields() reads the type from the model,
    // so the new type has to be stored first. With an unchanged type the timer is not reset.
    if (type != old) {
        t.type = static_cast<TimerType>(type);
        TIMER_Reset(timer);
        update_fields(timer);
    }
    return TIMER_TypeName(t.type);
}

const char *switch_label_cb(guiObject_t *, const void *data)
{
    return proportional(Model.timer[timer_of(data)].type) ? _tr("Control") : _tr("Switch");
}

const char *reset_label_cb(guiObject_t *, const void *data)
{
    return Model.timer[timer_of(data)].type == TIMER_PERMANENT ? _tr("Reset") : _tr("Reset sw");
}

// A standard helicopter's timers run on the throttle channel or on nothing.
bool throttle_only()
{
    return standard_mode() && Model.type == MODELTYPE_HELI;
}

// Where only the throttle is allowed there are two choices: stepping right gives the throttle
// channel, left gives no source, and a dir of 0 keeps the present number.
u8 step_source(u8 src, int dir)
{
    if (!throttle_only())
        return static_cast<u8>(INPUT_SelectSource(src, dir, nullptr));
    // Channels are numbered after the inputs, and 0 is taken by "no source", hence the + 1: a
    // throttle at channel index 2 becomes source NUM_INPUTS + 3.
    const u8 throttle = static_cast<u8>(mapped_std_channels.throttle + NUM_INPUTS + 1);
    const u8 base = dir > 0 ? throttle : dir < 0 ? 0 : static_cast<u8>(src & SRC_MASK);
    // The inversion is carried over, so stepping right on an inverted throttle source yields the
    // same byte and the timer is not reset.
    return static_cast<u8>(base | (src & SRC_INVERT));
}

// Any change of a source starts the timer afresh.
void set_source(u8 timer, u8 *field, u8 src)
{
    // The callbacks come here even when the choice stayed as it was; returning early keeps that
    // from resetting the timer.
    if (src == *field)
        return;
    *field = src;
    TIMER_Reset(timer);
}

const char *source_text(u8 src)
{
    return INPUT_SourceName(tempstring, src);
}

const char *src_cb(guiObject_t *, int dir, void *data)
{
    const u8 timer = timer_of(data);
    set_source(timer, &Model.timer[timer].src, step_source(Model.timer[timer].src, dir));
    return source_text(Model.timer[timer].src);
}

const char *resetsrc_cb(guiObject_t *, int dir, void *data)
{
    const u8 timer = timer_of(data);
    set_source(timer, &Model.timer[timer].resetsrc, step_source(Model.timer[timer].resetsrc, dir));
    return source_text(Model.timer[timer].resetsrc);
}

// Pressing a source that is set inverts it.
void toggle_inverted(guiObject_t *obj, u8 timer, u8 *field)
{
    if (!(*field & SRC_MASK))
        return;
    // The XOR flips just the top bit: 0x05 becomes 0x85, and the next press brings 0x05 back. As
    // the byte differs each time, set_source() also resets the timer.
    set_source(timer, field, static_cast<u8>(*field ^ SRC_INVERT));
    _GUI_Redraw(obj);
}

void src_press_cb(guiObject_t *obj, void *data)
{
    const u8 timer = timer_of(data);
    toggle_inverted(obj, timer, &Model.timer[timer].src);
}

void resetsrc_press_cb(guiObject_t *obj, void *data)
{
    const u8 timer = timer_of(data);
    toggle_inverted(obj, timer, &Model.timer[timer].resetsrc);
}

// Moving an input chooses it; not where only the throttle channel may be.
u8 moved_source(u8 src, int source)
{
    // Handing back the same source makes set_source() do nothing, so the timer is not reset
    // either.
    if (throttle_only())
        return src;
    return static_cast<u8>(INPUT_SelectInput(src, source, nullptr));
}

const char *src_input_cb(guiObject_t *, int source, int, void *data)
{
    const u8 timer = timer_of(data);
    set_source(timer, &Model.timer[timer].src, moved_source(Model.timer[timer].src, source));
    return source_text(Model.timer[timer].src);
}

const char *resetsrc_input_cb(guiObject_t *, int source, int, void *data)
{
    const u8 timer = timer_of(data);
    set_source(timer, &Model.timer[timer].resetsrc, moved_source(Model.timer[timer].resetsrc, source));
    return source_text(Model.timer[timer].resetsrc);
}

const char *start_cb(guiObject_t *, int dir, void *data)
{
    const u8 timer = timer_of(data);
    Timer &t = Model.timer[timer];
    u8 changed = 0;
    t.timer = static_cast<u16>(
        GUI_TextSelectHelper(t.timer, 0, START_MAX_S, static_cast<s8>(dir), START_STEP_S, START_LONGSTEP_S, &changed));
    if (changed)
        TIMER_Reset(timer);
    // The start time is kept in seconds and shown from milliseconds: 90 gives 90000. The largest,
    // 5940, gives 5940000, well inside an s32.
    return TIMER_SetString(tempstring, static_cast<s32>(t.timer) * 1000);
}

const char *perm_time_cb(guiObject_t *, const void *data)
{
    return TIMER_SetString(tempstring, TIMER_GetValue(timer_of(data)));
}

void reset_perm_cb(guiObject_t *obj, const void *data)
{
    PAGE_ShowResetPermTimerDialog(obj, timer_of(data));
}

const char *set_to_cb(guiObject_t *, const void *)
{
    return _tr("Set to");
}

void open_set_page_cb(guiObject_t *, const void *data)
{
    PAGE_SaveCurrentPos();
    PAGE_PushByID(PAGEID_SETTIMER, static_cast<s8>(timer_of(data)));
}

guiObject_t *label(guiLabel_t *l, u16 y, strCb_t cb, const void *data)
{
    return GUI_CreateLabelBox(l, LABEL_X, y, LABEL_W, Display.metrics.line_height, &Display.font[LABEL_FONT], cb,
                              nullptr, data);
}

guiObject_t *selector(guiTextSelect_t *s, u16 y, textSelectCallback press, textValueCallback value,
                      textInputCallback input, void *data)
{
    return GUI_CreateTextSourcePlate(s, SELECT_X, y, SELECT_W, Display.metrics.line_height,
                                     &Display.font[TEXTSEL_FONT], press, value, input, data);
}

guiObject_t *button(guiButton_t *b, u16 y, strCb_t text, buttonCb_t press, const void *data)
{
    return GUI_CreateButtonPlateText(b, BUTTON_X, y, BUTTON_W, Display.metrics.line_height,
                                     &Display.font[BUTTON_FONT], text, press, data);
}

// One timer: all of its fields, those that do not apply hidden.
int row_cb(int absrow, int relrow, int y, void *)
{
    // One timer fills the list; the widgets are there for one.
    if (relrow != 0 || absrow < 0 || absrow >= NUM_TIMERS)
        return 0;
    // The widgets are all created first and update_fields() then hides what the type does not use,
    // so a later change of type only has to flip visibility instead of building the row again.
    void *data = data_of(absrow);
    label(&gui->name, line_y(y, 0), name_cb, data);
    selector(&gui->type, line_y(y, 0), nullptr, type_cb, nullptr, data);
    label(&gui->switchlbl, line_y(y, 1), switch_label_cb, data);
    selector(&gui->src, line_y(y, 1), src_press_cb, src_cb, src_input_cb, data);
    label(&gui->resetlbl, line_y(y, 2), reset_label_cb, data);
    selector(&gui->resetsrc, line_y(y, 2), resetsrc_press_cb, resetsrc_cb, resetsrc_input_cb, data);
    button(&gui->resetperm, line_y(y, 2), perm_time_cb, reset_perm_cb, data);
    label(&gui->startlbl, line_y(y, 3), [](guiObject_t *, const void *) { return _tr("Start"); }, data);
    selector(&gui->start, line_y(y, 3), nullptr, start_cb, nullptr, data);
    button(&gui->setperm, line_y(y, standard_mode() ? 4 : 3), set_to_cb, open_set_page_cb, data);
    update_fields(static_cast<u8>(absrow));
    // Counts the fields that are selectable and not hidden. For a countdown outside standard mode
    // these can be type, src, resetsrc and start, so 4; for a stopwatch in standard mode type and
    // src, so 2.
    int selectable = 0;
    for (guiObject_t *obj : {&gui->type.header, &gui->src.header, &gui->resetsrc.header, &gui->resetperm.header,
                             &gui->start.header, &gui->setperm.header})
        selectable += GUI_IsSelectable(obj) && !GUI_IsHidden(obj);
    return selectable;
}

guiObject_t *getobj_cb(int relrow, int col, void *)
{
    if (relrow != 0)
        return nullptr;
    // These are the fields row_cb() counts, in screen order. The two lists must change together,
    // or the count and the columns no longer match.
    guiObject_t *const fields[] = {&gui->type.header,      &gui->src.header,   &gui->resetsrc.header,
                                   &gui->resetperm.header, &gui->start.header, &gui->setperm.header};
    int n = 0;
    for (guiObject_t *obj : fields) {
        if (GUI_IsHidden(obj))
            continue;
        // The column counts visible fields only. A permanent timer shows type, src, resetperm and
        // setperm, so column 2 passes over the hidden resetsrc and gives resetperm. A column past
        // the last visible field gives null.
        if (n++ == col)
            return obj;
    }
    return nullptr;
}

// ---- Set permanent timer -------------------------------------------------------------

// By SetTimerUnit.
constexpr s32 UNIT_MS[] = {1000, 60000, 3600000};
constexpr const char *UNIT_NAMES[] = {"Second", "Minute", "Hour"};

// Each unit has a byte of its own, so going on to the minutes leaves the hours already chosen in
// place.
u8 *unit_field()
{
    switch (tp->unit) {
    case SETTIMER_SECOND: return &tp->seconds;
    case SETTIMER_MINUTE: return &tp->minutes;
    default: return &tp->hours;
    }
}

// The largest choice, 99:59:59, is 359999000 ms: it fits an s32 and stays below SET_MAX_MS.
s32 composed_ms()
{
    return tp->hours * UNIT_MS[SETTIMER_HOUR] + tp->minutes * UNIT_MS[SETTIMER_MINUTE] +
           tp->seconds * UNIT_MS[SETTIMER_SECOND];
}

const char *old_value_cb(guiObject_t *, const void *)
{
    return TIMER_SetString(tempstring, tp->start_value);
}

const char *composed_cb(guiObject_t *, const void *)
{
    return TIMER_SetString(tempstring, composed_ms());
}

const char *new_value_cb(guiObject_t *, const void *)
{
    return TIMER_SetString(tempstring, tp->new_value);
}

const char *unit_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    tp->unit = static_cast<u8>(GUI_TextSelectHelper(tp->unit, SETTIMER_SECOND, SETTIMER_HOUR, static_cast<s8>(dir),
                                                    1, 1, &changed));
    // The number field shows the byte of the current unit, so a change of unit changes its text
    // too.
    if (changed)
        _GUI_Redraw(&sgui->number.header);
    return _tr(UNIT_NAMES[tp->unit]);
}

const char *number_cb(guiObject_t *, int dir, void *)
{
    u8 *field = unit_field();
    const int max = tp->unit == SETTIMER_HOUR ? 99 : 59;
    u8 changed = 0;
    *field = static_cast<u8>(GUI_TextSelectHelper(*field, 0, max, static_cast<s8>(dir), 1, 10, &changed));
    // Only the composed time follows the number at once; the new value waits for a press on the
    // set/add field.
    if (changed)
        _GUI_Redraw(&sgui->composed.header);
    tfp_snprintf(tempstring, sizeof tempstring, "%d", *field);
    return tempstring;
}

const char *mode_cb(guiObject_t *, int dir, void *)
{
    tp->mode = static_cast<u8>(GUI_TextSelectHelper(tp->mode, SETTIMER_SET, SETTIMER_ADD, static_cast<s8>(dir), 1, 1,
                                                    nullptr));
    return tp->mode == SETTIMER_ADD ? _tr("Add") : _tr("Set");
}

void apply_cb(guiObject_t *, void *)
{
    // Summed in 64 bits before the limit is checked. Adding 99 hours to a timer at 10 hours gives
    // 392400000 ms, above 360000000, so the new value becomes 0; exactly 100 hours is kept. A
    // composed time alone stays under the limit, so only adding can exceed it.
    s64 value = composed_ms();
    if (tp->mode == SETTIMER_ADD)
        value += tp->start_value;
    tp->new_value = value > SET_MAX_MS ? 0 : static_cast<s32>(value);
    _GUI_Redraw(&sgui->newvalue.header);
}

guiObject_t *value_label(guiLabel_t *l, int line, strCb_t cb)
{
    return GUI_CreateLabelBox(l, VALUE_X, line_y(Display.metrics.header_height, line), VALUE_W,
                              Display.metrics.line_height, &Display.font[DEFAULT_FONT], cb, nullptr, nullptr);
}

}  // namespace

void PAGE_TimerInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_TIMER));
    const int top = Display.metrics.header_height;
    // This is also the row height, which makes one timer fill the view. It must fit a u8, hence
    // the cap of 255 below, and the 1 here keeps it from being zero or negative.
    const int height = std::max(LCD_HEIGHT - top, 1);
    GUI_CreateScrollable(&gui->scrollable, 0, static_cast<u16>(top), LCD_WIDTH, static_cast<u16>(height),
                         static_cast<u8>(std::min(height, 255)), NUM_TIMERS, row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

void PAGE_TimerEvent() {}

void TIMERPAGE_Show(guiObject_t *, int page)
{
    // The position has to be saved while the old list still exists, since PAGE_TimerInit() removes
    // all objects; current_selected then tells which row to show.
    PAGE_SaveCurrentPos();
    PAGE_TimerInit(page);
    if (guiObject_t *obj = GUI_ShowScrollableRowOffset(&gui->scrollable, current_selected))
        GUI_SetSelected(obj);
}

void PAGE_SetTimerInit(int index)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    *tp = timer_page{};
    // The range is checked first because index is used on Model.timer right after. For a timer of
    // another type the page still opens, with zeros as old and new value, but PAGE_SetTimerExit()
    // then stores nothing.
    tp->valid = index >= 0 && index < NUM_TIMERS && Model.timer[index].type == TIMER_PERMANENT;
    if (!tp->valid)
        tfp_printf("Set permanent timer: timer %d is not a permanent timer\n", index + 1);
    tp->index = static_cast<u8>(tp->valid ? index : 0);
    // Both start as the time read here, once. Adding therefore works from a fixed starting point
    // however long the page is open or however often it is pressed, and leaving without a press
    // writes this same reading back.
    tp->start_value = tp->new_value = tp->valid ? TIMER_GetValue(tp->index) : 0;
    tp->mode = SETTIMER_ADD;
    tp->unit = SETTIMER_HOUR;
    tfp_snprintf(tp->title, sizeof tp->title, "%s %d", _tr("Set permanent timer"), tp->index + 1);
    PAGE_ShowHeader(tp->title);

    const u16 h = Display.metrics.line_height;
    const u16 top = Display.metrics.header_height;
    const struct LabelDesc *sel = &Display.font[TEXTSEL_FONT];
    value_label(&sgui->oldvalue, 0, old_value_cb);
    GUI_CreateTextSelectPlate(&sgui->unit, 0, line_y(top, 1), UNIT_SELECT_W, h, sel, nullptr, unit_cb, nullptr);
    GUI_CreateTextSelectPlate(&sgui->number, VALUE_X, line_y(top, 1), NUMBER_W, h, sel, nullptr, number_cb, nullptr);
    value_label(&sgui->composed, 2, composed_cb);
    GUI_CreateTextSelectPlate(&sgui->setadd, 0, line_y(top, 2), UNIT_SELECT_W, h, sel, apply_cb, mode_cb, nullptr);
    value_label(&sgui->newvalue, 3, new_value_cb);
    GUI_SetSelected(&sgui->unit.header);
}

void PAGE_SetTimerExit()
{
    if (!tp->valid)
        return;
    // The timer module and the model's own record get the same value, so the two agree once the
    // page is left.
    TIMER_SetValue(tp->index, tp->new_value);
    Model.timer[tp->index].val = static_cast<u32>(tp->new_value);
}

void TIMERPAGE_Reset()
{
    current_selected = 0;
}
