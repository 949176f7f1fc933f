// CYRF6936 transceiver driver: register access over the shared SPI bus,
// packet buffers, power, and the quiet-channel scan.
#pragma once

#include "common.h"
#include "protocol/interface.h"

// Datasheet register names, address in the name.
enum CYRF_Register : u8 {
    CYRF_00_CHANNEL = 0x00,
    CYRF_01_TX_LENGTH = 0x01,
    CYRF_02_TX_CTRL = 0x02,
    CYRF_03_TX_CFG = 0x03,
    CYRF_04_TX_IRQ_STATUS = 0x04,
    CYRF_05_RX_CTRL = 0x05,
    CYRF_06_RX_CFG = 0x06,
    CYRF_07_RX_IRQ_STATUS = 0x07,
    CYRF_08_RX_STATUS = 0x08,
    CYRF_09_RX_COUNT = 0x09,
    CYRF_0A_RX_LENGTH = 0x0A,
    CYRF_0B_PWR_CTRL = 0x0B,
    CYRF_0C_XTAL_CTRL = 0x0C,
    CYRF_0D_IO_CFG = 0x0D,
    CYRF_0E_GPIO_CTRL = 0x0E,
    CYRF_0F_XACT_CFG = 0x0F,
    CYRF_10_FRAMING_CFG = 0x10,
    CYRF_11_DATA32_THOLD = 0x11,
    CYRF_12_DATA64_THOLD = 0x12,
    CYRF_13_RSSI = 0x13,
    CYRF_14_EOP_CTRL = 0x14,
    CYRF_15_CRC_SEED_LSB = 0x15,
    CYRF_16_CRC_SEED_MSB = 0x16,
    CYRF_17_TX_CRC_LSB = 0x17,
    CYRF_18_TX_CRC_MSB = 0x18,
    CYRF_19_RX_CRC_LSB = 0x19,
    CYRF_1A_RX_CRC_MSB = 0x1A,
    CYRF_1B_TX_OFFSET_LSB = 0x1B,
    CYRF_1C_TX_OFFSET_MSB = 0x1C,
    CYRF_1D_MODE_OVERRIDE = 0x1D,
    CYRF_1E_RX_OVERRIDE = 0x1E,
    CYRF_1F_TX_OVERRIDE = 0x1F,
    CYRF_20_TX_BUFFER = 0x20,
    CYRF_21_RX_BUFFER = 0x21,
    CYRF_22_SOP_CODE = 0x22,
    CYRF_23_DATA_CODE = 0x23,
    CYRF_24_PREAMBLE = 0x24,
    CYRF_25_MFG_ID = 0x25,
    CYRF_26_XTAL_CFG = 0x26,
    CYRF_27_CLK_OFFSET = 0x27,
    CYRF_28_CLK_EN = 0x28,
    CYRF_29_RX_ABORT = 0x29,
    CYRF_32_AUTO_CAL_TIME = 0x32,
    CYRF_35_AUTOCAL_OFFSET = 0x35,
    CYRF_39_ANALOG_CTRL = 0x39,
};

// The chip's transmit and receive buffers hold 16 bytes each.
inline constexpr u8 CYRF_BUFFER_SIZE = 16;
// Channels the quiet-channel scan measures (2400...2479 MHz).
inline constexpr int CYRF_SCAN_CHANNELS = 80;

void CYRF_WriteRegister(u8 address, u8 data);
u8 CYRF_ReadRegister(u8 address);
// Several bytes to or from one address in one transaction (buffers, codes).
void CYRF_WriteRegisterMulti(u8 address, const u8 *data, u8 length);
void CYRF_ReadRegisterMulti(u8 address, u8 *data, u8 length);

// CYRF_Reset() is the platform's (target.h).

// Six id bytes: the MCU serial number when Transmitter.txid is set, else the
// chip's manufacturing id.
void CYRF_GetMfgData(u8 *data);
void CYRF_SetTxRxMode(enum TXRX_State mode);
void CYRF_ConfigRFChannel(u8 ch);  // 1 MHz steps above 2400 MHz
void CYRF_SetPower(u8 power);      // a TxPower level
void CYRF_ConfigCRCSeed(u16 crc);
void CYRF_ConfigSOPCode(const u8 *sopcodes);  // 8 bytes
void CYRF_ConfigDataCode(const u8 *datacodes, u8 len);  // 8 or 16 bytes
void CYRF_WritePreamble(u32 preamble);  // 3 bytes, least significant first
void CYRF_StartReceive();
void CYRF_ReadDataPacketLen(u8 *dpbuffer, u8 length);
// Reads RX_COUNT and that many bytes of the receive buffer, at most `size`
// (the caller's buffer); returns the number of bytes stored.
u8 CYRF_ReadDataPacketCounted(u8 *dpbuffer, u8 size);
void CYRF_WriteDataPacketLen(const u8 *dpbuffer, u8 len);
// Reads TX_IRQ_STATUS until it shows the transmission done, at most `polls`
// times (a chip that never finishes is given up on); the last status read.
u8 CYRF_PollTxDone(int polls);
// After a receive window: true when a packet arrived whole and free of
// errors (RX_IRQ_STATUS, read again when the first read shows it complete);
// its status is then cleared and the packet waits in the receive buffer.
bool CYRF_PacketReceived();
void CYRF_WriteDataPacket(const u8 *dpbuffer);  // 16 bytes
u8 CYRF_ReadRSSI(u32 dodummyread);
// Picks `len` quiet channels in min...max-1 (min >= 4, max <= 80), each at
// least `minspace` from the others. Takes over 21 ms: initialisation only.
void CYRF_FindBestChannels(u8 *channels, u8 len, u8 minspace, u8 min, u8 max);
