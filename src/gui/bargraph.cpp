// Bar graphs: a value as a filled bar, or as a marker on a trim scale.
#include <array>
#include <cstring>

#include "gui/gui.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

// Marked on a trim scale when has_hundred_ticks accepts the range; both values then lie inside it,
// as scaled requires.
constexpr std::array<s32, 2> HUNDREDS = {100, -100};
constexpr u16 BAR_COLOR = 1;  // the bar and the trim marks on this screen

// The cast holds only while the header is the first member of guiBarGraph_t, because objects are
// handed around as pointers to that header.
guiBarGraph_t *bar_of(guiObject_t *obj)
{
    return reinterpret_cast<guiBarGraph_t *>(obj);
}

bool is_trim(u8 direction)
{
    return direction == TRIM_HORIZONTAL || direction == TRIM_INVHORIZONTAL || direction == TRIM_VERTICAL;
}

// (val - min) * size / (max - min) for min <= val <= max < 2^15 and
// size < 2^16: unsigned, so the product fits 32 bits.
s32 scaled(s32 val, s32 min, s32 max, s32 size)
{
    // The span must not be zero: GUI_DrawBarGraph returns on an empty range before anything is
    // scaled. The division rounds down, so 50 in -100 to 100 over 61 pixels gives 150 * 61 / 200 =
    // 45.
    const u32 span = static_cast<u32>(max - min);
    return static_cast<s32>(static_cast<u32>(val - min) * static_cast<u32>(size) / span);
}

// Clamping keeps the value within the bounds scaled needs, since its unsigned subtraction would
// wrap below min. Without a callback the value is 0, which a range of 10 to 50 turns into 10.
s32 bar_value(const guiBarGraph_t &graph)
{
    s32 val = graph.CallBack ? graph.CallBack(graph.cb_data) : 0;
    if (val > graph.max)
        val = graph.max;
    if (val < graph.min)
        val = graph.min;
    return val;
}

// Ticks poke one pixel past the box; one that would start above the
// screen's top row keeps only its lower pixel.
void vtick(s32 col, s32 row)
{
    if (col < 0)
        return;
    // Row -1 comes from a box at the top of the screen; cast to u16 it would become 65535.
    if (row < 0)
        LCD_DrawFastVLine(static_cast<u16>(col), 0, 1, BAR_COLOR);
    else
        LCD_DrawFastVLine(static_cast<u16>(col), static_cast<u16>(row), 2, BAR_COLOR);
}

void htick(s32 col, s32 row)
{
    if (row < 0)
        return;
    if (col < 0)
        LCD_DrawFastHLine(0, static_cast<u16>(row), 1, BAR_COLOR);
    else
        LCD_DrawFastHLine(static_cast<u16>(col), static_cast<u16>(row), 2, BAR_COLOR);
}

// Signed, unlike the u16 drawing calls, so that a tick at -1 or the inside of a one-pixel box, -1
// wide, can be tested before the cast.
struct Box {
    s32 x, y, w, h;
};

void fill_empty(const Box &b, const disp_bargraph &disp)
{
    // A full bar leaves nothing to clear, so a width or height of 0 is normal here.
    if (b.w <= 0 || b.h <= 0)
        return;
    const u16 x = static_cast<u16>(b.x), y = static_cast<u16>(b.y);
    const u16 w = static_cast<u16>(b.w), h = static_cast<u16>(b.h);
    if (Display.flags & BAR_TRANSPARENT)
        GUI_DrawBackground(x, y, w, h);
    else
        LCD_FillRect(x, y, w, h, disp.bg_color);
}

void draw_bar(const guiBarGraph_t &graph, const Box &in, s32 val, const disp_bargraph &disp)
{
    if (graph.direction == BAR_HORIZONTAL) {
        // With 50 pixels inside and a range of 0 to 100, a value of 25 fills 12 pixels from the
        // left and clears the other 38. Both parts are painted at each draw, so a shrinking bar
        // leaves no trace.
        const s32 len = scaled(val, graph.min, graph.max, in.w);
        if (len > 0)
            LCD_FillRect(static_cast<u16>(in.x), static_cast<u16>(in.y), static_cast<u16>(len),
                         static_cast<u16>(in.h), BAR_COLOR);
        fill_empty({in.x + len, in.y, in.w - len, in.h}, disp);
    } else {
        // Rows count downwards, so the fill is anchored at the bottom edge and the cleared part
        // lies above it.
        const s32 len = scaled(val, graph.min, graph.max, in.h);
        if (len > 0)
            LCD_FillRect(static_cast<u16>(in.x), static_cast<u16>(in.y + in.h - len), static_cast<u16>(in.w),
                         static_cast<u16>(len), BAR_COLOR);
        fill_empty({in.x, in.y, in.w, in.h - len}, disp);
    }
}

// Trim ranges wider than +-100 mark where +-100 lie.
bool has_hundred_ticks(const guiBarGraph_t &graph)
{
    // A range of -150 to 150 qualifies; -100 to 100 does not, nor does 0 to 150, which is not
    // symmetric.
    return graph.max > 100 && graph.max <= 200 && -graph.min == graph.max;
}

// Position along the scale of the trim: 0 at min, `len` at max, or
// mirrored for the inverted form.
s32 trim_offset(const guiBarGraph_t &graph, s32 val, s32 len)
{
    // For 50 in -100 to 100 with `len` 60 the offset is 45, or 15 when inverted.
    const s32 o = scaled(val, graph.min, graph.max, len);
    return graph.direction == TRIM_INVHORIZONTAL ? len - o : o;
}

void draw_htrim(const guiBarGraph_t &graph, const Box &b, s32 val)
{
    // Offsets run from 0 to w1, so the maximum lands on the last column of the box instead of one
    // past it.
    const s32 w1 = b.w - 1;
    vtick(b.x + w1 / 2, b.y - 1);
    vtick(b.x + w1 / 2, b.y + b.h - 1);
    if (has_hundred_ticks(graph)) {
        for (s32 mark : HUNDREDS) {
            // In -150 to 150 with w1 at 60 the marks fall at offsets 50 and 10.
            const s32 col = b.x + trim_offset(graph, mark, w1);
            vtick(col, b.y - 1);
            vtick(col, b.y + b.h - 1);
        }
    }
    const s32 c = b.x + trim_offset(graph, val, w1);
    // The middle of the range gets a marker three pixels wide, c - 1 to c + 1, to stand out from
    // the one-pixel line used elsewhere. At column 0 the left pixel is dropped and the width
    // becomes 2.
    if (val == (graph.max + graph.min) / 2) {
        const s32 left = c > 0 ? c - 1 : 0;
        LCD_FillRect(static_cast<u16>(left), static_cast<u16>(b.y), static_cast<u16>(c + 2 - left),
                     static_cast<u16>(b.h), BAR_COLOR);
    } else {
        LCD_DrawFastVLine(static_cast<u16>(c), static_cast<u16>(b.y), static_cast<u16>(b.h), BAR_COLOR);
    }
}

void draw_vtrim(const guiBarGraph_t &graph, const Box &b, s32 val)
{
    const s32 h1 = b.h - 1;
    htick(b.x - 1, b.y + h1 / 2);
    htick(b.x + b.w - 1, b.y + h1 / 2);
    if (has_hundred_ticks(graph)) {
        for (s32 mark : HUNDREDS) {
            // Subtracted from the bottom row, so that larger values sit higher.
            const s32 row = b.y + h1 - scaled(mark, graph.min, graph.max, h1);
            htick(b.x - 1, row);
            htick(b.x + b.w - 1, row);
        }
    }
    const s32 r = b.y + h1 - scaled(val, graph.min, graph.max, h1);
    if (val == (graph.max + graph.min) / 2) {
        const s32 top = r > 0 ? r - 1 : 0;
        LCD_FillRect(static_cast<u16>(b.x), static_cast<u16>(top), static_cast<u16>(b.w),
                     static_cast<u16>(r + 2 - top), BAR_COLOR);
    } else {
        LCD_DrawFastHLine(static_cast<u16>(b.x), static_cast<u16>(r), static_cast<u16>(b.w), BAR_COLOR);
    }
}

}  // namespace

guiObject_t *GUI_CreateBarGraph(guiBarGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min, s16 max,
                                u8 direction, barGraphCallback Callback, void *cb_data)
{
    // Must come first: it wipes the header along with the rest. The returned object is part of
    // `graph`, so the caller's storage has to last as long as the object is used.
    std::memset(graph, 0, sizeof(*graph));
    guiObject_t *obj = &graph->header;
    obj->box = {x, y, width, height};
    obj->Type = BarGraph;
    obj->flags &= static_cast<u8>(~OBJ_TRANSPARENT);
    connect_object(obj);
    graph->min = min;
    graph->max = max;
    graph->direction = direction;
    graph->CallBack = Callback;
    graph->cb_data = cb_data;
    return obj;
}

// Paints from back to front: outline, interior, then the bar or the trim marks, which may overlap
// the outline.
void GUI_DrawBarGraph(struct guiHeader *obj)
{
    const guiBarGraph_t &graph = *bar_of(obj);
    const guiBox &box = obj->box;
    if (box.width == 0 || box.height == 0)
        return;
    const bool trim = is_trim(graph.direction);
    const disp_bargraph &disp = trim ? Display.trim : Display.bargraph;
    LCD_DrawRect(box.x, box.y, box.width, box.height, disp.outline_color);

    const Box b{box.x, box.y, box.width, box.height};
    const Box in{b.x + 1, b.y + 1, b.w - 2, b.h - 2};
    if (trim && in.w > 0 && in.h > 0)
        GUI_DrawBackground(static_cast<u16>(in.x), static_cast<u16>(in.y), static_cast<u16>(in.w),
                           static_cast<u16>(in.h));
    // An empty range has no scale to place a value on.
    if (graph.max <= graph.min) {
        // A bar still clears its interior here, so no earlier fill stays visible; a trim had its
        // background drawn above.
        if (!trim && in.w > 0 && in.h > 0)
            fill_empty(in, disp);
        return;
    }
    // Read after the range check, so the callback is not called for an empty range.
    const s32 val = bar_value(graph);
    switch (graph.direction) {
    case BAR_HORIZONTAL:
    case BAR_VERTICAL:
        if (in.w > 0 && in.h > 0)
            draw_bar(graph, in, val, disp);
        break;
    case TRIM_HORIZONTAL:
    // Trims take the full box, because their scale runs over the outline too, while bars stay
    // inside it.
    case TRIM_INVHORIZONTAL: draw_htrim(graph, b, val); break;
    case TRIM_VERTICAL: draw_vtrim(graph, b, val); break;
    default: break;
    }
}
