// XY graphs: a function plotted across a box, with grid lines, axes and
// highlighted points.
#include <cstring>

#include "gui/gui.h"
#include "screen/128x64x1/lcd_draw.h"

namespace {

constexpr unsigned MAX_POINTS = 256;  // point numbers are u8

guiXYGraph_t *xy_of(guiObject_t *obj)
{
    return reinterpret_cast<guiXYGraph_t *>(obj);
}

// Values per axis, counting both ends; 0 or less for an empty range.
s32 span_x(const guiXYGraph_t &g)
{
    return s32{g.max_x} - g.min_x + 1;
}

s32 span_y(const guiXYGraph_t &g)
{
    return s32{g.max_y} - g.min_y + 1;
}

// a * b / c for c > 0 and a value span (at most 2^16) times a pixel count
// (below 2^16): the product fits 32 bits unsigned.
s32 muldiv(s32 a, s32 b, s32 c)
{
    return static_cast<s32>(static_cast<u32>(a) * static_cast<u32>(b) / static_cast<u32>(c));
}

s32 clamp(s32 v, s32 lo, s32 hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void draw_grid(const guiXYGraph_t &g, const guiBox &b, const disp_xygraph &disp)
{
    if (g.grid_x) {
        for (s32 v = s32{g.min_x} + g.grid_x; v < g.max_x; v += g.grid_x) {
            if (v != 0)
                LCD_DrawFastVLine(static_cast<u16>(b.x + muldiv(v - g.min_x + 1, b.width, span_x(g))), b.y,
                                  b.height, disp.grid_color);
        }
    }
    if (g.grid_y) {
        for (s32 v = s32{g.min_y} + g.grid_y; v < g.max_y; v += g.grid_y) {
            if (v != 0)
                LCD_DrawFastHLine(b.x,
                                  static_cast<u16>(b.y + b.height - muldiv(v - g.min_y + 1, b.height, span_y(g))),
                                  b.width, disp.grid_color);
        }
    }
}

void draw_axes(const guiXYGraph_t &g, const guiBox &b, const disp_xygraph &disp)
{
    if (g.min_x < 0 && g.max_x > 0)
        LCD_DrawFastVLine(static_cast<u16>(b.x + muldiv(b.width, -g.min_x, s32{g.max_x} - g.min_x)), b.y, b.height,
                          disp.axis_color);
    if (g.min_y < 0 && g.max_y > 0)
        LCD_DrawFastHLine(b.x,
                          static_cast<u16>(b.y + b.height - muldiv(b.height, -g.min_y, s32{g.max_y} - g.min_y)),
                          b.width, disp.axis_color);
}

// The curve's row in column i. A value outside the y range is held at
// its edge: drawn as given, the line would run over the neighbours.
s32 plot_row(const guiXYGraph_t &g, const guiBox &b, u16 i)
{
    const s32 xval = g.min_x + muldiv(span_x(g), i, b.width);
    const s32 yval = clamp(g.CallBack(xval, g.cb_data), g.min_y, g.max_y);
    return b.y + b.height - 1 - muldiv(yval - g.min_y, b.height, span_y(g));
}

void draw_plot(const guiXYGraph_t &g, const guiBox &b, const disp_xygraph &disp)
{
    if (!g.CallBack)
        return;
    LCD_DrawStart(b.x, b.y, b.x + b.width - 1u, b.y + b.height - 1u, DRAW_NWSE);
    s32 last = plot_row(g, b, 0);
    for (u16 i = 1; i < b.width; i++) {
        const s32 row = plot_row(g, b, i);
        LCD_DrawLine(static_cast<u16>(b.x + i - 1), static_cast<u16>(last), static_cast<u16>(b.x + i),
                     static_cast<u16>(row), disp.fg_color);
        last = row;
    }
    LCD_DrawStop();
}

// A point's square, cut to the box; points may lie anywhere, so the
// mapping is done in 64 bits.
void draw_point(const guiXYGraph_t &g, const guiBox &b, s16 px, s16 py, u16 color)
{
    const s64 cx = b.x + (s64{px} - g.min_x + 1) * b.width / span_x(g);
    const s64 cy = b.y + b.height - (s64{py} - g.min_y + 1) * b.height / span_y(g);
    const s64 left = cx - 2 < b.x ? s64{b.x} : cx - 2;
    const s64 top = cy - 2 < b.y ? s64{b.y} : cy - 2;
    const s64 right = cx + 2 > b.x + b.width - 1 ? s64{b.x} + b.width - 1 : cx + 2;
    const s64 bottom = cy + 2 > b.y + b.height - 1 ? s64{b.y} + b.height - 1 : cy + 2;
    if (left > right || top > bottom)
        return;
    LCD_FillRect(static_cast<u16>(left), static_cast<u16>(top), static_cast<u16>(right - left + 1),
                 static_cast<u16>(bottom - top + 1), color);
}

void draw_points(const guiXYGraph_t &g, const guiBox &b, const disp_xygraph &disp)
{
    if (!g.point_cb)
        return;
    for (unsigned pos = 0; pos < MAX_POINTS; pos++) {
        s16 px = 0, py = 0;
        if (!g.point_cb(&px, &py, static_cast<u8>(pos), g.cb_data))
            break;
        draw_point(g, b, px, py, disp.point_color);
    }
}

}  // namespace

guiObject_t *GUI_CreateXYGraph(guiXYGraph_t *graph, u16 x, u16 y, u16 width, u16 height, s16 min_x, s16 min_y,
                               s16 max_x, s16 max_y, u16 gridx, u16 gridy, xyCallback Callback,
                               xyPointCallback point_cb, xyTouchCallback touch_cb, void *cb_data)
{
    std::memset(graph, 0, sizeof(*graph));
    guiObject_t *obj = &graph->header;
    obj->box = {x, y, width, height};
    obj->Type = XYGraph;
    obj->flags &= static_cast<u8>(~OBJ_TRANSPARENT);
    connect_object(obj);
    graph->min_x = min_x;
    graph->min_y = min_y;
    graph->max_x = max_x;
    graph->max_y = max_y;
    graph->grid_x = gridx;
    graph->grid_y = gridy;
    graph->CallBack = Callback;
    graph->point_cb = point_cb;
    graph->touch_cb = touch_cb;
    graph->cb_data = cb_data;
    return obj;
}

void GUI_DrawXYGraph(struct guiHeader *obj)
{
    const guiXYGraph_t &g = *xy_of(obj);
    const guiBox &b = obj->box;
    if (b.width == 0 || b.height == 0)
        return;
    const disp_xygraph &disp = Display.xygraph;
    LCD_FillRect(b.x, b.y, b.width, b.height, disp.bg_color);
    // An empty range has nothing to map values onto.
    if (span_x(g) > 0 && span_y(g) > 0) {
        draw_grid(g, b, disp);
        draw_axes(g, b, disp);
        draw_plot(g, b, disp);
        draw_points(g, b, disp);
    }
    if (disp.outline_color != disp.bg_color)
        LCD_DrawRect(b.x, b.y, b.width, b.height, disp.outline_color);
}

u8 GUI_TouchXYGraph(struct guiHeader *obj, struct touch *coords, u8 long_press)
{
    (void)long_press;
    guiXYGraph_t &g = *xy_of(obj);
    const guiBox &b = obj->box;
    if (!g.touch_cb || b.width == 0 || b.height == 0 || span_x(g) <= 0 || span_y(g) <= 0)
        return 0;
    // A touch inside the box maps into the ranges; one outside is held at
    // their ends.
    const s64 x = g.min_x + (s64{coords->x} - b.x) * span_x(g) / b.width;
    const s64 y = g.min_y + (s64{b.y} + b.height - coords->y - 1) * span_y(g) / b.height;
    const s16 vx = static_cast<s16>(x < g.min_x ? g.min_x : x > g.max_x ? g.max_x : x);
    const s16 vy = static_cast<s16>(y < g.min_y ? g.min_y : y > g.max_y ? g.max_y : y);
    if (!g.touch_cb(vx, vy, g.cb_data))
        return 0;
    _GUI_Redraw(obj);
    return 1;
}
