// Cost of the main page of the shipped helicopter (model 1: its icon, three
// value boxes, four trims, battery and power) on the headless face, from a
// copy of the shipped data directory. "full" is a full redraw
// (GUI_DrawScreen); "idle" is the page's 100 ms update with nothing changed
// followed by the refresh (PAGE_MainEvent, GUI_RefreshScreen). The
// "counted" variants run a fixed number of passes for callgrind
// (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/model.h"
#include "gui/gui.h"
#include "main.h"
#include "pages/128x64x1/main_page.h"
#include "pages/128x64x1/pages.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned COUNTED_FULL = 100;
constexpr unsigned COUNTED_IDLE = 10000;

fs::path scratch_copy()
{
    const std::string base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/zuvo10-mainpage-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    fs::copy(fs::path(ZUVO_SOURCE_DIR) / "filesystem", fs::path(tmpl) / "filesystem", fs::copy_options::recursive);
    return tmpl;
}

// Powered on, the helicopter loaded and its main page drawn once.
fs::path setup()
{
    HEADLESS_Install();
    const fs::path dir = scratch_copy();
    fs::current_path(dir);
    FirmwareStart();
    if (!CONFIG_ReadModel(1) || !PAGE_ChangeByID(PAGEID_MAIN, 0))
        std::abort();
    GUI_DrawScreen();
    return dir;
}

void teardown(const fs::path &dir)
{
    fs::current_path("/");
    fs::remove_all(dir);
}

void idle_update()
{
    PAGE_MainEvent();
    GUI_RefreshScreen();
}

void BM_MainPage(benchmark::State &state, void (*pass)())
{
    const fs::path dir = setup();
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    teardown(dir);
}

BENCHMARK_CAPTURE(BM_MainPage, full, GUI_DrawScreen);
BENCHMARK_CAPTURE(BM_MainPage, idle, idle_update);
BENCHMARK_CAPTURE(BM_MainPage, counted_full, GUI_DrawScreen)->Iterations(COUNTED_FULL);
BENCHMARK_CAPTURE(BM_MainPage, counted_idle, idle_update)->Iterations(COUNTED_IDLE);

}  // namespace
