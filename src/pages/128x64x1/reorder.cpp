// The reorder list: a page that moves, copies, inserts and deletes the
// entries of a list (channels, mixers) and hands the new order back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "config/display.h"
#include "config/language.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct reorder_obj *const gui = &gui_objs.u.reorder;

// The caller's page stays below this one on the stack, and its working
// state with the list, so the reorder page keeps its own outside pagemem.
struct ReorderState {
    // The caller's own array, edited in place, so it must stay valid while the page is open.
    u8 *list;  // REORDER_LIST_SIZE places
    u8 count;
    u8 max_allowed;
    u8 selected;  // the current entry's place
    u8 copyto;    // the copy target's place
    // Rows of the widget array in use; show_changes touches no others.
    u8 rows_built;
    reorderTextCb text_cb;
    reorderReturnCb return_page;
};
ReorderState ro;

// Two half-width buttons and a gap of 1 fill the left column: 27 + 1 + 27 = 55. On the right the
// list spans 59 + 69 = 128.
constexpr u16 LEFT_WIDTH = 55;
constexpr u16 HALF_WIDTH = 27;
constexpr u16 RIGHT_X = 59;
constexpr u16 SAVE_WIDTH = 65;
constexpr u16 LIST_WIDTH = 69;

u8 clamp_count(u8 n, const char *what)
{
    if (n <= REORDER_MAX_ENTRIES)
        return n;
    tfp_printf("Reorder: %s %d cut to %d\n", what, n, REORDER_MAX_ENTRIES);
    return REORDER_MAX_ENTRIES;
}

// Places count from 0 inside and from 1 on screen, so place 0 reads "1". With an empty list the
// text is empty.
const char *place_text(u8 place)
{
    tempstring[0] = '\0';
    if (place < ro.count)
        tfp_snprintf(tempstring, sizeof tempstring, "%d", place + 1);
    return tempstring;
}

u8 step_place(u8 place, int dir)
{
    // With no entries the upper bound below would be -1.
    if (!ro.count)
        return 0;
    return static_cast<u8>(GUI_TextSelectHelper(place, 0, ro.count - 1, static_cast<s8>(dir), 1, 1, nullptr));
}

struct LabelDesc row_desc(int absrow)
{
    // A copy, so that inverting the current row leaves the shared font entry as it is.
    struct LabelDesc desc = Display.font[LIST_FONT];
    if (absrow == ro.selected)
        desc.style = LABEL_INVERTED;
    return desc;
}

const char *row_text_cb(guiObject_t *, const void *data)
{
    const int row = PAGE_DataIndex(data);
    // A row can outlive its entry until the list is rebuilt, so the row number is checked on each
    // call.
    if (row >= ro.count)
        return "";
    const u8 entry = ro.list[row];
    if (ro.text_cb)
        return ro.text_cb(entry);
    tfp_snprintf(tempstring, sizeof tempstring, "%d", entry);
    return tempstring;
}

int row_cb(int absrow, int relrow, int y, void *)
{
    if (relrow >= REORDER_VISIBLE_ROWS)
        return 0;
    // Relies on rows being built from the top down, so that the last one built sets the total.
    ro.rows_built = static_cast<u8>(relrow + 1);
    const struct LabelDesc desc = row_desc(absrow);
    GUI_CreateLabelBox(&gui->row[relrow], RIGHT_X, static_cast<u16>(y), LIST_WIDTH - 4,
                       Display.metrics.line_height, &desc, row_text_cb, nullptr,
                       PAGE_IndexData(absrow));
    return 0;
}

// The list shows the entries, not a place to select.
void create_list()
{
    const int top = Display.metrics.line_space;
    // At least 1, so that a line_space of 0 does not give rows without height.
    const int row_h = std::max<int>(Display.metrics.line_space, 1);
    ro.rows_built = 0;
    GUI_CreateScrollable(&gui->scrollable, RIGHT_X, static_cast<u16>(top), LIST_WIDTH,
                         static_cast<u16>(std::min(LCD_HEIGHT - top, REORDER_VISIBLE_ROWS * row_h)),
                         static_cast<u8>(row_h), ro.count, row_cb, nullptr, nullptr, nullptr);
    // Focus stays on the buttons and the two selectors; the current entry is changed through them.
    GUI_SetSelectable(&gui->scrollable.header, 0);
}

// After any change: the list scrolled to the current entry, every shown
// row and both places redrawn.
void show_changes()
{
    if (ro.count)
        GUI_ShowScrollableRowCol(&gui->scrollable, ro.selected, 0);
    const int first = GUI_ScrollableCurrentRow(&gui->scrollable);
    for (int r = 0; r < ro.rows_built; r++) {
        struct LabelDesc desc = row_desc(first + r);
        GUI_SetLabelDesc(&gui->row[r], &desc);
        _GUI_Redraw(&gui->row[r].header);
    }
    _GUI_Redraw(&gui->value.header);
    _GUI_Redraw(&gui->copyto.header);
}

// The number of entries changed: the list gets its new length.
void rebuild_list()
{
    // The list itself cannot be selected, so this is one of the other widgets and survives the
    // removal. Selecting it again lets the user press "+" or "-" repeatedly.
    guiObject_t *selected = GUI_GetSelected();
    GUI_RemoveObj(&gui->scrollable.header);
    create_list();
    GUI_SetSelected(selected);
    show_changes();
}

void swap_with(int other)
{
    // UP on the first entry gives -1 and DOWN on the last gives count; both are ignored, without
    // wrapping round.
    if (other < 0 || other >= ro.count)
        return;
    std::swap(ro.list[ro.selected], ro.list[other]);
    // The selection follows the moved entry, so repeated presses carry the same entry along.
    ro.selected = static_cast<u8>(other);
    show_changes();
}

void up_cb(guiObject_t *, const void *)
{
    swap_with(ro.selected - 1);
}

void down_cb(guiObject_t *, const void *)
{
    swap_with(ro.selected + 1);
}

void copy_cb(guiObject_t *, const void *)
{
    if (ro.copyto >= ro.count)
        return;
    // Overwrites the target instead of inserting, so the number of entries stays the same.
    ro.list[ro.copyto] = ro.list[ro.selected];
    show_changes();
}

void add_cb(guiObject_t *, const void *)
{
    if (ro.count >= ro.max_allowed)
        return;
    u8 *at = ro.list + ro.selected;
    // The new entry takes the selected place and the rest moves down: 1 2 3 with place 1 selected
    // becomes 1, REORDER_NEW_ENTRY, 2, 3. The 0 written behind the last entry means the array
    // needs one place more than the entries it holds.
    std::memmove(at + 1, at, static_cast<std::size_t>(ro.count - ro.selected));
    *at = REORDER_NEW_ENTRY;
    ro.count++;
    ro.list[ro.count] = 0;
    rebuild_list();
}

void remove_cb(guiObject_t *, const void *)
{
    // The last remaining entry cannot be removed, which also keeps count - 1 below from going
    // under 0.
    if (ro.count < 2)
        return;
    u8 *at = ro.list + ro.selected;
    std::memmove(at, at + 1, static_cast<std::size_t>(ro.count - ro.selected - 1));
    ro.count--;
    ro.list[ro.count] = 0;
    // Removing the last entry leaves its place past the end: with 3 entries and place 2 selected,
    // count becomes 2 and the selection moves to 1.
    ro.selected = std::min<u8>(ro.selected, static_cast<u8>(ro.count - 1));
    ro.copyto = std::min<u8>(ro.copyto, static_cast<u8>(ro.count - 1));
    rebuild_list();
}

void save_cb(guiObject_t *, const void *)
{
    if (ro.return_page) {
        // The callback is called twice, first with the list and then with null, so it must accept
        // both. This happens before the pop, so the caller's page is built from the new order.
        // Leaving with EXIT skips these calls.
        ro.return_page(ro.list);
        ro.return_page(nullptr);
    }
    PAGE_Pop();
}

const char *value_cb(guiObject_t *, int dir, void *)
{
    const u8 place = step_place(ro.selected, dir);
    if (place != ro.selected) {
        ro.selected = place;
        show_changes();
    }
    return place_text(ro.selected);
}

const char *copyto_cb(guiObject_t *, int dir, void *)
{
    ro.copyto = step_place(ro.copyto, dir);
    return place_text(ro.copyto);
}

guiObject_t *button(guiButton_t *b, u16 x, u16 y, u16 w, const char *text, buttonCb_t cb)
{
    return GUI_CreateButtonPlateText(b, x, y, w, Display.metrics.line_height, &Display.font[BUTTON_FONT], nullptr,
                                     cb, text);
}

}  // namespace

void PAGE_ShowReorderList(u8 (&list)[REORDER_LIST_SIZE], u8 count, u8 selected, u8 max_allowed,
                          reorderTextCb text_cb, reorderReturnCb return_page)
{
    // Filled before the push, because PAGE_ReorderInit runs inside it and reads this state.
    ro = ReorderState{};
    ro.list = list;
    ro.count = clamp_count(count, "count");
    ro.max_allowed = clamp_count(max_allowed, "room");
    ro.selected = selected < ro.count ? selected : 0;
    ro.text_cb = text_cb;
    ro.return_page = return_page;
    PAGE_PushByID(PAGEID_REORDER, 0);
}

void PAGE_ReorderInit(int)
{
    if (!ro.list) {
        tfp_printf("Reorder: no list to reorder\n");
        return;
    }
    // What the caller had in the array is overwritten: entries are numbered from 1 and the rest is
    // 0, so a count of 3 gives 1 2 3 0 and so on. After editing, each value tells which old entry
    // belongs in that place.
    for (int i = 0; i < REORDER_LIST_SIZE; i++)
        ro.list[i] = static_cast<u8>(i < ro.count ? i + 1 : 0);
    const u16 space = Display.metrics.line_space;
    guiObject_t *up = button(&gui->up, 0, 0, HALF_WIDTH, _tr("Up"), up_cb);
    button(&gui->down, HALF_WIDTH + 1, 0, HALF_WIDTH, _tr("Dn"), down_cb);
    GUI_CreateTextSelectPlate(&gui->value, 0, space, LEFT_WIDTH, Display.metrics.line_height,
                              &Display.font[TEXTSEL_FONT], nullptr, value_cb, nullptr);
    button(&gui->copy, 0, static_cast<u16>(2 * space), LEFT_WIDTH, _tr("Copy To"), copy_cb);
    GUI_CreateTextSelectPlate(&gui->copyto, 0, static_cast<u16>(3 * space), LEFT_WIDTH,
                              Display.metrics.line_height, &Display.font[TEXTSEL_FONT], nullptr, copyto_cb, nullptr);
    // A room of 0 marks a list of fixed length, which gets no insert and delete buttons.
    if (ro.max_allowed) {
        button(&gui->add, 0, static_cast<u16>(4 * space), HALF_WIDTH, "+", add_cb);
        button(&gui->remove, HALF_WIDTH + 1, static_cast<u16>(4 * space), HALF_WIDTH, "-", remove_cb);
    }
    button(&gui->save, RIGHT_X, 0, SAVE_WIDTH, _tr("Save"), save_cb);
    create_list();
    GUI_SetSelected(up);
    show_changes();
}

void REORDER_Reset()
{
    ro = ReorderState{};
}
