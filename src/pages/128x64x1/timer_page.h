// The timer pages: "Timers" (the four model timers) and "Set permanent
// timer" (sets or adds to a permanent timer's time); their widgets and
// working state.
#pragma once

#include "gui/gui.h"

// The widgets of one timer; the list shows one timer at a time.
struct timer_obj {
    guiScrollable_t scrollable;
    guiLabel_t name;  // "Timer1"...
    guiTextSelect_t type;
    guiLabel_t switchlbl;  // "Switch" or "Control"
    guiTextSelect_t src;
    guiLabel_t resetlbl;  // "Reset" or "Reset sw"
    guiTextSelect_t resetsrc;
    guiButton_t resetperm;  // the permanent timer's time; opens the reset dialog
    guiLabel_t startlbl;
    guiTextSelect_t start;
    guiButton_t setperm;  // "Set to"
};

struct settimer_obj {
    guiLabel_t oldvalue;
    guiTextSelect_t unit;
    guiTextSelect_t number;
    guiLabel_t composed;
    guiTextSelect_t setadd;
    guiLabel_t newvalue;
};

enum SetTimerUnit : u8 {
    SETTIMER_SECOND = 0,
    SETTIMER_MINUTE,
    SETTIMER_HOUR,
};
enum SetTimerMode : u8 {
    SETTIMER_SET = 0,
    SETTIMER_ADD,
};

struct timer_page {
    u8 index;
    s32 start_value;  // ms
    s32 new_value;    // ms
    u8 hours;         // 0...99
    u8 minutes;       // 0...59
    u8 seconds;       // 0...59
    u8 unit;          // SetTimerUnit
    u8 mode;          // SetTimerMode
    u8 valid;         // a permanent timer is being set
    char title[48];   // the title bar shows it while the page lives
};

void PAGE_TimerInit(int page);
void PAGE_TimerEvent();
// Builds the timers page again where the list stands.
void TIMERPAGE_Show(guiObject_t *obj, int page);
// `index`: the permanent timer, 0...3.
void PAGE_SetTimerInit(int index);
// Stores the new value into the timer and the model.
void PAGE_SetTimerExit();
// Forgets the list's remembered position (between tests).
void TIMERPAGE_Reset();
