// The Hubsan module on the emulated A7105: bind and data packets read back
// from the bus, the model's replies given by reply scripts.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "a7105_module.h"
#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "model_page_fixture.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

enum : int { OPT_FORMAT = 0, OPT_VTX, OPT_TELEMETRY, OPT_FREQ };
enum : s16 { H107 = 0, H301 = 1, H501 = 2 };
// The link channel is picked from these twelve by the 32-bit link id modulo 12. An id of 13, for
// example, gives index 1 and channel 0x1E. The largest entry, 0x82, plus the 0x23 hop used on the
// data link is 0xA5, so the sum still fits a byte.
constexpr u8 allowed_ch[12] = {0x14, 0x1E, 0x28, 0x32, 0x3C, 0x46, 0x50, 0x5A, 0x64, 0x6E, 0x78, 0x82};
// The form in which the id write shows up on the bus: the register address, then the four id
// bytes. Tests search for the whole run, so a write of any other id does not match.
const Bytes ID_AA = {A7105_06_ID_DATA, 0xAA, 0x20, 0x10, 0x41};

// The total is cut to its low byte, so a packet that includes its check byte adds up to 0.
u8 sum(const Bytes &b)
{
    return static_cast<u8>(std::accumulate(b.begin(), b.end(), 0));
}

// Bytes 0...14 as given, byte 15 the check byte.
Bytes checked(Bytes b)
{
    // A shorter list is filled up with zeros first, which lets a test name just the bytes that
    // matter. checked({0xE8}) becomes 0xE8, fourteen zeros and the check byte 0x18, since 0xE8 +
    // 0x18 = 0x100.
    b.resize(15);
    b.push_back(static_cast<u8>(-sum(b)));
    return b;
}

Bytes spoilt(Bytes b)
{
    // Flipping one bit of the check byte leaves the payload intact, so a rejection can only come
    // from the sum.
    b.back() ^= 0x01;
    return b;
}

// Leaves out the check byte, so that expected packets can be written as their 15 payload bytes.
Bytes head(const RfPacket &p)
{
    return Bytes(p.bytes, p.bytes + 15);
}

class Hubsan : public A7105Module {
protected:
    Hubsan() : A7105Module(PROTOCOL_HUBSAN, HUBSAN_Cmds) {}
    void SetUp() override
    {
        A7105Module::SetUp();
        // With all eleven channels present no flag is held back for want of its channel. Tests
        // that need fewer lower this themselves.
        Model.num_channels = 11;
    }
    // The link id and channel, from the first bind packet.
    void read_session(const RfPacket &p)
    {
        // Byte 1 is the channel and bytes 2 to 5 are the link id. reply() copies that id, so this
        // has to run before any reply is built.
        channel = p.bytes[1];
        session = Bytes(p.bytes + 2, p.bytes + 6);
    }
    // The reply the model's receiver gives to bind packet `sent`.
    Bytes reply(u8 first, u8 second) const
    {
        // The link id is echoed at bytes 2 to 5, where the bind packet carries it, and the bytes
        // after it stay zero up to the check byte.
        Bytes r(15, 0);
        r[0] = first;
        r[1] = second;
        std::copy(session.begin(), session.end(), r.begin() + 2);
        return checked(r);
    }
    // One handshake step as the chip answers it: the transmission ends at
    // the first poll, the reply is waiting when the module looks.
    void queue_round(const Bytes &r) { queue_a7105(cat({0x00, 0x00}, r)); }
    // Binding left from outside: the data link at once.
    void end_bind()
    {
        // Clearing the bind state is all the module gets to notice. The recorded packets are
        // dropped as well, so that air[0] is the first data packet in whatever runs next.
        PROTOCOL_SetBindState(0);
        air.clear();
    }
    // The 0xAA201041 path: twenty unanswered bind rounds flip the bind id.
    void reach_aa_path()
    {
        start();
        run_packets(20);
        // A failed ASSERT returns from this helper only. The calling test goes on, still in the
        // bind phase, and its own checks then fail too.
        ASSERT_NE(find(ID_AA), -1);
        end_bind();
    }

    // The next packet built after now that carries the sticks (not the
    // video frequency or an H501 special).
    RfPacket next_sticks()
    {
        // Packets are run one at a time, and the count limits the search so that a module which
        // stops sending sticks fails the test instead of hanging it.
        for (int guard = 0; guard < 40; guard++) {
            air.clear();
            run_packets(1);
            if (air[0].bytes[0] == 0x20)
                return air[0];
        }
        ADD_FAILURE() << "no sticks packet";
        return {};
    }

    u8 channel = 0;
    Bytes session;
};

// ---- Binding ------------------------------------------------------------------

TEST_F(Hubsan, H107BindsAtEveryStartWithTheLinkIdAndTheTransmitterId)
{
    // The model is in format H107 here, the one format of the three that asks to bind by itself.
    EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    start();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    run_packets(2);
    EXPECT_EQ(air[0].time_us, started_us + 10000);
    // One unanswered round lasts 3000 + 4500 + 4500 = 12000 us, so the second bind packet follows
    // the first by that much.
    EXPECT_EQ(air[1].time_us, started_us + 10000 + 3000 + 4500 + 4500);
    read_session(air[0]);
    // The id is read with its first byte as the most significant. Another byte order would give a
    // different remainder and so a different channel.
    const u32 sid = static_cast<u32>(session[0]) << 24 | session[1] << 16 | session[2] << 8 | session[3];
    EXPECT_EQ(channel, allowed_ch[sid % 12]);
    EXPECT_EQ(air[0].channel, channel);
    EXPECT_EQ(packet_bytes(air[0]), checked(cat(cat({0x01, channel}, session),
                                                {0x08, 0xE4, 0xEA, 0x9E, 0x50, 0xCD, 0x75, 0x63, 0x24})));
    EXPECT_EQ(sum(packet_bytes(air[0])), 0);
    // Nobody answers: back to the first step.
    EXPECT_EQ(air[1].bytes[0], 0x01);
    // The fourth delay is already the first one of the next round, which shows that the cycle
    // restarts after three.
    EXPECT_EQ(delays, (std::vector<u16>{3000, 4500, 4500, 3000}));
}

// Walks the four bind rounds with a matching answer to each. An answer's first byte is the step's
// number plus one: 0x01 gets 0x02, 0x03 gets 0x04 and 0x09 gets 0x0A. The step 0x01 occurs twice,
// before and after 0x03.
TEST_F(Hubsan, TheHandshakeTakesTheReceiversIdAndEndsOnItsLastAnswer)
{
    start();
    run_packets(1);
    read_session(air[0]);
    // The replies are consumed in the order they are queued, one per round, and can be built only
    // now that the first packet has given the link id and channel.
    queue_round(reply(0x02, channel));
    queue_round(reply(0x04, channel));
    queue_round(reply(0x02, channel));
    queue_round(reply(0x0A, 0x09));
    run_packets(5);
    const u8 steps[4] = {0x01, 0x03, 0x01, 0x09};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(air[i].bytes[0], steps[i]) << i;
    EXPECT_NE(find(cat({A7105_06_ID_DATA}, session)), -1) << "the id the receiver answered with";
    EXPECT_NE(find({A7105_1F_CODE_I, 0x0F}), -1);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    EXPECT_EQ(air[4].bytes[0], 0x40) << "data, the video frequency first";
    // The long pause is looked for anywhere in the list, so its position among the other delays is
    // left open.
    EXPECT_NE(std::find(delays.begin(), delays.end(), 28000), delays.end());
}

TEST_F(Hubsan, BindRepliesThatFailTheirChecksGoBackToTheFirstStep)
{
    // Each case spoils one thing about the answer to the first step. Only the good reply may move
    // the module on to step 0x03; the others must make it send 0x01 again.
    const struct {
        const char *name;
        bool busy;
        int byte;  // of the reply, spoilt; -1 none
    } cases[] = {
        {"a good reply", false, -1},
        {"nothing received", true, -1},
        {"a wrong check byte", false, 15},
        {"another step's answer", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        run_packets(1);
        read_session(air[0]);
        Bytes r = reply(0x02, channel);
        if (c.byte >= 0)
            r[static_cast<std::size_t>(c.byte)] ^= 0x01;
        // The first status read ends the transmission, and the second still has its low bit set,
        // meaning nothing has arrived. No reply bytes follow, because the module should not read
        // any.
        if (c.busy)
            queue_a7105({0x00, 0x01});
        else
            queue_round(r);
        run_packets(2);
        EXPECT_EQ(air[1].bytes[0], c.byte < 0 && !c.busy ? 0x03 : 0x01);
        // Whatever a case left unread is dropped here, or the next case would take it for its own
        // answer.
        SPI_ReplyReset();
    }
}

// The flip comes before the twentieth bind packet is sent, so air[18] still carries the H107 bytes
// while air[19] has zeros in bytes 6 to 14.
TEST_F(Hubsan, EveryTwentiethFirstStepFlipsTheBindIdExceptForH501)
{
    start();
    run_packets(21);
    const int flip = find(ID_AA);
    ASSERT_NE(flip, -1);
    EXPECT_EQ(air[19].bytes[0], 0x01);
    EXPECT_EQ(Bytes(air[19].bytes + 6, air[19].bytes + 15), Bytes(9, 0x00)) << "no H107 bytes on that path";
    EXPECT_EQ(air[18].bytes[6], 0x08);

    Model.proto_opts[OPT_FORMAT] = H501;
    // H501 does not bind by itself at start, so binding is asked for outright. Forty-one packets
    // pass the twentieth first step twice, and the id must stay as it was both times.
    start(PROTOCMD_BIND);
    run_packets(41);
    EXPECT_EQ(find(ID_AA), -1);
}

// Leaving the dialog by hand must set the chip up as a finished handshake does, with the link id
// and the 0x1F register written before the first data packet, although no receiver has answered.
TEST_F(Hubsan, OkInTheBindingDialogGoesToTheDataLink)
{
    start();
    run_packets(2);
    read_session(air[0]);
    end_bind();
    run_packets(1);
    EXPECT_NE(find(cat({A7105_06_ID_DATA}, session)), -1);
    EXPECT_NE(find({A7105_1F_CODE_I, 0x0F}), -1);
    EXPECT_EQ(air[0].bytes[0], 0x40);
}

TEST_F(Hubsan, H301AndH501StartOnTheDataLinkWithoutBinding)
{
    for (s16 format : {H301, H501}) {
        SCOPED_TRACE(format);
        Model.proto_opts[OPT_FORMAT] = format;
        EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
        start();
        EXPECT_EQ(PROTOCOL_Binding(), 0u);
        run_packets(1);
        EXPECT_EQ(air[0].bytes[0], 0x40);
    }
}

// ---- Data packets -------------------------------------------------------------

TEST_F(Hubsan, H107DataStartsWithTheVideoFrequencyAndAStartUpPhase)
{
    start();
    run_packets(1);
    read_session(air[0]);
    end_bind();
    // 102 packets reach just past the hundredth, where the start-up phase ends and the video
    // frequency is repeated. Bytes 1 and 2 hold that frequency: 0x16FD is 5885.
    run_packets(102);
    EXPECT_EQ(packet_bytes(air[0]),
              checked({0x40, 0x16, 0xFD, 0x82, 0x7F, 0x00, 0x7F, 0x00, 0x80, 0x0E, 0x64, 0xCD, 0x75, 0x63, 0x24}));
    EXPECT_EQ(head(air[1]),
              (Bytes{0x20, 0x00, 0x80, 0x00, 0x7F, 0x00, 0x7F, 0x00, 0x80, 0x0E, 0x64, 0xCD, 0x75, 0x63, 0x24}));
    for (int i = 1; i < 99; i++)
        ASSERT_EQ(air[i].bytes[9], 0x0E) << i;
    EXPECT_EQ(air[99].bytes[0], 0x40) << "the video frequency once more at 100";
    EXPECT_EQ(air[99].bytes[9], 0x02);
    EXPECT_EQ(air[100].bytes[0], 0x20);
    EXPECT_EQ(air[100].bytes[9], 0x02);
    // Packets are counted from 0, so the hop falls on indices 4, 9, 14 and so on. With channel
    // 0x14 those go out on 0x37.
    for (int i = 0; i < 102; i++)
        ASSERT_EQ(air[i].channel, i % 5 == 4 ? channel + 0x23 : channel) << "every fifth 35 channels up, " << i;
}

TEST_F(Hubsan, SticksMapOntoAByteAroundTheCentreRudderAndElevatorInverted)
{
    // The values fit 128 + value * 128 / 10000, cut toward zero and held within 0 to 255. So 5000
    // gives 128 + 64 = 192, -1 stays at 128, and 10000 would give 256 but is held at 255.
    const struct {
        s32 value;
        u8 plain;
    } cases[] = {{0, 128}, {10000, 255}, {-10000, 0}, {15000, 255}, {-15000, 0}, {5000, 192}, {-1, 128}};
    // H301 needs no binding and its sticks are live from the start, unlike H107 with its start-up
    // phase.
    Model.proto_opts[OPT_FORMAT] = H301;
    start();
    // Uses up the opening video packet, whose byte 2 is part of the frequency and not the
    // throttle.
    run_packets(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The four sticks get the same value, so the test checks the scaling and inversion of each
        // byte but not which channel feeds it.
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        air.clear();
        run_packets(1);
        EXPECT_EQ(air[0].bytes[2], c.plain) << "throttle";
        // The complement is worked out as an int and needs the cast: ~128 is -129, which becomes
        // 0x7F, the centre of an inverted stick.
        EXPECT_EQ(air[0].bytes[4], static_cast<u8>(~c.plain)) << "rudder";
        EXPECT_EQ(air[0].bytes[6], static_cast<u8>(~c.plain)) << "elevator";
        EXPECT_EQ(air[0].bytes[8], c.plain) << "aileron";
        EXPECT_EQ(sum(packet_bytes(air[0])), 0);
    }
}

TEST_F(Hubsan, ThePathOfTheFlippedIdKeepsTheVideoPacketWhole)
{
    reach_aa_path();
    run_packets(2);
    // 5885 is 0x16FD and 5760 is 0x1680. In a sticks packet byte 2 is the throttle, 0x80 at
    // centre, so writing the sticks over this packet would turn the one frequency into the other.
    EXPECT_EQ(head(air[0]),
              (Bytes{0x40, 0x16, 0xFD, 0x82, 0x7F, 0x00, 0x7F, 0x00, 0x80, 0x06, 0x19, 0x00, 0x5C, 0x00, 0x49}))
        << "5885 MHz, not 5760";
    EXPECT_EQ(head(air[1]),
              (Bytes{0x20, 0x00, 0x80, 0x64, 0x80, 0x64, 0x80, 0x64, 0x80, 0x06, 0x19, 0x00, 0x5C, 0x00, 0x49}))
        << "neutral sticks while starting up";
}

// A special packet takes every tenth place, and the two kinds take turns: 0xE8 is the 10th and
// 30th packet, 0xE9 the 20th.
TEST_F(Hubsan, H501SendsItsTwoSpecialPacketsEveryTwenty)
{
    Model.proto_opts[OPT_FORMAT] = H501;
    start();
    run_packets(31);
    EXPECT_EQ(head(air[0]), (Bytes{0x40, 0x16, 0xFD, 0x82, 0x7F, 0, 0x7F, 0, 0x80, 0x02, 0, 0, 0, 0, 0}));
    for (int i : {9, 29})
        EXPECT_EQ(packet_bytes(air[i]), checked({0xE8})) << i;
    EXPECT_EQ(packet_bytes(air[19]), checked({0xE9}));
    EXPECT_EQ(air[10].bytes[0], 0x20);
}

TEST_F(Hubsan, ManyVideoChangesNeverReplayTheStartUpPhase)
{
    start();
    end_bind();
    // Gets past the start-up phase, so that a later 0x0E in byte 9 could only mean it had begun
    // again.
    run_packets(102);
    for (int i = 0; i < 160; i++) {
        // The two frequencies alternate, and the first differs from the default 5885, so each pass
        // is a change and must bring a video packet. Once the value rests, the sticks return.
        Model.proto_opts[OPT_VTX] = static_cast<s16>(i % 2 ? 5645 : 5650);
        air.clear();
        run_packets(1);
        ASSERT_EQ(air[0].bytes[0], 0x40) << i;
    }
    air.clear();
    run_packets(1);
    EXPECT_EQ(air[0].bytes[0], 0x20);
    EXPECT_EQ(air[0].bytes[9], 0x02) << "not the start-up 0x0E";
}

// Channel k (from 1) above the centre: the bit it sets.
struct FlagCase {
    s16 format;
    // Counted from 1, so the value is found in Channels[channel - 1].
    int channel;
    int byte;
    u8 bit;
};
// Channel 9 of H501 has two rows because it drives a bit in byte 9 and another in byte 13.
constexpr FlagCase flag_cases[] = {
    {H107, 5, 9, 0x04},  {H107, 6, 9, 0x08},  {H107, 8, 9, 0x01},  {H301, 5, 9, 0x10},  {H301, 6, 9, 0x02},
    {H301, 8, 9, 0x01},  {H301, 10, 9, 0x40}, {H501, 5, 9, 0x04},  {H501, 8, 9, 0x01},  {H501, 9, 9, 0x40},
    {H501, 10, 9, 0x20}, {H501, 11, 9, 0x80}, {H501, 7, 13, 0x01}, {H501, 9, 13, 0x02}, {H501, 6, 13, 0x08},
};

TEST_F(Hubsan, FlagsFollowTheirChannelsOnlyWhenTheModelHasThem)
{
    for (s16 format : {H107, H301, H501}) {
        Model.proto_opts[OPT_FORMAT] = format;
        for (auto &ch : Channels)
            ch = -10000;
        start();
        // H301 and H501 are on the data link already; H107 would keep sending bind packets.
        if (format == H107)
            end_bind();
        // During H107's start-up phase byte 9 is fixed, so flags can be read only after it.
        run_packets(102);
        for (const FlagCase &c : flag_cases) {
            if (c.format != format)
                continue;
            SCOPED_TRACE(::testing::Message() << "format " << format << " channel " << c.channel);
            // The second count stops just short of the channel under test: for channel 5 the model
            // has 4. Full count comes first, which also undoes the lowering left by the row
            // before.
            for (int channels : {11, c.channel - 1}) {
                Model.num_channels = static_cast<u8>(channels);
                Channels[c.channel - 1] = -10000;
                const u8 off = next_sticks().bytes[c.byte];
                Channels[c.channel - 1] = 10000;
                const u8 on = next_sticks().bytes[c.byte];
                // The exclusive or cancels the bits that stay set, such as 0x02 in byte 9. The
                // result must be exactly the expected bit, so a channel that also moved a
                // neighbouring flag would fail.
                EXPECT_EQ(on ^ off, channels == 11 ? c.bit : 0);
            }
            Channels[c.channel - 1] = -10000;
        }
    }
}

// The same channels mean different bits here than on the normal H107 path: byte 9 bit 0x08 belongs
// to channel 9 rather than channel 6, and channel 6 moves to byte 13.
TEST_F(Hubsan, OnThePathOfTheFlippedIdTheFlagTableDrivesTheFlags)
{
    for (auto &ch : Channels)
        ch = -10000;
    reach_aa_path();
    run_packets(102);
    // With the channels low, this is what remains set in byte 9 once start-up is over. The bits
    // tested below must not be among them.
    EXPECT_EQ(air[101].bytes[9], 0x06);
    EXPECT_EQ(air[101].bytes[13], 0x00);
    const struct {
        int channel;
        int byte;
        u8 bit;
    } cases[] = {{8, 9, 0x01}, {9, 9, 0x08}, {6, 13, 0x80}, {7, 13, 0x01}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        Channels[c.channel - 1] = 10000;
        EXPECT_EQ(next_sticks().bytes[c.byte] & c.bit, c.bit);
        Channels[c.channel - 1] = -10000;
    }
}

// ---- Timing and telemetry -----------------------------------------------------------

TEST_F(Hubsan, EachPacketTakesEightTicksWithOrWithoutTelemetry)
{
    // The option is stored inverted: 0 means telemetry on and 1 means off.
    for (s16 telemetry : {0, 1}) {
        SCOPED_TRACE(telemetry);
        Model.proto_opts[OPT_FORMAT] = H301;
        Model.proto_opts[OPT_TELEMETRY] = telemetry;
        start();
        run_packets(3);
        ASSERT_GE(delays.size(), 16u);
        // Sixteen delays are two packets of eight ticks, each 3000 + 7 * 1000 = 10000 us, the same
        // gap as is measured between packets on the air.
        for (std::size_t i = 0; i < 16; i++)
            EXPECT_EQ(delays[i], i % 8 ? 1000 : 3000) << i;
        const bool listened = find({A7105_0B_GPIO1_PIN1, 0x31}) != -1;
        EXPECT_EQ(listened, telemetry == 0);
        EXPECT_EQ(air[2].time_us - air[1].time_us, 10000u);
    }
}

TEST_F(Hubsan, BatteryReportsAreReadWhileListening)
{
    // The voltage sits in byte 13. The 0xE2 case has a correct check byte, so it is turned down
    // for its kind alone, and 0 volts stands for no update at all.
    const struct {
        const char *name;
        Bytes reply;
        s32 volts;
    } cases[] = {
        {"first kind", checked({0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42}), 42},
        {"second kind", checked({0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 38}), 38},
        {"a wrong check byte", spoilt(checked({0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42})), 0},
        {"another kind", checked({0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Model.proto_opts[OPT_FORMAT] = H301;
        SPI_ReplyRegister(A7105, A7105_00_MODE, 0x01);  // nothing ends unless queued
        start();
        run_packets(1);
        // Cleared after the first packet, so that the reply queued next is the only possible
        // source of a value.
        TELEMETRY_Clear();
        queue_a7105(cat({0x00, 0x00}, c.reply));
        run_packets(2);
        EXPECT_EQ(Telemetry.value[TELEM_ZOZE_VOLT1], c.volts);
        EXPECT_EQ(TELEMETRY_IsUpdated(TELEM_ZOZE_VOLT1) != 0, c.volts != 0);
        SPI_ReplyReset();
    }
}

TEST_F(Hubsan, WithoutAChipTheBatteryIsMadeUp)
{
    // No replies are scripted here, so the reading has to come from the module itself, within 37
    // to 41.
    Model.proto_opts[OPT_FORMAT] = H301;
    start();
    TELEMETRY_Clear();
    run_packets(2);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_ZOZE_VOLT1));
    EXPECT_GE(Telemetry.value[TELEM_ZOZE_VOLT1], 37);
    EXPECT_LE(Telemetry.value[TELEM_ZOZE_VOLT1], 41);
}

TEST_F(Hubsan, CommandsAnswerCountsTelemetryAndTheOptionList)
{
    EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_NUMCHAN)), 11);
    EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 11);
    EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_ZOZE);
    EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    Model.proto_opts[OPT_TELEMETRY] = 1;
    EXPECT_EQ(PROTO_Result(HUBSAN_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_OFF);
    // Asking for the options has a side effect the next check relies on: a stored video frequency
    // of 0 is replaced by 5885.
    auto opts = static_cast<const char *const *>(HUBSAN_Cmds(PROTOCMD_GETOPTIONS));
    EXPECT_EQ(Model.proto_opts[OPT_VTX], 5885);
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 4);
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &o));
    EXPECT_STREQ(o.name, "vTX MHz");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.start, 5645);
    EXPECT_EQ(o.end, 5945);
    EXPECT_EQ(o.step, 5);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &o));
    EXPECT_STREQ(o.name, "Format");
    EXPECT_EQ(o.count, 3);
}

TEST_F(Hubsan, AFixedIdGivesItsOwnLinkId)
{
    std::vector<Bytes> sessions;
    for (u32 fixed : {0u, 1u, 123456u}) {
        Model.fixed_id = fixed;
        start();
        run_packets(1);
        read_session(air[0]);
        // Each id is compared with all earlier ones, so two fixed ids that share a link id fail
        // whichever they are.
        for (const Bytes &s : sessions)
            EXPECT_NE(s, session) << fixed;
        sessions.push_back(session);
    }
}

// ---- The protocol options page ------------------------------------------------------

class HubsanOptionsPage : public ModelPageTest {
protected:
    void SetUp() override
    {
        ModelPageTest::SetUp();
        Transmitter.module_enable[A7105] = {PORT_B, 1 << 12};
        Model.protocol = PROTOCOL_HUBSAN;
        // Stale options would hide the defaults, so they are zeroed before the protocol is loaded.
        for (auto &o : Model.proto_opts)
            o = 0;
        PROTOCOL_Load(1);
    }
};

TEST_F(HubsanOptionsPage, RowsShowAndStepTheModulesOptions)
{
    open(PAGEID_PROTOCFG);
    // The steps build on each other. Format goes from 0 to 2, and one more tap shows that it stops
    // there. The frequency needs 11 steps of 5 from 5890 to 5945, so twenty taps prove it stops at
    // the end.
    const struct {
        int row;
        unsigned button;
        int taps;
        const char *text;
        s16 value;
    } cases[] = {
        {0, BUT_RIGHT, 2, "H501", H501}, {0, BUT_RIGHT, 1, "H501", H501}, {1, BUT_RIGHT, 1, "5890", 5890},
        {1, BUT_RIGHT, 20, "5945", 5945}, {2, BUT_RIGHT, 1, "Off", 1},     {3, BUT_LEFT, 1, "-1", -1},
    };
    EXPECT_EQ(Model.proto_opts[OPT_VTX], 5885) << "a stored 0 shows as 5885";
    int row = 0;
    for (const auto &c : cases) {
        // Moves the selection down by the difference to the last row, so the rows in the table
        // must not decrease.
        taps(BUT_DOWN, c.row - row);
        row = c.row;
        taps(c.button, c.taps);
        EXPECT_EQ(selected(), c.text) << "row " << c.row;
        EXPECT_EQ(Model.proto_opts[c.row], c.value) << "row " << c.row;
    }
}

}  // namespace
