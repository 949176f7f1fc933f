// The J6Pro module on the emulated CYRF6936: its data frames, and the bind
// handshake with the receiver's answer given by reply scripts.
#include <gtest/gtest.h>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "module_harness.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"

namespace {

// Runs the J6Pro protocol on an emulated radio chip and compares the bytes, channels and delays it
// produces with values worked out by hand. A test queues the six id bytes the chip will answer
// with, starts the protocol in data or bind mode, then advances it by packets or by single timer
// steps. What was sent before the first step is searched in `setup`; later transfers are in
// `traffic`, whole packets in `air` and waits in `delays`. Answers must be queued just before the
// step that reads them, because they are used up in order.
constexpr u8 MFG[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
// Over the silent emulated band: 8, 13 and 18, then 8 again.
constexpr u8 HOPS[4] = {8, 13, 18, 8};
// (0x11 + 0x22 + 0x33 + 0x44 - 0x66) mod 19 = 68 mod 19 = 11: row 0 with its
// halves swapped.
const Bytes DATA_SOP = {0xA2, 0xE2, 0xF8, 0xCC, 0x91, 0x3C, 0x37, 0xCC, 0x91};
const Bytes BIND_SOP = {0xA2, 0x62, 0xDF, 0xC1, 0x49, 0xDF, 0xB1, 0xC0, 0x49};

class J6Pro : public ModuleRun {
protected:
    void SetUp() override
    {
        ModuleRun::SetUp();
        Transmitter.module_enable[CYRF6936] = {PORT_B, 1 << 12};
        Model.protocol = PROTOCOL_J6PRO;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        use(CYRF6936, J6PRO_Cmds);
    }
    // The id has to be queued before the start, since the protocol reads it during its set-up. The
    // ASSERT leaves only this helper when it fails, not the calling test.
    void start_with(ProtoCmds cmd, const u8 *mfg = MFG)
    {
        ASSERT_EQ(SPI_ReplyQueue(CYRF6936, mfg, 6), 6);
        start(cmd);
    }
    // The chip's answers in the check after the receive window: the
    // interrupt status, both counts, then the 15 bytes.
    void answer(u8 irq, u8 count, const Bytes &reply)
    {
        queue_replies(CYRF6936, cat({irq, count, count}, reply));
    }
    // Bytes 3...8 hold the id, in the same place as in the bind packet. The 0x5A filler makes it
    // visible whether an acknowledgement returns the whole reply or only the fields that were
    // checked.
    static Bytes reply(u8 type, const u8 *id)
    {
        Bytes r(15, 0x5A);
        r[0] = type;
        for (int i = 0; i < 6; i++)
            r[3 + static_cast<std::size_t>(i)] = id[i];
        return r;
    }
    // Gives the index of the first set-up transfer with exactly these bytes, or -1. A test can
    // thus check that a write happened, or take the index as the start of a run of consecutive
    // writes.
    int setup_find(const Bytes &out) const
    {
        for (std::size_t i = 0; i < setup.size(); i++) {
            if (setup[i].out == out)
                return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(J6Pro, InitStartsInDataWithTheLinkOfTheChipsId)
{
    start_with(PROTOCMD_INIT);
    // The first byte of each pair is the register number with the write bit 0x80 set: 0xA8 is
    // register 0x28. The loop below requires these eleven writes back to back, with nothing in
    // between.
    const std::vector<Bytes> regs = {{0xA8, 0x02}, {0xB2, 0x3C}, {0xB5, 0x14}, {0x9C, 0x05},
                                     {0x9B, 0x55}, {0x86, 0x4A}, {0x83, 0x2F}, {0x92, 0x0E},
                                     {0x90, 0xEE}, {0x9F, 0x00}, {0x9E, 0x00}};
    int at = setup_find(regs[0]);
    ASSERT_GE(at, 0);
    for (std::size_t i = 0; i < regs.size(); i++)
        EXPECT_EQ(setup[static_cast<std::size_t>(at) + i].out, regs[i]);
    EXPECT_GE(setup_find({0xA3, 0x02, 0xF9, 0x93, 0x97, 0x02, 0xFA, 0x5C, 0xE3, 0x01, 0x2B, 0xF1, 0xDB, 0x01,
                          0x32, 0xBE, 0x6F}),
              0);
    EXPECT_GE(setup_find({0xA4, 0x02, 0x33, 0x33}), 0) << "preamble, least significant first";
    EXPECT_GE(setup_find(DATA_SOP), 0);
    // (0x33 + 0x44 + 0x66 - 0x55) << 8 | (0x22 + 0x66 - 0x55).
    EXPECT_GE(setup_find(cyrf_write(CYRF_15_CRC_SEED_LSB, {0x33})), 0);
    // With this id the high byte is 0xDD - 0x55 = 0x88 and the low byte 0x88 - 0x55 = 0x33.
    EXPECT_GE(setup_find(cyrf_write(CYRF_16_CRC_SEED_MSB, {0x88})), 0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(command(PROTOCMD_CHECK_AUTOBIND), 0);
    EXPECT_EQ(command(PROTOCMD_CURRENT_ID), 0);
}

TEST_F(J6Pro, TheCrcSeedKeepsSixteenBitsWhenTheSumsOverflow)
{
    // Both sums exceed a byte here. If the low sum 0x1FD were not cut before being joined, its
    // ninth bit would turn the high byte from 0xFC into 0xFD.
    const u8 mfg[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF};
    start_with(PROTOCMD_INIT, mfg);
    // 0xFF + 0xFF + 0xFF - 0x01 = 0x2FC -> 0xFC; 0xFF + 0xFF - 0x01 = 0x1FD -> 0xFD.
    EXPECT_GE(setup_find(cyrf_write(CYRF_16_CRC_SEED_MSB, {0xFC})), 0);
    EXPECT_GE(setup_find(cyrf_write(CYRF_15_CRC_SEED_LSB, {0xFD})), 0);
}

TEST_F(J6Pro, AFixedIdChangesTheIdAndSoTheLink)
{
    // The fixed id is applied least significant byte first: 0x11 ^ 0x04 = 0x15, 0x22 ^ 0x03 =
    // 0x21, 0x33 ^ 0x02 = 0x31 and 0x44 ^ 0x01 = 0x45. The last two id bytes stay 0x55 and 0x66.
    // The bind packet is used for the check because it carries the id openly.
    Model.fixed_id = 0x01020304;
    start_with(PROTOCMD_BIND);
    ASSERT_TRUE(run_packets(1));
    // MFG 0...3 XOR 04 03 02 01.
    EXPECT_EQ(packet_bytes(air[0]), (Bytes{0x01, 0x01, 0x56, 0x15, 0x21, 0x31, 0x45, 0x55, 0x66}));
}

TEST_F(J6Pro, FramesSendOnePacketOnFourChannels)
{
    Model.num_channels = 12;  // more than the module offers: still 8
    // 10000 would scale to 1024, so it is limited to 1023, as is 15000; -15000 is limited to 0.
    // 2500 gives 512 + 128 = 640, whose low byte 0x80 goes into its slot and whose high bits 2 go
    // into the last three bytes.
    const s32 values[12] = {10000, -10000, 0, 15000, -15000, 2500, -2500, 100, 10000, 10000, 10000, 10000};
    for (int i = 0; i < 12; i++)
        Channels[i] = values[i];
    start_with(PROTOCMD_INIT);
    ASSERT_TRUE(run_packets(8));
    // 1023, 0, 512, 1023, 0, 640, 384, 517; slots 9...12 unused (0xFF);
    // high bits 3 0 2 3 0 2 1 2 as 0x0098E3.
    const Bytes expect = {0xAA, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x80, 0x80, 0x05,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xE3, 0x98, 0x00};
    // Two whole frames are compared, so the fourth packet and the wrap to the next frame's first
    // channel are both covered. The inputs stay the same, hence so do the bytes.
    for (std::size_t i = 0; i < 8; i++) {
        EXPECT_EQ(packet_bytes(air[i]), expect) << "packet " << i;
        EXPECT_EQ(air[i].channel, HOPS[i % 4]) << "packet " << i;
    }
    const std::vector<u32> frame = {3550, 3550, 3550, 13900, 3550, 3550, 3550, 13900};
    EXPECT_EQ(std::vector<u32>(delays.begin(), delays.begin() + 8), frame);
    // A frame every 3 * 3550 + 13900 = 24550 us.
    EXPECT_EQ(air[4].time_us - air[0].time_us, 24550u);
    EXPECT_EQ(air[3].time_us - air[2].time_us, 3550u);
    EXPECT_EQ(command(PROTOCMD_NUMCHAN), 8);
    EXPECT_EQ(command(PROTOCMD_DEFAULT_NUMCHAN), 6);
}

TEST_F(J6Pro, ChannelsTheModelDoesNotHaveAreSentCentred)
{
    Model.num_channels = 2;
    // The unused inputs are set to the low end on purpose. Sent by mistake they would give high
    // bits 0, whereas a centred 512 gives high bits 2; the low byte is 0 in both cases, so only
    // the last three bytes tell them apart.
    for (auto &c : Channels)
        c = -10000;
    start_with(PROTOCMD_INIT);
    ASSERT_TRUE(run_packets(1));
    const Bytes p = packet_bytes(air[0]);
    EXPECT_EQ(Bytes(p.begin() + 1, p.begin() + 9), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(p.begin() + 13, p.end()), (Bytes{0xA0, 0xAA, 0x00})) << "2 from channel 3 on";
}

TEST_F(J6Pro, PowerIsReappliedAtEachFrame)
{
    // Four packets complete a frame, so the new power is first due at the start of the next one.
    start_with(PROTOCMD_INIT);
    ASSERT_TRUE(run_packets(4));
    Model.tx_power = TXPOWER_1mW;
    traffic.clear();
    // Only the low three bits of the register change: 0x2F without them is 0x28, and 0x28 + 2 =
    // 0x2A.
    ASSERT_TRUE(run_packets(5));
    // Read-modify-write of TX_CFG: 0x2F from the set-up, its PA bits now 2.
    EXPECT_EQ(count(cyrf_write(CYRF_03_TX_CFG, {0x2A})), 1);
}

TEST_F(J6Pro, BindSendsItsIdListensAndRetries)
{
    start_with(PROTOCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu) << "a bind phase without end";
    EXPECT_GE(setup_find(BIND_SOP), 0);
    // Binding uses a CRC seed of 0 instead of one derived from the id, which a receiver not yet
    // bound could not know.
    EXPECT_GE(setup_find(cyrf_write(CYRF_15_CRC_SEED_LSB, {0})), 0);
    ASSERT_TRUE(run_packets(1));
    EXPECT_EQ(packet_bytes(air[0]), (Bytes{0x01, 0x01, 0x56, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    EXPECT_EQ(air[0].channel, 0x52);
    EXPECT_EQ(air[0].power, 7);
    EXPECT_EQ(delays.back(), 3000u);
    // Dropping the earlier transfers makes sure the channel and receive writes found below belong
    // to the opening of the window.
    traffic.clear();
    EXPECT_EQ(step(), 30000u) << "the receive window";
    EXPECT_GE(find(cyrf_write(CYRF_00_CHANNEL, {0x53})), 0);
    EXPECT_GE(find(cyrf_write(CYRF_05_RX_CTRL, {0x80})), 0);
    EXPECT_EQ(step(), 500u) << "nothing came: the bind packet again";
    ASSERT_TRUE(run_packets(2));
    EXPECT_EQ(air[1].channel, 0x52);
}

TEST_F(J6Pro, AnAcceptedReplyIsAcknowledgedSixTimesThenDataFollows)
{
    start_with(PROTOCMD_BIND);
    ASSERT_TRUE(run_packets(1));
    step();  // the window is open
    // The reply is queued only after the window is open; queued sooner, its bytes could be used up
    // by earlier reads of the chip.
    Bytes r = reply(3, MFG);
    answer(0x1A, 15, r);
    EXPECT_EQ(step(), 2000u);
    // The check must read exactly 18 bytes: the status, two counts and 15 of data. A byte left
    // over would shift the answers to later reads.
    ASSERT_EQ(SPI_ReplyQueued(CYRF6936), 0);
    clear();
    ASSERT_TRUE(run_packets(6));
    // An acknowledgement is the receiver's own packet sent back with just its first byte changed
    // from 3 to 5.
    r[0] = 5;
    for (std::size_t i = 0; i < 6; i++) {
        EXPECT_EQ(packet_bytes(air[i]), r) << "ack " << i;
        EXPECT_EQ(air[i].channel, 0x54);
    }
    // Only the five waits between the six acknowledgements are compared; the wait after the sixth
    // already leads into data mode.
    EXPECT_EQ(std::vector<u32>(delays.begin(), delays.begin() + 5), (std::vector<u32>(5, 4600)));
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "the sixth ends the bind phase";
    EXPECT_GE(find(DATA_SOP), 0);
    ASSERT_TRUE(run_packets(10));
    EXPECT_EQ(air[6].bytes[0], 0xAA);
    EXPECT_EQ(air[6].channel, HOPS[0]);
    // The channels came from the scan at the start: no RSSI read since.
    EXPECT_EQ(count({CYRF_13_RSSI, 0x00}), 0);
}

TEST_F(J6Pro, RepliesThatAreNotOursAreIgnored)
{
    const u8 other[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x67};
    struct Case {
        const char *name;
        u8 irq, count;
        Bytes reply;
    };
    // Each case spoils one thing in an otherwise good answer: the last id byte, the type, the
    // count, or bit 0x08 of the status (0x1A becomes 0x12).
    const Case cases[] = {
        {"another transmitter's id", 0x1A, 15, reply(3, other)},
        {"not a bind reply", 0x1A, 15, reply(5, MFG)},
        {"short", 0x1A, 14, reply(3, MFG)},
        {"reception not complete", 0x12, 15, reply(3, MFG)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_with(PROTOCMD_BIND);
        ASSERT_TRUE(run_packets(1));
        step();
        answer(c.irq, c.count, c.reply);
        // A refused reply is treated like silence: the same 500 us, then the bind packet again.
        EXPECT_EQ(step(), 500u);
        // A reply refused early may leave bytes unread, and the next case would then take them for
        // its chip id.
        SPI_ReplyReset();
        EXPECT_NE(PROTOCOL_Binding(), 0u);
    }
}

TEST_F(J6Pro, TheDialogsOkEndsBinding)
{
    start_with(PROTOCMD_BIND);
    ASSERT_TRUE(run_packets(1));
    step();
    // The bind state is cleared while the receive window is open, so the protocol has to leave the
    // listening state and still come out with a full data set-up.
    PROTOCOL_SetBindState(0);
    clear();
    ASSERT_TRUE(run_packets(4));
    for (const auto &p : air)
        EXPECT_EQ(p.bytes[0], 0xAA);
    EXPECT_EQ(air[0].channel, HOPS[0]);
    EXPECT_GE(find(DATA_SOP), 0);
}

}  // namespace
