// The ZOZE module on the emulated CYRF6936: its timer callback stepped by
// its own deadlines on the virtual clock, its packets read back out of the
// recorded SPI traffic, the chip's answers (transmission done, received
// telemetry) given by reply scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "cyrf_module.h"
#include "spi_harness.h"
#include "target.h"
#include "target/common/emu/chips.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// The chip's manufacturing id as the reply script gives it; the first four
// bytes whiten the packets.
constexpr u8 MFG[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
// With MFG on channels 4, 8, 12 (the scan over the silent emulated band):
// (0x51 << 16 | 0x7F << 8 | 0x59) = 5341017, mod 1000000.
constexpr u32 DERIVED_ID = 341017;  // 0x053419
// Bound link of MFG: CRC seed (0x11 + 0 + 0x33) * 0x0101, SOP code row
// (0x44 + 0x22 + 0x33) mod 10 = 3.
constexpr u16 BOUND_SEED = 0x4444;
// Row 0 of the SOP codes, which the bind link uses together with CRC seed 0; a reset during the
// bind phase has to bring this pair back.
constexpr u8 BIND_SOP[8] = {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91};
constexpr u8 BOUND_SOP[8] = {0x66, 0xCD, 0x7C, 0x50, 0xDD, 0x26, 0x7C, 0x50};
constexpr u32 FIXED_ID = 123456;  // 0x01E240
// The values are positions in the module's option list, where "On" comes before "Off", so 0
// switches telemetry on.
constexpr s16 TELEM_ON = 0;
constexpr s16 TELEM_OFF = 1;

// Bytes 1-15 of a data or beacon packet back to what was built.
Bytes unwhitened(const RfPacket &p)
{
    Bytes b = packet_bytes(p);
    // Byte 0 goes out plain, so tests can read the packet type straight from the air. The other
    // bytes repeat the four id bytes: byte 1 uses MFG[0], byte 5 uses MFG[0] again. For example
    // 0x51 on air gives 0x51 ^ 0x11 = 0x40.
    for (std::size_t j = 1; j < b.size(); j++)
        b[j] ^= MFG[(j - 1) % 4];
    return b;
}

// A reply as the receiver whitens it.
Bytes whitened(Bytes b)
{
    // XOR undoes itself, so this is the same loop as in unwhitened(), applied in the other
    // direction.
    for (std::size_t j = 1; j < b.size(); j++)
        b[j] ^= MFG[(j - 1) % 4];
    return b;
}

Bytes write_of(u8 reg, std::initializer_list<u8> data)
{
    // Bit 7 of the address byte marks a write. Reads appear in the traffic with the bare register
    // number, so a search for one never matches the other.
    Bytes b{static_cast<u8>(0x80 | reg)};
    b.insert(b.end(), data);
    return b;
}

Bytes sop_write(const u8 *sop)
{
    // The eight code bytes follow one address byte in a single transaction, so the whole burst can
    // be looked up as one entry.
    Bytes b{0x80 | CYRF_22_SOP_CODE};
    b.insert(b.end(), sop, sop + 8);
    return b;
}

// Each test sets its Model fields first, because the module is started from them, then calls
// start() and steps the callback. Results are read from air (decoded packets), delays (what the
// callback returned) and traffic (raw SPI transactions).
class Zoze : public CyrfModule {
protected:
    void SetUp() override
    {
        CyrfModule::SetUp();
        Model.protocol = PROTOCOL_ZOZE;
        // Eight channels make two groups of four, so data packets alternate between first bytes
        // 0x8B and 0x8C unless a test picks another count.
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        // Zero means no fixed id: the id is derived from the chip and every start begins with the
        // automatic bind phase. Tests that want the bound link from the first packet set FIXED_ID.
        Model.fixed_id = 0;
        Model.proto_opts[0] = TELEM_OFF;
    }
    void TearDown() override
    {
        // The module is stopped while the base fixture is still set up, so no callback stays armed
        // when that is torn down.
        ZOZE_Cmds(PROTOCMD_DEINIT);
        CyrfModule::TearDown();
    }

    // PROTOCMD_INIT with the chip answering MFG; the traffic so far is
    // forgotten, the packet decoder keeps following the chip.
    void start()
    {
        // The six bytes answer the read of the manufacturing id during initialisation, so they
        // must be queued before the command is given.
        ASSERT_EQ(SPI_ReplyQueue(CYRF6936, MFG, 6), 6);
        rf_decoder_cyrf6936.reset();
        ZOZE_Cmds(PROTOCMD_INIT);
        // An empty queue shows that the id was really read. Bytes left over would be taken as the
        // answer to some later register read.
        ASSERT_EQ(SPI_ReplyQueued(CYRF6936), 0);
        // The start-up traffic has to pass through collect() before it is dropped, since the
        // decoder learns the current channel and power from it.
        collect();
        traffic.clear();
        air.clear();
        started_at = HEADLESS_NowUs();
    }
    // Steps until the callback opens a receive window.
    void open_window()
    {
        // Twelve steps are enough from any point of the cycle: from a fresh start with a derived
        // id, eight steps of bind phase and a 900 come before the first 1300, which makes ten.
        for (int guard = 0; guard < 12; guard++) {
            // Of all the delays the telemetry callback returns (900, 1300, 1500, 200), 1300 is the
            // one that marks an open window. The following step() closes it and returns 200.
            if (step() == 1300)
                return;
        }
        FAIL() << "no receive window";
    }
};

// ---- Binding -------------------------------------------------------------------

TEST_F(Zoze, BindPhaseAlternatesBindAndDataPacketsThenSwitchesToTheBoundLink)
{
    tx_done();
    // Full travel is 10000 and is sent as 1600. The values cover both signs, more than full
    // travel, and 7, which scales to 1.12 and is cut to 1.
    const s32 values[8] = {10000, -5000, 15000, -50, 0, 2500, -10000, 7};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    start();
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_CURRENT_ID)), static_cast<long>(DERIVED_ID));
    EXPECT_NE(PROTOCOL_Binding(), 0u);

    // The argument is the total number of packets wanted in air, not how many more to send: the
    // later call with 4 adds just one.
    run_packets(3);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    run_packets(4);
    // Bind packet: 8 channels, counter 3, channels 4 8 12, MFG 0-3, 3 still
    // to come on this channel, next channels, id 19 34 05 XOR MFG 0-2.
    EXPECT_EQ(packet_bytes(air[0]), (Bytes{0x8A, 0x03, 0x00, 0x04, 0x08, 0x0C, 0x11, 0x22, 0x33, 0x44,
                                       0x03, 0x08, 0x0C, 0x08, 0x16, 0x36}));
    // Channels 1-4: 1600, 800 (negative), 2400, 8 (negative); signs 0x0B |
    // 0x40 | 0x10; two to come; whitened on air.
    EXPECT_EQ(unwhitened(air[1]), (Bytes{0x8B, 0x40, 0x06, 0x20, 0x03, 0x60, 0x09, 0x08, 0x00, 0x5B,
                                         0x02, 0x08, 0x0C, 0x19, 0x34, 0x05}));
    // The same packet as it is on air: byte 1 is 0x40 ^ 0x11 = 0x51, while byte 0 is unchanged.
    // The id at the end reads 08 16 36 just as in the bind packet, because bytes 13-15 meet MFG
    // 0-2 again.
    EXPECT_EQ(packet_bytes(air[1]), (Bytes{0x8B, 0x51, 0x24, 0x13, 0x47, 0x71, 0x2B, 0x3B, 0x44, 0x4A,
                                       0x20, 0x3B, 0x48, 0x08, 0x16, 0x36}));
    EXPECT_EQ(packet_bytes(air[2]), (Bytes{0x8A, 0x01, 0x00, 0x04, 0x08, 0x0C, 0x11, 0x22, 0x33, 0x44,
                                       0x01, 0x08, 0x0C, 0x08, 0x16, 0x36}));
    // Channels 5-8: 0, 400, 1600 (negative), 1.
    EXPECT_EQ(unwhitened(air[3]), (Bytes{0x8C, 0x00, 0x00, 0x90, 0x01, 0x40, 0x06, 0x01, 0x00, 0x2B,
                                         0x00, 0x08, 0x0C, 0x19, 0x34, 0x05}));
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "the last bind-phase packet ends the announcement";

    // The bind link until the fourth packet has gone, then the bound one.
    EXPECT_EQ(count(sop_write(BOUND_SOP)), 0);
    // Sending the fourth packet ends the announcement, but the link changes one step later, when
    // that packet's completion is checked. Clearing the traffic here ties the new seed and code to
    // that single step.
    traffic.clear();
    step();  // the fourth packet is done
    EXPECT_GE(find(sop_write(BOUND_SOP)), 0);
    EXPECT_GE(find(write_of(CYRF_15_CRC_SEED_LSB, {BOUND_SEED & 0xFF})), 0);
    EXPECT_GE(find(write_of(CYRF_16_CRC_SEED_MSB, {BOUND_SEED >> 8})), 0);

    // Seven data packets (the cycle resumes at its third step), a beacon,
    // then nine data packets and a beacon.
    run_packets(4 + 7 + 1 + 9 + 1);
    // Byte 0 is never whitened, so the kinds can be told apart without decoding. With eight
    // channels 0x8A is a bind packet, 0x87 a beacon and anything else here is data.
    std::string kinds;
    for (const auto &p : air)
        kinds += p.bytes[0] == 0x8A ? 'B' : p.bytes[0] == 0x87 ? 'F' : 'D';
    EXPECT_EQ(kinds, "BDBD" "DDDDDDD" "F" "DDDDDDDDD" "F");
    // The flags can be read without unwhitening: byte 10 is XORed with MFG[1] = 0x22, which leaves
    // the top two bits alone.
    for (const auto &p : air)
        EXPECT_EQ(p.bytes[10] & 0xC0, 0) << "a derived id carries no flags";
}

TEST_F(Zoze, TheInitialisationSetsUpTheChipAndTheBindLinkInOrder)
{
    // start() is not used here because it throws away the start-up traffic, which is what this
    // test looks at.
    ASSERT_EQ(SPI_ReplyQueue(CYRF6936, MFG, 6), 6);
    ZOZE_Cmds(PROTOCMD_INIT);
    collect();
    ASSERT_FALSE(traffic.empty());
    EXPECT_EQ(traffic[0].event, SPI_EVENT_RESET);
    const std::vector<Bytes> setup = {
        {0x9D, 0x38}, {0x83, 0x0F}, {0x86, 0x4A}, {0x8B, 0x00}, {0x90, 0xA4}, {0x91, 0x05},
        {0x92, 0x0E}, {0x9B, 0x55}, {0x9C, 0x05}, {0xB2, 0x3C}, {0xB5, 0x14}, {0xB9, 0x01},
        {0x9E, 0x10}, {0x9F, 0x00}, {0x81, 0x10}, {0xA7, 0x02}, {0xA8, 0x02},
    };
    // Entry 0 is the reset, so the 17 register writes must fill entries 1 to 17 with nothing in
    // between.
    for (std::size_t i = 0; i < setup.size(); i++)
        EXPECT_EQ(traffic[1 + i].out, setup[i]) << "register write " << i;
    // Then the id, the bind link (seed 0, SOP code 0), the scan, channel 4.
    int mfg = find({CYRF_25_MFG_ID, 0, 0, 0, 0, 0, 0});
    // find() gives the first match, so comparing the indices proves the order: the id read comes
    // after the last set-up write, then the seed, then the SOP code.
    int seed = find(write_of(CYRF_15_CRC_SEED_LSB, {0}));
    int sop = find(sop_write(BIND_SOP));
    EXPECT_GT(mfg, static_cast<int>(setup.size()));
    EXPECT_GT(seed, mfg);
    EXPECT_GT(sop, seed);
    // The scan writes the channel register many times. Only the last write tells where the chip is
    // left, and that must be the first hop channel.
    int last_channel = -1;
    for (std::size_t i = 0; i < traffic.size(); i++) {
        if (traffic[i].out.size() == 2 && traffic[i].out[0] == (0x80 | CYRF_00_CHANNEL))
            last_channel = static_cast<int>(i);
    }
    ASSERT_GE(last_channel, 0);
    EXPECT_EQ(traffic[static_cast<std::size_t>(last_channel)].out[1], 4);
    // The first packet comes 2400 us after the start.
    u64 at = 0;
    ASSERT_TRUE(CLOCK_NextProtocolDeadline(&at));
    EXPECT_EQ(at, HEADLESS_NowUs() + 2400);
}

TEST_F(Zoze, TheIdComesFromTheSerialNumberWhenTheTransmitterHasATxid)
{
    Transmitter.txid = 0x12345678;
    u8 serial[6];
    // The expected bytes are fetched after txid is set, so they come from the same state the
    // module starts with.
    MCU_SerialNumber(serial, 6);
    // start() would queue an id reply and insist that it is used up, but in this case the chip's
    // id is never read.
    rf_decoder_cyrf6936.reset();
    ZOZE_Cmds(PROTOCMD_INIT);
    collect();
    EXPECT_EQ(find({CYRF_25_MFG_ID, 0, 0, 0, 0, 0, 0}), -1) << "the chip's id is not read";
    traffic.clear();
    air.clear();
    run_packets(1);
    EXPECT_EQ(Bytes(air[0].bytes + 6, air[0].bytes + 10), Bytes(serial, serial + 4));
    // Each hop channel is XORed with two id bytes three apart, and the three results form a 24-bit
    // number cut to six decimal digits. With MFG the first byte would be 4 ^ 0x11 ^ 0x44 = 0x51,
    // as in DERIVED_ID.
    const u32 id = (static_cast<u32>(4 ^ serial[0] ^ serial[3]) << 16 |
                    static_cast<u32>(8 ^ serial[1] ^ serial[4]) << 8 | (12 ^ serial[2] ^ serial[5])) %
                   1000000;
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_CURRENT_ID)), static_cast<long>(id));
    // The bind packet carries the id low byte first, with its bytes XORed with the first id bytes.
    // Byte 13 therefore pairs the low byte with serial[0].
    EXPECT_EQ(air[0].bytes[13], static_cast<u8>((id & 0xFF) ^ serial[0]));
}

TEST_F(Zoze, AFixedIdIsSentAtOnceOnTheBoundLinkAndFlaggedDuringItsBind)
{
    tx_done();
    Model.fixed_id = FIXED_ID;
    // A fixed id needs no automatic bind, so the answer is 0; without one the same command answers
    // 1.
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    start();
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_CURRENT_ID)), static_cast<long>(FIXED_ID));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    run_packets(2);
    for (const auto &p : air) {
        Bytes b = unwhitened(p);
        // The pointer difference is the packet's index: even packets carry channels 1-4 (0x8B),
        // odd ones channels 5-8 (0x8C).
        EXPECT_EQ(b[0], 0x8B + (&p - air.data()) % 2) << "data from the first packet on";
        EXPECT_EQ(b[10] & 0xC0, 0x80);
        // The id goes out low byte first: 0x01E240 becomes 40 E2 01.
        EXPECT_EQ(Bytes(b.begin() + 13, b.end()), (Bytes{0x40, 0xE2, 0x01}));
    }
    // With a fixed id a bind sends no bind packets. The next four data packets, numbers 2 to 5,
    // carry 0xC0 instead of 0x80 in byte 10, and the announcement ends with the last of them.
    ZOZE_Cmds(PROTOCMD_BIND);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    run_packets(5);
    EXPECT_NE(PROTOCOL_Binding(), 0u) << "three of the four flagged packets sent";
    run_packets(6);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    run_packets(8);
    const u8 flags[] = {0x80, 0x80, 0xC0, 0xC0, 0xC0, 0xC0, 0x80, 0x80};
    for (std::size_t i = 0; i < air.size(); i++)
        EXPECT_EQ(unwhitened(air[i])[10] & 0xC0, flags[i]) << "packet " << i;
}

TEST_F(Zoze, BindWithoutAFixedIdRestartsTheAutomaticBind)
{
    tx_done();
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    start();
    // Eight packets in total take the module well past its four bind-phase packets, so a new bind
    // packet afterwards can come only from the restart.
    run_packets(8);
    // A second copy of the id waits for the restart, since start() has used up the first.
    ASSERT_EQ(SPI_ReplyQueue(CYRF6936, MFG, 6), 6);
    ZOZE_Cmds(PROTOCMD_BIND);
    // run_packets() counts what air holds, so the packets sent before the bind have to go first.
    air.clear();
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    run_packets(2);
    EXPECT_EQ(air[0].bytes[0], 0x8A);
    EXPECT_EQ(air[0].bytes[1], 0x03) << "a new phase of four bind-phase packets";
    EXPECT_EQ(air[0].bytes[10] & 0xC0, 0x00) << "not the fixed-id flags: there is no fixed id";
}

// ---- Channel packets --------------------------------------------------------------

TEST_F(Zoze, ChannelsAreSentInGroupsOfFourUpToTheModelsCount)
{
    tx_done();
    Model.fixed_id = FIXED_ID;
    struct Case {
        u8 num_channels;
        Bytes first_bytes;  // of six data packets
    };
    // The top two bits of byte 0 give the channel count in fours: 0x40 for 4, 0x80 for 8, 0xC0 for
    // 12. The low nibble is 0x0B plus the group number. A count of 5 is rounded up to 8 and so
    // alternates 0x8B and 0x8C.
    const Case cases[] = {
        {5, {0x8B, 0x8C, 0x8B, 0x8C, 0x8B, 0x8C}},
        {12, {0xCB, 0xCC, 0xCD, 0xCB, 0xCC, 0xCD}},
        {4, {0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B}},
        {0, {0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B}},    // a model file's 0: one channel
        {200, {0xCB, 0xCC, 0xCD, 0xCB, 0xCC, 0xCD}},  // and 200: the module's 12
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "num_channels " << int(c.num_channels));
        Model.num_channels = c.num_channels;
        start();
        run_packets(6);
        Bytes first;
        for (const auto &p : air)
            first.push_back(p.bytes[0]);
        EXPECT_EQ(first, c.first_bytes);
    }
}

TEST_F(Zoze, ChannelValuesAreScaledMagnitudesWithSignBits)
{
    tx_done();
    Model.fixed_id = FIXED_ID;
    Model.num_channels = 12;
    // Edge cases of the scaling: -1 gives magnitude 0 but keeps its sign bit, 9999 gives 1599.84
    // and is cut to 1599 (0x063F), and 3000000 * 1600 = 4800000000 does not fit in 32 bits, so the
    // product must not wrap before it is limited to 0xFFFF.
    const s32 values[12] = {15000, -50, 10000, -10000, 1, -1, 9999, -3000000, 0, 20000, -15000, 625};
    for (int i = 0; i < 12; i++)
        Channels[i] = values[i];
    start();
    run_packets(3);
    // |v * 1600 / 10000|, truncated; a value beyond the mixer's range (-300
    // times full travel) still gives a 16-bit magnitude (480000 saturates).
    const Bytes expect[3] = {
        {0xCB, 0x60, 0x09, 0x08, 0x00, 0x40, 0x06, 0x40, 0x06, 0x0B | 0x40 | 0x10},
        {0xCC, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x06, 0xFF, 0xFF, 0x0B | 0x40 | 0x10},
        {0xCD, 0x00, 0x00, 0x80, 0x0C, 0x60, 0x09, 0x64, 0x00, 0x0B | 0x20},
    };
    for (int i = 0; i < 3; i++) {
        Bytes b = unwhitened(air[static_cast<std::size_t>(i)]);
        // The comparison stops before byte 10, where the flags, the packet countdown, the next
        // channels and the id begin. In byte 9 the sign bits run from 0x80 for the first channel
        // of the group to 0x10 for the fourth.
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), expect[i]) << "group " << i;
    }
}

TEST_F(Zoze, BeaconsCarryEnabledFailsafesAndAlternateHalvesAboveEightChannels)
{
    tx_done();
    Model.fixed_id = FIXED_ID;
    Model.num_channels = 10;  // sent as 12; failsafes only of the model's 10
    // Channel indices count from 0. Index 5 has a value but is not enabled, and index 11 is
    // enabled but lies beyond the model's ten channels, so neither may show up in a beacon.
    const struct {
        int ch;
        s8 value;
        bool enabled;
    } failsafes[] = {{0, -100, true}, {2, 50, true}, {5, 20, false}, {9, 75, true}, {11, -1, true}};
    for (const auto &f : failsafes) {
        Model.limits[f.ch].failsafe = f.value;
        Model.limits[f.ch].flags = f.enabled ? CH_FAILSAFE_EN : 0;
    }
    start();
    run_packets(30);
    // Bytes 1-8 hold one signed value per channel and byte 9 one enable bit each, from 0x80 down.
    // Indices 0 and 2 give 0x80 | 0x20 = 0xA0, and -100 is 0x9C. In the upper half index 9 comes
    // second, hence 0x40.
    const Bytes low = {0xC7, 0x9C, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0};
    const Bytes high = {0xC8, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
    for (std::size_t i = 0; i < air.size(); i++) {
        Bytes b = unwhitened(air[i]);
        // The cycle is ten packets long, with the beacon last. The nine data packets before it are
        // three full rounds of the three groups, so every cycle begins with 0x0B.
        if (i % 10 != 9) {
            EXPECT_EQ(b[0] & 0x0F, 0x0B + i % 10 % 3) << "data packet " << i;
            continue;
        }
        // Packets 9 and 29 carry the lower half and packet 19 the upper one, which is why 30
        // packets are needed to see the alternation return.
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), i / 10 % 2 ? high : low) << "beacon " << i;
        EXPECT_EQ(Bytes(b.begin() + 13, b.end()), (Bytes{0x40, 0xE2, 0x01}));
    }

    // Up to 8 channels every beacon is the first half.
    Model.num_channels = 8;
    start();
    run_packets(20);
    EXPECT_EQ(unwhitened(air[9])[0], 0x87);
    EXPECT_EQ(unwhitened(air[19])[0], 0x87);
}

// ---- Hopping and power ---------------------------------------------------------------

TEST_F(Zoze, FourPacketsPerChannelHoppingOverTheThreeWithThePowerSetAtEachHop)
{
    tx_done();
    Model.fixed_id = FIXED_ID;
    start();
    run_packets(2);
    // Changed in the middle of the first channel on purpose: packets 2 and 3 must still go out at
    // the old power, and packet 4, the first on channel 8, at the new one.
    Model.tx_power = TXPOWER_1mW;  // takes effect at the next hop
    run_packets(13);
    const struct {
        u8 channel, power, to_come, next1, next2;
    } expect[13] = {
        {4, 4, 3, 8, 12}, {4, 4, 2, 8, 12}, {4, 4, 1, 8, 12}, {4, 4, 0, 8, 12},
        {8, 2, 3, 12, 4}, {8, 2, 2, 12, 4}, {8, 2, 1, 12, 4}, {8, 2, 0, 12, 4},
        {12, 2, 3, 4, 8}, {12, 2, 2, 4, 8}, {12, 2, 1, 4, 8}, {12, 2, 0, 4, 8},
        {4, 2, 3, 8, 12},
    };
    for (std::size_t i = 0; i < air.size(); i++) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        Bytes b = unwhitened(air[i]);
        EXPECT_EQ(air[i].channel, expect[i].channel);
        EXPECT_EQ(air[i].power, expect[i].power);
        // The low six bits of byte 10 count down the packets left on this channel, from 3 to 0.
        // The top two bits are the id flags and are masked off.
        EXPECT_EQ(b[10] & 0x3F, expect[i].to_come);
        EXPECT_EQ(b[11], expect[i].next1);
        EXPECT_EQ(b[12], expect[i].next2);
    }
}

TEST_F(Zoze, WithoutTheDoneBitThePlainCallbackPollsABoundedTimeAndDoesNotHop)
{
    SPI_ReplyRegister(CYRF6936, CYRF_04_TX_IRQ_STATUS, 0x00);  // a chip that never finishes
    start();
    run_packets(6);
    // run_packets() stops once the sixth packet is out. This extra step runs its completion check,
    // so that all six rounds of polls are in the traffic.
    step();
    for (const auto &p : air)
        EXPECT_EQ(p.channel, 4);
    // Each check gives up after 21 reads that show no done bit. Six packets on channel 4, where
    // four are normal, show that the hop depends on that bit.
    EXPECT_EQ(count({CYRF_04_TX_IRQ_STATUS, 0x00}), 6 * 21);
    // A missed done bit must not keep the module on the bind link.
    EXPECT_EQ(count(sop_write(BOUND_SOP)), 1);
    // The bound SOP code must directly follow the high byte of the bound seed, so the two are
    // switched together.
    EXPECT_EQ(find(sop_write(BOUND_SOP)), find({0x80 | CYRF_16_CRC_SEED_MSB, BOUND_SEED >> 8}) + 1);
}

// ---- Delays -------------------------------------------------------------------------

TEST_F(Zoze, ThePlainCallbackSplitsEachPacketSlotInHalves)
{
    tx_done();
    start();
    run_packets(6);
    step();
    // Each packet takes two steps, one that sends it and one that checks it, and each asks for
    // 1200 us. Six packets therefore give twelve equal delays and a spacing of 2400 us.
    EXPECT_EQ(delays, std::vector<u16>(12, 1200));
    for (std::size_t i = 0; i < air.size(); i++)
        EXPECT_EQ(air[i].time_us, started_at + 2400 * (i + 1)) << "packet " << i;
}

TEST_F(Zoze, TheTelemetryCallbackOpensAWindowAfterThreeOfFourPacketsOnceBound)
{
    Model.proto_opts[0] = TELEM_ON;
    start();  // derived id: four bind-phase packets without windows
    run_packets(12);
    step();
    // Every slot adds up to 2400 us: 900 + 1500 without a window, 900 + 1300 + 200 with one. The
    // fourth packet on a channel has no window, as the hop follows it.
    const std::vector<u16> bind_phase = {900, 1500, 900, 1500, 900, 1500, 900, 1500};
    const std::vector<u16> channel = {900, 1300, 200, 900, 1300, 200, 900, 1300, 200, 900, 1500};
    std::vector<u16> expect = bind_phase;
    expect.insert(expect.end(), channel.begin(), channel.end());
    // Twelve packets are four of the bind phase and eight on the bound link, that is two full
    // channels with three windows each. This gives the six windows counted below.
    expect.insert(expect.end(), channel.begin(), channel.end());
    EXPECT_EQ(delays, expect);
    for (std::size_t i = 0; i < air.size(); i++)
        EXPECT_EQ(air[i].time_us, started_at + 2400 * (i + 1)) << "packet " << i;
    // No chip: the status reads 0 (no error), so it hops anyway.
    const u8 channels[12] = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12};
    for (std::size_t i = 0; i < air.size(); i++)
        EXPECT_EQ(air[i].channel, channels[i]) << "packet " << i;
    // Each window: receive mode and RX go, then transmit mode after it.
    EXPECT_EQ(count(write_of(CYRF_0F_XACT_CFG, {0x2C})), 6);
    EXPECT_EQ(count(write_of(CYRF_05_RX_CTRL, {0x80})), 6);
}

// ---- Recovery --------------------------------------------------------------------

TEST_F(Zoze, AFailedTransmissionResetsTheChipOntoTheLinkOfItsPhase)
{
    Model.proto_opts[0] = TELEM_ON;
    struct Case {
        const char *name;
        u8 reg;
        u8 value;
        u32 fixed_id;
        const u8 *sop;
        u16 seed;
    };
    const Case cases[] = {
        {"error without done, bound", CYRF_04_TX_IRQ_STATUS, 0x20, FIXED_ID, BOUND_SOP, BOUND_SEED},
        {"still transmitting, bound", CYRF_02_TX_CTRL, 0x80, FIXED_ID, BOUND_SOP, BOUND_SEED},
        {"error while binding", CYRF_04_TX_IRQ_STATUS, 0x20, 0, BIND_SOP, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Register answers persist, so those of the previous case are dropped before start();
        // otherwise the module would initialise on a chip that already reports a failure.
        SPI_ReplyReset();
        Model.fixed_id = c.fixed_id;
        start();
        // Set after start(), so that the failure is first seen by the check of the first packet
        // and not during initialisation.
        SPI_ReplyRegister(CYRF6936, c.reg, c.value);
        EXPECT_EQ(step(), 900);
        // The first step sends the packet and the second one checks it. Dropping the traffic in
        // between leaves just what the recovery writes.
        traffic.clear();
        EXPECT_EQ(step(), 1500) << "no receive window after a failure";
        ASSERT_FALSE(traffic.empty());
        int reset = -1;
        for (std::size_t i = 0; i < traffic.size(); i++) {
            if (traffic[i].event == SPI_EVENT_RESET)
                reset = static_cast<int>(i);
        }
        ASSERT_GE(reset, 0);
        // All searches begin at the reset, because writes made before it are lost to the chip. The
        // order asked for is set-up, seed, SOP code and then the channel, which is still 4 since
        // no hop has happened.
        int setup = find({0x9D, 0x38}, static_cast<std::size_t>(reset));
        int sop = find(sop_write(c.sop), static_cast<std::size_t>(reset));
        int seed = find(write_of(CYRF_16_CRC_SEED_MSB, {static_cast<u8>(c.seed >> 8)}),
                        static_cast<std::size_t>(reset));
        int channel = find(write_of(CYRF_00_CHANNEL, {4}), static_cast<std::size_t>(reset));
        EXPECT_GT(setup, reset);
        EXPECT_GT(seed, setup);
        EXPECT_GT(sop, seed);
        EXPECT_GT(channel, sop);
        EXPECT_EQ(count(write_of(CYRF_0F_XACT_CFG, {0x2C})), 0);
    }
}

// ---- Telemetry ------------------------------------------------------------------

// A reply completes the window: RX_IRQ_STATUS complete (read twice), the
// count, the bytes.
void answer(const Bytes &plain, u8 count = 16)
{
    // Queued bytes go to whichever chip reads come next, so answer() must be called with the
    // window already open and right before the step that closes it.
    Bytes q = {0x02, 0x00, count};
    Bytes w = whitened(plain);
    // The receive buffer holds 16 bytes, so no more than that are queued even when the chip claims
    // a larger count.
    q.insert(q.end(), w.begin(), w.begin() + std::min<int>(count, 16));
    ASSERT_EQ(SPI_ReplyQueue(CYRF6936, q.data(), static_cast<int>(q.size())), static_cast<int>(q.size()));
}

Bytes reply(std::initializer_list<u8> head, u32 id = FIXED_ID)
{
    Bytes b(head);
    // Bytes 1-12 are the payload and 13-15 the id, low byte first, 16 bytes in all. A head longer
    // than 13 bytes would be cut here.
    b.resize(13, 0);
    b.push_back(static_cast<u8>(id));
    b.push_back(static_cast<u8>(id >> 8));
    b.push_back(static_cast<u8>(id >> 16));
    return b;
}

TEST_F(Zoze, RepliesAreDecodedIntoTheTelemetryStore)
{
    Model.proto_opts[0] = TELEM_ON;
    Model.fixed_id = FIXED_ID;
    struct Case {
        const char *name;
        Bytes plain;
        std::vector<Expect> expect;
    };
    // In the 0x30 reply volts sit in bytes 1, 3 and 5 and rpm in 7 and 9, in steps of 120: 10
    // gives 1200. The 9s between them must be ignored. Positions are in thousandths of an arc
    // second, so 0.5000 minutes are 5000 * 6 = 30000. Altitude and speed are in thousandths:
    // "12.5" gives 12500.
    const Case cases[] = {
        {"volts and rpm, zeros not marked",
         reply({0x30, 123, 9, 0, 9, 45, 9, 10, 9, 0}),
         {{TELEM_ZOZE_VOLT1, 123, true}, {TELEM_ZOZE_VOLT2, 0, false}, {TELEM_ZOZE_VOLT3, 45, true},
          {TELEM_ZOZE_RPM1, 1200, true}, {TELEM_ZOZE_RPM2, 0, false}}},
        {"temperatures, 0xFF stored but not marked",
         reply({0x31, 45, 0xFF, 20, 0}),
         {{TELEM_ZOZE_TEMP1, 45, true}, {TELEM_ZOZE_TEMP2, 255, false}, {TELEM_ZOZE_TEMP3, 20, true},
          {TELEM_ZOZE_TEMP4, 0, true}}},
        {"longitude west",
         reply({0x32, '0', '1', '3', '2', '5', '.', '5', '0', '0', '0', 'W'}),
         {{TELEM_GPS_LONG, -(13 * 3600000 + 25 * 60000 + 5000 * 6), true}}},
        {"longitude east",
         reply({0x32, '0', '1', '3', '2', '5', '.', '5', '0', '0', '0', 'E'}),
         {{TELEM_GPS_LONG, 13 * 3600000 + 25 * 60000 + 5000 * 6, true}}},
        {"longitude without a fix", reply({0x32}), {{TELEM_GPS_LONG, 0, false}}},
        {"latitude without a fix", reply({0x33, 0, '7', '3', '6'}), {{TELEM_GPS_LAT, 0, false}}},
        {"longitude of unchecked digits wraps, no overflow",
         reply({0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         // (207 * 111) * 3600000 + 207 * 11 * 60000 + 207 * 1111 * 6 = 82855199862
         {{TELEM_GPS_LONG, static_cast<s32>(82855199862LL), true}}},
        {"latitude south",
         reply({0x33, '4', '7', '3', '6', '.', '1', '2', '3', '4', 'S'}),
         {{TELEM_GPS_LAT, -(47 * 3600000 + 36 * 60000 + 1234 * 6), true}}},
        {"altitude", reply({0x34, '1', '2', '.', '5'}), {{TELEM_GPS_ALT, 12500, true}}},
        {"altitude of seven digits", reply({0x34, '1', '2', '3', '4', '5', '6', '7', '9'}),
         {{TELEM_GPS_ALT, 1234567, true}}},
        {"altitude with three decimals at most", reply({0x34, '1', '.', '2', '3', '4', '5'}),
         {{TELEM_GPS_ALT, 1234, true}}},
        {"speed from byte 7", reply({0x35, '9', '9', '9', '9', '9', '9', '3', '.', '2', '5'}),
         {{TELEM_GPS_SPEED, 3250, true}}},
        {"speed without text", reply({0x35, '9', '9'}), {{TELEM_GPS_SPEED, 0, false}}},
        {"time", reply({0x36, '1', '2', '3', '4', '5', '6', '3', '1', '1', '2', '2', '5'}),
         // 25 << 26 | 12 << 22 | 31 << 17 | 12 << 12 | 34 << 6 | 56
         {{TELEM_GPS_TIME, 0x673EC8B8, true}}},
        {"another transmitter's id",
         reply({0x32, '0', '1', '3', '2', '5', '.', '5', '0', '0', '0', 'W'}, FIXED_ID + 1),
         {{TELEM_GPS_LONG, 0, false}}},
        {"not a telemetry type", reply({0x40, 123}), {{TELEM_ZOZE_VOLT1, 0, false}}},
        {"unknown telemetry type", reply({0x37, 123, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         {{TELEM_ZOZE_VOLT1, 0, false}, {TELEM_GPS_LONG, 0, false}}},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is emptied for each case, so a value or mark left by the previous reply cannot
        // satisfy this one.
        TELEMETRY_Reset();
        open_window();
        answer(c.plain);
        EXPECT_EQ(step(), 200);
        EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0) << "read as much as the chip offered";
        for (const auto &e : c.expect) {
            // Value and mark are checked apart, because a reading can be stored without being
            // marked as new, as with temperature 0xFF.
            EXPECT_EQ(stored_telemetry(e.id), e.value) << "id " << e.id;
            EXPECT_EQ(TELEMETRY_IsUpdated(e.id) != 0, e.updated) << "id " << e.id;
        }
    }
}

TEST_F(Zoze, OnlyCompleteErrorFreeFullRepliesAreRead)
{
    Model.proto_opts[0] = TELEM_ON;
    Model.fixed_id = FIXED_ID;
    const Bytes volts = whitened(reply({0x30, 77}));
    // The number of bytes appended is independent of the count byte in the head, so that a count
    // of 200 can be paired with the 16 bytes a full buffer gives.
    auto with_packet = [&](Bytes head, int n) {
        head.insert(head.end(), volts.begin(), volts.begin() + n);
        return head;
    };
    struct Case {
        const char *name;
        Bytes queue;
        bool cleared;  // RX_IRQ_STATUS written 0x80
        int read;      // bytes read from the receive buffer, -1 none
        bool decoded;
    };
    // The length of each queue tells how many reads are expected. Without the complete bit, or
    // with an error at once (0x03), one status read is enough; 0x02 leads to a second read, which
    // may still reveal an error. A short reply is cleared and read out but not decoded.
    const Case cases[] = {
        {"complete", with_packet({0x02, 0x00, 16}, 16), true, 16, true},
        {"nothing received", {0x00}, false, -1, false},
        {"complete with an error", {0x03}, false, -1, false},
        {"error shows on the second read", {0x02, 0x01}, false, -1, false},
        {"other status bit", {0x06, 0x00}, false, -1, false},
        {"short reply", with_packet({0x02, 0x00, 5}, 5), true, 5, false},
        {"count beyond the buffer", with_packet({0x02, 0x00, 200}, 16), true, 16, true},
    };
    start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TELEMETRY_Reset();
        open_window();
        // Dropped once the window is open, so the counts below cover only the step that closes it.
        traffic.clear();
        ASSERT_EQ(SPI_ReplyQueue(CYRF6936, c.queue.data(), static_cast<int>(c.queue.size())),
                  static_cast<int>(c.queue.size()));
        EXPECT_EQ(step(), 200);
        EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0);
        EXPECT_EQ(count(write_of(CYRF_07_RX_IRQ_STATUS, {0x80})), c.cleared ? 1 : 0);
        int read = -1;
        for (const auto &t : traffic) {
            // The transaction is the address byte followed by one byte for each one read, hence
            // the size less one. The -1 from before the loop stays if the buffer was not touched.
            if (!t.out.empty() && t.out[0] == CYRF_21_RX_BUFFER)
                read = static_cast<int>(t.out.size()) - 1;
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(Telemetry.value[TELEM_ZOZE_VOLT1], c.decoded ? 77 : 0);
        EXPECT_GE(find(write_of(CYRF_0F_XACT_CFG, {0x28})), 0) << "back to transmit";
    }
}

// ---- Commands -----------------------------------------------------------------------

TEST_F(Zoze, WithoutAChipEachReceiveWindowMakesUpAReply)
{
    Model.proto_opts[0] = TELEM_ON;
    Model.fixed_id = FIXED_ID;
    start();
    // This comes after start(), which still needs the scripted id. From here on the emulator
    // answers by itself.
    SPI_ReplyReset();  // nobody stands in for the chip: the emulator's stub
    // Marks left by earlier steps are wiped, so those found after the window must come from the
    // made-up reply.
    for (auto &word : Telemetry.updated)
        word = 0;
    open_window();
    step();  // the end of the window
    for (u32 word : Telemetry.updated)
        EXPECT_EQ(word, 0xFFu);
    // The made-up reply carries our id, so one of the families of values is
    // filled from it.
    bool filled = false;
    // Which family of values the reply fills is not fixed, so one non-zero value anywhere is
    // enough. Positions and the other GPS values are kept outside the value table and are checked
    // separately.
    for (int id = 1; id <= TELEM_ZOZE_TEMP4; id++)
        filled = filled || TELEMETRY_GetValue(id) != 0;
    EXPECT_TRUE(filled || Telemetry.gps.longitude || Telemetry.gps.latitude || Telemetry.gps.altitude ||
                Telemetry.gps.velocity || Telemetry.gps.time);
}

TEST_F(Zoze, CommandsAnswerCountsOptionsAndTelemetry)
{
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_ZOZE);
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_RESET)), 1);

    auto opts = static_cast<const char *const *>(ZOZE_Cmds(PROTOCMD_GETOPTIONS));
    ASSERT_NE(opts, nullptr);
    // The list is the option's name, its choices and a null, then a second null that ends the
    // whole list.
    EXPECT_STREQ(opts[0], "Telemetry");
    EXPECT_STREQ(opts[1], "On");
    EXPECT_STREQ(opts[2], "Off");
    EXPECT_EQ(opts[3], nullptr);
    EXPECT_EQ(opts[4], nullptr);

    // Stored options outside the list, such as 7 or -1, fall back to 0 and so switch telemetry on.
    const struct {
        s16 opt;
        long state;
        s16 normalised;
    } cases[] = {{0, PROTO_TELEM_ON, 0}, {1, PROTO_TELEM_OFF, 1}, {7, PROTO_TELEM_ON, 0}, {-1, PROTO_TELEM_ON, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opt);
        Model.proto_opts[0] = c.opt;
        // Asking for the options is what corrects the stored value, so it comes before the value
        // is checked.
        ZOZE_Cmds(PROTOCMD_GETOPTIONS);
        EXPECT_EQ(Model.proto_opts[0], c.normalised);
        EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_TELEMETRYSTATE)), c.state);
    }
}

TEST_F(Zoze, ChangingTheOptionRestartsWithTheOtherCallback)
{
    Model.fixed_id = FIXED_ID;
    Model.proto_opts[0] = TELEM_ON;
    // No id reply is queued here, so the module reads the id of the emulated chip, and the packets
    // are whitened with that instead of MFG.
    PROTOCOL_Init(1);
    step();
    EXPECT_EQ(step(), 1300);
    Model.proto_opts[0] = TELEM_OFF;
    ZOZE_Cmds(PROTOCMD_SETOPTIONS);
    // Delays and packets from before the change are dropped, so that the three delays below (send,
    // check, send) belong to the new callback alone.
    delays.clear();
    air.clear();
    run_packets(2);
    EXPECT_EQ(delays, (std::vector<u16>{1200, 1200, 1200}));
    // Whitened with the emulated chip's own id (byte 10 with its byte 1).
    EXPECT_EQ((air[0].bytes[10] ^ CHIP_CYRF_MFG_ID[1]) & 0x3F, 3) << "from the first packet of a channel";
}

TEST_F(Zoze, DeinitStopsTheTimer)
{
    start();
    EXPECT_EQ(PROTO_Result(ZOZE_Cmds(PROTOCMD_DEINIT)), 1);
    u32 at;
    EXPECT_FALSE(CLOCK_NextDeadline(&at));
    // Ten seconds of virtual time, in which a running module would have sent a packet every 2400
    // us.
    HEADLESS_Advance(10000);
    collect();
    EXPECT_TRUE(air.empty());
}

// ---- On the emulated chip, at the real pace ------------------------------------

// No reply script: the chip model's id, its done bits after each packet's
// time on the air, its silent receive windows.
class ZozeOnChip : public Zoze {
protected:
    // Unlike start(), this queues no reply for the id: the chip model answers for itself, with
    // CHIP_CYRF_MFG_ID.
    void start_on_chip()
    {
        rf_decoder_cyrf6936.reset();
        ZOZE_Cmds(PROTOCMD_INIT);
        collect();
        traffic.clear();
        air.clear();
        started_at = HEADLESS_NowUs();
    }
    // Lets `ms` pass, collecting as it goes (the recorder keeps 4095
    // transactions, some 400 packets).
    void run_collecting(u32 ms, void (*each_ms)() = nullptr)
    {
        for (u32 i = 0; i < ms; i++) {
            // A given each_ms replaces the advance of the clock, so it has to move the time on
            // itself.
            if (each_ms)
                each_ms();
            else
                HEADLESS_Advance(1);
            // At one packet every 2400 us, 100 ms bring some 41 packets, well below what the
            // recorder can keep.
            if (i % 100 == 99)
                collect();
        }
        collect();
    }
    // Reads of TX_IRQ_STATUS: the completion polls.
    int tx_status_polls() const
    {
        int n = 0;
        // A read has the bare register number as its first byte, so writes to the same register,
        // which have bit 7 set, are not counted.
        for (const auto &t : traffic)
            n += t.out.size() == 2 && t.out[0] == CYRF_04_TX_IRQ_STATUS;
        return n;
    }
};

TEST_F(ZozeOnChip, SendsAPacketEvery2400UsHoppingEveryFourWithOnePollEach)
{
    for (s16 telemetry : {TELEM_OFF, TELEM_ON}) {
        SCOPED_TRACE(telemetry);
        Model.fixed_id = FIXED_ID;
        Model.proto_opts[0] = telemetry;
        start_on_chip();
        run_collecting(1000);
        // 416 slots end at 998.4 ms, and the last packet's check follows 900 or 1200 us later,
        // still within the second. So there are as many polls as packets.
        ASSERT_EQ(air.size(), 416u) << "1000 ms / 2.4 ms";
        const u8 hops[3] = {4, 8, 12};
        for (std::size_t i = 0; i < air.size(); i++) {
            ASSERT_EQ(air[i].time_us, started_at + 2400 * (i + 1)) << "packet " << i;
            ASSERT_EQ(air[i].channel, hops[i / 4 % 3]) << "packet " << i;
        }
        // The chip is done long before each poll: the first read says so.
        EXPECT_EQ(tx_status_polls(), 416);
        // Stopped here so that the second round starts afresh with the other callback.
        ZOZE_Cmds(PROTOCMD_DEINIT);
    }
}

TEST_F(ZozeOnChip, TheBindPhaseEndsOnTheDoneBitOfItsLastPacket)
{
    start_on_chip();
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    run_packets(4);
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "four packets: 9.6 ms";
    EXPECT_EQ(air[0].bytes[0] & 0x0F, 0x0A);
    EXPECT_EQ(air[2].bytes[0] & 0x0F, 0x0A);
    // The bound link comes with the completion of the fourth packet: after
    // its one successful poll, before the fifth packet's.
    step();  // the fourth packet's check
    run_packets(5);
    // Gives the traffic index of the n-th completion poll, counted from 1, or -1. The count goes
    // up only after the two other conditions hold, so other transactions do not disturb it.
    auto nth_poll = [&](int n) {
        int polls = 0;
        for (std::size_t i = 0; i < traffic.size(); i++) {
            if (traffic[i].out.size() == 2 && traffic[i].out[0] == CYRF_04_TX_IRQ_STATUS && ++polls == n)
                return static_cast<int>(i);
        }
        return -1;
    };
    step();
    const u8 *m = CHIP_CYRF_MFG_ID;
    // The same sum as for MFG, where 0x44 + 0x22 + 0x33 = 153 gives row 3. The check for 6 ties
    // the literal code below to the chip model's id: if that id changes, it fails here first.
    const u8 row = static_cast<u8>((m[0] * 4 + m[1] + m[2]) & 0xFF) % 10;
    EXPECT_EQ(row, 6);
    const u8 bound_sop[8] = {0xA1, 0x78, 0xDC, 0x3C, 0x9E, 0x82, 0xDC, 0x3C};
    const int sop = find(sop_write(bound_sop));
    ASSERT_GE(nth_poll(5), 0);
    // Each packet needs one poll, so poll 4 belongs to the last bind-phase packet and poll 5 to
    // the first bound one. The link has to change between the two.
    EXPECT_GT(sop, nth_poll(4));
    EXPECT_LT(sop, nth_poll(5));
    EXPECT_EQ(count(sop_write(bound_sop)), 1);
    EXPECT_EQ(tx_status_polls(), 5);
}

// The window face runs the tick once a millisecond, late now and then; the
// protocol deadlines that fell in between run in the next tick, with the
// time they were due. The packets, and the times they carry, are those of
// the headless face's exact schedule.
TEST_F(ZozeOnChip, TheWindowFacesTicksSendTheHeadlessPackets)
{
    Model.fixed_id = FIXED_ID;
    // Times are kept relative to the start of each run, as the second run begins later on the same
    // virtual clock.
    struct Sent {
        u64 at;
        u8 channel;
        Bytes bytes;
        bool operator==(const Sent &) const = default;
    };
    auto sent = [&] {
        std::vector<Sent> out;
        for (const RfPacket &p : air)
            out.push_back({p.time_us - started_at, p.channel, packet_bytes(p)});
        return out;
    };

    start_on_chip();
    run_collecting(1000);
    const std::vector<Sent> headless = sent();
    ZOZE_Cmds(PROTOCMD_DEINIT);

    start_on_chip();
    // Static because the callback is passed as a plain function pointer, which a lambda with
    // captures cannot become. The initialiser of a static runs once, so the counter is set to 0
    // separately.
    static u32 ms;
    ms = 0;
    run_collecting(1000, [] {
        // Time passes here without the tick, which the lambda then calls itself or leaves out.
        // After the 50 ms gap a single tick has some 20 packet slots to catch up on, each at the
        // time it was due.
        HEADLESS_Stall(1);
        const bool stalled = ms >= 300 && ms < 350;  // the host held the timer 50 ms
        if (!stalled && ms % 7 != 3)                 // and skipped a tick now and then
            ALARMhandler();
        ms++;
    });
    const std::vector<Sent> window = sent();
    ASSERT_EQ(window.size(), headless.size());
    for (std::size_t i = 0; i < window.size(); i++) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        EXPECT_EQ(window[i].at, headless[i].at);
        EXPECT_EQ(window[i].channel, headless[i].channel);
        EXPECT_EQ(window[i].bytes, headless[i].bytes);
        // One packet out of step would make the following ones differ too, so the loop ends after
        // reporting the first mismatch.
        if (!(window[i] == headless[i]))
            break;
    }
    EXPECT_EQ(headless.size(), 416u);
}

}  // namespace
