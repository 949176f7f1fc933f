// The NRF24L01 toy-protocol family: the members not in this build, the
// shared pieces, and the CFlie module on the emulated NRF24L01 (its timer
// callback stepped by its own deadlines, its packets read back through the
// chip's rf-log decoder, the copter's acknowledges given by reply scripts).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/nrf_family.h"
#include "protocol/spi/nrf24l01.h"
#include "spi_harness.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// Register number as the tests hand it to SPI_ReplyRegister, which scripts what a STATUS read
// returns, and to write_of.
constexpr u8 STATUS = NRF24L01_07_STATUS;
// With automatic acknowledge on, TX_DS reports a packet that was acknowledged, MAX_RT one whose
// retries ran out, and RX_DR a received payload, here one that rode on an acknowledge.
constexpr u8 TX_DS = 0x20, MAX_RT = 0x10, RX_DR = 0x40;
constexpr u8 W = NRF24L01_W_REGISTER;

// Builds the byte sequence of a register write as the recorder stores it, so that a test can
// compare whole transactions. The command byte is the write opcode ORed with the register number,
// and the data bytes follow in the order given.
Bytes write_of(u8 reg, std::initializer_list<u8> data)
{
    Bytes b;
    b.reserve(1 + data.size());
    b.push_back(static_cast<u8>(W | reg));
    for (u8 d : data)
        b.push_back(d);
    return b;
}

// Takes the bits of the float unchanged and puts the low byte first: 30.0f is 0x41F00000 and gives
// 00 00 F0 41. Comparing these bytes makes the packet tests exact to the last bit, with no
// tolerance.
Bytes le_float(float f)
{
    const u32 v = std::bit_cast<u32>(f);
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
}

// Low byte first, upper bits cut off: 1750 is 0x06D6 and gives D6 06.
Bytes le16(unsigned v)
{
    return {static_cast<u8>(v), static_cast<u8>(v >> 8)};
}

// ---- Members not in this build ---------------------------------------------------

class NrfFamily : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        Transmitter.module_enable[NRF24L01] = {PORT_B, 1 << 12};
        std::memset(Model.safety, 0, sizeof(Model.safety));
    }
};

// For each listed protocol, PROTOCOL_Init must print one line with the name from ProtocolNames,
// and afterwards the option and telemetry queries must give their neutral answers instead of
// failing. PROTOCOL_DeInit closes each round before the next protocol is selected.
TEST_F(NrfFamily, MembersWithoutAStatedPacketLayoutSayTheyAreNotInThisBuild)
{
    const Protocols unbuilt[] = {
        PROTOCOL_SLT,    PROTOCOL_HiSky,  PROTOCOL_YD717,  PROTOCOL_H377,  PROTOCOL_HM830,
        PROTOCOL_KN,     PROTOCOL_ESKY150, PROTOCOL_ESKY,  PROTOCOL_BLUEFLY, PROTOCOL_CX10,
        PROTOCOL_CG023,  PROTOCOL_HONTAI, PROTOCOL_FY326,  PROTOCOL_H8_3D, PROTOCOL_MJXQ,
        PROTOCOL_MT99XX, PROTOCOL_ASSAN,  PROTOCOL_FQ777,  PROTOCOL_INAV,  PROTOCOL_Q303,
        PROTOCOL_GW008,  PROTOCOL_DM002,
    };
    for (Protocols p : unbuilt) {
        Model.protocol = p;
        const std::string out = capture_console([] { PROTOCOL_Init(0); });
        EXPECT_EQ(out, std::string("Protocol ") + ProtocolNames[p] + " is not available in this build\n");
        EXPECT_EQ(PROTOCOL_GetOptions(), nullptr) << ProtocolNames[p];
        EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED) << ProtocolNames[p];
        PROTOCOL_DeInit();
    }
}

// Stick values from -10000 to 10000 map linearly onto lo...hi, and values outside are clamped
// first. For 1 onto 0...65535 the result is 10001 * 65535 / 20000 = 32770.77, cut to 32770; for
// 9999 onto 0...3 it is 2.99, cut to 2.
TEST_F(NrfFamily, ChannelScalingClampsAndTruncatesTowardZero)
{
    struct Case {
        s32 value;
        s32 lo, hi;
        s32 expect;
    } cases[] = {
        {-10000, 1000, 2000, 1000}, {0, 1000, 2000, 1500},    {10000, 1000, 2000, 2000},
        {15000, 1000, 2000, 2000},  {-32000, 1000, 2000, 1000}, {1, 0, 65535, 32770},
        {0, 0, 65535, 32767},       {-1, -30000, 30000, -3},   {9999, 0, 3, 2},
    };
    for (const Case &c : cases) {
        Channels[5] = c.value;
        EXPECT_EQ(NRFFAM_ScaleChannel(5, c.lo, c.hi), c.expect) << c.value << " onto " << c.lo << "..." << c.hi;
    }
    // The first index past the output channels must not be looked up in Channels; it counts as 0,
    // which lands in the middle of 0...100.
    EXPECT_EQ(NRFFAM_ScaleChannel(NUM_OUT_CHANNELS, 0, 100), 50) << "no such channel reads as centre";
}

// The arguments are the option's index, the number of values and the default. With 3 values only
// 0, 1 and 2 are legal, so -1, 3 and 999 all become the default 1. The correction is written back
// to Model.proto_opts as well as returned.
TEST_F(NrfFamily, AListOptionOutsideItsValuesIsPutBack)
{
    const s16 values[] = {-1, 0, 2, 3, 999};
    const s16 expect[] = {1, 0, 2, 1, 1};
    for (std::size_t i = 0; i < std::size(values); i++) {
        Model.proto_opts[2] = values[i];
        EXPECT_EQ(NRFFAM_ListOption(2, 3, 1), expect[i]);
        EXPECT_EQ(Model.proto_opts[2], expect[i]);
    }
}

// ---- CFlie ----------------------------------------------------------------------

constexpr s16 TELEM_OFF = 0, TELEM_CRTPLOG = 2;
// Indexes into the value list of the second option, Model.proto_opts[1]; they must keep the order
// of the names checked in the options test at the end.
constexpr s16 MODE_RPYT = 0, MODE_CPPM = 1;

// Packets the decoder has reported since the last clear. It lives outside the fixture because
// on_air is a plain function without access to a test object, so it outlasts each test and SetUp
// has to empty it.
std::vector<RfPacket> air;
void on_air(const RfPacket &p)
{
    air.push_back(p);
}

// Drives the module through CFlie_Cmds and the protocol timer. Recorded SPI transactions go
// through collect(), which fills two views of the same traffic: the raw bytes in `traffic` and the
// decoded packets in `air`. Tests clear either list to set the point from which they count.
class CFlie : public SpiDriver {
protected:
    void SetUp() override
    {
        SpiDriver::SetUp();
        air.clear();
        Transmitter.module_enable[NRF24L01] = {PORT_B, 1 << 12};
        Model.protocol = PROTOCOL_CFlie;
        Model.num_channels = 5;
        Model.tx_power = TXPOWER_10mW;
        // Decimal 180 reads as rate digit 1 and channel 80, so tests that leave it alone skip the
        // search and send on channel 80 at 1 Mbps.
        Model.fixed_id = 180;
        Model.proto_opts[0] = TELEM_OFF;
        Model.proto_opts[1] = MODE_RPYT;
        for (auto &c : Channels)
            c = 0;
        CLOCK_Init();
        HEADLESS_Advance(100);  // the tick's first run comes 100 ms after start
    }
    void TearDown() override
    {
        // Stops the module before the base class takes the harness down. A test that has already
        // sent this command causes it to be sent a second time here.
        CFlie_Cmds(PROTOCMD_DEINIT);
        SpiDriver::TearDown();
    }

    // Starts the module with clean records. The decoder is reset first, since a test may start
    // several times, and then collect() feeds it the set-up writes so that it knows the chip's
    // state when the first packet comes. Only after that are the lists emptied, so counts in the
    // tests leave the set-up out.
    void start()
    {
        rf_decoder_nrf24l01.reset();
        CFlie_Cmds(PROTOCMD_INIT);
        collect();
        air.clear();
        traffic.clear();
    }
    // Moves the recorder's content into the test's lists. Transactions must reach the decoder in
    // recorded order and only once, which is why the recorder is cleared at the end; the bytes are
    // copied into `traffic` before that happens.
    void collect()
    {
        for (int i = 0; i < SPI_RecorderCount(); i++) {
            const SpiTransaction *t = SPI_RecorderGet(i);
            if (t->module != NRF24L01)
                continue;
            rf_decoder_nrf24l01.transaction(*t, on_air);
            traffic.push_back(Bytes(t->out, t->out + t->len));
        }
        SPI_RecorderClear();
    }
    // The clock run to the timer's next deadline: the callback runs once;
    // returns the delay it asked for.
    u32 step()
    {
        return step_protocol([this] { collect(); });
    }
    // Steps until `n` packets went to the chip since start().
    void run_packets(std::size_t n)
    {
        // `n` is the total size of `air`, not a number of further packets: a caller that wants new
        // ones clears `air` first. The step limit ends the loop if nothing is sent. One period
        // takes at most 20 steps of 500 us, so 40 per packet leaves room to spare.
        for (int guard = 0; air.size() < n && guard < 40 * static_cast<int>(n) + 40; guard++)
            step();
        ASSERT_EQ(air.size(), n);
    }
    // Counts transactions equal to `out` in length and in each byte; a longer write that merely
    // begins with these bytes does not count.
    int count(const Bytes &out) const
    {
        int n = 0;
        for (const auto &t : traffic)
            n += t == out;
        return n;
    }
    // The copter acknowledges the packet in flight with `payload`: the
    // bytes the module reads next (STATUS, STATUS, width, payload).
    void acknowledge(const Bytes &payload)
    {
        // Queued bytes are handed out in the order of the module's reads, so their sequence must
        // match the read sequence exactly. Call this while a packet is waiting for its result,
        // then step once to let the module read it.
        Bytes reads = {TX_DS | RX_DR, TX_DS | RX_DR, static_cast<u8>(payload.size())};
        reads.insert(reads.end(), payload.begin(), payload.end());
        ASSERT_EQ(SPI_ReplyQueue(NRF24L01, reads.data(), static_cast<int>(reads.size())),
                  static_cast<int>(reads.size()));
    }

    std::vector<Bytes> traffic;
};

TEST_F(CFlie, TheChipIsSetUpForAcknowledgedDynamicPayloadsOnTheFixedAddress)
{
    CFlie_Cmds(PROTOCMD_INIT);
    collect();
    // The receive address of pipe 0 equals the transmit address because acknowledges come back on
    // it. The ACTIVATE command unlocks DYNPD and FEATURE on the original chip. Each write must
    // occur exactly once; the loop below does not check their order.
    const std::vector<Bytes> expected = {
        write_of(NRF24L01_01_EN_AA, {0x01}),
        write_of(NRF24L01_02_EN_RXADDR, {0x01}),
        write_of(NRF24L01_03_SETUP_AW, {0x03}),
        write_of(NRF24L01_04_SETUP_RETR, {0x13}),
        write_of(NRF24L01_0A_RX_ADDR_P0, {0xE7, 0xE7, 0xE7, 0xE7, 0xE7}),
        write_of(NRF24L01_10_TX_ADDR, {0xE7, 0xE7, 0xE7, 0xE7, 0xE7}),
        Bytes{NRF24L01_50_ACTIVATE, 0x73},
        write_of(NRF24L01_1C_DYNPD, {0x01}),
        write_of(NRF24L01_1D_FEATURE, {0x06}),
        write_of(NRF24L01_00_CONFIG, {0x0E}),
    };
    for (const Bytes &b : expected)
        EXPECT_EQ(count(b), 1) << "register " << int(b[0] & 0x1F);
    // The BK2421 test (bank toggled twice) comes before the chip is put in
    // transmit mode.
    EXPECT_EQ(count(Bytes{NRF24L01_50_ACTIVATE, 0x53}), 2);
}

// The last two decimal digits are the channel and the rest selects the rate: 0 is 250 kbps, 1 is 1
// Mbps, 2 is 2 Mbps. For 1234 the channel is 34, but 12 names no rate, so 2 is used and the
// reported id becomes 234. Likewise 4294967295 gives channel 95 and id 295.
TEST_F(CFlie, ChannelAndRateComeFromTheFixedIdWithinTheChipsRange)
{
    struct Case {
        u32 fixed_id;
        u8 channel;
        u8 rate_bits;  // RF_SETUP & 0x28
        long current_id;
        const char *console;
    } cases[] = {
        {180, 80, 0x00, 180, ""},
        {42, 42, 0x20, 42, ""},
        {299, 99, 0x08, 299, ""},
        {1234, 34, 0x08, 234, "CFlie: fixed id 1234 names no data rate (hundreds 0-2); using 2 Mbps\n"},
        {0xFFFFFFFF, 95, 0x08, 295,
         "CFlie: fixed id 4294967295 names no data rate (hundreds 0-2); using 2 Mbps\n"},
    };
    SPI_ReplyRegister(NRF24L01, STATUS, 0x0E);  // as after power-on: no BK2421
    for (const Case &c : cases) {
        Model.fixed_id = c.fixed_id;
        const std::string out = capture_console([this] { start(); });
        EXPECT_EQ(out, std::string(c.console) + "Trying to switch banks\nnRF24L01 detected\n");
        run_packets(1);
        EXPECT_EQ(air[0].channel, c.channel) << c.fixed_id;
        EXPECT_EQ(NRF24L01_RfSetup() & 0x28, c.rate_bits) << c.fixed_id;
        EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_CURRENT_ID)), c.current_id);
        EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
        EXPECT_EQ(PROTOCOL_Binding(), 0u) << "a fixed id has no bind phase";
        CFlie_Cmds(PROTOCMD_DEINIT);
    }
}

// The chip's status is polled every 500 us after a send, and the remaining wait is set so that the
// period stays 10 ms. A result at the first poll gives 500 + 9500; a packet that never finishes
// uses up 20 * 500 and is then given up. With both bits set, the acknowledge wins.
TEST_F(CFlie, ASetPointEveryTenMillisecondsHalfAMillisecondAfterItTheAcknowledgeIsRead)
{
    struct Case {
        const char *name;
        u8 status;  // the chip's STATUS after the packet
        std::vector<u32> delays;  // of one period
    } cases[] = {
        {"acknowledged", TX_DS, {500, 9500}},
        {"both bits", TX_DS | MAX_RT, {500, 9500}},
        {"no acknowledge", MAX_RT, {500, 9500}},
        {"never done", 0x00, {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 500,
                              500, 500, 500, 500, 500}},
    };
    for (const auto &c : cases) {
        SPI_ReplyRegister(NRF24L01, STATUS, c.status);
        start();
        u64 at = 0;
        ASSERT_TRUE(CLOCK_NextProtocolDeadline(&at));
        EXPECT_EQ(at - HEADLESS_NowUs(), 50000u) << "the first packet 50 ms after the start";
        std::vector<u32> delays;
        // One step more than the listed delays, so that the last one sends the second packet. Its
        // own delay belongs to the next period and is left out of the comparison below.
        for (std::size_t i = 0; i < c.delays.size() + 1; i++)
            delays.push_back(step());
        // The first step sends; the next sends again after a whole period.
        u32 period = 0;
        for (std::size_t i = 0; i < c.delays.size(); i++)
            period += delays[i];
        EXPECT_EQ(period, 10000u) << c.name;
        EXPECT_EQ(std::vector<u32>(delays.begin(), delays.end() - 1), c.delays) << c.name;
        EXPECT_EQ(air.size(), 2u) << c.name;
        const int flushes = count(Bytes{NRF24L01_E1_FLUSH_TX});
        // One flush before each payload; a lost or unfinished one is flushed too.
        EXPECT_EQ(flushes, c.status & TX_DS ? 2 : 3) << c.name;
        // 0x70 is RX_DR, TX_DS and MAX_RT together; the chip clears these bits when ones are
        // written to them.
        EXPECT_EQ(count(write_of(STATUS, {0x70})), 2) << "the interrupt bits cleared before each payload";
        CFlie_Cmds(PROTOCMD_DEINIT);
        traffic.clear();
        air.clear();
    }
}

// Full stick is 30 for roll and pitch and 200 for yaw, while thrust runs from 0 to 65535; inputs
// beyond 10000 are clamped. A rudder of 5000 gives 100.0, and a centred throttle gives 32767. On
// the wire yaw, from channel 3, comes before thrust, from channel 2.
TEST_F(CFlie, SetPointsCarryRollPitchYawAndThrustAsTheSticksSay)
{
    struct Case {
        s32 ail, ele, thr, rud;
        float roll, pitch, yaw;
        unsigned thrust;
    } cases[] = {
        {0, 0, -10000, 0, 0.0f, 0.0f, 0.0f, 0},
        {10000, -10000, 10000, 5000, 30.0f, -30.0f, 100.0f, 65535},
        {5000, 2500, 0, -10000, 15.0f, 7.5f, -200.0f, 32767},
        {20000, -20000, 20000, 20000, 30.0f, -30.0f, 200.0f, 65535},
        {1, -1, 1, 1, 0.003f, -0.003f, 0.02f, 32770},
    };
    SPI_ReplyRegister(NRF24L01, STATUS, TX_DS);
    start();
    for (const auto &c : cases) {
        Channels[0] = c.ail;
        Channels[1] = c.ele;
        Channels[2] = c.thr;
        Channels[3] = c.rud;
        // run_packets counts what is in `air`, so emptying it here makes the next packet the first
        // one sent with the new stick values.
        air.clear();
        run_packets(1);
        Bytes expect = {0x3C};
        for (float f : {c.roll, c.pitch, c.yaw}) {
            const Bytes b = le_float(f);
            expect.insert(expect.end(), b.begin(), b.end());
        }
        const Bytes t = le16(c.thrust);
        expect.insert(expect.end(), t.begin(), t.end());
        EXPECT_EQ(packet_bytes(air[0]), expect) << c.ail << " " << c.ele << " " << c.thr << " " << c.rud;
    }
}

TEST_F(CFlie, CppmModeSendsPulseWidthsOfEveryConfiguredChannel)
{
    Model.proto_opts[1] = MODE_CPPM;
    // Twelve is the four stick channels plus the eight auxiliary ones a packet can carry.
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_NUMCHAN)), 12);
    Model.proto_opts[1] = MODE_RPYT;
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_NUMCHAN)), 5);
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 5);

    Model.proto_opts[1] = MODE_CPPM;
    struct Case {
        u8 num_channels;
        // Auxiliary channels in the packet: num_channels less the four sticks, at most 8. So 6
        // channels give 2, and 16 give 8 rather than 12.
        u8 aux;
    } cases[] = {{4, 0}, {6, 2}, {12, 8}, {16, 8}};
    // Pulse widths are 1500 us plus a twentieth of the value: 5000 gives 1750 and -5000 gives
    // 1250. 20000 is clamped to 2000, and the small values 1 to 6 vanish in the truncation to
    // 1500.
    const s32 values[12] = {10000, -10000, 0, 5000, -5000, 20000, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 12; i++)
        Channels[i] = values[i];
    Channels[12] = 10000;  // never sent
    SPI_ReplyRegister(NRF24L01, STATUS, TX_DS);
    for (const auto &c : cases) {
        Model.num_channels = c.num_channels;
        start();
        run_packets(1);
        // Roll, pitch, yaw, thrust: aileron, elevator, rudder, throttle.
        Bytes expect = {0x7C, 0x03, c.aux};
        for (unsigned us : {2000u, 1000u, 1750u, 1500u}) {
            const Bytes b = le16(us);
            expect.insert(expect.end(), b.begin(), b.end());
        }
        const unsigned aux_us[8] = {1250, 2000, 1500, 1500, 1500, 1500, 1500, 1500};
        for (int i = 0; i < c.aux; i++) {
            const Bytes b = le16(aux_us[i]);
            expect.insert(expect.end(), b.begin(), b.end());
        }
        EXPECT_EQ(packet_bytes(air[0]), expect) << int(c.num_channels) << " channels";
        CFlie_Cmds(PROTOCMD_DEINIT);
        air.clear();
    }
}

// A fixed id of 0 means search. Every try goes unanswered until the test changes the scripted
// STATUS, which makes the packet then in flight, number 103, the acknowledged one.
TEST_F(CFlie, WithoutAFixedIdItSearchesEveryChannelAndRateUntilAcknowledged)
{
    Model.fixed_id = 0;
    SPI_ReplyRegister(NRF24L01, STATUS, MAX_RT);
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1) << "it binds on every start";
    start();
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu) << "a dialog without time limit";
    // Channels 0...99 at 250 kbps, then at 1 Mbps: one null packet each.
    run_packets(103);
    for (std::size_t i = 0; i < air.size(); i++) {
        EXPECT_EQ(packet_bytes(air[i]), Bytes{0xFF});
        // The channel starts again at 0 after 99, so packets 100 to 102 are channels 0 to 2 of the
        // second pass.
        EXPECT_EQ(air[i].channel, i % 100) << i;
    }
    EXPECT_EQ(NRF24L01_RfSetup() & 0x28, 0x00) << "1 Mbps after the first pass";
    EXPECT_NE(PROTOCOL_Binding(), 0u);

    // The copter answers on channel 2 at 1 Mbps.
    SPI_ReplyRegister(NRF24L01, STATUS, TX_DS);
    step();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The link found is reported in the form of a fixed id: rate digit 1 and channel 2 give 102.
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_CURRENT_ID)), 102);
    air.clear();
    run_packets(2);
    for (const auto &p : air) {
        EXPECT_EQ(p.bytes[0], 0x3C) << "set-points on the link found";
        EXPECT_EQ(p.channel, 2);
    }
}

TEST_F(CFlie, ClosingTheSearchDialogEndsTheSearch)
{
    Model.fixed_id = 0;
    SPI_ReplyRegister(NRF24L01, STATUS, MAX_RT);
    start();
    run_packets(5);
    EXPECT_EQ(air.back().channel, 4);
    // Clearing the bind state from outside is how the module learns that the user gave up. It must
    // then leave the channel the search had reached, 4 here, and fall back to the channel and rate
    // that id 0 stands for.
    PROTOCOL_SetBindState(0);  // the dialog's OK
    air.clear();
    run_packets(3);
    for (const auto &p : air) {
        EXPECT_EQ(p.bytes[0], 0x3C) << "set-points, not search packets";
        EXPECT_EQ(p.channel, 0) << "where fixed id 0 points";
    }
    EXPECT_EQ(NRF24L01_RfSetup() & 0x28, 0x20) << "250 kbps";
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_CURRENT_ID)), 0);
}

TEST_F(CFlie, TheLogHandshakeFindsTheBatteryVoltageAndItsDataFillTheStore)
{
    Model.proto_opts[0] = TELEM_CRTPLOG;
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_DSM);
    SPI_ReplyRegister(NRF24L01, STATUS, TX_DS);  // plain acknowledges between
    start();

    // Builds a table entry answer: two header bytes, the id with its low byte first, the type,
    // then group and name. The + 1 copies the terminating zero of each string, which separates the
    // two.
    auto item = [](u16 id, const char *group, const char *name, u8 type) {
        Bytes b = {0x5C, 0x02, static_cast<u8>(id), static_cast<u8>(id >> 8), type};
        b.insert(b.end(), group, group + std::strlen(group) + 1);
        b.insert(b.end(), name, name + std::strlen(name) + 1);
        return b;
    };
    // Each step: the request the module sends, and the copter's answer.
    struct Exchange {
        Bytes request;
        Bytes answer;
    };
    // The module asks for the table's size, then walks the entries from id 0 until group and name
    // match. \"vbatMV\" comes first and must not pass for \"vbat\", so id 2 is the hit, and it
    // returns as 02 00 at the end of the 0x5D 0x06 request. No entry after it is asked for,
    // although the table has 259.
    const std::vector<Exchange> exchanges = {
        {{0x5C, 0x03}, {0x5C, 0x03, 0x03, 0x01, 0x11, 0x22, 0x33, 0x44, 0x0A, 0x10}},  // 259 variables
        {{0x5C, 0x02, 0x00, 0x00}, item(0, "stabilizer", "roll", 7)},
        {{0x5C, 0x02, 0x01, 0x00}, item(1, "pm", "vbatMV", 2)},
        {{0x5C, 0x02, 0x02, 0x00}, item(2, "pm", "vbat", 7)},
        {{0x5D, 0x05}, {0x5D, 0x05, 0x00, 0x00}},
        {{0x5D, 0x06, 0x01, 0x77, 0x02, 0x00}, {0x5D, 0x06, 0x01, 0x00}},
        {{0x5D, 0x03, 0x01, 0x0A}, {0x5D, 0x03, 0x01, 0x00}},
    };
    for (const auto &e : exchanges) {
        air.clear();
        run_packets(1);
        // Requests share the 10 ms slots with set-points, so at most one set-point may have to be
        // passed over before the expected request.
        if (air[0].bytes[0] == 0x3C) {  // a set-point between two requests
            air.clear();
            run_packets(1);
        }
        EXPECT_EQ(packet_bytes(air[0]), e.request);
        acknowledge(e.answer);
        step();
        // An empty queue shows that the module read the whole answer; leftover bytes would be
        // taken as the start of the next one.
        EXPECT_EQ(SPI_ReplyQueued(NRF24L01), 0);
    }
    // Set-points only from now on; the block's data ride on their acknowledges.
    air.clear();
    run_packets(2);
    EXPECT_EQ(air[0].bytes[0], 0x3C);
    EXPECT_EQ(air[1].bytes[0], 0x3C);
    // The second byte is the block number from the requests above. Three bytes follow that do not
    // affect the value, and then the float with its low byte first.
    Bytes data = {0x5E, 0x01, 0x10, 0x20, 0x30};
    const Bytes volts = le_float(4.125f);
    data.insert(data.end(), volts.begin(), volts.end());
    acknowledge(data);
    step();
    // The store holds hundredths of a volt: 4.125 gives 412.5, cut to 412.
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_FLOG_VOLT1), 412);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1));

    // Values that are no voltage, and data of another block, are dropped.
    const float bad[] = {std::bit_cast<float>(0x7FC00000u), -1.0f, 1e30f, 100.0f};
    // Not-a-number, a negative value, a huge one and one just too large must each leave the
    // earlier 412 in place. The first would also pass a range test written as \"reject if below or
    // above\", since its comparisons are all false.
    for (float f : bad) {
        air.clear();
        run_packets(1);
        Bytes d = {0x5E, 0x01, 0, 0, 0};
        const Bytes b = le_float(f);
        d.insert(d.end(), b.begin(), b.end());
        acknowledge(d);
        step();
        EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_FLOG_VOLT1), 412) << f;
    }
    air.clear();
    run_packets(1);
    data[1] = 0x02;
    acknowledge(data);
    step();
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_FLOG_VOLT1), 412) << "another block";
}

// A payload is at most 32 bytes, so a larger width makes the module flush the receive FIFO without
// reading a payload. Answers of legal width are read and then ignored if they belong to another
// request or are too short: 0x5C 0x03 0x05 holds only one of the two size bytes.
TEST_F(CFlie, AnswersThatDoNotFitOrMakeNoSenseChangeNothing)
{
    Model.proto_opts[0] = TELEM_CRTPLOG;
    SPI_ReplyRegister(NRF24L01, STATUS, TX_DS);
    start();
    run_packets(2);  // a set-point, then the first request
    EXPECT_EQ(packet_bytes(air[1]), (Bytes{0x5C, 0x03}));
    struct Case {
        const char *name;
        Bytes reads;  // STATUS, STATUS, width, payload
        bool flushed;
    } cases[] = {
        {"width above 32", {0x60, 0x60, 33}, true},
        {"width 255", {0x60, 0x60, 0xFF}, true},
        {"an answer to another request", {0x60, 0x60, 4, 0x5C, 0x02, 0x00, 0x00}, false},
        {"a table answer cut short", {0x60, 0x60, 3, 0x5C, 0x03, 0x05}, false},
    };
    for (const auto &c : cases) {
        traffic.clear();
        ASSERT_EQ(SPI_ReplyQueue(NRF24L01, c.reads.data(), static_cast<int>(c.reads.size())),
                  static_cast<int>(c.reads.size()));
        // To the step that reads the acknowledge of the next request.
        while (SPI_ReplyQueued(NRF24L01) > 0)
            step();
        EXPECT_EQ(count(Bytes{NRF24L01_E2_FLUSH_RX}), c.flushed ? 1 : 0) << c.name;
        int payload_reads = 0;
        for (const auto &t : traffic)
            payload_reads += t[0] == NRF24L01_61_RX_PAYLOAD;
        EXPECT_EQ(payload_reads, c.flushed ? 0 : 1) << c.name << ": a width that does not fit is never read";
    }
    // Still asking for the table: none of them was taken as its answer.
    air.clear();
    // Set-points and requests alternate at this stage, so one of any two packets in a row must be
    // the repeated request, and which one depends on where the loop above stopped.
    run_packets(2);
    EXPECT_TRUE(packet_bytes(air[0]) == (Bytes{0x5C, 0x03}) || packet_bytes(air[1]) == (Bytes{0x5C, 0x03}));
}

// No reply script: the emulated chip sends each packet and, since no copter
// acknowledges, reports MAX_RT after its retries.
TEST_F(CFlie, OnTheEmulatedChipEveryPacketGoesOutOnTimeUnacknowledged)
{
    start();
    const u64 started = HEADLESS_NowUs();
    // Packets fall at 50, 60, ... 1050 ms after the start, both ends included, which makes 101.
    HEADLESS_Advance(50 + 1000);
    collect();
    ASSERT_EQ(air.size(), 101u) << "one set-point every 10 ms for a second";
    for (std::size_t i = 0; i < air.size(); i++) {
        // Compared in whole milliseconds, so delays below that within the callback do not matter,
        // while a drift adding up over the packets would show.
        EXPECT_EQ(air[i].time_us / 1000, (started + 50000 + 10000 * i) / 1000) << "packet " << i;
        EXPECT_EQ(air[i].channel, 80);
        EXPECT_EQ(air[i].bytes[0], 0x3C);
    }
    // Each lost packet flushed once more after its own flush before it.
    EXPECT_EQ(count(Bytes{NRF24L01_E1_FLUSH_TX}), 2 * 100 + 1);
}

TEST_F(CFlie, OnTheEmulatedChipTheSearchGoesOnUntilTheDialogIsClosed)
{
    Model.fixed_id = 0;
    start();
    HEADLESS_Advance(50 + 1000);
    collect();
    // Four tries of a null packet at 250 kbps end in MAX_RT within 4 ms.
    ASSERT_GE(air.size(), 1000u / 4);
    // The channel sequence holds across the changes of data rate, since each pass covers all 100
    // channels from 0.
    for (std::size_t i = 0; i < air.size(); i++)
        EXPECT_EQ(air[i].channel, i % 100) << "packet " << i;
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    PROTOCOL_SetBindState(0);
    air.clear();
    // 30 ms spans several 10 ms periods, enough for set-points to appear after the search has
    // stopped.
    HEADLESS_Advance(30);
    collect();
    ASSERT_FALSE(air.empty());
    for (const auto &p : air)
        EXPECT_EQ(p.bytes[0], 0x3C);
}

// Model.tx_power is read again while the module runs, both in normal sending and in the search.
// The second run_packets call asks for 3 in total, so air[1] is the last packet before the change
// and air[2] the first after it.
TEST_F(CFlie, APowerChangeTakesEffectAtTheNextPacket)
{
    struct Case {
        u32 fixed_id;
        const char *phase;
    } cases[] = {{180, "sending"}, {0, "searching"}};
    for (const auto &c : cases) {
        Model.fixed_id = c.fixed_id;
        Model.tx_power = TXPOWER_10mW;
        start();
        run_packets(2);
        Model.tx_power = TXPOWER_150mW;
        run_packets(3);
        EXPECT_EQ(air[1].power, NRF24L01_PowerBits(TXPOWER_10mW)) << c.phase;
        EXPECT_EQ(air[2].power, NRF24L01_PowerBits(TXPOWER_150mW)) << c.phase;
        EXPECT_NE(air[1].power, air[2].power);
        CFlie_Cmds(PROTOCMD_DEINIT);
        air.clear();
    }
}

TEST_F(CFlie, DeinitPowersTheChipDownAndThereIsNoResetCommand)
{
    start();
    traffic.clear();
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_DEINIT)), 0);
    collect();
    // The whole traffic is compared, so closing down must consist of this single write, with no
    // other access to the chip.
    EXPECT_EQ(traffic, std::vector<Bytes>{write_of(NRF24L01_00_CONFIG, {0x00})});
    u64 at = 0;
    // With no deadline left the callback cannot run again and touch the chip after it was powered
    // down.
    EXPECT_FALSE(CLOCK_NextProtocolDeadline(&at));
    traffic.clear();
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_RESET)), 0);
    collect();
    EXPECT_TRUE(traffic.empty());
}

TEST_F(CFlie, OptionsOnThePagesAndBadValuesPutBack)
{
    Model.proto_opts[0] = 7;
    Model.proto_opts[1] = -2;
    // Fetching the option list also corrects the stored values, as a side effect: 7 and -2 are
    // outside their lists, and both become 0. The checks on Model.proto_opts below depend on this
    // call coming first.
    const char *const *opts = static_cast<const char *const *>(CFlie_Cmds(PROTOCMD_GETOPTIONS));
    ASSERT_EQ(PROTOCOL_OptionCount(opts), 2);
    ProtoOption o{};
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &o));
    EXPECT_STREQ(o.name, "Telemetry");
    ASSERT_EQ(o.count, 3);
    EXPECT_STREQ(o.values[0], "Off");
    EXPECT_STREQ(o.values[1], "ACKPKT");
    EXPECT_STREQ(o.values[2], "CRTPLOG");
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 1, &o));
    EXPECT_STREQ(o.name, "CRTP Mode");
    ASSERT_EQ(o.count, 2);
    EXPECT_STREQ(o.values[0], "RPYT");
    EXPECT_STREQ(o.values[1], "CPPM");
    EXPECT_EQ(Model.proto_opts[0], TELEM_OFF);
    EXPECT_EQ(Model.proto_opts[1], MODE_RPYT);
    EXPECT_EQ(PROTO_Result(CFlie_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_OFF);
}

}  // namespace
