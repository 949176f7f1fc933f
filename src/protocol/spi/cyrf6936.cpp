// CYRF6936 driver. A write sends the address with bit 7 set, then the data;
// a read sends the address and clocks the data in with dummy 0 bytes.
#include "protocol/spi/cyrf6936.h"

#include <algorithm>
#include <array>

#include "config/tx.h"
#include "protocol/spi/spi_frame.h"
#include "target.h"

namespace {

constexpr u8 WRITE_BIT = 0x80;

constexpr u8 TX_CTRL_CLEAR = 0x40;
constexpr u8 TX_GO = 0x80;
constexpr u8 RX_GO = 0x80;
constexpr u8 MFG_ID_ENABLE = 0xFF;
constexpr u8 RSSI_SOP = 0x80;  // reading taken at a SOP: not the channel's level
constexpr u8 RSSI_LEVEL = 0x1F;
constexpr u8 TX_CFG_PA = 0x07;
constexpr u8 TX_IRQ_DONE = 0x02;
constexpr u8 RX_IRQ_COMPLETE = 0x02;
constexpr u8 RX_IRQ_ERROR = 0x01;
constexpr u8 RX_IRQ_MASK = 0x07;
constexpr u8 RX_IRQ_CLEAR = 0x80;
constexpr int MFG_ID_LEN = 6;

// Lowest and highest end (exclusive) of the channels the scan may choose.
constexpr u8 SCAN_MIN = 4;
constexpr u8 SCAN_END = CYRF_SCAN_CHANNELS;
constexpr u8 TAKEN = 255;

// XACT_CFG per TXRX_State: force the end of any transaction (0x20), then
// idle, TX synthesizer or RX synthesizer as the end state.
constexpr std::array<u8, 3> xact_cfg = {0x24, 0x28, 0x2C};
// GPIO_CTRL for the RF switch of the usual wiring and of the BUYCHINA
// module, which has the two switch lines the other way round.
constexpr std::array<u8, 3> gpio_normal = {0x00, 0x80, 0x20};
constexpr std::array<u8, 3> gpio_buychina = {0x00, 0x20, 0x80};

// Variants behind the multi-module switch, from the high byte of the pin.
constexpr u8 VARIANT_AWA24S = 1;
constexpr u8 VARIANT_BUYCHINA = 2;

unsigned mode_index(enum TXRX_State mode)
{
    return mode == TX_EN || mode == RX_EN ? static_cast<unsigned>(mode) : 0u;
}

u8 module_variant()
{
    const mcu_pin &pin = Transmitter.module_enable[CYRF6936];
    return pin.port == PORT_RAW ? static_cast<u8>(pin.pin >> 8) : 0;
}

// The AWA24S module switches its PA/LNA through IO_CFG and the switch's
// upper pin.
void awa24s_switch(bool tx)
{
    CYRF_WriteRegister(CYRF_0D_IO_CFG, tx ? 0x40 : 0x00);
    if (tx)
        SPI_ConfigSwitch(0x8F, 0x8E);
    else
        SPI_ConfigSwitch(0x0F, 0x0E);
}

void measure_levels(std::array<u8, CYRF_SCAN_CHANNELS> &level)
{
    for (unsigned i = 0; i < level.size(); i++) {
        CYRF_ConfigRFChannel(static_cast<u8>(i));
        _usleep(270);
        if (!(CYRF_ReadRegister(CYRF_05_RX_CTRL) & RX_GO)) {
            CYRF_StartReceive();
            _usleep(10);
            CYRF_ReadRegister(CYRF_13_RSSI);
            _usleep(15);
        }
        level[i] = CYRF_ReadRegister(CYRF_13_RSSI) & RSSI_LEVEL;
    }
}

// The quietest channel in min...end-1; the lowest number wins a tie.
u8 quietest(const std::array<u8, CYRF_SCAN_CHANNELS> &level, u8 min, u8 end)
{
    u8 best = min;
    for (u8 j = min; j < end; j++) {
        if (level[j] < level[best])
            best = j;
    }
    return best;
}

void mark_taken(std::array<u8, CYRF_SCAN_CHANNELS> &level, int ch, int minspace)
{
    int from = std::max(ch - minspace, 0);
    int to = std::min(ch + minspace, static_cast<int>(level.size()));
    for (int j = from; j < to; j++)
        level[static_cast<unsigned>(j)] = TAKEN;
}

}  // namespace

void CYRF_WriteRegister(u8 address, u8 data)
{
    CYRF_WriteRegisterMulti(address, &data, 1);
}

u8 CYRF_ReadRegister(u8 address)
{
    u8 data = 0;
    CYRF_ReadRegisterMulti(address, &data, 1);
    return data;
}

void CYRF_WriteRegisterMulti(u8 address, const u8 *data, u8 length)
{
    SPIFRAME_Write(CYRF6936, WRITE_BIT | address, data, length);
}

void CYRF_ReadRegisterMulti(u8 address, u8 *data, u8 length)
{
    SPIFRAME_Read(CYRF6936, address, data, length, 0);
}

void CYRF_GetMfgData(u8 *data)
{
    if (Transmitter.txid) {
        MCU_SerialNumber(data, MFG_ID_LEN);
        return;
    }
    CYRF_WriteRegister(CYRF_25_MFG_ID, MFG_ID_ENABLE);
    CYRF_ReadRegisterMulti(CYRF_25_MFG_ID, data, MFG_ID_LEN);
    CYRF_WriteRegister(CYRF_25_MFG_ID, 0x00);
}

void CYRF_SetTxRxMode(enum TXRX_State mode)
{
    unsigned m = mode_index(mode);
    CYRF_WriteRegister(CYRF_0F_XACT_CFG, xact_cfg[m]);
    switch (module_variant()) {
    case VARIANT_AWA24S:
        awa24s_switch(m == TX_EN);
        break;
    case VARIANT_BUYCHINA:
        CYRF_WriteRegister(CYRF_0E_GPIO_CTRL, gpio_buychina[m]);
        break;
    default:
        CYRF_WriteRegister(CYRF_0E_GPIO_CTRL, gpio_normal[m]);
        break;
    }
}

void CYRF_ConfigRFChannel(u8 ch)
{
    CYRF_WriteRegister(CYRF_00_CHANNEL, ch);
}

void CYRF_SetPower(u8 power)
{
    u8 cfg = CYRF_ReadRegister(CYRF_03_TX_CFG);
    CYRF_WriteRegister(CYRF_03_TX_CFG, static_cast<u8>((cfg & ~TX_CFG_PA) | (power & TX_CFG_PA)));
}

void CYRF_ConfigCRCSeed(u16 crc)
{
    CYRF_WriteRegister(CYRF_15_CRC_SEED_LSB, static_cast<u8>(crc));
    CYRF_WriteRegister(CYRF_16_CRC_SEED_MSB, static_cast<u8>(crc >> 8));
}

void CYRF_ConfigSOPCode(const u8 *sopcodes)
{
    CYRF_WriteRegisterMulti(CYRF_22_SOP_CODE, sopcodes, 8);
}

void CYRF_ConfigDataCode(const u8 *datacodes, u8 len)
{
    CYRF_WriteRegisterMulti(CYRF_23_DATA_CODE, datacodes, len);
}

void CYRF_WritePreamble(u32 preamble)
{
    const u8 bytes[3] = {static_cast<u8>(preamble), static_cast<u8>(preamble >> 8),
                         static_cast<u8>(preamble >> 16)};
    CYRF_WriteRegisterMulti(CYRF_24_PREAMBLE, bytes, 3);
}

void CYRF_StartReceive()
{
    CYRF_WriteRegister(CYRF_05_RX_CTRL, RX_GO);
}

void CYRF_ReadDataPacketLen(u8 *dpbuffer, u8 length)
{
    CYRF_ReadRegisterMulti(CYRF_21_RX_BUFFER, dpbuffer, length);
}

u8 CYRF_ReadDataPacketCounted(u8 *dpbuffer, u8 size)
{
    u8 count = std::min(CYRF_ReadRegister(CYRF_09_RX_COUNT), size);
    CYRF_ReadDataPacketLen(dpbuffer, count);
    return count;
}

void CYRF_WriteDataPacketLen(const u8 *dpbuffer, u8 len)
{
    CYRF_WriteRegister(CYRF_01_TX_LENGTH, len);
    CYRF_WriteRegister(CYRF_02_TX_CTRL, TX_CTRL_CLEAR);
    CYRF_WriteRegisterMulti(CYRF_20_TX_BUFFER, dpbuffer, len);
    CYRF_WriteRegister(CYRF_02_TX_CTRL, TX_GO);
}

u8 CYRF_PollTxDone(int polls)
{
    u8 status = 0;
    for (int i = 0; i < polls; i++) {
        status = CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS);
        if (status & TX_IRQ_DONE)
            break;
    }
    return status;
}

bool CYRF_PacketReceived()
{
    u8 status = CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    if ((status & (RX_IRQ_COMPLETE | RX_IRQ_ERROR)) == RX_IRQ_COMPLETE)
        status |= CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS);
    if ((status & RX_IRQ_MASK) != RX_IRQ_COMPLETE)
        return false;
    CYRF_WriteRegister(CYRF_07_RX_IRQ_STATUS, RX_IRQ_CLEAR);
    return true;
}

void CYRF_WriteDataPacket(const u8 *dpbuffer)
{
    CYRF_WriteDataPacketLen(dpbuffer, CYRF_BUFFER_SIZE);
}

u8 CYRF_ReadRSSI(u32 dodummyread)
{
    if (dodummyread)
        CYRF_ReadRegister(CYRF_13_RSSI);
    u8 rssi = CYRF_ReadRegister(CYRF_13_RSSI);
    if (rssi & RSSI_SOP)
        rssi = CYRF_ReadRegister(CYRF_13_RSSI);
    return rssi & RSSI_LEVEL;
}

void CYRF_FindBestChannels(u8 *channels, u8 len, u8 minspace, u8 min, u8 max)
{
    // A range starting at or above the band's end would index past the
    // measured levels; it yields the band's last channel instead.
    min = std::clamp(min, SCAN_MIN, static_cast<u8>(SCAN_END - 1));
    max = std::min(max, SCAN_END);
    std::fill(channels, channels + len, 0);

    CYRF_ConfigCRCSeed(0);
    CYRF_SetTxRxMode(RX_EN);
    _usleep(1000);

    std::array<u8, CYRF_SCAN_CHANNELS> level{};
    measure_levels(level);
    for (u8 k = 0; k < len; k++) {
        channels[k] = quietest(level, min, max);
        mark_taken(level, channels[k], minspace);
    }
    CYRF_SetTxRxMode(TX_EN);
}
