// The start-up screen: the splash picture and the version text until the
// transmitter's splash delay has passed or any button is pressed.
#include "config/display.h"
#include "config/tx.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"
#include "version.h"

namespace {

constexpr char SPLASH_IMAGE[] = "media/splash.bmp";

struct splash_obj *const gui = &gui_objs.u.splash;

struct SplashState {
    u32 deadline;  // ms; 0 until the first event
    buttonAction_t action;
};
SplashState splash;

// Every button, trims included; a dialog open on top keeps its buttons.
unsigned splash_button_cb(u32, unsigned, void *)
{
    if (GUI_IsModal())
        return 0;
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    return 1;
}

}  // namespace

void PAGE_SplashInit(int)
{
    if (Transmitter.splash_delay == 0) {
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        return;
    }
    PAGE_RemoveAllObjects();
    splash.deadline = 0;
    BUTTON_RegisterCallback(&splash.action, 0xFFFFFFFF, BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            splash_button_cb, nullptr);
    const int line = Display.metrics.line_height;
    u16 w = 0, h = 0;
    if (LCD_ImageDimensions(SPLASH_IMAGE, &w, &h) && w <= LCD_WIDTH - 2 && h < LCD_HEIGHT - 3 - line)
        GUI_CreateImageOffset(&gui->logo, static_cast<u16>((LCD_WIDTH - w) / 2),
                              static_cast<u16>((LCD_HEIGHT - h - line) / 2), w, h, 0, 0, SPLASH_IMAGE, nullptr,
                              nullptr);
    GUI_CreateLabelBox(&gui->version, 0, static_cast<u16>(LCD_HEIGHT - line), LCD_WIDTH, static_cast<u16>(line),
                       &Display.font[TINY_FONT], nullptr, nullptr, SkyvarionVersion);
}

void PAGE_SplashEvent()
{
    if (PAGE_DialogVisible())
        return;
    const u32 now = CLOCK_getms();
    if (!splash.deadline)
        splash.deadline = now + Transmitter.splash_delay * 100u;
    else if (now >= splash.deadline)
        PAGE_ChangeByID(PAGEID_MAIN, 0);
}

void PAGE_SplashExit()
{
    BUTTON_UnregisterCallback(&splash.action);
}

void SPLASH_Reset()
{
    splash = SplashState{};
}
