// Cost of one telemetry alarm pass (TELEMETRY_Alarm, every 100 ms of the
// main loop) with six alarms on fresh values. Each iteration moves the
// virtual clock by 100 ms without ticks, as between two slow passes; the
// values arrive once a virtual second. The "counted" variants run a fixed
// number of passes for callgrind (--toggle-collect=TELEMETRY_Alarm).
#include <benchmark/benchmark.h>

#include "config/model.h"
#include "config/tx.h"
#include "protocol/interface.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

constexpr int COUNTED_PASSES = 10000;

enum class Scene { Off, Quiet, Active };

int telemetry_state = PROTO_TELEM_ON;

const void *module_cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_TELEMETRYSTATE: return PROTO_Value(telemetry_state);
    case PROTOCMD_TELEMETRYTYPE: return PROTO_Value(TELEM_DSM);
    default: return PROTO_Value(0);
    }
}

// DSM values of six kinds: voltage, temperature, signed current, length,
// g-force and RPM.
constexpr int watched[NUM_TELEM_ALARMS] = {
    TELEM_DSM_FLOG_VOLT1, TELEM_DSM_FLOG_TEMP1, TELEM_DSM_AMPS1,
    TELEM_DSM_ALTITUDE,   TELEM_DSM_GFORCE_Z,   TELEM_DSM_ESC_RPM,
};

void feed()
{
    for (int i = 0; i < NUM_TELEM_ALARMS; i++)
        TELEMETRY_SetValue(watched[i], 500 + i);
}

void set_up(Scene scene)
{
    HEADLESS_Install();
    CLOCK_Reset();
    CONFIG_SetTxDefaults();
    clear_model(1);
    TELEMETRY_Reset();
    PROTOCOL_Reset();
    telemetry_state = scene == Scene::Off ? PROTO_TELEM_OFF : PROTO_TELEM_ON;
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, module_cmds);
    Model.protocol = PROTOCOL_DSM2;
    PROTOCOL_Load(1);
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        Model.telem_alarm[i] = static_cast<u8>(watched[i]);
        // quiet: far above every value; active: below every value
        Model.telem_alarm_val[i] = scene == Scene::Active ? 100 : 100000;
        Model.telem_alarm_th[i] = 0;
    }
}

void run_passes(benchmark::State &state)
{
    int pass = 0;
    for (auto _ : state) {
        if (pass++ % 10 == 0)
            feed();
        HEADLESS_Stall(100);
        TELEMETRY_Alarm();
    }
    PROTOCOL_Reset();
}

void BM_TelemetryAlarm(benchmark::State &state, Scene scene)
{
    set_up(scene);
    run_passes(state);
}
BENCHMARK_CAPTURE(BM_TelemetryAlarm, off, Scene::Off);
BENCHMARK_CAPTURE(BM_TelemetryAlarm, quiet, Scene::Quiet);
BENCHMARK_CAPTURE(BM_TelemetryAlarm, active, Scene::Active);
BENCHMARK_CAPTURE(BM_TelemetryAlarm, counted_off, Scene::Off)->Iterations(COUNTED_PASSES);
BENCHMARK_CAPTURE(BM_TelemetryAlarm, counted_quiet, Scene::Quiet)->Iterations(COUNTED_PASSES);
BENCHMARK_CAPTURE(BM_TelemetryAlarm, counted_active, Scene::Active)->Iterations(COUNTED_PASSES);

}  // namespace
