// The transmitter configuration page: one list of the transmitter's own
// settings in five sections, with the way into the language list and the
// stick calibration.
#include "pages/128x64x1/tx_configure.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "audio.h"
#include "config/display.h"
#include "config/language.h"
#include "config/tx.h"
#include "music.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "timer.h"
#include "util.h"

namespace {

struct tx_obj *const gui = &gui_objs.u.tx;
struct tx_configure_page *const cp = &pagemem.u.tx_configure_page;

// The remembered place in the list.
u16 current_selected;

constexpr u16 VALUE_RIGHT = 123;  // every value widget ends here
constexpr s32 MS = 1000;          // times are edited in seconds

// ---- Texts ------------------------------------------------------------------

const char *number_text(s32 v)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%d", static_cast<int>(v));
    return tempstring;
}

const char *on_off_text(s32 v)
{
    return _tr(v ? "On" : "Off");
}

// The format string itself is translated, so each translation must keep its one %d.
const char *mode_text(s32 v)
{
    tfp_snprintf(tempstring, sizeof tempstring, _tr("Mode %d"), static_cast<int>(v));
    return tempstring;
}

const char *minutes_text(s32 v)
{
    if (!v)
        return _tr("Off");
    tfp_snprintf(tempstring, sizeof tempstring, "%2dmn", static_cast<int>(v));
    return tempstring;
}

// Takes millivolts and cuts to hundredths of a volt: 11430 gives 11.43V. The two-digit fraction
// keeps its leading zero, so 6050 gives 6.05V after a padding space.
const char *volt_text(s32 mv)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%2d.%02dV", static_cast<int>(mv / 1000),
                 static_cast<int>(mv % 1000 / 10));
    return tempstring;
}

// The rows edit seconds, but TIMER_SetString is handed milliseconds, hence the factor.
const char *time_text(s32 seconds)
{
    return TIMER_SetString(tempstring, seconds * MS);
}

const char *time_or_off_text(s32 seconds)
{
    return seconds ? time_text(seconds) : _tr("Off");
}

const char *seconds_or_off_text(s32 seconds)
{
    return seconds ? number_text(seconds) : _tr("Off");
}

const char *temperature_text(s32 v)
{
    return _tr(v ? "Fahren" : "Celsius");
}

const char *length_text(s32 v)
{
    return _tr(v ? "Foot" : "Meter");
}

// Shows dashes under the same condition that makes audio_volume_settable refuse a change; the two
// tests must stay in step.
const char *audio_volume_text(s32 v)
{
    return Transmitter.audio_player == AUDIO_AUDIOFX ? "----" : number_text(v);
}

// ---- Side effects of a change -------------------------------------------------

void play_volume(s32)
{
    MUSIC_Play(MUSIC_VOLUME);
}

// Applies the new level first, so that the sound, played only when num_audio is zero, follows the
// change.
void set_audio_volume(s32)
{
    AUDIO_SetVolume();
    if (!num_audio)
        MUSIC_Play(MUSIC_VOLUME);
}

void set_backlight(s32 v)
{
    BACKLIGHT_Brightness(static_cast<unsigned>(v));
}

void set_contrast(s32 v)
{
    LCD_Contrast(static_cast<unsigned>(v));
}

// Declared ahead because the table refers to it, while its body needs DIMMER_TARGET_ROW, which
// describes that table.
void dimmer_changed(s32);

void open_language()
{
    PAGE_PushByID(PAGEID_LANGUAGE, 0);
}

// Both fields are set before the page is pushed, so that calibration opens in its stick form and
// at the centre step. PAGE_TxConfigureInit sets `enable` back to CALIB_NONE.
void open_calibration()
{
    cp->enable = CALIB_STICK;
    cp->state = CALI_CENTER;
    PAGE_PushByID(PAGEID_CALIB, 0);
}

bool dimmer_on()
{
    return Transmitter.auto_dimmer.timer != 0;
}

bool audio_volume_settable()
{
    return Transmitter.audio_player != AUDIO_AUDIOFX;
}

// ---- The rows -------------------------------------------------------------------

// One row: a button, or a selector of a value in its edit unit.
struct Row {
    // A heading belongs to the row below it: it has no list index of its own, and size_cb makes
    // such a row twice as high.
    const char *section;  // heading above the row, or null
    const char *label;
    u8 x;                 // where the value widget starts
    const char *button;   // a button with this text, or null for a selector
    void (*press)();
    // `get` and `set` both work in the edit unit, the same as `min`, `max` and the steps; any
    // conversion to the stored unit belongs inside them.
    s32 (*get)();
    void (*set)(s32);
    s32 min;
    s32 max;
    u16 step;
    u16 longstep;
    const char *(*text)(s32);
    // Runs after `set`, with the new value, so it may already read the changed setting from
    // Transmitter.
    void (*changed)(s32);  // after a change, or null
    bool (*enabled)();     // null: always
};

// Where each section's value widgets start.
constexpr u8 X_GENERIC = 68;
constexpr u8 X_AUDIO = 76;
constexpr u8 X_LCD = 83;
constexpr u8 X_TELEM = 76;

// Both buttons are in the first section.
constexpr Row button_row(const char *section, const char *label, const char *button, void (*press)())
{
    // The selector fields stay null, which is sound only because row_cb gives value_cb to rows
    // without a button text alone.
    return {section, label, X_GENERIC, button, press, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr};
}

// Rows without a side effect or a condition leave out the last two arguments; value_cb and
// row_enabled test both for null before calling them.
constexpr Row value_row(const char *section, const char *label, u8 x, s32 (*get)(), void (*set)(s32), s32 min,
                        s32 max, u16 step, u16 longstep, const char *(*text)(s32),
                        void (*changed)(s32) = nullptr, bool (*enabled)() = nullptr)
{
    return {section, label, x, nullptr, nullptr, get, set, min, max, step, longstep, text, changed, enabled};
}

// A field of Transmitter in the unit it is edited in.
template <typename T>
s32 get_as(T v, s32 unit)
{
    // The division drops fractions: a stored 2500 ms is shown as 2 s. The stored value keeps its
    // 2500 until the user changes the row, as drawing does not write.
    return static_cast<s32>(v) / unit;
}

bool bit_set(u8 bit)
{
    return (Transmitter.telem & bit) != 0;
}

// Changes only the given bit, so the temperature and length units, which share Transmitter.telem,
// do not disturb each other.
void set_bit(u8 bit, s32 on)
{
    Transmitter.telem = static_cast<u8>(on ? Transmitter.telem | bit : Transmitter.telem & ~bit);
}

// The position in this table is the row number in the list and the index carried by each widget.
// Adding or moving a row before Dimmer target therefore means changing DIMMER_TARGET_ROW too.
// Limits are in edit units: the intervals stored in u16 fields as milliseconds stop at 60 s, which
// is 60000 and still fits under 65535.
constexpr std::array<Row, 20> table = {{
    button_row("Generic settings", "Language", "Change", open_language),
    value_row(nullptr, "Stick mode", X_GENERIC, [] { return static_cast<s32>(Transmitter.mode); },
              [](s32 v) { Transmitter.mode = static_cast<Mode>(v); }, MODE_1, MODE_4, 1, 1, mode_text),
    button_row(nullptr, "Sticks", "Calibrate", open_calibration),
    value_row("Audio settings", "Buzz volume", X_AUDIO, [] { return static_cast<s32>(Transmitter.volume); },
              [](s32 v) { Transmitter.volume = static_cast<u8>(v); }, 0, 10, 1, 1, number_text, play_volume),
    value_row(nullptr, "Audio volume", X_AUDIO, [] { return static_cast<s32>(Transmitter.audio_vol); },
              [](s32 v) { Transmitter.audio_vol = static_cast<u8>(v); }, 0, 10, 1, 5, audio_volume_text,
              set_audio_volume, audio_volume_settable),
    value_row(nullptr, "Vibration", X_AUDIO, [] { return static_cast<s32>(Transmitter.vibration_state); },
              [](s32 v) { Transmitter.vibration_state = static_cast<u8>(v); }, 0, 1, 1, 1, on_off_text),
    value_row(nullptr, "PwrOn alarm", X_AUDIO, [] { return static_cast<s32>(Transmitter.power_alarm); },
              [](s32 v) { Transmitter.power_alarm = static_cast<u8>(v); }, 0, 60, 1, 5, minutes_text),
    value_row(nullptr, "Batt alarm", X_AUDIO, [] { return static_cast<s32>(Transmitter.batt_alarm); },
              [](s32 v) { Transmitter.batt_alarm = static_cast<u16>(v); }, 5500, 12000, 10, 500, volt_text),
    value_row(nullptr, "Alarm intvl", X_AUDIO, [] { return static_cast<s32>(Transmitter.batt_warning_interval); },
              [](s32 v) { Transmitter.batt_warning_interval = static_cast<u16>(v); }, 0, 60, 5, 30, time_text),
    value_row(nullptr, "PwrDn alert", X_AUDIO, [] { return static_cast<s32>(Transmitter.music_shutdown); },
              [](s32 v) { Transmitter.music_shutdown = static_cast<u8>(v); }, 0, 1, 1, 1, on_off_text),
    value_row("LCD settings", "Backlight", X_LCD, [] { return static_cast<s32>(Transmitter.backlight); },
              [](s32 v) { Transmitter.backlight = static_cast<u8>(v); }, 0, 10, 1, 1, number_text, set_backlight),
    value_row(nullptr, "Contrast", X_LCD, [] { return static_cast<s32>(Transmitter.contrast); },
              [](s32 v) { Transmitter.contrast = static_cast<u8>(v); }, 0, 10, 1, 1, number_text, set_contrast),
    value_row(nullptr, "Dimmer time", X_LCD, [] { return get_as(Transmitter.auto_dimmer.timer, MS); },
              [](s32 v) { Transmitter.auto_dimmer.timer = static_cast<u32>(v * MS); }, 0, 120, 5, 10, time_or_off_text,
              dimmer_changed),
    value_row(nullptr, "Dimmer target", X_LCD,
              [] { return static_cast<s32>(Transmitter.auto_dimmer.backlight_dim_value); },
              [](s32 v) { Transmitter.auto_dimmer.backlight_dim_value = static_cast<u8>(v); }, 0, 10, 1, 1, number_text,
              nullptr, dimmer_on),
    value_row("Timer settings", "Prealert time", X_LCD,
              [] { return get_as(Transmitter.countdown_timer_settings.prealert_time, MS); },
              [](s32 v) { Transmitter.countdown_timer_settings.prealert_time = static_cast<u32>(v * MS); }, 0, 1800, 5,
              30, time_or_off_text),
    value_row(nullptr, "Prealert intvl", X_LCD,
              [] { return get_as(Transmitter.countdown_timer_settings.prealert_interval, MS); },
              [](s32 v) { Transmitter.countdown_timer_settings.prealert_interval = static_cast<u16>(v * MS); }, 0, 60, 1,
              5, seconds_or_off_text),
    value_row(nullptr, "Timeup intvl", X_LCD,
              [] { return get_as(Transmitter.countdown_timer_settings.timeup_interval, MS); },
              [](s32 v) { Transmitter.countdown_timer_settings.timeup_interval = static_cast<u16>(v * MS); }, 0, 60, 1,
              5, seconds_or_off_text),
    value_row("Telemetry settings", "Temperature", X_TELEM,
              [] { return static_cast<s32>(bit_set(TELEMUNIT_FAREN)); },
              [](s32 v) { set_bit(TELEMUNIT_FAREN, v); }, 0, 1, 1, 1, temperature_text),
    value_row(nullptr, "Length", X_TELEM, [] { return static_cast<s32>(bit_set(TELEMUNIT_FEET)); },
              [](s32 v) { set_bit(TELEMUNIT_FEET, v); }, 0, 1, 1, 1, length_text),
    value_row(nullptr, "Alert intvl", X_TELEM, [] { return static_cast<s32>(Transmitter.telem_alert_interval); },
              [](s32 v) { Transmitter.telem_alert_interval = static_cast<u16>(v); }, 1, 255, 1, 5, number_text),
}};

// Index of Dimmer target in the table, counted from 0: three generic rows, seven audio rows, then
// Backlight, Contrast and Dimmer time come before it.
constexpr int DIMMER_TARGET_ROW = 13;

// There is no bounds check: `data` must come from PAGE_IndexData with a valid table index, as
// row_cb makes it.
const Row &row_of(const void *data)
{
    return table[static_cast<std::size_t>(PAGE_DataIndex(data))];
}

bool row_enabled(const Row &r)
{
    return !r.enabled || r.enabled();
}

// Draws and edits every selector through its table row. One step up on a Dimmer time of 10 gives
// 15; `set` stores 15000 ms and dimmer_changed follows. The text is made from a fresh `get`, so it
// shows what was really stored.
const char *value_cb(guiObject_t *, int dir, void *data)
{
    const Row &r = row_of(data);
    const s32 old = r.get();
    // A disabled row is refused here as well as greyed by its widget, so its value cannot change
    // while its condition is false.
    if (dir && row_enabled(r)) {
        u8 changed = 0;
        const s32 v = GUI_TextSelectHelper(old, r.min, r.max, static_cast<s8>(dir), r.step, r.longstep, &changed);
        // At a limit the helper may leave the value as it is; then nothing is stored and no side
        // effect, such as a sound, is started.
        if (changed) {
            r.set(v);
            if (r.changed)
                r.changed(v);
        }
    }
    return r.text(r.get());
}

// Brings the Dimmer target row in line at once when the dimmer goes on or off: a step from 0 to 5
// s enables it.
void dimmer_changed(s32)
{
    guiObject_t *obj = GUI_GetScrollableObj(&gui->scrollable, DIMMER_TARGET_ROW, 0);
    // The row may be scrolled out of view and have no widget; row_cb then sets its state when it
    // builds the row. The cast holds because this row is a selector, never a button.
    if (obj)
        GUI_TextSelectEnable(reinterpret_cast<guiTextSelect_t *>(obj), dimmer_on());
}

// `data` is the untranslated text itself, not a row index as in the other callbacks here.
const char *label_cb(guiObject_t *, const void *data)
{
    return _tr(static_cast<const char *>(data));
}

const char *button_text_cb(guiObject_t *, const void *data)
{
    return _tr(row_of(data).button);
}

void press_cb(guiObject_t *, const void *data)
{
    row_of(data).press();
}

// Counts in line heights. The extra line must match the one that row_cb moves down after drawing a
// heading.
int size_cb(int absrow, void *)
{
    return table[static_cast<std::size_t>(absrow)].section ? 2 : 1;
}

int row_cb(int absrow, int relrow, int y, void *)
{
    // There are only TX_VISIBLE_ROWS sets of widgets, so a further row is not built and the arrays
    // are not overrun.
    if (relrow >= TX_VISIBLE_ROWS)
        return 0;
    const Row &r = table[static_cast<std::size_t>(absrow)];
    const auto slot = static_cast<std::size_t>(relrow);
    const u16 h = Display.metrics.line_height;
    if (r.section) {
        GUI_CreateLabelBox(&gui->head[slot], 0, static_cast<u16>(y), VALUE_RIGHT, h, &Display.font[SECTION_FONT],
                           label_cb, nullptr, r.section);
        // The heading takes the row's first line, so label and value move down to the second.
        y += Display.metrics.line_space;
    }
    GUI_CreateLabelBox(&gui->title[slot], 0, static_cast<u16>(y), r.x, h, &Display.font[LABEL_FONT], label_cb,
                       nullptr, r.label);
    void *data = PAGE_IndexData(absrow);
    // Every value ends at the same right edge, so the width depends on the section: 55 from
    // X_GENERIC, 40 from X_LCD.
    const u16 w = static_cast<u16>(VALUE_RIGHT - r.x);
    if (r.button) {
        GUI_CreateButtonPlateText(&gui->value[slot].but, r.x, static_cast<u16>(y), w, h,
                                  &Display.font[BUTTON_FONT], button_text_cb, press_cb, data);
    } else {
        GUI_CreateTextSelectPlate(&gui->value[slot].ts, r.x, static_cast<u16>(y), w, h,
                                  &Display.font[TEXTSEL_FONT], nullptr, value_cb, data);
        // A freshly created selector has to be disabled again each time its row is built, for
        // instance after scrolling back to it.
        if (!row_enabled(r))
            GUI_TextSelectEnable(&gui->value[slot].ts, 0);
    }
    return 1;
}

guiObject_t *getobj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= TX_VISIBLE_ROWS)
        return nullptr;
    // The button and the selector share one union, so the same address serves either kind of row.
    return &gui->value[static_cast<std::size_t>(relrow)].ts.header;
}

}  // namespace

void PAGE_TxConfigureInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Clears what open_calibration set, so no sub-function counts as open while the list is shown.
    cp->enable = CALIB_NONE;
    PAGE_ShowHeader(_tr("Configure"));
    const int top = Display.metrics.header_height;
    // At least 1, so that a theme with a line space of 0 does not give a list without height.
    const int row_height = std::max<int>(Display.metrics.line_space, 1);
    // Limits the list to the rows that have widgets: at a row height of 8 it is at most 48 high,
    // even if the display has more room below the header.
    const int height = std::min(LCD_HEIGHT - top, TX_VISIBLE_ROWS * row_height);
    GUI_CreateScrollable(&gui->scrollable, 0, static_cast<u16>(top), LCD_WIDTH, static_cast<u16>(height),
                         static_cast<u8>(row_height), static_cast<u8>(table.size()), row_cb, getobj_cb, size_cb,
                         nullptr);
    // The list keeps its place in current_selected, which outlives the widgets, so the page
    // reopens where it was left.
    PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

void TXPAGE_Reset()
{
    current_selected = 0;
}
