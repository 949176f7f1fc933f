// The buzzer's cost in the tick: one emulated millisecond with nothing but
// the sound served, silent or with a tone sounding, so the tick renders the
// millisecond's 44 or 45 samples into the ring and the headless stream
// pulls them. The "counted" variants run exactly 10000 milliseconds, for
// callgrind (one command line):
//
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.tick
//       --toggle-collect='ALARMhandler()' build/bench/zuvo_bench
//       --benchmark_filter='BuzzerMillisecond/counted_tone' >/dev/null 2>&1
//   callgrind_annotate /tmp/cg.tick | grep TOTALS   # divide by 10000
#include <benchmark/benchmark.h>

#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/sound.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr benchmark::IterationCount COUNTED_MS = 10000;

// A tune that never ends: one long note after another.
u16 long_note()
{
    SOUND_SetFrequency(440, 100);
    return 60000;
}

void BM_BuzzerMillisecond(benchmark::State &state, bool tone)
{
    HEADLESS_Install();
    CLOCK_Reset();
    CLOCK_Init();
    HEADLESS_Advance(100);  // the tick's first run
    SOUND_Reset();
    SOUND_Init();
    if (tone) {
        SOUND_SetFrequency(440, 100);
        SOUND_Start(60000, long_note, 0);
    }
    for (auto _ : state)
        HEADLESS_Step();
    SOUND_Stop();
    SOUND_Reset();
}
BENCHMARK_CAPTURE(BM_BuzzerMillisecond, silent, false);
BENCHMARK_CAPTURE(BM_BuzzerMillisecond, tone, true);
BENCHMARK_CAPTURE(BM_BuzzerMillisecond, counted_silent, false)->Iterations(COUNTED_MS);
BENCHMARK_CAPTURE(BM_BuzzerMillisecond, counted_tone, true)->Iterations(COUNTED_MS);

}  // namespace
