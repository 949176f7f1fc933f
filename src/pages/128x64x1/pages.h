// The page framework: the table of pages, the page stack, the switch from
// page to page, the storage the pages share, the title bar, the buttons
// common to every page, the quick pages and the three menus.
#pragma once

#include <cstdint>

#include "buttons.h"
#include "common.h"
#include "gui/dialog.h"
#include "gui/gui.h"

enum PageID : u8 {
    PAGEID_MAIN = 0,
    PAGEID_MENU,
    PAGEID_SETTIMER,
    PAGEID_MODELMNU,
    PAGEID_TXMENU,
    PAGEID_USB,
    PAGEID_DEBUGLOG,
    PAGEID_ABOUT,
    PAGEID_MODEL,
    PAGEID_MIXER,
    PAGEID_REVERSE,  // 10
    PAGEID_DREXP,
    PAGEID_SUBTRIM,
    PAGEID_TRAVELADJ,
    PAGEID_THROCURVES,
    PAGEID_PITCURVES,
    PAGEID_THROHOLD,
    PAGEID_GYROSENSE,
    PAGEID_SWASH,
    PAGEID_FAILSAFE,
    PAGEID_SWITCHASSIGN,  // 20
    PAGEID_TIMER,
    PAGEID_TELEMCFG,
    PAGEID_TRIM,
    PAGEID_DATALOG,
    PAGEID_MAINCFG,
    PAGEID_VOICECFG,
    PAGEID_TXCFG,
    PAGEID_CHANMON,
    PAGEID_TELEMMON,
    PAGEID_RANGE,  // 30
    PAGEID_SPLASH,
    PAGEID_EDITLIMIT,
    PAGEID_MIXTEMPL,
    PAGEID_EDITCURVE,
    PAGEID_LOADSAVE,
    PAGEID_REORDER,
    PAGEID_LANGUAGE,
    PAGEID_CALIB,
    PAGEID_TRIMEDIT,
    PAGEID_TGLEDIT,  // 40
    PAGEID_PROTOCFG,
    PAGEID_TYPECFG,
    PAGEID_TRAINCFG,
    PAGEID_LAYOUT,
    PAGEID_LAST,  // 45
};

// The kinds of list the load page (PAGEID_LOADSAVE) shows: its sub-mode.
enum loadSaveType : u8 {
    LOAD_MODEL = 0,
    SAVE_MODEL,
    LOAD_TEMPLATE,
    LOAD_ICON,
    LOAD_LAYOUT,
};

// The translated title of page id; "None" (translated) for PAGEID_MAIN, so
// that an empty quick-page slot reads as such. Pages reached only from
// inside another page, and ids past the table, give "".
const char *PAGE_GetName(int id);
// PAGEID_LAST.
int PAGE_GetNumPages();

// ---- The page table ------------------------------------------------------------

struct page {
    void (&init)(int page);  // builds the page; `page` is a sub-mode, 0 for most
    void (*event)();         // every 100 ms while shown; may be null
    void (*exit)();          // when left; may be null
    const char *pageName;    // untranslated; "" for pages reached only from another page
};

// The menu byte of a page: high nibble the menu that lists it, low nibble the
// mixer modes (MIXER_ADVANCED 1, MIXER_STANDARD 2) in which it is listed.
inline constexpr u8 MENUTYPE_MAINMENU = 0x10;
inline constexpr u8 MENUTYPE_MODELMENU = 0x20;
inline constexpr u8 MENUTYPE_TXMENU = 0x30;
u8 PAGE_MenuByte(int id);

// The stack of pages the user came through; slot 0 stands for the main page.
inline constexpr int PAGE_STACK_SIZE = 6;

// ---- Framework -----------------------------------------------------------------

using pageActionCB = unsigned (*)(u32 buttons, unsigned flags, void *data);

void PAGE_Init();
// Shows page id with sub-mode `page`; refused (nothing changes) while a
// page is modal or a dialog is open. Returns whether the page changed.
int PAGE_ChangeByID(enum PageID id, s8 page);
// Pushes id and shows it; the stack changes only when the page does.
void PAGE_PushByID(enum PageID id, s8 page);
void PAGE_Pop();
void PAGE_Event();
void PAGE_Exit();
// Stops a running range test before the model is saved.
void PAGE_Test();
u8 PAGE_SetModal(u8 modal);
u8 PAGE_GetModal();
void PAGE_SetActionCB(pageActionCB callback);
void PAGE_SetScrollable(guiScrollable_t *list, u16 *selected);
void PAGE_SaveCurrentPos();
void PAGE_ShowHeader(const char *title);
void PAGE_ShowHeaderWithSize(const char *title, u16 width, u16 height);
void PAGE_ShowHeader_SetLabel(strCb_t label_cb, void *data);
void PAGE_RemoveHeader();
void PAGE_RemoveAllObjects();
int PAGE_GetStartPage();
// cur_page.
int PAGE_GetID();
// The id on top of the stack.
int PAGE_GetCurrentID();
int PAGE_IsValidQuickPage(int id);
unsigned PAGE_QuickPage(u32 buttons, unsigned flags, void *data);
void PAGE_ChangeQuick(int dir);
// 1 when telemetry is on; otherwise the reason, in `str`, and 0.
int PAGE_TelemStateCheck(char *str, int strlen);
// While the main page, the main menu or the permanent-timer page is shown.
int PAGE_ModelDoneEditing();
unsigned default_button_action_cb(u32 buttons, unsigned flags, void *data);

void PAGE_MenuInit(int page);
void PAGE_ModelMenuInit(int page);
void PAGE_TxMenuInit(int page);
// Forgets the menus' remembered rows.
void MENU_Reset();

// Forgets the stack, the current page and the registrations (between tests).
void PAGE_Reset();

// A row, point or element number carried as a widget's callback data, and
// back.
inline void *PAGE_IndexData(int i)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(i));
}
inline int PAGE_DataIndex(const void *data)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(data));
}
