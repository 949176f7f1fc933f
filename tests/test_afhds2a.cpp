// The AFHDS-2A module on the emulated A7105: packets read back from the bus,
// the receiver's bind and telemetry replies given by reply scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "a7105_module.h"
#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// The model stores this id in two 16-bit options, high byte first: 0x1234 and 0x5678.
constexpr u8 RXID[4] = {0x12, 0x34, 0x56, 0x78};
// In the order of the module's option list, which the last test reads back by name.
enum : int { OPT_OUTPUTS = 0, OPT_SERVO_HZ, OPT_LQI, OPT_FREQ, OPT_RXID, OPT_RXID2 };

// The fixture for a link whose receiver id is already stored. reply() copies txid, so a test must
// first take it from a sent packet, either through start_data() or by hand from the first bind
// packet.
class Afhds2a : public A7105Module {
protected:
    Afhds2a() : A7105Module(PROTOCOL_AFHDS2A, AFHDS2A_Cmds) {}
    void SetUp() override
    {
        A7105Module::SetUp();
        Model.proto_opts[OPT_SERVO_HZ] = 50;
        Model.proto_opts[OPT_RXID] = 0x1234;
        Model.proto_opts[OPT_RXID2] = 0x5678;
    }
    // Data from the start, with a chip that never has a reply unless queued.
    void start_quiet()
    {
        // Has to be in place before the module starts. A test that leaves it out gets made-up
        // telemetry, as WithoutAChipTheReceiverIsMadeUp shows.
        SPI_ReplyRegister(A7105, A7105_00_MODE, 0x00);
        start();
    }
    // The same, past the first sticks packet and the settings packet after it.
    void start_data()
    {
        start_quiet();
        run_packets(2);
        // Bytes 1 to 4 of a packet carry the transmitter's id, which the replies must repeat.
        txid.assign(air[0].bytes + 1, air[0].bytes + 5);
        settings = air[1];
        // Tests index from here: air[0] is then the third packet since the start.
        air.clear();
    }
    // A reply of the receiver: 37 bytes, our ids, 0xFF elsewhere.
    Bytes reply(u8 first) const
    {
        // One type byte, two ids of four bytes, and room for seven sensors of four bytes: 9 + 7 *
        // 4 = 37. Sensor slots left at 0xFF write no telemetry value.
        Bytes r(37, 0xFF);
        r[0] = first;
        std::copy(txid.begin(), txid.end(), r.begin() + 1);
        std::copy(std::begin(RXID), std::end(RXID), r.begin() + 5);
        return r;
    }
    // A telemetry reply waiting in the FIFO when the receive slot ends.
    void queue_telemetry(const Bytes &r)
    {
        // The 0x00 answers the mode read. The 0xAA answers a read of the first byte alone, after
        // which the module reads the whole reply from its beginning.
        queue_a7105(cat(Bytes{0x00, 0xAA}, r));
    }
    Bytes txid;
    RfPacket settings{};
};

Bytes bytes_of(const RfPacket &p, int from, int to)
{
    return Bytes(p.bytes + from, p.bytes + to);
}

u16 channel_value(const RfPacket &p, int ch)
{
    // Low byte first from byte 9 on: 1500 is 0x05DC and travels as DC 05. Channel 13, the last,
    // lies in bytes 35 and 36, just before the closing byte 37.
    return static_cast<u16>(p.bytes[9 + 2 * ch] | p.bytes[10 + 2 * ch] << 8);
}

// ---- Binding ------------------------------------------------------------------

TEST_F(Afhds2a, BindPacketsCycleThreeStepsAlternatingTwoChannels)
{
    start(PROTOCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu) << "no end";
    run_packets(4);
    // Bind packets announce the sixteen hop channels in bytes 11 to 26; other tests read the table
    // from here too.
    const Bytes hops = bytes_of(air[0], 11, 27);
    // The fourth packet repeats the first step, which shows the cycle closing after three, while
    // the channel alternates every packet regardless of the step.
    const u8 first[4] = {0xBB, 0xBC, 0xBC, 0xBB};
    const u8 step[4] = {0x01, 0x00, 0x01, 0x01};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const RfPacket &p = air[i];
        ASSERT_EQ(p.len, 38);
        EXPECT_EQ(p.channel, i % 2 ? 13 : 140);
        EXPECT_EQ(p.bytes[0], first[i]);
        EXPECT_EQ(bytes_of(p, 5, 9), Bytes(4, 0xFF));
        EXPECT_EQ(p.bytes[9], step[i]);
        EXPECT_EQ(p.bytes[10], 0x00);
        EXPECT_EQ(bytes_of(p, 11, 27), hops);
        const bool bc = first[i] == 0xBC;
        EXPECT_EQ(p.bytes[27], bc ? 0x01 : 0xFF);
        EXPECT_EQ(p.bytes[28], bc ? 0x80 : 0xFF);
        EXPECT_EQ(bytes_of(p, 29, 37), Bytes(8, 0xFF));
        EXPECT_EQ(p.bytes[37], 0x00);
    }
}

TEST_F(Afhds2a, TheReceiversReplyLeadsToFourConfirmationsAndData)
{
    start(PROTOCMD_BIND);
    queue_a7105({0x00});  // nothing heard before the first packet
    run_packets(1);
    // The reply must name the transmitter's id, which is known only once a packet has been sent,
    // hence the run of one packet before the reply is queued.
    txid.assign(air[0].bytes + 1, air[0].bytes + 5);
    Bytes r = reply(0xBC);
    // A 0x01 here lets the module go on to confirm; with 0x00 it learns the id but keeps cycling,
    // as the next test shows.
    r[9] = 0x01;
    queue_a7105(cat(Bytes{0x1B}, r));
    queue_a7105({0x00, 0x00, 0x00, 0x00});
    // Seven in total: the first packet, the one sent as the reply was read, four confirmations and
    // the first data packet.
    run_packets(7);
    EXPECT_EQ(air[1].bytes[0], 0xBC) << "sent as it was read";
    for (int i = 2; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(air[i].bytes[0], 0xBC);
        EXPECT_EQ(air[i].bytes[9], 0x02);
        EXPECT_EQ(bytes_of(air[i], 5, 9), Bytes(RXID, RXID + 4));
        // The confirmations no longer announce the hop table; its place is filled with 0xFF.
        EXPECT_EQ(bytes_of(air[i], 11, 27), Bytes(16, 0xFF));
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(air[6].bytes[0], 0x58);
    EXPECT_EQ(bytes_of(air[6], 5, 9), Bytes(RXID, RXID + 4));
    EXPECT_EQ(air[6].channel, air[0].bytes[12]) << "data starts on the second hop channel";
    EXPECT_EQ(static_cast<u16>(Model.proto_opts[OPT_RXID]), 0x1234);
    EXPECT_EQ(static_cast<u16>(Model.proto_opts[OPT_RXID2]), 0x5678);
}

TEST_F(Afhds2a, BindRepliesAreTakenOnlyFromAReceiverAnsweringOurId)
{
    const struct {
        const char *name;
        int byte;
        u8 value;
        bool learned;
        bool confirmed;
    } cases[] = {
        {"confirmed", 9, 0x01, true, true},
        {"not yet confirmed: keeps cycling", 9, 0x00, true, false},
        {"another transmitter's id", 2, 0x00, false, false},
        {"not a bind reply", 0, 0xBB, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both halves are cleared so that a stored id can only have come from this case's reply;
        // SetUp() had already put the same id there.
        Model.proto_opts[OPT_RXID] = 0;
        Model.proto_opts[OPT_RXID2] = 0;
        start(PROTOCMD_BIND);
        queue_a7105({0x00});
        run_packets(1);
        txid.assign(air[0].bytes + 1, air[0].bytes + 5);
        Bytes r = reply(0xBC);
        r[9] = 0x01;
        // Byte 2 belongs to the transmitter's id, whose value the table cannot know, so it is
        // inverted, which makes it differ whatever it was. The other cases store their value
        // directly.
        r[static_cast<std::size_t>(c.byte)] = static_cast<u8>(c.byte == 2 ? r[2] ^ 0xFF : c.value);
        queue_a7105(cat(Bytes{0x1B}, r));
        queue_a7105({0x00});
        run_packets(3);
        EXPECT_EQ(Model.proto_opts[OPT_RXID] == 0x1234, c.learned);
        // The third packet of the ordinary cycle is 0xBC as well, so its first byte would not
        // tell. A confirmation differs by 0x02 in byte 9 and by 0xFF where a hop channel, at most
        // 168, would stand.
        EXPECT_EQ(air[2].bytes[9] == 0x02 && air[2].bytes[11] == 0xFF, c.confirmed) << "third packet";
        // Replies left unread would otherwise answer the reads of the next case.
        SPI_ReplyReset();
    }
}

TEST_F(Afhds2a, OkInTheBindingDialogGoesToDataWithTheStoredReceiverId)
{
    start(PROTOCMD_BIND);
    run_packets(2);
    PROTOCOL_SetBindState(0);
    run_packets(3);
    EXPECT_EQ(air[2].bytes[0], 0x58);
    EXPECT_EQ(bytes_of(air[2], 5, 9), Bytes(RXID, RXID + 4));
    // Leaving by the dialog starts data on the first hop channel, whereas after a receiver's reply
    // it starts on the second.
    EXPECT_EQ(air[2].channel, air[0].bytes[11]);
}

// ---- Hopping and ids ---------------------------------------------------------------

TEST_F(Afhds2a, HopTableHasSixteenChannelsOfOneParitySpreadOverFourBands)
{
    std::vector<Bytes> tables;
    for (u32 fixed : {0u, 1u, 777u, 999999u, 0x123456u}) {
        SCOPED_TRACE(fixed);
        Model.fixed_id = fixed;
        std::string console = capture_console([this] { start(PROTOCMD_BIND); });
        EXPECT_EQ(console.substr(0, 17), "Manufacturer id: ");
        // The heading has 17 characters, the id 24 and the line end 2.
        EXPECT_EQ(console.size(), 17u + 24 + 2);
        EXPECT_EQ(console.substr(console.size() - 2), "\r\n");
        run_packets(1);
        const Bytes hops = bytes_of(air[0], 11, 27);
        for (const Bytes &t : tables)
            EXPECT_NE(t, hops) << "each id its own table";
        tables.push_back(hops);
        // A set drops duplicates, so its size is 16 only if no channel occurs twice.
        EXPECT_EQ(std::set<u8>(hops.begin(), hops.end()).size(), 16u) << "distinct";
        int bands[4] = {};
        for (u8 ch : hops) {
            EXPECT_GE(ch, 1);
            EXPECT_LE(ch, 168);
            EXPECT_EQ(ch & 1, hops[0] & 1);
            // The bands are 1 to 42, 43 to 85, 86 to 128 and 129 to 168. At most five channels in
            // each already forces the use of all four, since three bands could hold only 15 of the
            // 16.
            bands[ch <= 42 ? 0 : ch <= 85 ? 1 : ch <= 128 ? 2 : 3]++;
        }
        for (int b : bands) {
            EXPECT_GE(b, 1);
            EXPECT_LE(b, 5);
        }
    }
}

TEST_F(Afhds2a, DataPacketsHopThroughTheTableEvery3850Microseconds)
{
    // Data packets do not carry the hop table, so a bind start is needed first to read it. The
    // second start uses the same ids and therefore the same table.
    start(PROTOCMD_BIND);
    run_packets(1);
    const Bytes hops = bytes_of(air[0], 11, 27);
    start_quiet();
    // One packet more than the table has entries, so the last one shows the return to the first
    // channel.
    run_packets(17);
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(air[i].channel, hops[static_cast<std::size_t>(i % 16)]) << i;
    // A packet goes out on every second call, beginning with the first, so 17 packets take 2 * 17
    // - 1 = 33 calls. The delays 1700 and 2150 add up to the 3850 us between packets.
    ASSERT_EQ(delays.size(), 33u);
    for (std::size_t i = 0; i < delays.size(); i++)
        EXPECT_EQ(delays[i], i % 2 ? 2150 : 1700) << i;
}

TEST_F(Afhds2a, TheFirstCallComesFiftyMillisecondsAfterTheStart)
{
    start();
    run_packets(3);
    EXPECT_EQ(air[0].time_us, started_us + 50000);
    EXPECT_EQ(air[1].time_us, started_us + 50000 + 3850);
    EXPECT_EQ(air[2].time_us, started_us + 50000 + 2 * 3850);
}

// ---- Data packets ----------------------------------------------------------------

TEST_F(Afhds2a, SticksAreScaledClampedAndMissingChannelsCentred)
{
    // A channel is sent as 1500 + value / 20, held between 875 and 2125. 12480 gives 2124, just
    // inside; 12520 would give 2126 and is cut to 2125, as 15000 is from 2250.
    const s32 values[8] = {0, 10000, -10000, 15000, -15000, 5000, 12480, 12520};
    for (int i = 0; i < 8; i++)
        Channels[i] = values[i];
    Channels[8] = 10000;  // not in the model
    start_data();
    run_packets(1);
    const RfPacket &p = air[0];
    EXPECT_EQ(p.bytes[0], 0x58);
    EXPECT_EQ(bytes_of(p, 1, 5), txid);
    EXPECT_EQ(bytes_of(p, 5, 9), Bytes(RXID, RXID + 4));
    const u16 expect[14] = {1500, 2000, 1000, 2125, 875, 1750, 2124, 2125, 1500, 1500, 1500, 1500, 1500, 1500};
    for (int ch = 0; ch < 14; ch++)
        EXPECT_EQ(channel_value(p, ch), expect[ch]) << ch;
    EXPECT_EQ(p.bytes[37], 0x00);
}

TEST_F(Afhds2a, LqiOutputReplacesChannelFiveToTwelveOnlyInsideItsRange)
{
    // A link quality of 55 is expected as 1550, which fits 1000 + 10 * 55.
    Telemetry.value[TELEM_FRSKY_LQI] = 55;
    // Options 1 to 8 select the channel at option + 3 counting from 0. Zero and values outside
    // that range must leave all fourteen channels at their centre of 1500.
    const struct {
        s16 option;
        int channel;  // counting from 0; -1: none
    } cases[] = {{0, -1}, {1, 4}, {4, 7}, {8, 11}, {9, -1}, {-1, -1}, {300, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        Model.proto_opts[OPT_LQI] = c.option;
        Model.num_channels = 14;
        start_data();
        run_packets(1);
        for (int ch = 0; ch < 14; ch++)
            EXPECT_EQ(channel_value(air[0], ch), ch == c.channel ? 1550 : 1500) << ch;
        EXPECT_EQ(air[0].len, 38);
        SPI_ReplyReset();
    }
}

TEST_F(Afhds2a, SettingsAndFailsafePacketsComeRoundAtTheirCounts)
{
    start_quiet();
    run_packets(1571);
    for (int i = 0; i < 1571; i++) {
        // Counting packets from 1, settings go out as the 2nd and the 1315th, 1313 apart, and the
        // failsafe packet as the 1571st. The run ends there, so the loop shows that every other
        // packet before it carries sticks.
        const u8 expect = i == 1 || i == 1314 ? 0xAA : i == 1570 ? 0x56 : 0x58;
        ASSERT_EQ(air[static_cast<std::size_t>(i)].bytes[0], expect) << "packet " << i + 1;
    }
}

TEST_F(Afhds2a, SettingsCarryOutputsAndServoRateWithinItsRange)
{
    // Of the outputs option, odd values set the PPM byte and the values 2 and 3 select the bus
    // byte 0xDD; 7 is out of range and is treated as 0. Servo rates from 50 to 400 are sent as
    // given, others become 50, with 49 testing the lower edge.
    const struct {
        s16 outputs;
        s16 hz;
        u16 sent;
        u8 ppm;
        u8 bus;
    } cases[] = {
        {0, 50, 50, 0, 0xDE}, {1, 333, 333, 1, 0xDE}, {2, 400, 400, 0, 0xDD},
        {3, 0, 50, 1, 0xDD},  {0, 1000, 50, 0, 0xDE}, {7, 49, 50, 0, 0xDE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.outputs << " " << c.hz);
        Model.proto_opts[OPT_OUTPUTS] = c.outputs;
        Model.proto_opts[OPT_SERVO_HZ] = c.hz;
        start_data();
        // Bytes not set below must stay 0xFF, since the whole packet is compared.
        Bytes expect(38, 0xFF);
        expect[0] = 0xAA;
        std::copy(txid.begin(), txid.end(), expect.begin() + 1);
        std::copy(std::begin(RXID), std::end(RXID), expect.begin() + 5);
        expect[9] = 0xFD;
        // Low byte first: a rate of 333 is 0x014D and is sent as 4D 01.
        expect[11] = static_cast<u8>(c.sent);
        expect[12] = static_cast<u8>(c.sent >> 8);
        expect[13] = c.ppm;
        expect[14] = 0x00;
        expect[18] = 0x05;
        expect[19] = 0xDC;
        expect[20] = 0x05;
        expect[21] = c.bus;
        expect[37] = 0x00;
        EXPECT_EQ(packet_bytes(settings), expect);
        SPI_ReplyReset();
    }
}

TEST_F(Afhds2a, FailsafePacketCarriesEnabledChannelsOfTheModel)
{
    // The limit to two channels is what makes the enabled failsafe of the third one ineffective.
    Model.num_channels = 2;
    Model.limits[0].flags |= CH_FAILSAFE_EN;
    Model.limits[0].failsafe = 20;
    Model.limits[1].failsafe = -100;
    Model.limits[1].flags |= CH_FAILSAFE_EN;
    Model.limits[2].flags |= CH_FAILSAFE_EN;  // beyond the model's channels
    Model.limits[3].failsafe = 50;           // not enabled
    start_data();
    // start_data() has consumed two packets, so the failsafe packet, the 1571st since the start,
    // is at index 1568.
    run_packets(1569);
    const RfPacket &p = air[1568];
    ASSERT_EQ(p.bytes[0], 0x56);
    // A failsafe in percent is sent as 1500 + 5 * percent: 20 gives 1600 and -100 gives 1000. A
    // channel without one is sent as 0xFFFF.
    EXPECT_EQ(channel_value(p, 0), 1600);
    EXPECT_EQ(channel_value(p, 1), 1000);
    for (int ch = 2; ch < 14; ch++)
        EXPECT_EQ(channel_value(p, ch), 0xFFFF) << ch;
}

// ---- Telemetry ----------------------------------------------------------------

struct Sensor {
    u8 type;
    u8 number;
    u16 value;
};
struct TelemetryCase {
    const char *name;
    std::vector<Sensor> sensors;
    std::vector<std::pair<int, s32>> values;  // id, value; every other id unwritten
};

// Most values are stored as sent, but the temperature is (650 - 400) / 10 = 25 and the RSSI keeps
// only the low byte of 0x0155. The cells also produce their sum, 410 + 420 + 415 = 1245, and an
// error rate of 30 becomes a link quality of 70. The fourth voltage and the types 0xFB, 0xFA and
// 0x77 appear in no value list, so they must write nothing.
const std::vector<TelemetryCase> telemetry_cases = {
    {"voltages, temperature, rpm, rssi",
     {{0x00, 0, 500}, {0x00, 1, 1200}, {0x00, 2, 1100}, {0x00, 3, 999}, {0x01, 1, 650}, {0x02, 2, 3000},
      {0xFC, 0, 0x0155}},
     {{TELEM_FRSKY_VOLT1, 500}, {TELEM_FRSKY_VOLT2, 1200}, {TELEM_FRSKY_VOLT3, 1100}, {TELEM_FRSKY_TEMP1, 25},
      {TELEM_FRSKY_RPM, 3000}, {TELEM_FRSKY_RSSI, 0x55}}},
    {"cells summed, error rate as link quality",
     {{0x03, 0, 410}, {0x03, 1, 420}, {0x03, 2, 415}, {0xFE, 0, 30}, {0xFB, 0, 7}, {0xFA, 0, 9}, {0x77, 0, 1}},
     {{TELEM_FRSKY_CELL1, 410}, {TELEM_FRSKY_CELL2, 420}, {TELEM_FRSKY_CELL3, 415}, {TELEM_FRSKY_ALL_CELL, 1245},
      {TELEM_FRSKY_LQI, 70}}},
    {"an error rate above 100 is no link at all", {{0xFE, 0, 0x00C8}}, {{TELEM_FRSKY_LQI, 0}}},
    {"a first voltage from another sensor is the second value", {{0x00, 5, 740}, {0x00, 0, 480}},
     {{TELEM_FRSKY_VOLT2, 740}, {TELEM_FRSKY_VOLT1, 480}}},
};

TEST_F(Afhds2a, TelemetryRepliesAreDecodedIntoTheFrskyValues)
{
    for (const auto &c : telemetry_cases) {
        SCOPED_TRACE(c.name);
        start_data();
        // Comes after the start so that anything written on the way there does not count as an
        // update of this case.
        TELEMETRY_Clear();
        Bytes r = reply(0xAA);
        for (std::size_t i = 0; i < c.sensors.size(); i++) {
            const Sensor &s = c.sensors[i];
            // Four bytes for each sensor behind the 9-byte head. The seventh begins at 33 and ends
            // with the reply, so a case can hold seven at most.
            const std::size_t at = 9 + 4 * i;
            r[at] = s.type;
            r[at + 1] = s.number;
            r[at + 2] = static_cast<u8>(s.value);
            r[at + 3] = static_cast<u8>(s.value >> 8);
        }
        queue_telemetry(r);
        run_packets(1);
        for (int id = 1; id < TELEM_FRSKY_LAST; id++) {
            s32 expect = 0;
            // Kept apart from the value because a written zero, such as the link quality of a dead
            // link, must still be told from an id that nothing wrote.
            bool written = false;
            for (const auto &[vid, v] : c.values) {
                if (vid == id) {
                    expect = v;
                    written = true;
                }
            }
            EXPECT_EQ(Telemetry.value[id], expect) << "id " << id;
            EXPECT_EQ(TELEMETRY_IsUpdated(id) != 0, written) << "id " << id;
        }
        SPI_ReplyReset();
    }
}

TEST_F(Afhds2a, TheReplyIsReadBeforeTheNextPacketFillsTheFifo)
{
    start_data();
    Bytes r = reply(0xAA);
    r[9] = 0x00;
    r[10] = 0x00;
    r[11] = 0x88;
    r[12] = 0x01;
    queue_telemetry(r);
    run_packets(1);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 0x188);
    // The chip has one FIFO for both directions, so a packet loaded first would overwrite the
    // waiting reply. Should no write be found, its -1 fails the comparison below as well.
    int first_read = -1, write = -1;
    for (std::size_t i = 0; i < traffic.size(); i++) {
        if (first_read < 0 && is_fifo_read(traffic[i]))
            first_read = static_cast<int>(i);
        if (write < 0 && is_fifo_write(traffic[i]))
            write = static_cast<int>(i);
    }
    ASSERT_NE(first_read, -1);
    EXPECT_LT(first_read, write);
}

TEST_F(Afhds2a, RepliesOfOtherLinksAreIgnoredAndASettingsRequestIsAnswered)
{
    // Byte 1 stands for an unchanged reply. Bytes 2 and 8 lie in the two ids. 0xFC in the first
    // sensor slot, byte 9, asks for the settings, though the same type in a later slot is an RSSI
    // reading in the telemetry table above.
    const struct {
        const char *name;
        int byte;
        u8 value;
        bool decoded;
        bool settings_next;
    } cases[] = {
        {"ours", 1, 0, true, false},
        {"another transmitter", 2, 0x01, false, false},
        {"another receiver", 8, 0x01, false, false},
        {"not a telemetry reply", 0, 0xAB, false, false},
        {"settings wanted", 9, 0xFC, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start_data();
        TELEMETRY_Clear();
        Bytes r = reply(0xAA);
        r[9] = 0x00;
        r[10] = 0x00;
        r[11] = 0x20;
        r[12] = 0x01;
        // XOR with a non-zero value makes an id byte differ whatever it held; the remaining cases
        // overwrite their byte.
        if (c.byte == 2 || c.byte == 8)
            r[static_cast<std::size_t>(c.byte)] ^= c.value;
        else if (c.byte != 1)
            r[static_cast<std::size_t>(c.byte)] = c.value;
        queue_telemetry(r);  // the first byte read alone says 0xAA
        run_packets(2);
        EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1] == 0x120, c.decoded);
        // The request is answered by the second packet from here, not by the first.
        EXPECT_EQ(air[1].bytes[0], c.settings_next ? 0xAA : 0x58);
        SPI_ReplyReset();
    }
}

TEST_F(Afhds2a, WithoutAChipTheReceiverIsMadeUp)
{
    // start() without the mode reply of start_quiet(), so the module finds no chip to answer it
    // and supplies readings itself. The voltage is therefore checked as a range and the others
    // only for having been updated.
    start();
    TELEMETRY_Clear();
    run_packets(3);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT1));
    EXPECT_GE(Telemetry.value[TELEM_FRSKY_VOLT1], 480);
    EXPECT_LE(Telemetry.value[TELEM_FRSKY_VOLT1], 519);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_RSSI));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_LQI));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_TEMP1));
}

// ---- Commands ----------------------------------------------------------------------

TEST_F(Afhds2a, CommandsAnswerCountsTelemetryAndTheOptionList)
{
    EXPECT_EQ(PROTO_Result(AFHDS2A_Cmds(PROTOCMD_NUMCHAN)), 14);
    EXPECT_EQ(PROTO_Result(AFHDS2A_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_Result(AFHDS2A_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    EXPECT_EQ(PROTO_Result(AFHDS2A_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_FRSKY);
    EXPECT_EQ(PROTO_Result(AFHDS2A_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    Model.fixed_id = 4242;
    EXPECT_EQ(PROTO_Result(AFHDS2A_Cmds(PROTOCMD_CURRENT_ID)), 4242);
    // Asking for the options also repairs the model: a servo rate of 0 is replaced by 50 in Model
    // itself. It has to be set to 0 first for this to show.
    Model.proto_opts[OPT_SERVO_HZ] = 0;
    auto opts = static_cast<const char *const *>(AFHDS2A_Cmds(PROTOCMD_GETOPTIONS));
    EXPECT_EQ(Model.proto_opts[OPT_SERVO_HZ], 50);
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 6);
    // A list option counts its choices, so LQI output has nine: none and eight channels. The step
    // matters only for numeric options, and the loop below compares it for those alone.
    const struct {
        const char *name;
        bool numeric;
        int count;
        u16 step;
    } expect[6] = {{"Outputs", false, 4, 0},   {"Servo Hz", true, 3, 5},  {"LQI output", false, 9, 0},
                   {"Freq Tune", true, 3, 1}, {"RX ID", true, 3, 1},     {"RX ID2", true, 3, 1}};
    for (int i = 0; i < 6; i++) {
        ProtoOption o;
        ASSERT_TRUE(PROTOCOL_GetOption(opts, i, &o));
        EXPECT_STREQ(o.name, expect[i].name);
        EXPECT_EQ(o.numeric, expect[i].numeric);
        EXPECT_EQ(o.count, expect[i].count);
        if (o.numeric) {
            EXPECT_EQ(o.step, expect[i].step);
        }
    }
}

}  // namespace
