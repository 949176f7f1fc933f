// The V202 module on the emulated NRF24L01: set-up, bind and data packets
// byte for byte, the hopping list against the rule that derives it from the
// id on the air, the LED and switch flags, and the wait for a packet that
// the chip has not sent yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "nrf_module.h"
#include "protocol/modules.h"
#include "protocol/spi/nrf24l01.h"
#include "target.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Indexes into Model.proto_opts, in the order in which PROTOCMD_GETOPTIONS lists the options.
constexpr int OPT_FORMAT = 0, OPT_REBIND = 1, OPT_BITRATE = 2;
constexpr u8 FLAG_LED = 0x10;

// The base hopping rows, as the receivers have them.
constexpr u8 ROWS[4][16] = {
    {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36, 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18},
    {0x2E, 0x33, 0x25, 0x38, 0x19, 0x12, 0x18, 0x16, 0x2A, 0x1C, 0x1F, 0x37, 0x2F, 0x23, 0x34, 0x10},
    {0x11, 0x1A, 0x35, 0x24, 0x28, 0x18, 0x25, 0x2A, 0x32, 0x2C, 0x14, 0x27, 0x36, 0x34, 0x1C, 0x17},
    {0x22, 0x27, 0x17, 0x39, 0x34, 0x28, 0x2B, 0x1D, 0x18, 0x2A, 0x21, 0x38, 0x10, 0x26, 0x20, 0x1F},
};

// What a receiver computes from the id of a bind packet.
Bytes hopping_of(const u8 *id)
{
    // The sum is kept to eight bits; its low two bits pick the row and bits 2 to 4 give an offset
    // of 0 to 7. A channel whose low nibble becomes 0 is lowered by 3. Sum 0x1C picks row 0 and
    // offset 7: 0x27 becomes 0x2E, while 0x39 becomes 0x40 and then 0x3D.
    const u8 sum = static_cast<u8>(id[0] + id[1] + id[2]);
    Bytes list;
    for (u8 base : ROWS[sum & 3]) {
        const u8 c = static_cast<u8>(base + ((sum & 0x1E) >> 2));
        list.push_back((c & 0x0F) ? c : static_cast<u8>(c - 3));
    }
    return list;
}

// Selects V202 with six channels on top of the emulated chip. Packets land in air, register writes
// in traffic and the callbacks' return values in delays. A new start begins a new list of packets,
// so packet(0) belongs to the latest start.
class V202 : public NrfModule {
protected:
    void SetUp() override
    {
        NrfModule::SetUp();
        Model.protocol = PROTOCOL_V202;
        Model.num_channels = 6;
    }
    void start_v202(enum ProtoCmds cmd = PROTOCMD_INIT) { start(V202_Cmds, cmd); }
    // The first data packet of a start without binding.
    Bytes first_data_packet()
    {
        // The first packet is data only while Re-bind is off; with it on, packet 0 would be a bind
        // packet.
        start_v202();
        run_packets(1);
        return packet(0);
    }
};

// ---- Set-up and binding ------------------------------------------------------------

TEST_F(V202, TheChipIsSetUpInOrderAndTheFirstCallbackComesAfter50ms)
{
    Model.proto_opts[OPT_BITRATE] = 1;
    start_v202();
    const std::vector<Bytes> &sent = setup_traffic;
    // The first byte is the write command 0x20 plus the register number, so 0x25 sets the RF
    // channel. The last pair, 0x50 0x53, is the chip's command for switching register banks.
    const std::vector<Bytes> setup = {
        {0x20, 0x0C}, {0x21, 0x00}, {0x22, 0x3F}, {0x23, 0x03}, {0x24, 0xFF}, {0x25, 0x08},
        {0x26, 0x27},  // 250 kbit/s
        {0x26, 0x23},  // 10 mW: RF_PWR 1
        {0x27, 0x70}, {0x2C, 0xC3}, {0x2D, 0xC4}, {0x2E, 0xC5}, {0x2F, 0xC6}, {0x31, 0x10},
        {0x32, 0x10}, {0x33, 0x10}, {0x34, 0x10}, {0x35, 0x10}, {0x36, 0x10}, {0x37, 0x00},
        {0x2A, 0x66, 0x88, 0x68, 0x68, 0x68}, {0x2B, 0x88, 0x66, 0x86, 0x86, 0x86},
        {0x30, 0x66, 0x88, 0x68, 0x68, 0x68}, {0x50, 0x53},
    };
    // The copy below takes setup.size() entries from sent, so a shorter list has to stop the test
    // here.
    ASSERT_GE(sent.size(), setup.size());
    EXPECT_EQ(std::vector<Bytes>(sent.begin(), sent.begin() + static_cast<long>(setup.size())), setup);
    EXPECT_EQ(sent.back(), (Bytes{0x50, 0x53})) << "back in bank 0";
    EXPECT_NE(console.find("Trying to switch banks\n"), std::string::npos);

    EXPECT_EQ(until_next(), 50000u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "no bind without Re-bind";
}

TEST_F(V202, BindSendsFiveBindPacketsFourMillisecondsApartThenData)
{
    Model.fixed_id = 123456;
    // Full throttle makes byte 0 of a data packet 255, which a bind packet, with its zero sticks,
    // cannot show.
    Channels[2] = 10000;
    start_v202(PROTOCMD_BIND);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    EXPECT_LE(PROTOCOL_Binding(), 20u);

    // The second set-up: TX flushed, transmitter, powered up.
    step();
    // This callback only prepares the chip and asks for 150 µs; the first packet goes out at the
    // next one.
    EXPECT_EQ(delays.back(), 150u);
    EXPECT_TRUE(air.empty());
    EXPECT_GE(find({0xE1}), 0);
    // 0x0E turns on the two-byte CRC and the power and leaves the receive bit clear, so the chip
    // transmits.
    EXPECT_GE(find(reg_write(NRF24L01_00_CONFIG, {0x0E})), 0);

    run_packets(5);
    const Bytes b0 = packet(0);
    const u8 id[3] = {b0[7], b0[8], b0[9]};
    for (std::size_t i = 0; i < 5; i++) {
        // Apart from the id, only the bind flags 0xC0 in byte 14 and the checksum in byte 15 are
        // set. The checksum is the sum of the other bytes, cut to eight bits.
        const Bytes expect = {0, 0, 0, 0, 0, 0, 0, id[0], id[1], id[2], 0x00, 0, 0, 0, 0xC0,
                              static_cast<u8>(id[0] + id[1] + id[2] + 0xC0)};
        EXPECT_EQ(packet(i), expect) << "bind packet " << i;
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "the fifth ends the bind phase";
    // run_packets counts from the start, so 6 asks for one packet more than the five already sent.
    run_packets(6);
    const Bytes data = packet(5);
    EXPECT_EQ(data[0], 255) << "data: full throttle";
    EXPECT_EQ(Bytes(data.begin() + 7, data.begin() + 10), Bytes(id, id + 3));
    EXPECT_EQ(data[14] & 0xC0, 0) << "bind flags cleared";
    // One wait for the chip, then 4 ms after each of the six packets. Going from bind to data adds
    // no pause.
    const std::vector<u32> expect_delays = {150, 4000, 4000, 4000, 4000, 4000, 4000};
    EXPECT_EQ(delays, expect_delays);

    // The id on the air is the fixed id's, the same at every start.
    EXPECT_EQ(PROTO_Result(V202_Cmds(PROTOCMD_CURRENT_ID)), 123456);
    start_v202(PROTOCMD_BIND);
    run_packets(1);
    const Bytes again = packet(0);
    EXPECT_EQ(Bytes(again.begin() + 7, again.begin() + 10), Bytes(id, id + 3));
}

TEST_F(V202, ReBindAnswersTheAutoBindCheckAndBindsAtEveryStart)
{
    // The top bits of byte 14 tell the two kinds of packet apart: 0xC0 for bind, 0 for data.
    // Re-bind makes even a plain start send bind packets first.
    const struct {
        s16 rebind;
        long autobind;
        u8 first_byte14;
    } cases[] = {{0, 0, 0x00}, {1, 1, 0xC0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rebind);
        Model.proto_opts[OPT_REBIND] = c.rebind;
        EXPECT_EQ(PROTO_Result(V202_Cmds(PROTOCMD_CHECK_AUTOBIND)), c.autobind);
        start_v202();
        run_packets(1);
        EXPECT_EQ(packet(0)[14] & 0xC0, c.first_byte14);
    }
}

TEST_F(V202, TheIdInUseIsShownWithoutAFixedIdAndFixedIdsGiveTheirOwn)
{
    // Asked before the first start, so the module must be able to work out its id without running.
    const long derived = PROTO_Result(V202_Cmds(PROTOCMD_CURRENT_ID));
    EXPECT_NE(derived, 0);
    Bytes p = first_data_packet();
    // The three id bytes are sent high byte first, in bytes 7 to 9.
    EXPECT_EQ(derived, p[7] << 16 | p[8] << 8 | p[9]);

    Model.fixed_id = 1;
    Bytes q = first_data_packet();
    EXPECT_NE(Bytes(q.begin() + 7, q.begin() + 10), Bytes(p.begin() + 7, p.begin() + 10));
    // With a fixed id the command returns that number itself, not the three bytes derived from it
    // for the air.
    EXPECT_EQ(PROTO_Result(V202_Cmds(PROTOCMD_CURRENT_ID)), 1);
}

TEST_F(V202, CommandsAnswerAsTheModuleIs)
{
    EXPECT_EQ(PROTO_Result(V202_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_Result(V202_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 6);
    EXPECT_EQ(PROTO_Result(V202_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_UNSUPPORTED);
    expect_options(static_cast<const char *const *>(V202_Cmds(PROTOCMD_GETOPTIONS)),
                   {{"Format", "V202", "JXD-506"}, {"Re-bind", "No", "Yes"}, {"250kbps", "No", "Yes"}});
}

// ---- Hopping -----------------------------------------------------------------------

TEST_F(V202, ThirtyTwoPacketsHopOverTheSixteenChannelsOfTheIdTwoEach)
{
    // Fixed ids chosen until every row has been used and a channel lowered
    // by 3 has been seen.
    bool rows_seen[4] = {};
    bool lowered_seen = false;
    for (u32 fixed = 1; fixed < 400; fixed++) {
        Model.fixed_id = fixed;
        start_v202();
        // Two packets on each of 16 channels make a cycle of 32; the 33rd shows that the list
        // starts again at its first channel.
        run_packets(33);
        const Bytes first = packet(0);
        const u8 sum = static_cast<u8>(first[7] + first[8] + first[9]);
        const Bytes list = hopping_of(&first[7]);
        SCOPED_TRACE(testing::Message() << "fixed id " << fixed << " row " << (sum & 3));
        for (std::size_t i = 0; i < 33; i++)
            ASSERT_EQ(air[i].channel, list[(i / 2) % 16]) << "packet " << i;
        rows_seen[sum & 3] = true;
        // Worked out again from the raw row, because in the finished list a lowered channel looks
        // like the others.
        for (int i = 0; i < 16; i++)
            lowered_seen |= ((ROWS[sum & 3][i] + ((sum & 0x1E) >> 2)) & 0x0F) == 0;
        // The ids are tried one after another just until the four rows and the lowering rule have
        // been exercised. Running out of ids fails the test, so poor coverage cannot pass
        // unnoticed.
        if (std::all_of(rows_seen, rows_seen + 4, [](bool b) { return b; }) && lowered_seen)
            return;
    }
    FAIL() << "not every row or no lowered channel among the fixed ids tried";
}

TEST_F(V202, APowerChangeTakesEffectAtTheNextCycle)
{
    start_v202();
    run_packets(5);
    // The change comes after five packets, but packets 0 to 31 keep the old power. The setting
    // reaches the chip when packet 32 opens the next hopping cycle.
    Model.tx_power = TXPOWER_150mW;
    run_packets(34);
    for (std::size_t i = 0; i < 32; i++)
        EXPECT_EQ(air[i].power, 1) << "packet " << i;
    EXPECT_EQ(air[32].power, 3);
    EXPECT_EQ(air[33].power, 3);
}

// ---- Data packets ------------------------------------------------------------------

TEST_F(V202, SticksAreScaledToBytesThrottlePlainTheOthersSignAndMagnitude)
{
    // Throttle runs from 0 to 255 with 128 in the middle, and values beyond ±10000 are clamped.
    // The other sticks use the top bit as direction: from 128 up the byte equals the throttle
    // byte, below that it is 127 minus it. So -5000 gives 64 as throttle and 63 as stick.
    const struct {
        s32 value;
        u8 throttle;
        u8 stick;
    } cases[] = {
        {0, 128, 128},       {-10000, 0, 127},     {10000, 255, 255},   {-20000, 0, 127},
        {30000, 255, 255},   {5000, 191, 191},     {-5000, 64, 63},     {40, 128, 128},
        {-40, 127, 0},       {-79, 127, 0},        {-118, 126, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        const Bytes p = first_data_packet();
        EXPECT_EQ(p[0], c.throttle);
        EXPECT_EQ(p[1], c.stick) << "rudder";
        EXPECT_EQ(p[2], c.stick) << "elevator";
        EXPECT_EQ(p[3], c.stick) << "aileron";
        EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 7), (Bytes{0x40, 0x40, 0x40}));
        EXPECT_EQ(p[15], sum_of(p));
    }
}

TEST_F(V202, ChannelsDriveTheirFlagsOnlyWhenTheModelSendsThem)
{
    // Nearly each switch is tried twice, with just enough channels and with one fewer. In the
    // second case the channel still stands at +10000, but its flag must stay clear. The format
    // changes the meaning: channel 10 sets 0x08 in byte 10 for V202 and 0x40 in byte 11 for
    // JXD-506.
    const struct {
        const char *name;
        int format;
        u8 num_channels;
        int channel;  // set to +10000, from 1
        u16 flags;    // byte 10 << 8 | byte 14, LED left out
        u8 byte11;
    } cases[] = {
        {"flip", 0, 6, 6, 0x0004, 0},
        {"flip, 5 channels", 0, 5, 6, 0, 0},
        {"camera", 0, 7, 7, 0x0001, 0},
        {"camera, 6 channels", 0, 6, 7, 0, 0},
        {"video", 0, 8, 8, 0x0002, 0},
        {"video, 7 channels", 0, 7, 8, 0, 0},
        {"headless", 0, 9, 9, 0x0200, 0},
        {"headless, 8 channels", 0, 8, 9, 0, 0},
        {"mag cal x", 0, 10, 10, 0x0800, 0},
        {"mag cal x, 9 channels", 0, 9, 10, 0, 0},
        {"mag cal y", 0, 11, 11, 0x2000, 0},
        {"mag cal y, 10 channels", 0, 10, 11, 0, 0},
        {"JXD-506: start/stop", 1, 10, 10, 0, 0x40},
        {"JXD-506: start/stop, 9 channels", 1, 9, 10, 0, 0},
        {"JXD-506: emergency", 1, 11, 11, 0x8000, 0},
        {"JXD-506: camera up", 1, 12, 12, 0, 0x01},
        {"JXD-506: camera up, 11 channels", 1, 11, 12, 0, 0},
        {"V202: channel 12 does nothing", 0, 12, 12, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or the channel raised by the case before would set its flag here
        // as well.
        for (auto &v : Channels)
            v = 0;
        Channels[4] = -10000;  // LED steady on
        Channels[c.channel - 1] = 10000;
        Model.proto_opts[OPT_FORMAT] = static_cast<s16>(c.format);
        Model.num_channels = c.num_channels;
        const Bytes p = first_data_packet();
        // The LED bit shares byte 14 with the switches and is masked out, so that the blinking
        // cannot disturb the comparison.
        EXPECT_EQ((p[10] << 8 | p[14]) & ~FLAG_LED, c.flags);
        EXPECT_EQ(p[11], c.byte11);
        const Bytes filler = c.format ? Bytes{0x40, 0x40} : Bytes{0, 0};
        EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 14), filler);
        EXPECT_EQ(p[15], sum_of(p));
    }
    Model.proto_opts[OPT_FORMAT] = 1;
    Model.num_channels = 12;
    // In JXD-506 format channel 12 has three positions. "Down" begins at exactly -5000, and one
    // step nearer the centre neither bit is set.
    Channels[11] = -5000;
    EXPECT_EQ(first_data_packet()[11], 0x02) << "camera down";
    Channels[11] = -4999;
    EXPECT_EQ(first_data_packet()[11], 0x00);
}

TEST_F(V202, TheLedChannelSwitchesTheLedOnOffOrBlinking)
{
    // The blink period is 288 - value * 448 / 20000 packets: 288 at the centre and 288 - 112 = 176
    // at +5000. The LED starts off and changes on the last packet of a period, at index 287 and
    // then 287 + 288 = 575. The two ends of the range do not blink, and an unsent channel counts
    // as steady on.
    const struct {
        const char *name;
        s32 value;
        u8 num_channels;
        std::size_t on_from, off_from;  // first packet index with the LED on, then off; n for never
    } cases[] = {
        {"-100 %: steady on", -10000, 6, 0, 700},
        {"beyond -100 %", -15000, 6, 0, 700},
        {"+100 %: off", 10000, 6, 700, 700},
        // Above about +128 % the old arithmetic wrapped to steady on.
        {"beyond +100 %: off", 15000, 6, 700, 700},
        {"+200 %: off", 20000, 6, 700, 700},
        {"0: blinks every 288 packets", 0, 6, 287, 575},
        {"+50 %: every 176", 5000, 6, 175, 351},
        {"channel 5 not sent: steady on", 10000, 4, 0, 700},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Channels[4] = c.value;
        Model.num_channels = c.num_channels;
        start_v202(PROTOCMD_BIND);
        run_packets(5 + 700);
        std::size_t on_from = 700, off_from = 700;
        for (std::size_t i = 0; i < 700; i++) {
            // The first five packets are bind packets and are skipped; index 0 is the first data
            // packet.
            const bool led = packet(5 + i)[14] & FLAG_LED;
            if (led && on_from == 700)
                on_from = i;
            // Off counts only once the LED has been on, so a LED that stays dark leaves both
            // values at 700.
            if (!led && on_from != 700 && off_from == 700)
                off_from = i;
        }
        EXPECT_EQ(on_from, c.on_from);
        EXPECT_EQ(off_from, c.off_from);
    }
}

TEST_F(V202, TheFirstDataPacketIsPrintedWithTheRawChannels)
{
    Channels[0] = 10000;
    Channels[4] = 0;
    start_v202();
    run_packets(2);
    EXPECT_NE(console.find("Raw channels: 10000, 0, 0, 0, 0, 0, 0, 0\n"), std::string::npos) << console;
    // The channels are in the order aileron, elevator, throttle, rudder, while the packet begins
    // with throttle. Only channel 1 is raised, so a mix-up would show here.
    EXPECT_NE(console.find("Aileron 255, elevator 128, throttle 128, rudder 128, led_blink_count 288\n"),
              std::string::npos)
        << console;
}

// ---- Waiting for the chip ----------------------------------------------------------

TEST_F(V202, EachPayloadFollowsAStatusClearSoTheNextCheckSeesItsOwnPacket)
{
    start_v202();
    run_packets(3);
    int payloads = 0;
    for (std::size_t i = 0; i < traffic.size(); i++) {
        if (traffic[i].empty() || traffic[i][0] != 0xA0)
            continue;
        payloads++;
        ASSERT_GE(i, 2u);
        // Writing 0x70 clears the chip's three event bits. If an old "sent" bit stayed set, the
        // next check would take it for this packet and not wait.
        EXPECT_EQ(traffic[i - 1], reg_write(NRF24L01_07_STATUS, {0x70}));
        EXPECT_EQ(traffic[i - 2], Bytes{0xE1}) << "flushed first";
    }
    // Without this count the test would pass even if the loop had found no payload at all.
    EXPECT_EQ(payloads, 3);
}

TEST_F(V202, APacketNotSentYetIsWaitedForAboutOnePacketPeriodThenSentAnyway)
{
    // TX_DS (0x20) alone decides: 0x3E counts as sent although MAX_RT is set too, while 0x1E and
    // 0x0E are waited for. The wait is 40 checks of 100 µs, 4 ms in all, after which the next
    // packet goes out regardless, 8 ms after the one before.
    const struct {
        const char *name;
        int status;  // what STATUS reads after the first packet; -1: the chip's own
        int retries;  // before each next packet
    } cases[] = {
        {"the chip sends it (TX_DS)", -1, 0},
        {"the chip sends it at 250 kbit/s", -2, 0},
        {"both bits: sent", 0x3E, 0},
        {"pending for ever", 0x0E, 40},
        {"timed out (MAX_RT)", 0x1E, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_ReplyReset();
        Model.proto_opts[OPT_BITRATE] = c.status == -2 ? 1 : 0;
        start_v202();
        run_packets(1);
        // The forced status comes after the first packet, as that one has no earlier packet to
        // wait for.
        if (c.status >= 0)
            status_reads(static_cast<u8>(c.status));
        // Cleared so that the lists below cover just the two packets that follow.
        delays.clear();
        console.clear();
        run_packets(3);
        std::vector<u32> expect;
        for (int k = 0; k < 2; k++) {
            expect.insert(expect.end(), static_cast<std::size_t>(c.retries), 100);
            expect.push_back(4000);
        }
        EXPECT_EQ(delays, expect);
        // On the virtual clock: one packet period, plus the retries.
        const u64 period = 4000 + 100 * static_cast<u64>(c.retries);
        EXPECT_EQ(air[1].time_us - air[0].time_us, period);
        EXPECT_EQ(air[2].time_us - air[1].time_us, period);
        std::size_t lines = 0;
        for (std::size_t at = console.find("Packet not sent yet\n"); at != std::string::npos;
             at = console.find("Packet not sent yet\n", at + 1))
            lines++;
        // Each retry prints its own line, which makes 80 lines for two packets with 40 retries
        // each.
        EXPECT_EQ(lines, 2u * static_cast<std::size_t>(c.retries));
    }
}

TEST_F(V202, PacketsLeaveEvery4msOnTheVirtualClock)
{
    start_v202(PROTOCMD_BIND);
    const u64 started = HEADLESS_NowUs();
    run_packets(5 + 40);
    // The first packet waits for the 50 ms after set-up and the 150 µs after the second set-up.
    EXPECT_EQ(air[0].time_us - started, 50000u + 150u);
    // The 45 packets include the change from bind to data and the start of a new hopping cycle,
    // and neither may shift the 4 ms beat.
    for (std::size_t i = 1; i < air.size(); i++)
        EXPECT_EQ(air[i].time_us - air[i - 1].time_us, 4000u) << "packet " << i;
    EXPECT_EQ(console.find("Packet not sent yet"), std::string::npos);
}

TEST_F(V202, RetriesDoNotRunTheLedCounter)
{
    Channels[4] = 8929;  // a period of 288 - 8929 * 448 / 20000 = 88 packets
    start_v202(PROTOCMD_BIND);
    run_packets(5);
    // Every other check finds the packet pending for a while.
    std::string leds;
    for (int i = 0; i < 200; i++) {
        status_reads(i % 2 ? 0x0E : 0x2E);
        const std::size_t before = air.size();
        // One packet can take many callbacks while the status reads as pending, so the loop steps
        // until the packet count grows, not a fixed number of times.
        while (air.size() == before)
            step();
        leds += (air.back().bytes[14] & FLAG_LED) ? '1' : '0';
    }
    // 88 packets off, 88 on, the rest off again, whatever the retries.
    EXPECT_EQ(leds, std::string(87, '0') + std::string(88, '1') + std::string(25, '0'));
}

// ---- The chip's presence -------------------------------------------------------------

TEST_F(V202, EachModulesResetReportsAChipThatDoesNotAnswer)
{
    const struct {
        const char *name;
        ProtoCmdFn module;
    } modules[] = {{"V202", V202_Cmds}, {"SymaX", SYMAX_Cmds}, {"Bayang", Bayang_Cmds}};
    for (const auto &m : modules) {
        for (ProtoCmds cmd : {PROTOCMD_RESET, PROTOCMD_DEINIT}) {
            SCOPED_TRACE(testing::Message() << m.name << " command " << cmd);
            // The forced 0xFF from the previous round would otherwise still be in place, and the
            // first check would see no chip.
            SPI_ReplyReset();
            EXPECT_EQ(PROTO_Result(m.module(cmd)), 1) << "the chip";
            SPI_ReplyRegister(NRF24L01, NRF24L01_00_CONFIG, 0xFF);
            // The result is 1 when the chip answers and -1 when it does not, and both commands
            // must tell the two apart.
            EXPECT_EQ(PROTO_Result(m.module(cmd)), -1) << "no chip";
        }
    }
}

TEST_F(V202, ASilentChipIsLeftOutAtStartUp)
{
    SPI_ReplyRegister(NRF24L01, NRF24L01_00_CONFIG, 0xFF);
    Model.protocol = PROTOCOL_NONE;
    capture_console([] { PROTOCOL_InitModules(); });
    // V202 and Bayang use the same chip, so its silence removes both.
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_V202), 0);
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_BAYANG), 0);

    // The same call now gives the opposite answer, so the presence of a module is decided anew at
    // each PROTOCOL_InitModules and not remembered from the first.
    SPI_ReplyReset();
    Transmitter.module_enable[NRF24L01] = {PORT_A, 1 << 15};
    capture_console([] { PROTOCOL_InitModules(); });
    EXPECT_EQ(PROTOCOL_HasModule(PROTOCOL_V202), 1) << "the chip answers";
}

}  // namespace
