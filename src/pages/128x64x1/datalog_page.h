// The data logger's setup page: the logging switch, the rate, erasing the
// log and the items recorded.
#pragma once

#include "gui/gui.h"

// The most list rows shown at once.
inline constexpr int DATALOG_PAGE_ROWS = 6;

struct datalog_obj {
    guiLabel_t remaining;  // in place of a title
    guiLabel_t label[DATALOG_PAGE_ROWS];
    guiTextSelect_t select[DATALOG_PAGE_ROWS];
    guiButton_t button[DATALOG_PAGE_ROWS];
    guiScrollable_t scrollable;
};

void PAGE_DatalogInit(int page);
void PAGE_DatalogEvent();
// Forgets the remembered row and the space last shown (between tests).
void DATALOGPAGE_Reset();
