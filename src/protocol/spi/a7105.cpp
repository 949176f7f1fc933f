// A7105 driver. A write sends the address then the data; a read sends the
// address with bit 6 set and takes the answer on the shared data line.
#include "protocol/spi/a7105.h"

#include <array>

#include "target.h"

namespace {

// GPIO1_PIN1 / GPIO2_PIN_II per TXRX_State: 0x33 drives the pin high,
// 0x31 low; the two pins select the RF switch path.
struct SwitchPins {
    u8 gpio1;
    u8 gpio2;
};
constexpr std::array<SwitchPins, 3> switch_pins = {{{0x33, 0x33}, {0x33, 0x31}, {0x31, 0x33}}};

// TX_TEST per TxPower: PAC * 8 + TBG.
constexpr u8 tx_test(u8 pac, u8 tbg) { return static_cast<u8>(pac * 8 + tbg); }
constexpr std::array<u8, 8> power_table = {
    tx_test(0, 0), tx_test(0, 1), tx_test(0, 2), tx_test(0, 4),
    tx_test(1, 5), tx_test(2, 7), tx_test(3, 7), tx_test(3, 7),
};
static_assert(power_table[4] == 0x0D && power_table[5] == 0x17 && power_table[7] == 0x1F);

// Base frequency = 32 MHz * (BIP + BFP / 65536); BIP 0x4B, BFP 0 is nominal.
constexpr s32 LO_NOMINAL = 0x4B << 16;
constexpr u16 LO_BFP_ZERO = 0x0002;  // the chip's own value for no trim

void select_chip() { PROTO_CS_LO(A7105); }
void release_chip() { PROTO_CS_HI(A7105); }

}  // namespace

void A7105_WriteReg(u8 address, u8 data)
{
    select_chip();
    PROTOSPI_xfer(address);
    PROTOSPI_xfer(data);
    release_chip();
}

u8 A7105_ReadReg(u8 address)
{
    select_chip();
    PROTOSPI_xfer(A7105_READ | address);
    u8 data = PROTOSPI_read3wire();
    release_chip();
    return data;
}

void A7105_Strobe(enum A7105_State state)
{
    select_chip();
    PROTOSPI_xfer(state);
    release_chip();
}

void A7105_WriteID(u32 id)
{
    select_chip();
    PROTOSPI_xfer(A7105_06_ID_DATA);
    for (int shift = 24; shift >= 0; shift -= 8)
        PROTOSPI_xfer(static_cast<u8>(id >> shift));
    release_chip();
}

void A7105_WriteData(const u8 *dpbuffer, u8 len, u8 channel)
{
    select_chip();
    PROTOSPI_xfer(A7105_RST_WRPTR);
    PROTOSPI_xfer(A7105_05_FIFO_DATA);
    for (u8 i = 0; i < len; i++)
        PROTOSPI_xfer(dpbuffer[i]);
    release_chip();
    A7105_WriteReg(A7105_0F_PLL_I, channel);
    A7105_Strobe(A7105_TX);
}

void A7105_ReadData(u8 *dpbuffer, u8 len)
{
    A7105_Strobe(A7105_RST_RDPTR);
    for (u8 i = 0; i < len; i++)
        dpbuffer[i] = A7105_ReadReg(A7105_05_FIFO_DATA);
}

void A7105_SetTxRxMode(enum TXRX_State mode)
{
    const SwitchPins &p = switch_pins[mode == TX_EN || mode == RX_EN ? mode : TXRX_OFF];
    A7105_WriteReg(A7105_0B_GPIO1_PIN1, p.gpio1);
    A7105_WriteReg(A7105_0C_GPIO2_PIN_II, p.gpio2);
}

void A7105_SetPower(int power)
{
    u8 value = power >= 0 && power < static_cast<int>(power_table.size())
                   ? power_table[static_cast<unsigned>(power)]
                   : power_table[0];
    A7105_WriteReg(A7105_28_TX_TEST, value);
}

void A7105_AdjustLOBaseFreq(s16 offset)
{
    // One step of BFP is 32 MHz / 65536 = 0.48828125 kHz = 1000/2048 kHz.
    // BIP:BFP as one number: a trim of 32 MHz or more carries into BIP
    // instead of wrapping BFP.
    s32 lo = offset == 0 ? LO_NOMINAL | LO_BFP_ZERO : LO_NOMINAL + offset * 2048 / 1000;
    A7105_WriteReg(A7105_11_PLL_III, static_cast<u8>(lo >> 16));
    A7105_WriteReg(A7105_12_PLL_IV, static_cast<u8>(lo >> 8));
    A7105_WriteReg(A7105_13_PLL_V, static_cast<u8>(lo));
}
