#include "placeholders.h"

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "config/tx.h"
#include "target.h"

namespace placeholder {

SaveHooks save_hooks;
void PAGE_NotBuiltInit(int)
{
    PAGE_ShowHeader(PAGE_GetName(PAGE_GetID()));
    const int top = Display.metrics.header_height;
    GUI_CreateLabelBox(&gui_objs.u.notbuilt.text, 0, static_cast<u16>(top), LCD_WIDTH,
                       static_cast<u16>(LCD_HEIGHT - top), &Display.font[DEFAULT_FONT], nullptr, nullptr,
                       _tr("not built yet"));
}
void PAGE_ShowLowBattDialog()
{
    if (save_hooks.low_batt_dialog)
        save_hooks.low_batt_dialog();
}
DialogHooks dialog_hooks;
void PAGE_ShowSafetyDialog()
{
    if (dialog_hooks.safety)
        dialog_hooks.safety();
}
void PAGE_ShowBindingDialog(u8 update)
{
    if (dialog_hooks.binding)
        dialog_hooks.binding(update);
}
void PAGE_CloseBindingDialog()
{
    if (dialog_hooks.close_binding)
        dialog_hooks.close_binding();
}
void PAGE_ShowModuleDialog(const char **missing)
{
    if (dialog_hooks.module)
        dialog_hooks.module(missing);
}
int PAGE_DialogVisible()
{
    return dialog_hooks.visible ? dialog_hooks.visible() : 0;
}
void DEBUGLOG_Putc(char) {}

void Reset()
{
    save_hooks = {};
    dialog_hooks = {};
}

}  // namespace placeholder
