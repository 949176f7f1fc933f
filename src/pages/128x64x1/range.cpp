// The range test: the model's transmit power drops to its lowest step
// while the pilot walks away from the model; ENTER ends it again.
#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct range_obj *const gui = &gui_objs.u.range;
struct range_page *const rp = &pagemem.u.range_page;

// Judged by the saved power, not by Model.tx_power, which is already at the lowest step during a
// test and would make the test look impossible.
bool test_possible()
{
    return PROTOCOL_HasPowerAmp(Model.protocol) && rp->old_power > TXPOWER_100uW && rp->old_power < TXPOWER_LAST;
}

const char *range_text_cb(guiObject_t *, const void *)
{
    if (!test_possible())
        return _tr("No range test possible.");
    if (!rp->testing)
        return _tr("Press ENT to start test.");
    tfp_snprintf(tempstring, sizeof tempstring, "%s %s\n%s %s\n%s", _tr("Power reduced to"),
                 RADIO_TX_POWER_VAL[TXPOWER_100uW], _tr("from"), RADIO_TX_POWER_VAL[rp->old_power],
                 _tr("Press ENT to stop test."));
    return tempstring;
}

unsigned range_button_cb(u32 buttons, unsigned flags, void *data)
{
    if (!(buttons & BUTTON_Bit(BUT_ENTER)))
        return default_button_action_cb(buttons, flags, data);
    // The test toggles on release; the other ENTER events are swallowed, so one push does not
    // toggle it twice.
    if (flags & BUTTON_RELEASE)
        RANGE_test(!rp->testing);
    return 1;
}

}  // namespace

// Starting twice or stopping when idle does nothing, so old_power cannot be overwritten with the
// reduced value and PAGE_RangeExit may call this whether or not a test runs.
void RANGE_test(int start)
{
    if (start && !rp->testing && test_possible()) {
        rp->old_power = Model.tx_power;
        Model.tx_power = TXPOWER_100uW;
        rp->testing = 1;
    } else if (!start && rp->testing) {
        Model.tx_power = rp->old_power;
        rp->testing = 0;
    } else {
        return;
    }
    _GUI_Redraw(&gui->label.header);
}

// Also run by PAGE_Test over a page already shown: it starts afresh.
void PAGE_RangeInit(int)
{
    // A running test must have been stopped before this point: the fields below are overwritten,
    // and with them the only copy of the power to restore.
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    rp->testing = 0;
    rp->old_power = Model.tx_power;
    PAGE_ShowHeader(PAGE_GetName(PAGEID_RANGE));
    GUI_CreateLabelBox(&gui->label, 0, 15, LCD_WIDTH, 49, &Display.font[DEFAULT_FONT], range_text_cb, nullptr,
                       nullptr);
    PAGE_SetActionCB(range_button_cb);
}

void PAGE_RangeExit()
{
    RANGE_test(0);
}
