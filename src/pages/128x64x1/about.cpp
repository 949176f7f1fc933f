// The About page: where the project lives and which firmware this is.
#include "config/display.h"
#include "config/language.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "version.h"

namespace {

// The project has no site of its own yet: a reserved name, which points to
// nobody else's, stands in until it has.
constexpr char WEB_ADDRESS[] = "zuvo10.example.org";

struct about_obj *const gui = &gui_objs.u.about;

}  // namespace

void PAGE_AboutInit(int)
{
    PAGE_ShowHeader(PAGE_GetName(PAGEID_ABOUT));
    const u16 h = Display.metrics.line_height;
    GUI_CreateLabelBox(&gui->label[0], 0, 15, LCD_WIDTH, h, &Display.font[DEFAULT_FONT], nullptr, nullptr,
                       WEB_ADDRESS);
    GUI_CreateLabelBox(&gui->label[1], 0, 30, LCD_WIDTH, h, &Display.font[DEFAULT_FONT], nullptr, nullptr,
                       _tr("Skyvarion FW version:"));
    GUI_CreateLabelBox(&gui->label[2], 0, 45, LCD_WIDTH, h, &Display.font[TINY_FONT], nullptr, nullptr,
                       SkyvarionVersion);
}
