// Costs of the firmware's hot paths on the headless face. Read the figures as
// ratios between runs of the same binary, or count instructions with
// valgrind --tool=callgrind; the machines are shared.
#include <benchmark/benchmark.h>

#include "config/language.h"
#include "config/model.h"
#include "main.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "util.h"

namespace {

void BM_EmulatedMillisecond(benchmark::State &state)
{
    HEADLESS_Install();
    CLOCK_Reset();
    CLOCK_Init();
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    for (auto _ : state) {
        HEADLESS_Step();
        priority_clear(0xff);
    }
}
BENCHMARK(BM_EmulatedMillisecond);

void BM_FormatChannelValue(benchmark::State &state)
{
    char buf[32];
    s32 v = -12345;
    for (auto _ : state) {
        tfp_snprintf(buf, sizeof(buf), "%s%d.%02d%%", v < 0 ? "-" : "", (v < 0 ? -v : v) / 100, (v < 0 ? -v : v) % 100);
        benchmark::DoNotOptimize(buf);
        v++;
    }
}
BENCHMARK(BM_FormatChannelValue);

void BM_ModelCrc(benchmark::State &state)
{
    clear_model(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc(&Model, sizeof(Model)));
    state.SetBytesProcessed(static_cast<s64>(state.iterations()) * static_cast<s64>(sizeof(Model)));
}
BENCHMARK(BM_ModelCrc);

void BM_TranslateUntranslated(benchmark::State &state)
{
    CONFIG_ReadLang(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(_tr("Channel monitor"));
}
BENCHMARK(BM_TranslateUntranslated);

}  // namespace
