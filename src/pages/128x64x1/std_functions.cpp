// The function pages of the standard mode: Throttle hold, Gyro sense,
// Swash and Switch assignment; labelled rows, one selector each.
#include <algorithm>
#include <array>

#include "buttons.h"
#include "config/display.h"
#include "config/language.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/std_pages.h"
#include "pages/128x64x1/std_pages_local.h"
#include "std_mixer.h"
#include "tfp_printf.h"
#include "util.h"

namespace {


// Runs four settings pages on one row mechanism. An init function prepares its data and calls
// show_rows with a FuncRows table; func_row_cb then builds the visible rows from that table, and
// their callbacks get the absolute row as data. Throttle hold, gyro and swash edits go to the
// model at once, while switch edits wait in mp->switch_idx until ENT is released and
// store_switches runs. Callbacks that affect another row reach it through row_value, which finds
// it while it is on screen.
struct stdfunc_obj *const gui = &gui_objs.u.stdfunc;
struct mixer_page *const mp = &pagemem.u.mixer_page;

// The rows of the page shown.
struct FuncRows {
    u16 label_w;
    u16 value_x;
    u16 value_w;
    // Receives the absolute row, not the screen slot, as does the value callback through its data.
    const char *(*label)(int row);
    textValueCallback value;
    textSelectCallback press;
};
// Points at one of the constexpr tables below, so it stays valid after the init function returns;
// null before a page has been shown.
const FuncRows *rows_of;
int rows_count;
// The remembered row of each page.
enum FuncPage : u8 { FUNC_THOLD, FUNC_GYRO, FUNC_SWASH, FUNC_SWITCH, FUNC_PAGES };
std::array<u16, FUNC_PAGES> func_selected;

const char *func_label_cb(guiObject_t *, const void *data)
{
    return rows_of ? rows_of->label(PAGE_DataIndex(data)) : "";
}

int func_row_cb(int absrow, int relrow, int y, void *)
{
    // absrow is held to the page's own row count and relrow to the object slots, since relrow
    // indexes gui->label and gui->value.
    if (!rows_of || absrow < 0 || absrow >= rows_count || relrow < 0 || relrow >= STD_FUNC_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    GUI_CreateLabelBox(&gui->label[r], 0, top, rows_of->label_w, h, &Display.font[LABEL_FONT], func_label_cb, nullptr,
                       PAGE_IndexData(absrow));
    GUI_CreateTextSelectPlate(&gui->value[r], rows_of->value_x, top, rows_of->value_w, h,
                              &Display.font[TEXTSEL_FONT], rows_of->press, rows_of->value, PAGE_IndexData(absrow));
    return 1;
}

guiObject_t *func_obj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= STD_FUNC_ROWS)
        return nullptr;
    return &gui->value[static_cast<std::size_t>(relrow)].header;
}

// The selector of a row when it is on screen.
guiTextSelect_t *row_value(int absrow)
{
    const int rel = absrow - GUI_ScrollableCurrentRow(&gui->scrollable);
    // With row 2 at the top, row 3 is slot 1 and row 1 gives -1, hence null. Slots past the
    // visible rows are refused too, as they hold no row of this page.
    if (rel < 0 || rel >= STD_FUNC_ROWS || rel >= GUI_ScrollableVisibleRows(&gui->scrollable))
        return nullptr;
    return &gui->value[static_cast<std::size_t>(rel)];
}

// A row that is off screen has no selector, and the call then does nothing.
void enable_row(int absrow, bool enable)
{
    if (guiTextSelect_t *v = row_value(absrow))
        GUI_TextSelectEnable(v, enable);
}

void show_rows(FuncPage page, const char *title, const FuncRows *rows, int count)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Set before the list is created, because the row and label callbacks read the table and the
    // count.
    rows_of = rows;
    rows_count = count;
    // A null title leaves the header free for a page that fills it itself, as the swash page does.
    if (title)
        PAGE_ShowHeader(title);
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, count, func_row_cb, func_obj_cb);
    PAGE_SetScrollable(&gui->scrollable, &func_selected[page]);
}

// The format must take exactly one int. The text is in tempstring and lasts until the next one is
// written there.
const char *number(int v, const char *format = "%d")
{
    tfp_snprintf(tempstring, sizeof tempstring, format, v);
    return tempstring;
}

// ---- Throttle hold -------------------------------------------------------------------

constexpr int MAX_HOLD_POSITION = 200;
// Given to a limit whose safety value is still 0 when hold is switched on.
constexpr s16 DEFAULT_HOLD_POSITION = -110;

struct Limit *throttle_limit()
{
    const int ch = mapped_std_channels.throttle;
    // Points into the model, so writes through it take effect there. Null when the throttle
    // channel is not an output, and callers have to test for that.
    return std_pages::is_output(ch) ? &Model.limits[ch] : nullptr;
}

const char *thold_label(int row)
{
    return row ? _tr("Hold position") : _tr("Thr hold");
}

const char *thold_value_cb(guiObject_t *, int dir, void *data)
{
    struct Limit *l = throttle_limit();
    if (!l)
        return _tr("None");
    // Row 0 switches hold on and off, row 1 sets the position the throttle takes.
    if (PAGE_DataIndex(data) == 0) {
        if (dir > 0 && !l->safetysw) {
            const u8 hold = mapped_std_channels.switches[SWITCHFUNC_HOLD];
            // Without an assigned hold switch the value stays 0, and the row goes on showing
            // "Off".
            l->safetysw = hold ? static_cast<u8>(hold | SRC_INVERTED) : 0;
            // Just a zero value is replaced, so a position set earlier survives switching hold off
            // and on.
            if (!l->safetyval)
                l->safetyval = DEFAULT_HOLD_POSITION;
        } else if (dir < 0) {
            l->safetysw = 0;
        }
        if (dir) {
            // Row 1 can be edited while hold is on. It is redrawn as well, because its text
            // changes between "Off" and the number.
            enable_row(1, l->safetysw != 0);
            if (guiTextSelect_t *v = row_value(1))
                _GUI_Redraw(&v->header);
        }
        return l->safetysw ? _tr("On") : _tr("Off");
    }
    if (!l->safetysw)
        return _tr("Off");
    l->safetyval = static_cast<s16>(GUI_TextSelectHelper(l->safetyval, -MAX_HOLD_POSITION, MAX_HOLD_POSITION,
                                                         static_cast<s8>(dir), 1, 5, nullptr));
    return number(l->safetyval);
}

constexpr FuncRows thold_rows = {75, 75, 40, thold_label, thold_value_cb, nullptr};

// ---- Gyro sense ----------------------------------------------------------------------

constexpr int MAX_GYRO_MIXERS = 3;

const char *gyro_label(int row)
{
    if (row == 0)
        return _tr("Channel");
    // The numbering starts at 0, so row 1 is "Value 0" and belongs to the first mixer.
    tfp_snprintf(tempstring, sizeof tempstring, "%s %d", _tr("Value"), row - 1);
    return tempstring;
}

int gyro_mixers(int ch)
{
    // Refills mp->mixer_ptr for this channel as well as counting, so the last call decides which
    // mixers the value rows edit.
    return STDMIX_GetMixers(mp->mixer_ptr, ch, MAX_GYRO_MIXERS);
}

// The gain shown for a mixer's scale, and back.
u8 gain_of(s8 scalar)
{
    // Maps -100...100 to 0...100: a scalar of -100 shows 0, 0 shows 50 and 100 shows 100. A scalar
    // of 125 would give 112 and is clamped to 100.
    return static_cast<u8>(std::clamp((scalar + 100) / 2, 0, 100));
}

// Moves the gyro mixers to `to`, in place of what that channel had; the
// other channel is left without mixers.
void move_gyro(u8 from, u8 to)
{
    // Compaction keeps only mixers of channels with a template.
    MIXER_SetTemplate(to, MIXERTEMPLATE_EXPO_DR);
    // The two channels must differ; otherwise this line would undo the template just set. The
    // caller makes sure of that.
    MIXER_SetTemplate(from, MIXERTEMPLATE_NONE);
    for (Mixer &m : Model.mixers) {
        // Each mixer is visited once, so one that is moved to the target channel is not emptied
        // afterwards. A source of 0 marks a mixer as unused.
        if (m.dest == to)
            m.src = 0;
        else if (m.src && m.dest == from)
            m.dest = to;
    }
    // Called with no new mixers, for the compaction alone, which closes the gaps left by the
    // emptied ones.
    MIXER_SetMixers(nullptr, 0);
}

const char *gyro_value_cb(guiObject_t *, int dir, void *data)
{
    const int row = PAGE_DataIndex(data);
    if (row == 0) {
        // Up always means AUX2 and down GEAR, so turning further the same way asks for the current
        // output and moves nothing.
        const u8 want = dir > 0 ? u8{GYROOUTPUT_AUX2} : dir < 0 ? u8{GYROOUTPUT_GEAR} : mp->gyro_output;
        if (want != mp->gyro_output) {
            move_gyro(mp->gyro_output, want);
            mp->gyro_output = want;
        }
        // Moving the mixers makes the old pointers wrong for the value rows, so they are fetched
        // again before those rows use them.
        gyro_mixers(mp->gyro_output);
        const bool gear = mp->gyro_output == GYROOUTPUT_GEAR;
        tfp_snprintf(tempstring, sizeof tempstring, "%s/%s%d", gear ? _tr("GEAR") : _tr("AUX2"), _tr("Ch"),
                     mp->gyro_output + 1);
        return tempstring;
    }
    const int pos = row - 1;
    // A row without a mixer shows "None" and cannot be edited.
    Mixer *m = pos < MAX_GYRO_MIXERS ? mp->mixer_ptr[pos] : nullptr;
    if (!m)
        return _tr("None");
    u8 changed = 0;
    const int gain = GUI_TextSelectHelper(gain_of(m->scalar), 0, 100, static_cast<s8>(dir), 1, 2, &changed);
    // The scalar is written back on a change alone, because the conversion loses odd values: 25
    // shows as 62, which would return as 24.
    if (changed)
        m->scalar = static_cast<s8>(gain * 2 - 100);
    mp->output[pos] = static_cast<u8>(gain);
    return number(gain, "%d%%");
}

constexpr FuncRows gyro_rows = {63, 63, 60, gyro_label, gyro_value_cb, nullptr};

// ---- Swash ---------------------------------------------------------------------------

constexpr int SWASH_ROWS = 3;
// Rows ELE, AIL, PIT: Model.swashmix index and inversion bit.
constexpr std::array<u8, SWASH_ROWS> swash_index = {1, 0, 2};
constexpr std::array<u8, SWASH_ROWS> swash_bit = {SWASH_INV_ELEVATOR, SWASH_INV_AILERON, SWASH_INV_COLLECTIVE};

const char *swash_label(int row)
{
    static constexpr std::array<const char *, SWASH_ROWS> names = {"ELE Mix", "AIL Mix", "PIT Mix"};
    return _tr(names[static_cast<std::size_t>(std::clamp(row, 0, SWASH_ROWS - 1))]);
}

const char *swash_type_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    Model.swash_type =
        static_cast<SwashType>(GUI_TextSelectHelper(Model.swash_type, SWASH_TYPE_NONE, SWASH_TYPE_90,
                                                    static_cast<s8>(dir), 1, 1, &changed));
    // A new type may switch all three mix rows between "None" and a number, so they are enabled or
    // disabled and redrawn together.
    if (changed) {
        for (int r = 0; r < SWASH_ROWS; r++) {
            enable_row(r, Model.swash_type != SWASH_TYPE_NONE);
            if (guiTextSelect_t *v = row_value(r))
                _GUI_Redraw(&v->header);
        }
    }
    // Indexed by Model.swash_type, so the order must follow the enum from SWASH_TYPE_NONE to
    // SWASH_TYPE_90.
    static constexpr std::array<const char *, 5> formats = {"1%s", "3%s 120", "3%s 120x", "3%s 140", "3%s 90"};
    tfp_snprintf(tempstring, sizeof tempstring, formats[Model.swash_type], _tr("Servo"));
    return tempstring;
}

const char *swash_value_cb(guiObject_t *, int dir, void *data)
{
    const int row = std::clamp(PAGE_DataIndex(data), 0, SWASH_ROWS - 1);
    if (Model.swash_type == SWASH_TYPE_NONE)
        return _tr("None");
    const auto r = static_cast<std::size_t>(row);
    // The signed value is edited in mp->swashmix, since the model keeps size and direction apart.
    // PAGE_SwashInit must have filled it.
    s8 &v = mp->swashmix[r];
    v = static_cast<s8>(GUI_TextSelectHelper(v, -100, 100, static_cast<s8>(dir), 1, 5, nullptr));
    // An elevator value of -60 stores 60 at index 1 and sets SWASH_INV_ELEVATOR; 0 or more clears
    // the bit.
    Model.swashmix[swash_index[r]] = static_cast<u8>(std::abs(v));
    if (v < 0)
        Model.swash_invert |= swash_bit[r];
    else
        Model.swash_invert &= static_cast<u8>(~swash_bit[r]);
    return number(v);
}

constexpr FuncRows swash_rows = {59, 60, 68, swash_label, swash_value_cb, nullptr};

// ---- Switch assignment ---------------------------------------------------------------

constexpr std::array<const char *, SWITCHFUNC_LAST> switch_names = {
    "Fly mode", "Thr hold", "Gyro sense", "D/R&Exp -AIL", "D/R&Exp -ELE", "D/R&Exp -RUD",
};

const char *switch_label(int row)
{
    // The names are in the order of the switch functions, as the row is used directly as index
    // into mp->switch_idx.
    return _tr(switch_names[static_cast<std::size_t>(std::clamp(row, 0, SWITCHFUNC_LAST - 1))]);
}

const char *switch_value_cb(guiObject_t *, int dir, void *data)
{
    const auto i = static_cast<std::size_t>(std::clamp(PAGE_DataIndex(data), 0, SWITCHFUNC_LAST - 1));
    // A reference into the page's working copy: the mapped switches keep their old values until
    // store_switches runs.
    u8 &sw = mp->switch_idx[i];
    // Nothing but a switch drives a function.
    sw = static_cast<u8>(std::max(INPUT_SelectAbbrevSource(sw, dir), int{INP_RUD_DR0}));
    char name[SOURCE_NAME_SIZE];
    tempstring_cpy(INPUT_SourceNameAbbrevSwitch(name, sw));
    return tempstring;
}

constexpr FuncRows switch_rows = {77, 77, 46, switch_label, switch_value_cb, nullptr};

void store_switches()
{
    MappedSimpleChannels &c = mapped_std_channels;
    // Copied first, because the safety switch below is taken from the new hold switch.
    std::copy(std::begin(mp->switch_idx), std::end(mp->switch_idx), c.switches);
    // An active throttle hold carries its own copy of the switch, which would otherwise stay on
    // the old one. With hold off it is left at 0.
    if (struct Limit *l = throttle_limit(); l && l->safetysw)
        l->safetysw = static_cast<u8>(c.switches[SWITCHFUNC_HOLD] | SRC_INVERTED);
    STDMIXER_SaveSwitches();
    MUSIC_Play(MUSIC_SAVING);
}

unsigned switch_action_cb(u32 buttons, unsigned flags, void *data)
{
    if (!(buttons & BUTTON_Bit(BUT_ENTER)))
        return default_button_action_cb(buttons, flags, data);
    // Saves on the release of a short press. The press itself and a long press of ENT are consumed
    // without effect.
    if ((flags & BUTTON_RELEASE) && !(flags & BUTTON_HAD_LONGPRESS))
        store_switches();
    return 1;
}

}  // namespace

void std_pages::reset_functions()
{
    // With no table, func_row_cb builds nothing and func_label_cb returns an empty text until
    // show_rows runs again.
    rows_of = nullptr;
    rows_count = 0;
    func_selected = {};
}

void PAGE_ThroHoldInit(int)
{
    show_rows(FUNC_THOLD, _tr("Throttle hold"), &thold_rows, 2);
    const struct Limit *l = throttle_limit();
    // Comes after show_rows, since enabling needs the row's selector to exist. Without a throttle
    // output the row is disabled.
    enable_row(1, l && l->safetysw);
}

void PAGE_GyroSenseInit(int)
{
    mp->gyro_output = gyro_mixers(mapped_std_channels.aux2) ? GYROOUTPUT_AUX2 : GYROOUTPUT_GEAR;
    // Fetched again for the output chosen, so that mixer_ptr matches it when the lookup above
    // found nothing.
    const int n = gyro_mixers(mp->gyro_output);
    const int positions = INPUT_NumSwitchPos(mapped_std_channels.switches[SWITCHFUNC_GYROSENSE]);
    // There must be one mixer per position of the gyro switch, as each gets its own value row.
    if (n == 0 || n != positions) {
        PAGE_SetModal(0);
        PAGE_RemoveAllObjects();
        std_pages::show_invalid_model(&gui->msg);
        return;
    }
    // The channel row comes on top of the mixers: a three-position switch gives four rows.
    show_rows(FUNC_GYRO, _tr("Gyro sense"), &gyro_rows, 1 + n);
}

void PAGE_SwashInit(int)
{
    for (std::size_t r = 0; r < SWASH_ROWS; r++) {
        // The size is limited to 100 before the sign is applied, so it fits the s8: a stored 130
        // with the inversion bit set becomes -100.
        const int mag = std::min<int>(Model.swashmix[swash_index[r]], 100);
        mp->swashmix[r] = static_cast<s8>((Model.swash_invert & swash_bit[r]) ? -mag : mag);
    }
    show_rows(FUNC_SWASH, nullptr, &swash_rows, SWASH_ROWS);
    const u16 top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui->title, 0, 0, 59, top, &Display.font[TITLE_FONT], nullptr, nullptr,
                       _tr("SwashType"));
    GUI_CreateTextSelectPlate(&gui->title_value, 60, 0, 68, top, &Display.font[TEXTSEL_FONT], nullptr,
                              swash_type_cb, nullptr);
    // Repeated here because swash_type_cb adjusts the rows on a change of type, not when the page
    // opens.
    for (int r = 0; r < SWASH_ROWS; r++)
        enable_row(r, Model.swash_type != SWASH_TYPE_NONE);
}

void PAGE_SwitchAssignInit(int)
{
    STDMIXER_InitSwitches();
    // Reduced to the switch's first position, so the selector starts on the switch itself
    // whichever position was mapped.
    for (int i = 0; i < SWITCHFUNC_LAST; i++)
        mp->switch_idx[i] = static_cast<u8>(INPUT_GetFirstSwitch(mapped_std_channels.switches[i]));
    show_rows(FUNC_SWITCH, _tr("Press ENT to change"), &switch_rows, SWITCHFUNC_LAST);
    // Replaces the page's button handling so that ENT saves; switch_action_cb passes the other
    // buttons on to the default handler.
    PAGE_SetActionCB(switch_action_cb);
}
