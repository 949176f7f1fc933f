/*
 * Lists the data logger's settings on one scrolling page, with the free space where a title would
 * be. The callbacks read and change Model.datalog directly, and a changed setting is followed by
 * DATALOG_UpdateState. The list starts with four fixed rows, after which item_of_row turns a row
 * into a log item; row_cb builds the rows, and getobj_cb has to name the same widgets.
 * PAGE_DatalogInit reads the space before making the label that prints it; PAGE_DatalogEvent then
 * refreshes the space and locks the item buttons while logging is on.
 */
#include "pages/128x64x1/datalog_page.h"

#include <algorithm>
#include <cstdint>

#include "config/language.h"
#include "config/model_record.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "telemetry.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct datalog_obj *const gui = &gui_objs.u.datalog;

// Row numbers in list order, also the index into fixed_names. FIXED_ROWS is the row of the first
// log item.
enum FixedRow : int { ROW_ENABLE, ROW_RESET, ROW_RATE, ROW_SELECT, FIXED_ROWS };

// How often the space left is read again.
constexpr u32 REMAINING_PERIOD_MS = 5000;

struct DatalogPageState {
    u16 selected;       // the remembered row
    int shown_remaining;  // bytes left as the label shows them
    u32 next_check;     // ms
};
DatalogPageState dp;

// The log items listed: the timers, the protocol's telemetry values and,
// past them, everything from the first input on.
int item_rows()
{
    return DLOG_TELEMETRY + TELEMETRY_GetNumTelemSrc() + (DLOG_LAST - DLOG_INPUTS);
}

// Skips the gap between the protocol's last telemetry value and DLOG_INPUTS. If telem_end were 14,
// row 17 (k = 13) would be item 13 and row 18 (k = 14) would be DLOG_INPUTS. item_rows and listed
// must cover the same items.
int item_of_row(int row)
{
    const int k = row - FIXED_ROWS;
    const int telem_end = DLOG_TELEMETRY + TELEMETRY_GetNumTelemSrc();
    return k < telem_end ? k : DLOG_INPUTS + (k - telem_end);
}

bool listed(int item)
{
    return item < DLOG_TELEMETRY + TELEMETRY_GetNumTelemSrc() || item >= DLOG_INPUTS;
}

// Unlisted telemetry items are passed over; otherwise a protocol with few values could never count
// as fully selected.
bool all_listed_selected()
{
    for (int item = 0; item < DLOG_LAST; item++)
        if (listed(item) && !DATALOG_IS_LOGGED(Model.datalog, static_cast<unsigned>(item)))
            return false;
    return true;
}

// While logging, what is recorded stays as the headers say it is.
bool logging()
{
    return MIXER_SourceAsBoolean(Model.datalog.enable) != 0;
}

// Redraws all the buttons, not just the one pressed, since a single item can switch the Select
// row's text between All and None.
void redraw_item_buttons()
{
    for (guiButton_t &b : gui->button)
        _GUI_Redraw(&b.header);
}

const char *remaining_cb(guiObject_t *, const void *)
{
    tfp_snprintf(tempstring, sizeof tempstring, _tr("%d bytes left"), dp.shown_remaining);
    return tempstring;
}

const char *enable_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    Model.datalog.enable = static_cast<u8>(INPUT_SelectSource(Model.datalog.enable, dir, &changed));
    if (changed)
        DATALOG_UpdateState();
    return INPUT_SourceName(tempstring, Model.datalog.enable);
}

const char *enable_input_cb(guiObject_t *, int src, int, void *)
{
    u8 changed = 0;
    Model.datalog.enable = static_cast<u8>(INPUT_SelectInput(Model.datalog.enable, src, &changed));
    if (changed)
        DATALOG_UpdateState();
    return INPUT_SourceName(tempstring, Model.datalog.enable);
}

void enable_invert_cb(guiObject_t *obj, void *)
{
    // Without a source there is nothing to invert, and the flag alone would make enable nonzero.
    if (!SRC_NUM(Model.datalog.enable))
        return;
    Model.datalog.enable ^= SRC_INVERTED;
    DATALOG_UpdateState();
    _GUI_Redraw(obj);
}

const char *rate_cb(guiObject_t *, int dir, void *)
{
    u8 changed = 0;
    Model.datalog.rate =
        static_cast<u8>(GUI_TextSelectHelper(Model.datalog.rate, 0, DLOG_NUM_RATES - 1, static_cast<s8>(dir), 1, 1,
                                             &changed));
    if (changed)
        DATALOG_UpdateState();
    return DATALOG_RateString(Model.datalog.rate);
}

void reset_cb(guiObject_t *, const void *)
{
    DATALOG_Reset();
    dp.next_check = 0;  // the space shows at the next pass
}

const char *select_all_text_cb(guiObject_t *, const void *)
{
    return all_listed_selected() ? _tr("None") : _tr("All");
}

void select_all_cb(guiObject_t *, const void *)
{
    // The buttons are disabled only when PAGE_DatalogEvent next runs, so a press may come before
    // that; this check still keeps the items fixed.
    if (logging())
        return;
    // Decided once, before the loop, as the masks changed there would alter the answer. With some
    // items on, the first press turns all listed ones on and the next turns them off. Unlisted
    // items are cleared either way, so none stays selected unseen.
    const bool set = !all_listed_selected();
    for (int item = 0; item < DLOG_LAST; item++)
        DATALOG_ApplyMask(item, set && listed(item));
    DATALOG_UpdateState();
    redraw_item_buttons();
}

const char *item_name_cb(guiObject_t *, const void *data)
{
    static_assert(sizeof tempstring >= DATALOG_SOURCE_SIZE);
    return DATALOG_Source(tempstring, item_of_row(PAGE_DataIndex(data)));
}

const char *item_state_cb(guiObject_t *, const void *data)
{
    const int item = item_of_row(PAGE_DataIndex(data));
    return DATALOG_IS_LOGGED(Model.datalog, static_cast<unsigned>(item)) ? _tr("On") : _tr("Off");
}

void item_toggle_cb(guiObject_t *, const void *data)
{
    if (logging())
        return;
    const int item = item_of_row(PAGE_DataIndex(data));
    DATALOG_ApplyMask(item, !DATALOG_IS_LOGGED(Model.datalog, static_cast<unsigned>(item)));
    DATALOG_UpdateState();
    redraw_item_buttons();
}

const char *const fixed_names[FIXED_ROWS] = {"Enable", "", "Rate", "Select"};

// relrow picks the widget slot and absrow what it shows, so a slot serves different rows as the
// list scrolls. The 1 returned matches the one selectable widget getobj_cb gives for the row.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= DATALOG_PAGE_ROWS)
        return 0;
    const auto r = static_cast<std::size_t>(relrow);
    const u16 top = static_cast<u16>(y);
    const u16 h = Display.metrics.line_height;
    void *data = PAGE_IndexData(absrow);
    const LabelDesc *label_font = &Display.font[LABEL_FONT];
    if (absrow >= FIXED_ROWS) {
        GUI_CreateLabelBox(&gui->label[r], 0, top, 82, h, label_font, item_name_cb, nullptr, data);
        GUI_CreateButtonPlateText(&gui->button[r], 84, top, 38, h, &Display.font[BUTTON_FONT], item_state_cb,
                                  item_toggle_cb, data);
        return 1;
    }
    switch (absrow) {
    case ROW_RESET:
        // There is no text callback: the text itself goes in as the data, which reset_cb ignores.
        GUI_CreateButtonPlateText(&gui->button[r], 0, top, 60, h, &Display.font[BUTTON_FONT], nullptr, reset_cb,
                                  _tr("Reset"));
        return 1;
    case ROW_ENABLE:
        GUI_CreateLabelBox(&gui->label[r], 0, top, 60, h, label_font, nullptr, nullptr, _tr(fixed_names[absrow]));
        GUI_CreateTextSourcePlate(&gui->select[r], 60, top, 63, h, &Display.font[TEXTSEL_FONT], enable_invert_cb,
                                  enable_cb, enable_input_cb, nullptr);
        return 1;
    case ROW_RATE:
        GUI_CreateLabelBox(&gui->label[r], 0, top, 60, h, label_font, nullptr, nullptr, _tr(fixed_names[absrow]));
        GUI_CreateTextSelectPlate(&gui->select[r], 60, top, 63, h, &Display.font[TEXTSEL_FONT], nullptr, rate_cb,
                                  nullptr);
        return 1;
    default:
        GUI_CreateLabelBox(&gui->label[r], 0, top, 60, h, label_font, nullptr, nullptr, _tr(fixed_names[absrow]));
        GUI_CreateButtonPlateText(&gui->button[r], 60, top, 63, h, &Display.font[BUTTON_FONT], select_all_text_cb,
                                  select_all_cb, nullptr);
        return 1;
    }
}

// Must agree with row_cb. With the list scrolled to row 2, relrow 0 is Rate and gives select[0],
// while relrow 1 is Select and gives button[1].
guiObject_t *getobj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= DATALOG_PAGE_ROWS)
        return nullptr;
    const auto r = static_cast<std::size_t>(relrow);
    // Each row has one selectable widget: a selector or a button.
    const int row = GUI_ScrollableCurrentRow(&gui->scrollable) + relrow;
    if (row == ROW_ENABLE || row == ROW_RATE)
        return &gui->select[r].header;
    return &gui->button[r].header;
}

}  // namespace

void PAGE_DatalogInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    dp.shown_remaining = DATALOG_Remaining();
    dp.next_check = CLOCK_getms() + REMAINING_PERIOD_MS;
    const u16 top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui->remaining, 0, 0, LCD_WIDTH, top, &Display.font[TITLE_FONT], remaining_cb, nullptr,
                       nullptr);
    const int row_height = std::max<int>(Display.metrics.line_space, 1);
    const int height = std::min(LCD_HEIGHT - top, DATALOG_PAGE_ROWS * row_height);
    // The row count is passed as a byte, so fixed rows and items together must not exceed 255.
    GUI_CreateScrollable(&gui->scrollable, 0, top, LCD_WIDTH, static_cast<u16>(height), static_cast<u8>(row_height),
                         static_cast<u8>(FIXED_ROWS + item_rows()), row_cb, getobj_cb, nullptr, nullptr);
    PAGE_SetScrollable(&gui->scrollable, &dp.selected);
}

void PAGE_DatalogEvent()
{
    const u32 now = CLOCK_getms();
    // A reading at 12000 ms is followed by one at 17000; the 0 set by reset_cb is due at once.
    if (now >= dp.next_check) {
        dp.next_check = now + REMAINING_PERIOD_MS;
        const int remaining = DATALOG_Remaining();
        if (remaining != dp.shown_remaining) {
            dp.shown_remaining = remaining;
            _GUI_Redraw(&gui->remaining.header);
        }
    }
    // Items cannot change while logging: their buttons show it.
    const u8 editable = logging() ? 0 : 1;
    // Done at each call, because the logging switch can move at any time and scrolling puts other
    // rows into the slots.
    const int first = GUI_ScrollableCurrentRow(&gui->scrollable);
    const int shown = GUI_ScrollableVisibleRows(&gui->scrollable);
    for (int r = 0; r < shown && r < DATALOG_PAGE_ROWS; r++) {
        const int row = first + r;
        // Enable and Rate use the selector of their slot, not its button, so they are left out;
        // Reset's button is not changed here either.
        if (row == ROW_SELECT || row >= FIXED_ROWS)
            GUI_ButtonEnable(&gui->button[static_cast<std::size_t>(r)].header, editable);
    }
}

void DATALOGPAGE_Reset()
{
    dp = DatalogPageState{};
}
