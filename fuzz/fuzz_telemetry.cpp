// libFuzzer target: a protocol module on an emulated chip whose every read
// is answered from the input: random bytes of any length as the receiver's
// replies, fed through the module's own receive path to its telemetry
// decoder. Crashes, sanitizer reports and a callback that never returns
// are findings.
//
// Input: byte 0 picks the protocol (a row of PROTOCOLS), byte 1 its start:
// bit 0 binds instead of a plain start, bit 1 turns the telemetry option
// off, bit 2 also answers every command byte (a chip's status, as the
// NRF24L01 gives it) with the next input byte. The rest are the replies.
#include <array>
#include <cstdint>
#include <cstring>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "roundtrip.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/face.h"
#include "target/common/emu/spi.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr int NO_OPTION = -1;

// One row per protocol module: its table entry, its command function, its
// chip, and its telemetry option (index, the value that turns it on and the
// one that turns it off; NO_OPTION for a module without). A new module is
// one more row.
struct ProtocolRow {
    Protocols protocol;
    ProtoCmdFn cmds;
    int chip;
    int telemetry_option;
    s16 on;
    s16 off;
};
constexpr std::array PROTOCOLS{
    ProtocolRow{PROTOCOL_ZOZE, ZOZE_Cmds, CYRF6936, 0, 0, 1},
    ProtocolRow{PROTOCOL_FLYSKY, FLYSKY_Cmds, A7105, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_AFHDS2A, AFHDS2A_Cmds, A7105, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_HUBSAN, HUBSAN_Cmds, A7105, 2, 1, 0},
    ProtocolRow{PROTOCOL_DSM2, DSM2_Cmds, CYRF6936, 0, 1, 0},
    ProtocolRow{PROTOCOL_DSMX, DSM2_Cmds, CYRF6936, 0, 1, 0},
    ProtocolRow{PROTOCOL_FRSKY2WAY, FRSKY2WAY_Cmds, CC2500, 0, 0, 1},
    ProtocolRow{PROTOCOL_FRSKY1WAY, FRSKY1WAY_Cmds, CC2500, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_FRSKYX, FRSKYX_Cmds, CC2500, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_SKYARTEC, SKYARTEC_Cmds, CC2500, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_SFHSS, SFHSS_Cmds, CC2500, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_CORONA, Corona_Cmds, CC2500, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_CFlie, CFlie_Cmds, NRF24L01, 0, 2, 0},  // telemetry from the log
    ProtocolRow{PROTOCOL_CFlie, CFlie_Cmds, NRF24L01, 0, 1, 0},  // from acknowledgements
    ProtocolRow{PROTOCOL_V202, V202_Cmds, NRF24L01, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_SymaX, SYMAX_Cmds, NRF24L01, NO_OPTION, 0, 0},
    ProtocolRow{PROTOCOL_BAYANG, Bayang_Cmds, NRF24L01, 0, 1, 0},
};

// Bounds of one run: the replies are read long before either is reached.
constexpr int MAX_CALLBACKS = 400;
constexpr int CALLBACKS_AFTER_REPLIES = 40;
constexpr u32 START_MS = 100;  // the tick's first run

void set_up(const ProtocolRow &row, u8 flags)
{
    EMU_Reset();
    Transmitter.module_enable[row.chip] = {PORT_B, 1 << 12};
    Transmitter.txid = 0;
    Model.protocol = row.protocol;
    Model.num_channels = 8;
    Model.tx_power = TXPOWER_10mW;
    Model.fixed_id = 0;
    for (auto &o : Model.proto_opts)
        o = 0;
    if (row.telemetry_option != NO_OPTION)
        Model.proto_opts[row.telemetry_option] = (flags & 2) ? row.off : row.on;
    for (auto &c : Channels)
        c = 0;
    CLOCK_Init();
    HEADLESS_Advance(START_MS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Setup("fuzz_telemetry");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const ProtocolRow &row = PROTOCOLS[data[0] % PROTOCOLS.size()];
    const u8 flags = data[1];
    const u8 *replies = data + 2;
    const int count = static_cast<int>(size - 2 > SPI_REPLY_QUEUE ? SPI_REPLY_QUEUE : size - 2);

    HEADLESS_Install();
    set_up(row, flags);
    SPI_ReplyQueue(row.chip, replies, count);
    row.cmds((flags & 1) ? PROTOCMD_BIND : PROTOCMD_INIT);
    int after = 0;
    for (int i = 0; i < MAX_CALLBACKS && after < CALLBACKS_AFTER_REPLIES; ++i) {
        if ((flags & 4) && count)
            SPI_ReplyStatus(row.chip, replies[i % count]);
        u64 at = 0;
        if (!CLOCK_NextProtocolDeadline(&at))
            break;
        HEADLESS_AdvanceToUs(at);
        if (!SPI_ReplyQueued(row.chip))
            ++after;
    }
    row.cmds(PROTOCMD_DEINIT);
    EMU_Reset();
    return 0;
}
