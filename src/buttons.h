// Turns successive button scans into press, release and long-press events
// and hands each to the first interested registration.
#pragma once

#include "common.h"

enum {
    BUT_NONE = 0,
    BUT_TRIM_LV_NEG,
    BUT_TRIM_LV_POS,
    BUT_TRIM_RV_NEG,
    BUT_TRIM_RV_POS,
    BUT_TRIM_LH_NEG,
    BUT_TRIM_LH_POS,
    BUT_TRIM_RH_NEG,
    BUT_TRIM_RH_POS,
    BUT_TRIM_L_NEG,
    BUT_TRIM_L_POS,
    BUT_TRIM_R_NEG,
    BUT_TRIM_R_POS,
    BUT_LEFT,
    BUT_RIGHT,
    BUT_DOWN,
    BUT_UP,
    BUT_ENTER,
    BUT_EXIT,
    BUT_LAST,
};

// The bit of button `b` in a button set.
constexpr u32 BUTTON_Bit(unsigned b) { return b ? 1u << (b - 1) : 0; }
// The six buttons that move through the screens: LEFT ... EXIT.
inline constexpr u32 BUTTON_NAV_MASK = BUTTON_Bit(BUT_LEFT) | BUTTON_Bit(BUT_RIGHT) | BUTTON_Bit(BUT_DOWN) |
                                       BUTTON_Bit(BUT_UP) | BUTTON_Bit(BUT_ENTER) | BUTTON_Bit(BUT_EXIT);
static_assert(BUTTON_NAV_MASK == 0x3F000);

enum ButtonFlags : unsigned {
    BUTTON_PRESS = 1,
    BUTTON_RELEASE = 2,
    BUTTON_LONGPRESS = 4,
    BUTTON_REPEAT = 32,
    BUTTON_HAD_LONGPRESS = 64,
    BUTTON_PRIORITY = 128,
};

struct buttonAction {
    u32 button;
    u8 flags;
    // Returns non-zero when it has handled the event.
    unsigned (*callback)(u32 button, unsigned flags, void *data);
    void *data;
    struct buttonAction *next;
};
using buttonAction_t = struct buttonAction;
using ButtonCallback = unsigned (*)(u32 button, unsigned flags, void *data);

unsigned BUTTON_RegisterCallback(buttonAction_t *action, u32 button, unsigned flags,
                                 ButtonCallback callback, void *data);
void BUTTON_UnregisterCallback(buttonAction_t *action);
void BUTTON_Handler();
void BUTTON_InterruptLongPress();
void wait_press();
void wait_release();
// Forgets every registration and the scan state.
void BUTTON_Reset();
