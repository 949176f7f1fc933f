// NRF24L01 driver. Every transaction starts with a command byte, and the
// chip answers it with STATUS; register reads clock the data in with 0xFF.
#include "protocol/spi/nrf24l01.h"

#include <algorithm>
#include <array>

#include "protocol/spi/spi_frame.h"
#include "target.h"

namespace {

constexpr u8 DUMMY = 0xFF;
// 2 Mbit/s, 0 dBm, LNA gain on.
constexpr u8 RF_SETUP_START = 0x0F;
constexpr u8 RF_SETUP_RATE_BITS = 0xD7;  // mask keeping all but the two rate bits
// Clears bits 1 and 2, the RF_PWR field, and keeps the rate bits and LNA gain.
constexpr u8 RF_SETUP_POWER_BITS = 0xF9;
constexpr u8 RATE_LOW = 1 << NRF24L01_06_RF_DR_LOW;
constexpr u8 RATE_HIGH = 1 << NRF24L01_06_RF_DR_HIGH;

// Bits 4 to 6 are MAX_RT, TX_DS and RX_DR; the chip clears each of them when a 1 is written to it.
constexpr u8 STATUS_CLEAR_IRQS = 0x70;
constexpr u8 CONFIG_TX = 0x0E;  // CRC on, 2 bytes, powered up, transmitter
// CONFIG_TX with PRIM_RX, bit 0, set as well.
constexpr u8 CONFIG_RX = 0x0F;
constexpr u8 CONFIG_OFF = 0x08;  // CRC on, powered down
constexpr u32 MODE_SETTLE_US = 130;

// RF_PWR per TxPower level.
constexpr std::array<u8, 8> rf_pwr = {0, 0, 0, 1, 1, 2, 3, 3};

// Copy of RF_SETUP, which holds both rate and power. SetBitrate and SetPower each replace their
// own bits here and send the whole byte, so neither has to read the chip or loses the other's
// setting. A direct write to the register does not update this copy.
u8 rf_setup = RF_SETUP_START;

u8 write_command(u8 command, const u8 *data, int length) { return SPIFRAME_Write(NRF24L01, command, data, length); }

u8 read_command(u8 command, u8 *data, int length) { return SPIFRAME_Read(NRF24L01, command, data, length, DUMMY); }

// A command without data: the length of 0 means the null pointer is never read.
u8 strobe(u8 state) { return write_command(state, nullptr, 0); }

int payload_length(int length) { return std::clamp(length, 0, NRF24L01_MAX_PAYLOAD); }

// The chip-enable line, through the multi-module switch's pins.
void ce_lo() { PROTOCOL_SetSwitch(NRF24L01); }

// The enable bits are ORed into both values given to the switch, so neither of them drops the
// line.
void ce_hi()
{
    const unsigned e = static_cast<unsigned>(SPI_ProtoGetPinConfig(NRF24L01, ENABLED_PIN));
    const unsigned c = static_cast<unsigned>(SPI_ProtoGetPinConfig(NRF24L01, CSN_PIN));
    SPI_ConfigSwitch(0x0F | e, (c ^ 0x0F) | e);
}

// ---- BK2421 register bank 1 ----------------------------------------------------
using Bank1Word = std::array<u8, 4>;

// The values that differ between the sets; registers 0, 1, 2, 12 and 13 are the same for all of
// them.
struct Bank1Set {
    Bank1Word reg3;
    Bank1Word reg4;
    Bank1Word toggle;  // register 4 with its toggle bits, written just before reg4 again
    Bank1Word reg5;
    u8 zeroed_from;  // registers zeroed_from...zeroed_to are written 00 00 00 00
    u8 zeroed_to;    // (none when from > to)
    bool reg14;
};

constexpr Bank1Word BANK1_REG0 = {0x40, 0x4B, 0x01, 0xE2};
constexpr Bank1Word BANK1_REG1 = {0xC0, 0x4B, 0x00, 0x00};
constexpr Bank1Word BANK1_REG2 = {0xD0, 0xFC, 0x8C, 0x02};
constexpr Bank1Word BANK1_REG12 = {0x00, 0x12, 0x73, 0x00};
constexpr Bank1Word BANK1_REG13 = {0x46, 0xB4, 0x80, 0x00};
constexpr std::array<u8, 11> BANK1_REG14 = {0x41, 0x10, 0x04, 0x82, 0x20, 0x08,
                                            0x08, 0xF2, 0x7D, 0xEF, 0xFF};

constexpr Bank1Word R3_A = {0x99, 0x00, 0x39, 0x21};
constexpr Bank1Word R3_B = {0xF9, 0x00, 0x39, 0x21};
constexpr Bank1Word R3_C = {0x99, 0x00, 0x39, 0x41};
constexpr Bank1Word R4_A = {0xD9, 0x96, 0x82, 0x1B};
constexpr Bank1Word T4_A = {0xDF, 0x96, 0x82, 0x1B};
constexpr Bank1Word R4_B = {0xC1, 0x96, 0x9A, 0x1B};
constexpr Bank1Word T4_B = {0xC7, 0x96, 0x9A, 0x1B};
constexpr Bank1Word R4_C = {0xD9, 0x96, 0x8A, 0xDB};
constexpr Bank1Word T4_C = {0xDF, 0x96, 0x8A, 0xDB};
constexpr Bank1Word R4_D = {0xF9, 0x96, 0x82, 0x1B};
constexpr Bank1Word T4_D = {0xFF, 0x96, 0x82, 0x1B};
constexpr Bank1Word R5_A = {0x24, 0x06, 0x7F, 0xA6};
constexpr Bank1Word R5_B = {0x24, 0x06, 0x0F, 0xB6};

// From 1 to 0 is an empty range, so the zeroing loop does not run.
constexpr u8 NONE_FROM = 1, NONE_TO = 0;

// Sets 1...8.
constexpr std::array<Bank1Set, 8> bank1_sets = {{
    {R3_A, R4_A, T4_A, R5_A, NONE_FROM, NONE_TO, false},
    {R3_B, R4_B, T4_B, R5_A, 6, 11, true},
    {R3_A, R4_A, T4_A, R5_A, 8, 8, true},
    {R3_B, R4_B, T4_B, R5_A, NONE_FROM, NONE_TO, true},
    {R3_C, R4_C, T4_C, R5_B, NONE_FROM, NONE_TO, false},
    {R3_B, R4_B, T4_B, R5_A, 6, 11, false},
    {R3_A, R4_D, T4_D, R5_A, NONE_FROM, NONE_TO, true},
    {R3_A, R4_D, T4_D, R5_A, 6, 11, true},
}};

// The length comes from the array type, so a 4-byte word and the 11 bytes of register 14 are each
// sent whole.
template <std::size_t N>
void write_bank1(u8 reg, const std::array<u8, N> &bytes)
{
    NRF24L01_WriteRegisterMulti(reg, bytes.data(), static_cast<u8>(N));
}

// Bank 1 must already be selected: the same register numbers in bank 0 are CONFIG, EN_AA and so
// on, and would be overwritten.
void write_bank1_set(const Bank1Set &set)
{
    constexpr Bank1Word zero = {0, 0, 0, 0};
    write_bank1(0, BANK1_REG0);
    write_bank1(1, BANK1_REG1);
    write_bank1(2, BANK1_REG2);
    write_bank1(3, set.reg3);
    write_bank1(4, set.reg4);
    write_bank1(5, set.reg5);
    for (u8 reg = set.zeroed_from; reg <= set.zeroed_to; reg++)
        write_bank1(reg, zero);
    write_bank1(12, BANK1_REG12);
    write_bank1(13, BANK1_REG13);
    if (set.reg14)
        write_bank1(14, BANK1_REG14);
    // The toggle word is reg4 with bits 1 and 2 of its first byte set, such as D9 becoming DF.
    // Writing reg4 again afterwards drops them, so these two writes must stay last and in this
    // order.
    write_bank1(4, set.toggle);
    write_bank1(4, set.reg4);
}

void say(const char *prefix, const char *message)
{
    if (prefix)
        tfp_printf("%s%s", prefix, message);
}

}  // namespace

// Sends nothing to the chip; it sets the driver's RF_SETUP copy and turns on whitening in the
// XN297 layer.
void NRF24L01_Initialize()
{
    rf_setup = RF_SETUP_START;
    XN297_SetScrambledMode(1);
}

// The result is STATUS as shifted out during the command byte, so it shows the state before this
// write. Register 0x05 goes out as command 0x25.
u8 NRF24L01_WriteReg(u8 reg, u8 data)
{
    return write_command(NRF24L01_W_REGISTER | (reg & NRF24L01_REGISTER_MASK), &data, 1);
}

u8 NRF24L01_WriteRegisterMulti(u8 reg, const u8 *data, u8 length)
{
    return write_command(NRF24L01_W_REGISTER | (reg & NRF24L01_REGISTER_MASK), data, length);
}

// Returns the register's value and discards STATUS, whereas the multi-byte read returns STATUS and
// puts the values in the buffer.
u8 NRF24L01_ReadReg(u8 reg)
{
    u8 data = 0;
    read_command(NRF24L01_R_REGISTER | (reg & NRF24L01_REGISTER_MASK), &data, 1);
    return data;
}

u8 NRF24L01_ReadRegisterMulti(u8 reg, u8 *data, u8 length)
{
    return read_command(NRF24L01_R_REGISTER | (reg & NRF24L01_REGISTER_MASK), data, length);
}

// A length of 40 sends the first 32 bytes; the rest are dropped without notice.
u8 NRF24L01_WritePayload(u8 *data, u8 length)
{
    return write_command(NRF24L01_A0_TX_PAYLOAD, data, payload_length(length));
}

u8 NRF24L01_ReadPayload(u8 *data, u8 length)
{
    return read_command(NRF24L01_61_RX_PAYLOAD, data, payload_length(length));
}

u8 NRF24L01_FlushTx() { return strobe(NRF24L01_E1_FLUSH_TX); }
u8 NRF24L01_FlushRx() { return strobe(NRF24L01_E2_FLUSH_RX); }
u8 NRF24L01_GetStatus() { return strobe(NRF24L01_FF_NOP); }

u8 NRF24L01_GetDynamicPayloadSize()
{
    u8 width = 0;
    read_command(NRF24L01_60_R_RX_PL_WID, &width, 1);
    if (width > NRF24L01_MAX_PAYLOAD) {
        // The chip's own advice for a corrupt width: drop the packet.
        NRF24L01_FlushRx();
        // A packet of width 0 gives the same answer, so a caller cannot tell the two apart.
        return 0;
    }
    return width;
}

// The command toggles: sending the bank code a second time switches a BK2421 back, which
// NRF24L01_DetectBK2421 relies on.
u8 NRF24L01_Activate(u8 code)
{
    return write_command(NRF24L01_50_ACTIVATE, &code, 1);
}

u8 NRF24L01_SetBitrate(u8 bitrate)
{
    // From 0x0F, NRF24L01_BR_250K keeps 0x07 and adds bit 5, giving 0x27; NRF24L01_BR_1M adds
    // neither bit and gives 0x07.
    rf_setup = static_cast<u8>((rf_setup & RF_SETUP_RATE_BITS) | ((bitrate & 2) ? RATE_LOW : 0) |
                               ((bitrate & 1) ? RATE_HIGH : 0));
    return NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, rf_setup);
}

u8 NRF24L01_PowerBits(int power)
{
    return power >= 0 && power < static_cast<int>(rf_pwr.size()) ? rf_pwr[static_cast<unsigned>(power)]
                                                                  : rf_pwr[0];
}

u8 NRF24L01_SetPower(u8 power)
{
    // Level 5 maps to RF_PWR 2, so 0x0F becomes 0x09 | 0x04 = 0x0D. The table stops at 3, so the
    // shifted value stays within its two bits.
    rf_setup = static_cast<u8>((rf_setup & RF_SETUP_POWER_BITS) |
                               (NRF24L01_PowerBits(power) << NRF24L01_06_RF_PWR));
    return NRF24L01_WriteReg(NRF24L01_06_RF_SETUP, rf_setup);
}

u8 NRF24L01_RfSetup() { return rf_setup; }

void NRF24L01_SetTxRxMode(enum TXRX_State mode)
{
    if (mode == TX_EN || mode == RX_EN) {
        // Chip enable stays low while CONFIG changes and the radio settles, and rises only once
        // the new mode is in place.
        ce_lo();
        NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR_IRQS);
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, mode == TX_EN ? CONFIG_TX : CONFIG_RX);
        _usleep(MODE_SETTLE_US);
        ce_hi();
    } else {
        // Any mode other than TX_EN and RX_EN ends here, powered down with chip enable low.
        NRF24L01_WriteReg(NRF24L01_00_CONFIG, CONFIG_OFF);
        ce_lo();
    }
}

void NRF24L01_ResetState()
{
    rf_setup = RF_SETUP_START;
}

// The RF_SETUP copy is left as it is; NRF24L01_ResetState restores that.
int NRF24L01_Reset()
{
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_GetStatus();
    NRF24L01_ReadReg(NRF24L01_07_STATUS);
    NRF24L01_SetTxRxMode(TXRX_OFF);
    // A chip keeps what it is told; an empty socket reads the bus's idle level.
    return NRF24L01_ReadReg(NRF24L01_00_CONFIG) == CONFIG_OFF ? 1 : 0;
}

int NRF24L01_DetectBK2421(int set, const char *prefix)
{
    NRF24L01_Activate(NRF24L01_ACTIVATE_BANK);
    say(prefix, "Trying to switch banks\n");
    // Bit 7 of STATUS reads 0 on an nRF24L01, so a 1 shows that the bank switch took effect.
    const bool bk2421 = NRF24L01_ReadReg(NRF24L01_07_STATUS) & (1 << NRF24L01_07_BANK);
    if (bk2421) {
        say(prefix, "BK2421 detected\n");
        // Sets count from 1, so set 3 is bank1_sets[2]. A number outside 1 to 8 only detects and
        // writes nothing.
        if (set >= 1 && set <= static_cast<int>(bank1_sets.size()))
            write_bank1_set(bank1_sets[static_cast<unsigned>(set - 1)]);
    } else {
        say(prefix, "nRF24L01 detected\n");
    }
    // Without this second toggle a BK2421 would stay in bank 1, and later register accesses would
    // go there.
    NRF24L01_Activate(NRF24L01_ACTIVATE_BANK);
    return bk2421 ? 1 : 0;
}
