/*
 * Steps a number within limits, and runs a selector widget that keeps no value itself: ValueCB
 * supplies the text when called with 0 and is told of steps by a signed direction. Buttons are
 * turned into touch points, so both kinds of input pass through one state machine. A press arms an
 * arrow or the centre, and the release returns the state to idle and then calls back. A long press
 * on an arrow steps at once instead.
 */
#include "gui/gui.h"
#include "screen/128x64x1/lcd_draw.h"
#include "tfp_printf.h"

namespace {

s64 clamp_to(s64 value, s32 min, s32 max)
{
    // A reversed range gives min: no value satisfies both ends.
    if (value > max)
        value = max;
    // Has to follow the max check: with min 10 and max 5, a 7 becomes 5 and then 10, while the
    // other order would end at 5.
    if (value < min)
        value = min;
    return value;
}

// To the nearest multiple, halves away from zero, so a negative range
// mirrors a positive one.
s64 round_to_step(s64 value, u32 step)
{
    const s64 magnitude = value < 0 ? -value : value;
    // The integer division drops the remainder, so step must not be zero. With step 10, -15 has
    // magnitude 15, (15 + 5) / 10 * 10 gives 20, and the result is -20.
    const s64 rounded = (magnitude + step / 2) / step * step;
    return value < 0 ? -rounded : rounded;
}

}  // namespace

// A dir of 1 or -1 moves by shortstep, anything further from zero by longstep, and the result then
// snaps to shortstep in both cases. From 7 in 0..100 with steps 5 and 20, dir 1 gives 12 and then
// 10; from 95, dir 2 gives 115 and then 100.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep, u8 *changed)
{
    // Wide enough that no step can overflow before the clamp.
    s64 v = value;
    if (dir > 0 && value < max)
        v += dir > 1 ? longstep : shortstep;
    else if (dir < 0 && value > min)
        v -= dir < -1 ? longstep : shortstep;
    v = clamp_to(v, min, max);
    // The ends stay reachable when they are not multiples of the step.
    if (shortstep > 1 && v > min && v < max)
        v = clamp_to(round_to_step(v, shortstep), min, max);
    const s32 result = static_cast<s32>(v);
    // Compares with the value passed in, so clamping or rounding alone also counts as a change,
    // even with dir 0.
    if (changed)
        *changed = result != value;
    return result;
}

// ---- The selector widget: a value between two arrows ---------------------------

namespace {

constexpr u16 DARK = 0xFFFF;
constexpr u8 ENABLE_ARROWS = 1;
constexpr u8 ENABLE_PRESS = 2;
constexpr int ARROW_WIDTH = 3;  // room the arrows take on each side
constexpr int STRIP_WIDTH = 4;  // the part of each end that acts as its arrow

// LONG_STEPPED is a flag added to an armed state: a left arrow held long gives 0x81, which no
// longer equals LEFT_ARMED.
enum SelectState : u8 {
    IDLE = 0,
    LEFT_ARMED = 1,
    RIGHT_ARMED = 2,
    CENTRE_ARMED = 4,
    LONG_STEPPED = 0x80,
};

guiTextSelect_t *select_of(guiObject_t *obj)
{
    return reinterpret_cast<guiTextSelect_t *>(obj);
}

// A line whose end lies above or left of the screen would wrap round the
// unsigned coordinates into a very long one: such a line is left out.
void arrow_line(int x0, int y0, int x1, int y1)
{
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0)
        return;
    LCD_DrawLine(static_cast<u16>(x0), static_cast<u16>(y0), static_cast<u16>(x1), static_cast<u16>(y1), DARK);
}

void draw_arrows(const guiBox &box)
{
    const int x = box.x, w = box.width;
    const int yc = box.y + box.height / 2;
    arrow_line(x, yc, x + 2, yc - 2);
    arrow_line(x, yc, x + 2, yc + 2);
    arrow_line(x + w - 3, yc - 2, x + w - 1, yc);
    arrow_line(x + w - 3, yc + 2, x + w - 1, yc);
}

enum class Spot : u8 { LEFT, RIGHT, CENTRE };

Spot spot_of(const guiBox &box, const touch &coords)
{
    // Tested first, so where the strips of a narrow box overlap, left wins. Only x matters; a
    // point outside both strips counts as centre.
    if (coords.x >= box.x && coords.x < box.x + STRIP_WIDTH)
        return Spot::LEFT;
    if (coords.x >= box.x + box.width - STRIP_WIDTH && coords.x < box.x + box.width)
        return Spot::RIGHT;
    return Spot::CENTRE;
}

const char *value_text(guiTextSelect_t &select, int dir)
{
    return select.ValueCB ? select.ValueCB(&select.header, dir, select.cb_data) : "";
}

u8 touch_press(guiTextSelect_t &select, const touch &coords, s8 press_type)
{
    guiObject_t *obj = &select.header;
    // With the arrows off, the strips belong to the centre as well.
    const Spot spot = select.enable & ENABLE_ARROWS ? spot_of(obj->box, coords) : Spot::CENTRE;
    if (spot != Spot::CENTRE) {
        const bool left = spot == Spot::LEFT;
        _GUI_Redraw(obj);
        if (press_type == PRESS_LONG) {
            // Marks the step as done, so the release does not add a short one.
            select.state |= LONG_STEPPED;
            value_text(select, left ? -2 : 2);
        } else if (select.state == IDLE) {
            select.state = left ? LEFT_ARMED : RIGHT_ARMED;
        }
        return 1;
    }
    // Arms only from idle, so a long press following a press on the centre returns 0 but leaves it
    // armed, and the release still selects.
    if (select.state != IDLE || !select.SelectCB || !(select.enable & ENABLE_PRESS))
        return 0;
    select.state = CENTRE_ARMED;
    _GUI_Redraw(obj);
    return 1;
}

u8 touch_release(guiTextSelect_t &select)
{
    guiObject_t *obj = &select.header;
    const u8 state = select.state;
    // Back to idle before any callback: it may rebuild the page.
    select.state = IDLE;
    if (state == IDLE)
        return 0;
    // A state such as 0x81 passes here and matches none of the comparisons below, so the release
    // is consumed without another step.
    if (!(state & LONG_STEPPED) && state != LEFT_ARMED && state != RIGHT_ARMED && state != CENTRE_ARMED) {
        tfp_printf("Error: Should not get here\n");
        return 0;
    }
    _GUI_Redraw(obj);
    if (state == LEFT_ARMED)
        value_text(select, -1);
    else if (state == RIGHT_ARMED)
        value_text(select, 1);
    else if (state == CENTRE_ARMED && select.SelectCB)
        select.SelectCB(obj, select.cb_data);
    return 1;
}

}  // namespace

guiObject_t *GUI_CreateTextSelectPlate(guiTextSelect_t *select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc *desc, textSelectCallback select_cb,
                                       textValueCallback value_cb, void *cb_data)
{
    return GUI_CreateTextSourcePlate(select, x, y, width, height, desc, select_cb, value_cb, nullptr, cb_data);
}

guiObject_t *GUI_CreateTextSourcePlate(guiTextSelect_t *select, u16 x, u16 y, u16 width, u16 height,
                                       const struct LabelDesc *desc, textSelectCallback select_cb,
                                       textValueCallback value_cb, textInputCallback input_value_cb,
                                       void *cb_data)
{
    guiObject_t *obj = &select->header;
    *select = guiTextSelect{};
    select->type = TEXTSELECT_ZUVO10;
    obj->box = {x, y, width, height};
    obj->Type = TextSelect;
    obj->flags |= OBJ_SELECTABLE;
    connect_object(obj);
    select->desc = desc ? *desc : Display.font[TEXTSEL_FONT];
    select->desc.font = GUI_LabelFont(select->desc.font);
    select->SelectCB = select_cb;
    select->ValueCB = value_cb;
    select->InputValueCB = input_value_cb;
    select->cb_data = cb_data;
    select->enable = ENABLE_ARROWS | (select_cb ? ENABLE_PRESS : 0);
    // A box with no width or no height has nothing to frame; an underlined label keeps its style.
    if ((width == 0 || height == 0) && select->desc.style != LABEL_UNDERLINE)
        select->desc.style = LABEL_NO_BOX;
    return obj;
}

void GUI_TextSelectEnablePress(guiTextSelect_t *select, u8 enable)
{
    const u8 bits = enable ? select->enable | ENABLE_PRESS : select->enable & ~ENABLE_PRESS;
    const LabelType style = enable ? LABEL_BOX : LABEL_NO_BOX;
    // The style is compared too, because the widget may have been created with another style while
    // its press bit was already right.
    if (bits == select->enable && style == select->desc.style)
        return;
    select->enable = bits;
    select->desc.style = style;
    if (!enable)
        select->desc.align = ALIGN_CENTER;
    _GUI_Redraw(&select->header);
}

// Switches only the arrows; the press bit is kept, so the centre can still be pressed if it could
// before.
void GUI_TextSelectEnable(guiTextSelect_t *select, u8 enable)
{
    const u8 bits = enable ? select->enable | ENABLE_ARROWS : select->enable & ~ENABLE_ARROWS;
    if (bits == select->enable)
        return;
    select->enable = bits;
    _GUI_Redraw(&select->header);
}

u8 GUI_IsTextSelectEnabled(guiObject_t *obj)
{
    return select_of(obj)->enable & ENABLE_ARROWS;
}

void GUI_DrawTextSelect(guiObject_t *obj)
{
    guiTextSelect_t &select = *select_of(obj);
    const char *text = value_text(select, 0);
    const guiBox &box = obj->box;
    GUI_DrawBackground(box.x, box.y, box.width, box.height);
    // A disabled selector shows what still works: a box when the centre
    // can be pressed, bare text when nothing can.
    LabelDesc desc = select.desc;
    if (select.enable & ENABLE_ARROWS)
        draw_arrows(box);
    else if (select.enable == ENABLE_PRESS)
        desc.style = LABEL_BOX;
    else if (select.enable == 0)
        desc.style = LABEL_NO_BOX;
    // A width of 50 leaves 44 for the text, while a width of 5 gives -1, which would become 65535
    // in the cast if not held at 0.
    const int inner = box.width - 2 * ARROW_WIDTH;
    GUI_DrawLabelHelper(static_cast<u16>(box.x + ARROW_WIDTH), box.y, static_cast<u16>(inner > 0 ? inner : 0),
                        box.height, text, &desc, obj == objSELECTED);
}

// Picks a point inside the matching strip: for x 10 and width 50, left gives 11, right 57 and
// enter 35. Enter needs a width of at least 9 to miss both strips while the arrows are on.
void GUI_PressTextSelect(guiObject_t *obj, u32 button, u8 press_type)
{
    const guiBox &box = obj->box;
    touch coords{};
    coords.y = static_cast<u16>(box.y + 1);
    // `button` is a button set, as the button handlers receive it.
    if (button & BUTTON_Bit(BUT_LEFT))
        coords.x = static_cast<u16>(box.x + 1);
    else if (button & BUTTON_Bit(BUT_RIGHT))
        coords.x = static_cast<u16>(box.x + box.width - 3);
    else if (button & BUTTON_Bit(BUT_ENTER))
        coords.x = static_cast<u16>(box.x + box.width / 2);
    else
        return;
    GUI_TouchTextSelect(obj, &coords, static_cast<s8>(press_type));
}

// Returns 1 when the touch was used. A release ignores coords, which may then be null, and acts on
// what was armed, wherever the touch ended.
u8 GUI_TouchTextSelect(guiObject_t *obj, struct touch *coords, s8 press_type)
{
    guiTextSelect_t &select = *select_of(obj);
    if (press_type == PRESS_RELEASE)
        return touch_release(select);
    if ((press_type != PRESS_DOWN && press_type != PRESS_LONG) || !coords)
        return 0;
    return touch_press(select, *coords, press_type);
}
