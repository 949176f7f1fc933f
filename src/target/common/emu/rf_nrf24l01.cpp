// Packets handed to the NRF24L01, found in its recorded SPI traffic (--rf-log).
// Follows RF_CH and the power bits of RF_SETUP. The emulator has no CE line,
// so a payload written to the TX FIFO counts as sent at once.
#include <algorithm>

#include "protocol/spi/nrf24l01.h"
#include "target.h"
#include "target/common/emu/rf_decode.h"

namespace {

constexpr u8 W_REGISTER_MASK = 0xE0;
constexpr u8 RF_CH_BITS = 0x7F;
constexpr u8 RF_PWR_BITS = 0x06;
static_assert(NRF24L01_MAX_PAYLOAD <= RF_PACKET_MAX);

// What the chip was told, 0 until written. A BK2421 has a second register
// bank behind ACTIVATE 0x53; its registers are not the ones we follow.
struct Chip {
    u8 channel;
    u8 power;
    bool bank1;
};

Chip chip;

void reset()
{
    chip = Chip{};
}

void transmit(const SpiTransaction &t, RfPacketSink sink)
{
    const auto len = static_cast<std::size_t>(std::min<int>(t.len - 1, NRF24L01_MAX_PAYLOAD));
    RF_Emit(NRF24L01, t.time_us, chip.channel, chip.power, {t.out + 1, len}, sink);
}

void write_register(u8 reg, const SpiTransaction &t)
{
    if (chip.bank1 || t.len < 2)
        return;
    if (reg == NRF24L01_05_RF_CH)
        chip.channel = t.out[1] & RF_CH_BITS;
    else if (reg == NRF24L01_06_RF_SETUP)
        chip.power = static_cast<u8>((t.out[1] & RF_PWR_BITS) >> NRF24L01_06_RF_PWR);
}

void transaction(const SpiTransaction &t, RfPacketSink sink)
{
    if (t.event == SPI_EVENT_RESET) {
        reset();
        return;
    }
    if (t.len == 0)
        return;
    const u8 command = t.out[0];
    if ((command & W_REGISTER_MASK) == NRF24L01_W_REGISTER) {
        write_register(command & NRF24L01_REGISTER_MASK, t);
    } else if (command == NRF24L01_A0_TX_PAYLOAD || command == NRF24L01_B0_TX_PYLD_NOACK) {
        if (t.len > 1)
            transmit(t, sink);
    } else if (command == NRF24L01_50_ACTIVATE && t.len >= 2 && t.out[1] == NRF24L01_ACTIVATE_BANK) {
        chip.bank1 = !chip.bank1;
    }
}

}  // namespace

const RfDecoder rf_decoder_nrf24l01 = {reset, transaction};
