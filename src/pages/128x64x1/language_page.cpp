// The language list: English, then every language file in the order that
// numbers them; ENTER loads the one selected.
#include <algorithm>
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/tx.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/tx_configure.h"
#include "target.h"
#include "util.h"

namespace {

struct lang_obj *const gui = &gui_objs.u.lang;

constexpr int MAX_LANGUAGES = 255;  // `language` is a u8, English included

int language_count()
{
    // With 300 files the list has 255 entries, English and the first 254, so every index fits a
    // u8.
    return 1 + std::min(CONFIG_LanguageCount(), MAX_LANGUAGES - 1);
}

const char *name_cb(guiObject_t *, const void *data)
{
    // The row number is the language number itself, 0 being English, and select_cb passes the same
    // number on to be loaded.
    const u8 idx = static_cast<u8>(PAGE_DataIndex(data));
    if (!CONFIG_LanguageName(idx, tempstring, sizeof tempstring))
        return _tr("Unknown");
    return tempstring;
}

void select_cb(guiObject_t *, s8 press_type, const void *data)
{
    if (press_type != PRESS_RELEASE)
        return;
    // Loaded before the page is left, so that the page returned to can use the new texts.
    CONFIG_ReadLang(static_cast<u8>(PAGE_DataIndex(data)));
    PAGE_Pop();
}

int row_cb(int absrow, int relrow, int y, void *)
{
    // There are only LANG_VISIBLE_ROWS labels; a row beyond them gets none.
    if (relrow >= LANG_VISIBLE_ROWS)
        return 0;
    GUI_CreateLabelBox(&gui->label[relrow], 0, static_cast<u16>(y), LCD_WIDTH - 4, Display.metrics.line_height,
                       &Display.font[LISTBOX_FONT], name_cb, select_cb,
                       PAGE_IndexData(absrow));
    return 1;
}

guiObject_t *getobj_cb(int relrow, int, void *)
{
    if (relrow < 0 || relrow >= LANG_VISIBLE_ROWS)
        return nullptr;
    return &gui->label[relrow].header;
}

}  // namespace

void PAGE_LanguageInit(int)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(_tr("Press ENT to change"));
    const int top = Display.metrics.header_height;
    // At least 1, so that a line spacing of 0 does not give a list without height.
    const int row_height = std::max<int>(Display.metrics.line_space, 1);
    // The smaller of the room below the header and the height of the available labels, so the list
    // does not ask for more rows than there are labels.
    const int height = std::min(LCD_HEIGHT - top, LANG_VISIBLE_ROWS * row_height);
    const int count = language_count();
    GUI_CreateScrollable(&gui->scrollable, 0, static_cast<u16>(top), LCD_WIDTH, static_cast<u16>(height),
                         static_cast<u8>(row_height), static_cast<u8>(count), row_cb, getobj_cb, nullptr, nullptr);
    // A stored number beyond the current list falls back to the English row.
    const int current = Transmitter.language < count ? Transmitter.language : 0;
    if (guiObject_t *obj = GUI_ShowScrollableRowCol(&gui->scrollable, current, 0))
        GUI_SetSelected(obj);
}
