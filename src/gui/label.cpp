// Labels: text in a styled box, optionally pressable; and the text renderer
// that selectors, lists and dialogs share.
#include <array>

#include "gui/gui.h"
#include "screen/128x64x1/font.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

// Draws text in a box whose style, font, colours and alignment come from a descriptor, and passes
// presses to a callback. A label keeps its own descriptor with the font already resolved, and gets
// its text at each draw from a callback or straight from its data pointer. The shared renderer
// works in a fixed order: measure the text, fill in missing sizes, clear the background, draw the
// frame, then print the text clipped to the right edge.
constexpr u16 DARK = 0xFFFF;
constexpr int BOX_RADIUS = 3;
// Narrower boxes have no room for round corners.
constexpr int MAX_SQUARE_WIDTH = 4;

guiLabel_t *label_of(guiObject_t *obj)
{
    return reinterpret_cast<guiLabel_t *>(obj);
}

// Compares field by field, so a field added to LabelDesc has to be added here too, or a change in
// it alone would cause no redraw.
bool same_desc(const LabelDesc &a, const LabelDesc &b)
{
    return a.font == b.font && a.style == b.style && a.align == b.align && a.font_color == b.font_color &&
           a.fill_color == b.fill_color && a.outline_color == b.outline_color;
}

struct Point {
    int x, y;
};

// A bracket is three joined lines through four corners, relative to the box.
using Bracket = std::array<Point, 4>;

void draw_bracket(int x, int y, const Bracket &corners)
{
    for (std::size_t i = 0; i + 1 < corners.size(); i++) {
        const Point a{x + corners[i].x, y + corners[i].y};
        const Point b{x + corners[i + 1].x, y + corners[i + 1].y};
        LCD_DrawLine(static_cast<u16>(a.x), static_cast<u16>(a.y), static_cast<u16>(b.x),
                     static_cast<u16>(b.y), DARK);
    }
}

void draw_brackets(int x, int y, int w, int h)
{
    // Smaller boxes would put corners outside the box.
    if (w < 3 || h < 3)
        return;
    // A box more than twice as high as wide gets its brackets above and below, any other at the
    // left and right. For 10 by 12 the left one runs through (2,0), (0,2), (0,9) and (2,11).
    if (h > 2 * w) {
        draw_bracket(x, y, {{{0, 2}, {2, 0}, {w - 3, 0}, {w - 1, 2}}});
        draw_bracket(x, y, {{{0, h - 3}, {2, h - 1}, {w - 3, h - 1}, {w - 1, h - 3}}});
    } else {
        draw_bracket(x, y, {{{2, 0}, {0, 2}, {0, h - 3}, {2, h - 1}}});
        draw_bracket(x, y, {{{w - 3, 0}, {w - 1, 2}, {w - 1, h - 3}, {w - 3, h - 1}}});
    }
}

bool is_framed(LabelType style)
{
    return style == LABEL_BOX || style == LABEL_BRACKET || style == LABEL_SQUAREBOX;
}

// Selection turns any framed style into a solid dark box. Without selection, a style that is
// neither framed, inverted nor filled draws nothing here.
void draw_frame(u16 x, u16 y, u16 w, u16 h, const LabelDesc &desc, bool selected)
{
    if (is_framed(desc.style)) {
        if (selected) {
            if (desc.style == LABEL_SQUAREBOX || w <= MAX_SQUARE_WIDTH)
                LCD_FillRect(x, y, w, h, DARK);
            else
                LCD_FillRoundRect(x, y, w, h, BOX_RADIUS, DARK);
        } else if (desc.style == LABEL_SQUAREBOX) {
            // A fill colour of 0 means no fill, so the box is only outlined.
            if (desc.fill_color)
                LCD_FillRect(x, y, w, h, desc.fill_color);
            else
                LCD_DrawRect(x, y, w, h, DARK);
        } else if (desc.style == LABEL_BRACKET) {
            draw_brackets(x, y, w, h);
        } else {
            LCD_DrawRoundRect(x, y, w, h, BOX_RADIUS, DARK);
        }
        return;
    }
    if (desc.style == LABEL_INVERTED || selected)
        LCD_FillRect(x, y, w, h, DARK);
    else if (desc.style == LABEL_FILL)
        LCD_FillRect(x, y, w, h, desc.fill_color);
}

// Text that does not fit starts at the screen's edge rather than wrapping
// round the unsigned coordinates.
unsigned at_least_zero(int v)
{
    return v < 0 ? 0u : static_cast<unsigned>(v);
}

// With w 50 and tw 21, left gives x + 1, right x + 29 and centred x + 1 + 30 / 2 = x + 16. Centred
// text as wide as the box or wider starts at the left; right-aligned text may give a negative
// result, which the caller raises to 0.
int text_x(int x, int w, int tw, LabelAlign align)
{
    if (align == ALIGN_RIGHT)
        return x + w - tw;
    if (tw >= w || align == ALIGN_LEFT)
        return x + 1;
    return x + 1 + (w - tw + 1) / 2;
}

}  // namespace

// Font 0 means not set: the label font of the theme is tried next, then its default font.
u8 GUI_LabelFont(u8 font)
{
    if (font)
        return font;
    if (Display.font[LABEL_FONT].font)
        return Display.font[LABEL_FONT].font;
    return Display.font[DEFAULT_FONT].font;
}

guiObject_t *GUI_CreateLabelBox(guiLabel_t *label, u16 x, u16 y, u16 width, u16 height,
                                const struct LabelDesc *desc, strCb_t strCb, pressCb_t pressCb,
                                const void *data)
{
    guiObject_t *obj = &label->header;
    *label = guiLabel{};
    obj->box = {x, y, width, height};
    obj->Type = Label;
    if (pressCb)
        obj->flags |= OBJ_SELECTABLE;
    connect_object(obj);
    label->desc = desc ? *desc : Display.font[LABEL_FONT];
    // A side of 0 is sized from the text at each draw, and such a label loses its box style; only
    // the underline is kept.
    if ((width == 0 || height == 0) && label->desc.style != LABEL_UNDERLINE)
        label->desc.style = LABEL_NO_BOX;
    label->strCallback = strCb;
    label->pressCallback = pressCb;
    label->cb_data = data;
    label->desc.font = GUI_LabelFont(label->desc.font);
    return obj;
}

void GUI_SetLabelDesc(struct guiLabel *label, struct LabelDesc *desc)
{
    if (!desc)
        return;
    // The stored descriptor has its font resolved, so the new one is resolved before comparing.
    // Otherwise font 0 would look like a change on every call.
    LabelDesc next = *desc;
    next.font = GUI_LabelFont(next.font);
    if (same_desc(label->desc, next))
        return;
    label->desc = next;
    _GUI_Redraw(&label->header);
}

void GUI_DrawLabel(guiObject_t *obj)
{
    const guiLabel_t &label = *label_of(obj);
    // `cb_data` has two roles: the argument of the text callback or, without one, the text itself.
    // The press callback gets the same pointer.
    const char *str = label.strCallback ? label.strCallback(obj, label.cb_data)
                                        : static_cast<const char *>(label.cb_data);
    const guiBox &box = obj->box;
    GUI_DrawLabelHelper(box.x, box.y, box.width, box.height, str, &label.desc, obj == objSELECTED);
}

u8 GUI_TouchLabel(guiObject_t *obj, struct touch *coords, s8 press_type)
{
    (void)coords;
    const guiLabel_t &label = *label_of(obj);
    if (!label.pressCallback)
        return 0;
    label.pressCallback(obj, press_type, label.cb_data);
    return 1;
}

void GUI_DrawLabelHelper(u16 x, u16 y, u16 w, u16 h, const char *str, const struct LabelDesc *desc,
                         u8 is_selected)
{
    if (!str)
        str = "";
    const LabelDesc &d = desc ? *desc : Display.font[LABEL_FONT];
    const bool selected = is_selected != 0;
    LCD_SetFont(d.font);
    u16 tw = 0, th = 0;
    LCD_GetStringDimensions(reinterpret_cast<const u8 *>(str), &tw, &th);
    // The extra column matches the one-pixel indent in text_x, so a box sized from its text holds
    // the indent as well.
    tw = static_cast<u16>(tw + 1);
    if (w == 0)
        w = tw;
    if (h == 0)
        h = th;

    GUI_DrawBackground(x, y, w, h);
    draw_frame(x, y, w, h, d, selected);

    // Centres the text, rounding up: h 12 and th 7 give y + 3. It can be negative for text higher
    // than the box, hence the limits below.
    const int ty = y + (h - th + 1) / 2;
    // Selected and inverted labels have a dark fill, so their text takes the complement: 0xFFFF
    // becomes 0.
    const u16 color = selected || d.style == LABEL_INVERTED ? static_cast<u16>(~d.font_color) : d.font_color;
    if (d.style == LABEL_UNDERLINE)
        LCD_DrawFastHLine(x, static_cast<u16>(at_least_zero(ty + th - 1)), w, color);
    LCD_SetFontColor(color);
    // Text wider than the box stays in it: what lies beside the label is
    // drawn by its own widget, whose redraw would not restore it.
    LCD_SetTextClip(static_cast<unsigned>(x + w));
    LCD_PrintStringXY(at_least_zero(text_x(x, w, tw, d.align)), at_least_zero(ty), str);
    // Lifts the clip again, so that text printed later is not cut at this label's edge.
    LCD_SetTextClip(0);
}
