// The CYRF6936 driver against its recorded SPI traffic, and the rf-log
// decoder that reads packets back out of that traffic.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "config/tx.h"
#include "protocol/spi/cyrf6936.h"
#include "spi_harness.h"
#include "target.h"

namespace {

// Gives each test the same starting transmitter settings. A test that needs another port, pin or
// id overwrites them in its body, after SetUp has run.
class Cyrf : public SpiChip<CYRF6936> {
protected:
    void SetUp() override
    {
        SpiChip::SetUp();
        // PORT_B is a plain port, so CYRF_SetTxRxMode takes its usual switch values, 0x80 to
        // register 0x0E for transmit and 0x20 for receive. scan_traffic has those values built in
        // and depends on this setting.
        Transmitter.module_enable[CYRF6936] = {PORT_B, 1 << 12};
        // With a txid of zero CYRF_GetMfgData asks the chip for its id. Any test that expects that
        // SPI read needs the zero.
        Transmitter.txid = 0;
    }
};

constexpr u8 SOP[8] = {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91};
// All sixteen bytes differ, so a swapped, dropped or repeated byte changes the expected
// transaction. The array also serves as a full 16-byte packet.
constexpr u8 CODE16[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                           0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
constexpr u8 PKT[5] = {0xDE, 0xAD, 0xBE, 0xEF, 0x42};

// Builds one expected transaction: the address byte in head, then n bytes copied from tail. The
// caller must make sure that tail holds at least n bytes.
Bytes cat(std::initializer_list<u8> head, const u8 *tail, std::size_t n)
{
    Bytes b(head);
    b.insert(b.end(), tail, tail + n);
    return b;
}

TEST_F(Cyrf, OperationsSendTheirRegisterBytesInTransactions)
{
    // The "read packet" lambda captures this by reference, so it has to stay alive until
    // expect_sent has run the cases. Its size matches the requested length of 4.
    u8 rx[4];
    // Each inner list is one transaction and their order counts. A write sends the register number
    // with bit 7 set, so 0x05 becomes 0x85; a read sends the plain number and then one zero per
    // byte wanted. Multi-byte values go out low byte first: seed 0xA1B2 puts 0xB2 in 0x15 and 0xA1
    // in 0x16. A packet is length, clear (0x40), data, then send (0x80). A multi write of no bytes
    // still sends its address.
    const OpCase cases[] = {
        {"write register", [] { CYRF_WriteRegister(CYRF_05_RX_CTRL, 0x80); }, {{0x85, 0x80}}},
        {"read register", [] { CYRF_ReadRegister(CYRF_13_RSSI); }, {{0x13, 0x00}}},
        {"channel", [] { CYRF_ConfigRFChannel(0x17); }, {{0x80, 0x17}}},
        {"crc seed", [] { CYRF_ConfigCRCSeed(0xA1B2); }, {{0x95, 0xB2}, {0x96, 0xA1}}},
        {"sop code", [] { CYRF_ConfigSOPCode(SOP); }, {cat({0xA2}, SOP, 8)}},
        {"data code 16", [] { CYRF_ConfigDataCode(CODE16, 16); }, {cat({0xA3}, CODE16, 16)}},
        {"data code 8", [] { CYRF_ConfigDataCode(CODE16, 8); }, {cat({0xA3}, CODE16, 8)}},
        {"preamble", [] { CYRF_WritePreamble(0x333304); }, {{0xA4, 0x04, 0x33, 0x33}}},
        {"start receive", [] { CYRF_StartReceive(); }, {{0x85, 0x80}}},
        {"packet with length",
         [] { CYRF_WriteDataPacketLen(PKT, 5); },
         {{0x81, 5}, {0x82, 0x40}, cat({0xA0}, PKT, 5), {0x82, 0x80}}},
        {"packet of 16",
         [] { CYRF_WriteDataPacket(CODE16); },
         {{0x81, 16}, {0x82, 0x40}, cat({0xA0}, CODE16, 16), {0x82, 0x80}}},
        {"read packet", [&rx] { CYRF_ReadDataPacketLen(rx, 4); }, {{0x21, 0, 0, 0, 0}}},
        {"empty multi write", [] { CYRF_WriteRegisterMulti(CYRF_20_TX_BUFFER, PKT, 0); }, {{0xA0}}},
    };
    expect_sent(cases);
}

TEST_F(Cyrf, ReadsClockDummyZerosAndReturnTheChipsAnswer)
{
    SPI_ReplyRegister(CYRF6936, CYRF_10_FRAMING_CFG, 0xA5);
    EXPECT_EQ(CYRF_ReadRegister(CYRF_10_FRAMING_CFG), 0xA5);
    // Without a script the chip model answers: XACT_CFG's reset value.
    EXPECT_EQ(CYRF_ReadRegister(CYRF_0F_XACT_CFG), 0x80);

    // Queued replies answer data bytes only. The address byte uses none of them, which is why 0x11
    // lands in buf[0].
    queue({0x11, 0x22, 0x33});
    // Two bytes longer than the read, so a driver that writes past the requested 3 bytes would
    // overwrite a 0xEE.
    u8 buf[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    CYRF_ReadRegisterMulti(CYRF_21_RX_BUFFER, buf, 3);
    EXPECT_EQ(Bytes(buf, buf + 5), (Bytes{0x11, 0x22, 0x33, 0xEE, 0xEE}));
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x10, 0x00}, {0x0F, 0x00}, {0x21, 0, 0, 0}}));
    // The recorder can return null, and the next check dereferences the pointer, so the test must
    // stop here in that case. in[0] was clocked in during the address byte; the register's answer
    // is in[1].
    const SpiTransaction *first = SPI_RecorderGet(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->in[1], 0xA5);
}

TEST_F(Cyrf, PowerSetsThePaBitsAndKeepsTheRestOfTxCfg)
{
    const struct {
        // Wider than the driver's u8 because the trace would print a u8 as a character instead of
        // a number.
        unsigned power;
        u8 pa;
    } cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
        // Out of range: only the three PA bits are taken.
        {8, 0}, {15, 7}, {255, 7},
    };
    // The old PA value is nonzero so that merely OR-ing in the new one would show: power 1 must
    // give 0x29, whereas 0x2E | 1 would be 0x2F.
    SPI_ReplyRegister(CYRF6936, CYRF_03_TX_CFG, 0x2E);  // data mode bits 0x28, PA 6
    for (const auto &c : cases) {
        SCOPED_TRACE(c.power);
        SPI_RecorderClear();
        CYRF_SetPower(static_cast<u8>(c.power));
        EXPECT_EQ(sent(), (std::vector<Bytes>{{0x03, 0x00}, {0x83, static_cast<u8>(0x28 | c.pa)}}));
    }
}

TEST_F(Cyrf, TxRxModeSetsTheTransactionAndTheRfSwitchOfEachVariant)
{
    constexpr u32 B = PORT_B;
    constexpr u32 RAW = PORT_RAW;
    const struct {
        const char *name;
        u32 port;
        // On PORT_RAW the high byte picks the variant: 0x0103 is variant 1, 0x0203 variant 2, and
        // 0x0303 is unknown and treated like the usual module. On PORT_B the same bits are just
        // part of a pin mask.
        u16 pin;
        TXRX_State mode;
        // The first write, to XACT_CFG, depends on the mode alone. The second depends on the
        // variant too: AWA24S uses register 0x0D instead of 0x0E, and BUYCHINA swaps the usual
        // transmit and receive values.
        std::vector<Bytes> expect;
    } cases[] = {
        {"usual tx", B, 0x1000, TX_EN, {{0x8F, 0x28}, {0x8E, 0x80}}},
        {"usual rx", B, 0x1000, RX_EN, {{0x8F, 0x2C}, {0x8E, 0x20}}},
        {"usual off", B, 0x1000, TXRX_OFF, {{0x8F, 0x24}, {0x8E, 0x00}}},
        // The variant byte only counts behind the multi-module switch.
        {"variant byte on a plain port", B, 0x0100, TX_EN, {{0x8F, 0x28}, {0x8E, 0x80}}},
        {"switched, no variant", RAW, 0x0003, RX_EN, {{0x8F, 0x2C}, {0x8E, 0x20}}},
        {"AWA24S tx", RAW, 0x0103, TX_EN, {{0x8F, 0x28}, {0x8D, 0x40}}},
        {"AWA24S rx", RAW, 0x0103, RX_EN, {{0x8F, 0x2C}, {0x8D, 0x00}}},
        {"AWA24S off", RAW, 0x0103, TXRX_OFF, {{0x8F, 0x24}, {0x8D, 0x00}}},
        {"BUYCHINA tx", RAW, 0x0203, TX_EN, {{0x8F, 0x28}, {0x8E, 0x20}}},
        {"BUYCHINA rx", RAW, 0x0203, RX_EN, {{0x8F, 0x2C}, {0x8E, 0x80}}},
        {"BUYCHINA off", RAW, 0x0203, TXRX_OFF, {{0x8F, 0x24}, {0x8E, 0x00}}},
        {"unknown variant", RAW, 0x0303, TX_EN, {{0x8F, 0x28}, {0x8E, 0x80}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Transmitter.module_enable[CYRF6936] = {c.port, c.pin};
        SPI_RecorderClear();
        CYRF_SetTxRxMode(c.mode);
        EXPECT_EQ(sent(), c.expect);
    }
}

TEST_F(Cyrf, RssiRereadsAReadingTakenAtASop)
{
    const struct {
        // Nonzero asks for one extra read first. In the last case 0x11 is thrown away, 0x8C has
        // bit 7 set and forces another read, and 0x3F & 0x1F gives 0x1F.
        u32 dummy;
        Bytes replies;
        u8 result;
    } cases[] = {
        {0, {0x1A}, 0x1A},
        {0, {0x3A}, 0x1A},              // only the low 5 bits are the level
        {0, {0x9A, 0x05}, 0x05},        // bit 7: read once more
        {0, {0xFF, 0xE3}, 0x03},        // the second reading is used whatever it says
        {1, {0x11, 0x0C}, 0x0C},        // the dummy read is discarded
        {1, {0x11, 0x8C, 0x3F}, 0x1F},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.replies));
        // Replies left over from a failed case would otherwise be read by the next one and shift
        // all its answers.
        SPI_ReplyReset();
        SPI_RecorderClear();
        queue(c.replies);
        EXPECT_EQ(CYRF_ReadRSSI(c.dummy), c.result);
        // One register read is expected per scripted reply, so the length of the reply list also
        // fixes how often the driver may read. The parentheses matter: they select the
        // count-and-value constructor.
        EXPECT_EQ(sent(), std::vector<Bytes>(c.replies.size(), Bytes{0x13, 0x00}));
        EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0);
    }
}

TEST_F(Cyrf, ManufacturerIdComesFromTheChipWithoutTxid)
{
    queue({1, 2, 3, 4, 5, 6});
    u8 id[8];
    std::memset(id, 0xEE, sizeof(id));
    CYRF_GetMfgData(id);
    EXPECT_EQ(Bytes(id, id + 8), (Bytes{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
    // The six id bytes are read between two writes to the same register, 0xFF before and 0x00
    // after, and the order is part of what is checked.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xA5, 0xFF}, {0x25, 0, 0, 0, 0, 0, 0}, {0xA5, 0x00}}));
}

TEST_F(Cyrf, ManufacturerIdWithTxidIsTheSerialNumberAndLeavesTheChipAlone)
{
    Transmitter.txid = 0x12345678;
    u8 serial[6];
    // Taken from the same platform call instead of a constant, so the test holds whatever serial
    // number the platform reports.
    MCU_SerialNumber(serial, 6);
    u8 id[8];
    std::memset(id, 0xEE, sizeof(id));
    CYRF_GetMfgData(id);
    EXPECT_EQ(Bytes(id, id + 6), Bytes(serial, serial + 6));
    EXPECT_EQ(Bytes(id + 6, id + 8), (Bytes{0xEE, 0xEE}));
    // No transaction at all may be recorded: a nonzero txid must bypass the chip, including the
    // 0xFF and 0x00 writes around the id read.
    EXPECT_EQ(SPI_RecorderCount(), 0);
}

TEST_F(Cyrf, ReceivedCountIsClampedToTheCallersBuffer)
{
    const struct {
        u8 rx_count;
        u8 size;
        // The smaller of the reported count and the buffer size: 200 with room for 16 reads 16,
        // and 10 with room for 4 reads 4.
        u8 read;
    } cases[] = {{5, 16, 5}, {16, 16, 16}, {200, 16, 16}, {0, 16, 0}, {10, 4, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rx_count);
        SPI_ReplyReset();
        SPI_RecorderClear();
        SPI_ReplyRegister(CYRF6936, CYRF_09_RX_COUNT, c.rx_count);
        SPI_ReplyRegister(CYRF6936, CYRF_21_RX_BUFFER, 0x77);
        // One byte more than the largest read of 16, so even the full-size cases have a 0xEE
        // behind them that must survive.
        std::array<u8, 17> buf;
        buf.fill(0xEE);
        EXPECT_EQ(CYRF_ReadDataPacketCounted(buf.data(), c.size), c.read);
        for (unsigned i = 0; i < buf.size(); i++)
            EXPECT_EQ(buf[i], i < c.read ? 0x77 : 0xEE) << i;
        // The address byte plus one zero per byte read. A count of 0 leaves just {0x21}: the
        // driver still opens the buffer read, but clocks no data.
        Bytes rx_read(1 + c.read, 0);
        rx_read[0] = 0x21;
        EXPECT_EQ(sent(), (std::vector<Bytes>{{0x09, 0x00}, rx_read}));
    }
}

TEST_F(Cyrf, TransmitPollsStopAtTheDoneBitOrTheirLimit)
{
    const struct {
        const char *name;
        // Bit 0x02 ends the polling. In the second case 0x20 lacks it and polling goes on; 0x22
        // has it, and the whole status byte is returned, not just the done bit.
        Bytes status;  // TX_IRQ_STATUS as read in turn
        int polls;
        u8 result;
        int reads;
    } cases[] = {
        {"done at once", {0x02}, 20, 0x02, 1},
        {"done at the third read", {0x00, 0x20, 0x22}, 20, 0x22, 3},
        {"never done", Bytes(21, 0x00), 21, 0x00, 21},
        {"no polls", {}, 0, 0x00, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_ReplyReset();
        SPI_RecorderClear();
        // Queued replies come before this one. Once they run out, further reads see "not done", so
        // a driver that polls too long is caught by its read count.
        SPI_ReplyRegister(CYRF6936, CYRF_04_TX_IRQ_STATUS, 0x00);
        queue(c.status);
        EXPECT_EQ(CYRF_PollTxDone(c.polls), c.result);
        EXPECT_EQ(sent(), std::vector<Bytes>(static_cast<std::size_t>(c.reads), Bytes{0x04, 0x00}));
    }
}

TEST_F(Cyrf, APacketCountsAsReceivedOnlyCompleteAndWithoutError)
{
    const struct {
        const char *name;
        // A list with one entry means the first read settles the matter. Only a status with 0x02
        // set and 0x01 clear leads to a second read, whose error bit can still reject the packet,
        // as in 0x02 then 0x01.
        Bytes status;  // RX_IRQ_STATUS as read in turn
        bool received;
    } cases[] = {
        {"complete", {0x02, 0x00}, true},
        {"complete, the error on the second read", {0x02, 0x01}, false},
        {"complete with an error", {0x03}, false},
        {"nothing", {0x00}, false},
        {"another bit", {0x06, 0x00}, false},
    };
    const Bytes status_read = {0x07, 0x00};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_ReplyReset();
        SPI_RecorderClear();
        queue(c.status);
        EXPECT_EQ(CYRF_PacketReceived(), c.received);
        std::vector<Bytes> expect(c.status.size(), status_read);
        // The status is cleared only for an accepted packet. The rejected cases must leave the
        // register unwritten.
        if (c.received)
            expect.push_back({0x87, 0x80});  // cleared
        EXPECT_EQ(sent(), expect);
    }
}

// ---- Quiet-channel scan ---------------------------------------------------------

// Answers the scan's reads: per channel the RX_CTRL read, then (when not
// already receiving) the discarded RSSI read, then the level.
void script_levels(const std::array<u8, CYRF_SCAN_CHANNELS> &level, bool receiving)
{
    // The queue is answered strictly in order, whatever register is read, so these entries must
    // follow the scan's own sequence: two per channel while receiving, three otherwise.
    Bytes q;
    for (u8 l : level) {
        q.push_back(receiving ? 0x80 : 0x00);
        // The highest possible level. If the scan used this reading instead of the next one, all
        // channels would look equally loud and the quiet one would not be found.
        if (!receiving)
            q.push_back(0x1F);
        q.push_back(l);
    }
    Cyrf::queue(q);
}

std::array<u8, CYRF_SCAN_CHANNELS> flat(u8 level, std::initializer_list<std::pair<int, u8>> quiet = {})
{
    std::array<u8, CYRF_SCAN_CHANNELS> l;
    l.fill(level);
    // Channel numbers are used as indexes without a check, so they must be below
    // CYRF_SCAN_CHANNELS. If a channel is listed twice, the later level stands.
    for (auto [ch, v] : quiet)
        l[static_cast<unsigned>(ch)] = v;
    return l;
}

TEST_F(Cyrf, FindBestChannelsPicksQuietChannelsKeepingTheirDistance)
{
    const struct {
        const char *name;
        std::array<u8, CYRF_SCAN_CHANNELS> level;
        // The candidates are min up to but not including max, after min is raised to at least 4
        // and max lowered to at most 80. If that leaves none, as with 90 and 200, every result is
        // 79 and the spacing is not kept.
        u8 minspace, min, max;
        // Results come in the order chosen, quietest first, not by channel number. Only the low
        // five bits of a level count: 0x25 is 5, so channel 40 beats the others at 31.
        Bytes expect;
    } cases[] = {
        {"equal levels: min, then min + minspace, ...", flat(5), 4, 4, 80, {4, 8, 12}},
        {"exactly minspace away is allowed, one less is not",
         flat(10, {{20, 0}, {23, 1}, {16, 1}, {24, 2}, {15, 3}}), 4, 4, 80, {20, 24, 15}},
        {"a tie goes to the lower channel", flat(10, {{50, 0}, {30, 0}}), 2, 4, 80, {30, 50, 4}},
        {"min is raised to 4", flat(10, {{2, 0}, {9, 1}}), 1, 0, 80, {9, 4, 5}},
        {"max is exclusive", flat(10, {{60, 0}, {59, 1}}), 1, 4, 60, {59, 4, 5}},
        {"max is lowered to 80", flat(10, {{79, 0}}), 1, 4, 200, {79, 4, 5}},
        {"level 31 and the top bits", flat(0x1F, {{40, 0x25}}), 1, 4, 80, {40, 4, 5}},
        {"min at or past the band's end", flat(10), 1, 90, 200, {79, 79, 79}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_ReplyReset();
        script_levels(c.level, true);
        // Three channels are requested; the fourth element shows whether the scan writes beyond
        // that count.
        std::array<u8, 4> channels{0xEE, 0xEE, 0xEE, 0xEE};
        CYRF_FindBestChannels(channels.data(), 3, c.minspace, c.min, c.max);
        EXPECT_EQ(Bytes(channels.begin(), channels.begin() + 3), c.expect);
        EXPECT_EQ(channels[3], 0xEE);
        // Replies were queued for all CYRF_SCAN_CHANNELS channels, so an empty queue means that
        // the whole band is read even when min and max admit only part of it.
        EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0);
    }
}

// The scan's traffic around one channel, and the set-up before and after.
std::vector<Bytes> scan_traffic(bool receiving)
{
    // The scan first zeroes the CRC seed and switches to receive. Nothing at the end writes the
    // seed again, so it is still 0 when the scan returns.
    std::vector<Bytes> t = {{0x95, 0x00}, {0x96, 0x00}, {0x8F, 0x2C}, {0x8E, 0x20}};
    for (u8 ch = 0; ch < CYRF_SCAN_CHANNELS; ch++) {
        t.push_back({0x80, ch});
        t.push_back({0x05, 0x00});
        // RX_CTRL was just read. Without its bit 7 the scan starts a receive and throws one RSSI
        // reading away before the one it keeps.
        if (!receiving) {
            t.push_back({0x85, 0x80});
            t.push_back({0x13, 0x00});
        }
        t.push_back({0x13, 0x00});
    }
    // The scan leaves the chip in transmit mode, whichever state it found it in.
    t.push_back({0x8F, 0x28});
    t.push_back({0x8E, 0x80});
    return t;
}

TEST_F(Cyrf, FindBestChannelsStartsAReceiveWhereTheChipIsNotListening)
{
    for (bool receiving : {true, false}) {
        SCOPED_TRACE(receiving);
        SPI_ReplyReset();
        SPI_RecorderClear();
        script_levels(flat(7, {{33, 2}}), receiving);
        u8 ch = 0;
        CYRF_FindBestChannels(&ch, 1, 3, 4, 80);
        EXPECT_EQ(ch, 33);
        EXPECT_EQ(sent(), scan_traffic(receiving));
    }
}

// ---- rf-log decoder --------------------------------------------------------------

TEST_F(Cyrf, DecoderFindsEachTransmittedPacketWithChannelAndPower)
{
    // SetPower reads this register before writing it. 0x28 with power 5 goes out as 0x2D, from
    // which the decoder must recover 5.
    SPI_ReplyRegister(CYRF6936, CYRF_03_TX_CFG, 0x28);
    CYRF_SetPower(5);
    CYRF_ConfigRFChannel(23);
    // Moves the clock off its starting value before the first send. Nothing advances it
    // afterwards, so CLOCK_getms() below still gives that packet's time.
    run_ms(7);
    CYRF_WriteDataPacketLen(PKT, 3);
    CYRF_ConfigRFChannel(40);
    // CYRF_WriteDataPacket clears the buffer before loading it, so these two bytes must not appear
    // at the front of the second packet.
    CYRF_WriteRegisterMulti(CYRF_20_TX_BUFFER, CODE16, 2);  // loaded but never sent
    CYRF_WriteDataPacket(CODE16);

    auto packets = decode_recorded();
    // The checks below index both packets, so a wrong count has to end the test here.
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].module, CYRF6936);
    EXPECT_EQ(packets[0].time_us / 1000, CLOCK_getms());
    EXPECT_EQ(packets[0].channel, 23);
    EXPECT_EQ(packets[0].power, 5);
    EXPECT_EQ(packet_bytes(packets[0]), Bytes(PKT, PKT + 3));
    EXPECT_EQ(packets[1].channel, 40);
    EXPECT_EQ(packets[1].power, 5);
    EXPECT_EQ(packet_bytes(packets[1]), Bytes(CODE16, CODE16 + 16));
}

// Feeds hand-made transactions to the decoder, including sequences the driver calls above do not
// produce. Each case lists the traffic, the packets expected from it, and then the channel and
// power they should carry.
TEST_F(Cyrf, DecoderFollowsOnlyWritesAndTheChipsLimits)
{
    // A packet is as long as the smallest of TX_LENGTH, the bytes loaded and 16: length 4 with one
    // byte loaded sends one byte. In 0xC0 bit 6 asks for auto-increment, so 12 goes to register 0,
    // the channel, and 1 to register 1, the length. After either reset the first send yields
    // nothing, and the next packet has channel 0 and power 0. A lone 0x82 carries no value and
    // sends nothing.
    const DecoderCase cases[] = {
        {"reads change nothing",
         {raw({0x80, 9}), raw({0x00, 0x00}), raw({0x02, 0x80}), raw({0x81, 1}), raw({0xA0, 0x55}),
          raw({0x82, 0x80})},
         {{0x55}}, 9, 0},
        {"the buffer holds 16 bytes",
         {raw({0x81, 20}),
          raw({0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
          raw({0x82, 0x80})},
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, 0, 0},
        {"TX_LENGTH bytes go out", {raw({0x81, 2}), raw({0xA0, 1, 2, 3}), raw({0x82, 0x80})}, {{1, 2}}, 0, 0},
        {"clearing empties the buffer",
         {raw({0x81, 4}), raw({0xA0, 1, 2}), raw({0x82, 0x40}), raw({0xA0, 3}), raw({0x82, 0x80})}, {{3}}, 0, 0},
        {"the buffer is spent by sending",
         {raw({0x81, 4}), raw({0xA0, 1}), raw({0x82, 0x80}), raw({0x82, 0x80})}, {{1}}, 0, 0},
        {"auto-increment writes", {raw({0xC0, 12, 1}), raw({0xA0, 9}), raw({0x82, 0x80})}, {{9}}, 12, 0},
        {"power is the PA bits", {raw({0x83, 0x2F}), raw({0x81, 1}), raw({0xA0, 9}), raw({0x82, 0x80})}, {{9}}, 0, 7},
        {"MODE_OVERRIDE reset forgets the chip",
         {raw({0x80, 9}), raw({0x83, 3}), raw({0x81, 1}), raw({0xA0, 7}), raw({0x9D, 0x01}), raw({0x82, 0x80}),
          raw({0x81, 1}), raw({0xA0, 8}), raw({0x82, 0x80})},
         {{8}}, 0, 0},
        {"platform reset forgets the chip",
         {raw({0x80, 9}), raw({0x81, 1}), raw({0xA0, 7}), chip_reset(), raw({0x82, 0x80}), raw({0x81, 1}),
          raw({0xA0, 8}), raw({0x82, 0x80})},
         {{8}}, 0, 0},
        {"an empty transaction", {raw({}), raw({0x82})}, {}, 0, 0},
    };
    expect_decoded(cases);
}

}  // namespace
