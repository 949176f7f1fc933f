// Cost of the ZOZE timer callback: building a 12-channel packet and moving
// it to the CYRF6936 over the emulated bus, then the completion check (and,
// with telemetry, the receive window). The emulated chip is done with every
// transmission long before its poll; its receive windows hear nothing (no
// reply is made up).
// The SPI recorder is off: the figure is the module, the driver and the bus
// calls, not the emulator's bookkeeping. One iteration is one packet slot
// (2400 us on the device): the callback's two calls, or three with a window.
// The "counted" variants run exactly 1000 slots, for callgrind:
//
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.zoze
//       --toggle-collect='*zoze_cb*' --toggle-collect='*zoze_telem_cb*'
//       build/bench/zuvo_bench --benchmark_filter='ZozePacketSlot/counted_plain/'
//   (one command line)
//   callgrind_annotate --inclusive=yes /tmp/cg.zoze
//
// The total divided by 1000 is the cost of a slot; the inclusive counts of
// ZOZE_BuildPacket and CYRF_WriteDataPacket are the transmitting call.
#include <benchmark/benchmark.h>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/spi.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr unsigned COUNTED_SLOTS = 1000;
constexpr s16 TELEMETRY_ON = 0;
constexpr s16 TELEMETRY_OFF = 1;
// Restart well before the millisecond count could wrap.
constexpr u32 RESTART_AT_MS = 3000000000u;

void start_zoze(s16 telemetry)
{
    HEADLESS_Install();
    CLOCK_Reset();
    SPI_Reset();
    SPI_RecorderEnable(false);
    SPI_ReplyWithModel(CYRF6936);
    Transmitter.module_enable[CYRF6936] = {PORT_B, 1 << 12};
    clear_model(1);
    Model.protocol = PROTOCOL_ZOZE;
    Model.fixed_id = 123456;  // bound from the start: no bind phase
    Model.num_channels = 12;
    Model.tx_power = TXPOWER_10mW;
    Model.proto_opts[0] = telemetry;
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = (i * 2731) % 20001 - 10000;
    CLOCK_Init();
    HEADLESS_Advance(100);  // the tick's first run
    ZOZE_Cmds(PROTOCMD_INIT);
}

// Jumps the clock to the protocol timer's deadline and runs that call.
void next_call()
{
    u64 at = 0;
    CLOCK_NextProtocolDeadline(&at);
    const u64 now = HEADLESS_NowUs();
    if (at / 1000 > now / 1000 + 1)
        HEADLESS_Stall(static_cast<u32>(at / 1000 - now / 1000 - 1));
    HEADLESS_AdvanceToUs(at);
}

// The calls of one packet slot: up to the next transmission.
void packet_slot()
{
    u64 at = 0;
    CLOCK_NextProtocolDeadline(&at);
    const u64 slot_end = at + 2400;
    do {
        next_call();
        CLOCK_NextProtocolDeadline(&at);
    } while (at < slot_end);
}

void BM_ZozePacketSlot(benchmark::State &state, s16 telemetry)
{
    start_zoze(telemetry);
    for (auto _ : state) {
        packet_slot();
        if (HEADLESS_Now() > RESTART_AT_MS) {
            state.PauseTiming();
            start_zoze(telemetry);
            state.ResumeTiming();
        }
    }
    ZOZE_Cmds(PROTOCMD_DEINIT);
    state.SetLabel("one 2400 us packet slot");
}

BENCHMARK_CAPTURE(BM_ZozePacketSlot, plain, TELEMETRY_OFF);
BENCHMARK_CAPTURE(BM_ZozePacketSlot, telemetry, TELEMETRY_ON);
BENCHMARK_CAPTURE(BM_ZozePacketSlot, counted_plain, TELEMETRY_OFF)->Iterations(COUNTED_SLOTS);
BENCHMARK_CAPTURE(BM_ZozePacketSlot, counted_telemetry, TELEMETRY_ON)->Iterations(COUNTED_SLOTS);

}  // namespace
