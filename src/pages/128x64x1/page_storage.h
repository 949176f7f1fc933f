// The storage the pages share. Only one page exists at a time, so the
// widgets of every page live in one union and their working state in
// another; each is sized by its largest member.
#pragma once

#include "gui/dialog.h"
#include "gui/gui.h"
#include "pages/128x64x1/datalog_page.h"
#include "pages/128x64x1/main_page.h"
#include "pages/128x64x1/mixer_page.h"
#include "pages/128x64x1/std_pages.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/system_pages.h"
#include "pages/128x64x1/telemetry_pages.h"
#include "pages/128x64x1/timer_page.h"
#include "pages/128x64x1/trim_page.h"
#include "pages/128x64x1/voice_page.h"
#include "pages/128x64x1/tx_configure.h"

// The menus list at most this many rows at once.
inline constexpr int MENU_VISIBLE_ROWS = 7;

struct menu_obj {
    guiLabel_t idx[MENU_VISIBLE_ROWS];
    guiLabel_t name[MENU_VISIBLE_ROWS];
    guiScrollable_t scrollable;
};

struct menu_page {
    unsigned menu_id;  // MENUTYPE_MAINMENU, _MODELMENU or _TXMENU
};

struct gui_objs_t {
    guiDialog_t dialog;  // any page may show one on top of itself
    union {
        struct about_obj about;
        struct splash_obj splash;
        struct chantest_obj chantest;
        struct range_obj range;
        struct mainconfig_obj mainconfig;
        struct mainlayout_obj mainlayout;
        struct mainpage_obj mainpage;
        struct menu_obj menu;
        struct reorder_obj reorder;
        struct timer_obj timer;
        struct settimer_obj settimer;
        struct usb_obj usb;
        struct debuglog_obj debuglog;
        struct toggleselect_obj toggleselect;
        struct modelpage_obj modelpage;
        struct modelcfg_obj modelcfg;
        struct modelload_obj modelload;
        struct telemtest1_obj telemtest1;
        struct telemcfg_obj telemcfg;
        struct datalog_obj datalog;
        struct trim_obj trim;
        struct trim2_obj trim2;
        struct voiceconfig_obj voiceconfig;
        struct tx_obj tx;
        struct calibrate_obj calibrate;
        struct lang_obj lang;
        struct mixer_obj mixer;
        struct mixtempl_obj mixtempl;
        struct editcurve_obj editcurve;
        struct editlimit_obj editlimit;
        struct stdchan_obj stdchan;
        struct stdcurve_obj stdcurve;
        struct stddrexp_obj stddrexp;
        struct stdfunc_obj stdfunc;
    } u;
};

struct pagemem_t {
    union {
        struct main_page main_page;
        struct layout_page layout_page;
        struct timer_page timer_page;
        struct chantest_page chantest_page;
        struct range_page range_page;
        struct usb_page usb_page;
        struct toggle_select_page toggle_select_page;
        struct menu_page menu_page;
        struct telemtest_page telemtest_page;
        struct telemconfig_page telemconfig_page;
        struct trim_page trim_page;
        struct voiceconfig_page voiceconfig_page;
        struct model_page model_page;
        struct tx_configure_page tx_configure_page;
        struct mixer_page mixer_page;
    } u;
    u8 modal_page;
};

extern struct gui_objs_t gui_objs;
extern struct pagemem_t pagemem;
