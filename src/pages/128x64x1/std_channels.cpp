// The channel lists of the standard pages: Reverse, Subtrim, Fail-safe and
// Travel adjust, each editing the channels' limits in place.
#include <algorithm>

#include "config/display.h"
#include "config/language.h"
#include "mixer.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/std_pages.h"
#include "pages/128x64x1/std_pages_local.h"
#include "tfp_printf.h"
#include "util.h"

namespace {


struct stdchan_obj *const gui = &gui_objs.u.stdchan;

constexpr int MAX_TRAVEL = 175;
constexpr int DEFAULT_LIMIT = 150;
constexpr int MAX_SUBTRIM = 500;
constexpr int MAX_FAILSAFE = 125;

// The limit of the row's channel; null past the 16 outputs.
struct Limit *limit_of(const void *data)
{
    // The widget's data carries the channel number itself, not a pointer, so the limit is looked
    // up anew on each call.
    const int ch = PAGE_DataIndex(data);
    return std_pages::is_output(ch) ? &Model.limits[ch] : nullptr;
}

const char *none_text()
{
    return _tr("None");
}

const char *reverse_cb(guiObject_t *, int dir, void *data)
{
    struct Limit *l = limit_of(data);
    if (!l)
        return none_text();
    // A step up sets the flag and a step down clears it, so repeating a direction changes nothing;
    // dir 0 only reads the state.
    if (dir > 0)
        l->flags |= CH_REVERSE;
    else if (dir < 0)
        l->flags &= static_cast<u8>(~CH_REVERSE);
    return (l->flags & CH_REVERSE) ? _tr("Reversed") : _tr("Normal");
}

const char *subtrim_cb(guiObject_t *, int dir, void *data)
{
    struct Limit *l = limit_of(data);
    if (!l)
        return none_text();
    l->subtrim = static_cast<s16>(
        GUI_TextSelectHelper(l->subtrim, -MAX_SUBTRIM, MAX_SUBTRIM, static_cast<s8>(dir), 1, 5, nullptr));
    const int v = l->subtrim;
    // The value is in tenths. The sign is written apart because the division drops it for small
    // values: -5 gives 0 and 5, shown as "-0.5", and -123 gives "-12.3".
    tfp_snprintf(tempstring, sizeof tempstring, "%s%d.%d", v < 0 ? "-" : "", std::abs(v) / 10, std::abs(v) % 10);
    return tempstring;
}

// While fail-safe is off the arrows leave the stored value alone: a press
// turns it on first.
const char *failsafe_cb(guiObject_t *, int dir, void *data)
{
    struct Limit *l = limit_of(data);
    if (!l)
        return none_text();
    if (!(l->flags & CH_FAILSAFE_EN))
        return _tr("Off");
    l->failsafe = static_cast<s8>(
        GUI_TextSelectHelper(l->failsafe, -MAX_FAILSAFE, MAX_FAILSAFE, static_cast<s8>(dir), 1, 5, nullptr));
    tfp_snprintf(tempstring, sizeof tempstring, "%d", l->failsafe);
    return tempstring;
}

void failsafe_toggle_cb(guiObject_t *, void *data)
{
    // Flips only the enable bit; the stored value stays and shows again when fail-safe is turned
    // back on.
    if (struct Limit *l = limit_of(data))
        l->flags ^= CH_FAILSAFE_EN;
}

constexpr struct page_defs reverse_defs = {"Reverse", reverse_cb, nullptr};
constexpr struct page_defs subtrim_defs = {"Subtrim", subtrim_cb, nullptr};
constexpr struct page_defs failsafe_defs = {"Fail-safe", failsafe_cb, failsafe_toggle_cb};

// ---- Travel adjust -------------------------------------------------------------------

u8 travel_limit(int magnitude)
{
    // The limit widens with the travel but does not fall below 150: a travel of 120 gives 150, one
    // of 160 gives 160. The largest travel, 175, still fits a u8.
    return static_cast<u8>(std::max(magnitude, DEFAULT_LIMIT));
}

const char *travel_up_cb(guiObject_t *, int dir, void *data)
{
    struct Limit *l = limit_of(data);
    if (!l)
        return none_text();
    // Kept from before the change, since Down may need the old value below.
    const u8 before = l->servoscale;
    u8 changed = 0;
    l->servoscale =
        static_cast<u8>(GUI_TextSelectHelper(before, 1, MAX_TRAVEL, static_cast<s8>(dir), 1, 5, &changed));
    if (changed) {
        // A servoscale_neg of 0 means that Down follows Up. With Up at 100 and Down following, a
        // step to 101 stores 100 for Down, which from then on has its own value.
        l->max = travel_limit(l->servoscale);
        // Down keeps what it showed.
        if (!l->servoscale_neg)
            l->servoscale_neg = before;
    }
    tfp_snprintf(tempstring, sizeof tempstring, "+%d", l->servoscale);
    return tempstring;
}

const char *travel_down_cb(guiObject_t *, int dir, void *data)
{
    struct Limit *l = limit_of(data);
    if (!l)
        return none_text();
    // Down is stored as a positive magnitude but shown and stepped as a negative number.
    const int shown = -(l->servoscale_neg ? l->servoscale_neg : l->servoscale);
    u8 changed = 0;
    // The range ends at -1, so a real travel is never 0 and that value stays free to mean "follows
    // Up".
    const int v = GUI_TextSelectHelper(shown, -MAX_TRAVEL, -1, static_cast<s8>(dir), 1, 5, &changed);
    if (changed) {
        // The lower limit is stored as a magnitude too. With Up at 101, stepping Down from -100 to
        // -101 stores 0 in servoscale_neg, and the two are linked again.
        l->min = travel_limit(-v);
        // Equal to Up: follow Up again.
        l->servoscale_neg = static_cast<u8>(-v == l->servoscale ? 0 : -v);
    }
    tfp_snprintf(tempstring, sizeof tempstring, "%d", v);
    return tempstring;
}

int travel_row_cb(int absrow, int relrow, int y, void *)
{
    if (absrow < 0 || absrow >= Model.num_channels || relrow < 0 || relrow >= STD_VISIBLE_ROWS)
        return 0;
    // Widgets are reused by visible row, while the data holds the channel: after scrolling, the
    // same widget can stand for another channel.
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *data = PAGE_IndexData(absrow);
    GUI_CreateLabelBox(&gui->name[r], 0, top, 50, h, &Display.font[LABEL_FONT], STDMIX_channelname_cb, nullptr,
                       data);
    GUI_CreateTextSelectPlate(&gui->value[r], 50, top, 35, h, &Display.font[TEXTSEL_FONT], nullptr, travel_down_cb,
                              data);
    GUI_CreateTextSelectPlate(&gui->value2[r], 88, top, 35, h, &Display.font[TEXTSEL_FONT], nullptr, travel_up_cb,
                              data);
    // Two selectable cells in the row, matching columns 0 and 1 in travel_obj_cb.
    return 2;
}

guiObject_t *travel_obj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= STD_VISIBLE_ROWS)
        return nullptr;
    const auto r = static_cast<std::size_t>(relrow);
    // Column 0 is Down and column 1 is Up, the order in which they stand on screen.
    return col ? &gui->value2[r].header : &gui->value[r].header;
}

}  // namespace

void PAGE_ReverseInit(int)
{
    STANDARD_Init(&reverse_defs);
}

void PAGE_SubtrimInit(int)
{
    STANDARD_Init(&subtrim_defs);
}

void PAGE_FailSafeInit(int)
{
    STANDARD_Init(&failsafe_defs);
}

void PAGE_TravelAdjInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // The title is left empty because the two column headings take up the title bar.
    PAGE_ShowHeader("");
    const u16 top = Display.metrics.header_height;
    const LabelDesc *title = &Display.font[TITLE_FONT];
    GUI_CreateLabelBox(&gui->heading[0], 52, 0, 36, top, title, nullptr, nullptr, _tr("Down"));
    GUI_CreateLabelBox(&gui->heading[1], 92, 0, 30, top, title, nullptr, nullptr, _tr("Up"));
    model_pages::create_list(&gui->scrollable, LCD_WIDTH, Model.num_channels, travel_row_cb, travel_obj_cb);
    std_pages::remember_list(&gui->scrollable);
}
