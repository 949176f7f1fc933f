/*
 * Compares each button scan with the one before and offers the changes to a linked list of records
 * that the callers own. BUTTON_Handler works out presses, releases and holds, and exec_callbacks
 * walks the list from its head until a callback returns non-zero. The record that took a press or
 * hold is kept in state.pressed, and the release is offered to that record alone. Priority records
 * join at the front and the others at the back, so the order of registration decides who is asked
 * first. wait_press and wait_release scan for themselves and bypass the list.
 */
#include "buttons.h"

#include "autodimmer.h"
#include "target.h"

namespace {

constexpr u32 LONGPRESS_DELAY = 500;
constexpr u32 LONGPRESS_REPEAT = 100;
constexpr u32 ENTER_BIT = BUTTON_Bit(BUT_ENTER);

struct ButtonState {
    buttonAction_t *head;
    buttonAction_t *pressed;  // took the last press or long press
    u8 interrupt_longpress;
    u32 last_buttons;
    // The bits that were new in the last delivered press. Long presses are reported with these,
    // not with everything held down.
    u32 last_buttons_pressed;
    u32 long_press_at;
    // Set once a hold has been reported. It adds BUTTON_HAD_LONGPRESS to the next release and,
    // until then, keeps further presses from being delivered.
    u8 longpress_release;
    u32 last_button_time;  // last change of the scanned state
};
ButtonState state;

void unlink(buttonAction_t *action)
{
    // Walking the links instead of the records lets the head be removed like any other entry; a
    // record that is not listed changes nothing.
    for (buttonAction_t **link = &state.head; *link; link = &(*link)->next) {
        if (*link == action) {
            *link = action->next;
            return;
        }
    }
}

void warn_duplicates(u32 button, unsigned flags)
{
    for (buttonAction_t *a = state.head; a; a = a->next) {
        if (!(a->flags & BUTTON_PRIORITY) && (a->button & button) && (a->flags & flags))
            tfp_printf("WARNING: Button %08x with flags %d is already assigned\n", button, flags);
    }
}

void append(buttonAction_t *action)
{
    buttonAction_t **link = &state.head;
    while (*link)
        link = &(*link)->next;
    *link = action;
}

void exec_callbacks(u32 buttons, unsigned flags)
{
    for (buttonAction_t *a = state.head; a; a = a->next) {
        if (!(a->button & buttons) || !(a->flags & flags))
            continue;
        if ((flags & BUTTON_RELEASE) && a != state.pressed)
            continue;
        if (a->callback(buttons, flags, a->data)) {
            state.pressed = (flags & BUTTON_RELEASE) ? nullptr : a;
            return;
        }
    }
}

void wait_press_release(u32 press)
{
    tfp_printf("Wait %s\n", press ? "Press" : "Release");
    for (;;) {
        CLOCK_ResetWatchdog();
        if ((ScanButtons() & ENTER_BIT) == press)
            break;
        if (PWR_CheckPowerSwitch())
            PWR_Shutdown();
        CLOCK_WaitTick();
    }
    tfp_printf("%s\n", press ? "Pressed" : "Released");
}

}  // namespace

unsigned BUTTON_RegisterCallback(buttonAction_t *action, u32 button, unsigned flags,
                                 ButtonCallback callback, void *data)
{
    // Taken out first so that a record can be registered again; linking it twice would corrupt the
    // list.
    unlink(action);
    action->next = nullptr;
    if (flags & BUTTON_PRIORITY) {
        action->next = state.head;
        state.head = action;
    } else {
        warn_duplicates(button, flags);
        append(action);
    }
    action->button = button;
    action->flags = static_cast<u8>(flags);
    action->callback = callback;
    action->data = data;
    return 1;
}

void BUTTON_UnregisterCallback(buttonAction_t *action)
{
    unlink(action);
    // A later registration may reuse this record's address: it must not
    // receive the release of a press it never saw.
    if (state.pressed == action)
        state.pressed = nullptr;
}

void BUTTON_Handler()
{
    u32 now = CLOCK_getms();
    u32 buttons = ScanButtons();
    u32 pressed = buttons & ~state.last_buttons;
    u32 released = state.last_buttons & ~buttons;
    if (buttons != state.last_buttons)
        state.last_button_time = now;

    if (pressed && !state.longpress_release) {
        AUTODIMMER_Check();
        // Cleared first, so that a handler of this press (a dialog it
        // closes, a page it opens) can stop the hold acting again.
        state.interrupt_longpress = 0;
        state.last_buttons_pressed = pressed;
        state.long_press_at = now + LONGPRESS_DELAY;
        state.longpress_release = 0;
        exec_callbacks(pressed, BUTTON_PRESS);
    }
    if (released) {
        state.interrupt_longpress = 0;
        exec_callbacks(released, state.longpress_release ? BUTTON_RELEASE | BUTTON_HAD_LONGPRESS
                                                         : BUTTON_RELEASE);
        state.longpress_release = 0;
    }
    if (buttons && buttons == state.last_buttons && !state.interrupt_longpress &&
        now > state.long_press_at) {
        exec_callbacks(state.last_buttons_pressed, BUTTON_LONGPRESS);
        state.longpress_release = 1;
        // A press at 1000 ms is due as a hold after 1500, then after 1600. Counting from the due
        // time, not from the scan, keeps a late scan from shifting the rhythm.
        state.long_press_at += LONGPRESS_REPEAT;
    }
    state.last_buttons = buttons;
}

void BUTTON_InterruptLongPress()
{
    state.interrupt_longpress = 1;
}

void wait_press()
{
    wait_press_release(ENTER_BIT);
}

void wait_release()
{
    wait_press_release(0);
}

void BUTTON_Reset()
{
    state = ButtonState{};
}
