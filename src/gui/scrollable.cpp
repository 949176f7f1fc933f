// Scrollable lists: a window of rows whose widgets the page creates on
// demand, kept in a list of their own and rebuilt whenever the selection
// moves past the first or last row shown.
#include <algorithm>
#include <cstring>

#include "gui/gui.h"
#include "screen/128x64x1/font.h"

namespace {

constexpr u16 SCROLLBAR_WIDTH = 4;
// A row may end this much less than its height below the box and still
// count as shown.
constexpr int ROW_OVERHANG = 4;
constexpr int MAX_ROW_SIZE = 255;
constexpr int ROW_OFFSET_UNIT = 256;  // row offsets: widget + 256 x first row

struct Place {
    int row;       // absolute, -1: not a widget of the list
    int col;       // selectable widgets before it in its row
    bool counted;  // it is selectable itself
};

guiScrollable_t *scroll_of(guiObject_t *obj)
{
    return reinterpret_cast<guiScrollable_t *>(obj);
}

bool is_selectable(const guiObject_t *obj)
{
    return (obj->flags & OBJ_SELECTABLE) && !(obj->flags & OBJ_HIDDEN);
}

// A broken theme may give no row height: one line of the current font.
u8 font_row_height()
{
    u16 w = 0;
    u16 h = 0;
    LCD_GetCharDimensions('A', &w, &h);
    return static_cast<u8>(std::clamp<u16>(h, 1, 255));
}

int row_size(const guiScrollable_t &s, int absrow)
{
    if (!s.size_cb)
        return 1;
    return std::clamp(s.size_cb(absrow, s.cb_data), 1, MAX_ROW_SIZE);
}

int box_top(const guiScrollable_t &s)
{
    return s.header.box.y;
}

int box_bottom(const guiScrollable_t &s)
{
    return s.header.box.y + s.header.box.height;
}

// Places the rows of a window starting at `start`, calling place(row, y)
// for each, and returns how many count as shown. A row sticking out
// below the box is placed but not counted, except the first: a window
// always shows at least the row it starts with. A row that fits counts
// even when rows are shorter than the overhang.
template <typename F>
int place_rows(const guiScrollable_t &s, int start, F &&place)
{
    const int bottom = box_bottom(s);
    const int limit = bottom + std::max(s.row_height - ROW_OVERHANG, 0);
    int y = box_top(s);
    int counted = 0;
    for (int r = start; r < s.item_count && y < bottom && counted < s.max_visible_rows; ++r) {
        place(r, y);
        y += s.row_height * row_size(s, r);
        if (counted > 0 && y > limit)
            break;
        ++counted;
    }
    return counted;
}

int rows_from(const guiScrollable_t &s, int start)
{
    return place_rows(s, start, [](int, int) {});
}

// The last start whose window still ends with the last row: starts past
// it would show an emptier window.
int last_start(const guiScrollable_t &s)
{
    for (int start = 0; start < s.item_count; ++start)
        if (start + rows_from(s, start) >= s.item_count)
            return start;
    return s.item_count > 0 ? s.item_count - 1 : 0;
}

bool in_window(const guiScrollable_t &s, int row)
{
    return row >= s.cur_row && row < s.cur_row + s.visible_rows;
}

// The window row whose band holds `y`. Rows are found by position, so a
// row that created no widgets keeps the numbering of the rows after it.
int row_at(const guiScrollable_t &s, int y)
{
    int bottom = box_top(s);
    int rel = 0;
    for (; rel < s.visible_rows; ++rel) {
        bottom += s.row_height * row_size(s, s.cur_row + rel);
        if (y < bottom)
            break;
    }
    return rel;
}

// visit(obj, window row) for every row widget in order, until it returns
// true. Window rows only grow along the list.
template <typename F>
void for_each_row_widget(const guiScrollable_t &s, F &&visit)
{
    int rel = 0;
    bool started = false;
    for (guiObject_t *obj = s.head; obj; obj = obj->next) {
        if (obj->flags & OBJ_SCROLLROW) {
            const int at = row_at(s, obj->box.y);
            rel = started ? std::max(at, rel + 1) : at;
            started = true;
        }
        if (visit(obj, rel))
            return;
    }
}

bool has_selectable(const guiScrollable_t &s)
{
    bool found = false;
    for_each_row_widget(s, [&](guiObject_t *obj, int rel) {
        found = rel < s.visible_rows && is_selectable(obj);
        return found;
    });
    return found;
}

// The col-th selectable widget of window row rel; col < 0: the last.
guiObject_t *widget_at(const guiScrollable_t &s, int rel, int col)
{
    if (rel < 0 || rel >= s.visible_rows)
        return nullptr;
    guiObject_t *found = nullptr;
    int n = 0;
    for_each_row_widget(s, [&](guiObject_t *obj, int r) {
        if (r != rel || !is_selectable(obj))
            return r > rel;
        if (col < 0 || n == col)
            found = obj;
        ++n;
        return col >= 0 && found;
    });
    return found;
}

Place place_of(const guiScrollable_t &s, const guiObject_t *target)
{
    Place place{-1, 0, false};
    int row = -1;
    int col = 0;
    for_each_row_widget(s, [&](guiObject_t *obj, int rel) {
        if (rel != row) {
            row = rel;
            col = 0;
        }
        if (obj == target) {
            place = {s.cur_row + rel, col, is_selectable(obj)};
            return true;
        }
        if (is_selectable(obj))
            ++col;
        return false;
    });
    return place;
}

// The number of obj among the window's selectable widgets, -1: none.
int window_index(const guiScrollable_t &s, const guiObject_t *target)
{
    int n = 0;
    int index = -1;
    for_each_row_widget(s, [&](guiObject_t *obj, int rel) {
        if (rel >= s.visible_rows)
            return true;
        if (obj == target) {
            index = is_selectable(obj) ? n : -1;
            return true;
        }
        if (is_selectable(obj))
            ++n;
        return false;
    });
    return index;
}

// The idx-th selectable widget of the window, or its last one.
guiObject_t *window_widget(const guiScrollable_t &s, int idx)
{
    guiObject_t *found = nullptr;
    int n = 0;
    for_each_row_widget(s, [&](guiObject_t *obj, int rel) {
        if (rel >= s.visible_rows)
            return true;
        if (!is_selectable(obj))
            return false;
        found = obj;
        return n++ == idx;
    });
    return found;
}

void update_scrollbar(guiScrollable_t &s)
{
    const bool all_shown = s.visible_rows >= s.item_count;
    GUI_SetHidden(&s.scrollbar.header, all_shown);
    if (all_shown)
        return;
    int pos = s.cur_row + s.visible_rows / 2;
    if (s.cur_row == 0)
        pos = 0;
    else if (s.cur_row + s.visible_rows >= s.item_count)
        pos = s.item_count - 1;
    GUI_SetScrollbar(&s.scrollbar, static_cast<u8>(pos));
}

guiObject_t *list_tail(guiObject_t *head)
{
    while (head && head->next)
        head = head->next;
    return head;
}

void build_window(guiScrollable_t &s, int start)
{
    start = std::clamp(start, 0, last_start(s));
    if (s.head && start == s.cur_row)
        return;
    GUI_RemoveScrollableObjs(&s.header);
    s.cur_row = static_cast<u8>(start);
    // The row callbacks create their widgets into the GUI's list: lend
    // them an empty one.
    guiObject_t *main_head = objHEAD;
    objHEAD = nullptr;
    const int counted = place_rows(s, start, [&](int row, int y) {
        guiObject_t *tail = list_tail(objHEAD);
        if (s.row_cb)
            s.row_cb(row, row - start, y, s.cb_data);
        if (guiObject_t *first = tail ? tail->next : objHEAD)
            first->flags |= OBJ_SCROLLROW;
    });
    s.head = objHEAD;
    objHEAD = main_head;
    for (guiObject_t *obj = s.head; obj; obj = obj->next)
        obj->flags |= OBJ_SCROLLABLE;
    s.visible_rows = static_cast<u8>(counted);
    s.selectable_rows = static_cast<u8>(counted);
    update_scrollbar(s);
}

// The window start that shows row `target`, moving the window as little
// as possible.
int adjust_row(const guiScrollable_t &s, int target)
{
    target = std::clamp(target, 0, std::max(s.item_count - 1, 0));
    if (target <= s.cur_row)
        return target;
    for (int start = s.cur_row; start < target; ++start)
        if (start + rows_from(s, start) > target)
            return start;
    return target;
}

// row < 0: start the window exactly at row -row; otherwise make row
// visible.
void create_scrollable_objs(guiScrollable_t &s, int row)
{
    build_window(s, row < 0 ? -row : adjust_row(s, row));
}

void show_row(guiScrollable_t &s, int row)
{
    if (!in_window(s, row))
        create_scrollable_objs(s, row);
}

// The first selectable widget at (row, col) or after it, scrolling.
guiObject_t *find_forward(guiScrollable_t &s, int row, int col)
{
    for (; row >= 0 && row < s.item_count; ++row, col = 0) {
        show_row(s, row);
        if (guiObject_t *obj = widget_at(s, row - s.cur_row, col))
            return obj;
    }
    return nullptr;
}

// The last selectable widget of row `row` or of a row above it, scrolling.
guiObject_t *find_backward(guiScrollable_t &s, int row)
{
    for (row = std::min(row, s.item_count - 1); row >= 0; --row) {
        show_row(s, row);
        if (guiObject_t *obj = widget_at(s, row - s.cur_row, -1))
            return obj;
    }
    return nullptr;
}

}  // namespace

guiObject_t *GUI_CreateScrollable(guiScrollable_t *scrollable, u16 x, u16 y, u16 width, u16 height,
                                  u8 row_height, u8 item_count, scrollRowCallback row_cb,
                                  scrollObjCallback getobj_cb, scrollSizeCallback size_cb, void *data)
{
    std::memset(scrollable, 0, sizeof(*scrollable));
    guiScrollable_t &s = *scrollable;
    s.row_cb = row_cb;
    s.getobj_cb = getobj_cb;
    s.size_cb = size_cb;
    s.cb_data = data;
    s.item_count = item_count;
    s.row_height = row_height ? row_height : font_row_height();
    const int rows = (height + s.row_height / 2) / s.row_height;
    s.max_visible_rows = static_cast<u8>(std::min<int>(rows, item_count));

    const u16 bar_width = std::min(width, SCROLLBAR_WIDTH);
    guiObject_t *obj = &s.header;
    obj->box = {x, y, static_cast<u16>(width - bar_width), height};
    obj->Type = Scrollable;
    obj->flags = OBJ_SELECTABLE;
    connect_object(obj);
    GUI_CreateScrollbar(&s.scrollbar, static_cast<u16>(x + width - bar_width), y, height, item_count, obj,
                        nullptr, nullptr);
    create_scrollable_objs(s, 0);
    if (!has_selectable(s))
        GUI_SetSelected(obj);
    return obj;
}

void GUI_DrawScrollable(guiObject_t *obj)
{
    for (guiObject_t *child = scroll_of(obj)->head; child; child = child->next) {
        if (child->flags & OBJ_HIDDEN)
            child->flags &= static_cast<u8>(~OBJ_DIRTY);
        else
            GUI_DrawObject(child);
    }
}

void GUI_RemoveScrollableObjs(guiObject_t *obj)
{
    guiScrollable_t &s = *scroll_of(obj);
    // Removal works on the GUI's list: lend it the row widgets.
    guiObject_t *main_head = objHEAD;
    const u8 redraw = FullRedraw;
    const bool had_rows = s.head != nullptr;
    objHEAD = s.head;
    while (guiObject_t *child = objHEAD) {
        GUI_RemoveObj(child);
        if (objHEAD == child)
            objHEAD = child->next;
    }
    objHEAD = main_head;
    // Emptying the row list is no emptying of the screen.
    if (had_rows)
        FullRedraw = std::max<u8>(redraw, main_head ? REDRAW_IF_NOT_MODAL : REDRAW_EVERYTHING);
    s.head = nullptr;
    s.visible_rows = 0;
    s.selectable_rows = 0;
}

guiScrollable_t *GUI_FindScrollableParent(guiObject_t *obj)
{
    if (!obj || !(obj->flags & OBJ_SCROLLABLE))
        return nullptr;
    for (guiObject_t *o = objHEAD; o; o = o->next) {
        if (o->Type != Scrollable)
            continue;
        for (guiObject_t *child = scroll_of(o)->head; child; child = child->next)
            if (child == obj)
                return scroll_of(o);
    }
    return nullptr;
}

guiObject_t *GUI_ScrollableGetNextSelectable(guiScrollable_t *scrollable, guiObject_t *obj)
{
    guiScrollable_t &s = *scrollable;
    if (!obj) {
        if (has_selectable(s))
            return find_forward(s, 0, 0);
        // Read-only rows: the list stays selected and moves one row.
        create_scrollable_objs(s, s.cur_row + s.visible_rows);
        return nullptr;
    }
    const Place place = place_of(s, obj);
    if (place.row < 0)
        return nullptr;
    return find_forward(s, place.row, place.col + (place.counted ? 1 : 0));
}

guiObject_t *GUI_ScrollableGetPrevSelectable(guiScrollable_t *scrollable, guiObject_t *obj)
{
    guiScrollable_t &s = *scrollable;
    if (!obj) {
        if (has_selectable(s))
            return find_backward(s, s.item_count - 1);
        create_scrollable_objs(s, -std::max(s.cur_row - 1, 0));
        return nullptr;
    }
    const Place place = place_of(s, obj);
    if (place.row < 0)
        return nullptr;
    if (place.col > 0) {
        show_row(s, place.row);
        return widget_at(s, place.row - s.cur_row, place.col - 1);
    }
    return find_backward(s, place.row - 1);
}

guiObject_t *GUI_GetScrollableObj(guiScrollable_t *scrollable, int row, int col)
{
    const guiScrollable_t &s = *scrollable;
    if (!s.getobj_cb || !in_window(s, row))
        return nullptr;
    guiObject_t *want = s.getobj_cb(row - s.cur_row, col, s.cb_data);
    // Only a widget of the window is the page's widget there.
    for (guiObject_t *obj = s.head; obj; obj = obj->next)
        if (obj == want)
            return obj;
    return nullptr;
}

guiObject_t *GUI_ShowScrollableRowCol(guiScrollable_t *scrollable, int absrow, int col)
{
    guiScrollable_t &s = *scrollable;
    if (absrow < 0 || absrow >= s.item_count || col < 0)
        return nullptr;
    show_row(s, absrow);
    return widget_at(s, absrow - s.cur_row, col);
}

int GUI_ScrollableGetObjRowOffset(guiScrollable_t *scrollable, guiObject_t *obj)
{
    const int index = window_index(*scrollable, obj);
    return std::max(index, 0) + ROW_OFFSET_UNIT * scrollable->cur_row;
}

guiObject_t *GUI_ShowScrollableRowOffset(guiScrollable_t *scrollable, int row_idx)
{
    guiScrollable_t &s = *scrollable;
    row_idx = std::max(row_idx, 0);
    create_scrollable_objs(s, -(row_idx / ROW_OFFSET_UNIT));
    return window_widget(s, row_idx % ROW_OFFSET_UNIT);
}

int GUI_ScrollableCurrentRow(guiScrollable_t *scrollable)
{
    return scrollable->cur_row;
}

int GUI_ScrollableVisibleRows(guiScrollable_t *scrollable)
{
    return scrollable->visible_rows;
}
