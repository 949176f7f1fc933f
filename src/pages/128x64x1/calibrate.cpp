// The stick calibration: the centre of every stick and knob, then how far
// each goes either way. It owns the main loop until it is done or cancelled;
// pages, timers and telemetry wait meanwhile.
#include "buttons.h"
#include "config/display.h"
#include "config/language.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/tx_configure.h"
#include "protocol/interface.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct calibrate_obj *const gui = &gui_objs.u.calibrate;
struct tx_configure_page *const cp = &pagemem.u.tx_configure_page;

StickCalibration &calibration(int i)
{
    return Transmitter.calibration[i];
}

u16 reading_field(int i)
{
    return CONFIG_CalibrationField(CHAN_ReadRawInput(i + 1));
}

const char *message_cb(guiObject_t *, const void *)
{
    switch (cp->state) {
    case CALI_CENTER: return _tr("Center all \nsticks and knobs\nthen press ENT");
    case CALI_MAXMIN:
        if (!cp->selected)
            return _tr("Move sticks and knobs\nto max & min positions\nthen press ENT");
        tfp_snprintf(tempstring, sizeof tempstring, _tr("Input %d has no range.\nMove it to max & min\nthen press ENT"),
                     cp->selected);
        return tempstring;
    default: return _tr("Calibration done.\n \nPress ENT.");
    }
}

// The message changes: the screen is drawn anew, the old text gone.
void show(u8 state)
{
    cp->state = state;
    GUI_RedrawAllObjects();
}

void start_ranges()
{
    for (int i = 0; i < NUM_TX_CALIBRATIONS; i++) {
        calibration(i).max = 0;
        calibration(i).min = 0xFFFF;
        calibration(i).zero = reading_field(i);
    }
    cp->selected = 0;
    show(CALI_MAXMIN);
}

// An input that did not move to both sides of its centre could not be
// scaled: the ranges are not taken, and the user may move it and try again.
void finish_ranges()
{
    cp->selected = 0;
    for (int i = 0; i < NUM_TX_CALIBRATIONS; i++) {
        const StickCalibration &c = calibration(i);
        tfp_printf("Input %d: Max: %d Min: %d Zero: %d\n", i + 1, static_cast<int>(CONFIG_CalibrationReading(c.max)),
                   static_cast<int>(CONFIG_CalibrationReading(c.min)),
                   static_cast<int>(CONFIG_CalibrationReading(c.zero)));
        if (!cp->selected && !CONFIG_CalibrationUsable(c))
            cp->selected = static_cast<u8>(i + 1);
    }
    if (cp->selected) {
        tfp_printf("Calibration refused: input %d has no range on one side of its centre\n", cp->selected);
        show(CALI_MAXMIN);
        return;
    }
    show(CALI_SUCCESS);
}

unsigned calibrate_cb(u32 buttons, unsigned flags, void *)
{
    if (!(buttons & (BUTTON_Bit(BUT_ENTER) | BUTTON_Bit(BUT_EXIT))))
        return 0;
    if (!(flags & BUTTON_RELEASE))
        return 1;
    if (buttons & BUTTON_Bit(BUT_EXIT)) {
        cp->state = cp->state == CALI_SUCCESS ? CALI_SUCCESSEXIT : CALI_EXIT;
        return 1;
    }
    switch (cp->state) {
    case CALI_CENTER: start_ranges(); break;
    case CALI_MAXMIN: finish_ranges(); break;
    case CALI_SUCCESS: cp->state = CALI_SUCCESSEXIT; break;
    default: break;
    }
    return 1;
}

void widen_ranges()
{
    for (int i = 0; i < NUM_TX_CALIBRATIONS; i++) {
        StickCalibration &c = calibration(i);
        const u16 v = reading_field(i);
        if (v > c.max)
            c.max = v;
        else if (v < c.min)
            c.min = v;
    }
}

bool done()
{
    return cp->state == CALI_SUCCESSEXIT || cp->state == CALI_EXIT;
}

}  // namespace

void PAGE_CalibInit(int)
{
    PROTOCOL_DeInit();
    PAGE_SetActionCB(calibrate_cb);
    GUI_CreateLabelBox(&gui->msg, 1, 0, 0, 0, &Display.font[DEFAULT_FONT], message_cb, nullptr, nullptr);
    for (int i = 0; i < NUM_TX_CALIBRATIONS; i++)
        cp->calibration[i] = calibration(i);
    cp->state = CALI_CENTER;
    cp->selected = 0;
    GUI_RedrawAllObjects();
    while (!done()) {
        CLOCK_ResetWatchdog();
        // Switched off half-way, the old calibration is kept and the main
        // loop powers off as from any page.
        if (PWR_CheckPowerSwitch()) {
            cp->state = CALI_EXIT;
            break;
        }
        if (priority_ready & (1 << MEDIUM_PRIORITY))
            BUTTON_Handler();
        if (priority_ready & (1 << LOW_PRIORITY))
            GUI_RefreshScreen();
        priority_clear((1 << MEDIUM_PRIORITY) | (1 << LOW_PRIORITY));
        if (cp->state == CALI_MAXMIN)
            widen_ranges();
        CLOCK_WaitTick();
    }
    if (cp->state == CALI_EXIT) {
        for (int i = 0; i < NUM_TX_CALIBRATIONS; i++)
            calibration(i) = cp->calibration[i];
    }
    cp->enable = CALIB_NONE;
    PAGE_Pop();
}
