#include "placeholders.h"

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "config/tx.h"
#include "target.h"

namespace placeholder {

void PAGE_NotBuiltInit(int)
{
    PAGE_ShowHeader(PAGE_GetName(PAGE_GetID()));
    const int top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui_objs.u.notbuilt.text, 0, static_cast<u16>(top), LCD_WIDTH,
                       static_cast<u16>(LCD_HEIGHT - top), &Display.font[DEFAULT_FONT], nullptr, nullptr,
                       _tr("not built yet"));
}

}  // namespace placeholder
