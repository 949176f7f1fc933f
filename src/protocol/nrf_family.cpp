// Shared by the NRF24L01 toy-protocol modules.
#include "protocol/nrf_family.h"

#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/spi/nrf24l01.h"

namespace {

// Helpers for sending and receiving payloads and for reading the model's power, channels and
// options. Sending clears the chip's latched flags, and the result and receive functions then read
// them. A received payload should therefore be fetched before the next send, which clears its flag
// too.
constexpr u8 STATUS_CLEAR_IRQS = 0x70;
constexpr u8 TX_DS = 1 << NRF24L01_07_TX_DS;
constexpr u8 MAX_RT = 1 << NRF24L01_07_MAX_RT;
constexpr u8 RX_DR = 1 << NRF24L01_07_RX_DR;
constexpr s32 FULL = 10000;

}  // namespace

void NRFFAM_SendPayload(const u8 *packet, u8 len)
{
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
    NRF24L01_FlushTx();
    u8 copy[NRF24L01_MAX_PAYLOAD];
    // Longer payloads are cut to the size of `copy`.
    const u8 n = std::min<u8>(len, NRF24L01_MAX_PAYLOAD);
    std::copy_n(packet, n, copy);
    NRF24L01_WritePayload(copy, n);
}

// Does not clear the flags, so repeated calls give the same answer until the next send. Sent wins
// if both flags are set.
NrfTxResult NRFFAM_TxResult()
{
    const u8 status = NRF24L01_ReadReg(NRF24L01_07_STATUS);
    if (status & TX_DS)
        return NRF_TX_SENT;
    if (status & MAX_RT) {
        NRF24L01_FlushTx();
        return NRF_TX_LOST;
    }
    return NRF_TX_PENDING;
}

// Returns the payload length, or -1 when nothing arrived or the width exceeds the chip's limit or
// `cap`; such a payload is flushed.
int NRFFAM_ReadPayload(u8 *buf, int cap)
{
    if (!(NRF24L01_ReadReg(NRF24L01_07_STATUS) & RX_DR))
        return -1;
    NRF24L01_WriteReg(NRF24L01_07_STATUS, RX_DR);
    // Read straight from the chip: its driver would take a corrupt width
    // as 0, and a payload of 0 bytes is a plain acknowledge.
    u8 width = 0;
    NRF24L01_ReadRegisterMulti(NRF24L01_60_R_RX_PL_WID, &width, 1);
    if (width > NRF24L01_MAX_PAYLOAD || width > cap) {
        NRF24L01_FlushRx();
        return -1;
    }
    NRF24L01_ReadPayload(buf, width);
    return width;
}

bool NRFFAM_StillBinding()
{
    return PROTOCOL_Binding() != 0;
}

// `applied` is the caller's record of the last power set; the chip is written only when the
// model's differs.
void NRFFAM_FollowPower(u8 *applied)
{
    if (*applied == static_cast<u8>(Model.tx_power))
        return;
    *applied = static_cast<u8>(Model.tx_power);
    NRF24L01_SetPower(*applied);
}

s32 NRFFAM_Channel(int ch)
{
    if (ch < 0 || ch >= NUM_OUT_CHANNELS)
        return 0;
    const s32 v = Channels[ch];
    return std::clamp(v, -FULL, FULL);
}

s32 NRFFAM_ScaleChannel(int ch, s32 lo, s32 hi)
{
    // Shifts the channel to 0...20000. With lo 0 and hi 255, a centred channel gives 10000 * 255 /
    // 20000 = 127; the ends give exactly lo and hi.
    const s64 v = NRFFAM_Channel(ch) + FULL;
    return static_cast<s32>(lo + v * (s64{hi} - lo) / (2 * FULL));
}

s16 NRFFAM_ListOption(int idx, int count, s16 fallback)
{
    // A reference, so an out-of-range option is corrected in the model itself.
    s16 &opt = Model.proto_opts[idx];
    if (opt < 0 || opt >= count)
        opt = fallback;
    return opt;
}
