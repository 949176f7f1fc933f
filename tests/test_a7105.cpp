// The A7105 driver against its recorded SPI traffic, and the rf-log decoder
// that reads packets back out of that traffic.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "protocol/spi/a7105.h"
#include "spi_harness.h"
#include "target.h"

namespace {

using A7105Driver = SpiChip<A7105>;

// The bytes all differ, so a swapped or repeated one shows in the comparison.
constexpr u8 PKT[5] = {0x55, 0x01, 0x02, 0x03, 0xAA};

TEST_F(A7105Driver, OperationsSendTheirRegisterBytesInTransactions)
{
    // A register write starts with the bare address and a read with the address plus 0x40, hence
    // 0x50 for register 0x10. The 0x00 after it is what the driver side shows while the chip
    // answers. A packet takes three transactions in a fixed order: FIFO fill behind the pointer
    // reset 0xE0, channel in 0x0F, then the TX strobe 0xD0, which must come last since it sends
    // what the other two prepared.
    const OpCase cases[] = {
        {"write register", [] { A7105_WriteReg(A7105_0D_CLOCK, 0x05); }, {{0x0D, 0x05}}},
        {"read register", [] { A7105_ReadReg(A7105_10_PLL_II); }, {{0x50, 0x00}}},
        {"a strobe is its command byte alone", [] { A7105_Strobe(A7105_STANDBY); }, {{0xA0}}},
        {"id, most significant first", [] { A7105_WriteID(0x5475C52A); }, {{0x06, 0x54, 0x75, 0xC5, 0x2A}}},
        {"packet",
         [] { A7105_WriteData(PKT, 5, 0x42); },
         {{0xE0, 0x05, 0x55, 0x01, 0x02, 0x03, 0xAA}, {0x0F, 0x42}, {0xD0}}},
        {"empty packet", [] { A7105_WriteData(PKT, 0, 0x01); }, {{0xE0, 0x05}, {0x0F, 0x01}, {0xD0}}},
        {"tx switch", [] { A7105_SetTxRxMode(TX_EN); }, {{0x0B, 0x33}, {0x0C, 0x31}}},
        {"rx switch", [] { A7105_SetTxRxMode(RX_EN); }, {{0x0B, 0x31}, {0x0C, 0x33}}},
        {"switch off", [] { A7105_SetTxRxMode(TXRX_OFF); }, {{0x0B, 0x33}, {0x0C, 0x33}}},
    };
    expect_sent(cases);
}

TEST_F(A7105Driver, ReadsTakeTheAnswerFromTheDataLine)
{
    SPI_ReplyRegister(A7105, A7105_10_PLL_II, 0x9E);
    EXPECT_EQ(A7105_ReadReg(A7105_10_PLL_II), 0x9E);
    EXPECT_EQ(A7105_ReadReg(A7105_00_MODE), 0x00);  // no chip: the line reads 0
    ASSERT_EQ(SPI_RecorderCount(), 2);
    const SpiTransaction *t = SPI_RecorderGet(0);
    ASSERT_EQ(t->len, 2);
    // Command and answer share one data line: the first byte is driven by the driver, and for the
    // second the line is turned round and read.
    EXPECT_FALSE(t->read3wire[0]);
    EXPECT_TRUE(t->read3wire[1]);
    EXPECT_EQ(t->in[1], 0x9E);
}

TEST_F(A7105Driver, ReadDataResetsTheReadPointerThenReadsTheFifoByteByByte)
{
    const u8 reply[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(SPI_ReplyQueue(A7105, reply, 3), 3);
    u8 buf[5];
    // The two bytes beyond the requested three keep the 0xEE, which shows that the read stops at
    // its length.
    std::memset(buf, 0xEE, sizeof(buf));
    A7105_ReadData(buf, 3);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{0x11, 0x22, 0x33, 0xEE, 0xEE}));
    // 0xF0 resets the read pointer once. Each byte then needs a transaction of its own, with 0x45
    // being the FIFO register 0x05 plus the read bit.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xF0}, {0x45, 0x00}, {0x45, 0x00}, {0x45, 0x00}}));
}

TEST_F(A7105Driver, PowerTableAndOutOfRangeLevels)
{
    // Levels 6 and 7 share the highest value. Anything outside 0 to 7, negative numbers included,
    // falls back to the value of level 0.
    const struct {
        int power;
        u8 tx_test;
    } cases[] = {
        {0, 0x00}, {1, 0x01}, {2, 0x02}, {3, 0x04}, {4, 0x0D}, {5, 0x17}, {6, 0x1F}, {7, 0x1F},
        {8, 0x00}, {9, 0x00}, {-1, 0x00}, {1000, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        SPI_RecorderClear();
        A7105_SetPower(c.power);
        EXPECT_EQ(sent(), (std::vector<Bytes>{{0x28, c.tx_test}}));
    }
}

TEST_F(A7105Driver, FrequencyTrimWritesBaseIntegerAndFraction)
{
    // Except for offset 0, each row is 0x4B0000 plus offset * 2.048, truncated toward zero and
    // read as one 24-bit number. 300 gives 614, the fraction 0x0266; -300 borrows from the integer
    // part, 0x4B0000 - 0x266 = 0x4AFD9A. Offset 0 gives the fraction 0x0002 instead of zero.
    const struct {
        s16 offset;
        u8 bip;
        u16 bfp;
    } cases[] = {
        {-300, 0x4A, 0xFD9A},
        {300, 0x4B, 0x0266},
        {0, 0x4B, 0x0002},
        {1, 0x4B, 0x0002},   // 2.048 truncated
        {-1, 0x4A, 0xFFFE},  // -2.048 truncated toward zero
        {999, 0x4B, 0x07FD},
        // Trims of 32 MHz or more carry into the integer part.
        {31999, 0x4B, 0xFFFD},
        {32000, 0x4C, 0x0000},
        {32767, 0x4C, 0x0622},
        {-32000, 0x4A, 0x0000},
        {-32768, 0x49, 0xF9DC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        SPI_RecorderClear();
        A7105_AdjustLOBaseFreq(c.offset);
        EXPECT_EQ(sent(), (std::vector<Bytes>{{0x11, c.bip},
                                              {0x12, static_cast<u8>(c.bfp >> 8)},
                                              {0x13, static_cast<u8>(c.bfp)}}));
    }
}

// ---- rf-log decoder --------------------------------------------------------------

TEST_F(A7105Driver, DecoderFindsEachTransmittedPacketWithChannelAndPower)
{
    // The decoder reports the power as the register value, so level 5 comes back as 0x17.
    A7105_SetPower(5);
    A7105_WriteData(PKT, 5, 0x42);
    run_ms(3);
    A7105_WriteData(PKT, 2, 0x10);

    auto packets = decode_recorded();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].module, A7105);
    // Both packets are dated when they were sent: the first lies 3 ms before the present time, the
    // second at it.
    EXPECT_EQ(packets[0].time_us / 1000 + 3, CLOCK_getms());
    EXPECT_EQ(packets[0].channel, 0x42);
    EXPECT_EQ(packets[0].power, 0x17);
    EXPECT_EQ(packet_bytes(packets[0]), Bytes(PKT, PKT + 5));
    EXPECT_EQ(packets[1].time_us / 1000, CLOCK_getms());
    EXPECT_EQ(packets[1].channel, 0x10);
    // Two bytes and not five: the pointer reset in the second write discarded what the first had
    // left in the FIFO.
    EXPECT_EQ(packet_bytes(packets[1]), Bytes(PKT, PKT + 2));
}

TEST_F(A7105Driver, DecoderFollowsOnlyWritesAndTheFifoSize)
{
    // Six bytes more than the FIFO holds, each equal to its position, so the case shows that the
    // first 64 are kept and later ones do not wrap round over them.
    Bytes fill(70);
    for (unsigned i = 0; i < fill.size(); i++)
        fill[i] = static_cast<u8>(i);
    SpiTransaction overfull = raw({0xE0, 0x05});
    for (u8 b : fill)
        overfull.out[overfull.len++] = b;

    // The last two values of a case are channel and power of its last packet, and they do not
    // count where no packet is expected. In the first case 0x4F and 0x45 are reads of registers
    // 0x0F and 0x05, so channel 7 and the FIFO stay as they were. In the two reset cases both byte
    // 1 and channel 7 must be gone: the packet is the later byte 2 alone, on channel 0.
    const DecoderCase cases[] = {
        {"reads change nothing",
         {raw({0x0F, 7}), raw({0x4F, 0x00}), raw({0x45, 0x00}), raw({0xE0, 0x05, 1}), raw({0xD0})}, {{1}}, 7, 0},
        {"the FIFO holds 64 bytes", {overfull, raw({0xD0})}, {Bytes(fill.begin(), fill.begin() + 64)}, 0, 0},
        {"a TX strobe resends the FIFO",
         {raw({0xE0, 0x05, 1, 2}), raw({0xD0}), raw({0x0F, 3}), raw({0xD0})}, {{1, 2}, {1, 2}}, 3, 0},
        {"writes without RST_WRPTR append", {raw({0x05, 1}), raw({0x05, 2}), raw({0xD0})}, {{1, 2}}, 0, 0},
        {"TX with an empty FIFO sends nothing", {raw({0xD0})}, {}, 0, 0},
        {"other strobes send nothing", {raw({0x05, 1}), raw({0xC0}), raw({0xA0}), raw({0xF0})}, {}, 0, 0},
        {"MODE reset forgets the chip",
         {raw({0x0F, 7}), raw({0x05, 1}), raw({0x00, 0x00}), raw({0x05, 2}), raw({0xD0})}, {{2}}, 0, 0},
        {"platform reset forgets the chip",
         {raw({0x0F, 7}), raw({0x05, 1}), chip_reset(), raw({0x05, 2}), raw({0xD0})}, {{2}}, 0, 0},
        {"empty transactions", {raw({}), raw({0x0F}), raw({0xE0})}, {}, 0, 0},
    };
    expect_decoded(cases);
}

}  // namespace
