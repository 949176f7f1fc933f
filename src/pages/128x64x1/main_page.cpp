// The screen shown while flying: the model name and the elements of the
// model's layout, each following its source.
#include "pages/128x64x1/main_page.h"

#include <cstdint>
#include <cstring>

#include "config/display.h"
#include "config/model.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/toggle_select.h"
#include "target.h"
#include "telemetry.h"
#include "tfp_printf.h"
#include "timer.h"
#include "trims.h"
#include "util.h"

namespace {

// Builds one widget for each layout element that has something to show, then keeps those widgets
// in step with their sources. PAGE_MainInit clears the shared state in mp, creates the widgets
// through create_elem and takes a first battery reading; PAGE_MainEvent walks the same list and
// hands each element with a widget to update_elem. The array mp->elem links the two halves: it
// holds the value last drawn, so a widget is redrawn when its value really moves. The text and bar
// callbacks receive an element index and look the source up in the model's record at drawing time.
struct mainpage_obj *const gui = &gui_objs.u.mainpage;
struct main_page *const mp = &pagemem.u.main_page;

// Both the channel bars and the trims use this range, which is why trim_value scales its steps up.
constexpr s16 BAR_MIN = -10000;
constexpr s16 BAR_MAX = 10000;
constexpr int TRIM_SCALE = 100;       // a trim step of 1 % on the +-10000 scale
constexpr int BATTERY_UNIT_MV = 10;   // the battery read-out's resolution
constexpr int BATTERY_NONE_MV = 1000;  // at or below: no reading

enum class BoxKind : u8 { NONE, TIMER, TELEMETRY, CHANNEL };

// The ranges adjoin without gaps: 4 is still a timer, 5 the first telemetry source, 62 the last
// one, 63 the first channel and 88 the last. create_box and update_elem both rely on this split.
BoxKind box_kind(unsigned src)
{
    if (src >= BOX_SRC_FIRST_TIMER && src < BOX_SRC_FIRST_TELEMETRY)
        return BoxKind::TIMER;
    if (src >= BOX_SRC_FIRST_TELEMETRY && src < BOX_SRC_FIRST_CHANNEL)
        return BoxKind::TELEMETRY;
    if (src >= BOX_SRC_FIRST_CHANNEL && src <= BOX_SRC_LAST)
        return BoxKind::CHANNEL;
    // 0, the config page's delete marker, anything a damaged record holds.
    return BoxKind::NONE;
}

// Refers straight into the model's record and does not check i, so callers stay below
// MAINPAGE_ElemCount().
const struct elem &elem_at(int i)
{
    return Model.pagecfg2.elem[i];
}

// Sources 1...4 become timer indexes 0...3.
u8 timer_of(unsigned src)
{
    return static_cast<u8>(src - BOX_SRC_FIRST_TIMER);
}

// Telemetry ids count from 1: source 5 gives id 1 and source 62 gives id 58.
int telemetry_of(unsigned src)
{
    return static_cast<int>(src) - BOX_SRC_FIRST_TELEMETRY + 1;
}

// Channels count from 0 here: source 63 gives 0 and source 88 gives 25.
unsigned channel_of_box(unsigned src)
{
    return src - BOX_SRC_FIRST_CHANNEL;
}

// The value compared to decide on a redraw, not the text shown. Dividing by 100 drops small
// movements: 5010 and 5090 both give 50, so going from one to the other draws nothing.
s32 channel_box_value(unsigned ch)
{
    return MIXER_GetChannel(ch, static_cast<LimitMask>(APPLY_SAFETY | APPLY_SCALAR)) / 100;
}

s32 box_value(unsigned src)
{
    switch (box_kind(src)) {
    case BoxKind::TIMER: return TIMER_GetValue(timer_of(src));
    case BoxKind::TELEMETRY: return TELEMETRY_GetValue(telemetry_of(src));
    case BoxKind::CHANNEL: return channel_box_value(channel_of_box(src));
    case BoxKind::NONE: break;
    }
    return 0;
}

// Bar sources are channel numbers counted from 1, and 0 means none. Test this before bar_value_cb,
// which subtracts 1 from an unsigned number.
bool bar_has_source(unsigned src)
{
    return src >= 1 && src <= NUM_CHANNELS;
}

// Test this before trim_value, which subtracts 1 and dereferences the pointer it gets for that
// trim.
bool trim_has_source(unsigned src)
{
    return src >= 1 && src <= NUM_TRIMS;
}

// The cast relies on each widget type in the union beginning with its guiObject_t header, so the
// common fields can be read whichever member is in use.
guiObject_t *widget(int i)
{
    return reinterpret_cast<guiObject_t *>(&gui->elem[i]);
}

// create_elem makes nothing for an element whose source names nothing, and PAGE_MainEvent skips
// such slots by this test.
bool has_widget(int i)
{
    return widget(i)->Type != UnknownGUI;
}

struct LabelDesc *box_font(unsigned type, bool inverted)
{
    const bool big = type == ELEM_BIGBOX;
    if (inverted)
        return &Display.font[big ? BIGBOXNEG_FONT : SMALLBOXNEG_FONT];
    return &Display.font[big ? BIGBOX_FONT : SMALLBOX_FONT];
}

const char *box_text_cb(guiObject_t *, const void *data)
{
    const int i = PAGE_DataIndex(data);
    const unsigned src = elem_at(i).src;
    switch (box_kind(src)) {
    // The value the last update stored: the timers move after the page's
    // update in the same pass, and a redraw in between must not show a
    // second the update has not seen.
    case BoxKind::TIMER: return TIMER_SetString(tempstring, mp->elem[i]);
    case BoxKind::TELEMETRY: return TELEMETRY_GetValueStr(tempstring, telemetry_of(src));
    case BoxKind::CHANNEL: {
        const unsigned ch = channel_of_box(src);
        // The text divides by the channel's own display scale, so it may differ from the value
        // kept in mp->elem.
        const s32 value = MIXER_GetChannel(ch, static_cast<LimitMask>(APPLY_SAFETY | APPLY_SCALAR));
        // The format was checked to take one integer at most.
        tfp_snprintf(tempstring, sizeof tempstring, MIXER_GetChannelDisplayFormat(ch),
                     static_cast<int>(value / MIXER_GetChannelDisplayScale(ch)));
        return tempstring;
    }
    case BoxKind::NONE: break;
    }
    return "";
}

s32 bar_value_cb(void *data)
{
    return MIXER_GetChannel(elem_at(PAGE_DataIndex(data)).src - 1u, APPLY_SAFETY);
}

// A trim of 25 steps gives 2500, a quarter of the way to the end of the bar.
s32 trim_value(unsigned src)
{
    return *MIXER_GetTrim(src - 1) * TRIM_SCALE;
}

s32 trim_value_cb(void *data)
{
    return trim_value(elem_at(PAGE_DataIndex(data)).src);
}

// Shows the stored reading, not a fresh one, cutting it to hundredths: 7412 mV gives 7 and 412 /
// 10 = 41, so " 7.41V".
const char *battery_text_cb(guiObject_t *, const void *)
{
    if (mp->battery <= BATTERY_NONE_MV)
        return "-.--V";
    tfp_snprintf(tempstring, sizeof tempstring, "%2d.%02dV", mp->battery / 1000, mp->battery % 1000 / 10);
    return tempstring;
}

const char *txpower_text_cb(guiObject_t *, const void *)
{
    return Model.tx_power < TXPOWER_LAST ? RADIO_TX_POWER_VAL[Model.tx_power] : "";
}

// mp->battery is an s16, so a larger reading is held at 32767 instead of turning negative in the
// cast.
s16 read_battery()
{
    const unsigned mv = PWR_ReadVoltage();
    return static_cast<s16>(mv > INT16_MAX ? INT16_MAX : mv);
}

// The icon a toggle shows for the current inputs; -1 for none.
int toggle_icon(const struct elem &e, volatile s32 *raw_values)
{
    // The range check comes first because s is used as an index into raw_values below.
    const unsigned s = SRC_NUM(e.src);
    if (s == 0 || s > LAST_SRC)
        return -1;
    if (s >= INP_RUD_DR0 && s <= INP_FMOD2) {
        // The first active position that has an icon, among the switch's
        // inputs only.
        for (unsigned j = 0; j < 3 && s + j <= INP_FMOD2; j++) {
            // An icon number of 0 means no icon for that position, so the search goes on to the
            // next one even if this position is active.
            if (e.extra[j] && raw_values[s + j] > 0)
                return e.extra[j];
        }
        return -1;
    }
    // Any other source has two states: above 0 picks extra[1], while 0 or less picks extra[0].
    const unsigned state = raw_values[s] > 0 ? 1 : 0;
    return e.extra[state] ? e.extra[state] : -1;
}

void update_toggle(int i, volatile s32 *raw_values)
{
    guiImage_t *img = &gui->elem[i].img;
    const int icon = toggle_icon(elem_at(i), raw_values);
    if (icon < 0) {
        // The image is hidden rather than removed, so a later switch position can bring it back
        // through the same widget.
        GUI_SetHidden(&img->header, 1);
        return;
    }
    const struct ImageMap map = TGLICO_GetImage(static_cast<u8>(icon));
    GUI_ChangeImage(img, map.file, map.x_off, map.y_off);
    GUI_SetHidden(&img->header, 0);
}

void create_box(int i, u16 x, u16 y, u16 w, u16 h)
{
    const struct elem &e = elem_at(i);
    if (box_kind(e.src) == BoxKind::NONE)
        return;
    const s32 value = box_value(e.src);
    // Stored before the label exists, because box_text_cb takes a timer's text from mp->elem. It
    // also gives the first update something to compare with.
    mp->elem[i] = value;
    const bool inverted = box_kind(e.src) == BoxKind::TIMER && value < 0;
    GUI_CreateLabelBox(&gui->elem[i].box, x, y, w, h, box_font(ELEM_TYPE(e), inverted), box_text_cb, nullptr,
                       PAGE_IndexData(i));
}

// Makes the widget for element i, or none when its slot, kind or source is unusable. The widget
// chosen for each kind has to match widget_type, or update_elem will ignore the element.
void create_elem(int i)
{
    u16 x = 0, y = 0, w = 0, h = 0;
    if (!GetWidgetLoc(i, &x, &y, &w, &h))
        return;
    const struct elem &e = elem_at(i);
    switch (ELEM_TYPE(e)) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX: create_box(i, x, y, w, h); break;
    case ELEM_TOGGLE: {
        const struct ImageMap map = TGLICO_GetImage(e.extra[0]);
        GUI_CreateImageOffset(&gui->elem[i].img, x, y, w, h, map.x_off, map.y_off, map.file, nullptr, nullptr);
        // The image starts with the first icon; this call at once picks the one for the current
        // inputs or hides it.
        update_toggle(i, MIXER_GetInputs());
        break;
    }
    case ELEM_BAR:
        if (!bar_has_source(e.src))
            break;
        mp->elem[i] = bar_value_cb(PAGE_IndexData(i));
        GUI_CreateBarGraph(&gui->elem[i].bar, x, y, w, h, BAR_MIN, BAR_MAX, BAR_VERTICAL, bar_value_cb,
                           PAGE_IndexData(i));
        break;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        if (!trim_has_source(e.src))
            break;
        mp->elem[i] = trim_value(e.src);
        GUI_CreateBarGraph(&gui->elem[i].bar, x, y, w, h, BAR_MIN, BAR_MAX,
                           ELEM_TYPE(e) == ELEM_VTRIM ? TRIM_VERTICAL : TRIM_INVHORIZONTAL, trim_value_cb,
                           PAGE_IndexData(i));
        break;
    case ELEM_MODELICO:
        // Placed past the screen's edge: nothing of it shows.
        if (w && h)
            GUI_CreateImageOffset(&gui->elem[i].img, x, y, w, h, 0, 0, CONFIG_GetCurrentIcon(), nullptr, nullptr);
        break;
    case ELEM_BATTERY:
        GUI_CreateLabelBox(&gui->elem[i].box, x, y, w, h, &Display.font[BATTERY_FONT], battery_text_cb, nullptr,
                           nullptr);
        break;
    case ELEM_TXPOWER:
        GUI_CreateLabelBox(&gui->elem[i].box, x, y, w, h, &Display.font[TINY_FONT], txpower_text_cb, nullptr,
                           nullptr);
        break;
    default: break;
    }
}

// Redraws element i when `value` differs from what it last drew.
void redraw_if_changed(int i, s32 value)
{
    if (value == mp->elem[i])
        return;
    // Stored before the redraw so that the next pass compares against what is now being shown.
    mp->elem[i] = value;
    _GUI_Redraw(widget(i));
}

void update_timer_box(int i, unsigned type, s32 value)
{
    const s32 old = mp->elem[i];
    guiLabel_t *label = &gui->elem[i].box;
    // The sign needs its own test: going from 500 to -500 leaves value / 1000 at 0, yet the font
    // has to change. Otherwise a redraw waits for a new whole second, so 1900 to 1100 draws
    // nothing and 2000 to 1999 does.
    if ((value < 0) != (old < 0)) {
        GUI_SetLabelDesc(label, box_font(type, value < 0));
        mp->elem[i] = value;
        _GUI_Redraw(&label->header);
    } else if (value / 1000 != old / 1000) {
        mp->elem[i] = value;
        _GUI_Redraw(&label->header);
    }
}

void update_telemetry_box(int i, unsigned type, unsigned src)
{
    guiLabel_t *label = &gui->elem[i].box;
    const int id = telemetry_of(src);
    // Either condition switches the label to the inverted font and leaves the stored value as it
    // was.
    if (TELEMETRY_HasAlarm(id) || !TELEMETRY_IsUpdated(0xff)) {
        GUI_SetLabelDesc(label, box_font(type, true));
        return;
    }
    const s32 value = TELEMETRY_GetValue(id);
    if (value == mp->elem[i])
        return;
    GUI_SetLabelDesc(label, box_font(type, false));
    redraw_if_changed(i, value);
}

void update_battery(int i)
{
    guiLabel_t *label = &gui->elem[i].box;
    const s16 mv = read_battery();
    // The font follows the fresh reading on every scan, even when the shown voltage is kept by the
    // test below.
    const bool alarm = mv < Transmitter.batt_alarm;
    GUI_SetLabelDesc(label, &Display.font[alarm ? BATTALARM_FONT : BATTERY_FONT]);
    // A reading one step above the shown one is noise around a step: kept.
    const int now = mv / BATTERY_UNIT_MV, shown = mp->battery / BATTERY_UNIT_MV;
    // With 7.41 V shown, 7.42 V is ignored, while 7.40 V or 7.43 V is taken over. A falling
    // voltage therefore shows at the first step.
    if (now == shown || now == shown + 1)
        return;
    mp->battery = mv;
    _GUI_Redraw(&label->header);
}

// The widget an element kind is shown with.
GUIType widget_type(unsigned type)
{
    // Mirrors the choices in create_elem; a new element kind that is not a label needs a case in
    // both places.
    switch (type) {
    case ELEM_TOGGLE:
    case ELEM_MODELICO: return Image;
    case ELEM_BAR:
    case ELEM_VTRIM:
    case ELEM_HTRIM: return BarGraph;
    default: return Label;
    }
}

void update_elem(int i, volatile s32 *raw_values, bool scan_battery)
{
    const struct elem &e = elem_at(i);
    // A record changed in memory since the page was built waits for the
    // next visit rather than be read as another kind of widget.
    if (widget(i)->Type != widget_type(ELEM_TYPE(e)))
        return;
    switch (ELEM_TYPE(e)) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        switch (box_kind(e.src)) {
        case BoxKind::TIMER: update_timer_box(i, ELEM_TYPE(e), TIMER_GetValue(timer_of(e.src))); break;
        case BoxKind::TELEMETRY: update_telemetry_box(i, ELEM_TYPE(e), e.src); break;
        case BoxKind::CHANNEL: redraw_if_changed(i, channel_box_value(channel_of_box(e.src))); break;
        case BoxKind::NONE: break;  // a source changed in the record since the page was built
        }
        break;
    case ELEM_TOGGLE: update_toggle(i, raw_values); break;
    case ELEM_BAR:
        // Tested again although the widget exists, since the source in the record may have changed
        // after the page was built.
        if (bar_has_source(e.src))
            redraw_if_changed(i, bar_value_cb(PAGE_IndexData(i)));
        break;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        if (trim_has_source(e.src))
            redraw_if_changed(i, trim_value(e.src));
        break;
    case ELEM_BATTERY:
        if (scan_battery)
            update_battery(i);
        break;
    default: break;  // the model icon and the power do not change while shown
    }
}

unsigned main_action_cb(u32 buttons, unsigned flags, void *data)
{
    // An exact comparison, so a press with further flags set does not count. Those events,
    // releases and the remaining buttons go on to the trims.
    const bool press = flags == BUTTON_PRESS;
    if (press && (buttons & BUTTON_Bit(BUT_ENTER))) {
        PAGE_PushByID(PAGEID_MENU, 0);
    } else if (press && (buttons & BUTTON_Bit(BUT_RIGHT))) {
        for (u8 t = 0; t < NUM_TIMERS; t++)
            TIMER_StartStop(t);
    } else if (press && (buttons & BUTTON_Bit(BUT_LEFT))) {
        for (u8 t = 0; t < NUM_TIMERS; t++)
            TIMER_Reset(t);
    } else {
        MIXER_UpdateTrim(buttons, flags, data);
    }
    return 1;
}

}  // namespace

// The order matters: the state is zeroed and the old objects are removed before new widgets fill
// their slots and mp->elem.
void PAGE_MainInit(int)
{
    std::memset(static_cast<void *>(mp), 0, sizeof *mp);
    PAGE_SetModal(0);
    PAGE_SetActionCB(main_action_cb);
    PAGE_RemoveAllObjects();
    // The first timed scan can wait a full interval because the battery is read at the end of this
    // function.
    mp->next_scan = CLOCK_getms() + BATTERY_SCAN_MSEC;
    GUI_CreateLabelBox(&gui->name, 0, 0, LCD_WIDTH, Display.metrics.line_height, &Display.font[MODELNAME_FONT],
                       nullptr, nullptr, Model.name);
    const int count = MAINPAGE_ElemCount();
    for (int i = 0; i < count; i++)
        create_elem(i);
    mp->battery = read_battery();
}

void PAGE_MainEvent()
{
    // While the page is modal nothing is updated, and a battery scan that falls due is made up on
    // the first pass afterwards.
    if (PAGE_GetModal())
        return;
    volatile s32 *raw_values = MIXER_GetInputs();
    const u32 now = CLOCK_getms();
    // The signed difference survives the wrap of the millisecond counter: with next_scan at
    // 0xFFFFFFF0 and now at 5 it is 21, so the scan is due, where a plain now >= next_scan would
    // say no.
    const bool scan_battery = static_cast<s32>(now - mp->next_scan) >= 0;
    // Counted from now, not from the missed time, so a late pass does not cause several scans in a
    // row.
    if (scan_battery)
        mp->next_scan = now + BATTERY_SCAN_MSEC;
    const int count = MAINPAGE_ElemCount();
    for (int i = 0; i < count; i++) {
        if (has_widget(i))
            update_elem(i, raw_values, scan_battery);
    }
}

void PAGE_MainExit() {}
