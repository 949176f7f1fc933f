// The five CC2500 modules beside FrSky X: two-way and one-way FrSky,
// Skyartec, S-FHSS and Corona. Each one's timer callback is stepped by its
// own deadlines on the virtual clock; its packets are read back out of the
// recorded SPI traffic through the CC2500 decoder, and the chip's answers
// (received replies, calibration results) come from reply scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cc2500.h"
#include "spi_harness.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"
#include "util.h"

namespace {

// Steps each CC2500 module's timer callback on a virtual clock and checks what goes on the air,
// when, and what the module makes of replies. start() runs a command with a fresh decoder and sets
// the set-up traffic apart; step() moves to the next deadline, and collect() passes the recorded
// transactions through the decoder, which hands each packet to on_air(). Tests compare the delays
// asked for, the raw transactions and the decoded packets. Expected ids, hop channels and
// checksums are worked out here independently of the modules.
constexpr u32 FIXED_ID = 123456;

// The id generators' start values (chosen by the modules).
constexpr u32 FRSKY_START = 0x5A3C9E17;
constexpr u32 SKYARTEC_START = 0xB2C54A2F;
constexpr u32 SFHSS_START = 0x6D2B84E5;
constexpr u32 CORONA_START = 0x3C91D7A4;

// The generator after a fixed id's four bytes alone.
u32 fixed_state(u32 start, u32 fixed)
{
    u32 state = start;
    // The id goes in low byte first: 123456 is 0x0001E240 and feeds 0x40, 0xE2, 0x01 and 0x00.
    for (int i = 0; i < 4; i++)
        rand32_r(&state, static_cast<u8>(fixed >> (8 * i)));
    return state;
}

// One more draw with a zero byte follows the four id bytes, and its result is the id before a
// module cuts it to size: 16 bits for two-way FrSky, 15 for one-way.
u32 fixed_id_result(u32 start, u32 fixed)
{
    u32 state = fixed_state(start, fixed);
    return rand32_r(&state, 0);
}

// Plain CRC-8, polynomial 0x07, most significant bit first.
u8 crc8(u8 crc, const u8 *p, int n)
{
    for (int i = 0; i < n; i++) {
        crc ^= p[i];
        // The cast drops the bit shifted out at the top. Starting from 0, a single byte 0x01
        // shifts seven times to 0x80 and the eighth step turns it into 0x07.
        for (int b = 0; b < 8; b++)
            crc = static_cast<u8>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// The one-way module's id CRC: reflected start value, shifted right, 0x83.
u8 crc8_le(u8 start, const u8 *p, int n)
{
    u8 crc = 0;
    // Mirrors the start value bit by bit, because the register below shifts towards the low end:
    // 0x6B (01101011) becomes 0xD6 (11010110).
    for (int i = 0; i < 8; i++)
        crc = static_cast<u8>(crc | ((start >> i) & 1) << (7 - i));
    for (int i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++)
            crc = static_cast<u8>(crc & 1 ? (crc >> 1) ^ 0x83 : crc >> 1);
    }
    return crc;
}

TEST(Cc2500Crc, TheTestsOwnCrcsMatchKnownValues)
{
    // The nine characters are counted without the terminator. The helpers are checked first
    // because the packet tests below rest on them.
    const char *check = "123456789";
    EXPECT_EQ(crc8(0, reinterpret_cast<const u8 *>(check), 9), 0xF4);  // CRC-8's check value
    const u8 id[2] = {0x12, 0x34};
    EXPECT_EQ(crc8_le(0x6B, id, 2), 0x69);  // worked out by hand for this definition
}

// An owned copy of a decoded packet. The decoder's callback gets a mere reference, and the tests
// look at the packets long after it has returned.
struct Sent {
    u64 time_us;
    u8 channel;
    u8 power;
    Bytes bytes;
};

// The bench shared by the module fixtures. The decoder's callback is a plain function, so a static
// pointer leads it back to the running test; collect() sets that pointer before each use.
class Cc2500Protocol : public SpiDriver {
protected:
    void SetUp() override
    {
        SpiDriver::SetUp();
        set_up_module_bench(CC2500, {PORT_B, 1 << 12}, 8);
        // A fixed id makes the radio id independent of the transmitter, so the tests can work out
        // the expected id bytes themselves.
        Model.fixed_id = FIXED_ID;
    }
    void TearDown() override
    {
        // Tests that query a command function directly or go through the protocol table do not
        // call start(), and then this pointer is still null.
        if (cmds)
            cmds(PROTOCMD_DEINIT);
        SpiDriver::TearDown();
    }

    void start(ProtoCmdFn fn, ProtoCmds cmd)
    {
        cmds = fn;
        // The decoder is one shared object and would otherwise keep the channel, power and FIFO
        // content of an earlier start.
        rf_decoder_cc2500.reset();
        fn(cmd);
        // The set-up traffic has to pass through the decoder as well: channel and power written
        // there apply to the first packet.
        collect();
        // Set-up writes are moved aside, so that find() and count() see just what the timer
        // callbacks sent, and packets are numbered from 0 after the start.
        started_traffic = traffic;
        traffic.clear();
        air.clear();
    }
    static void on_air(const RfPacket &p);
    void collect()
    {
        current = this;
        for (int i = 0; i < SPI_RecorderCount(); i++) {
            const SpiTransaction *t = SPI_RecorderGet(i);
            if (t->module != CC2500)
                continue;
            // The recorded order is kept, as the decoder builds each packet from the register and
            // FIFO writes that came before its strobe.
            rf_decoder_cc2500.transaction(*t, on_air);
            traffic.push_back(Bytes(t->out, t->out + t->len));
        }
        // Cleared after each pass so that no transaction is decoded or counted twice.
        SPI_RecorderClear();
    }
    // Runs the clock to the protocol timer's next deadline, so that its
    // callback runs once; returns the delay (us) the callback asked for.
    u32 step()
    {
        return step_protocol([this] { collect(); });
    }
    // Steps until `n` packets have gone since start(); the delays asked for.
    std::vector<u32> run_packets(std::size_t n)
    {
        std::vector<u32> delays;
        // `n` is the total since start(), not a number to add: run_packets(10) followed by
        // run_packets(11) sends one more. The guard ends the loop after 4n + 40 steps, so a module
        // that stops sending fails the test instead of hanging it.
        for (std::size_t guard = 0; air.size() < n && guard < 4 * n + 40; guard++)
            delays.push_back(step());
        EXPECT_EQ(air.size(), n);
        return delays;
    }
    // Steps without recording (long runs).
    void run_quietly(int callbacks)
    {
        // With the recorder off the decoder sees nothing either, so channel and power changes made
        // meanwhile are unknown to it until they are written again. This keeps runs of many
        // thousand callbacks from filling the recorder.
        SPI_RecorderEnable(false);
        for (int i = 0; i < callbacks; i++)
            step();
        SPI_RecorderEnable(true);
    }
    // Compares whole transactions, header included, and returns the index of the first match from
    // `from` on, or -1 if there is none.
    int find(const Bytes &out, std::size_t from = 0) const
    {
        for (std::size_t i = from; i < traffic.size(); i++) {
            if (traffic[i] == out)
                return static_cast<int>(i);
        }
        return -1;
    }
    int count(const Bytes &out) const
    {
        return static_cast<int>(std::count(traffic.begin(), traffic.end(), out));
    }
    // The register writes among `t`, in order (address, value).
    static std::vector<Bytes> writes(const std::vector<Bytes> &t)
    {
        std::vector<Bytes> w;
        for (const Bytes &b : t) {
            // Strobes have one byte, and reads or bursts have 0x80 or 0x40 set in the header. What
            // passes is a single write, including one to PATABLE at 0x3E.
            if (b.size() == 2 && !(b[0] & 0xC0))
                w.push_back(b);
        }
        return w;
    }
    // Writes that follow `first` in `t`.
    static std::vector<Bytes> writes_from(const std::vector<Bytes> &t, const Bytes &first, std::size_t n)
    {
        std::vector<Bytes> w = writes(t);
        // Starts at the first write equal to `first`. If it is missing the check fails but the
        // test goes on, with an empty list; near the end the list can be shorter than `n`.
        auto it = std::find(w.begin(), w.end(), first);
        EXPECT_NE(it, w.end());
        std::vector<Bytes> out;
        for (; it != w.end() && out.size() < n; ++it)
            out.push_back(*it);
        return out;
    }

    ProtoCmdFn cmds = nullptr;
    std::vector<Bytes> traffic;
    // What the command itself sent, kept apart from the callbacks' traffic for the tests that
    // check the chip's set-up.
    std::vector<Bytes> started_traffic;
    std::vector<Sent> air;
    static Cc2500Protocol *current;
};
Cc2500Protocol *Cc2500Protocol::current = nullptr;

void Cc2500Protocol::on_air(const RfPacket &p)
{
    current->air.push_back({p.time_us, p.channel, p.power, packet_bytes(p)});
}

// ---- Two-way FrSky ------------------------------------------------------------------

// The hop table: 30 apart modulo 235, entries 3, 23 and 47 one higher.
u8 frsky_hop(int i)
{
    if (i > 47)
        return 0;
    // Entry 3 is 90 + 1 = 91, entry 23 is 690 % 235 + 1 = 221, and entry 47 is 1410 % 235 + 1 = 1.
    // The comparison adds its true value as the one.
    return static_cast<u8>(i * 30 % 235 + (i == 3 || i == 23 || i == 47));
}

// Adds made-up receiver replies and steps by whole cycles. A reply is picked up by the callback
// that starts a cycle, so it must be queued after one receive window ends and before the next
// callback runs; after_window tracks that position.
class Frsky2Way : public Cc2500Protocol {
protected:
    u16 id() const { return static_cast<u16>(fixed_id_result(FRSKY_START, FIXED_ID)); }
    // A receiver reply as the FIFO holds it: `hub` after the length byte,
    // id, voltages 100 and 50, RSSI 90, the hub count and `seq`; the chip's
    // RSSI byte 0xC8 and LQI 40 with the CRC bit.
    Bytes reply(u8 seq, const Bytes &hub, u8 lqi = 0xA8) const
    {
        // The length byte counts what follows it up to the end of the hub data: two id bytes, two
        // voltages, RSSI, hub count and sequence make 7. The two status bytes the chip appends are
        // not counted, so an empty hub gives length 7 and 10 bytes in the FIFO.
        Bytes r{static_cast<u8>(hub.size() + 7), static_cast<u8>(id()), static_cast<u8>(id() >> 8), 100, 50, 90,
                static_cast<u8>(hub.size()), seq};
        r.insert(r.end(), hub.begin(), hub.end());
        r.push_back(0xC8);
        r.push_back(lqi);
        return r;
    }
    // Queues `r` (RXBYTES, then the FIFO) for the next cycle's start and
    // steps to it.
    void deliver(const Bytes &r, u8 rxbytes_flags = 0)
    {
        // The first queued byte answers the RXBYTES read and the rest answer the FIFO read. The
        // overflow flag shares that byte with the count.
        Bytes q{static_cast<u8>(r.size() | rxbytes_flags)};
        q.insert(q.end(), r.begin(), r.end());
        queue_replies(CC2500, q);
        run_to_cycle_start();
    }
    void deliver_all(const std::vector<Bytes> &replies)
    {
        for (const Bytes &r : replies)
            deliver(r);
    }
    // From just after a receive window: the callback that starts the next
    // cycle (and takes the reply), then on to the end of the next window
    // (the SRX step, whose delay is 9200).
    void run_to_cycle_start()
    {
        // Called elsewhere in the cycle, the queued reply would be used up by other reads of the
        // chip, so the position is checked first.
        EXPECT_TRUE(after_window);
        step();
        after_window = false;
        // A cycle has five callbacks. After the one that takes the reply, four more lead to the
        // delay of 9200, and the guard of 6 stops a module that does not get there.
        for (int guard = 0; guard < 6 && !after_window; guard++)
            after_window = step() == 9200;
    }
    // A real chip with an empty FIFO, up to the first receive window.
    void start_with_chip()
    {
        // A scripted register also makes the chip count as present. With no script at all the
        // module invents a receiver, whose values would mix with the replies under test.
        SPI_ReplyRegister(CC2500, CC2500_3B_RXBYTES & 0x3F, 0);
        start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
        for (int guard = 0; guard < 6 && !after_window; guard++)
            after_window = step() == 9200;
        // A failed ASSERT in a helper leaves the helper alone, and the calling test goes on after
        // it.
        ASSERT_TRUE(after_window);
    }
    static s32 value(int id) { return Telemetry.value[id]; }
    bool after_window = false;
};

TEST_F(Frsky2Way, BindSendsTenBindPacketsOnChannelZeroNinetyHundredMicrosecondsApartThenData)
{
    start(FRSKY2WAY_Cmds, PROTOCMD_BIND);
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu) << "a bind phase without time limit";
    const std::vector<u32> delays = run_packets(10);
    for (std::size_t i = 0; i < 10; i++) {
        // Ten packets spread the hop table in steps of five: packet 0 starts at entry 0, packet 1
        // at entry 5 and packet 9 at entry 45.
        const u8 k = static_cast<u8>(i % 10 * 5);
        Bytes expect{0x11, 0x03, 0x01, static_cast<u8>(id()), static_cast<u8>(id() >> 8), k};
        for (int j = 0; j < 5; j++)
            expect.push_back(frsky_hop(k + j));
        // Six leading bytes, five table entries and these seven make 18, one more than the length
        // byte 0x11, which does not count itself.
        expect.insert(expect.end(), {0, 0, 0, 0, 0, 0, 0x01});
        EXPECT_EQ(air[i].bytes, expect) << "bind packet " << i;
        EXPECT_EQ(air[i].channel, 0);
    }
    // Packet 9 carries entries 45...49: 175, 205, 1 (47 nudged), then 0.
    EXPECT_EQ(Bytes(air[9].bytes.begin() + 6, air[9].bytes.begin() + 11), (Bytes{175, 205, 1, 0, 0}));
    for (std::size_t i = 1; i < delays.size(); i++)
        EXPECT_EQ(delays[i], 9000u);
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "the tenth bind packet ends binding";
    // The data set-up follows: the receiver's address and AGCCTRL2 for data.
    EXPECT_GE(find({CC2500_09_ADDR, static_cast<u8>(id())}), 0);
    EXPECT_GE(find({CC2500_1B_AGCCTRL2, 0x03}), 0);
    // The count runs from the start, so this waits for one packet more, the first with data.
    run_packets(11);
    EXPECT_EQ(air[10].bytes[1], static_cast<u8>(id()));
    EXPECT_EQ(air[10].bytes[3], 0) << "hop counter from 0";
}

TEST_F(Frsky2Way, DataPacketsCarryTwelveBitChannelWordsAroundTwentyTwoFifty)
{
    Model.num_channels = 6;
    Model.proto_opts[0] = 1;  // telemetry off: sequence number 0
    const s32 values[8] = {-10000, 0, 10000, 5000, -5000, 123, 9000, 9000};
    std::copy(values, values + 8, Channels);
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    // Each group of four channels is packed as four low bytes and then two bytes of high nibbles,
    // the earlier channel in the low half. 1650 is 0x672 and 2250 is 0x8CA, which gives 0x72, 0xCA
    // and the shared 0x86. 123 becomes 2250 + 600 x 123 / 10000 = 2257.
    run_packets(1);
    // 1650 2250 2850 2550 | 1950 2257, then 2250 twice for the channels the
    // model does not have.
    EXPECT_EQ(air[0].bytes, (Bytes{0x11, static_cast<u8>(id()), static_cast<u8>(id() >> 8), 0, 0, 0x01, 0x72, 0xCA,
                                   0x22, 0xF6, 0x86, 0x9B, 0x9E, 0xD1, 0xCA, 0xCA, 0x87, 0x88}));
    EXPECT_EQ(air[0].power, CC2500_PowerByte(TXPOWER_10mW));
}

TEST_F(Frsky2Way, TheCycleIsThreePacketsAndAReceiveWindowOverThirtySixMilliseconds)
{
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    std::vector<u32> delays;
    // Ten callbacks are two cycles of 9000 + 9000 + 7500 + 1300 + 9200 = 36000 us; three callbacks
    // of each five send a packet.
    for (int i = 0; i < 10; i++)
        delays.push_back(step());
    // The first call came at the start delay; then the cycle, twice.
    EXPECT_EQ(std::vector<u32>(delays.begin(), delays.end()),
              (std::vector<u32>{9000, 9000, 7500, 1300, 9200, 9000, 9000, 7500, 1300, 9200}));
    ASSERT_EQ(air.size(), 6u);
    // Counter 3 went to the receive window, on channel 91.
    const u8 counters[] = {0, 1, 2, 4, 5, 6};
    for (std::size_t i = 0; i < 6; i++) {
        EXPECT_EQ(air[i].bytes[3], counters[i]);
        EXPECT_EQ(air[i].channel, frsky_hop(counters[i]));
    }
    EXPECT_GE(find({CC2500_0A_CHANNR, 91}), 0);
}

TEST_F(Frsky2Way, TheHopCounterRunsModuloOneHundredEightyEight)
{
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    // 47 cycles of four counter steps: 141 packets, then counter 0 again.
    run_packets(144);
    for (std::size_t i = 0; i < air.size(); i++) {
        // Three packets share four counter steps, the fourth being the receive window. Packet 140
        // has 46 x 4 + 2 = 186, the window takes 187, and packet 141 wraps from 188 to 0. The hop
        // table is walked modulo 47, so the data packets do not use entry 47.
        const int counter = static_cast<int>(i / 3 * 4 + i % 3) % 188;
        ASSERT_EQ(air[i].bytes[3], counter) << "packet " << i;
        ASSERT_EQ(air[i].channel, frsky_hop(counter % 47)) << "packet " << i;
    }
    EXPECT_EQ(air[141].bytes[3], 0);
}

TEST_F(Frsky2Way, ChipSetUpAddsTheCoarseCorrectionToTheWholeFrequencyWord)
{
    Model.proto_opts[1] = -5;    // Freq-Fine
    Model.proto_opts[2] = -100;  // Freq-Coarse: 0x5C7627 - 100 = 0x5C75C3
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    // The list starts at the first MCSM1 write with 0x0C and compares 12 writes in order. -5
    // appears in 0x0C as 0xFB, and -100 borrows from the middle byte: 0x7627 - 0x64 = 0x75C3.
    const std::vector<Bytes> w = writes_from(started_traffic, {CC2500_17_MCSM1, 0x0C}, 12);
    EXPECT_EQ(w, (std::vector<Bytes>{{0x17, 0x0C}, {0x18, 0x18}, {0x06, 0x19}, {0x07, 0x04}, {0x08, 0x05},
                                     {0x3E, 0xFF}, {0x0B, 0x08}, {0x0C, 0xFB}, {0x0D, 0x5C}, {0x0E, 0x75},
                                     {0x0F, 0xC3}, {0x10, 0xAA}}));
    // A change of the options is applied at the next cycle.
    Model.proto_opts[2] = 127;  // 0x5C7627 + 127 = 0x5C76A6
    // Six steps are one more than a cycle, so a cycle start, where the options are read again, is
    // certain to be among them.
    for (int i = 0; i < 6; i++)
        step();
    EXPECT_GE(find({CC2500_0F_FREQ0, 0xA6}), 0);
    EXPECT_GE(find({CC2500_0E_FREQ1, 0x76}), 0);
}

struct OptionCase {
    const char *name;
    // In the order telemetry, fine correction, coarse correction and voltage gain.
    s16 opts[4];
    s16 expect[4];
};

class Frsky2WayOptions : public Frsky2Way, public ::testing::WithParamInterface<OptionCase> {};

// Values past a limit move to the nearest end: 300 becomes 127, -300 becomes -127 and a gain of -3
// becomes 1. A gain of 0 counts as not set and becomes 100. The module writes the corrected values
// back into the model, which is where they are read here.
TEST_P(Frsky2WayOptions, AreNormalisedWhenTheModuleStarts)
{
    const OptionCase &c = GetParam();
    std::copy(c.opts, c.opts + 4, Model.proto_opts);
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    EXPECT_EQ((std::vector<s16>(Model.proto_opts, Model.proto_opts + 4)), (std::vector<s16>(c.expect, c.expect + 4)));
}

// The case name becomes part of the test's name, where the test library accepts letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Frsky2WayOptions,
    ::testing::Values(OptionCase{"unset", {0, 0, 0, 0}, {0, 0, 0, 100}},
                      OptionCase{"in_range", {1, -127, 127, 255}, {1, -127, 127, 255}},
                      OptionCase{"beyond", {7, 300, -300, 900}, {1, 127, -127, 255}},
                      OptionCase{"negative_gain", {0, 5, 5, -3}, {0, 5, 5, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Frsky2Way, AcceptedRepliesGiveTheReceiversValues)
{
    start_with_chip();
    // An empty hub part is a valid reply, so the fixed fields must be taken over without any hub
    // frame.
    deliver(reply(1, {}));
    EXPECT_EQ(value(TELEM_FRSKY_VOLT1), 520);  // 100 x 52 / 10
    EXPECT_EQ(value(TELEM_FRSKY_VOLT2), 660);  // 50 x AD2GAIN 100 x 132 / 1000
    EXPECT_EQ(value(TELEM_FRSKY_RSSI), 90);
    EXPECT_EQ(value(TELEM_FRSKY_LQI), 40);
    EXPECT_EQ(value(TELEM_FRSKY_LRSSI), -98);  // -56 / 2 - 70
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_RSSI));
}

struct RejectCase {
    const char *name;
    // An index into the reply, whose byte 0 is the length and bytes 1 and 2 the id. -2 clears the
    // CRC bit in the last byte instead.
    int byte;   // changed in the reply (-1: none)
    u8 value;
    int extra;  // bytes RXBYTES reports beyond the reply
    u8 rxbytes_flags;
};

class Frsky2WayRejects : public Frsky2Way, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(Frsky2WayRejects, ChangeNoValue)
{
    const RejectCase &c = GetParam();
    start_with_chip();
    // The reply carries a complete temperature frame as well, so one accepted by mistake would
    // show in the hub values and not just in voltage and RSSI.
    Bytes r = reply(1, {0x5E, 0x02, 25, 0, 0x5E});
    if (c.byte == -2)
        r.back() &= 0x7F;
    else if (c.byte >= 0)
        r[static_cast<std::size_t>(c.byte)] = c.value;
    // The length byte stays as it was, so RXBYTES and the reply's own length no longer agree. The
    // reply has 15 bytes: 2 more make 17, and 31 more make 46.
    for (int i = 0; i < c.extra; i++)
        r.push_back(0);
    deliver(r, c.rxbytes_flags);
    for (int id = 1; id < TELEM_FRSKY_LAST; id++)
        EXPECT_EQ(value(id), 0) << "value " << id;
    for (u32 w : Telemetry.updated)
        EXPECT_EQ(w, 0u);
    // An overflow or an oversized count can be refused on RXBYTES alone, so the flush strobe must
    // show in the traffic.
    if (c.rxbytes_flags || c.extra > 30) {
        EXPECT_GE(count({CC2500_SFRX}), 1) << "the FIFO is flushed";
        EXPECT_EQ(count({CC2500_3F_RXFIFO | CC2500_READ_BURST}), 0) << "and not read";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Frsky2WayRejects,
                         ::testing::Values(RejectCase{"other_id_low", 1, 0x00, 0, 0},
                                           RejectCase{"other_id_high", 2, 0x00, 0, 0},
                                           RejectCase{"no_crc_bit", -2, 0, 0, 0},
                                           RejectCase{"length_byte_short", 0, 0x04, 0, 0},
                                           RejectCase{"length_disagrees", -1, 0, 2, 0},
                                           RejectCase{"fifo_overflowed", -1, 0, 0, CC2500_RXBYTES_OVERFLOW},
                                           RejectCase{"longer_than_the_buffer", -1, 0, 31, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Frsky2Way, HubFramesAreUnescapedAndSplitAcrossReplies)
{
    start_with_chip();
    // 0x5D 0x3E is 0x5E inside a frame; the RPM frame is split over two
    // replies.
    deliver_all({reply(1, {0x5E, 0x02, 0x5D, 0x3E, 0x00, 0x5E, 0x03}), reply(2, {0xB8, 0x0B, 0x5E})});
    EXPECT_EQ(value(TELEM_FRSKY_TEMP1), 0x5E);
    // The low byte 0xB8 and the high byte 0x0B from the second reply join to 0x0BB8 = 3000, which
    // proves that the decoder keeps its half frame between replies.
    EXPECT_EQ(value(TELEM_FRSKY_RPM), 3000);
}

TEST_F(Frsky2Way, ALostReplyRestartsTheHubStream)
{
    start_with_chip();
    // Sequence 1, then 5 where 2 was due: the half frame is dropped.
    deliver_all({reply(1, {0x5E, 0x02, 25}), reply(5, {0x00, 0x5E, 0x03, 0x10, 0x00, 0x5E})});
    // The temperature lost its high byte with the restart. The leading 0x00 of reply 5 belongs to
    // no frame and is skipped up to the next 0x5E; the RPM frame after it gives 0x0010 = 16.
    EXPECT_EQ(value(TELEM_FRSKY_TEMP1), 0);
    EXPECT_EQ(value(TELEM_FRSKY_RPM), 16);
    // From 5 on, 6 is in sequence.
    deliver_all({reply(6, {0x5E, 0x02, 25}), reply(7, {0x00, 0x5E})});
    EXPECT_EQ(value(TELEM_FRSKY_TEMP1), 25);
}

struct HubCase {
    const char *name;
    std::vector<Bytes> hubs;  // one reply each
    int id;
    // The value as the telemetry store keeps it, already scaled. For a dropped frame it is 0, the
    // value before any reply.
    s32 expect;
    bool updated = true;  // false: the frames are dropped
};

class Frsky2WayHub : public Frsky2Way, public ::testing::WithParamInterface<HubCase> {};

TEST_P(Frsky2WayHub, DecodesEachValue)
{
    const HubCase &c = GetParam();
    start_with_chip();
    // Sequence numbers have to rise by one per reply, or the decoder would drop what it holds
    // between two parts of a case.
    u8 seq = 1;
    for (const Bytes &h : c.hubs)
        deliver(reply(seq++, h));
    // GPS values are kept in a structure of their own and not in the value array, so an id from
    // the latitude on is read from there.
    if (c.id >= TELEM_GPS_LAT) {
        const struct gps &g = Telemetry.gps;
        const s32 got = c.id == TELEM_GPS_LAT    ? g.latitude
                        : c.id == TELEM_GPS_LONG ? g.longitude
                        : c.id == TELEM_GPS_ALT  ? g.altitude
                        : c.id == TELEM_GPS_SPEED ? static_cast<s32>(g.velocity)
                                                   : static_cast<s32>(g.time);
        EXPECT_EQ(got, c.expect);
    } else {
        EXPECT_EQ(value(c.id), c.expect);
    }
    EXPECT_EQ(TELEMETRY_IsUpdated(c.id) != 0, c.updated);
}

// Frames: 0x5E, id, value low, value high, 0x5E.
Bytes hub(std::initializer_list<std::array<u8, 3>> frames)
{
    Bytes b;
    // Neighbouring frames share a delimiter: the 0x5E that opens one closes the one before, and a
    // single 0x5E ends the last. Nothing is escaped here, so a value must not contain 0x5D or
    // 0x5E.
    for (const auto &f : frames)
        b.insert(b.end(), {0x5E, f[0], f[1], f[2]});
    b.push_back(0x5E);
    return b;
}

// A cell word holds the cell's index in its top four bits and the voltage in the twelve below:
// 0x08 0x02 is index 0 with 0x802 = 2050, 0x27 0xDA is index 2 with 0x7DA = 2010, and their sum
// after scaling is 410 + 402 = 812. The altitude cases need two replies, as the first altitude
// sets the ground. GPS positions pack degrees and minutes in decimal: 0x140A = 5130 is 51 degrees
// 30 minutes. GPS altitude comes as metres and hundredths and is kept in millimetres.
INSTANTIATE_TEST_SUITE_P(
    Cases, Frsky2WayHub,
    ::testing::Values(
        HubCase{"temp1_signed", {hub({{0x02, 0xF6, 0xFF}})}, TELEM_FRSKY_TEMP1, -10},
        HubCase{"temp2", {hub({{0x05, 31, 0}})}, TELEM_FRSKY_TEMP2, 31},
        HubCase{"fuel", {hub({{0x04, 75, 0}})}, TELEM_FRSKY_FUEL, 75},
        HubCase{"vario_signed", {hub({{0x30, 0x9C, 0xFF}})}, TELEM_FRSKY_VARIO, -100},
        // 2050 / 5 and 2010 / 5; cell 2 (index 1) never came: not a zero minimum.
        HubCase{"min_of_received_cells", {hub({{0x06, 0x08, 0x02}, {0x06, 0x27, 0xDA}})}, TELEM_FRSKY_MIN_CELL, 402},
        HubCase{"all_cells", {hub({{0x06, 0x08, 0x02}, {0x06, 0x27, 0xDA}})}, TELEM_FRSKY_ALL_CELL, 812},
        HubCase{"cell_beyond_six_ignored", {hub({{0x06, 0x78, 0x02}})}, TELEM_FRSKY_CELL1, 0, false},
        // Ground at 0 m, then -10 m and 5 tenths: -1050 cm.
        HubCase{"negative_altitude_low_precision",
                {hub({{0x10, 0, 0}, {0x21, 0, 0}}), hub({{0x10, 0xF6, 0xFF}, {0x21, 5, 0}})},
                TELEM_FRSKY_ALTITUDE, -1050},
        HubCase{"altitude_high_precision",
                {hub({{0x10, 0, 0}, {0x21, 0, 0}}), hub({{0x10, 12, 0}, {0x21, 34, 0}})},
                TELEM_FRSKY_ALTITUDE, 1234},
        HubCase{"fraction_without_whole_part_ignored", {hub({{0x21, 34, 0}})}, TELEM_FRSKY_ALTITUDE, 0, false},
        HubCase{"volt3_low", {hub({{0x39, 0x56, 0x04}})}, TELEM_FRSKY_VOLT3, 11100},
        HubCase{"volt3_high", {hub({{0x39, 0xD0, 0x07}})}, TELEM_FRSKY_VOLT3, 0},
        // (12 x 21000 + 6 x 2100) / 110
        HubCase{"fas_voltage", {hub({{0x3A, 12, 0}, {0x3B, 6, 0}})}, TELEM_FRSKY_VOLTA, 2405},
        // 51 deg 30.1234' N: (30 + 51 x 60) x 60000 + 1234 x 6
        HubCase{"latitude", {hub({{0x13, 0x0A, 0x14}, {0x1B, 0xD2, 0x04}, {0x23, 'N', 0}})}, TELEM_GPS_LAT,
                185407404},
        // 90 deg 0.0001' N is past the pole: dropped.
        HubCase{"latitude_beyond_the_pole", {hub({{0x13, 0x28, 0x23}, {0x1B, 1, 0}, {0x23, 'N', 0}})}, TELEM_GPS_LAT,
                0, false},
        HubCase{"longitude_west", {hub({{0x12, 7, 0}, {0x1A, 0x88, 0x13}, {0x22, 'W', 0}})}, TELEM_GPS_LONG,
                -450000},
        HubCase{"gps_altitude", {hub({{0x01, 85, 0}, {0x09, 20, 0}})}, TELEM_GPS_ALT, 85200},
        // 12.50 knots; the largest whole part, which needs 64 bits; a whole
        // part is signed, and a speed below zero is stored as none.
        HubCase{"speed", {hub({{0x11, 12, 0}, {0x19, 50, 0}})}, TELEM_GPS_SPEED, 6430},
        HubCase{"speed_largest", {hub({{0x11, 0xFF, 0x7F}, {0x19, 99, 0}})}, TELEM_GPS_SPEED, 16857310},
        HubCase{"speed_whole_part_signed", {hub({{0x11, 0xFF, 0xFF}, {0x19, 99, 0}})}, TELEM_GPS_SPEED, 0},
        // 2026-12-20 21:30:15: day_month 0x0C14, year 26, hour_min 0x1E15.
        HubCase{"time", {hub({{0x15, 0x14, 0x0C}, {0x16, 26, 0}, {0x17, 0x15, 0x1E}, {0x18, 15, 0}})},
                TELEM_GPS_TIME, static_cast<s32>(26u << 26 | 12u << 22 | 20u << 17 | 21u << 12 | 30u << 6 | 15u)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Frsky2Way, DischargeSumsCurrentOverTime)
{
    start_with_chip();
    deliver(reply(1, hub({{0x28, 100, 0}})));
    EXPECT_EQ(value(TELEM_FRSKY_CURRENT), 100);
    EXPECT_EQ(value(TELEM_FRSKY_DISCHARGE), 0) << "the first sample starts the clock";
    // Read at the same point of the cycle as after the loop, so the difference equals the time
    // between the first and last sample: 40 cycles of 36 ms = 1440 ms, and 100 x 1440 / 36000 = 4.
    const u32 first = CLOCK_getms();
    for (int i = 0; i < 40; i++)
        deliver(reply(static_cast<u8>(2 + i), hub({{0x28, 100, 0}})));
    const u32 elapsed = CLOCK_getms() - first;
    EXPECT_EQ(value(TELEM_FRSKY_DISCHARGE), static_cast<s32>(100ull * elapsed / 36000));
    EXPECT_GT(value(TELEM_FRSKY_DISCHARGE), 0);
}

TEST_F(Frsky2Way, WithoutAReplyScriptAMadeUpReceiverAnswers)
{
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    // Makes sure that no reply script is active, since the invented receiver answers under that
    // condition.
    ASSERT_TRUE(PROTOSPI_ChipIsStub(CC2500));
    // Eight cycles of five callbacks, enough for the invented receiver to get all the values
    // checked below across.
    for (int i = 0; i < 5 * 8; i++)
        step();
    EXPECT_EQ(value(TELEM_FRSKY_TEMP1), 25);
    EXPECT_EQ(value(TELEM_FRSKY_RPM), 3000);
    EXPECT_EQ(value(TELEM_FRSKY_MIN_CELL), 402);
    EXPECT_EQ(value(TELEM_FRSKY_ALTITUDE), 0) << "its first altitude is the ground";
    EXPECT_EQ(Telemetry.gps.latitude, 185407404);
    EXPECT_EQ(value(TELEM_FRSKY_VOLTA), 1260);
    EXPECT_EQ(value(TELEM_FRSKY_VOLT3), 1110);
    EXPECT_EQ(value(TELEM_FRSKY_RSSI), 100);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_LQI));
    // With telemetry off, nothing is made up.
    TELEMETRY_Clear();
    Model.proto_opts[0] = 1;
    start(FRSKY2WAY_Cmds, PROTOCMD_INIT);
    for (int i = 0; i < 5 * 8; i++)
        step();
    EXPECT_EQ(value(TELEM_FRSKY_RSSI), 0);
}

TEST_F(Frsky2Way, AnswersItsCommands)
{
    // The command function answers every query with a pointer, which PROTO_Result() turns into a
    // number; the options query below uses the pointer as such. None of these queries needs the
    // module to be started.
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_FRSKY);
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    Model.proto_opts[0] = 1;
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_OFF);
    const char *const *opts = static_cast<const char *const *>(FRSKY2WAY_Cmds(PROTOCMD_GETOPTIONS));
    ASSERT_EQ(PROTOCOL_OptionCount(opts), 4);
    ProtoOption o{};
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 3, &o));
    EXPECT_STREQ(o.name, "AD2GAIN");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.start, 1);
    EXPECT_EQ(o.end, 255);
    EXPECT_EQ(PROTO_Result(FRSKY2WAY_Cmds(PROTOCMD_CURRENT_ID)), id());
}

// ---- The id of every module -------------------------------------------------------

struct IdCase {
    const char *name;
    ProtoCmdFn cmds;
};

class Cc2500Ids : public Cc2500Protocol, public ::testing::WithParamInterface<IdCase> {
protected:
    long id_with_txid(u32 txid)
    {
        Transmitter.txid = txid;
        start(GetParam().cmds, PROTOCMD_INIT);
        return PROTO_Result(GetParam().cmds(PROTOCMD_CURRENT_ID));
    }
};

TEST_P(Cc2500Ids, AFixedIdAloneGivesTheRadioIdAndADerivedOneFollowsTheTransmitter)
{
    const long a = id_with_txid(0);
    const long b = id_with_txid(0x1234567);
    EXPECT_EQ(a, b) << "one receiver stays bound to the model on any transmitter";
    // 0 stands for no fixed id, so from here on the id has to come from the transmitter's own.
    Model.fixed_id = 0;
    const long c = id_with_txid(0);
    const long d = id_with_txid(0x1234567);
    EXPECT_NE(c, d);
    EXPECT_NE(a, c);
    // Even a transmitter id of 0 must not lead to a radio id of 0.
    EXPECT_NE(c, 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, Cc2500Ids,
                         ::testing::Values(IdCase{"Frsky", FRSKY2WAY_Cmds}, IdCase{"FrskyV8", FRSKY1WAY_Cmds},
                                           IdCase{"Skyartec", SKYARTEC_Cmds}, IdCase{"SFHSS", SFHSS_Cmds},
                                           IdCase{"Corona", Corona_Cmds}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- One-way FrSky (V8) ----------------------------------------------------------

class Frsky1Way : public Cc2500Protocol {
protected:
    u16 id() const { return static_cast<u16>(fixed_id_result(FRSKY_START, FIXED_ID) & 0x7FFF); }
    u8 id_crc() const
    {
        // The id goes into the checksum high byte first, although the packets carry it low byte
        // first. The result is the start value for the checksum of each data packet.
        const u8 b[2] = {static_cast<u8>(id() >> 8), static_cast<u8>(id())};
        return crc8_le(0x6B, b, 2);
    }
};

TEST_F(Frsky1Way, BindSendsTwoHundredBindPacketsThenEndsBindingByItself)
{
    // The module prints its id and the id's checksum when it starts, so the start itself has to
    // run inside the capture.
    const std::string console = capture_console([&] { start(FRSKY1WAY_Cmds, PROTOCMD_BIND); });
    char line[32];
    snprintf(line, sizeof line, "%04x - %02x\n", id(), id_crc());
    EXPECT_EQ(console, line);
    EXPECT_EQ(PROTO_Result(FRSKY1WAY_Cmds(PROTOCMD_CURRENT_ID)), id()) << "the 15-bit id of the two-way module";
    EXPECT_EQ(id(), static_cast<u16>(fixed_id_result(FRSKY_START, FIXED_ID)) & 0x7FFF);
    const std::vector<u32> delays = run_packets(200);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    for (std::size_t i = 0; i < air.size(); i++) {
        const u8 k = static_cast<u8>(i % 10 * 5);
        Bytes expect{14, 0x03, 0x01, static_cast<u8>(id()), static_cast<u8>(id() >> 8), k};
        // The channels are listed directly, five apart from 6: entry n is 5n + 6. The last one,
        // entry 49, is 251 and still fits a byte.
        for (int j = 0; j < 5; j++)
            expect.push_back(static_cast<u8>(5 * k + 6 + 5 * j));
        expect.insert(expect.end(), {0, 0, 0});
        // Bind packets use the constant start value 0x93, as a receiver that is not bound yet
        // cannot know the id's checksum. Data packets start from that checksum.
        expect.push_back(crc8(0x93, expect.data(), 14));
        ASSERT_EQ(air[i].bytes, expect) << "bind packet " << i;
        ASSERT_EQ(air[i].channel, 0);
    }
    for (std::size_t i = 1; i < delays.size(); i++)
        EXPECT_EQ(delays[i], 53460u);
    run_packets(201);
    EXPECT_EQ(air[200].bytes[5], 0x0F) << "data after the bind packets";
}

TEST_F(Frsky1Way, DataFollowsTheSeedSequenceInCyclesOfFiveGroups)
{
    Model.num_channels = 7;
    const s32 values[8] = {-10000, 0, 10000, 5000, -5000, 1, 10000, 10000};
    std::copy(values, values + 8, Channels);
    start(FRSKY1WAY_Cmds, PROTOCMD_INIT);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    const std::vector<u32> delays = run_packets(7);
    for (std::size_t i = 1; i < delays.size(); i++)
        EXPECT_EQ(delays[i], 9006u);
    u32 seed = 1;
    // 0x0F marks channels 1-4 and 0xF0 channels 5-8. The fifth packet of a cycle is 0x00, after
    // which the pattern begins again.
    const u8 groups[] = {0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x0F, 0xF0};
    for (std::size_t i = 0; i < air.size(); i++) {
        // The sequence starts 170, 28900, 674. The product is taken in full before the remainder:
        // 28900 x 170 = 4913000, and 4913000 % 30323 = 674.
        seed = seed * 170 % 30323;
        const Bytes &p = air[i].bytes;
        ASSERT_EQ(p.size(), 15u);
        EXPECT_EQ(p[3] | p[4] << 8, static_cast<int>(seed)) << "packet " << i;
        // The low byte of the seed picks one of 50 channels: 170 % 50 = 20, and 20 x 5 + 6 gives
        // channel 106.
        EXPECT_EQ(air[i].channel, (seed & 0xFF) % 50 * 5 + 6) << "packet " << i;
        EXPECT_EQ(p[5], groups[i]);
        EXPECT_EQ(p[14], crc8(id_crc(), p.data(), 14));
    }
    EXPECT_EQ(air[0].bytes[3] | air[0].bytes[4] << 8, 170);
    EXPECT_EQ(air[2].bytes[3] | air[2].bytes[4] << 8, 674) << "28900 x 170 needs 24 bits";
    // Channels 1-4: 1650 2250 2850 2550; 5-8: 1950 2250 2850, then 0x08CA
    // for the channel the model does not have.
    EXPECT_EQ(Bytes(air[0].bytes.begin() + 6, air[0].bytes.begin() + 14),
              (Bytes{0x72, 0x06, 0xCA, 0x08, 0x22, 0x0B, 0xF6, 0x09}));
    EXPECT_EQ(Bytes(air[1].bytes.begin() + 6, air[1].bytes.begin() + 14),
              (Bytes{0x9E, 0x07, 0xCA, 0x08, 0x22, 0x0B, 0xCA, 0x08}));
}

TEST_F(Frsky1Way, PowerIsReappliedOncePerCycle)
{
    start(FRSKY1WAY_Cmds, PROTOCMD_INIT);
    // Changed after the start, so the first four packets keep the old power and the fifth, the
    // last of the cycle, is the first with the new one.
    Model.tx_power = TXPOWER_150mW;
    run_packets(5);
    EXPECT_EQ(count({CC2500_3E_PATABLE, CC2500_PowerByte(TXPOWER_150mW)}), 1);
    EXPECT_EQ(air[3].power, CC2500_PowerByte(TXPOWER_10mW));
    EXPECT_EQ(air[4].power, CC2500_PowerByte(TXPOWER_150mW));
}

struct CoarseCase {
    s16 coarse;
    u8 freq1;
    u8 freq0;
};

class Frsky1WayCoarse : public Frsky1Way, public ::testing::WithParamInterface<CoarseCase> {};

TEST_P(Frsky1WayCoarse, CarriesIntoFreq1)
{
    Model.proto_opts[1] = GetParam().coarse;
    start(FRSKY1WAY_Cmds, PROTOCMD_INIT);
    // The base word ends in 0x9D, so +99 gives 0x100 and raises FREQ1 from 0x58 to 0x59, and +127
    // gives 0x11C. -127 stays within the byte: 0x9D - 0x7F = 0x1E.
    EXPECT_EQ(writes_from(started_traffic, {CC2500_0D_FREQ2, 0x5C}, 3),
              (std::vector<Bytes>{{0x0D, 0x5C}, {0x0E, GetParam().freq1}, {0x0F, GetParam().freq0}}));
}

// 0x5C589D: FREQ0 = the correction less 99.
INSTANTIATE_TEST_SUITE_P(Cases, Frsky1WayCoarse,
                         ::testing::Values(CoarseCase{0, 0x58, 0x9D}, CoarseCase{99, 0x59, 0x00},
                                           CoarseCase{127, 0x59, 0x1C}, CoarseCase{-127, 0x58, 0x1E}));

// ---- Skyartec ----------------------------------------------------------------------

class Skyartec : public Cc2500Protocol {
protected:
    static u32 expected_id(u32 f)
    {
        // The fixed id goes into both halves of the word before the XOR; the sum wraps at 32 bits.
        u32 id = SKYARTEC_START ^ (f + (f << 16));
        for (int n = 3; n >= 0; n--) {
            // A byte that came out as zero takes the start value's byte instead. Folding the top
            // byte comes afterwards, so that one byte can still end up as 0.
            if (!(id & 0xFFu << (8 * n)))
                id |= (SKYARTEC_START >> (8 * n)) & 0xFF;
        }
        // The top byte is the data channel, and the remainder keeps it between 0 and 250: 251
        // becomes 0, while 178 stays as it is.
        return (id & 0xFFFFFF) | ((id >> 24) % 251) << 24;
    }
};

TEST_F(Skyartec, EveryStartSendsBindPacketsAmongTheDataPackets)
{
    EXPECT_EQ(PROTO_Result(SKYARTEC_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    const s32 values[7] = {0, -10000, 10000, 5000, -20000, 0, 0};
    std::copy(values, values + 7, Channels);
    Model.num_channels = 5;
    start(SKYARTEC_Cmds, PROTOCMD_INIT);
    const u32 id = expected_id(FIXED_ID);
    ASSERT_EQ(PROTO_Result(SKYARTEC_Cmds(PROTOCMD_CURRENT_ID)), static_cast<long>(id));
    std::vector<u32> delays;
    // Two rounds of 12 ticks with a packet on every other one: packets 0 and 6 are the bind
    // packets, and 1 to 5 carry data.
    for (int i = 0; i < 24; i++)
        delays.push_back(step());
    for (u32 d : delays)
        EXPECT_EQ(d, 3000u);
    // Per 12 ticks: one bind packet and five data packets.
    ASSERT_EQ(air.size(), 12u);
    const u8 b[4] = {static_cast<u8>(id >> 24), static_cast<u8>(id >> 16), static_cast<u8>(id >> 8),
                     static_cast<u8>(id)};
    Bytes bind{11, 0x7D, 0x01, 0x01, b[0], b[1], b[2], b[3], 0, 0, b[1]};
    u8 x = 0;
    // The last byte is the XOR of bytes 3 to 10, that is, all after the length and the two address
    // bytes.
    for (int i = 3; i <= 10; i++)
        x ^= bind[static_cast<std::size_t>(i)];
    bind.push_back(x);
    EXPECT_EQ(air[0].bytes, bind);
    EXPECT_EQ(air[0].channel, 0x7D);
    EXPECT_EQ(air[6].bytes, bind);
    // 640, 0, 1280, 960, 0 (below -100 %), then 640 twice for the channels
    // the model does not have.
    Bytes data{19, b[1], 0x01, 0x02, 0x80, 0x00, 0x00, 0x05, 0x00, 0x03, 0xC0, 0x00, 0x00, 0x02, 0x80, 0x02, 0x80};
    u8 x17 = 0, x18 = 0, sum = 0;
    for (int i = 3; i <= 16; i++)
        x17 ^= data[static_cast<std::size_t>(i)];
    // The three check bytes cover different ranges: the first XOR takes all seven channels (bytes
    // 3 to 16), the second takes six (bytes 3 to 14), and the sum adds the high bytes of these six
    // (3, 5, 7 and so on to 13).
    for (int i = 3; i <= 14; i++)
        x18 ^= data[static_cast<std::size_t>(i)];
    for (int i = 3; i <= 13; i += 2)
        sum = static_cast<u8>(sum + data[static_cast<std::size_t>(i)]);
    data.insert(data.end(), {x17, x18, sum});
    for (int i = 1; i < 6; i++) {
        EXPECT_EQ(air[static_cast<std::size_t>(i)].bytes, data) << "packet " << i;
        EXPECT_EQ(air[static_cast<std::size_t>(i)].channel, b[0]) << "the id's top byte is the channel";
    }
    // The data link: SYNC1, SYNC0, ADDR from the id.
    EXPECT_GE(find({CC2500_04_SYNC1, b[3]}), 0);
    EXPECT_GE(find({CC2500_05_SYNC0, b[2]}), 0);
    EXPECT_GE(find({CC2500_09_ADDR, b[1]}), 0);
    EXPECT_EQ(count({CC2500_3E_PATABLE, CC2500_PowerByte(TXPOWER_10mW)}), 2) << "power on tick 11";
    EXPECT_EQ(count({CC2500_SIDLE}), 12) << "on the odd ticks";
}

TEST_F(Skyartec, ATopByteBeyondTheBandIsFoldedIntoIt)
{
    // 0xB2 ^ 0x49 = 0xFB: channel 251, past the last one (250).
    Model.fixed_id = 0x4900;
    start(SKYARTEC_Cmds, PROTOCMD_INIT);
    EXPECT_EQ(PROTO_Result(SKYARTEC_Cmds(PROTOCMD_CURRENT_ID)) >> 24, 0);
    // Packet 0 is a bind packet on channel 0x7D, so the first packet on the data channel is number
    // 1.
    run_packets(2);
    EXPECT_EQ(air[1].channel, 0);
}

TEST_F(Skyartec, SaysDoneBindingWhenTheBindPacketsAreUsedUp)
{
    start(SKYARTEC_Cmds, PROTOCMD_BIND);
    // 10000 bind packets, one per 12 ticks.
    const std::string console = capture_console([&] { run_quietly(12 * 9999); });
    EXPECT_EQ(console, "");
    // The 10000th bind packet goes out in this single step, which is recorded again and so becomes
    // packet 0 below. The next 12 ticks add six packets, the last in the slot a bind packet would
    // have had.
    EXPECT_EQ(capture_console([&] { step(); }), "Done binding\n");
    for (int i = 0; i < 12; i++)
        step();
    ASSERT_EQ(air.size(), 7u);
    EXPECT_EQ(air[0].channel, 0x7D);
    for (std::size_t i = 1; i < air.size(); i++)
        EXPECT_EQ(air[i].bytes[0], 19) << "data only";
}

// ---- S-FHSS ------------------------------------------------------------------------

class Sfhss : public Cc2500Protocol {
protected:
    // Calibration results 3i, 3i + 1, 3i + 2 for channel index i.
    void script_calibration()
    {
        Bytes cal;
        // Three results for each of the 30 channels. Each value tells which channel and which of
        // the three registers it was read for, so a mix-up shows in the write-back.
        for (int i = 0; i < 90; i++)
            cal.push_back(static_cast<u8>(i));
        queue_replies(CC2500, cal);
    }
    // 30 calibration steps, then the first packet.
    void calibrate()
    {
        // The steps ask for 2000 us each and send no packet, so the step after them is the first
        // of a frame.
        for (int i = 0; i < 30; i++)
            EXPECT_EQ(step(), 2000u);
    }
    struct Decoded {
        u8 chan;
        u32 c[4];
        u8 code;
        u8 flags;
    };
    static Decoded decode(const Bytes &p)
    {
        // Bytes 5 to 12 are one string of 64 bits, highest first: a 5-bit channel index, four
        // 12-bit values, a 5-bit hop code and 6 flag bits. The first value thus takes three bits
        // of byte 5, all of byte 6 and the top bit of byte 7.
        Decoded d{};
        d.chan = p[5] >> 3;
        d.c[0] = (p[5] & 7u) << 9 | p[6] << 1 | p[7] >> 7;
        d.c[1] = (p[7] & 0x7Fu) << 5 | p[8] >> 3;
        d.c[2] = (p[8] & 7u) << 9 | p[9] << 1 | p[10] >> 7;
        d.c[3] = (p[10] & 0x7Fu) << 5 | p[11] >> 3;
        d.code = static_cast<u8>((p[11] & 7) << 2 | p[12] >> 6);
        d.flags = p[12] & 0x3F;
        return d;
    }
    static u8 next_index(u8 chan, u8 code)
    {
        // Adds code + 2 modulo 31 and steps over 30, which is no channel index. With code 3, index
        // 10 goes to 15 and 27 goes to 32 - 31 = 1; 25 would land on 30, so the step is taken
        // twice and gives 35 - 31 = 4.
        int n = chan + code + 2;
        if (n >= 30) {
            if (n == 30)
                n += code + 2;
            n -= 31;
        }
        return static_cast<u8>(n);
    }
};

TEST_F(Sfhss, CalibratesThirtyChannelsAndWritesTheResultsBackAtEachChannelChange)
{
    script_calibration();
    start(SFHSS_Cmds, PROTOCMD_INIT);
    EXPECT_EQ(PROTO_Result(SFHSS_Cmds(PROTOCMD_CHECK_AUTOBIND)), 1);
    // Registers 0x00...0x26 in turn.
    const std::vector<Bytes> w = writes_from(started_traffic, {0x00, 0x2F}, 39);
    ASSERT_EQ(w.size(), 39u);
    for (std::size_t i = 0; i < w.size(); i++)
        EXPECT_EQ(w[i][0], i);
    EXPECT_EQ(w[15], (Bytes{0x0F, 0xC4}));
    u64 at = 0;
    ASSERT_TRUE(CLOCK_NextProtocolDeadline(&at));
    // The first calibration step is due 10 ms after the start, before the 2 ms steps begin.
    EXPECT_EQ(at - HEADLESS_NowUs(), 10000u);
    calibrate();
    for (int i = 0; i < 30; i++) {
        const int chan = find({CC2500_0A_CHANNR, static_cast<u8>(i * 6 + 16)});
        ASSERT_GE(chan, 0) << "index " << i;
        // The calibration strobe must come straight after the channel write, or it would tune the
        // channel set before.
        EXPECT_EQ(traffic[static_cast<std::size_t>(chan) + 1], (Bytes{CC2500_SCAL}));
    }
    EXPECT_EQ(SPI_ReplyQueued(CC2500), 3) << "the last channel is read at the next call";
    // Removes the calibration's traffic, so that the write-back searched for below must belong to
    // the first packet.
    traffic.clear();
    run_packets(1);
    EXPECT_EQ(SPI_ReplyQueued(CC2500), 0);
    const Decoded d = decode(air[0].bytes);
    EXPECT_EQ(air[0].channel, d.chan * 6 + 16);
    const u8 i = d.chan;
    // The three results go back in one burst from FSCAL3 on. Index 0 expects 0, 1, 2 and index 5
    // would expect 15, 16, 17.
    EXPECT_GE(find({CC2500_23_FSCAL3 | CC2500_WRITE_BURST, static_cast<u8>(3 * i), static_cast<u8>(3 * i + 1),
                    static_cast<u8>(3 * i + 2)}),
              0);
}

TEST_F(Sfhss, TheCorrectionsApplyFromTheCalibrationAndCarryIntoFreq1)
{
    Model.proto_opts[0] = -3;   // Freq-Fine
    Model.proto_opts[1] = 100;  // Freq-Coarse: 0x5C4EC4 + 100 = 0x5C4F28
    script_calibration();
    start(SFHSS_Cmds, PROTOCMD_INIT);
    // -3 appears in FSCTRL0 as 0xFD. The coarse sum passes the byte: 0xC4 + 0x64 = 0x128, so FREQ1
    // rises from 0x4E to 0x4F.
    const std::vector<Bytes> w = writes_from(started_traffic, {CC2500_0C_FSCTRL0, 0xFD}, 4);
    EXPECT_EQ(w, (std::vector<Bytes>{{0x0C, 0xFD}, {0x0D, 0x5C}, {0x0E, 0x4F}, {0x0F, 0x28}}));
    calibrate();
    // A change is applied at the end of the frame.
    Model.proto_opts[1] = -127;  // 0x5C4EC4 - 127 = 0x5C4E45
    // Three callbacks make one frame, whose last one changes the channel and picks up the new
    // options.
    for (int i = 0; i < 3; i++)
        step();
    EXPECT_GE(find({CC2500_0E_FREQ1, 0x4E}), 0);
    EXPECT_GE(find({CC2500_0F_FREQ0, 0x45}), 0);
}

TEST_F(Sfhss, AFrameIsTwoPacketsAndAHopInSixPointEightMilliseconds)
{
    script_calibration();
    start(SFHSS_Cmds, PROTOCMD_INIT);
    calibrate();
    std::vector<u32> delays;
    for (int i = 0; i < 30; i++)
        delays.push_back(step());
    // 1630 + 2020 + 3150 = 6800 us per frame; 30 callbacks are ten frames and twenty packets.
    for (std::size_t i = 0; i < delays.size(); i++)
        EXPECT_EQ(delays[i], (std::vector<u32>{1630, 2020, 3150})[i % 3]);
    ASSERT_EQ(air.size(), 20u);
    const u8 code = decode(air[0].bytes).code;
    EXPECT_LT(code, 28);
    u8 chan = 0;
    for (std::size_t i = 0; i < air.size(); i++) {
        const Decoded d = decode(air[i].bytes);
        EXPECT_EQ(d.chan, chan) << "packet " << i;
        EXPECT_EQ(d.code, code);
        EXPECT_EQ(d.flags & 1, static_cast<int>(i % 2)) << "second packet of the frame";
        EXPECT_EQ(Bytes(air[i].bytes.begin(), air[i].bytes.begin() + 5),
                  (Bytes{0x81, air[0].bytes[1], air[0].bytes[2], 0, 0}));
        // Both packets of a frame share a channel, so the expected index moves on after each
        // second one. The hop code stays the same throughout.
        if (i % 2)
            chan = next_index(chan, code);
    }
}

TEST_F(Sfhss, ValuesAreInvertedAroundFifteenTwentyAndLimited)
{
    // 100 % moves a value by 410 against its sign: 10000 gives 1520 - 410 = 1110 and 5000 gives
    // 1315. 20000 would give 700 but stops at 905, and -20000 stops at 2135, both 615 from the
    // centre.
    const s32 values[8] = {10000, -10000, 0, 20000, -20000, 5000, 0, 0};
    std::copy(values, values + 8, Channels);
    Model.num_channels = 6;
    script_calibration();
    start(SFHSS_Cmds, PROTOCMD_INIT);
    calibrate();
    run_packets(2);
    const Decoded a = decode(air[0].bytes);
    const Decoded b = decode(air[1].bytes);
    EXPECT_EQ(a.flags, 0x02);
    EXPECT_EQ((std::vector<u32>(a.c, a.c + 4)), (std::vector<u32>{1110, 1930, 1520, 905}));
    EXPECT_EQ(b.flags, 0x0B) << "second packet, counter 1: channels 5-8";
    // 2135 (limited), 1315, then 1520 for the channels the model does not have.
    EXPECT_EQ((std::vector<u32>(b.c, b.c + 4)), (std::vector<u32>{2135, 1315, 1520, 1520}));
}

TEST_F(Sfhss, TheLastFourCountsOfTheCounterCarryFailsafeValues)
{
    Model.num_channels = 8;
    // Two channels get a failsafe value, one in each packet of a frame, so that both packet types
    // show a set value beside unset ones.
    Model.limits[0].flags |= CH_FAILSAFE_EN;
    Model.limits[0].failsafe = 50;
    Model.limits[5].flags |= CH_FAILSAFE_EN;
    Model.limits[5].failsafe = -100;
    script_calibration();
    start(SFHSS_Cmds, PROTOCMD_INIT);
    calibrate();
    // Counter 0x3FC comes with the second packet of frame 1020.
    run_quietly(3 * 1019);
    run_packets(10);
    std::vector<u8> flags;
    for (const auto &p : air)
        flags.push_back(decode(p.bytes).flags);
    // counter: 3FB 3FC | 3FC 3FD | 3FD 3FE | 3FE 3FF | 3FF 000; failsafe
    // packets where the counter's bit 0 is the flags' bit 0.
    EXPECT_EQ(flags, (std::vector<u8>{0x0A, 0x01, 0x04, 0x0D, 0x08, 0x01, 0x04, 0x0D, 0x08, 0x03}));
    // Failsafe packet of channels 1-4: 3072 - 50 x 4096 / 1000 = 2868; 1024
    // for channels without a failsafe value; bit 11 of the third value.
    const Decoded low = decode(air[2].bytes);
    EXPECT_EQ((std::vector<u32>(low.c, low.c + 4)), (std::vector<u32>{2868, 1024, 1024 | 0x800, 1024}));
    // 3072 + 100 x 4096 / 1000 for channel 6.
    const Decoded high = decode(air[3].bytes);
    EXPECT_EQ((std::vector<u32>(high.c, high.c + 4)), (std::vector<u32>{1024, 3481, 1024, 1024}));
    const Decoded normal = decode(air[4].bytes);
    EXPECT_EQ(normal.c[0], 1520u);
}

TEST_F(Sfhss, TheIdHasNoRunLongerThanSevenEqualBits)
{
    for (u32 f : {1u, 2u, 77u, 123456u, 999999u, 65535u, 4096u}) {
        Model.fixed_id = f;
        const u32 id = static_cast<u32>(PROTO_Result(SFHSS_Cmds(PROTOCMD_CURRENT_ID)));
        // Counts equal neighbours from bit 15 down. An id such as 0x00FF would reach a run of 8
        // and fail.
        int run = 1;
        for (int bit = 14; bit >= 0; bit--) {
            run = ((id >> bit) & 1) == ((id >> (bit + 1)) & 1) ? run + 1 : 1;
            EXPECT_LE(run, 7) << "fixed id " << f << " gives " << std::hex << id;
        }
    }
}

// ---- Corona ------------------------------------------------------------------------

class Corona : public Cc2500Protocol {
protected:
    // The first option selects the format: 0 is V1, 1 is V2 and 2 is FDV3. It has to be set before
    // start(), which sets the chip up for that format.
    void set_format(int f) { Model.proto_opts[0] = static_cast<s16>(f); }
    Bytes id_bytes() const
    {
        // Low byte first, the order in which the id stands in the packets.
        const u32 id = static_cast<u32>(PROTO_Result(Corona_Cmds(PROTOCMD_CURRENT_ID)));
        return {static_cast<u8>(id), static_cast<u8>(id >> 8), static_cast<u8>(id >> 16), static_cast<u8>(id >> 24)};
    }
};

TEST_F(Corona, V1HopsOverThreeChannelsOneInEachThirdOfTheBand)
{
    const s32 values[8] = {-10000, 0, 10000, 5000, -5000, 1, 10000, 10000};
    std::copy(values, values + 8, Channels);
    Model.num_channels = 7;
    start(Corona_Cmds, PROTOCMD_INIT);
    const std::vector<u32> delays = run_packets(7);
    EXPECT_EQ(std::vector<u32>(delays.begin(), delays.begin() + 3), (std::vector<u32>{3491, 3491, 11020}));
    EXPECT_EQ(delays[0] + delays[1] + delays[2], 18002u);
    const Bytes id = id_bytes();
    EXPECT_EQ(id[1], 0xFE);
    EXPECT_EQ(id[0] & 1, id[3] & 1);
    EXPECT_NE(id[2] & 1, id[3] & 1);
    // Hopping channel n lies in the band n XOR (id byte 3 & 3): 2...40,
    // 42...80, 82...120 or 122...160.
    for (int n = 0; n < 3; n++) {
        // Each band is 40 channels wide, counted from 2. With 1 in the low two bits of id byte 3,
        // hops 0, 1 and 2 use bands 1, 0 and 3, so two hops cannot share a band.
        const int c = air[static_cast<std::size_t>(n)].channel - 2;
        EXPECT_EQ(c / 40, n ^ (id[3] & 3)) << "hop " << n;
        EXPECT_LE(c % 40, 38);
        EXPECT_EQ(air[static_cast<std::size_t>(n + 3)].channel, air[static_cast<std::size_t>(n)].channel);
    }
    // 1000 1500 2000 1750 | 1250 1500 2000, then 1500 for channel 8.
    Bytes expect{16, 0xE8, 0xDC, 0xD0, 0xD6, 0xE2, 0xDC, 0xD0, 0xDC, 0x53, 0x67, 0x54, 0x57};
    // Before the id come eight low bytes and four bytes of high nibbles, the odd-numbered channel
    // in the low half: 1000 = 0x3E8 and 1500 = 0x5DC give 0xE8, 0xDC and the shared 0x53.
    expect.insert(expect.end(), id.begin(), id.end());
    EXPECT_EQ(air[0].bytes, expect) << "the length byte and the 16 bytes it counts";
    EXPECT_EQ(air[0].power, CC2500_PowerByte(TXPOWER_10mW)) << "the first data packet sets the power";
}

TEST_F(Corona, Fdv3SendsAnIdPacketOfNineBytesOnItsFourthChannel)
{
    set_format(2);
    start(Corona_Cmds, PROTOCMD_INIT);
    const std::vector<u32> delays = run_packets(9);
    EXPECT_EQ(std::vector<u32>(delays.begin(), delays.begin() + 4), (std::vector<u32>{4000, 4000, 6000, 8000}));
    const Bytes id = id_bytes();
    EXPECT_EQ(id[1], 0xFA);
    const Sent &p = air[3];
    ASSERT_EQ(p.bytes.size(), 9u);
    EXPECT_EQ(p.bytes[0], 8) << "the length byte counts all eight bytes after it";
    EXPECT_EQ(Bytes(p.bytes.begin() + 1, p.bytes.begin() + 5), id);
    // The id packet tells the receiver the three data channels, so these bytes must match the
    // channels the packets before it were really sent on.
    EXPECT_EQ(p.bytes[5], air[0].channel);
    EXPECT_EQ(p.bytes[6], air[1].channel);
    EXPECT_EQ(p.bytes[7], air[2].channel);
    EXPECT_EQ(p.bytes[8], 0);
    EXPECT_EQ(p.channel, id[3]) << "the fourth hopping channel, which FDV3 makes id byte 3";
    // Four different values are needed; a set drops duplicates, so two equal channels would leave
    // it smaller.
    EXPECT_EQ(std::set<u8>({air[0].channel, air[1].channel, air[2].channel, p.channel}).size(), 4u);
    EXPECT_EQ(air[7].bytes[0], 8);
}

struct CoronaBindCase {
    const char *name;
    int format;
    int packets;
    // What the module announces as binding time, near the real length: V1 takes 700 x 3689 + 700 x
    // 3438 us, about 4989 ms, and FDV3 takes 2000 x 5 ms.
    u32 announced_ms;
    u32 delay_odd;  // after packets sent at an odd count left
    u32 delay_even;
};

class CoronaBind : public Corona, public ::testing::WithParamInterface<CoronaBindCase> {};

TEST_P(CoronaBind, SendsItsBindPacketsThenData)
{
    const CoronaBindCase &c = GetParam();
    set_format(c.format);
    start(Corona_Cmds, PROTOCMD_BIND);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    EXPECT_LE(PROTOCOL_Binding(), c.announced_ms);
    // A little of the announced time may have passed by the check, so up to 10 ms less is
    // accepted.
    EXPECT_GT(PROTOCOL_Binding(), c.announced_ms - 10);
    const std::vector<u32> delays = run_packets(static_cast<std::size_t>(c.packets));
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    const Bytes id = id_bytes();
    for (std::size_t i = 0; i < air.size(); i++) {
        // Counts the packets left, this one included. V1 starts with 1400, an even count, so its
        // first packet is the short one and the id packet comes second.
        const bool odd = (c.packets - i) % 2;
        const Bytes &p = air[i].bytes;
        if (c.format == 0 && !odd) {
            EXPECT_EQ(p.size(), 4u);
            EXPECT_EQ(p[0], 3);
        } else {
            EXPECT_EQ(p, cat({4}, id)) << "packet " << i;
        }
        EXPECT_EQ(air[i].channel, 0);
        EXPECT_EQ(delays[i], odd ? c.delay_odd : c.delay_even) << "after packet " << i;
    }
    // One packet more shows that data follows by itself. In V2 it follows at once, without the
    // channel announcements that a plain start sends first.
    run_packets(static_cast<std::size_t>(c.packets) + 1);
    EXPECT_EQ(air.back().bytes[0], 16) << "then data";
}

INSTANTIATE_TEST_SUITE_P(Formats, CoronaBind,
                         ::testing::Values(CoronaBindCase{"V1", 0, 1400, 5000, 3689, 3438},
                                           CoronaBindCase{"V2", 1, 187, 5000, 26791, 26791},
                                           CoronaBindCase{"FDV3", 2, 2000, 10000, 5000, 5000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Corona, V2AnnouncesItsChannelsBeforeTheData)
{
    set_format(1);
    start(Corona_Cmds, PROTOCMD_INIT);
    const std::vector<Bytes> w = writes_from(started_traffic, {CC2500_0A_CHANNR, 0xB8}, 8);
    EXPECT_EQ(w, (std::vector<Bytes>{{0x0A, 0xB8}, {0x0E, 0x80}, {0x0F, 0x00}, {0x15, 0x50}, {0x17, 0x00},
                                     {0x1B, 0x67}, {0x1C, 0xFB}, {0x1D, 0xDC}}));
    // 400 announcements of 5147 us each, about 2.06 s, come before the first three data packets.
    const std::vector<u32> delays = run_packets(403);
    const Bytes id = id_bytes();
    for (std::size_t i = 0; i < 400; i++) {
        ASSERT_EQ(air[i].bytes.size(), 8u);
        ASSERT_EQ(air[i].bytes[0], 7);
        ASSERT_EQ(Bytes(air[i].bytes.begin() + 4, air[i].bytes.end()), id);
        ASSERT_EQ(air[i].channel, 0);
        ASSERT_EQ(delays[i], 5147u);
    }
    EXPECT_EQ(Bytes(air[400].bytes.begin() + 13, air[400].bytes.end()), id);
    // The first of the three channels announced in bytes 1 to 3 must be the one the first data
    // packet uses.
    EXPECT_EQ(air[400].channel, air[0].bytes[1]);
    EXPECT_EQ(std::vector<u32>(delays.begin() + 400, delays.end()), (std::vector<u32>{2748, 2845, 11968}));
}

// ---- In the protocol table -----------------------------------------------------------

struct TableCase {
    const char *name;
    Protocols protocol;
    int channels;
    int autobind;
    int telemetry;
    int options;
};

class Cc2500Table : public Cc2500Protocol, public ::testing::WithParamInterface<TableCase> {
protected:
    void TearDown() override
    {
        // The module was loaded through the protocol table and not by start(), so the base class
        // has no command function to shut it down with.
        PROTOCOL_DeInit();
        Cc2500Protocol::TearDown();
    }
};

TEST_P(Cc2500Table, TheModelsProtocolLoadsItsModuleAndTransmits)
{
    const TableCase &c = GetParam();
    Model.protocol = c.protocol;
    std::string console = capture_console([] { PROTOCOL_Init(0); });
    EXPECT_EQ(console.find("not available"), std::string::npos) << console;
    EXPECT_EQ(PROTOCOL_NumChannels(), c.channels);
    EXPECT_EQ(PROTOCOL_DefaultNumChannels(), c.channels);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), c.autobind);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), c.telemetry);
    EXPECT_EQ(PROTOCOL_OptionCount(PROTOCOL_GetOptions()), c.options);
    EXPECT_NE(PROTOCOL_CurrentID(), 0u);
    rf_decoder_cc2500.reset();
    // The set-up traffic goes through the freshly reset decoder, so that channel and power are
    // known; the list is then emptied, so the check below needs a packet from a timer callback.
    collect();
    air.clear();
    // 40 callbacks are enough for the slowest module: S-FHSS runs 30 calibration steps before its
    // first packet.
    for (int i = 0; i < 40 && air.empty(); i++)
        step();
    EXPECT_FALSE(air.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, Cc2500Table,
    ::testing::Values(TableCase{"Frsky", PROTOCOL_FRSKY2WAY, 8, 0, PROTO_TELEM_ON, 4},
                      TableCase{"FrskyV8", PROTOCOL_FRSKY1WAY, 8, 0, PROTO_TELEM_UNSUPPORTED, 2},
                      TableCase{"Skyartec", PROTOCOL_SKYARTEC, 7, 1, PROTO_TELEM_UNSUPPORTED, 0},
                      TableCase{"SFHSS", PROTOCOL_SFHSS, 8, 1, PROTO_TELEM_UNSUPPORTED, 2},
                      TableCase{"Corona", PROTOCOL_CORONA, 8, 0, PROTO_TELEM_UNSUPPORTED, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Pace on the microsecond clock ------------------------------------------------------

struct PaceCase {
    const char *name;
    ProtoCmdFn cmds;
    s16 opt0;
    // 400 for Corona V2, whose announcements have a spacing of their own; 0 where the pattern
    // holds from the first packet.
    int skip;                   // packets before the pattern starts
    std::vector<u32> gaps_us;  // between packets, repeating
};

class Cc2500Pace : public Cc2500Protocol, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Cc2500Pace, PacketsGoOutAtTheirIntervals)
{
    const PaceCase &c = GetParam();
    Model.proto_opts[0] = c.opt0;
    start(c.cmds, PROTOCMD_INIT);
    // Three rounds of the pattern, plus one packet because n packets have n - 1 gaps: 10 packets
    // for Frsky, 410 for Corona V2.
    const std::size_t n = static_cast<std::size_t>(c.skip) + 3 * c.gaps_us.size() + 1;
    run_packets(n);
    for (std::size_t i = static_cast<std::size_t>(c.skip) + 1; i < air.size(); i++) {
        // The gap before packet skip + 1 is the first of the pattern, and the remainder starts the
        // list again after its last entry.
        const std::size_t k = (i - static_cast<std::size_t>(c.skip) - 1) % c.gaps_us.size();
        // Measures the stamps of the packets, not the delays the callbacks asked for, so time lost
        // between a deadline and its packet would show here.
        EXPECT_EQ(air[i].time_us - air[i - 1].time_us, c.gaps_us[k]) << "before packet " << i;
    }
}

// Frsky: 9 + 9 ms, then 7.5 + 1.3 + 9.2 ms with the receive window;
// Skyartec: every other 3 ms tick; S-FHSS: two packets per 6.8 ms frame.
INSTANTIATE_TEST_SUITE_P(
    Modules, Cc2500Pace,
    ::testing::Values(PaceCase{"Frsky", FRSKY2WAY_Cmds, 0, 0, {9000, 9000, 18000}},
                      PaceCase{"FrskyV8", FRSKY1WAY_Cmds, 0, 0, {9006}},
                      PaceCase{"Skyartec", SKYARTEC_Cmds, 0, 0, {6000}},
                      PaceCase{"SFHSS", SFHSS_Cmds, 0, 0, {1630, 5170}},
                      PaceCase{"CoronaV1", Corona_Cmds, 0, 0, {3491, 3491, 11020}},
                      PaceCase{"CoronaV2", Corona_Cmds, 1, 400, {2748, 2845, 11968}},
                      PaceCase{"CoronaFDV3", Corona_Cmds, 2, 0, {4000, 4000, 6000, 8000}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
