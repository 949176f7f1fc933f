// The emulated transceivers without a reply script, through their drivers:
// a transmission ends after its time on the air and sets the chip's done
// bits, a receive window hears nothing, the band is quiet, calibrations end
// at once. Times move on the virtual clock in microseconds.
#include <gtest/gtest.h>

#include <array>

#include "config/tx.h"
#include "protocol/interface.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/nrf24l01.h"
#include "spi_harness.h"
#include "target/common/emu/chips.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr std::array<u8, 16> PKT = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class Chips : public SpiDriver {
protected:
    // Microseconds from the last mark.
    void mark() { t0 = HEADLESS_NowUs(); }
    void at(u64 us) { HEADLESS_AdvanceToUs(t0 + us); }
    // The CC2500's status byte, as a read's header byte clocks it out.
    static u8 transfer_status()
    {
        PROTO_CS_LO(CC2500);
        u8 status = PROTOSPI_xfer(0x80 | CC2500_SNOP);
        PROTO_CS_HI(CC2500);
        return status;
    }
    u64 t0 = 0;
};

// ---- CYRF6936 ------------------------------------------------------------------

struct CyrfAirCase {
    const char *mode;
    u8 tx_cfg;
    u64 airtime_us;  // (16 + 2) bytes at the mode's rate
};

TEST_F(Chips, CyrfTransmissionSetsTxcAfterItsAirtimeAndClearsTxGo)
{
    const CyrfAirCase cases[] = {
        {"GFSK", 0x05, 18 * 8},
        {"8DR, 32-chip codes", 0x0F, 18 * 32},
        {"8DR, 64-chip codes", 0x2D, 18 * 64},
        {"SDR, 64-chip codes", 0x3F, 18 * 512},
    };
    for (const CyrfAirCase &c : cases) {
        SCOPED_TRACE(c.mode);
        CYRF_Reset();
        CYRF_WriteRegister(CYRF_03_TX_CFG, c.tx_cfg);
        mark();
        CYRF_WriteDataPacket(PKT.data());
        EXPECT_EQ(CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS), 0x00);
        EXPECT_TRUE(CYRF_ReadRegister(CYRF_02_TX_CTRL) & 0x80) << "TX GO while on the air";
        at(c.airtime_us * 9 / 10);
        EXPECT_EQ(CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS), 0x00);
        at(c.airtime_us + 100);  // and the bytes clocked meanwhile, 1 us each
        EXPECT_EQ(CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS), 0x02);
        EXPECT_FALSE(CYRF_ReadRegister(CYRF_02_TX_CTRL) & 0x80);
        // The next transmission clears TXC until it is done.
        CYRF_WriteDataPacket(PKT.data());
        EXPECT_EQ(CYRF_ReadRegister(CYRF_04_TX_IRQ_STATUS), 0x00);
    }
}

TEST_F(Chips, CyrfReceiveWindowHearsNothingUntilForcedToEnd)
{
    CYRF_Reset();
    CYRF_SetTxRxMode(RX_EN);
    CYRF_StartReceive();
    mark();
    at(5000);
    EXPECT_TRUE(CYRF_ReadRegister(CYRF_05_RX_CTRL) & 0x80) << "still listening";
    EXPECT_EQ(CYRF_ReadRegister(CYRF_07_RX_IRQ_STATUS), 0x00);
    EXPECT_EQ(CYRF_ReadRegister(CYRF_09_RX_COUNT), 0);
    u8 buf[16];
    EXPECT_EQ(CYRF_ReadDataPacketCounted(buf, sizeof buf), 0);
    // Forced end: the bit clears at once, and so does RX GO.
    CYRF_WriteRegister(CYRF_0F_XACT_CFG, 0x24 | 0x20);
    EXPECT_EQ(CYRF_ReadRegister(CYRF_0F_XACT_CFG) & 0x20, 0);
    EXPECT_FALSE(CYRF_ReadRegister(CYRF_05_RX_CTRL) & 0x80);
}

TEST_F(Chips, CyrfIdResetAndQuietBand)
{
    Transmitter.txid = 0;
    CYRF_Reset();
    u8 mfg[6] = {};
    CYRF_GetMfgData(mfg);
    EXPECT_EQ(Bytes(mfg, mfg + 6), Bytes(CHIP_CYRF_MFG_ID, CHIP_CYRF_MFG_ID + 6));
    // A register back at its reset value after the reset bit.
    CYRF_WriteRegister(CYRF_10_FRAMING_CFG, 0x4A);
    EXPECT_EQ(CYRF_ReadRegister(CYRF_10_FRAMING_CFG), 0x4A);
    CYRF_WriteRegister(CYRF_1D_MODE_OVERRIDE, 0x01);
    EXPECT_EQ(CYRF_ReadRegister(CYRF_10_FRAMING_CFG), 0xA5);
    // Every channel equally quiet: the scan keeps the lowest that fit.
    EXPECT_EQ(CYRF_ReadRSSI(1), CHIP_CYRF_QUIET_RSSI);
    u8 channels[3];
    CYRF_FindBestChannels(channels, 3, 4, 4, 80);
    EXPECT_EQ(Bytes(channels, channels + 3), (Bytes{4, 8, 12}));
}

// ---- A7105 ------------------------------------------------------------------------

TEST_F(Chips, A7105TransmissionClearsTrerAfterItsAirtime)
{
    A7105_Reset();
    mark();
    A7105_WriteData(PKT.data(), 16, 0x42);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & 0x03, 0x03) << "TRER and TRSR while sending";
    const u64 airtime = (16 + 10) * 16;
    at(airtime * 9 / 10);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & 0x01, 0x01);
    at(airtime + 100);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & 0x01, 0x00);
    // Listening: TRER stays, nothing ever comes.
    A7105_Strobe(A7105_RX);
    at(airtime + 20000);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & 0x03, 0x01);
    A7105_Strobe(A7105_STANDBY);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE) & 0x01, 0x00);
}

TEST_F(Chips, A7105CalibrationsEndAtOnceWithoutFailFlags)
{
    A7105_Reset();
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0x9E);
    A7105_WriteReg(A7105_02_CALC, 0x01);
    EXPECT_EQ(A7105_ReadReg(A7105_02_CALC), 0x00);
    EXPECT_EQ(A7105_ReadReg(A7105_22_IF_CALIB_I) & A7105_MASK_FBCF, 0);
    A7105_WriteReg(A7105_02_CALC, 0x02);
    EXPECT_EQ(A7105_ReadReg(A7105_02_CALC), 0x00);
    EXPECT_EQ(A7105_ReadReg(A7105_25_VCO_SBCAL_I) & A7105_MASK_VBCF, 0);
    // A write to MODE resets the chip.
    A7105_WriteReg(A7105_10_PLL_II, 0x12);
    A7105_WriteReg(A7105_00_MODE, 0x00);
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0x9E);
}

// ---- CC2500 ------------------------------------------------------------------------

constexpr u8 MARC_IDLE = 0x01;
constexpr u8 MARC_RX = 0x0D;
constexpr u8 MARC_TX = 0x13;
constexpr u8 MARC_FSTXON = 0x12;

TEST_F(Chips, Cc2500SendsTheFifoAtItsDataRateThenGoesToTheTxoffState)
{
    struct Case {
        u8 mcsm1;
        u8 after;
    };
    for (const Case &c : {Case{0x30, MARC_IDLE}, Case{0x31, MARC_FSTXON}, Case{0x33, MARC_RX}}) {
        SCOPED_TRACE(c.mcsm1);
        CC2500_Reset();
        CC2500_WriteReg(CC2500_17_MCSM1, c.mcsm1);
        // 250 kbit/s: DRATE_E 13, DRATE_M 59; 4 preamble bytes, CRC on.
        CC2500_WriteReg(CC2500_10_MDMCFG4, 0x8D);
        CC2500_WriteReg(CC2500_11_MDMCFG3, 0x3B);
        mark();
        CC2500_WriteData(const_cast<u8 *>(PKT.data()), 16);
        EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), MARC_TX);
        EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 16);
        const u64 airtime = (16 + 4 + 2 + 2) * 32;  // 32 us a byte
        at(airtime * 9 / 10);
        EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 16);
        at(airtime + 100);
        EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), c.after);
        EXPECT_EQ(CC2500_ReadReg(CC2500_3A_TXBYTES), 0);
    }
}

TEST_F(Chips, Cc2500ListensToAQuietBandAndAnswersStatusBytes)
{
    CC2500_Reset();
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0xC4);
    EXPECT_EQ(CC2500_ReadReg(CC2500_30_PARTNUM), 0x80);
    CC2500_Strobe(CC2500_SRX);
    mark();
    at(20000);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), MARC_RX);
    EXPECT_EQ(CC2500_ReadReg(CC2500_3B_RXBYTES), 0);
    EXPECT_EQ(CC2500_ReadReg(CC2500_34_RSSI), CHIP_CC2500_QUIET_RSSI);
    // The status byte: RX state (1) in bits 6-4, no RX bytes.
    EXPECT_EQ(transfer_status(), 0x10);
    CC2500_Strobe(CC2500_SIDLE);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), MARC_IDLE);
}

// ---- NRF24L01 ------------------------------------------------------------------------

constexpr u8 TX_DS = 0x20;
constexpr u8 MAX_RT = 0x10;

class NrfChip : public Chips {
protected:
    // Powered up as a transmitter at 1 Mbit/s, 5-byte addresses, 2-byte CRC.
    void transmitter(u8 en_aa, u8 setup_retr)
    {
        NRF24L01_Initialize();
        NRF24L01_Reset();
        NRF24L01_WriteReg(NRF24L01_01_EN_AA, en_aa);
        NRF24L01_WriteReg(NRF24L01_04_SETUP_RETR, setup_retr);
        NRF24L01_SetBitrate(NRF24L01_BR_1M);
        NRF24L01_SetTxRxMode(TX_EN);
    }
    static u8 irq() { return NRF24L01_GetStatus() & (TX_DS | MAX_RT); }
};

TEST_F(NrfChip, APacketWithoutAcknowledgeRaisesTxDsAfterItsAirtime)
{
    transmitter(0x00, 0x00);
    mark();
    NRF24L01_WritePayload(const_cast<u8 *>(PKT.data()), 16);
    EXPECT_EQ(irq(), 0);
    EXPECT_FALSE(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS) & 0x10) << "TX FIFO holds it";
    const u64 airtime = (1 + 5 + 16 + 2) * 8;
    at(airtime * 9 / 10);
    EXPECT_EQ(irq(), 0);
    at(airtime + 100);
    EXPECT_EQ(irq(), TX_DS);
    EXPECT_TRUE(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS) & 0x10) << "TX FIFO empty";
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    EXPECT_EQ(irq(), 0);
}

TEST_F(NrfChip, AutoAcknowledgeWithNoReceiverEndsInMaxRtAndKeepsThePacket)
{
    transmitter(0x01, 0x13);  // ARD 500 us, 3 retransmissions
    mark();
    NRF24L01_WritePayload(const_cast<u8 *>(PKT.data()), 16);
    const u64 airtime = (1 + 5 + 16 + 2) * 8;
    const u64 given_up = (airtime + 500) * 4;
    at(given_up - 100);
    EXPECT_EQ(irq(), 0);
    at(given_up + 100);
    EXPECT_EQ(irq(), MAX_RT);
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_08_OBSERVE_TX), 0x13) << "one lost, 3 retries";
    EXPECT_FALSE(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS) & 0x10) << "the packet stays";
    NRF24L01_FlushTx();
    EXPECT_TRUE(NRF24L01_ReadReg(NRF24L01_17_FIFO_STATUS) & 0x10);
    // A packet sent without acknowledge needs none, MAX_RT once cleared.
    NRF24L01_WriteReg(NRF24L01_07_STATUS, 0x70);
    mark();
    u8 noack[] = {NRF24L01_B0_TX_PYLD_NOACK, 1, 2, 3};
    PROTO_CS_LO(NRF24L01);
    for (u8 b : noack)
        PROTOSPI_xfer(b);
    PROTO_CS_HI(NRF24L01);
    at(200);
    EXPECT_EQ(irq(), TX_DS);
}

TEST_F(NrfChip, AReceiverSendsNothingAndHearsNothing)
{
    transmitter(0x00, 0x00);
    NRF24L01_SetTxRxMode(RX_EN);
    mark();
    NRF24L01_WritePayload(const_cast<u8 *>(PKT.data()), 16);
    at(5000);
    EXPECT_EQ(NRF24L01_GetStatus(), 0x0E) << "no flags, RX FIFO empty";
    EXPECT_EQ(NRF24L01_ReadReg(NRF24L01_09_CD), 0);
    // Back to transmitting: the waiting packet goes.
    NRF24L01_SetTxRxMode(TX_EN);
    at(5400);
    EXPECT_EQ(irq(), TX_DS);
}

}  // namespace
