// The layout editor: the elements of the main page as boxes at their
// places, moved with the arrow buttons.
#include <array>
#include <cstdint>

#include "config/display.h"
#include "config/language.h"
#include "config/model_record.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/main_page.h"
#include "pages/128x64x1/page_storage.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "tfp_printf.h"
#include "util.h"

namespace {

struct mainlayout_obj *const gui = &gui_objs.u.mainlayout;
struct layout_page *const lp = &pagemem.u.layout_page;

constexpr u16 LIGHT = 0xffff;
// Outside the element indexes, as 0 is a valid element.
constexpr int NOT_MOVING = -1;
constexpr int LONG_STEP = 10;
constexpr int MIN_Y = 1;  // an element at (0, 0) would end the list

// The move symbol, a column a byte: bit j of column i is pixel (i, j).
constexpr std::array<u8, 9> move_symbol = {4, 14, 0, 10, 27, 10, 0, 14, 4};
// The width must equal the number of columns in move_symbol; draw_move_symbol runs over the
// table's size, not over MOVE_W.
constexpr u16 MOVE_X = 41, MOVE_Y = 1, MOVE_W = 9, MOVE_H = 5;

// Which of the five descriptions an element kind is drawn with.
enum Desc : u8 { DESC_ICON, DESC_TRIM, DESC_BOX, DESC_BAR, DESC_TOGGLE };

// The result indexes gui->desc. Kinds without a case of their own are drawn as a plain box.
Desc desc_of(unsigned type)
{
    switch (type) {
    case ELEM_MODELICO: return DESC_ICON;
    case ELEM_VTRIM:
    case ELEM_HTRIM: return DESC_TRIM;
    case ELEM_BAR: return DESC_BAR;
    case ELEM_TOGGLE: return DESC_TOGGLE;
    default: return DESC_BOX;
    }
}

// Finds the index by comparing addresses; -1 tells callers that the object is not an element.
int elem_of(guiObject_t *obj)
{
    for (int i = 0; i < NUM_ELEMS; i++) {
        if (obj == &gui->elem[i].header)
            return i;
    }
    return -1;
}

bool moving()
{
    return lp->selected_for_move != NOT_MOVING;
}

void draw_move_symbol(guiObject_t *obj, const void *)
{
    for (unsigned i = 0; i < move_symbol.size(); i++) {
        for (unsigned j = 0; j < MOVE_H; j++) {
            if (move_symbol[i] & (1u << j))
                LCD_DrawPixelXY(obj->box.x + i, obj->box.y + j, LIGHT);
        }
    }
}

// Sets the index and the symbol's visibility together, so that the symbol shows exactly while a
// move is on. gui->move must have been created.
void set_moving(int idx)
{
    lp->selected_for_move = idx;
    GUI_SetHidden(&gui->move.header, idx == NOT_MOVING);
}

const char *coord_cb(guiObject_t *, const void *data)
{
    // data points at the live field in lp, so redrawing the label is enough to show a new
    // coordinate.
    tfp_snprintf(tempstring, sizeof tempstring, "%d", *static_cast<const u16 *>(data));
    return tempstring;
}

const char *elem_text_cb(guiObject_t *, const void *data)
{
    const int idx = PAGE_DataIndex(data);
    const int n = elem_abs_to_rel(idx) + 1;
    switch (ELEM_TYPE(Model.pagecfg2.elem[idx])) {
    case ELEM_MODELICO: return _tr("Model");
    case ELEM_BATTERY: tfp_snprintf(tempstring, sizeof tempstring, "B: %d", n); break;
    case ELEM_TXPOWER: tfp_snprintf(tempstring, sizeof tempstring, "P: %d", n); break;
    default: tfp_snprintf(tempstring, sizeof tempstring, "%d", n); break;
    }
    return tempstring;
}

// Element labels are pressable only so that the highlight can rest on them;
// the editor's own handler acts on ENTER.
void elem_press_cb(guiObject_t *, s8, const void *) {}

void notify_cb(guiObject_t *obj)
{
    const int idx = elem_of(obj);
    if (idx < 0)
        return;
    // The coordinates go to the fields the X and Y labels read, which is why both are redrawn
    // right after.
    GetWidgetLoc(idx, &lp->selected_x, &lp->selected_y, &lp->selected_w, &lp->selected_h);
    _GUI_Redraw(&gui->x.header);
    _GUI_Redraw(&gui->y.header);
}

void draw_elements()
{
    // Labels not in the list are skipped, since the layout may use fewer than all of them.
    for (guiLabel_t &label : gui->elem) {
        if (label.header.flags & OBJ_IN_LIST)
            GUI_RemoveObj(&label.header);
    }
    // Rebuilding ends any move in progress; move_elem starts it again afterwards.
    set_moving(NOT_MOVING);
    const int count = MAINPAGE_ElemCount();
    for (int i = 0; i < count; i++) {
        u16 x = 0, y = 0, w = 0, h = 0;
        GetWidgetLoc(i, &x, &y, &w, &h);
        GUI_CreateLabelBox(&gui->elem[i], x, y, w, h, &gui->desc[desc_of(ELEM_TYPE(Model.pagecfg2.elem[i]))],
                           elem_text_cb, elem_press_cb, PAGE_IndexData(i));
    }
    // An empty layout leaves nothing to select here, and the button handler copes with a null
    // selection.
    if (count)
        GUI_SetSelected(&gui->elem[0].header);
}

// One step of element idx in x (dx) or y (dy): +-1 a press, +-2 a long press.
void move_elem(int idx, int dx, int dy)
{
    struct elem &e = Model.pagecfg2.elem[idx];
    u16 w = 0, h = 0;
    // The size limits the move so that the whole element stays on the screen: on a 128-wide
    // screen, one 20 wide can go no further than x = 108.
    GetElementSize(ELEM_TYPE(e), &w, &h);
    if (dx)
        ELEM_SET_X(e, GUI_TextSelectHelper(static_cast<s32>(ELEM_X(e)), 0, LCD_WIDTH - w, static_cast<s8>(dx), 1,
                                           LONG_STEP, nullptr));
    if (dy)
        ELEM_SET_Y(e, GUI_TextSelectHelper(static_cast<s32>(ELEM_Y(e)), MIN_Y, LCD_HEIGHT - h, static_cast<s8>(dy),
                                           1, LONG_STEP, nullptr));
    // This selects element 0 and ends the move, so the selection and then the moving state of idx
    // are put back after it.
    draw_elements();
    GUI_SetSelected(&gui->elem[idx].header);
    set_moving(idx);
}

// Returning 1 keeps a button to the editor; 0 leaves it to the usual handling, which moves the
// highlight.
unsigned layout_action_cb(u32 buttons, unsigned flags, void *)
{
    if (buttons & BUTTON_Bit(BUT_EXIT)) {
        // The first EXIT ends a move, the next leaves the page. Both happen on release, but the
        // press is consumed too.
        if (flags & BUTTON_RELEASE) {
            if (moving())
                set_moving(NOT_MOVING);
            else
                PAGE_Pop();
        }
        return 1;
    }
    const bool vertical = buttons & (BUTTON_Bit(BUT_UP) | BUTTON_Bit(BUT_DOWN));
    // While moving, the release of UP or DOWN would move the highlight off
    // the element being moved.
    if ((flags & BUTTON_RELEASE) && moving() && vertical)
        return 1;
    guiObject_t *sel = GUI_GetSelected();
    // From here on only presses count, and sel is known to exist.
    if (!sel || (flags & BUTTON_RELEASE))
        return 0;
    if (buttons & BUTTON_Bit(BUT_ENTER)) {
        // A long ENTER, or ENTER during a move, is consumed without effect; a move is ended with
        // EXIT.
        if (!(flags & BUTTON_LONGPRESS) && !moving() && elem_of(sel) >= 0)
            set_moving(elem_of(sel));
        return 1;
    }
    // With no move on, the arrows are left to the highlight.
    if (!moving())
        return 0;
    // The size of the step tells the helper which increment to use: from x = 50 a press of RIGHT
    // gives 51, a long one 60.
    const int step = flags & BUTTON_LONGPRESS ? 2 : 1;
    int dx = 0, dy = 0;
    if (buttons & BUTTON_Bit(BUT_LEFT))
        dx = -step;
    else if (buttons & BUTTON_Bit(BUT_RIGHT))
        dx = step;
    else if (buttons & BUTTON_Bit(BUT_UP))
        dy = -step;
    else if (buttons & BUTTON_Bit(BUT_DOWN))
        dy = step;
    move_elem(lp->selected_for_move, dx, dy);
    return 1;
}

}  // namespace

void PAGE_LayoutEditInit(int)
{
    PAGE_SetActionCB(layout_action_cb);
    // Zeroed because an empty layout sends no selection, and the labels would otherwise show
    // leftovers.
    lp->selected_x = lp->selected_y = 0;
    lp->selected_w = lp->selected_h = 0;
    lp->long_press = 0;
    for (struct LabelDesc &d : gui->desc) {
        d = LabelDesc{};
        d.font = Display.font[TINY_FONT].font;
        d.style = LABEL_SQUAREBOX;
        d.align = ALIGN_CENTER;
        d.font_color = d.outline_color = LIGHT;
        d.fill_color = 0;
    }
    // Set after the loop, which gives all descriptions the square box.
    gui->desc[DESC_TRIM].style = LABEL_BRACKET;
    struct LabelDesc clear{};
    GUI_CreateRect(&gui->move, MOVE_X, MOVE_Y, MOVE_W, MOVE_H, &clear);
    // The rectangle just holds a place in the object list; replacing its callback makes it draw
    // the symbol.
    gui->move.CallBack = draw_move_symbol;
    GUI_SetHidden(&gui->move.header, 1);
    struct LabelDesc tiny = Display.font[TINY_FONT];
    tiny.align = ALIGN_LEFT;
    GUI_CreateLabelBox(&gui->x_lbl, 0, 1, 8, 6, &tiny, nullptr, nullptr, "X:");
    GUI_CreateLabelBox(&gui->x, 8, 1, 13, 6, &tiny, coord_cb, nullptr, &lp->selected_x);
    GUI_CreateLabelBox(&gui->y_lbl, 22, 1, 8, 6, &tiny, nullptr, nullptr, "Y:");
    GUI_CreateLabelBox(&gui->y, 30, 1, 9, 6, &tiny, coord_cb, nullptr, &lp->selected_y);
    // Registered after the coordinate labels exist, as the callback redraws them, and before
    // draw_elements(), whose first selection fills them in.
    GUI_SelectionNotify(notify_cb);
    draw_elements();
}
