// The page framework: the page ids and the names of the pages.
#pragma once

#include "common.h"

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

// The translated title of page id; "None" (translated) for PAGEID_MAIN, so
// that an empty quick-page slot reads as such. Pages reached only from
// inside another page, and ids past the table, give "".
const char *PAGE_GetName(int id);
// PAGEID_LAST.
int PAGE_GetNumPages();
