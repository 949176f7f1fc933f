// The CC2500 driver against its recorded SPI traffic, and the rf-log decoder
// that reads packets back out of that traffic.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "config/tx.h"
#include "protocol/spi/cc2500.h"
#include "spi_harness.h"
#include "target.h"

namespace {

// Checks the CC2500 driver by the exact bytes it sends over SPI, then feeds such traffic to a
// decoder that rebuilds the transmitted packets. Most tests are tables: each row runs one
// operation or state and compares the recorded transactions, one byte list per transaction.
// Answers from the chip are scripted before the call, either per register or as a queue that
// successive reads use up. The decoder tests carry channel, power and FIFO content from one
// transaction to the next and expect a packet when a transmit strobe finds data waiting.
Bytes seq(u8 first, int n)
{
    Bytes b;
    for (int i = 0; i < n; i++)
        b.push_back(static_cast<u8>(first + i));
    return b;
}

class Cc2500 : public SpiChip<CC2500> {
protected:
    void SetUp() override
    {
        SpiChip::SetUp();
        // Selects the first of the two switch wirings for every test; the TX/RX mode test
        // overrides it case by case.
        Transmitter.module_config[CC2500] = 0;
    }
};

const Bytes PKT = {0x0E, 0x03, 0x01, 0xAA, 0x55, 0x00, 0xFF};

TEST_F(Cc2500, OperationsFrameTheirHeaderBytes)
{
    u8 rx[80];
    // 70 bytes are more than the 64 the FIFO holds, so the row that writes them all must show the
    // cut.
    Bytes big = seq(1, 70);
    // The header is the register address plus 0x80 for a read and 0x40 for a burst: 0x0E reads as
    // 0x8E, and 0x23 becomes 0x63 for a burst write and 0xE3 for a burst read. Status registers
    // share their addresses with the strobes, so reading 0x3B needs both bits and gives 0xFB. Even
    // an empty write flushes, sends the bare FIFO header and strobes.
    const OpCase cases[] = {
        {"single write", [&] { CC2500_WriteReg(CC2500_0A_CHANNR, 0x2A); }, {{0x0A, 0x2A}}},
        {"single read", [&] { CC2500_ReadReg(CC2500_0E_FREQ1); }, {{0x8E, 0x00}}},
        {"status read has the burst bit", [&] { CC2500_ReadReg(CC2500_3B_RXBYTES); }, {{0xFB, 0x00}}},
        {"partnum", [&] { CC2500_ReadReg(CC2500_30_PARTNUM); }, {{0xF0, 0x00}}},
        {"burst write", [&] { CC2500_WriteRegisterMulti(CC2500_23_FSCAL3, PKT.data(), 3); },
         {{0x63, 0x0E, 0x03, 0x01}}},
        {"burst read", [&] { CC2500_ReadRegisterMulti(CC2500_23_FSCAL3, rx, 3); }, {{0xE3, 0, 0, 0}}},
        {"strobe", [&] { CC2500_Strobe(CC2500_SIDLE); }, {{0x36}}},
        {"power", [&] { CC2500_SetPower(4); }, {{0x3E, 0x97}}},
        {"write data: flush, FIFO burst, transmit",
         [&] { CC2500_WriteData(const_cast<u8 *>(PKT.data()), static_cast<u8>(PKT.size())); },
         {{0x3B}, cat({0x7F}, PKT), {0x35}}},
        {"write data beyond the FIFO is cut to 64 bytes",
         [&] { CC2500_WriteData(big.data(), static_cast<u8>(big.size())); },
         {{0x3B}, cat({0x7F}, seq(1, 64)), {0x35}}},
        {"empty write data", [&] { CC2500_WriteData(big.data(), 0); }, {{0x3B}, {0x7F}, {0x35}}},
        {"read data", [&] { CC2500_ReadData(rx, 4); }, {{0xFF, 0, 0, 0, 0}}},
        {"read data beyond the FIFO", [&] { CC2500_ReadData(rx, 80); }, {cat({0xFF}, Bytes(64, 0))}},
        {"negative read", [&] { CC2500_ReadData(rx, -3); }, {{0xFF}}},
    };
    expect_sent(cases);
}

TEST_F(Cc2500, ReadsReturnTheChipsAnswer)
{
    SPI_ReplyRegister(CC2500, 0x0E, 0xC4);
    SPI_ReplyRegister(CC2500, 0x35, 0x0D);  // MARCSTATE: RX
    EXPECT_EQ(CC2500_ReadReg(CC2500_0E_FREQ1), 0xC4);
    EXPECT_EQ(CC2500_ReadReg(CC2500_35_MARCSTATE), 0x0D);

    const Bytes fifo = {9, 8, 7};
    // Each byte read takes the next one from the queue, so the order of the buffer shows the order
    // of the transfer.
    SPI_ReplyQueue(CC2500, fifo.data(), 3);
    std::array<u8, 3> buf{};
    CC2500_ReadData(buf.data(), 3);
    EXPECT_EQ(Bytes(buf.begin(), buf.end()), fifo);
}

TEST_F(Cc2500, PowerTableCoversEveryLevelAndClampsOutOfRange)
{
    const struct {
        int power;
        u8 patable;
    } cases[] = {
        {0, 0x60}, {1, 0xA0}, {2, 0x46}, {3, 0x57}, {4, 0x97}, {5, 0xE7}, {6, 0xFE}, {7, 0xFF},
        // Above the top level is the top level; below the bottom the bottom.
        {8, 0xFF}, {9, 0xFF}, {1000, 0xFF}, {-1, 0x60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        // Without clearing, sent() would still hold the writes of the earlier levels and the
        // comparison with a single write would fail.
        SPI_RecorderClear();
        CC2500_SetPower(c.power);
        EXPECT_EQ(sent(), std::vector<Bytes>({{CC2500_3E_PATABLE, c.patable}}));
        EXPECT_EQ(CC2500_PowerByte(c.power), c.patable);
    }
}

TEST_F(Cc2500, TxRxModeDrivesTheRfSwitchThroughTheGdoPins)
{
    // IOCFG2 (0x00) and IOCFG0 (0x02); 0x2F drives the pin low, 0x6F high.
    const struct {
        u8 config;
        TXRX_State mode;
        // The order counts: the line going low is written before the one going high, so the two
        // are not high together during a change of direction.
        std::vector<Bytes> expect;
    } cases[] = {
        {0, TX_EN, {{0x00, 0x2F}, {0x02, 0x6F}}},
        {0, RX_EN, {{0x02, 0x2F}, {0x00, 0x6F}}},
        {0, TXRX_OFF, {{0x02, 0x2F}, {0x00, 0x2F}}},
        // module_config 1: the two lines are wired the other way round.
        {1, TX_EN, {{0x02, 0x2F}, {0x00, 0x6F}}},
        {1, RX_EN, {{0x00, 0x2F}, {0x02, 0x6F}}},
        {1, TXRX_OFF, {{0x00, 0x2F}, {0x02, 0x2F}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "config " << int(c.config) << " mode " << c.mode);
        Transmitter.module_config[CC2500] = c.config;
        SPI_RecorderClear();
        CC2500_SetTxRxMode(c.mode);
        EXPECT_EQ(sent(), c.expect);
    }
}

TEST_F(Cc2500, ReceivedCountIsClampedToTheFifoAndTheBuffer)
{
    const struct {
        const char *name;
        // The low seven bits are the count, then limited by the FIFO and by the buffer: 0x85 gives
        // 5, 0x7F gives 127 and so 64, and 20 with a buffer of 8 gives 8.
        u8 rxbytes;
        int size;
        int expect;
    } cases[] = {
        {"what is waiting", 5, 10, 5},
        {"nothing waiting", 0, 10, 0},
        {"more than the buffer", 20, 8, 8},
        {"overflow bit is not a count", 0x85, 10, 5},
        {"a count above the FIFO", 0x7F, 100, 64},
        {"no buffer", 5, 0, 0},
        {"negative size", 5, -4, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the replies the previous case left unread; otherwise the first of them would be
        // taken as this case's RXBYTES.
        SPI_ReplyReset();
        // The queue answers every read: RXBYTES first, then the FIFO.
        const Bytes replies = cat({c.rxbytes}, seq(0x10, 64));
        SPI_ReplyQueue(CC2500, replies.data(), static_cast<int>(replies.size()));
        std::array<u8, 101> buf;
        // 0xEE does not occur among the replies, which run from 0x10 to 0x4F, so any byte written
        // past the count stands out. The array is one longer than the largest size asked for.
        buf.fill(0xEE);
        SPI_RecorderClear();

        const int size = c.size;
        EXPECT_EQ(CC2500_ReadRxFifo(buf.data(), size), c.expect);

        std::vector<Bytes> expect = {{0xFB, 0x00}};
        // RXBYTES is read even when the buffer has no room, but no FIFO transaction may follow a
        // count of zero.
        if (c.expect > 0)
            expect.push_back(cat({0xFF}, Bytes(static_cast<std::size_t>(c.expect), 0)));
        EXPECT_EQ(sent(), expect);
        for (int i = 0; i < c.expect; i++)
            EXPECT_EQ(buf[static_cast<std::size_t>(i)], 0x10 + i);
        for (std::size_t i = static_cast<std::size_t>(c.expect); i < buf.size(); i++)
            ASSERT_EQ(buf[i], 0xEE) << "byte " << i << " written past the count";
    }
}

TEST_F(Cc2500, ResetIsThePlatformsAndReportsSuccess)
{
    EXPECT_EQ(CC2500_Reset(), 1);
    // A single record means the reset causes no SPI transfer of its own.
    ASSERT_EQ(SPI_RecorderCount(), 1);
    EXPECT_EQ(SPI_RecorderGet(0)->event, SPI_EVENT_RESET);
    EXPECT_EQ(SPI_RecorderGet(0)->module, CC2500);
}

// ---- rf-log decoder --------------------------------------------------------------

TEST_F(Cc2500, DecoderFindsEachTransmittedPacketWithChannelAndPower)
{
    CC2500_SetPower(5);
    CC2500_WriteReg(CC2500_0A_CHANNR, 23);
    run_ms(9);
    // Taken right before the write, since the packet is stamped with the virtual clock. The second
    // packet must be exactly 3 ms later.
    const u32 first_time = CLOCK_getms();
    CC2500_WriteData(const_cast<u8 *>(PKT.data()), 4);
    run_ms(3);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, 140);
    // Channel and power change after the first packet is out, so each packet must keep the values
    // in force when it was sent.
    CC2500_SetPower(7);
    CC2500_WriteData(const_cast<u8 *>(PKT.data()), static_cast<u8>(PKT.size()));
    CC2500_Strobe(CC2500_STX);  // the FIFO went out already: nothing more

    auto packets = decode_recorded();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].module, CC2500);
    EXPECT_EQ(packets[0].time_us / 1000, first_time);
    EXPECT_EQ(packets[0].channel, 23);
    EXPECT_EQ(packets[0].power, 0xE7);
    EXPECT_EQ(packet_bytes(packets[0]), Bytes(PKT.begin(), PKT.begin() + 4));
    EXPECT_EQ(packets[1].time_us / 1000, first_time + 3);
    EXPECT_EQ(packets[1].channel, 140);
    EXPECT_EQ(packets[1].power, 0xFF);
    EXPECT_EQ(packet_bytes(packets[1]), PKT);
}

TEST_F(Cc2500, DecoderFollowsOnlyWritesAndTheChipsLimits)
{
    // Each row gives a name, the transactions, the packets expected and their channel and power.
    // In the first row just 0x0A and 0x3F are writes, so the packet is {7} on channel 9. 0x49 is a
    // burst from register 0x09: 0x03 goes there and 33 into 0x0A, the channel. The same bytes
    // after 0x09 without the burst bit leave the channel at 0. The last row has a transaction with
    // no bytes and one with a header but no value.
    const DecoderCase cases[] = {
        {"reads change nothing",
         {raw({0x0A, 9}), raw({0x8A, 50}), raw({0xCA, 51, 52}), raw({0xBF, 1}), raw({0xFF, 2, 3}), raw({0x3F, 7}),
          raw({0x35})},
         {{7}}, 9, 0},
        {"a burst walks the registers to CHANNR", {raw({0x49, 0x03, 33}), raw({0x7F, 1}), raw({0x35})}, {{1}}, 33, 0},
        {"a single write touches one register", {raw({0x09, 0x03, 33}), raw({0x7F, 1}), raw({0x35})}, {{1}}, 0, 0},
        {"single FIFO writes add up", {raw({0x3F, 1}), raw({0x3F, 2}), raw({0x35})}, {{1, 2}}, 0, 0},
        {"SFTX empties the FIFO", {raw({0x7F, 1, 2}), raw({0x3B}), raw({0x7F, 3}), raw({0x35})}, {{3}}, 0, 0},
        {"an empty FIFO sends nothing", {raw({0x35})}, {}, 0, 0},
        {"the FIFO holds 64 bytes", {raw(cat({0x7F}, seq(0, 70))), raw({0x35})}, {seq(0, 64)}, 0, 0},
        {"PATABLE entry 0 is the power",
         {raw({0x7E, 0xFE, 0x11, 0x22}), raw({0x7F, 5}), raw({0x35})}, {{5}}, 0, 0xFE},
        {"other strobes leave the FIFO",
         {raw({0x7F, 4}), raw({0x36}), raw({0x33}), raw({0x3A}), raw({0x34}), raw({0x35})}, {{4}}, 0, 0},
        {"SRES forgets the chip", {raw({0x0A, 9}), raw({0x7F, 4}), raw({0x30}), raw({0x7F, 5}), raw({0x35})},
         {{5}}, 0, 0},
        {"platform reset forgets the chip", {raw({0x3E, 0x60}), raw({0x7F, 4}), chip_reset(), raw({0x7F, 5}),
                                             raw({0x35})},
         {{5}}, 0, 0},
        {"an empty transaction", {raw({}), raw({0x0A})}, {}, 0, 0},
    };
    expect_decoded(cases);
}

}  // namespace
