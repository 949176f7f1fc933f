// The object list, its refresh, and the GUI's handling of the navigation
// buttons.
#include "gui/gui.h"

#include <array>

#include "gui/dialog.h"
#include "gui/keyboard.h"
#include "screen/128x64x1/lcd_draw.h"

// List order is creation order and also drawing order, so later objects paint over earlier ones.
guiObject_t *objHEAD;
guiObject_t *objSELECTED;
// The object a press is being delivered to; GUI_TouchRelease finishes that press and clears it.
guiObject_t *objTOUCHED;
// The button that Exit releases in a dialog, and Enter too when nothing is selected.
guiObject_t *objModalButton;
guiObject_t *objDIALOG;
// Removing objects raises this; the next refresh acts on it and sets it back to REDRAW_ONLY_DIRTY.
u8 FullRedraw;

namespace {

// Called with the new selection, or with null when Exit clears it. Removing the selected object or
// making it unselectable does not call it.
selectNotifyCallback select_notify;
buttonAction_t button_action;
buttonAction_t button_modalaction;

constexpr u32 BIT_LEFT = BUTTON_Bit(BUT_LEFT);
constexpr u32 BIT_RIGHT = BUTTON_Bit(BUT_RIGHT);
constexpr u32 BIT_UP = BUTTON_Bit(BUT_UP);
constexpr u32 BIT_DOWN = BUTTON_Bit(BUT_DOWN);
constexpr u32 BIT_ENTER = BUTTON_Bit(BUT_ENTER);
constexpr u32 BIT_EXIT = BUTTON_Bit(BUT_EXIT);
constexpr u32 ALL_BUTTONS = 0xFFFFFFFF;
constexpr unsigned HANDLER_FLAGS = BUTTON_PRIORITY | BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS;

// Indexed by GUIType, so the order must follow the enum.
constexpr std::array<const char *, Rect + 1> TYPE_NAMES = {
    "Unknown", "Button",  "Label",      "Image",    "CheckBox",  "Dropdown",   "Dialog",
    "XYGraph", "BarGraph", "TextSelect", "Keyboard", "Scrollbar", "Scrollable", "Rect",
};

bool has(const guiObject_t *obj, u8 flag)
{
    return (obj->flags & flag) != 0;
}

void set_flag(guiObject_t *obj, u8 flag, bool on)
{
    obj->flags = static_cast<u8>(on ? obj->flags | flag : obj->flags & ~flag);
}

bool can_select(const guiObject_t *obj)
{
    return has(obj, OBJ_SELECTABLE) && !has(obj, OBJ_HIDDEN);
}

guiScrollable_t *scroll_of(guiObject_t *obj)
{
    return reinterpret_cast<guiScrollable_t *>(obj);
}

// Unlinks obj from the list starting at *head; false when it is not there.
bool unlink_from(guiObject_t **head, guiObject_t *obj)
{
    // Walking the links instead of the objects lets the head be removed like any other element.
    for (guiObject_t **link = head; *link; link = &(*link)->next) {
        if (*link == obj) {
            *link = obj->next;
            return true;
        }
    }
    return false;
}

void unlink(guiObject_t *obj)
{
    // Most objects are in the main list; only a row widget not found there is looked for in its
    // scrollable's own list.
    if (unlink_from(&objHEAD, obj) || !has(obj, OBJ_SCROLLABLE))
        return;
    // A row widget removed on its own, not through its list.
    if (guiScrollable_t *parent = GUI_FindScrollableParent(obj))
        unlink_from(&parent->head, obj);
}

void remove_by_type(guiObject_t *obj)
{
    switch (obj->Type) {
    case Dialog:
        GUI_HandleModalButtons(0);
        // Everything after the dialog goes with it: its buttons and whatever was created while it
        // was open.
        GUI_RemoveHierObjects(obj->next);
        objDIALOG = nullptr;
        break;
    case Keyboard: GUI_RemoveKeyboard(obj); break;
    case Scrollbar: BUTTON_UnregisterCallback(&reinterpret_cast<guiScrollbar_t *>(obj)->action); break;
    case Scrollable:
        // The row widgets hang on the scrollable's own list, so the removal of main list objects
        // does not reach them; the scrollbar is a separate object with its own button
        // registration.
        GUI_RemoveScrollableObjs(obj);
        GUI_RemoveObj(&scroll_of(obj)->scrollbar.header);
        break;
    default: break;
    }
}

void clear_area(const guiObject_t *obj)
{
    GUI_DrawBackground(obj->box.x, obj->box.y, obj->box.width, obj->box.height);
}

// True when obj is the modal object or comes after it.
bool in_modal_part(const guiObject_t *obj, const guiObject_t *modal)
{
    // Belonging to the modal part is purely a matter of list position. Row widgets are not in this
    // list, so callers pass the header of their scrollable instead.
    for (const guiObject_t *o = modal; o; o = o->next)
        if (o == obj)
            return true;
    return false;
}

guiObject_t *first_object()
{
    guiObject_t *modal = GUI_IsModal();
    return modal ? modal : objHEAD;
}

// A scrollable stands for its first (last) selectable row widget; with none
// it stays selected itself.
guiObject_t *enter_first(guiObject_t *obj)
{
    if (obj->Type != Scrollable)
        return obj;
    guiObject_t *child = GUI_ScrollableGetNextSelectable(scroll_of(obj), nullptr);
    return child ? child : obj;
}

guiObject_t *enter_last(guiObject_t *obj)
{
    if (!obj || obj->Type != Scrollable)
        return obj;
    guiObject_t *child = GUI_ScrollableGetPrevSelectable(scroll_of(obj), nullptr);
    return child ? child : obj;
}

// A scrollable is entered only if it is selectable itself; the flags of its rows do not matter
// until then.
guiObject_t *first_selectable_from(guiObject_t *obj)
{
    for (; obj; obj = obj->next)
        if (can_select(obj))
            return enter_first(obj);
    return nullptr;
}

s8 press_type_of(unsigned flags)
{
    // Release is tested first, so it wins if several flags are set; anything that is neither
    // release nor long press counts as down.
    if (flags & BUTTON_RELEASE)
        return PRESS_RELEASE;
    if (flags & BUTTON_LONGPRESS)
        return PRESS_LONG;
    return PRESS_DOWN;
}

unsigned touch_object(guiObject_t *obj, s8 press_type)
{
    switch (obj->Type) {
    case Button: return static_cast<unsigned>(GUI_TouchButton(obj, press_type));
    case Label: GUI_TouchLabel(obj, nullptr, press_type); return 1;
    case Image: GUI_TouchImage(obj, nullptr, press_type); return 1;
    default: return 0;
    }
}

void clear_selection()
{
    // Marked dirty while still known, so the next refresh draws it without the selection.
    _GUI_Redraw(objSELECTED);
    objSELECTED = nullptr;
    if (select_notify)
        select_notify(nullptr);
}

void move_selection(u32 button)
{
    // With nothing selected, Up also goes to the first selectable object, just like Down.
    guiObject_t *next = (button & BIT_DOWN) || !objSELECTED ? GUI_GetNextSelectable(objSELECTED)
                                                             : GUI_GetPrevSelectable(objSELECTED);
    if (next && next != objSELECTED)
        GUI_SetSelected(next);
}

// Navigation for pages and dialogs alike. Left, Right and Enter go to the selected object, Up and
// Down move the selection, and Exit cancels the dialog or clears the selection. A nonzero result
// claims the event.
unsigned handle_buttons(u32 button, unsigned flags, void *)
{
    const bool modal = GUI_IsModal() != nullptr;
    if (button & (BIT_LEFT | BIT_RIGHT | BIT_ENTER)) {
        // While something is modal the event is claimed even if no object used it, so it does not
        // act on anything behind.
        if (!objSELECTED)
            return modal;
        return GUI_ObjButton(objSELECTED, button, flags) || modal;
    }
    // Up, Down and Exit do nothing on the initial press but claim it. The exception is Exit with
    // no selection and no modal object, which is left to others.
    if (!(flags & (BUTTON_RELEASE | BUTTON_LONGPRESS)))
        return (button & BIT_EXIT) && !objSELECTED && !modal ? 0 : 1;
    if (button & (BIT_UP | BIT_DOWN)) {
        move_selection(button);
        return 1;
    }
    // Exit acts on release only; its long press is claimed without effect.
    if ((button & BIT_EXIT) && (flags & BUTTON_RELEASE) && objSELECTED) {
        if (objDIALOG)
            DialogClose(objDIALOG, DIALOG_RESULT_CANCEL);
        else
            clear_selection();
    }
    return 1;
}

// Borrows objTOUCHED so that GUI_TouchRelease delivers the release by type; a null obj does
// nothing.
void release_object(guiObject_t *obj)
{
    objTOUCHED = obj;
    GUI_TouchRelease();
    objTOUCHED = nullptr;
}

unsigned handle_modalbuttons(u32 button, unsigned flags, void *)
{
    // The buttons act on press or long press here, so the release that follows is claimed and
    // ignored.
    if (!(flags & (BUTTON_PRESS | BUTTON_LONGPRESS)))
        return 1;
    // objModalButton is the last button made, so Exit means Cancel in an Ok / Cancel dialog and Ok
    // in a dialog with only Ok.
    if ((button & BIT_EXIT) || ((button & BIT_ENTER) && !objSELECTED)) {
        release_object(objModalButton);
        return 1;
    }
    if (button & BIT_ENTER) {
        release_object(objSELECTED);
        return 1;
    }
    return 0;
}

// Text into a bounded buffer, always terminated; counts what was kept.
struct Writer {
    char *buf;
    int len;
    int pos;

    void put(char c)
    {
        // One byte is held back for the terminator: with len = 5, four characters are kept and pos
        // stops at 4. Further characters are dropped. len must be at least 1.
        if (pos + 1 < len)
            buf[pos++] = c;
        buf[pos] = '\0';
    }
    void put(const char *s)
    {
        while (*s)
            put(*s++);
    }
    void put_number(unsigned v)
    {
        // Ten digits hold the largest 32-bit value, 4294967295.
        char digits[10];
        int n = 0;
        // Digits come out lowest first, so 128 is stored as 8, 2, 1 and written backwards. The
        // loop runs at least once so that 0 prints a digit.
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n)
            put(digits[--n]);
    }
    // One line per object: a newline in the text is shown as "\n".
    void put_text(const char *s)
    {
        for (; *s; ++s) {
            if (*s == '\n')
                put("\\n");
            else
                put(*s);
        }
    }
};

}  // namespace

// ---- List and lifecycle --------------------------------------------------------

void connect_object(guiObject_t *obj)
{
    // A record created again while still listed must not appear twice (a
    // cycle) or cut the list behind it.
    unlink_from(&objHEAD, obj);
    // The object becomes the tail, so a link left from an earlier use must not survive.
    obj->next = nullptr;
    obj->flags |= OBJ_IN_LIST | OBJ_DIRTY;
    guiObject_t **link = &objHEAD;
    while (*link)
        link = &(*link)->next;
    *link = obj;
}

// Takes obj out of the GUI but frees nothing; the record stays with its creator. What depends on
// the type goes first, while the object is still linked, because a dialog needs its next pointer
// to find the objects to remove with it.
void GUI_RemoveObj(guiObject_t *obj)
{
    if (!obj)
        return;
    // Only a listed object still owns registrations and children.
    if (has(obj, OBJ_IN_LIST))
        remove_by_type(obj);
    // The shared pointers must not outlive the object's place in the list, or a later button event
    // would reach a removed object.
    if (objTOUCHED == obj)
        objTOUCHED = nullptr;
    if (objSELECTED == obj)
        objSELECTED = nullptr;
    if (objModalButton == obj)
        objModalButton = nullptr;
    // DialogClose tests this flag, which is what makes a second close do nothing.
    set_flag(obj, OBJ_IN_LIST, false);
    unlink(obj);
    // With objects left, an open dialog keeps the page behind it from being repainted; an empty
    // list asks for a full repaint.
    FullRedraw = objHEAD ? REDRAW_IF_NOT_MODAL : REDRAW_EVERYTHING;
}

void GUI_RemoveAllObjects()
{
    // The head is read afresh each time, since removing one object can take others along, such as
    // the buttons of a dialog.
    while (guiObject_t *obj = objHEAD) {
        GUI_RemoveObj(obj);
        // Steps past the head by hand if it is still there, so that the loop ends.
        if (objHEAD == obj)
            objHEAD = obj->next;
    }
    FullRedraw = REDRAW_EVERYTHING;
}

// Removes obj and everything created after it. An obj that is not in the main list removes
// nothing.
void GUI_RemoveHierObjects(guiObject_t *obj)
{
    if (!obj)
        return;
    if (obj == objHEAD) {
        GUI_RemoveAllObjects();
        return;
    }
    // The predecessor stays in place and serves as the anchor for the loop below.
    guiObject_t *prev = objHEAD;
    while (prev && prev->next != obj)
        prev = prev->next;
    if (!prev)
        return;
    // prev->next is read again on each pass because a removal may unlink more than one object;
    // removing a scrollable also removes its scrollbar.
    while (guiObject_t *next = prev->next) {
        GUI_RemoveObj(next);
        if (prev->next == next)
            prev->next = next->next;
    }
    FullRedraw = REDRAW_IF_NOT_MODAL;
}

int GUI_IsEmpty()
{
    return objHEAD == nullptr;
}

// Either output may be null, and a null obj gives a size of 0 x 0.
void GUI_GetSize(guiObject_t *obj, int *width, int *height)
{
    if (width)
        *width = obj ? obj->box.width : 0;
    if (height)
        *height = obj ? obj->box.height : 0;
}

// ---- Drawing -------------------------------------------------------------------

void GUI_DrawBackground(u16 x, u16 y, u16 w, u16 h)
{
    if (w == 0 || h == 0)
        return;
    if (FullRedraw) {
        // The screen is cleared once, at once; the objects only draw over it.
        if (w == LCD_WIDTH && h == LCD_HEIGHT)
            LCD_Clear(0);
        // During a full redraw the smaller clears are skipped, as the whole screen has already
        // been wiped.
        return;
    }
    if (objDIALOG)
        GUI_DialogDrawBackground(x, y, w, h);
    else
        LCD_FillRect(x, y, w, h, 0);
}

void GUI_DrawObject(guiObject_t *obj)
{
    switch (obj->Type) {
    case Button: GUI_DrawButton(obj); break;
    case Label: GUI_DrawLabel(obj); break;
    case Image: GUI_DrawImage(obj); break;
    case Dialog: GUI_DrawDialog(obj); break;
    case XYGraph: GUI_DrawXYGraph(obj); break;
    case BarGraph: GUI_DrawBarGraph(obj); break;
    case TextSelect: GUI_DrawTextSelect(obj); break;
    case Keyboard: GUI_DrawKeyboard(obj); break;
    case Scrollbar: GUI_DrawScrollbar(obj); break;
    case Scrollable: GUI_DrawScrollable(obj); break;
    case Rect: GUI_DrawRect(obj); break;
    default: break;
    }
    // Cleared after drawing, so a dirty mark set by the draw itself is lost.
    set_flag(obj, OBJ_DIRTY, false);
}

void GUI_DrawObjects()
{
    // Hidden objects only lose their dirty mark; nothing of them needs erasing when the screen has
    // just been cleared.
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next) {
        if (has(obj, OBJ_HIDDEN))
            set_flag(obj, OBJ_DIRTY, false);
        else
            GUI_DrawObject(obj);
    }
}

void GUI_DrawScreen()
{
    // Must be nonzero before the next call: it makes GUI_DrawBackground clear the whole screen and
    // makes a dialog repaint its frame.
    FullRedraw = REDRAW_IF_NOT_MODAL;
    GUI_DrawBackground(0, 0, LCD_WIDTH, LCD_HEIGHT);
    GUI_DrawObjects();
    // Reset only after all objects are drawn, since their drawing code depends on it.
    FullRedraw = REDRAW_ONLY_DIRTY;
    LCD_ForceUpdate();
}

// Null means the whole screen, starting at the modal object if there is one. The recursive call
// passes the head of a scrollable's row list and so skips the full redraw handling.
void _GUI_RefreshScreen(guiObject_t *headObj)
{
    if (!headObj) {
        guiObject_t *modal = GUI_IsModal();
        if (FullRedraw) {
            // Removals inside a dialog leave the page behind it alone.
            if (!(modal && modal->Type == Dialog && FullRedraw == REDRAW_IF_NOT_MODAL)) {
                GUI_DrawScreen();
                return;
            }
            // The removal needs no full redraw while the dialog is open, so the request is dropped
            // and only dirty objects from the dialog on are drawn.
            FullRedraw = REDRAW_ONLY_DIRTY;
        }
        headObj = modal ? modal : objHEAD;
    }
    // Newly hidden objects are erased in a pass of their own, before any drawing; otherwise the
    // erase could wipe an object sharing the same area that was just drawn.
    for (guiObject_t *obj = headObj; obj; obj = obj->next) {
        if (has(obj, OBJ_HIDDEN) && has(obj, OBJ_DIRTY)) {
            clear_area(obj);
            set_flag(obj, OBJ_DIRTY, false);
        }
    }
    for (guiObject_t *obj = headObj; obj; obj = obj->next) {
        if (has(obj, OBJ_HIDDEN))
            continue;
        // A scrollable with rows refreshes its rows instead of drawing itself. An empty one must
        // not recurse, because a null head would refresh the whole screen.
        if (obj->Type == Scrollable && scroll_of(obj)->head) {
            _GUI_RefreshScreen(scroll_of(obj)->head);
        } else if (has(obj, OBJ_DIRTY)) {
            // A transparent object's old pixels are erased first, as drawing it does not cover
            // them.
            if (has(obj, OBJ_TRANSPARENT))
                clear_area(obj);
            GUI_DrawObject(obj);
        }
    }
}

void GUI_RefreshScreen()
{
    _GUI_RefreshScreen(nullptr);
    LCD_ForceUpdate();
}

void GUI_RedrawAllObjects()
{
    FullRedraw = REDRAW_EVERYTHING;
}

void _GUI_Redraw(guiObject_t *obj)
{
    if (obj)
        obj->flags |= OBJ_DIRTY;
}

u8 GUI_ObjectNeedsRedraw(guiObject_t *obj)
{
    return obj && has(obj, OBJ_DIRTY);
}

void GUI_SetHidden(guiObject_t *obj, u8 state)
{
    // Nothing happens unless the state really changes; any nonzero state counts as hidden.
    if (!obj || has(obj, OBJ_HIDDEN) == (state != 0))
        return;
    set_flag(obj, OBJ_HIDDEN, state != 0);
    // For a hidden object the dirty mark asks the next refresh to erase its area.
    obj->flags |= OBJ_DIRTY;
}

u8 GUI_IsHidden(guiObject_t *obj)
{
    return obj && has(obj, OBJ_HIDDEN);
}

// Draws picture idx of a vertical strip. With y_off = 8 and height = 16, picture 3 starts at 8 + 3
// * 16 = 56. A null map draws nothing.
void GUI_DrawImageHelper(u16 x, u16 y, const struct ImageMap *map, u8 idx)
{
    if (!map)
        return;
    constexpr u32 MAX_S16 = 0x7FFF;
    constexpr u32 MAX_U16 = 0xFFFF;
    // Sizes past s16 would read as "the whole image"; offsets past u16
    // would wrap back to an earlier picture.
    const u32 y_off = map->y_off + static_cast<u32>(idx) * map->height;
    const auto w = static_cast<s16>(map->width < MAX_S16 ? map->width : MAX_S16);
    const auto h = static_cast<s16>(map->height < MAX_S16 ? map->height : MAX_S16);
    LCD_DrawWindowedImageFromFile(x, y, map->file, w, h, map->x_off,
                                  static_cast<u16>(y_off < MAX_U16 ? y_off : MAX_U16));
}

// ---- Selection and buttons -----------------------------------------------------

void GUI_HandleButtons(u8 enable)
{
    if (enable)
        BUTTON_RegisterCallback(&button_action, BUTTON_NAV_MASK, HANDLER_FLAGS, handle_buttons, nullptr);
    else
        BUTTON_UnregisterCallback(&button_action);
}

// Unlike the navigation handler, this one listens to every button while a dialog is open.
void GUI_HandleModalButtons(u8 enable)
{
    if (enable)
        BUTTON_RegisterCallback(&button_modalaction, ALL_BUTTONS, HANDLER_FLAGS, handle_modalbuttons, nullptr);
    else
        BUTTON_UnregisterCallback(&button_modalaction);
}

guiObject_t *GUI_GetSelected()
{
    return objSELECTED;
}

void GUI_SetSelected(guiObject_t *obj)
{
    // Null is ignored, so this cannot clear a selection.
    if (!obj || obj == objSELECTED)
        return;
    // Both the old and the new object are marked dirty, since both change their look. The
    // selection is already switched when the callback runs.
    _GUI_Redraw(objSELECTED);
    objSELECTED = obj;
    if (select_notify)
        select_notify(obj);
    _GUI_Redraw(obj);
}

void GUI_SetSelectable(guiObject_t *obj, u8 selectable)
{
    if (!obj)
        return;
    set_flag(obj, OBJ_SELECTABLE, selectable != 0);
    // An unselectable object cannot stay selected; the selection becomes empty and does not move
    // to a neighbour.
    if (!selectable && obj == objSELECTED) {
        _GUI_Redraw(obj);
        objSELECTED = nullptr;
    }
}

u8 GUI_IsSelectable(guiObject_t *obj)
{
    return obj && has(obj, OBJ_SELECTABLE);
}

void GUI_Select1stSelectableObj()
{
    // If nothing is selectable the search gives null and the current selection stays.
    GUI_SetSelected(first_selectable_from(first_object()));
}

void GUI_SelectionNotify(selectNotifyCallback notify_cb)
{
    select_notify = notify_cb;
}

// Looks first at later rows of the same scrollable, then at the objects after it, then wraps to
// the start. With A and C selectable around a plain B, A leads to C and C leads back to A.
guiObject_t *GUI_GetNextSelectable(guiObject_t *origObj)
{
    if (!objHEAD)
        return nullptr;
    guiObject_t *after = origObj;
    if (origObj) {
        if (guiScrollable_t *parent = GUI_FindScrollableParent(origObj)) {
            if (guiObject_t *child = GUI_ScrollableGetNextSelectable(parent, origObj))
                return child;
            // Out of rows: the search goes on behind the scrollable itself, because a row widget's
            // next pointer stays within the row list.
            after = &parent->header;
        }
    }
    guiObject_t *modal = GUI_IsModal();
    // A selection left behind a modal object does not lead out of it.
    if (after && modal && !in_modal_part(after, modal))
        after = nullptr;
    guiObject_t *first = modal ? modal : objHEAD;
    if (guiObject_t *found = first_selectable_from(after ? after->next : first))
        return found;
    // Without a starting object the search above already covered everything from the first one, so
    // there is no point in wrapping.
    return origObj ? first_selectable_from(first) : nullptr;
}

// One pass finds both candidates: the last selectable object before origObj and the last one after
// it. With A, B, C, going back from B gives A; from A there is nothing before, so it wraps to C.
guiObject_t *GUI_GetPrevSelectable(guiObject_t *origObj)
{
    if (origObj) {
        if (guiScrollable_t *parent = GUI_FindScrollableParent(origObj)) {
            if (guiObject_t *child = GUI_ScrollableGetPrevSelectable(parent, origObj))
                return child;
            // Past the first row, the scrollable takes the place of its row widget for the rest of
            // the search.
            origObj = &parent->header;
        }
    }
    guiObject_t *before = nullptr;
    guiObject_t *after = nullptr;
    bool found = false;
    // If origObj is null or lies behind the modal object it is never met, so every candidate lands
    // in before and the last selectable object is chosen.
    for (guiObject_t *obj = first_object(); obj; obj = obj->next) {
        if (obj == origObj)
            found = true;
        else if (can_select(obj))
            (found ? after : before) = obj;
    }
    if (before)
        return enter_last(before);
    // If there is no other candidate, a scrollable wraps to its own last selectable row, and other
    // objects return themselves.
    return enter_last(found && after ? after : origObj);
}

guiObject_t *GUI_IsModal()
{
    // An open dialog comes before any other modal object; otherwise the first visible one in the
    // list counts.
    if (objDIALOG)
        return objDIALOG;
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next)
        if (has(obj, OBJ_MODAL) && has(obj, OBJ_IN_LIST) && !has(obj, OBJ_HIDDEN))
            return obj;
    return nullptr;
}

unsigned GUI_ObjButton(guiObject_t *obj, u32 button, unsigned flags)
{
    if (!obj)
        return 0;
    const s8 press_type = press_type_of(flags);
    switch (obj->Type) {
    case TextSelect:
        GUI_PressTextSelect(obj, button, static_cast<u8>(press_type));
        return 1;
    case Button:
    case Label:
    case Image: {
        if (!(button & BIT_ENTER))
            return 0;
        // Set before the widget runs, so if its callback removes the object, GUI_RemoveObj can
        // clear the pointer. It stays set after a press or long press and is cleared on release.
        objTOUCHED = obj;
        const unsigned took = touch_object(obj, press_type);
        if (press_type == PRESS_RELEASE)
            objTOUCHED = nullptr;
        return took;
    }
    default: return 0;
    }
}

void GUI_TouchRelease()
{
    guiObject_t *obj = objTOUCHED;
    if (!obj)
        return;
    switch (obj->Type) {
    case Button: GUI_TouchButton(obj, PRESS_RELEASE); break;
    case Label: GUI_TouchLabel(obj, nullptr, PRESS_RELEASE); break;
    case Image: GUI_TouchImage(obj, nullptr, PRESS_RELEASE); break;
    case TextSelect: GUI_TouchTextSelect(obj, nullptr, PRESS_RELEASE); break;
    case Keyboard: GUI_TouchKeyboard(obj, nullptr, PRESS_RELEASE); break;
    default: break;  // a scrollbar has nothing to release without a touch screen
    }
    // Cleared only after delivery, so the object counts as touched while its callback runs.
    objTOUCHED = nullptr;
}

// Hands an input to the selected text selector if it has an input callback; in other cases it is
// ignored. The returned text is not used here, and the redraw fetches the value again.
void GUI_HandleInput(int source, int value)
{
    guiObject_t *obj = objSELECTED;
    if (!obj || obj->Type != TextSelect)
        return;
    guiTextSelect_t &select = *reinterpret_cast<guiTextSelect_t *>(obj);
    if (!select.InputValueCB)
        return;
    select.InputValueCB(obj, source, value, select.cb_data);
    _GUI_Redraw(obj);
}

unsigned GUI_GetRemappedButtons()
{
    return 0;
}

u8 GUI_CheckTouch(struct touch *, u8)
{
    return 0;
}

void GUI_Reset()
{
    // The handlers are unregistered while their records are intact; wiping the records first would
    // leave the button code with cleared entries. The objects themselves are not touched, only
    // forgotten.
    GUI_HandleButtons(0);
    GUI_HandleModalButtons(0);
    button_action = {};
    button_modalaction = {};
    objHEAD = nullptr;
    objSELECTED = nullptr;
    objTOUCHED = nullptr;
    objModalButton = nullptr;
    objDIALOG = nullptr;
    select_notify = nullptr;
    FullRedraw = REDRAW_ONLY_DIRTY;
    DIALOG_Reset();
}

const char *GUI_ObjectText(guiObject_t *obj)
{
    if (!obj)
        return nullptr;
    switch (obj->Type) {
    case Label: {
        const guiLabel_t &l = *reinterpret_cast<guiLabel_t *>(obj);
        // Labels and buttons share a convention: without a string callback, cb_data is the text
        // itself.
        return l.strCallback ? l.strCallback(obj, l.cb_data) : static_cast<const char *>(l.cb_data);
    }
    case Button: {
        const guiButton_t &b = *reinterpret_cast<guiButton_t *>(obj);
        return b.strCallback ? b.strCallback(obj, b.cb_data) : static_cast<const char *>(b.cb_data);
    }
    case TextSelect: {
        guiTextSelect_t &t = *reinterpret_cast<guiTextSelect_t *>(obj);
        // Direction 0 asks for the current value without stepping it.
        return t.ValueCB ? t.ValueCB(obj, 0, t.cb_data) : nullptr;
    }
    case Dialog: return GUI_DialogText(obj);
    case Keyboard: return GUI_KeyboardText(obj);
    default: return nullptr;
    }
}

// A selected, selectable button at 45,32 showing Ok gives "Button 45,32 37x15 *S Ok". Text that
// does not fit is cut off.
int GUI_DescribeObject(guiObject_t *obj, char *buf, int len)
{
    if (!obj || !buf || len <= 0)
        return 0;
    Writer out{buf, len, 0};
    // A type outside the table is shown as Unknown instead of reading past the end.
    out.put(static_cast<std::size_t>(obj->Type) < TYPE_NAMES.size() ? TYPE_NAMES[obj->Type] : TYPE_NAMES[UnknownGUI]);
    out.put(' ');
    out.put_number(obj->box.x);
    out.put(',');
    out.put_number(obj->box.y);
    out.put(' ');
    out.put_number(obj->box.width);
    out.put('x');
    out.put_number(obj->box.height);
    out.put(' ');
    // Remembered so that a dash can be written if none of the flags below added a letter.
    const int flags_at = out.pos;
    if (obj == objSELECTED)
        out.put('*');
    if (has(obj, OBJ_SELECTABLE))
        out.put('S');
    if (has(obj, OBJ_MODAL))
        out.put('M');
    if (has(obj, OBJ_TRANSPARENT))
        out.put('T');
    if (has(obj, OBJ_HIDDEN))
        out.put('H');
    if (out.pos == flags_at)
        out.put('-');
    if (const char *text = GUI_ObjectText(obj)) {
        out.put(' ');
        out.put_text(text);
    }
    // The length leaves out the terminator and counts only what fitted, so it is at most len - 1.
    return out.pos;
}
