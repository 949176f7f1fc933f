// The Bayang module on the emulated NRF24L01: its XN297 frames read back as
// an XN297 receiver reads them (whitening, bit order, the chip's CRC), the
// bind packets one every fourth tick, the announced address and channels,
// the data packets byte for byte, and the receiver's telemetry, given by
// reply scripts.
#include <gtest/gtest.h>

#include <string>

#include "config/model.h"
#include "mixer.h"
#include "nrf_module.h"
#include "protocol/modules.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "target.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// Drives the Bayang module tick by tick on the emulated chip and compares what it sends, when it
// sends it and what it makes of replies with expected bytes. Tests set the model's options first,
// then start the module and run until a given number of packets has gone out; the captures in air,
// traffic, delays and packets_after_step are then checked. The first bind packet yields the data
// address, which is needed both to decode data packets and to build receiver replies, so binding
// has to run before either. A new start begins the captures afresh, which lets one test go through
// several settings.
constexpr int OPT_TELEMETRY = 0, OPT_FORMAT = 1;
const Bytes BIND_ADDR = {0, 0, 0, 0, 0};

class Bayang : public NrfModule {
protected:
    void SetUp() override
    {
        NrfModule::SetUp();
        Model.protocol = PROTOCOL_BAYANG;
    }
    // Packet i as the receiver reads it, from the bind address while binding.
    Bytes payload(std::size_t i, const Bytes &addr) const
    {
        bool crc_ok = false;
        Bytes p = xn297_payload(packet_bytes(air.at(i)), addr, true, &crc_ok);
        // A wrong CRC fails the test but does not stop it: the bytes are still returned, so the
        // caller's own comparisons show what was in the packet.
        EXPECT_TRUE(crc_ok) << "packet " << i;
        return p;
    }
    // Starts and runs to the first data packet; the bind packets are
    // air[0...2], the data packet air[3].
    void bind_and_send_data()
    {
        // Model options and Channels have to be set before this call, as the packets decoded below
        // are made during it. run_packets takes a total, not an increment: 4 means three bind
        // packets and one data packet.
        start(Bayang_Cmds);
        run_packets(4);
        bind = payload(0, BIND_ADDR);
        // The 15 payload bytes are: 0 the kind, 1-5 the data address, 6-9 the four hop channels,
        // 10-13 id or format bytes, 14 the sum.
        addr = Bytes(bind.begin() + 1, bind.begin() + 6);
    }
    // Starts the module anew on each call, so a test can change a setting and call it again to see
    // the effect.
    Bytes first_data_packet()
    {
        bind_and_send_data();
        return payload(3, addr);
    }
    // The receiver's `frame` arrives before the next receive tick: STATUS
    // reads RX_DR, then the FIFO holds it.
    void arrives(const Bytes &frame)
    {
        queue(cat({0x4E}, frame));
        step();
    }
    // Needs addr from bind_and_send_data(), and the next tick must be one that listens, that is,
    // the last step has just sent a packet with telemetry on.
    void answer(const Bytes &reply) { arrives(xn297_received(addr, reply)); }
    // A telemetry packet with its sum.
    static Bytes telemetry_packet(std::initializer_list<u8> head)
    {
        // Bytes not given stay zero. The sum goes in last, once the head is in place; a head
        // longer than 14 bytes would lose its byte 14 to the sum or run past the end.
        Bytes p(15, 0);
        std::copy(head.begin(), head.end(), p.begin());
        p[14] = sum_of(p);
        return p;
    }
    void queue(const Bytes &bytes) { queue_replies(NRF24L01, bytes); }

    // Both are refilled by bind_and_send_data(); they describe the latest start only.
    Bytes bind, addr;
};

// ---- Set-up and binding ------------------------------------------------------------

TEST_F(Bayang, TheChipIsSetUpForXn297FramesWithTheChipsCrcOff)
{
    // Whatever CRC setting the module before left in the XN297 layer.
    XN297_Configure(0x02);
    start(Bayang_Cmds);
    // A first byte of 0x20 + n writes register n, 0xE1 and 0xE2 flush the send and receive FIFOs.
    // The receive width of 17 is 15 payload bytes plus two of CRC. CONFIG goes from 0x0E (power
    // and a two-byte chip CRC) to 0x02 (power alone) at the end.
    const std::vector<Bytes> setup = {
        {0x27, 0x70}, {0x20, 0x0E}, {0x23, 0x03}, {0x30, 0x55, 0x0F, 0x71, 0x0C, 0x00}, {0xE1}, {0xE2},
        {0x21, 0x00}, {0x22, 0x01}, {0x31, 17}, {0x24, 0x00}, {0x26, 0x07}, {0x26, 0x03}, {0x50, 0x73},
        {0x3C, 0x00}, {0x3D, 0x01}, {0x50, 0x53}, {0x07, 0xFF}, {0x50, 0x53}, {0x27, 0x70}, {0x20, 0x0E},
        {0x20, 0x02},  // the XN297 software CRC on, the chip's off
    };
    EXPECT_EQ(setup_traffic, setup);
    EXPECT_EQ(until_next(), 500u);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    EXPECT_LE(PROTOCOL_Binding(), 4u);
    run_packets(1);
    payload(0, BIND_ADDR);  // carries the CRC
}

TEST_F(Bayang, BindPacketsGoEveryFourthTickThenDataEverySecond)
{
    bind_and_send_data();
    // A start tick, ten bind ticks, the address change, then data (the
    // tick counter goes on from the bind phase).
    EXPECT_EQ(packets_after_step, (std::vector<std::size_t>{0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4}));
    for (std::size_t i = 0; i < 3; i++) {
        EXPECT_EQ(payload(i, BIND_ADDR), bind);
        EXPECT_EQ(air[i].channel, 0);
    }
    // The 500 us that start() asks for is not among these; each tick itself asks for 450.
    for (u32 d : delays)
        EXPECT_EQ(d, 450u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(bind[0], 0xA4);
    EXPECT_EQ(bind[14], sum_of(bind));
    // The data address, for sending and for hearing the receiver.
    EXPECT_GE(find({0x30, 0x55, 0x0F, 0x71, 0x0C, 0x00}), 0);
    // 0x2A writes the receive address of pipe 0; with its five address bytes the transfer is six
    // long.
    bool rx_addr = false;
    for (const Bytes &t : traffic)
        rx_addr |= t.size() == 6 && t[0] == 0x2A;
    EXPECT_TRUE(rx_addr);
    run_packets(12);
    const std::vector<std::size_t> gaps = steps_between_packets();
    // Twelve packets give eleven gaps. The 5 lies between the last bind packet (step 9) and the
    // first data packet (step 14), with the address change at step 11 in between; from there on it
    // is every second tick.
    EXPECT_EQ(gaps, (std::vector<std::size_t>{4, 4, 5, 2, 2, 2, 2, 2, 2, 2, 2}));
    // The hop goes round bind bytes 6-9: packets 3, 4, 5 and 6 use them in turn and packet 7 is
    // back at byte 6.
    for (std::size_t i = 3; i < 12; i++)
        EXPECT_EQ(air[i].channel, bind[6 + (i - 3) % 4]) << "data packet " << i;
    EXPECT_NE(console.find("next chan 0x00, bind 1, data a4"), std::string::npos);
}

TEST_F(Bayang, TheChannelsAnnouncedStayInTheBand)
{
    bool above_seen = false, within_seen = false;
    // The channels depend on the id, so ids are tried until both ways of choosing the fourth
    // channel have come up. The check after the loop fails if 399 ids did not show both.
    for (u32 fixed = 1; fixed < 400 && !(above_seen && within_seen); fixed++) {
        Model.fixed_id = fixed;
        bind_and_send_data();
        // Eight data packets are two full rounds of the four channels.
        run_packets(3 + 8);
        const u8 c = bind[7];
        SCOPED_TRACE(testing::Message() << "fixed id " << fixed << " c " << int(c));
        ASSERT_GE(c, 0x10);
        ASSERT_LE(c, 0x2F);
        EXPECT_EQ(bind[6], 0);
        EXPECT_EQ(bind[8], c + 0x20);
        // The band ends at 83 (0x53). With c = 0x13 the fourth channel is 0x53 and just fits; with
        // c = 0x14 it would be 84, so 0x24 is used instead. The third channel is at most 0x2F +
        // 0x20 = 79 and needs no such step.
        if (c + 0x40 <= 83) {
            EXPECT_EQ(bind[9], c + 0x40);
            within_seen = true;
        } else {
            EXPECT_EQ(bind[9], c + 0x10) << "between the second and the third";
            above_seen = true;
        }
        for (std::size_t i = 3; i < air.size(); i++)
            EXPECT_LE(air[i].channel, 83);
    }
    EXPECT_TRUE(above_seen && within_seen);
}

TEST_F(Bayang, FormatsAndTelemetryChangeTheMarkedBytes)
{
    const struct {
        const char *name;
        s16 format, telemetry;
        u8 bind0, bind_channel, data0;
        bool txid_bytes;  // bind 10-11 and both 12: the id
        // b10 to b12 are compared only where txid_bytes is false; b13 counts in each row.
        u8 b10, b11, b12, b13;
    } cases[] = {
        {"regular", 0, 0, 0xA4, 0, 0xA5, true, 0, 0, 0, 0x0A},
        {"regular with telemetry", 0, 1, 0xA3, 0, 0xA5, true, 0, 0, 0, 0x0A},
        {"X16-AH", 1, 0, 0xA4, 10, 0xA6, false, 0x00, 0x00, 0x00, 0x00},
        {"IRDRONE", 2, 0, 0xA4, 10, 0xA6, false, 0x30, 0x01, 0xE0, 0x2E},
        {"a value no list has: regular", 7, 0, 0xA4, 0, 0xA5, true, 0, 0, 0, 0x0A},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Model.proto_opts[OPT_FORMAT] = c.format;
        Model.proto_opts[OPT_TELEMETRY] = c.telemetry;
        const Bytes data = first_data_packet();
        EXPECT_EQ(bind[0], c.bind0);
        EXPECT_EQ(air[0].channel, c.bind_channel);
        EXPECT_EQ(data[0], c.data0);
        EXPECT_EQ(data[1], 0xFA);
        if (c.txid_bytes) {
            // The id's first word: its low byte starts the address, the
            // three above it are bind bytes 10-12; byte 12 in data too.
            const u32 id = static_cast<u32>(PROTO_Result(Bayang_Cmds(PROTOCMD_CURRENT_ID)));
            // For example, an id of 0x12345678 gives bind byte 1 = 0x78 and bytes 10-12 = 0x56,
            // 0x34, 0x12.
            EXPECT_EQ(bind[1], static_cast<u8>(id));
            EXPECT_EQ((Bytes{bind[10], bind[11], bind[12]}),
                      (Bytes{static_cast<u8>(id >> 8), static_cast<u8>(id >> 16), static_cast<u8>(id >> 24)}));
            EXPECT_EQ(data[12], bind[12]);
        } else {
            EXPECT_EQ((Bytes{bind[10], bind[11], bind[12], bind[13]}), (Bytes{c.b10, c.b11, c.b12, c.b13}));
            EXPECT_EQ(data[12], c.b12);
        }
        EXPECT_EQ(data[13], c.b13);
        EXPECT_EQ(bind[13], c.b13);
        EXPECT_EQ(data[14], sum_of(data));
    }
}

// ---- Data packets ------------------------------------------------------------------

TEST_F(Bayang, SticksAreTenBitValuesInTwoBytes)
{
    // The stick becomes v = 0 to 1023, held at the ends (-30000 gives what -10000 does); aileron
    // and rudder send 1023 - v. The second byte is v's low eight bits. The first has v's top two
    // bits at the bottom and, above them, v's top six, or a constant 0x7C for the throttle. For
    // 5000, v = 767 = 0x2FF: the elevator is 0xBC + 2 = 0xBE, 0xFF and the throttle 0x7C + 2 =
    // 0x7E, 0xFF.
    const struct {
        s32 value;
        Bytes aileron, elevator, throttle, rudder;  // bytes 4-5, 6-7, 8-9, 10-11
    } cases[] = {
        {-10000, {0xFF, 0xFF}, {0x00, 0x00}, {0x7C, 0x00}, {0xFF, 0xFF}},
        {10000, {0x00, 0x00}, {0xFF, 0xFF}, {0x7F, 0xFF}, {0x00, 0x00}},
        {-30000, {0xFF, 0xFF}, {0x00, 0x00}, {0x7C, 0x00}, {0xFF, 0xFF}},
        // v = 511 one way, 1023 - 511 = 512 the other.
        {0, {0x82, 0x00}, {0x7D, 0xFF}, {0x7D, 0xFF}, {0x82, 0x00}},
        // 5000: 767 and 256.
        {5000, {0x41, 0x00}, {0xBE, 0xFF}, {0x7E, 0xFF}, {0x41, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        const Bytes p = first_data_packet();
        EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 6), c.aileron);
        EXPECT_EQ(Bytes(p.begin() + 6, p.begin() + 8), c.elevator);
        EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 10), c.throttle);
        EXPECT_EQ(Bytes(p.begin() + 10, p.begin() + 12), c.rudder);
    }
}

TEST_F(Bayang, ChannelsFiveToTwelveDriveFlagsOnlyWhenTheModelSendsThem)
{
    const struct {
        int channel;
        u8 byte2, byte3;
    } cases[] = {
        {5, 0, 0x80},  {6, 0x08, 0}, {7, 0x20, 0},  {8, 0x10, 0},
        {9, 0x02, 0},  {10, 0x01, 0}, {11, 0, 0x20}, {12, 0, 0x04},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        for (auto &v : Channels)
            v = 0;
        // The smallest value above zero already sets the flag, while the other channels at 0 leave
        // theirs clear, so the whole byte can be compared.
        Channels[c.channel - 1] = 1;
        Model.num_channels = static_cast<u8>(c.channel);
        Bytes p = first_data_packet();
        EXPECT_EQ(p[2], c.byte2);
        EXPECT_EQ(p[3], c.byte3);
        // Same channel value, but the model now sends one channel fewer: channel 9 at 1 with
        // num_channels 8 leaves byte 2 at 0.
        Model.num_channels = static_cast<u8>(c.channel - 1);
        p = first_data_packet();
        EXPECT_EQ(p[2], 0) << "not sent";
        EXPECT_EQ(p[3], 0) << "not sent";
    }
}

TEST_F(Bayang, EveryStartBeginsWithTheSameTicksAndTheFirstChannel)
{
    bind_and_send_data();
    run_packets(6);  // the hop index and the tick counter moved on
    // Only the first 15 steps are kept, those up to the first data packet, because the run above
    // added more.
    const std::vector<std::size_t> first_run(packets_after_step.begin(), packets_after_step.begin() + 15);
    bind_and_send_data();
    EXPECT_EQ(packets_after_step, first_run);
    EXPECT_EQ(air[3].channel, 0) << "the first data channel";
}

// ---- Telemetry ---------------------------------------------------------------------

TEST_F(Bayang, WithTelemetryAPacketGoesEveryFifthTickAndTheOthersListen)
{
    Model.proto_opts[OPT_TELEMETRY] = 1;
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_DSM);
    bind_and_send_data();
    // No reply has come yet: 888 is what the module itself puts there at the start.
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 888);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 888);
    run_packets(6);
    EXPECT_EQ(steps_between_packets(), (std::vector<std::size_t>{4, 4, 6, 5, 5}));
    // After each packet the chip listens: CONFIG = 0x03.
    int listens = 0;
    // Written as i + 1 < size so that an empty capture does not wrap round. The first write powers
    // the chip up, the next adds bit 0, which makes it a receiver. The three bind packets count
    // too, hence six.
    for (std::size_t i = 0; i + 1 < traffic.size(); i++)
        listens += traffic[i] == reg_write(NRF24L01_00_CONFIG, {0x02}) &&
                   traffic[i + 1] == reg_write(NRF24L01_00_CONFIG, {0x03});
    EXPECT_EQ(listens, 6);

    Model.proto_opts[OPT_TELEMETRY] = 0;
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_OFF);
}

TEST_F(Bayang, TheReceiversPacketSetsItsValuesWhenItsSumAndCrcAreRight)
{
    Model.proto_opts[OPT_TELEMETRY] = 1;
    bind_and_send_data();
    // Bytes 3-4 and 5-6 are the two voltages, high byte first; of the 0x0C only 4 goes into the
    // value, giving 0x410. Byte 7 is doubled: 21 reads as 42.
    const Bytes good = telemetry_packet({0x85, 0x11, 0x22, 0x0C, 0x10, 0x03, 0x20, 21});
    // Emptied so that the searches below find only what this reply caused.
    traffic.clear();
    answer(good);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 0x410);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT2], 0x320);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], 42);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESL], 100);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1));
    EXPECT_GE(find({0x27, 0xFF}), 0);
    EXPECT_GE(find({0xE2}), 0);

    // The refused packets carry other values than the good one: if one were taken, VOLT1 would
    // become 0x101 and HOLDS 2. Each has a single thing wrong; other_kind, for instance, has a
    // correct sum.
    Bytes bad_sum = telemetry_packet({0x85, 0, 0, 0x01, 0x01, 0x01, 0x01, 1});
    bad_sum[14]++;
    Bytes other_kind = telemetry_packet({0x86, 0, 0, 0x01, 0x01, 0x01, 0x01, 1});
    const Bytes ok = telemetry_packet({0x85, 0, 0, 0x01, 0x01, 0x01, 0x01, 1});
    const struct {
        const char *name;
        Bytes reply;
        bool corrupt_crc;
    } refused[] = {{"wrong sum", bad_sum, false}, {"another kind", other_kind, false}, {"CRC", ok, true}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        run_packets(air.size() + 1);  // the next receive ticks follow this packet
        Bytes frame = xn297_received(addr, r.reply);
        if (r.corrupt_crc)
            frame.back() ^= 0x01;
        traffic.clear();
        arrives(frame);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 0x410) << "unchanged";
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], 42) << "unchanged";
        EXPECT_GE(find({0x27, 0xFF}), 0) << "still taken out of the receiver";
        EXPECT_GE(find({0xE2}), 0);
    }
    run_packets(air.size() + 1);
    // The packet refused for its CRC is accepted here with the CRC intact, so the flipped bit
    // alone was the reason.
    answer(ok);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 0x101);
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESL], 0);
}

TEST_F(Bayang, TheFrameLossCountsTheRepliesOfEachThousandTicks)
{
    Model.proto_opts[OPT_TELEMETRY] = 1;
    bind_and_send_data();
    const Bytes reply = telemetry_packet({0x85, 0, 0, 0x01, 0x01, 0x01, 0x01, 1});
    // Three replies in the first thousand ticks, one in the next.
    for (int i = 0; i < 3; i++) {
        answer(reply);
        // Sends the next packet, so that the following tick listens again and can take another
        // reply.
        run_packets(air.size() + 1);
    }
    // The step limit ends the loop if the value never appears; the checks below then fail instead
    // of the test hanging.
    while (Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] == 0 && delays.size() < 1100)
        step();
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 3);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_FRAMELOSS)) << "not fewer than before";
    const std::size_t first = delays.size();
    run_packets(air.size() + 1);
    // One reply, not three: the loop below waits for the value to differ from 3. A result of 1
    // also shows that the count begins again for each period, as a running total would be 4.
    answer(reply);
    while (Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] == 3 && delays.size() < first + 1100)
        step();
    EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], 1);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_FRAMELOSS)) << "fewer than before";
    EXPECT_EQ(delays.size() - first, 1001u);
}

TEST_F(Bayang, CommandsAnswerAsTheModuleIs)
{
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 12);
    EXPECT_NE(PROTO_Result(Bayang_Cmds(PROTOCMD_CURRENT_ID)), 0);
    // The answer follows the model at once, without a new start.
    Model.fixed_id = 99;
    EXPECT_EQ(PROTO_Result(Bayang_Cmds(PROTOCMD_CURRENT_ID)), 99);
    // The order of the list has to match OPT_TELEMETRY and OPT_FORMAT, which index proto_opts.
    expect_options(static_cast<const char *const *>(Bayang_Cmds(PROTOCMD_GETOPTIONS)),
                   {{"Telemetry", "Off", "On"}, {"Format", "regular", "X16-AH", "IRDRONE"}});
}

TEST_F(Bayang, PacketsLeaveOnTheTicksOfTheVirtualClock)
{
    const struct {
        s16 telemetry;
        u64 to_data, data;  // from the last bind packet to the first data packet; between data packets
    } cases[] = {{0, 2250, 900}, {1, 2700, 2250}};
    // In ticks of 450 us: 1800 is four, the 2250 and 2700 to the first data packet are five and
    // six, and data packets are two ticks (900) or, with telemetry, five (2250) apart.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.telemetry);
        Model.proto_opts[OPT_TELEMETRY] = c.telemetry;
        start(Bayang_Cmds);
        const u64 started = HEADLESS_NowUs();
        run_packets(3 + 10);
        // 500 us to the start tick, which sends nothing, then one tick to the first bind packet.
        EXPECT_EQ(air[0].time_us - started, 500u + 450u) << "a start tick first";
        EXPECT_EQ(air[1].time_us - air[0].time_us, 1800u);
        EXPECT_EQ(air[2].time_us - air[1].time_us, 1800u);
        EXPECT_EQ(air[3].time_us - air[2].time_us, c.to_data);
        // Begins at 4 because the gap before packet 3 is the longer change from binding to data,
        // checked above.
        for (std::size_t i = 4; i < air.size(); i++)
            EXPECT_EQ(air[i].time_us - air[i - 1].time_us, c.data) << "packet " << i;
    }
}

}  // namespace
