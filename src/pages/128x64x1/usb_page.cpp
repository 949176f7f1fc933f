// The USB page: ENTER hands the data directory to a computer as a USB drive
// until ENTER is pressed again; the model is read afresh afterwards, since
// its file may have been changed meanwhile.
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct usb_obj *const gui = &gui_objs.u.usb;
struct usb_page *const up = &pagemem.u.usb_page;

// Outlives the page's widgets: the page unregisters it when it is left.
buttonAction_t enter_action;

const char *usb_text_cb(guiObject_t *, const void *)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%s %s", _tr("Press ENT to turn \nUSB drive"),
                 up->state ? _tr("Off") : _tr("On"));
    return tempstring;
}

void show_state(u8 state)
{
    up->state = state;
    _GUI_Redraw(&gui->label.header);
    GUI_RefreshScreen();
}

// The drive stays on until ENTER has been let go, pressed and let go again.
void usb_session()
{
    show_state(1);
    CONFIG_SaveModelIfNeeded();
    USB_Enable(0, 1);
    wait_release();
    wait_press();
    wait_release();
    USB_Disable();
    CONFIG_ReadModel(CONFIG_GetCurrentModel());
    show_state(0);
}

unsigned usb_enter_cb(u32, unsigned flags, void *)
{
    if (flags & BUTTON_RELEASE)
        usb_session();
    return 1;
}

}  // namespace

void PAGE_USBInit(int)
{
    PAGE_SetModal(0);
    up->state = 0;
    PAGE_ShowHeader(PAGE_GetName(PAGEID_USB));
    GUI_CreateLabelBox(&gui->label, 0, 15, LCD_WIDTH, 40, &Display.font[DEFAULT_FONT], usb_text_cb, nullptr,
                       nullptr);
    BUTTON_RegisterCallback(&enter_action, BUTTON_Bit(BUT_ENTER), BUTTON_PRESS | BUTTON_RELEASE | BUTTON_PRIORITY,
                            usb_enter_cb, nullptr);
}

void PAGE_USBExit()
{
    BUTTON_UnregisterCallback(&enter_action);
}

void USBPAGE_Reset()
{
    enter_action = buttonAction_t{};
}
