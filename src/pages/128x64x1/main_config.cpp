// The main page config page: the layout's elements with their sources, the
// four quick-page slots, adding an element and loading a layout.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/main_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "pages/128x64x1/toggle_select.h"
#include "protocol/interface.h"
#include "target.h"
#include "telemetry.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct mainconfig_obj *const gui = &gui_objs.u.mainconfig;
// Shared page memory: the kind chosen for a new element is copied in from new_type each time the
// page opens.
struct layout_page *const lp = &pagemem.u.layout_page;

// The delete marker: the selector shows "Delete" and ENTER removes the
// element. Everywhere else it reads as no source.
constexpr u8 SRC_DELETE = 255;
constexpr int QUICK_ROWS = NUM_QUICKPAGES;
constexpr int EXTRA_ROWS = QUICK_ROWS + 2;  // the slots, Add, Load
constexpr u16 NAME_W = 56;
constexpr u16 BUTTON_W = 55;
constexpr u16 SOURCE_X = 56;
constexpr u16 SOURCE_W = 67;
constexpr u16 FULL_W = 123;
constexpr u16 TYPE_W = 68;
constexpr u16 ADD_X = 69;
constexpr u16 ADD_W = 54;
constexpr int BOX_LONG_STEP = 10;

// The order of the element rows: the group of each, boxes first.
constexpr std::array<unsigned, 7> row_groups = {ELEM_SMALLBOX, ELEM_TOGGLE,   ELEM_BAR,     ELEM_VTRIM,
                                                ELEM_MODELICO, ELEM_BATTERY, ELEM_TXPOWER};

// The remembered list row and the kind last chosen for a new element.
u16 current_selected;
u8 new_type;

int elem_rows()
{
    return MAINPAGE_ElemCount();
}

// The element shown in row r, -1 past them.
int elem_of_row(int r)
{
    // Takes each group's count off r until r falls inside a group. With 2 boxes and 1 toggle, row
    // 2 passes the boxes, becomes 0 and gives the first toggle.
    for (unsigned group : row_groups) {
        const int n = elem_get_count(group);
        if (r < n)
            return elem_rel_to_abs(group, r);
        r -= n;
    }
    return -1;
}

// The callback data holds the index in the element array, not the list row; the two differ because
// rows are sorted by group.
struct elem &elem_at(const void *data)
{
    return Model.pagecfg2.elem[PAGE_DataIndex(data)];
}

int data_int(const void *data)
{
    return PAGE_DataIndex(data);
}

// Both box sizes share one word, and so do both trim directions, to match elem_abs_to_rel, which
// numbers them as one group.
const char *group_word(unsigned type)
{
    switch (elem_group(type)) {
    case ELEM_SMALLBOX: return _tr("Box");
    case ELEM_TOGGLE: return _tr("Toggle");
    case ELEM_BAR: return _tr("Bar");
    case ELEM_VTRIM: return _tr("Trimbar");
    default: return GetElemName(static_cast<int>(type));
    }
}

const char *elem_name_cb(guiObject_t *, const void *data)
{
    const int idx = data_int(data);
    // The number is the place within the group, counted from 1, so the second toggle is "Toggle2".
    tfp_snprintf(tempstring, sizeof tempstring, "%s%d", group_word(ELEM_TYPE(Model.pagecfg2.elem[idx])),
                 elem_abs_to_rel(idx) + 1);
    return tempstring;
}

// Steps through all box sources but passes over telemetry values that the protocol does not offer.
// Needs a nonzero dir, since a source in the gap is moved according to it.
s32 step_box_source(s32 src, int dir)
{
    src = GUI_TextSelectHelper(src, 0, BOX_SRC_LAST, static_cast<s8>(dir), 1, BOX_LONG_STEP, nullptr);
    if (src < BOX_SRC_FIRST_TELEMETRY || src >= BOX_SRC_FIRST_CHANNEL)
        return src;
    // The last telemetry source on offer. When telemetry is not on, this is the source just before
    // the telemetry range, so the whole range is skipped.
    const int last = PROTOCOL_GetTelemetryState() == PROTO_TELEM_ON
                         ? BOX_SRC_FIRST_TELEMETRY - 1 + TELEMETRY_GetNumTelemSrc()
                         : BOX_SRC_FIRST_TELEMETRY - 1;
    if (src <= last)
        return src;
    // With 5 values on offer, a step up from the fifth lands on the first channel, and a step down
    // from the first channel lands back on the fifth.
    return dir > 0 ? BOX_SRC_FIRST_CHANNEL : last;
}

// In the ranges stepped here, 0 is "no source" and the real sources start at 1.
s32 step_source(unsigned type, s32 src, int dir)
{
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX: return step_box_source(src, dir);
    case ELEM_TOGGLE: return INPUT_SelectAbbrevSource(src, dir);
    case ELEM_BAR: return GUI_TextSelectHelper(src, 0, NUM_CHANNELS, static_cast<s8>(dir), 1, 5, nullptr);
    case ELEM_VTRIM:
    case ELEM_HTRIM: return GUI_TextSelectHelper(src, 0, NUM_TRIMS, static_cast<s8>(dir), 1, 1, nullptr);
    default: return 0;  // the model icon, battery and power have no source
    }
}

// A number outside the range of its kind is shown as "None" and not passed to the naming
// functions. The names are built in tempstring, so the next call overwrites them.
const char *source_name(unsigned type, unsigned src)
{
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX: return GetBoxSource(tempstring, static_cast<int>(src), 0);
    case ELEM_TOGGLE:
        if (src && SRC_NUM(src) <= LAST_SRC)
            return INPUT_SourceNameAbbrevSwitch(tempstring, src);
        break;
    case ELEM_BAR:
        // Bars store the channel number from 1, while the general source numbering puts the inputs
        // first. Channel 1 is therefore source NUM_INPUTS + 1.
        if (src >= 1 && src <= NUM_CHANNELS)
            return INPUT_SourceName(tempstring, src + NUM_INPUTS);
        break;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        if (src >= 1 && src <= NUM_TRIMS) {
            tfp_snprintf(tempstring, sizeof tempstring, "%s%d", _tr("Trim"), static_cast<int>(src));
            return tempstring;
        }
        break;
    default: break;
    }
    return _tr("None");
}

// Gives the text when dir is 0, and otherwise first changes the source in the model itself.
const char *source_cb(guiObject_t *obj, int dir, void *data)
{
    struct elem &e = elem_at(data);
    if (dir) {
        // The marker sits one step below 0: down from "None" gives "Delete", further down stays
        // there, and up returns to "None". Elements without a source, such as the battery, just
        // switch between these two.
        if (e.src == SRC_DELETE)
            e.src = dir > 0 ? 0 : SRC_DELETE;
        else if (e.src == 0 && dir < 0)
            e.src = SRC_DELETE;
        else
            e.src = static_cast<u8>(step_source(ELEM_TYPE(e), e.src, dir));
    }
    // The selector takes a press only while it shows "Delete", so ENTER cannot remove an element
    // that has a source.
    GUI_TextSelectEnablePress(reinterpret_cast<guiTextSelect_t *>(obj), e.src == SRC_DELETE);
    if (e.src == SRC_DELETE)
        return _tr("Delete");
    return source_name(ELEM_TYPE(e), e.src);
}

void delete_cb(guiObject_t *, void *data)
{
    const int idx = data_int(data);
    struct elem *elems = Model.pagecfg2.elem;
    // A second guard, so that nothing but a marked element is removed.
    if (elems[idx].src != SRC_DELETE)
        return;
    // Closes the gap, because MAINPAGE_ElemCount stops at the first unused entry and would lose
    // all elements behind a hole. For the last index the length is 0 and nothing moves.
    std::memmove(&elems[idx], &elems[idx + 1], sizeof elems[0] * static_cast<std::size_t>(NUM_ELEMS - 1 - idx));
    // After the move the last entry still holds its old content, which in a full list would be a
    // duplicate.
    elems[NUM_ELEMS - 1] = elem{};
    // The page is built anew, since the row count and the element indexes held by the widgets no
    // longer fit.
    PAGE_ChangeByID(PAGEID_MAINCFG, 0);
}

const char *menu_label_cb(guiObject_t *, const void *data)
{
    tfp_snprintf(tempstring, sizeof tempstring, "%s %d", _tr("Menu"), data_int(data) + 1);
    return tempstring;
}

const char *quickpage_cb(guiObject_t *, int dir, void *data)
{
    u8 &slot = Model.pagecfg2.quickpage[data_int(data)];
    if (dir) {
        // Only the sign of dir counts, so a larger step still moves to the nearest valid page.
        const int step = dir > 0 ? 1 : -1;
        // The next valid page in the direction of the step; none: unchanged.
        for (int id = slot + step; id >= 0 && id < PAGEID_LAST; id += step) {
            if (PAGE_IsValidQuickPage(id)) {
                slot = static_cast<u8>(id);
                break;
            }
        }
    }
    return PAGE_GetName(slot);
}

const char *newelem_cb(guiObject_t *, int dir, void *)
{
    // Stored twice: lp->newelem serves the open page, and new_type keeps the choice when the page
    // memory is reused.
    new_type = lp->newelem = static_cast<u8>(
        GUI_TextSelectHelper(lp->newelem, 0, ELEM_LAST - 1, static_cast<s8>(dir), 1, 1, nullptr));
    return GetElemName(lp->newelem);
}

void add_cb(guiObject_t *, const void *)
{
    // The list has no gaps, so its length is also the index of the first free entry.
    const int slot = MAINPAGE_ElemCount();
    // A full list takes no more elements; the page is still rebuilt.
    if (slot < NUM_ELEMS) {
        u16 w = 0, h = 0;
        GetElementSize(lp->newelem, &w, &h);
        struct elem &e = Model.pagecfg2.elem[slot];
        // Clears what the entry held before, which leaves the new element without a source.
        e = elem{};
        // Centres the element by its size. A small box of 48 by 10 on a screen 128 wide gets x =
        // 40 and y = 22 + 10 = 32.
        ELEM_SET_XY(e, (LCD_WIDTH - w) / 2, (54 - h) / 2 + 10);
        ELEM_SET_TYPE(e, lp->newelem);
    }
    // Rebuilt from the top: the new element may sit anywhere in the list.
    PAGE_SetScrollable(nullptr, nullptr);
    // Done after the list, which was given this variable's address, has been detached.
    current_selected = 0;
    PAGE_ChangeByID(PAGEID_MAINCFG, 0);
}

void load_cb(guiObject_t *, const void *)
{
    // Pushed, not changed to, so that popping the layout list leads back here.
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_LAYOUT);
}

const char *text_cb(guiObject_t *, const void *data)
{
    // Here the data is the label text itself, not an index as in the other callbacks.
    return _tr(static_cast<const char *>(data));
}

u16 line_h()
{
    return Display.metrics.line_height;
}

// Builds the widgets of one element and returns how many of them can be selected.
int elem_row(struct mainconfig_row &row, int idx, u16 y)
{
    const unsigned type = ELEM_TYPE(Model.pagecfg2.elem[idx]);
    int made = 0;
    // A toggle gets a button that opens the icon choice, so its row has two selectable widgets.
    // Other kinds have a plain label, and their selector is column 0.
    if (type == ELEM_TOGGLE) {
        row.selectable[made++] = GUI_CreateButtonPlateText(&row.col1.button, 0, y, BUTTON_W, line_h(),
                                                           &Display.font[BUTTON_FONT], elem_name_cb, TGLICO_Select,
                                                           PAGE_IndexData(idx));
    } else {
        GUI_CreateLabelBox(&row.col1.label, 0, y, NAME_W, line_h(), &Display.font[LABEL_FONT], elem_name_cb, nullptr,
                           PAGE_IndexData(idx));
    }
    guiObject_t *sel = GUI_CreateTextSelectPlate(&row.col2.select, SOURCE_X, y, SOURCE_W, line_h(),
                                                 &Display.font[TEXTSEL_FONT], delete_cb, source_cb,
                                                 PAGE_IndexData(idx));
    // Set here as well, because an element may already carry the delete marker when its row is
    // built.
    GUI_TextSelectEnablePress(&row.col2.select, Model.pagecfg2.elem[idx].src == SRC_DELETE);
    row.selectable[made++] = sel;
    return made;
}

// The rows are the elements, then the quick-page slots, Add and Load. With 3 elements and 4 slots,
// rows 3 to 6 are the slots, 7 is Add and 8 is Load.
int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow >= MAINCFG_VISIBLE_ROWS)
        return 0;
    struct mainconfig_row &row = gui->row[relrow];
    // Row widgets are reused while scrolling. Without this, getobj_cb could return the second
    // widget of the row shown here before.
    row.selectable[0] = row.selectable[1] = nullptr;
    const auto top = static_cast<u16>(y);
    const int n = elem_rows();
    if (absrow < n) {
        const int idx = elem_of_row(absrow);
        return idx < 0 ? 0 : elem_row(row, idx, top);
    }
    const int extra = absrow - n;
    if (extra < QUICK_ROWS) {
        GUI_CreateLabelBox(&row.col1.label, 0, top, NAME_W, line_h(), &Display.font[LABEL_FONT], menu_label_cb,
                           nullptr, PAGE_IndexData(extra));
        // The selector sits one line below its label, which is why size_cb gives these rows a
        // height of 2.
        row.selectable[0] = GUI_CreateTextSelectPlate(&row.quick, 0, static_cast<u16>(top + Display.metrics.line_space),
                                                      FULL_W, line_h(), &Display.font[TEXTSEL_FONT], nullptr,
                                                      quickpage_cb, PAGE_IndexData(extra));
        return 1;
    }
    if (extra == QUICK_ROWS) {
        // The selector is on the left here and the button on the right, the reverse of a toggle's
        // row, so the columns still run from left to right.
        row.selectable[0] = GUI_CreateTextSelectPlate(&row.col2.select, 0, top, TYPE_W, line_h(),
                                                      &Display.font[TEXTSEL_FONT], nullptr, newelem_cb, nullptr);
        row.selectable[1] = GUI_CreateButtonPlateText(&row.col1.button, ADD_X, top, ADD_W, line_h(),
                                                      &Display.font[BUTTON_FONT], text_cb, add_cb, "Add");
        return 2;
    }
    row.selectable[0] = GUI_CreateButtonPlateText(&row.col1.button, 0, top, FULL_W, line_h(),
                                                  &Display.font[BUTTON_FONT], text_cb, load_cb, "Load");
    return 1;
}

guiObject_t *getobj_cb(int relrow, int col, void *)
{
    if (relrow < 0 || relrow >= MAINCFG_VISIBLE_ROWS || col < 0 || col > 1)
        return nullptr;
    // Null for column 1 when the row has a single selectable widget.
    return gui->row[relrow].selectable[col];
}

// Must agree with row_cb on which rows are quick-page slots, as they are the ones that take two
// lines.
int size_cb(int absrow, void *)
{
    const int extra = absrow - elem_rows();
    return extra >= 0 && extra < QUICK_ROWS ? 2 : 1;
}

// A long ENTER opens the layout page and is reported as handled; everything else goes to the
// default action.
unsigned config_action_cb(u32 buttons, unsigned flags, void *data)
{
    if ((buttons & BUTTON_Bit(BUT_ENTER)) && (flags & BUTTON_LONGPRESS)) {
        PAGE_PushByID(PAGEID_LAYOUT, 0);
        return 1;
    }
    return default_button_action_cb(buttons, flags, data);
}

}  // namespace

void PAGE_MainLayoutInit(int)
{
    // The page state is shared with every other page: set from what this
    // page keeps.
    lp->newelem = new_type;
    PAGE_SetActionCB(config_action_cb);
    PAGE_ShowHeader(_tr("Layout: Long-Press ENT"));
    const int top = Display.metrics.header_height;
    // At least 1, since a row height of 0 would give the list no height at all.
    const int row_height = std::max<int>(Display.metrics.line_space, 1);
    // However small the theme's rows, no more rows than there are widgets.
    const int height = std::min(LCD_HEIGHT - top, MAINCFG_VISIBLE_ROWS * row_height);
    GUI_CreateScrollable(&gui->scrollable, 0, static_cast<u16>(top), LCD_WIDTH, static_cast<u16>(height),
                         static_cast<u8>(row_height), static_cast<u8>(elem_rows() + EXTRA_ROWS), row_cb, getobj_cb,
                         size_cb, nullptr);
    // The list gets the address of current_selected, which outlives the page, so the row can be
    // remembered between visits.
    PAGE_SetScrollable(&gui->scrollable, &current_selected);
}

void MAINCFG_Reset()
{
    current_selected = 0;
    new_type = 0;
}
