// CC2500 driver. The header byte carries the address with two flags: bit 7
// read, bit 6 burst; a strobe is the command byte alone.
#include "protocol/spi/cc2500.h"

#include <algorithm>
#include <array>

#include "config/tx.h"
#include "protocol/spi/spi_frame.h"
#include "target.h"

namespace {

// PATABLE byte per TxPower level.
constexpr std::array<u8, 8> patable = {0x60, 0xA0, 0x46, 0x57, 0x97, 0xE7, 0xFE, 0xFF};

// GDO settings of the RF switch lines: driven low or high.
constexpr u8 GDO_LOW = 0x2F;
constexpr u8 GDO_HIGH = 0x6F;
// Drops bit 7, the overflow flag, from the count.
constexpr u8 RXBYTES_COUNT = 0x7F;

// Modules with module_config 1 wire the switch lines the other way round.
constexpr u8 CONFIG_SWAPPED_GDO = 1;

void write_burst(u8 header, const u8 *data, int length) { SPIFRAME_Write(CC2500, header, data, length); }

void read_burst(u8 header, u8 *data, int length) { SPIFRAME_Read(CC2500, header, data, length, 0); }

int fifo_length(int len) { return std::clamp(len, 0, CC2500_FIFO_SIZE); }

}  // namespace

void CC2500_WriteReg(u8 address, u8 data)
{
    write_burst(address, &data, 1);
}

u8 CC2500_ReadReg(u8 address)
{
    u8 data = 0;
    // Status register names already carry the burst bit, so RXBYTES goes out as 0x7B | 0x80 =
    // 0xFB, while CHANNR goes out as 0x8A.
    read_burst(address | CC2500_READ_SINGLE, &data, 1);
    return data;
}

void CC2500_WriteRegisterMulti(u8 address, const u8 *data, u8 length)
{
    write_burst(address | CC2500_WRITE_BURST, data, length);
}

void CC2500_ReadRegisterMulti(u8 address, u8 *data, u8 length)
{
    read_burst(address | CC2500_READ_BURST, data, length);
}

void CC2500_Strobe(u8 state)
{
    write_burst(state, nullptr, 0);
}

void CC2500_WriteData(u8 *dpbuffer, u8 len)
{
    // Empties the FIFO first so that leftover bytes cannot precede this packet. The chip takes
    // SFTX only in IDLE or after a TX underflow, so the radio has to be idle before the call.
    CC2500_Strobe(CC2500_SFTX);
    write_burst(CC2500_3F_TXFIFO | CC2500_WRITE_BURST, dpbuffer, fifo_length(len));
    CC2500_Strobe(CC2500_STX);
}

void CC2500_ReadData(u8 *dpbuffer, int len)
{
    read_burst(CC2500_3F_RXFIFO | CC2500_READ_BURST, dpbuffer, fifo_length(len));
}

int CC2500_ReadRxFifo(u8 *buffer, int size)
{
    const int waiting = CC2500_ReadReg(CC2500_3B_RXBYTES) & RXBYTES_COUNT;
    // The smallest limit wins: RXBYTES 0x85 means 5 waiting, and a size of 3 then reads 3. A
    // negative size counts as 0 and leaves the buffer untouched.
    const int len = std::min(fifo_length(waiting), std::max(size, 0));
    if (len > 0)
        CC2500_ReadData(buffer, len);
    return len;
}

void CC2500_SetTxRxMode(enum TXRX_State mode)
{
    u8 p = CC2500_02_IOCFG0;
    u8 q = CC2500_00_IOCFG2;
    // From here p is the line raised for transmit and q the one raised for receive, whichever way
    // the module is wired.
    if (Transmitter.module_config[CC2500] == CONFIG_SWAPPED_GDO)
        std::swap(p, q);
    if (mode == TX_EN) {
        // In both directions the line going low is written before the other goes high, so changing
        // between TX and RX never drives both high.
        CC2500_WriteReg(q, GDO_LOW);
        CC2500_WriteReg(p, GDO_HIGH);
    } else if (mode == RX_EN) {
        CC2500_WriteReg(p, GDO_LOW);
        CC2500_WriteReg(q, GDO_HIGH);
    } else {
        CC2500_WriteReg(p, GDO_LOW);
        CC2500_WriteReg(q, GDO_LOW);
    }
}

u8 CC2500_PowerByte(int power)
{
    // Clamped at both ends: -1 gives level 0 (0x60) and 9 gives level 7 (0xFF). The explicit int
    // keeps the comparison signed; as unsigned, a negative power would select the top level.
    return patable[static_cast<unsigned>(std::clamp<int>(power, 0, patable.size() - 1))];
}

void CC2500_SetPower(int power)
{
    CC2500_WriteReg(CC2500_3E_PATABLE, CC2500_PowerByte(power));
}
