// Cost of drawing a settings-like screen: a scrollable list of 20 labelled
// rows (seven visible), a channel bar, a trim and a curve plot with its 13
// points, text from a font file in a scratch directory. "full" is a full
// redraw (GUI_DrawScreen), "idle" an incremental refresh with nothing
// dirty (GUI_RefreshScreen). The "counted" variants run a fixed number of
// passes for callgrind (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/display.h"
#include "config/model.h"
#include "curves.h"
#include "gui/gui.h"
#include "screen/128x64x1/font.h"
#include "target.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr unsigned COUNTED_FULL = 100;
constexpr unsigned COUNTED_IDLE = 10000;
constexpr u8 LIST_ROWS = 20;
constexpr u8 ROW_HEIGHT = 9;
constexpr int MAX_ROWS = 8;
constexpr u8 FONT_HEIGHT = 7;
constexpr u8 GLYPH_WIDTH = 5;
constexpr int NUM_CURVE_POINTS = 13;

// ---- A font file -----------------------------------------------------------------
// Height, one range {32, 126}, the terminator, 24-bit offsets of every
// glyph and of the end, then each glyph column by column, one byte (rows
// 0...6 in bits 0...6) a column.

void put16(std::string &out, unsigned v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8 & 0xff);
}

void put24(std::string &out, unsigned v)
{
    put16(out, v & 0xffff);
    out += static_cast<char>(v >> 16 & 0xff);
}

std::string font_bytes()
{
    constexpr unsigned FIRST = 32, LAST = 126, CHARS = LAST - FIRST + 1;
    std::string out(1, static_cast<char>(FONT_HEIGHT));
    put16(out, FIRST);
    put16(out, LAST);
    put16(out, 0);
    put16(out, 0);
    const unsigned data_start = static_cast<unsigned>(out.size()) + 3 * (CHARS + 1);
    // The space is one column wide, every other glyph GLYPH_WIDTH: a
    // pattern from its code so that text has ink on most columns.
    put24(out, data_start);
    for (unsigned i = 1; i <= CHARS; i++)
        put24(out, data_start + 1 + (i - 1) * GLYPH_WIDTH);
    out += '\0';
    for (unsigned c = FIRST + 1; c <= LAST; c++) {
        for (unsigned col = 0; col < GLYPH_WIDTH; col++)
            out += static_cast<char>((c * (col + 3)) & 0x7f);
    }
    return out;
}

std::string scratch_dir()
{
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/zuvo10-bench-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// ---- The screen ----------------------------------------------------------------

struct Screen {
    guiScrollable_t list;
    guiLabel_t names[MAX_ROWS];
    guiLabel_t values[MAX_ROWS];
    char name_text[MAX_ROWS][24];
    char value_text[MAX_ROWS][16];
    guiBarGraph_t channel;
    guiBarGraph_t trim;
    guiXYGraph_t plot;
    Curve curve;
    LabelDesc desc;
};
Screen screen;

const char *label_text(guiObject_t *, const void *data)
{
    return static_cast<const char *>(data);
}

int list_row(int absrow, int relrow, int y, void *)
{
    std::snprintf(screen.name_text[relrow], sizeof screen.name_text[relrow], "Mixer %d", absrow + 1);
    std::snprintf(screen.value_text[relrow], sizeof screen.value_text[relrow], "%d%%", 5 * absrow - 40);
    GUI_CreateLabelBox(&screen.names[relrow], 0, static_cast<u16>(y), 40, ROW_HEIGHT, &screen.desc, label_text,
                       nullptr, screen.name_text[relrow]);
    GUI_CreateLabelBox(&screen.values[relrow], 40, static_cast<u16>(y), 20, ROW_HEIGHT, &screen.desc, label_text,
                       nullptr, screen.value_text[relrow]);
    return 0;
}

guiObject_t *list_obj(int relrow, int col, void *)
{
    return col == 0 ? &screen.names[relrow].header : &screen.values[relrow].header;
}

s32 channel_value(void *)
{
    return 4321;
}

s32 trim_value(void *)
{
    return -1500;
}

s32 curve_at(s32 xval, void *)
{
    return CURVE_Evaluate(xval, &screen.curve);
}

u8 curve_point(s16 *x, s16 *y, u8 pos, void *)
{
    if (pos >= NUM_CURVE_POINTS)
        return 0;
    *x = static_cast<s16>(-10000 + 20000 * pos / (NUM_CURVE_POINTS - 1));
    *y = static_cast<s16>(screen.curve.points[pos] * 100);
    return 1;
}

void build_screen()
{
    constexpr s8 S_CURVE[NUM_CURVE_POINTS] = {-100, -90, -70, -55, -35, -15, 0, 20, 35, 50, 70, 85, 100};
    screen.curve.type = static_cast<CurveType>(CURVE_13POINT | CURVE_SMOOTH);
    for (int i = 0; i < NUM_CURVE_POINTS; i++)
        screen.curve.points[i] = S_CURVE[i];
    screen.desc = {FONT_GetFromString("bench"), LABEL_LEFT, ALIGN_LEFT, 0xFFFF, 0, 0};
    GUI_CreateScrollable(&screen.list, 0, 0, 66, LCD_HEIGHT, ROW_HEIGHT, LIST_ROWS, list_row, list_obj, nullptr,
                         nullptr);
    GUI_CreateBarGraph(&screen.channel, 70, 1, 56, 6, -10000, 10000, BAR_HORIZONTAL, channel_value, nullptr);
    GUI_CreateBarGraph(&screen.trim, 70, 9, 56, 5, -10000, 10000, TRIM_HORIZONTAL, trim_value, nullptr);
    GUI_CreateXYGraph(&screen.plot, 70, 16, 56, 47, -10000, -10000, 10000, 10000, 0, 0, curve_at, curve_point,
                      nullptr, nullptr);
}

void start()
{
    HEADLESS_Install();
    std::filesystem::current_path(scratch_dir());
    std::filesystem::create_directory("media");
    std::ofstream("media/bench.fon", std::ios::binary) << font_bytes();
    FONT_Reset();
    GUI_Reset();
    CONFIG_SetDisplayDefaults();
    Display.bargraph = {0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    Display.trim = Display.bargraph;
    Display.xygraph = {0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    Display.scrollbar = {0, 0xFFFF};
    build_screen();
    GUI_DrawScreen();
}

void finish()
{
    GUI_Reset();
    FONT_Reset();
    const std::filesystem::path dir = std::filesystem::current_path();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
}

void BM_GuiScreen(benchmark::State &state, void (*pass)())
{
    start();
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    finish();
}

BENCHMARK_CAPTURE(BM_GuiScreen, full, GUI_DrawScreen);
BENCHMARK_CAPTURE(BM_GuiScreen, idle, GUI_RefreshScreen);
BENCHMARK_CAPTURE(BM_GuiScreen, counted_full, GUI_DrawScreen)->Iterations(COUNTED_FULL);
BENCHMARK_CAPTURE(BM_GuiScreen, counted_idle, GUI_RefreshScreen)->Iterations(COUNTED_IDLE);

}  // namespace
