// Packets handed to the CYRF6936, found in its recorded SPI traffic (--rf-log).
// Follows CHANNEL, TX_CFG, TX_LENGTH and the TX buffer; TX_CTRL with TX GO
// hands the buffer to the air.
#include <algorithm>

#include "protocol/spi/cyrf6936.h"
#include "target.h"
#include "target/common/emu/rf_decode.h"

namespace {

constexpr u8 WRITE_BIT = 0x80;
constexpr u8 AUTO_INCREMENT = 0x40;
constexpr u8 ADDRESS = 0x3F;
constexpr u8 TX_GO = 0x80;
constexpr u8 TX_CLR = 0x40;
constexpr u8 RST = 0x01;  // MODE_OVERRIDE: reset the chip

// What the chip was told, 0 until written.
struct Chip {
    u8 channel;
    u8 power;
    u8 tx_length;
    RfFifo buffer;
};
static_assert(CYRF_BUFFER_SIZE <= RF_PACKET_MAX);

Chip chip;

void reset()
{
    chip = Chip{};
}

void transmit(u64 time_us, RfPacketSink sink)
{
    if (chip.tx_length == 0)
        return;  // nothing handed to the air, and the buffer stays
    const u8 count = std::min(chip.buffer.count, chip.tx_length);
    chip.buffer.count = 0;  // the chip empties its buffer as it sends
    RF_Emit(CYRF6936, time_us, chip.channel, chip.power, {chip.buffer.bytes, count}, sink);
}

void write(u8 reg, u8 value, u64 time_us, RfPacketSink sink)
{
    switch (reg) {
    case CYRF_00_CHANNEL:
        chip.channel = value;
        break;
    case CYRF_01_TX_LENGTH:
        chip.tx_length = value;
        break;
    case CYRF_02_TX_CTRL:
        if (value & TX_CLR)
            chip.buffer.count = 0;
        if (value & TX_GO)
            transmit(time_us, sink);
        break;
    case CYRF_03_TX_CFG:
        chip.power = value & 0x07;
        break;
    case CYRF_1D_MODE_OVERRIDE:
        if (value & RST)
            reset();
        break;
    case CYRF_20_TX_BUFFER:
        RF_FifoPush(chip.buffer, CYRF_BUFFER_SIZE, value);
        break;
    default:
        break;
    }
}

void transaction(const SpiTransaction &t, RfPacketSink sink)
{
    if (t.event == SPI_EVENT_RESET) {
        reset();
        return;
    }
    if (t.len == 0 || !(t.out[0] & WRITE_BIT))
        return;  // reads change nothing we follow
    u8 reg = t.out[0] & ADDRESS;
    bool increment = t.out[0] & AUTO_INCREMENT;
    for (u16 i = 1; i < t.len; i++) {
        write(reg, t.out[i], t.time_us, sink);
        if (increment)
            reg = (reg + 1) & ADDRESS;
    }
}

}  // namespace

const RfDecoder rf_decoder_cyrf6936 = {reset, transaction};
