// Calls into parts of the firmware that are not built yet. Each entry does
// the least that keeps the program running and is removed, together with the
// `placeholder::` at its call sites, when its module is written.
#pragma once

#include "common.h"
#include "gui/gui.h"

namespace placeholder {

// The page of every page id not built yet: its title and "not built yet".
void PAGE_NotBuiltInit(int page);
// Dialogs of the protocol layer: nothing is shown, no dialog is ever open.
void PAGE_ShowSafetyDialog();
void PAGE_ShowBindingDialog(u8 update);
void PAGE_CloseBindingDialog();
// `missing`: TX_MODULE_SLOTS entries by module index, each the name of a
// module that failed its presence test, or null.
void PAGE_ShowModuleDialog(const char **missing);
int PAGE_DialogVisible();
// The low-battery warning: nothing is shown.
void PAGE_ShowLowBattDialog();
// Debug-log page: console lines are not kept.
void DEBUGLOG_Putc(char c);

// Placeholder hooks for tests: when set, the placeholder of that name passes
// its call on, so a caller's requests can be seen before the module exists.
// The low-battery warning.
struct SaveHooks {
    void (*low_batt_dialog)();
};
extern SaveHooks save_hooks;
// The protocol layer's dialogs; `visible` answers PAGE_DialogVisible.
struct DialogHooks {
    void (*safety)();
    void (*binding)(u8 update);
    void (*close_binding)();
    void (*module)(const char **missing);
    int (*visible)();
};
extern DialogHooks dialog_hooks;

// Every hook unset.
void Reset();

}  // namespace placeholder
