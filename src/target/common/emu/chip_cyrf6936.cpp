// The emulated CYRF6936. TX GO starts a transmission of TX_LENGTH bytes;
// TX_CTRL reads TX GO until it ends, then TX_IRQ_STATUS has TXC. RX GO
// listens until the transaction is forced to end or the mode changes;
// nothing is ever received.
#include <algorithm>
#include <array>

#include "protocol/spi/cyrf6936.h"
#include "target/common/emu/chips.h"

namespace {

constexpr u8 WRITE_BIT = 0x80;
constexpr u8 AUTO_INCREMENT = 0x40;
constexpr u8 ADDRESS = 0x3F;
constexpr u8 TX_GO = 0x80;
constexpr u8 TX_CLR = 0x40;
constexpr u8 RX_GO = 0x80;
constexpr u8 TXC_IRQ = 0x02;
constexpr u8 FRC_END = 0x20;
constexpr u8 RST = 0x01;
constexpr u8 MFG_ENABLE = 0xFF;
constexpr u8 DATA_CODE_64 = 0x20;
constexpr u8 OVERHEAD_BYTES = 2;

// Reset values of the registers the firmware reads back (datasheet).
constexpr std::array<std::pair<u8, u8>, 12> RESET_VALUES = {{
    {CYRF_00_CHANNEL, 0x48},
    {CYRF_02_TX_CTRL, 0x03},
    {CYRF_03_TX_CFG, 0x05},
    {CYRF_05_RX_CTRL, 0x07},
    {CYRF_06_RX_CFG, 0x92},
    {CYRF_0B_PWR_CTRL, 0xA0},
    {CYRF_0C_XTAL_CTRL, 0x04},
    {CYRF_0F_XACT_CFG, 0x80},
    {CYRF_10_FRAMING_CFG, 0xA5},
    {CYRF_11_DATA32_THOLD, 0x04},
    {CYRF_12_DATA64_THOLD, 0x0A},
    {CYRF_14_EOP_CTRL, 0xA4},
}};

struct Chip {
    std::array<u8, 64> reg;
    u8 tx_count;         // bytes in the transmit buffer
    bool transmitting;
    u64 tx_end_ns;
    bool receiving;
    u8 tx_irq;           // TX_IRQ_STATUS
    // The transaction under way.
    u8 command;
    u8 mfg_index;
};
Chip chip;

void reset()
{
    chip = Chip{};
    for (auto [r, v] : RESET_VALUES)
        chip.reg[r] = v;
}

// One byte's time on the air at the data mode of TX_CFG.
u64 byte_ns(u8 tx_cfg)
{
    const u64 code_us = (tx_cfg & DATA_CODE_64) ? 64 : 32;
    switch ((tx_cfg >> 3) & 3) {
    case 0:
        return 8000;  // GFSK, 1 Mbit/s
    case 1:
        return code_us * 1000;  // 8DR: a code a byte
    case 2:
        return code_us * 4000;  // DDR: two bits a code
    default:
        return code_us * 8000;  // SDR: one bit a code
    }
}

void update(u64 now_ns)
{
    if (chip.transmitting && now_ns >= chip.tx_end_ns) {
        chip.transmitting = false;
        chip.tx_irq |= TXC_IRQ;
        chip.tx_count = 0;
    }
}

void start_transmission(u64 now_ns)
{
    const u64 bytes = chip.reg[CYRF_01_TX_LENGTH] + OVERHEAD_BYTES;
    chip.transmitting = true;
    chip.receiving = false;
    chip.tx_end_ns = now_ns + bytes * byte_ns(chip.reg[CYRF_03_TX_CFG]);
    chip.tx_irq = 0;
}

void write(u8 r, u8 v, u64 now_ns)
{
    switch (r) {
    case CYRF_02_TX_CTRL:
        if (v & TX_CLR)
            chip.tx_count = 0;
        if (v & TX_GO)
            start_transmission(now_ns);
        chip.reg[r] = v & static_cast<u8>(~(TX_GO | TX_CLR));
        return;
    case CYRF_05_RX_CTRL:
        if (v & RX_GO) {
            chip.receiving = true;
            chip.transmitting = false;
        }
        chip.reg[r] = v & static_cast<u8>(~RX_GO);
        return;
    case CYRF_0F_XACT_CFG:
        if (v & FRC_END) {
            chip.receiving = false;
            chip.transmitting = false;
        }
        chip.reg[r] = v & static_cast<u8>(~FRC_END);  // clears once the end is forced
        return;
    case CYRF_1D_MODE_OVERRIDE:
        if (v & RST) {
            reset();
            return;
        }
        break;
    case CYRF_20_TX_BUFFER:
        chip.tx_count = std::min<u8>(static_cast<u8>(chip.tx_count + 1), CYRF_BUFFER_SIZE);
        return;
    case CYRF_04_TX_IRQ_STATUS:
    case CYRF_07_RX_IRQ_STATUS:
        return;  // nothing to clear: no receive event is ever raised
    default:
        break;
    }
    chip.reg[r] = v;
}

u8 read(u8 r)
{
    switch (r) {
    case CYRF_02_TX_CTRL:
        return chip.reg[r] | (chip.transmitting ? TX_GO : 0);
    case CYRF_04_TX_IRQ_STATUS:
        return chip.tx_irq;
    case CYRF_05_RX_CTRL:
        return chip.reg[r] | (chip.receiving ? RX_GO : 0);
    case CYRF_07_RX_IRQ_STATUS:
    case CYRF_08_RX_STATUS:
    case CYRF_09_RX_COUNT:
    case CYRF_21_RX_BUFFER:
        return 0;
    case CYRF_13_RSSI:
        return CHIP_CYRF_QUIET_RSSI;
    case CYRF_25_MFG_ID:
        if (chip.reg[r] == MFG_ENABLE && chip.mfg_index < sizeof CHIP_CYRF_MFG_ID)
            return CHIP_CYRF_MFG_ID[chip.mfg_index++];
        return 0xFF;
    default:
        return chip.reg[r];
    }
}

u8 exchange(u8 out, u32 position, bool, u64 now_ns)
{
    update(now_ns);
    if (position == 0) {
        chip.command = out;
        chip.mfg_index = 0;
        return 0;
    }
    u8 r = chip.command & ADDRESS;
    if (chip.command & AUTO_INCREMENT)
        r = static_cast<u8>((r + position - 1) & ADDRESS);
    if (chip.command & WRITE_BIT) {
        write(r, out, now_ns);
        return 0;
    }
    return read(r);
}

void deselect(u64 now_ns)
{
    update(now_ns);
}

}  // namespace

const ChipModel chip_cyrf6936 = {reset, exchange, deselect};
