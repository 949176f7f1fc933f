// The dialogs any page or the system puts on top of the current page: the
// protocol's safety, binding and missing-module dialogs, warnings, the
// standard-mixer reset and the permanent-timer reset. One at a time, in
// gui_objs.dialog; while it is open the page framework refuses page changes.
#pragma once

#include "common.h"
#include "gui/gui.h"

// Shows the first safety-checked source out of its safe position (or
// refreshes the text when it is open); starts the protocol once every
// unsafe source is safe or acknowledged. Waits while another dialog is open.
void PAGE_ShowSafetyDialog();
// Opens the binding dialog, or with `update` only refreshes an open one
// (one the user has closed stays closed).
void PAGE_ShowBindingDialog(u8 update);
void PAGE_CloseBindingDialog();
// A message with an Ok button; replaces any dialog open. `title` is kept
// but not shown on this screen; `str` is copied.
void PAGE_ShowWarning(const char *title, const char *str);
// "Battery too low,\ncan't save!"
void PAGE_ShowLowBattDialog();
// "Bad/missing\nprotocol modules!"
void PAGE_ShowInvalidModule();
// `missing`: TX_MODULE_SLOTS entries by module index, each the name of a
// module that failed its presence test, or null.
void PAGE_ShowModuleDialog(const char **missing);
// Asks to reset the model for standard mixer mode; Ok clears the mixers and
// limits and reads the standard template, then redraws `obj` (may be null).
void PAGE_ShowInvalidStandardMixerDialog(guiObject_t *obj);
// Asks to reset permanent timer `timer`; Ok sets its stored value to 0 and
// starts every timer again, then redraws `obj` (may be null).
void PAGE_ShowResetPermTimerDialog(guiObject_t *obj, u8 timer);
// 1 while one of these dialogs is open.
int PAGE_DialogVisible();
// No dialog, every safety source checked again (between tests).
void DIALOGS_Reset();
