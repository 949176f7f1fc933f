// Packets handed to the A7105, found in its recorded SPI traffic (--rf-log).
// Follows PLL_I (channel), TX_TEST (power) and the FIFO; the TX strobe hands
// the FIFO to the air.
#include "protocol/spi/a7105.h"
#include "target.h"
#include "target/common/emu/rf_decode.h"

namespace {

// First byte of a command: bit 7 a strobe, else bit 6 a read of the address.
constexpr u8 STROBE_BIT = 0x80;
constexpr u8 STROBE_MASK = 0xF0;
constexpr u8 ADDRESS = 0x3F;
static_assert(A7105_FIFO_SIZE <= RF_PACKET_MAX);

RfChip chip;

void reset()
{
    chip = RfChip{};
}

void transmit(u64 time_us, RfPacketSink sink)
{
    RF_Emit(A7105, time_us, chip.channel, chip.power, {chip.fifo.bytes, chip.fifo.count}, sink);
}

void strobe(u8 command, u64 time_us, RfPacketSink sink)
{
    switch (command & STROBE_MASK) {
    case A7105_RST_WRPTR:
        chip.fifo.count = 0;
        break;
    case A7105_TX:
        transmit(time_us, sink);
        break;
    default:
        break;
    }
}

// The data bytes of one register write.
void write(u8 reg, const u8 *data, int n)
{
    if (n <= 0)
        return;
    switch (reg) {
    case A7105_00_MODE:
        if (data[0] == 0x00)
            reset();  // writing 0 to MODE resets the chip
        break;
    case A7105_05_FIFO_DATA:
        for (int i = 0; i < n; i++)
            RF_FifoPush(chip.fifo, A7105_FIFO_SIZE, data[i]);
        break;
    case A7105_0F_PLL_I:
        chip.channel = data[0];
        break;
    case A7105_28_TX_TEST:
        chip.power = data[0];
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
    // Strobes are whole commands: one may lead the transaction and the
    // next byte starts a new command (the FIFO write after RST_WRPTR).
    int i = 0;
    while (i < t.len && (t.out[i] & STROBE_BIT))
        strobe(t.out[i++], t.time_us, sink);
    if (i >= t.len || (t.out[i] & A7105_READ))
        return;
    write(t.out[i] & ADDRESS, t.out + i + 1, t.len - i - 1);
}

}  // namespace

const RfDecoder rf_decoder_a7105 = {reset, transaction};
