// The emulated A7105 (3-wire: the chip answers reads on the shared data
// line). The TX strobe sends the FIFO; MODE reads TRER (bit 0) while the
// transmission or a receive is under way and TRSR (bit 1) in transmit
// state; a receive never ends, since nothing is in range. Calibrations
// (CALC) end at once with their fail flags clear.
#include <algorithm>
#include <array>

#include "protocol/spi/a7105.h"
#include "target/common/emu/chips.h"

namespace {

constexpr u8 READ_BIT = 0x40;
constexpr u8 STROBE_BIT = 0x80;
constexpr u8 ADDRESS = 0x3F;
constexpr u8 MODE_TRER = 0x01;
constexpr u8 MODE_TRSR = 0x02;
constexpr u8 PLL_II_RESET = 0x9E;
constexpr u8 FIFO_SIZE = 64;
constexpr u64 BYTE_NS = 16000;  // 500 kbit/s
constexpr u64 OVERHEAD_BYTES = 10;

enum class Radio : u8 { IDLE, TX, RX };

struct Chip {
    std::array<u8, 64> reg;
    u8 fifo_count;  // bytes written since the write pointer was reset
    Radio radio;
    u64 tx_end_ns;
    // The transaction under way: the register its bytes go to, or none
    // until a command byte names one.
    bool has_register;
    bool read;
    u8 address;
};
Chip chip;

void reset()
{
    chip = Chip{};
    chip.reg[A7105_10_PLL_II] = PLL_II_RESET;
}

void update(u64 now_ns)
{
    if (chip.radio == Radio::TX && now_ns >= chip.tx_end_ns)
        chip.radio = Radio::IDLE;  // back to standby
}

void strobe(u8 s, u64 now_ns)
{
    switch (s & 0xF0) {
    case A7105_TX:
        chip.radio = Radio::TX;
        chip.tx_end_ns = now_ns + (chip.fifo_count + OVERHEAD_BYTES) * BYTE_NS;
        break;
    case A7105_RX:
        chip.radio = Radio::RX;
        break;
    case A7105_RST_WRPTR:
        chip.fifo_count = 0;
        break;
    case A7105_RST_RDPTR:
        break;
    default:  // sleep, idle, standby, PLL
        chip.radio = Radio::IDLE;
        break;
    }
}

u8 mode()
{
    switch (chip.radio) {
    case Radio::TX:
        return MODE_TRER | MODE_TRSR;
    case Radio::RX:
        return MODE_TRER;
    default:
        return 0;
    }
}

void write(u8 r, u8 v)
{
    switch (r) {
    case A7105_00_MODE:
        reset();  // any write to MODE resets the chip
        return;
    case A7105_02_CALC:
        chip.reg[r] = 0;  // calibration done at once
        return;
    case A7105_05_FIFO_DATA:
        chip.fifo_count = std::min<u8>(static_cast<u8>(chip.fifo_count + 1), FIFO_SIZE);
        return;
    default:
        chip.reg[r] = v;
    }
}

u8 read(u8 r)
{
    switch (r) {
    case A7105_00_MODE:
        return mode();
    case A7105_05_FIFO_DATA:
        return 0;  // nothing received
    case A7105_22_IF_CALIB_I:
    case A7105_25_VCO_SBCAL_I:
        return chip.reg[r] & static_cast<u8>(~(A7105_MASK_FBCF | A7105_MASK_VBCF));
    default:
        return chip.reg[r];
    }
}

u8 exchange(u8 out, u32 position, bool three_wire, u64 now_ns)
{
    update(now_ns);
    if (position == 0)
        chip.has_register = false;
    if (three_wire)
        return chip.has_register && chip.read ? read(chip.address) : 0;
    if (!chip.has_register) {
        if (out & STROBE_BIT) {
            strobe(out, now_ns);  // a strobe may lead a transaction (A7105_WriteData)
        } else {
            chip.has_register = true;
            chip.read = out & READ_BIT;
            chip.address = out & ADDRESS;
        }
        return out;  // the line carries what the controller drives
    }
    if (!chip.read)
        write(chip.address, out);
    return out;
}

void deselect(u64 now_ns)
{
    update(now_ns);
}

}  // namespace

const ChipModel chip_a7105 = {reset, exchange, deselect};
