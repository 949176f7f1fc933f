// Packets handed to the CC2500, found in its recorded SPI traffic (--rf-log).
// Follows CHANNR, the first PATABLE entry and the TX FIFO; the STX strobe
// hands the FIFO to the air.
#include "protocol/spi/cc2500.h"
#include "target.h"
#include "target/common/emu/rf_decode.h"

namespace {

constexpr u8 READ_BIT = 0x80;
constexpr u8 BURST_BIT = 0x40;
constexpr u8 ADDRESS = 0x3F;
constexpr u8 FIRST_STATUS = 0x30;  // 0x30...0x3D: strobes when written
constexpr u8 LAST_STROBE = 0x3D;
static_assert(CC2500_FIFO_SIZE <= RF_PACKET_MAX);

RfChip chip;

void reset()
{
    chip = RfChip{};
}

void transmit(u64 time_us, RfPacketSink sink)
{
    const u8 count = chip.fifo.count;
    chip.fifo.count = 0;  // the chip empties its FIFO as it sends
    RF_Emit(CC2500, time_us, chip.channel, chip.power, {chip.fifo.bytes, count}, sink);
}

void strobe(u8 command, u64 time_us, RfPacketSink sink)
{
    switch (command) {
    case CC2500_SRES:
        reset();
        break;
    case CC2500_SFTX:
        chip.fifo.count = 0;
        break;
    case CC2500_STX:
        transmit(time_us, sink);
        break;
    default:
        break;
    }
}

// Data bytes of a write to `address`; a burst walks the configuration
// registers, while PATABLE and the FIFO keep their address.
void write(u8 address, bool burst, const SpiTransaction &t)
{
    for (u16 i = 1; i < t.len; i++) {
        const u8 value = t.out[i];
        if (address == CC2500_3F_TXFIFO) {
            RF_FifoPush(chip.fifo, CC2500_FIFO_SIZE, value);
        } else if (address == CC2500_3E_PATABLE) {
            if (i == 1)
                chip.power = value;  // entry 0: the level the chip sends with
        } else if (address == CC2500_0A_CHANNR) {
            chip.channel = value;
        }
        if (!burst)
            return;
        if (address < FIRST_STATUS)
            address++;
    }
}

void transaction(const SpiTransaction &t, RfPacketSink sink)
{
    if (t.event == SPI_EVENT_RESET) {
        reset();
        return;
    }
    if (t.len == 0 || (t.out[0] & READ_BIT))
        return;  // reads change nothing we follow
    const u8 address = t.out[0] & ADDRESS;
    const bool burst = t.out[0] & BURST_BIT;
    if (address >= FIRST_STATUS && address <= LAST_STROBE) {
        if (!burst)
            strobe(address, t.time_us, sink);
        return;
    }
    write(address, burst, t);
}

}  // namespace

const RfDecoder rf_decoder_cc2500 = {reset, transaction};
