// The small pages: splash, About, USB, debug log, channel monitor, range
// test and the reorder list: their widgets and working state.
#pragma once

#include "common.h"
#include "config/model_record.h"
#include "gui/gui.h"

// Rows of widgets a list of these pages can show at once; a theme whose
// metrics fit more rows gets no more than this.
inline constexpr int DEBUGLOG_VISIBLE_ROWS = 9;
inline constexpr int CHANTEST_VISIBLE_ROWS = 6;
inline constexpr int REORDER_VISIBLE_ROWS = 6;

// The channel monitor shows two entries per row; an entry is any output,
// virtual or PPM channel or input.
inline constexpr int CHANTEST_COLUMNS = 2;
inline constexpr int CHANTEST_MAX_ENTRIES = NUM_CHANNELS + MAX_PPM_IN_CHANNELS;
static_assert(CHANTEST_MAX_ENTRIES >= MAX_PPM_IN_CHANNELS + NUM_INPUTS);
inline constexpr int CHANTEST_SLOTS = CHANTEST_VISIBLE_ROWS * CHANTEST_COLUMNS;

struct about_obj {
    guiLabel_t label[3];
};
struct splash_obj {
    guiImage_t logo;
    guiLabel_t version;
};
struct usb_obj {
    guiLabel_t label;
};
struct debuglog_obj {
    guiScrollable_t scrollable;
    guiLabel_t line[DEBUGLOG_VISIBLE_ROWS];
};
struct chantest_obj {
    guiLabel_t arrow;
    guiScrollable_t scrollable;
    guiLabel_t name[CHANTEST_SLOTS];
    guiLabel_t value[CHANTEST_SLOTS];
    guiBarGraph_t bar[CHANTEST_SLOTS];
};
struct range_obj {
    guiLabel_t label;
};
struct reorder_obj {
    guiButton_t up;
    guiButton_t down;
    guiTextSelect_t value;
    guiButton_t copy;
    guiTextSelect_t copyto;
    guiButton_t add;
    guiButton_t remove;
    guiButton_t save;
    guiScrollable_t scrollable;
    guiLabel_t row[REORDER_VISIBLE_ROWS];
};

enum ChantestView : u8 {
    CHANTEST_OUTPUTS = 0,  // "Mixer output"
    CHANTEST_INPUTS = 1,   // "Stick input"
};

struct chantest_page {
    ChantestView type;
    u8 num_entries;
    u8 source[CHANTEST_MAX_ENTRIES];   // source number of each entry
    s16 shown[CHANTEST_MAX_ENTRIES];   // the value / 100 last drawn
    s8 slot_entry[CHANTEST_SLOTS];     // entry of each widget slot, -1 none
};
struct range_page {
    u8 testing;
    TxPower old_power;
};
struct usb_page {
    u8 state;  // 1 while the USB drive is on
};

// ---- The pages ---------------------------------------------------------------

// Start-up screen; with no splash delay the main page at once.
void PAGE_SplashInit(int page);
void PAGE_SplashEvent();
void PAGE_SplashExit();
void PAGE_AboutInit(int page);
void PAGE_USBInit(int page);
void PAGE_USBExit();
void PAGE_DebuglogInit(int page);
void PAGE_DebuglogEvent();
// `page`: the view, a ChantestView.
void PAGE_ChantestInit(int page);
void PAGE_ChantestEvent();
void PAGE_RangeInit(int page);
void PAGE_RangeExit();
// Starts (1) or stops (0) the reduced-power test of the range page; a start
// that is not possible, or a stop with no test running, does nothing.
void RANGE_test(int start);

// The reorder list: room for every channel and the list's terminating 0.
inline constexpr int REORDER_MAX_ENTRIES = NUM_CHANNELS;
inline constexpr int REORDER_LIST_SIZE = REORDER_MAX_ENTRIES + 1;
// An entry the user inserted.
inline constexpr u8 REORDER_NEW_ENTRY = 255;
using reorderTextCb = const char *(*)(u8 entry);
using reorderReturnCb = void (*)(u8 *list);
// Opens the reorder page on `count` entries (1...count, `selected` the
// current one, counted from 0) with room for `max_allowed` (0: no inserting
// or deleting). The page shows each entry as text_cb(entry) and, on Save,
// hands the new order to return_page (one-based old entry numbers, 255 for
// an inserted one, 0 after the last), then calls return_page(nullptr).
void PAGE_ShowReorderList(u8 (&list)[REORDER_LIST_SIZE], u8 count, u8 selected, u8 max_allowed,
                          reorderTextCb text_cb, reorderReturnCb return_page);
void PAGE_ReorderInit(int page);

// The pages' remembered state as at power-on.
void SPLASH_Reset();
void USBPAGE_Reset();
void CHANTEST_Reset();
void REORDER_Reset();
