// The emulated CC2500. STX sends the TX FIFO at the configured data rate and
// then goes to MCSM1's TXOFF state; SRX listens and receives nothing; SCAL
// and the frequency synthesiser settle at once. Every header byte (and every
// data byte of a write) answers the chip status byte: the state in bits
// 6-4, the free TX FIFO bytes (writes) or RX FIFO bytes (reads) in bits 3-0.
#include <algorithm>
#include <array>

#include "protocol/spi/cc2500.h"
#include "target/common/emu/chips.h"

namespace {

constexpr u8 READ_BIT = 0x80;
constexpr u8 BURST_BIT = 0x40;
constexpr u8 ADDRESS = 0x3F;
constexpr u8 FIRST_STATUS = 0x30;
constexpr u8 LAST_STROBE = 0x3D;
constexpr u8 PATABLE = 0x3E;
constexpr u8 FIFO = 0x3F;
constexpr u8 FIFO_SIZE = 64;
constexpr u8 PARTNUM = 0x80;
constexpr u8 VERSION = 0x03;
constexpr u8 CRC_EN = 0x04;
constexpr u8 SYNC_BYTES = 2;
constexpr u8 CRC_BYTES = 2;
constexpr u8 PREAMBLE_BYTES[8] = {2, 3, 4, 6, 8, 12, 16, 24};

// Reset values of the registers the model reads (datasheet).
constexpr std::array<std::pair<u8, u8>, 13> RESET_VALUES = {{
    {CC2500_00_IOCFG2, 0x29},
    {CC2500_02_IOCFG0, 0x3F},
    {CC2500_04_SYNC1, 0xD3},
    {CC2500_05_SYNC0, 0x91},
    {CC2500_06_PKTLEN, 0xFF},
    {CC2500_08_PKTCTRL0, 0x45},
    {CC2500_0D_FREQ2, 0x5E},
    {CC2500_0E_FREQ1, 0xC4},
    {CC2500_0F_FREQ0, 0xEC},
    {CC2500_10_MDMCFG4, 0x8C},
    {CC2500_11_MDMCFG3, 0x22},
    {CC2500_13_MDMCFG1, 0x22},
    {CC2500_17_MCSM1, 0x30},
}};

// Status byte states, and MARCSTATE for each.
enum State : u8 { IDLE = 0, RX = 1, TX = 2, FSTXON = 3 };
constexpr u8 MARCSTATE[4] = {0x01, 0x0D, 0x13, 0x12};
constexpr State TXOFF[4] = {IDLE, FSTXON, TX, RX};

struct Chip {
    std::array<u8, 0x2F> reg;
    std::array<u8, 8> patable;
    u8 tx_count;
    State state;
    bool sending;  // the TX FIFO is on the air until tx_end_ns
    u64 tx_end_ns;
    // The transaction under way.
    u8 header;
    bool strobe;
};
Chip chip;

void reset()
{
    chip = Chip{};
    for (auto [r, v] : RESET_VALUES)
        chip.reg[r] = v;
}

u64 airtime_ns(u64 bytes)
{
    const u8 m4 = chip.reg[CC2500_10_MDMCFG4];
    const u64 drate_e = m4 & 0x0F;
    const u64 drate_m = chip.reg[CC2500_11_MDMCFG3];
    bytes += PREAMBLE_BYTES[(chip.reg[CC2500_13_MDMCFG1] >> 4) & 7] + SYNC_BYTES;
    if (chip.reg[CC2500_08_PKTCTRL0] & CRC_EN)
        bytes += CRC_BYTES;
    // rate = (256 + M) * 2^E * 26 MHz / 2^28
    const u64 rate_units = (256 + drate_m) << drate_e;
    return bytes * 8 * (u64{1} << 28) * 1000 / (rate_units * 26);
}

void update(u64 now_ns)
{
    if (chip.sending && now_ns >= chip.tx_end_ns) {
        chip.sending = false;
        chip.tx_count = 0;
        chip.state = TXOFF[chip.reg[CC2500_17_MCSM1] & 3];
    }
}

void strobe(u8 s, u64 now_ns)
{
    switch (s) {
    case CC2500_SRES:
        reset();
        break;
    case CC2500_SFSTXON:
        chip.state = FSTXON;
        break;
    case CC2500_STX:
        chip.state = TX;
        if (chip.tx_count && !chip.sending) {
            chip.sending = true;
            chip.tx_end_ns = now_ns + airtime_ns(chip.tx_count);
        }
        break;
    case CC2500_SRX:
        chip.state = RX;
        chip.sending = false;
        break;
    case CC2500_SFTX:
        if (!chip.sending)
            chip.tx_count = 0;
        break;
    case CC2500_SFRX:
    case CC2500_SNOP:
        break;
    default:  // SXOFF, SCAL (done at once), SIDLE, SWOR, SPWD, SWORRST
        chip.state = IDLE;
        chip.sending = false;
        break;
    }
}

u8 read_status_register(u8 r)
{
    switch (r) {
    case 0x30:
        return PARTNUM;
    case 0x31:
        return VERSION;
    case 0x34:
        return CHIP_CC2500_QUIET_RSSI;
    case 0x35:
        return MARCSTATE[chip.state];
    case 0x3A:
        return chip.tx_count;
    default:  // FREQEST, LQI, PKTSTATUS, RXBYTES …: nothing received
        return 0;
    }
}

u8 status_byte(bool reading)
{
    const u8 fifo = reading ? 0 : static_cast<u8>(std::min(15, FIFO_SIZE - chip.tx_count));
    return static_cast<u8>(chip.state << 4 | fifo);
}

u8 data_byte(u8 out, u32 position)
{
    const u8 a = chip.header & ADDRESS;
    const bool reading = chip.header & READ_BIT;
    const bool burst = chip.header & BURST_BIT;
    const u32 i = burst ? position - 1 : 0;
    if (a == FIFO) {
        if (reading)
            return 0;
        chip.tx_count = std::min<u8>(static_cast<u8>(chip.tx_count + 1), FIFO_SIZE);
        return status_byte(false);
    }
    if (a == PATABLE) {
        u8 &entry = chip.patable[i % chip.patable.size()];
        if (reading)
            return entry;
        entry = out;
        return status_byte(false);
    }
    if (a >= FIRST_STATUS)
        return reading ? read_status_register(a) : status_byte(false);
    const u32 r = a + i;
    if (r >= chip.reg.size())
        return reading ? 0 : status_byte(false);
    if (reading)
        return chip.reg[r];
    chip.reg[r] = out;
    return status_byte(false);
}

u8 exchange(u8 out, u32 position, bool, u64 now_ns)
{
    update(now_ns);
    if (position == 0) {
        chip.header = out;
        const u8 a = out & ADDRESS;
        chip.strobe = a >= FIRST_STATUS && a <= LAST_STROBE && !(out & BURST_BIT);
        const u8 status = status_byte(out & READ_BIT);
        if (chip.strobe)
            strobe(a, now_ns);
        return status;
    }
    if (chip.strobe)
        return status_byte(chip.header & READ_BIT);
    return data_byte(out, position);
}

void deselect(u64 now_ns)
{
    update(now_ns);
}

}  // namespace

const ChipModel chip_cc2500 = {reset, exchange, deselect};
