// The GUI: a flat, ordered list of objects owned by their creators (the
// pages). The list is drawn once; afterwards only dirty objects are redrawn
// at each refresh. The navigation buttons move a selection through the
// selectable objects; a modal object confines navigation and refresh to
// itself and the objects created after it.
#pragma once

#include "buttons.h"
#include "common.h"
#include "config/display.h"
#include "target.h"  // struct touch

// ---- Object header -----------------------------------------------------------

enum GUIType : u8 {
    UnknownGUI = 0,
    Button = 1,
    Label = 2,
    Image = 3,
    CheckBox = 4,
    Dropdown = 5,
    Dialog = 6,
    XYGraph = 7,
    BarGraph = 8,
    TextSelect = 9,
    Keyboard = 10,
    Scrollbar = 11,
    Scrollable = 12,
    Rect = 13,
};

enum GUIFlags : u8 {
    OBJ_IN_LIST = 0x01,
    OBJ_HIDDEN = 0x02,
    OBJ_MODAL = 0x04,
    OBJ_DIRTY = 0x08,
    OBJ_TRANSPARENT = 0x10,
    OBJ_SELECTABLE = 0x20,
    OBJ_SCROLLABLE = 0x40,  // a row widget of a scrollable list
    OBJ_SCROLLROW = 0x80,   // the first widget of a row of a scrollable list
};

struct guiBox {
    u16 x;
    u16 y;
    u16 width;
    u16 height;
};

struct guiHeader {
    struct guiBox box;
    struct guiHeader *next;
    enum GUIType Type;
    u8 flags;  // GUIFlags
};
using guiObject_t = struct guiHeader;

// Press types handed to widgets.
inline constexpr s8 PRESS_DOWN = 0;
inline constexpr s8 PRESS_LONG = 1;
inline constexpr s8 PRESS_RELEASE = -1;

// A vertical strip of pictures in one image file.
struct ImageMap {
    const char *file;
    u16 width;
    u16 height;
    u16 x_off;
    u16 y_off;
};

// ---- Widget records ------------------------------------------------------------

using strCb_t = const char *(*)(guiObject_t *obj, const void *data);
using pressCb_t = void (*)(guiObject_t *obj, s8 press_type, const void *data);
using buttonCb_t = void (*)(guiObject_t *obj, const void *data);

struct guiLabel {
    struct guiHeader header;
    struct LabelDesc desc;
    strCb_t strCallback;
    pressCb_t pressCallback;
    const void *cb_data;
};
using guiLabel_t = struct guiLabel;

enum ButtonType : u8 {
    BUTTON_ZUVO10 = 0,  // 37 x 15, drawn
    BUTTON_96,
    BUTTON_48,
    BUTTON_96x16,
    BUTTON_64x16,
    BUTTON_48x16,
    BUTTON_32x16,
};

enum GuiButtonFlags : u8 {
    FLAG_ENABLE = 1,
    FLAG_LONGPRESS = 2,
};

struct guiButton {
    struct guiHeader header;
    struct LabelDesc desc;
    const struct ImageMap *image;
    strCb_t strCallback;
    buttonCb_t CallBack;
    const void *cb_data;
    u8 flags;  // GuiButtonFlags
};
using guiButton_t = struct guiButton;

enum TextSelectType : u8 {
    TEXTSELECT_ZUVO10 = 4,  // the only selector of this screen
};

struct guiTextSelect;
using textValueCallback = const char *(*)(guiObject_t *obj, int dir, void *data);
using textSelectCallback = void (*)(guiObject_t *obj, void *data);
using textInputCallback = const char *(*)(guiObject_t *obj, int source, int value, void *data);

struct guiTextSelect {
    struct guiHeader header;
    const struct ImageMap *button;  // none on this screen
    u8 state;  // 0 idle, 1 left armed, 2 right armed, 4 centre armed; 0x80 long press stepped
    enum TextSelectType type;
    textValueCallback ValueCB;
    textSelectCallback SelectCB;
    textInputCallback InputValueCB;
    void *cb_data;
    struct LabelDesc desc;
    u8 enable;  // bit value 1: the arrows work, 2: the centre can be pressed
};
using guiTextSelect_t = struct guiTextSelect;

using rectCallback = void (*)(guiObject_t *obj, const void *data);

struct guiRect {
    struct guiHeader header;
    struct LabelDesc desc;
    rectCallback CallBack;
    const void *cbData;
};
using guiRect_t = struct guiRect;

struct guiImage {
    struct guiHeader header;
    const char *file;
    u16 x_off;
    u16 y_off;
    u32 crc;  // of the path text
    pressCb_t callback;
    const void *cb_data;
};
using guiImage_t = struct guiImage;

struct guiScrollbar;
using scrollbarCallback = int (*)(guiObject_t *parent, u8 pos, s8 direction, void *data);

struct guiScrollbar {
    struct guiHeader header;
    u8 state;
    u8 num_items;
    u8 cur_pos;
    buttonAction_t action;
    guiObject_t *parent;
    scrollbarCallback callback;
    void *cb_data;
};
using guiScrollbar_t = struct guiScrollbar;

// Create the widgets of absolute row `absrow` at `y` (`relrow` within the
// window); returns how many selectable widgets it made.
using scrollRowCallback = int (*)(int absrow, int relrow, int y, void *data);
// The page's widget of window row `relrow`, selectable column `col`.
using scrollObjCallback = guiObject_t *(*)(int relrow, int col, void *data);
// The height of a row in multiples of the row height.
using scrollSizeCallback = int (*)(int absrow, void *data);

struct guiScrollable {
    struct guiHeader header;
    u8 item_count;
    u8 row_height;
    u8 selectable_rows;
    u8 cur_row;
    u8 visible_rows;
    u8 max_visible_rows;
    guiObject_t *head;
    struct guiScrollbar scrollbar;
    scrollRowCallback row_cb;
    scrollObjCallback getobj_cb;
    scrollSizeCallback size_cb;
    void *cb_data;
};
using guiScrollable_t = struct guiScrollable;

enum BarGraphDirection : u8 {
    BAR_HORIZONTAL = 0,
    BAR_VERTICAL = 1,
    TRIM_HORIZONTAL = 2,
    TRIM_INVHORIZONTAL = 3,
    TRIM_VERTICAL = 4,
};

using barGraphCallback = s32 (*)(void *data);

struct guiBarGraph {
    struct guiHeader header;
    s16 min;
    s16 max;
    u8 direction;  // BarGraphDirection
    barGraphCallback CallBack;
    void *cb_data;
};
using guiBarGraph_t = struct guiBarGraph;

using xyCallback = s32 (*)(s32 xval, void *data);
using xyPointCallback = u8 (*)(s16 *x, s16 *y, u8 pos, void *data);
using xyTouchCallback = u8 (*)(s16 x, s16 y, void *data);

struct guiXYGraph {
    struct guiHeader header;
    s16 min_x;
    s16 min_y;
    s16 max_x;
    s16 max_y;
    u16 grid_x;
    u16 grid_y;
    xyCallback CallBack;
    xyPointCallback point_cb;
    xyTouchCallback touch_cb;
    void *cb_data;
};
using guiXYGraph_t = struct guiXYGraph;

// ---- List, lifecycle and refresh (gui.cpp) -------------------------------------

enum FULL_REDRAW : u8 {
    REDRAW_ONLY_DIRTY = 0,
    REDRAW_IF_NOT_MODAL = 1,
    REDRAW_EVERYTHING = 2,
};

using selectNotifyCallback = void (*)(guiObject_t *obj);

extern guiObject_t *objHEAD;
extern guiObject_t *objSELECTED;
extern guiObject_t *objTOUCHED;
extern guiObject_t *objModalButton;
extern guiObject_t *objDIALOG;
extern u8 FullRedraw;  // FULL_REDRAW

// Appends a filled record at the tail, in the list and dirty.
void connect_object(guiObject_t *obj);
void GUI_RemoveObj(guiObject_t *obj);
void GUI_RemoveAllObjects();
void GUI_RemoveHierObjects(guiObject_t *obj);
int GUI_IsEmpty();
void GUI_GetSize(guiObject_t *obj, int *width, int *height);

void GUI_RefreshScreen();
void _GUI_RefreshScreen(guiObject_t *headObj);
void GUI_DrawScreen();
void GUI_RedrawAllObjects();
void _GUI_Redraw(guiObject_t *obj);
u8 GUI_ObjectNeedsRedraw(guiObject_t *obj);
void GUI_DrawObject(guiObject_t *obj);
void GUI_DrawObjects();
void GUI_DrawBackground(u16 x, u16 y, u16 w, u16 h);
void GUI_SetHidden(guiObject_t *obj, u8 state);
u8 GUI_IsHidden(guiObject_t *obj);
void GUI_DrawImageHelper(u16 x, u16 y, const struct ImageMap *map, u8 idx);

void GUI_HandleButtons(u8 enable);
void GUI_HandleModalButtons(u8 enable);
guiObject_t *GUI_GetSelected();
void GUI_SetSelected(guiObject_t *obj);
void GUI_SetSelectable(guiObject_t *obj, u8 selectable);
u8 GUI_IsSelectable(guiObject_t *obj);
void GUI_Select1stSelectableObj();
void GUI_SelectionNotify(selectNotifyCallback notify_cb);
guiObject_t *GUI_GetNextSelectable(guiObject_t *origObj);
guiObject_t *GUI_GetPrevSelectable(guiObject_t *origObj);
guiObject_t *GUI_IsModal();
unsigned GUI_ObjButton(guiObject_t *obj, u32 button, unsigned flags);
void GUI_TouchRelease();
void GUI_HandleInput(int source, int value);
unsigned GUI_GetRemappedButtons();
u8 GUI_CheckTouch(struct touch *coords, u8 long_press);
// Forgets every object, the selection and the button registrations
// (between tests).
void GUI_Reset();

// ---- Labels, buttons, text selectors, rectangles, images ----------------------

guiObject_t *GUI_CreateLabelBox(guiLabel_t *label, u16 x, u16 y, u16 width, u16 height,
                                const struct LabelDesc *desc, strCb_t strCb, pressCb_t pressCb,
                                const void *data);
void GUI_SetLabelDesc(struct guiLabel *label, struct LabelDesc *desc);
// `font`, else the theme's label font, else its default font.
u8 GUI_LabelFont(u8 font);
void GUI_DrawLabel(guiObject_t *obj);
u8 GUI_TouchLabel(guiObject_t *obj, struct touch *coords, s8 press_type);
void GUI_DrawLabelHelper(u16 x, u16 y, u16 w, u16 h, const char *str, const struct LabelDesc *desc,
                         u8 is_selected);

guiObject_t *GUI_CreateButton(guiButton_t *button, u16 x, u16 y, enum ButtonType type, strCb_t strCb,
                              buttonCb_t CallBack, const void *cb_data);
guiObject_t *GUI_CreateButtonPlateText(guiButton_t *button, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc *desc, strCb_t strCb,
                                       buttonCb_t CallBack, const void *cb_data);
int GUI_ButtonWidth(enum ButtonType type);
int GUI_ButtonHeight(enum ButtonType type);
void GUI_ButtonEnable(guiObject_t *obj, u8 enable);
unsigned GUI_IsButtonEnabled(guiObject_t *obj);
void GUI_DrawButton(guiObject_t *obj);
int GUI_TouchButton(guiObject_t *obj, int press_type);

guiObject_t *GUI_CreateTextSelectPlate(guiTextSelect_t *select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc *desc, textSelectCallback select_cb,
                                       textValueCallback value_cb, void *cb_data);
guiObject_t *GUI_CreateTextSourcePlate(guiTextSelect_t *select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc *desc, textSelectCallback select_cb,
                                       textValueCallback value_cb, textInputCallback input_value_cb,
                                       void *cb_data);
void GUI_TextSelectEnable(guiTextSelect_t *select, u8 enable);
u8 GUI_IsTextSelectEnabled(guiObject_t *obj);
void GUI_TextSelectEnablePress(guiTextSelect_t *select, u8 enable);
void GUI_DrawTextSelect(guiObject_t *obj);
void GUI_PressTextSelect(guiObject_t *obj, u32 button, u8 press_type);
u8 GUI_TouchTextSelect(guiObject_t *obj, struct touch *coords, s8 press_type);
// One step of a selector's value: dir +1 / -1 steps by `shortstep`, +2 / -2
// (a held button) by `longstep`, 0 not at all. The result stays within
// min...max and, with a short step above 1, is rounded to a multiple of it
// except at the ends. `changed` (may be null) tells whether it moved.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8 *changed);

guiObject_t *GUI_CreateRect(guiRect_t *rect, u16 x, u16 y, u16 width, u16 height, const struct LabelDesc *desc);
void GUI_DrawRect(guiObject_t *obj);

guiObject_t *GUI_CreateImageOffset(guiImage_t *image, u16 x, u16 y, u16 width, u16 height, u16 x_off,
                                   u16 y_off, const char *file, pressCb_t CallBack, const void *cb_data);
void GUI_ChangeImage(guiImage_t *image, const char *file, u16 x_off, u16 y_off);
void GUI_ReplaceImage(guiImage_t *image, const char *file, u16 x_off, u16 y_off);
void GUI_DrawImage(guiObject_t *obj);
u8 GUI_TouchImage(guiObject_t *obj, struct touch *coords, s8 press_type);

// ---- Scrollable lists and the scrollbar ---------------------------------------

guiObject_t *GUI_CreateScrollable(guiScrollable_t *scrollable, u16 x, u16 y, u16 width, u16 height,
                                  u8 row_height, u8 item_count, scrollRowCallback row_cb,
                                  scrollObjCallback getobj_cb, scrollSizeCallback size_cb, void *data);
void GUI_DrawScrollable(guiObject_t *obj);
void GUI_RemoveScrollableObjs(guiObject_t *obj);
guiScrollable_t *GUI_FindScrollableParent(guiObject_t *obj);
guiObject_t *GUI_ScrollableGetNextSelectable(guiScrollable_t *scrollable, guiObject_t *obj);
guiObject_t *GUI_ScrollableGetPrevSelectable(guiScrollable_t *scrollable, guiObject_t *obj);
guiObject_t *GUI_GetScrollableObj(guiScrollable_t *scrollable, int row, int col);
guiObject_t *GUI_ShowScrollableRowCol(guiScrollable_t *scrollable, int absrow, int col);
int GUI_ScrollableGetObjRowOffset(guiScrollable_t *scrollable, guiObject_t *obj);
guiObject_t *GUI_ShowScrollableRowOffset(guiScrollable_t *scrollable, int row_idx);
int GUI_ScrollableCurrentRow(guiScrollable_t *scrollable);
int GUI_ScrollableVisibleRows(guiScrollable_t *scrollable);

guiObject_t *GUI_CreateScrollbar(guiScrollbar_t *scrollbar, u16 x, u16 y, u16 height, u8 num_items,
                                 guiObject_t *parent, scrollbarCallback callback, void *data);
void GUI_DrawScrollbar(guiObject_t *obj);
void GUI_SetScrollbar(guiScrollbar_t *scrollbar, u8 pos);
u8 GUI_GetScrollbarNumItems(guiScrollbar_t *scrollbar);

// ---- Graphs --------------------------------------------------------------------

guiObject_t *GUI_CreateBarGraph(guiBarGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min, s16 max,
                                u8 direction, barGraphCallback Callback, void *cb_data);
guiObject_t *GUI_CreateXYGraph(guiXYGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min_x, s16 min_y,
                               s16 max_x, s16 max_y, u16 gridx, u16 gridy, xyCallback Callback,
                               xyPointCallback point_cb, xyTouchCallback touch_cb, void *cb_data);
void GUI_DrawBarGraph(struct guiHeader *obj);
void GUI_DrawXYGraph(struct guiHeader *obj);
u8 GUI_TouchXYGraph(struct guiHeader *obj, struct touch *coords, u8 long_press);

// The text a label, button, selector, dialog or keyboard shows; null for
// other objects.
const char *GUI_ObjectText(guiObject_t *obj);
// One line about obj for the headless script: type, box "x,y wxh", flags
// (* selected, S selectable, M modal, T transparent, H hidden, - none) and
// the text it shows. Returns the length written (buf always terminated).
int GUI_DescribeObject(guiObject_t *obj, char *buf, int len);
