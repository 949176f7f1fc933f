// The list that loads or copies models and loads templates, icons and
// main-page layouts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "config/dir_list.h"
#include "config/display.h"
#include "config/language.h"
#include "config/ini.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/model_record.h"
#include "pages/128x64x1/model_page.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/model_pages_common.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct modelload_obj *const gui = &gui_objs.u.modelload;
// This memory is shared between pages, so PAGE_LoadSaveInit clears it and sets menu_type before
// any helper here reads it.
struct model_page *const mp = &pagemem.u.model_page;

constexpr char TEMPLATE_DIR[] = "template";
constexpr char ICON_LIST_DIR[] = "modelico";
constexpr char LAYOUT_DIR[] = "layout";
constexpr char DEFAULT_LAYOUT_FILE[] = "default.ini";
constexpr DirFilter INI_FILES = {nullptr, ".ini"};
constexpr DirFilter BMP_FILES = {nullptr, ".bmp"};
constexpr u16 ICON_LIST_W = 75;
constexpr u16 PREVIEW_X = 75, PREVIEW_Y = 20, PREVIEW_W = 52, PREVIEW_H = 36;
constexpr int MAX_ROWS = 255;  // total_items is a byte
constexpr int KEY_TEXT_SIZE = 24;
constexpr int PATH_SIZE = 32;

// A negative count becomes 0, so the sums in count_rows and the narrowing to a byte never start
// from a negative number.
int listed_count(const char *dir, DirFilter filter)
{
    const int n = CONFIG_ListedCount(dir, filter);
    return n > 0 ? n : 0;
}

// ---- The name and template keys of a file's top section ----------------------

struct KeyRead {
    const char *key;
    // Holds up to 23 characters and the terminator; a longer value is cut.
    char text[KEY_TEXT_SIZE];
    // Tells a key with an empty value from a key that is missing.
    bool found;
};

// Answers 1 to pass over a key that is not wanted and -1 once the search is settled, by a match or
// by the first named section.
int key_handler(void *user, const char *section, const char *name, const char *value)
{
    KeyRead &read = *static_cast<KeyRead *>(user);
    if (section[0])
        return -1;  // past the top section: the key is not there
    if (!same_text_nocase(name, read.key))
        return 1;
    strlcpy(read.text, value, sizeof read.text);
    read.found = true;
    return -1;
}

// The value of `key` in the top section of `path`, or null.
const char *top_key(const char *path, const char *key, KeyRead &read)
{
    // The caller owns the buffer, and the returned pointer leads into it, so `read` must live as
    // long as the text is used.
    read = KeyRead{key, {}, false};
    // The parser's own result is not used: a file that cannot be read leaves `found` false and
    // gives null, just like a missing key.
    CONFIG_IniParse(path, key_handler, &read);
    return read.found ? read.text : nullptr;
}

// ---- What each row stands for ---------------------------------------------------

bool model_list()
{
    return mp->menu_type == LOAD_MODEL || mp->menu_type == SAVE_MODEL;
}

// The model slot of a row of a model list or of the model part of the
// layout list; 0 for any other row.
int slot_of(int row)
{
    // Slots count from 1 and rows from 0, so row 0 is slot 1.
    if (model_list())
        return row + 1;
    // In the layout list file_state is the number of layout files, and the model rows follow them.
    // With 3 files, row 3 is slot 1 and row 4 is slot 2.
    if (mp->menu_type == LOAD_LAYOUT && row >= mp->file_state)
        return row - mp->file_state + 1;
    return 0;
}

// The file name of a directory row; false when it cannot be found again.
bool listed_name(int row, char (&name)[FS_NAME_SIZE])
{
    // The directory lookup counts files from 1. Template and layout rows therefore add 1, while
    // icon rows do not, because their row 0 is the "Default" entry and row 1 is already the first
    // file.
    switch (mp->menu_type) {
    case LOAD_TEMPLATE: return CONFIG_ListedFile(TEMPLATE_DIR, INI_FILES, static_cast<unsigned>(row + 1), name) > 0;
    case LOAD_ICON: return row > 0 && CONFIG_ListedFile(ICON_LIST_DIR, BMP_FILES, static_cast<unsigned>(row), name) > 0;
    case LOAD_LAYOUT:
        // Rows from file_state on are model slots and must not be looked up as files.
        return row < mp->file_state &&
               CONFIG_ListedFile(LAYOUT_DIR, INI_FILES, static_cast<unsigned>(row + 1), name) > 0;
    default: return false;
    }
}

const char *model_row_text(int slot)
{
    // The current model is shown from memory, not from its file, so a name that has been edited
    // but not saved appears together with its marker.
    if (slot == CONFIG_GetCurrentModel()) {
        // One byte more than the field, so the copy is terminated even when the name fills
        // Model.name completely.
        char name[sizeof Model.name + 1] = {};
        std::memcpy(name, Model.name, sizeof Model.name);
        tfp_snprintf(tempstring, sizeof tempstring, "%d: %s%s", slot, name,
                     CONFIG_IsModelChanged() ? _tr(" (unsaved)") : "");
        return tempstring;
    }
    char path[model_file::MODEL_PATH_SIZE];
    model_file::get_model_file(path, static_cast<u8>(slot));
    KeyRead read;
    // Other slots take their name from the model file. A file that has no such key, or cannot be
    // read, shows as for example "3: NONE".
    const char *name = top_key(path, "name", read);
    if (name)
        tfp_snprintf(tempstring, sizeof tempstring, "%d: %s", slot, name);
    else
        tfp_snprintf(tempstring, sizeof tempstring, "%d: NONE", slot);
    return tempstring;
}

const char *row_text_cb(guiObject_t *, const void *data)
{
    const int row = PAGE_DataIndex(data);
    if (const int slot = slot_of(row)) {
        // The result is left in tempstring, where the layout list then appends "(M)" to tell a
        // model's layout from a layout file.
        model_row_text(slot);
        if (mp->menu_type == LOAD_LAYOUT)
            strlcpy(tempstring + std::strlen(tempstring), "(M)", sizeof tempstring - std::strlen(tempstring));
        return tempstring;
    }
    // Has to come before listed_name, which refuses row 0 of the icon list and would make it
    // "Unknown".
    if (mp->menu_type == LOAD_ICON && row == 0)
        return _tr("Default");
    char name[FS_NAME_SIZE];
    if (!listed_name(row, name))
        return _tr("Unknown");
    if (mp->menu_type == LOAD_ICON) {
        strlcpy(tempstring, name, sizeof tempstring);
        return tempstring;
    }
    if (mp->menu_type == LOAD_LAYOUT) {
        // Cuts at the last dot, so "default.ini" in row 0 is shown as "1: default".
        if (char *dot = std::strrchr(name, '.'))
            *dot = '\0';
        tfp_snprintf(tempstring, sizeof tempstring, "%d: %s", row + 1, name);
        return tempstring;
    }
    char path[PATH_SIZE];
    tfp_snprintf(path, sizeof path, "%s/%s", TEMPLATE_DIR, name);
    KeyRead read;
    // A template is listed by the translated title inside the file, not by its file name.
    const char *title = top_key(path, "template", read);
    if (title)
        tfp_snprintf(tempstring, sizeof tempstring, "%d: %s", row + 1, _tr(title));
    else
        tfp_snprintf(tempstring, sizeof tempstring, "%d: NONE", row + 1);
    return tempstring;
}

// ---- ENTER on a row -----------------------------------------------------------

// A layout file that fails to read leaves the model's layout as it was.
bool read_layout(const char *path)
{
    // Taken before the read, since a read that fails midway may already have changed part of the
    // layout.
    const PageCfg2 before = Model.pagecfg2;
    if (CONFIG_ReadLayout(path))
        return true;
    Model.pagecfg2 = before;
    return false;
}

// nullptr when done, else what the pilot is told.
const char *apply_row(int row)
{
    const int slot = slot_of(row);
    char name[FS_NAME_SIZE];
    char path[PATH_SIZE];
    switch (mp->menu_type) {
    case LOAD_MODEL:
        // Choosing the model already in use counts as done: nothing is reloaded, and unsaved
        // changes stay in memory.
        if (slot == CONFIG_GetCurrentModel())
            return nullptr;
        return CONFIG_SwitchModel(static_cast<u8>(slot)) ? nullptr
                                                        : _tr("Model not saved:\nnothing was loaded");
    case SAVE_MODEL:
        return CONFIG_CopyModel(static_cast<u8>(slot)) ? nullptr : _tr("Copy failed:\nthe old file is kept");
    case LOAD_TEMPLATE:
        if (!listed_name(row, name) || !CONFIG_ReadTemplate(name))
            return _tr("Template not read:\nthe model is kept");
        return nullptr;
    case LOAD_ICON:
        if (row == 0) {
            // An empty icon name stands for the default icon; initial_row reads it the same way
            // and opens on row 0.
            std::memset(Model.icon, 0, sizeof Model.icon);
            return nullptr;
        }
        if (!listed_name(row, name))
            return _tr("Icon not found");
        CONFIG_ParseIconName(Model.icon, name);
        return nullptr;
    case LOAD_LAYOUT:
        // A model row reads the layout out of that model's file. For the current model this is the
        // layout in its file, not the one in memory.
        if (slot) {
            model_file::get_model_file(path, static_cast<u8>(slot));
        } else if (listed_name(row, name)) {
            tfp_snprintf(path, sizeof path, "%s/%s", LAYOUT_DIR, name);
        } else {
            return _tr("Layout not read:\nthe old one is kept");
        }
        return read_layout(path) ? nullptr : _tr("Layout not read:\nthe old one is kept");
    default: return nullptr;
    }
}

// Acts on release only. Success closes the list, while a failure shows the warning without popping
// the page.
void row_press_cb(guiObject_t *, s8 press_type, const void *data)
{
    if (press_type != PRESS_RELEASE)
        return;
    if (const char *warning = apply_row(PAGE_DataIndex(data)))
        PAGE_ShowWarning(nullptr, warning);
    else
        PAGE_Pop();
}

// ---- The list ----------------------------------------------------------------

void preview_row(int row)
{
    // Row 0, or a file that is no longer found, previews the default icon of the model type. The
    // name is built in page memory, so it outlives this call.
    char name[FS_NAME_SIZE];
    if (row > 0 && listed_name(row, name))
        CONFIG_ParseIconName(mp->iconstr, name);
    else
        strlcpy(mp->iconstr, CONFIG_GetIcon(static_cast<ModelType>(mp->modeltype)), sizeof mp->iconstr);
    GUI_ChangeImage(&gui->image, mp->iconstr, 0, 0);
}

void icon_select_cb(guiObject_t *obj)
{
    // The cast below is valid for labels only, and the row number is in the label's callback data.
    if (!obj || obj->Type != Label)
        return;
    preview_row(PAGE_DataIndex(reinterpret_cast<guiLabel_t *>(obj)->cb_data));
}

// relrow picks the widget, which is reused while scrolling, and absrow travels in its callback
// data, so the text and press callbacks know the real row.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || absrow < 0 || absrow >= mp->total_items)
        return 0;
    // The list's box leaves room for its scrollbar.
    GUI_CreateLabelBox(&gui->label[relrow], 0, static_cast<u16>(y), gui->scrollable.header.box.width,
                       Display.metrics.line_height,
                       &Display.font[LISTBOX_FONT], row_text_cb, row_press_cb,
                       PAGE_IndexData(absrow));
    return 1;
}

guiObject_t *getobj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= MODELPAGE_VISIBLE_ROWS || col != 0)
        return nullptr;
    return &gui->label[relrow].header;
}

// For the layout list this also sets file_state, which slot_of, listed_name and initial_row depend
// on, so it must run before them.
int count_rows()
{
    switch (mp->menu_type) {
    case LOAD_MODEL:
    case SAVE_MODEL: return CONFIG_ModelSlotCount();
    case LOAD_TEMPLATE: return listed_count(TEMPLATE_DIR, INI_FILES);
    // One more than the files, for the "Default" row.
    case LOAD_ICON: return 1 + listed_count(ICON_LIST_DIR, BMP_FILES);
    case LOAD_LAYOUT: {
        const int layouts = std::min(listed_count(LAYOUT_DIR, INI_FILES), MAX_ROWS);
        mp->file_state = static_cast<u8>(layouts);
        return layouts + CONFIG_ModelSlotCount();
    }
    default: return 0;
    }
}

// The row a list opens on.
int initial_row()
{
    char name[FS_NAME_SIZE];
    switch (mp->menu_type) {
    case LOAD_MODEL:
    case SAVE_MODEL: return CONFIG_GetCurrentModel() - 1;
    case LOAD_ICON:
        // Only an icon inside ICON_DIR can match a listed file; the size less 1 leaves out the
        // terminator.
        if (!Model.icon[0] || std::strncmp(Model.icon, ICON_DIR, sizeof ICON_DIR - 1) != 0)
            return 0;
        for (int row = 1; row < mp->total_items; row++)
            if (listed_name(row, name) &&
                !strncasecmp(name, Model.icon + sizeof ICON_DIR - 1, FS_NAME_SIZE))
                return row;
        return 0;
    case LOAD_LAYOUT:
        // Opens on the default layout file when there is one, else on the first row.
        for (int row = 0; row < mp->file_state; row++)
            if (listed_name(row, name) && same_text_nocase(name, DEFAULT_LAYOUT_FILE))
                return row;
        return 0;
    default: return 0;
    }
}

}  // namespace

void PAGE_LoadSaveInit(int page)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    std::memset(mp, 0, sizeof *mp);
    // Set after the memory is cleared, and before the counting and the header, which both depend
    // on it. A page number outside the known lists falls back to loading a model.
    mp->menu_type = static_cast<u8>(page >= LOAD_MODEL && page <= LOAD_LAYOUT ? page : LOAD_MODEL);
    mp->modeltype = static_cast<u8>(Model.type);
    PAGE_ShowHeader(mp->menu_type == SAVE_MODEL ? _tr("Press ENT to copy to") : _tr("Press ENT to load"));
    // The cap can cut off the last model rows: 250 layouts and 20 slots give 255 rows, ending with
    // slot 5.
    mp->total_items = static_cast<u8>(std::min(count_rows(), MAX_ROWS));
    // The inner maximum keeps the upper bound at 0 for an empty list, as std::clamp needs bounds
    // in order.
    const int first = std::clamp(initial_row(), 0, std::max(mp->total_items - 1, 0));
    const bool icons = mp->menu_type == LOAD_ICON;
    if (icons) {
        strlcpy(mp->iconstr, CONFIG_GetCurrentIcon(), sizeof mp->iconstr);
        GUI_CreateImageOffset(&gui->image, PREVIEW_X, PREVIEW_Y, PREVIEW_W, PREVIEW_H, 0, 0, mp->iconstr, nullptr,
                              nullptr);
    }
    model_pages::create_list(&gui->scrollable, icons ? ICON_LIST_W : LCD_WIDTH, mp->total_items, row_cb, getobj_cb);
    if (guiObject_t *obj = GUI_ShowScrollableRowCol(&gui->scrollable, first, 0))
        GUI_SetSelected(obj);
    if (icons) {
        // The callback is registered only after the first row has been selected, so that row is
        // previewed by hand.
        preview_row(first);
        GUI_SelectionNotify(icon_select_cb);
    }
}
