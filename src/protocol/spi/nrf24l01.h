// Nordic NRF24L01 (and the register-compatible BK2421): register names,
// commands and the driver of the NRF24L01 modules. The XN297 on-air format
// is layered on top in xn297.h.
#pragma once

#include "common.h"
#include "protocol/interface.h"
#include "protocol/spi/xn297.h"

enum NRF24L01Registers : u8 {
    NRF24L01_00_CONFIG = 0x00,
    NRF24L01_01_EN_AA = 0x01,
    NRF24L01_02_EN_RXADDR = 0x02,
    NRF24L01_03_SETUP_AW = 0x03,
    NRF24L01_04_SETUP_RETR = 0x04,
    NRF24L01_05_RF_CH = 0x05,
    NRF24L01_06_RF_SETUP = 0x06,
    NRF24L01_07_STATUS = 0x07,
    NRF24L01_08_OBSERVE_TX = 0x08,
    NRF24L01_09_CD = 0x09,
    NRF24L01_0A_RX_ADDR_P0 = 0x0A,
    NRF24L01_0B_RX_ADDR_P1 = 0x0B,
    NRF24L01_0C_RX_ADDR_P2 = 0x0C,
    NRF24L01_0D_RX_ADDR_P3 = 0x0D,
    NRF24L01_0E_RX_ADDR_P4 = 0x0E,
    NRF24L01_0F_RX_ADDR_P5 = 0x0F,
    NRF24L01_10_TX_ADDR = 0x10,
    NRF24L01_11_RX_PW_P0 = 0x11,
    NRF24L01_12_RX_PW_P1 = 0x12,
    NRF24L01_13_RX_PW_P2 = 0x13,
    NRF24L01_14_RX_PW_P3 = 0x14,
    NRF24L01_15_RX_PW_P4 = 0x15,
    NRF24L01_16_RX_PW_P5 = 0x16,
    NRF24L01_17_FIFO_STATUS = 0x17,
    NRF24L01_1C_DYNPD = 0x1C,
    NRF24L01_1D_FEATURE = 0x1D,
};

// Command bytes. W_REGISTER/R_REGISTER carry the register in their low bits.
enum NRF24L01Commands : u8 {
    NRF24L01_R_REGISTER = 0x00,
    NRF24L01_W_REGISTER = 0x20,
    NRF24L01_50_ACTIVATE = 0x50,
    NRF24L01_60_R_RX_PL_WID = 0x60,
    NRF24L01_61_RX_PAYLOAD = 0x61,
    NRF24L01_A0_TX_PAYLOAD = 0xA0,
    NRF24L01_A8_W_ACK_PAYLOAD0 = 0xA8,
    NRF24L01_A9_W_ACK_PAYLOAD1 = 0xA9,
    NRF24L01_AA_W_ACK_PAYLOAD2 = 0xAA,
    NRF24L01_AB_W_ACK_PAYLOAD3 = 0xAB,
    NRF24L01_AC_W_ACK_PAYLOAD4 = 0xAC,
    NRF24L01_AD_W_ACK_PAYLOAD5 = 0xAD,
    NRF24L01_B0_TX_PYLD_NOACK = 0xB0,
    NRF24L01_E1_FLUSH_TX = 0xE1,
    NRF24L01_E2_FLUSH_RX = 0xE2,
    NRF24L01_E3_REUSE_TX_PL = 0xE3,
    NRF24L01_FF_NOP = 0xFF,
};
inline constexpr u8 NRF24L01_REGISTER_MASK = 0x1F;

// Bit numbers within the registers.
enum NRF24L01Bits : u8 {
    // CONFIG
    NRF24L01_00_MASK_RX_DR = 6,
    NRF24L01_00_MASK_TX_DS = 5,
    NRF24L01_00_MASK_MAX_RT = 4,
    NRF24L01_00_EN_CRC = 3,
    NRF24L01_00_CRCO = 2,
    NRF24L01_00_PWR_UP = 1,
    NRF24L01_00_PRIM_RX = 0,
    // EN_AA
    NRF24L01_01_ENAA_P5 = 5,
    NRF24L01_01_ENAA_P4 = 4,
    NRF24L01_01_ENAA_P3 = 3,
    NRF24L01_01_ENAA_P2 = 2,
    NRF24L01_01_ENAA_P1 = 1,
    NRF24L01_01_ENAA_P0 = 0,
    // EN_RXADDR
    NRF24L01_02_ERX_P5 = 5,
    NRF24L01_02_ERX_P4 = 4,
    NRF24L01_02_ERX_P3 = 3,
    NRF24L01_02_ERX_P2 = 2,
    NRF24L01_02_ERX_P1 = 1,
    NRF24L01_02_ERX_P0 = 0,
    // RF_SETUP
    NRF24L01_06_CONT_WAVE = 7,
    NRF24L01_06_RF_DR_LOW = 5,
    NRF24L01_06_PLL_LOCK = 4,
    NRF24L01_06_RF_DR_HIGH = 3,
    NRF24L01_06_RF_PWR = 1,  // two bits, 1 and 2
    NRF24L01_06_LNA_HCURR = 0,
    // STATUS (bit 7 on a BK2421: register bank 1 selected)
    NRF24L01_07_BANK = 7,
    NRF24L01_07_RX_DR = 6,
    NRF24L01_07_TX_DS = 5,
    NRF24L01_07_MAX_RT = 4,
    NRF24L01_07_RX_P_NO = 1,  // three bits, 1...3
    NRF24L01_07_TX_FULL = 0,
    // FIFO_STATUS
    NRF24L01_17_TX_REUSE = 6,
    NRF24L01_17_TX_FULL = 5,
    NRF24L01_17_TX_EMPTY = 4,
    NRF24L01_17_RX_FULL = 1,
    NRF24L01_17_RX_EMPTY = 0,
    // DYNPD
    NRF24L01_1C_DPL_P5 = 5,
    NRF24L01_1C_DPL_P4 = 4,
    NRF24L01_1C_DPL_P3 = 3,
    NRF24L01_1C_DPL_P2 = 2,
    NRF24L01_1C_DPL_P1 = 1,
    NRF24L01_1C_DPL_P0 = 0,
    // FEATURE
    NRF24L01_1D_EN_DPL = 2,
    NRF24L01_1D_EN_ACK_PAY = 1,
    NRF24L01_1D_EN_DYN_ACK = 0,
};

// Air data rates (NRF24L01_SetBitrate).
enum NRF24L01Bitrate : u8 {
    NRF24L01_BR_1M = 0,
    NRF24L01_BR_2M = 1,
    NRF24L01_BR_250K = 2,
    NRF24L01_BR_RSVD = 3,
};

// The chip's FIFO entries and payloads are at most 32 bytes.
inline constexpr int NRF24L01_MAX_PAYLOAD = 32;
// ACTIVATE codes: the feature registers; on a BK2421 the register bank.
inline constexpr u8 NRF24L01_ACTIVATE_FEATURES = 0x73;
inline constexpr u8 NRF24L01_ACTIVATE_BANK = 0x53;

void NRF24L01_Initialize();
u8 NRF24L01_WriteReg(u8 reg, u8 data);
u8 NRF24L01_WriteRegisterMulti(u8 reg, const u8 *data, u8 length);
u8 NRF24L01_ReadReg(u8 reg);
u8 NRF24L01_ReadRegisterMulti(u8 reg, u8 *data, u8 length);
// At most NRF24L01_MAX_PAYLOAD bytes go to (or come from) the FIFO.
u8 NRF24L01_WritePayload(u8 *data, u8 length);
u8 NRF24L01_ReadPayload(u8 *data, u8 length);
u8 NRF24L01_FlushTx();
u8 NRF24L01_FlushRx();
u8 NRF24L01_GetStatus();
// The received payload width; a width above NRF24L01_MAX_PAYLOAD (a corrupt
// packet) flushes the RX FIFO and answers 0.
u8 NRF24L01_GetDynamicPayloadSize();
u8 NRF24L01_Activate(u8 code);
u8 NRF24L01_SetBitrate(u8 bitrate);
// A TxPower level; levels outside 0...7 give the lowest RF_PWR.
u8 NRF24L01_SetPower(u8 power);
// RF_PWR (0...3) for a TxPower level.
u8 NRF24L01_PowerBits(int power);
void NRF24L01_SetTxRxMode(enum TXRX_State mode);
// Flushes, powers down; 1 when the chip then reads back as powered down.
int NRF24L01_Reset();
// The driver's copy of RF_SETUP as at power-on; nothing is sent.
void NRF24L01_ResetState();
// The driver's copy of RF_SETUP.
u8 NRF24L01_RfSetup();

// BK2421 detection after a module's own register set-up: switch to bank 1,
// and when STATUS shows a BK2421 write bank-1 set `set` (1...8), then back to
// bank 0. `prefix` starts each console line ("" for none); null prints nothing.
// Returns 1 for a BK2421, 0 for an NRF24L01.
int NRF24L01_DetectBK2421(int set, const char *prefix);
