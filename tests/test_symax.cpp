// The SymaX module on the emulated NRF24L01: the wake-up packet, the bind
// packets one per callback, the data address and channels a receiver takes
// from the bind packet, both packet formats byte for byte, and the flags of
// the channels the model sends.
#include <gtest/gtest.h>

#include <string>

#include "config/model.h"
#include "mixer.h"
#include "nrf_module.h"
#include "protocol/modules.h"
#include "protocol/spi/nrf24l01.h"
#include "target.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Index into Model.proto_opts; 0 there selects the standard packet format and 1 the X5C format.
constexpr int OPT_X5C = 0;

const Bytes WAKE_UP = {0xF9, 0x96, 0x82, 0x1B, 0x20, 0x08, 0x08, 0xF2, 0x7D, 0xEF, 0xFF, 0x00, 0x00, 0x00, 0x00};
// Each entry serves two packets in a row, so the five bind packets reach only the first three:
// 0x4B twice, 0x30 twice, 0x40 once.
const Bytes BIND_CHANNELS = {0x4B, 0x30, 0x40, 0x20};
const Bytes X5C_BIND_CHANNELS = {0x27, 0x1B, 0x39, 0x28, 0x24, 0x22, 0x2E, 0x36,
                                 0x19, 0x21, 0x29, 0x14, 0x1E, 0x12, 0x2D, 0x18};
const Bytes X5C_DATA_CHANNELS = {0x1D, 0x2F, 0x26, 0x3D, 0x15, 0x2B, 0x25, 0x24,
                                 0x27, 0x2C, 0x1C, 0x3E, 0x39, 0x2D, 0x22};

// The four data channels a receiver derives from the first address byte.
Bytes data_channels(u8 address)
{
    // Only the low five bits choose the channels, so callers may pass the whole address byte or
    // one already masked.
    u8 a = address & 0x1F;
    Bytes c(4);
    const u8 first[] = {0x0A, 0x1A, 0x2A, 0x3A}, second[] = {0x2A, 0x0A, 0x42, 0x22},
             third[] = {0x1A, 0x3A, 0x12, 0x32};
    // Must come before the loop: for 0x1E the last branch would give 0x20 and 0x40 as the first
    // two channels instead of 0x21 and 0x41.
    if (a == 0x1E)
        return {0x21, 0x41, 0x18, 0x38};
    if (a == 0x1F)
        return {0x21, 0x41, 0x19, 0x39};
    for (int i = 0; i < 4; i++) {
        // The base row depends on the range of a. Below 0x10 the whole value is added, so 0x03
        // gives 0x0D, 0x1D, 0x2D, 0x3D, while 6 borrows the channels of 7. Above that only the low
        // three bits are added, and 0x16 moves its first two channels up by one.
        if (a < 0x10)
            c[i] = static_cast<u8>(first[i] + (a == 6 ? 7 : a));
        else if (a < 0x18)
            c[i] = static_cast<u8>(second[i] + (a & 7) + (a == 0x16 && i < 2 ? 1 : 0));
        else
            c[i] = static_cast<u8>(third[i] + (a & 7));
    }
    return c;
}

// XOR of every byte but the last, plus 0x55 modulo 256. Leaving out the last byte lets it work
// both on a received packet and on one whose checksum slot is still unfilled. The packet must not
// be empty.
u8 standard_checksum(const Bytes &p)
{
    u8 x = p[0];
    for (std::size_t i = 1; i + 1 < p.size(); i++)
        x ^= p[i];
    return static_cast<u8>(x + 0x55);
}

class Symax : public NrfModule {
protected:
    void SetUp() override
    {
        NrfModule::SetUp();
        Model.protocol = PROTOCOL_SymaX;
        // Nine channels let the flag channels 6 to 9 take effect unless a test lowers the count.
        Model.num_channels = 9;
    }
    // Starts and steps to the first data packet: air[0] the wake-up packet,
    // air[1...5] the bind packets, air[6] the first data packet.
    Bytes first_data_packet()
    {
        // Every call restarts the module, so a test can change the model and call again; index 6
        // then counts from the new start.
        start(SYMAX_Cmds);
        run_packets(7);
        return packet(6);
    }
    // The address of the bind packets (sent last byte first).
    Bytes address() const
    {
        // Holds for the standard format only, because X5C bind packets carry fixed bytes. At least
        // two packets must have been sent.
        const Bytes b = packet(1);
        return {b[4], b[3], b[2], b[1], b[0]};
    }
};

// ---- Set-up and binding ------------------------------------------------------------

TEST_F(Symax, TheChipIsSetUpForTheFormatInOrder)
{
    const struct {
        s16 x5c;
        u8 rf_setup_rate;
        Bytes tx_addr;
    } cases[] = {
        {0, 0x27, {0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
        {1, 0x07, {0x6D, 0x6A, 0x73, 0x73, 0x73}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x5c);
        Model.proto_opts[OPT_X5C] = c.x5c;
        start(SYMAX_Cmds);
        // One entry per SPI transfer, command byte first; 0x20 plus a register number writes that
        // register. The whole list is compared, so an extra, missing or reordered write fails.
        // RF_SETUP (0x26) is written twice, the second time with the power bits replaced: 0x27
        // becomes 0x23 and 0x07 becomes 0x03.
        const std::vector<Bytes> setup = {
            {0x27, 0x70}, {0x20, 0x0E},  // transmitter mode
            {0x20, 0x0C}, {0x21, 0x00}, {0x22, 0x3F}, {0x23, 0x03}, {0x24, 0xFF}, {0x25, 0x08},
            {0x26, c.rf_setup_rate}, {0x26, static_cast<u8>((c.rf_setup_rate & 0xF9) | 0x02)},
            {0x27, 0x70}, {0x28, 0x00}, {0x29, 0x00}, {0x2C, 0xC3}, {0x2D, 0xC4}, {0x2E, 0xC5}, {0x2F, 0xC6},
            {0x31, 0x0A}, {0x32, 0x0A}, {0x33, 0x0A}, {0x34, 0x0A}, {0x35, 0x0A}, {0x36, 0x0A}, {0x37, 0x00},
            cat({0x30}, c.tx_addr), {0x50, 0x53}, {0x07, 0xFF}, {0x50, 0x53}, {0xE1}, {0x27, 0x0E},
            {0x20, 0x0C}, {0x20, 0x0E},
        };
        EXPECT_EQ(setup_traffic, setup);
        EXPECT_EQ(until_next(), 500u);
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        EXPECT_LE(PROTOCOL_Binding(), 17u);
    }
}

TEST_F(Symax, AWakeUpPacketThenFiveBindPacketsOnePerCallbackThenData)
{
    start(SYMAX_Cmds);
    run_packets(1);
    EXPECT_EQ(packet(0), WAKE_UP);
    EXPECT_EQ(air[0].channel, 8);
    run_packets(7);
    const Bytes addr = address();
    EXPECT_EQ(addr[4], 0xA2);
    for (std::size_t i = 1; i <= 5; i++) {
        Bytes expect = {addr[4], addr[3], addr[2], addr[1], addr[0], 0xAA, 0xAA, 0xAA, 0x00, 0};
        // The checksum ignores byte 9, so the 0 held there until now does not affect it.
        expect[9] = standard_checksum(expect);
        EXPECT_EQ(packet(i), expect) << "bind packet " << i;
        EXPECT_EQ(air[i].channel, BIND_CHANNELS[(i - 1) / 2]) << "two per channel";
        EXPECT_EQ(packets_after_step[i], i + 1) << "one packet per callback";
    }
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The data packets go to the announced address on its channels.
    EXPECT_GE(find(cat({0x30}, addr)), 0);
    // Eight delays for seven packets: the callback between the last bind packet and the first data
    // packet only sets up and sends nothing.
    const std::vector<u32> expect_delays = {1, 4000, 4000, 4000, 4000, 4000, 4000, 4000};
    EXPECT_EQ(delays, expect_delays);
    EXPECT_EQ(air[6].channel, data_channels(addr[0])[0]);
    // The log counts from the first bind packet, not the wake-up packet, hence channel 0x4b for
    // packet 0.
    EXPECT_NE(console.find("pkt 0: chan 0x4b, bind 1, data "), std::string::npos) << console;

    // The id is the first four address bytes, lowest first; the fifth is the fixed 0xA2. The top
    // byte is widened to u32 because 0x80 or more shifted by 24 does not fit a signed int.
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_CURRENT_ID)),
              static_cast<long>(addr[0] | addr[1] << 8 | addr[2] << 16 | static_cast<u32>(addr[3]) << 24));
}

TEST_F(Symax, DataChannelsComeFromTheAddressTwoPacketsEach)
{
    // Fixed ids until the address has given each kind of first byte.
    const u8 wanted[] = {0x06, 0x03, 0x16, 0x11, 0x1A, 0x1E, 0x1F};
    bool seen[sizeof wanted] = {};
    int found = 0;
    // The address can't be set directly, so ids are tried in turn. The limit ends a search that
    // never succeeds, and the check of found after the loop then fails.
    for (u32 fixed = 1; fixed < 3000 && found < static_cast<int>(sizeof wanted); fixed++) {
        Model.fixed_id = fixed;
        first_data_packet();
        const u8 a = address()[0] & 0x1F;
        int k = -1;
        // Leaves k at -1 for an unwanted value or one already checked, so found counts distinct
        // values.
        for (int i = 0; i < static_cast<int>(sizeof wanted); i++)
            k = wanted[i] == a && !seen[i] ? i : k;
        if (k < 0)
            continue;
        seen[k] = true;
        found++;
        SCOPED_TRACE(testing::Message() << "first address byte low bits " << int(a));
        // The count is the total since the start, not an addition: 6 packets before the data and
        // 17 data packets. Four channels at two packets each repeat after 8, so 17 shows the list
        // wrapping twice.
        run_packets(6 + 17);
        const Bytes list = data_channels(a);
        for (std::size_t i = 0; i < 17; i++)
            EXPECT_EQ(air[6 + i].channel, list[i / 2 % 4]) << "data packet " << i;
    }
    EXPECT_EQ(found, static_cast<int>(sizeof wanted));
    // The Part's own examples.
    EXPECT_EQ(data_channels(0x06), (Bytes{0x11, 0x21, 0x31, 0x41}));
    EXPECT_EQ(data_channels(0x16), (Bytes{0x31, 0x11, 0x48, 0x28}));
}

TEST_F(Symax, TheX5cBindsAndHopsOnItsFixedLists)
{
    Model.proto_opts[OPT_X5C] = 1;
    start(SYMAX_Cmds);
    // 31 data packets are two on each of the 15 channels plus one that shows the return to the
    // first.
    run_packets(1 + 5 + 31);
    EXPECT_EQ(packet(0), WAKE_UP);
    // The last byte is the sum of the others modulo 256: 0xAE + 0xA9 + 0xC0 = 0x217, giving 0x17.
    const Bytes bind = {0, 0, 0, 0, 0, 0, 0, 0xAE, 0xA9, 0, 0, 0, 0, 0, 0xC0, 0x17};
    for (std::size_t i = 1; i <= 5; i++) {
        EXPECT_EQ(packet(i), bind);
        EXPECT_EQ(air[i].channel, X5C_BIND_CHANNELS[(i - 1) / 2]);
    }
    for (std::size_t i = 0; i < 31; i++)
        EXPECT_EQ(air[6 + i].channel, X5C_DATA_CHANNELS[i / 2 % 15]) << "data packet " << i;
    // Command 0x30 writes the transmit address. The set-up writes it once, and that write is kept
    // in setup_traffic, so none may appear here.
    for (const Bytes &t : traffic)
        EXPECT_NE(t.at(0), 0x30) << "the address stays";
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_CURRENT_ID)), 0) << "no id of its own";
}

// ---- Data packets ------------------------------------------------------------------

TEST_F(Symax, DataPacketsOfBothFormatsByteForByte)
{
    Channels[0] = 10000;   // aileron 0x7F
    Channels[1] = -10000;  // elevator 0xFF
    Channels[2] = 0;       // throttle 0x80
    Channels[3] = 5000;    // rudder 63
    Channels[5] = 1;       // flip
    Channels[7] = 3000;    // video
    // Bytes 0 to 3 are throttle, elevator, rudder and aileron. The low six bits of bytes 5 to 7
    // match the last three shifted right by two: rudder 0x3F gives 0x0F, and the flip bit 0x40
    // makes it 0x4F.
    EXPECT_EQ(first_data_packet(), (Bytes{0x80, 0xFF, 0x3F, 0x7F, 0x80, 0xFF, 0x4F, 0x1F, 0x00, 0x65}));
    Model.proto_opts[OPT_X5C] = 1;
    // Rudder comes second here, and full negative elevator gives 0x7F, not 0xFF. Byte 14 is 0x04
    // with flip 0x01 and video 0x10 added, and the last byte is again the plain sum.
    EXPECT_EQ(first_data_packet(), (Bytes{0x80, 0x3F, 0x7F, 0x7F, 0x30, 0x20, 0x20, 0xAE, 0xA9, 0, 0, 0, 0, 0,
                                          0x15, 0x99}));
}

TEST_F(Symax, SticksAreSignAndMagnitudeAndThrottleRunsFromZeroTo255)
{
    // The magnitude is value * 127 / 10000 rounded towards zero and limited to 127, so -78 still
    // gives 0 with the sign bit set and -79 is the first to give 1. Throttle is 128 plus the
    // magnitude for values from zero up and 127 minus it below: -5000 has magnitude 63 and gives
    // 64.
    const struct {
        s32 value;
        u8 stick;
        u8 throttle;
    } cases[] = {
        {0, 0x00, 128},      {-10000, 0xFF, 0},  {10000, 0x7F, 255},   {-50, 0x80, 127},
        {-78, 0x80, 127},    {-79, 0x81, 126},   {5000, 63, 191},      {-5000, 0xBF, 64},
        {25000, 0x7F, 255},  {-25000, 0xFF, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        for (int ch = 0; ch < 4; ch++)
            Channels[ch] = c.value;
        const Bytes p = first_data_packet();
        EXPECT_EQ(p[0], c.throttle);
        EXPECT_EQ(p[1], c.stick);
        EXPECT_EQ(p[2], c.stick);
        EXPECT_EQ(p[3], c.stick);
        EXPECT_EQ(p[9], standard_checksum(p));
    }
}

TEST_F(Symax, ChannelsSixToNineDriveFlagsOnlyWhenTheModelSendsThem)
{
    // Each channel appears twice, once with all nine sent and once with the count just below it,
    // where its full value must leave no trace. X5C byte 14 has 0x04 set throughout, and channel 9
    // adds nothing to it.
    const struct {
        int channel;
        u8 num_channels;
        Bytes bits;  // bytes 4, 6, 7 (sticks at 0) and X5C byte 14
    } cases[] = {
        {6, 9, {0x00, 0x40, 0x00, 0x05}}, {6, 5, {0x00, 0x00, 0x00, 0x04}},
        {7, 9, {0x40, 0x00, 0x00, 0x0C}}, {7, 6, {0x00, 0x00, 0x00, 0x04}},
        {8, 9, {0x80, 0x00, 0x00, 0x14}}, {8, 7, {0x00, 0x00, 0x00, 0x04}},
        {9, 9, {0x00, 0x00, 0x80, 0x04}}, {9, 8, {0x00, 0x00, 0x00, 0x04}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " of " << int(c.num_channels));
        // Clears the channel raised by the previous case, and keeps the sticks at 0 so that bytes
        // 6 and 7 hold flags alone.
        for (auto &v : Channels)
            v = 0;
        Channels[c.channel - 1] = 10000;
        Model.num_channels = c.num_channels;
        Model.proto_opts[OPT_X5C] = 0;
        const Bytes p = first_data_packet();
        EXPECT_EQ((Bytes{p[4], p[6], p[7]}), Bytes(c.bits.begin(), c.bits.begin() + 3));
        Model.proto_opts[OPT_X5C] = 1;
        EXPECT_EQ(first_data_packet()[14], c.bits[3]);
    }
}

TEST_F(Symax, APowerChangeIsAppliedAfterTheNextPacket)
{
    first_data_packet();
    // Changed after packet 6, so packet 7 still leaves at the old power and packet 8 is the first
    // at the new one.
    Model.tx_power = TXPOWER_1mW;
    run_packets(9);
    EXPECT_EQ(air[7].power, 1);
    EXPECT_EQ(air[8].power, 0);
}

TEST_F(Symax, CommandsAnswerAsTheModuleIs)
{
    // No start comes before these commands, so they must answer without a running module.
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_NUMCHAN)), 9);
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 6);
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_UNSUPPORTED);
    Model.fixed_id = 4242;
    EXPECT_EQ(PROTO_Result(SYMAX_Cmds(PROTOCMD_CURRENT_ID)), 4242);
    expect_options(static_cast<const char *const *>(SYMAX_Cmds(PROTOCMD_GETOPTIONS)), {{"SymaX5C", "Off", "On"}});
}

TEST_F(Symax, PacketsLeaveEvery4msOnTheVirtualClock)
{
    for (s16 x5c : {0, 1}) {
        SCOPED_TRACE(x5c);
        Model.proto_opts[OPT_X5C] = x5c;
        start(SYMAX_Cmds);
        const u64 started = HEADLESS_NowUs();
        run_packets(1 + 5 + 10);
        EXPECT_EQ(air[0].time_us - started, 500u) << "the wake-up packet";
        EXPECT_EQ(air[1].time_us - air[0].time_us, 1u);
        std::vector<u64> gaps;
        for (std::size_t i = 2; i < air.size(); i++)
            gaps.push_back(air[i].time_us - air[i - 1].time_us);
        // Four more bind packets, the data set-up, ten data packets.
        std::vector<u64> expect(14, 4000);
        // Entry 4 is the gap between packets 5 and 6: the silent set-up callback adds a second
        // 4000.
        expect[4] = 8000;
        EXPECT_EQ(gaps, expect);
    }
}

}  // namespace
