// The FrSky X module on the emulated CC2500: its timer callback stepped by
// its own deadlines on the virtual clock, its packets read back through the
// chip's rf-log decoder, the receiver's replies given by reply scripts (or,
// without them, the module's canned replies), the serial echo read from the
// emulated port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cc2500.h"
#include "spi_harness.h"
#include "target.h"
#include "target/common/emu/face.h"
#include "target/common/emu/serial.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// The 47 hopping channels, then the three entries the bind packets also
// announce.
constexpr u8 HOP[50] = {2,   212, 187, 162, 137, 112, 87,  62,  37,  12,  222, 197, 172, 147, 122, 97,  72,
                        47,  22,  232, 207, 182, 157, 132, 107, 82,  57,  32,  7,   217, 192, 167, 142, 117,
                        92,  67,  42,  17,  227, 202, 177, 152, 127, 102, 77,  52,  27,  0,   29,  3};

// Indexes into Model.proto_opts. Their order has to match the option list that the module returns
// for PROTOCMD_GETOPTIONS.
enum Opt { FAILSAFE = 0, AD2GAIN = 1, FREQFINE = 2, FORMAT = 3, RSSICHAN = 4, SPORTOUT = 5 };
// Values of the FAILSAFE option. With RX the transmitter sends no failsafe values.
constexpr s16 HOLD = 0, NOPULSE = 1, RX = 2;

// The packet checksum, bit by bit: the reflected CCITT polynomial's table
// entry for each index byte, applied MSB-first.
u16 checksum(const Bytes &b, std::size_t from, std::size_t to)
{
    // Works out one table entry in eight shifts instead of storing the table; entry(1) is 0x1189.
    auto entry = [](unsigned i) {
        for (int k = 0; k < 8; k++)
            i = (i & 1) ? (i >> 1) ^ 0x8408 : i >> 1;
        return static_cast<u16>(i);
    };
    u16 c = 0;
    // The high byte of c, mixed with the data byte, selects the entry. Starting from 0, the single
    // byte 0x01 gives 0x1189. `to` is not included, and the packets carry the result high byte
    // first.
    for (std::size_t i = from; i < to; i++)
        c = static_cast<u16>((c << 8) ^ entry(((c >> 8) ^ b[i]) & 0xFF));
    return c;
}

// The eight 12-bit words of a data packet.
std::vector<int> words(const Bytes &p)
{
    std::vector<int> w;
    // Three bytes hold two words, low bits first: EF 16 11 gives 0x6EF and 0x111. The loop covers
    // bytes 9 to 20.
    for (int k = 9; k < 21; k += 3) {
        w.push_back(p[k] | (p[k + 1] & 0x0F) << 8);
        w.push_back(p[k + 1] >> 4 | p[k + 2] << 4);
    }
    return w;
}

u8 sport_check(const Bytes &frame)
{
    unsigned c = 0;
    // Sums bytes 2 to 7, the id and the value, and adds the carry back in: 0xFF + 0x02 = 0x101
    // becomes 0x02. The result is inverted at the end.
    for (int i = 2; i < 8; i++) {
        c += frame[i];
        c = (c + (c >> 8)) & 0xFF;
    }
    return static_cast<u8>(c ^ 0xFF);
}

// A serial frame on the stream: start byte, the 8 bytes escaped.
Bytes stuffed(const Bytes &frame)
{
    Bytes s{0x7E};
    for (u8 b : frame) {
        // After escaping, 0x7E appears in the stream only as a start byte. 0x7E becomes 7D 5E and
        // 0x7D becomes 7D 5D, so a frame takes 9 to 17 bytes.
        if (b == 0x7E || b == 0x7D) {
            s.push_back(0x7D);
            s.push_back(b ^ 0x20);
        } else {
            s.push_back(b);
        }
    }
    return s;
}

// Id and value go low byte first: id 0x0500 with value 12000 is 1B 10 00 05 E0 2E 00 00.
Bytes sport_frame(u16 id, u32 value, u8 type = 0x10)
{
    return {0x1B, type, static_cast<u8>(id), static_cast<u8>(id >> 8), static_cast<u8>(value),
            static_cast<u8>(value >> 8), static_cast<u8>(value >> 16), static_cast<u8>(value >> 24)};
}

// A value as the module stored it, GPS fields included.
s64 stored(int id)
{
    // GPS readings lie in a struct of their own, not in Telemetry.value. The wide return type lets
    // one table of cases check both kinds.
    const struct gps &g = Telemetry.gps;
    switch (id) {
    case TELEM_GPS_LAT: return g.latitude;
    case TELEM_GPS_LONG: return g.longitude;
    case TELEM_GPS_ALT: return g.altitude;
    case TELEM_GPS_SPEED: return g.velocity;
    default: return Telemetry.value[id];
    }
}

// Global because the decoder reports packets through a plain function, which cannot reach the
// fixture. SetUp() and start() empty it.
std::vector<RfPacket> air;
void on_air(const RfPacket &p)
{
    air.push_back(p);
}

class FrskyX : public SpiDriver {
protected:
    void SetUp() override
    {
        SpiDriver::SetUp();
        Transmitter.module_enable[CC2500] = {PORT_B, 1 << 12};
        // Transmitter, Model and Channels are globals that outlive a test, so the fields used here
        // are set afresh.
        Transmitter.txid = 0;
        Transmitter.audio_player = AUDIO_AUDIOFX;
        Model.protocol = PROTOCOL_FRSKYX;
        Model.num_channels = 8;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0;
        Model.num_ppmin = 0;
        for (auto &o : Model.proto_opts)
            o = 0;
        // The neutral gain: at 100 the A2 voltage is scaled just like A3.
        Model.proto_opts[AD2GAIN] = 100;
        for (auto &l : Model.limits)
            l.flags = 0;
        for (auto &c : Channels)
            c = 0;
        air.clear();
        CLOCK_Init();
        HEADLESS_Advance(100);  // the tick's first run comes 100 ms after start
    }
    void TearDown() override
    {
        // The module is stopped first, while the harness below it is still set up.
        FRSKYX_Cmds(PROTOCMD_DEINIT);
        SpiDriver::TearDown();
    }

    void start(bool bind = false)
    {
        // Drops what the decoder kept from an earlier run.
        rf_decoder_cc2500.reset();
        FRSKYX_Cmds(bind ? PROTOCMD_BIND : PROTOCMD_INIT);
        // The set-up writes must pass through the decoder too, before they are moved to
        // init_traffic. Afterwards `traffic` holds just what the running module sends.
        collect();
        init_traffic = traffic;
        traffic.clear();
        air.clear();
    }
    void collect()
    {
        for (int i = 0; i < SPI_RecorderCount(); i++) {
            const SpiTransaction *t = SPI_RecorderGet(i);
            if (t->module != CC2500)
                continue;
            rf_decoder_cc2500.transaction(*t, on_air);
            // Only byte transfers are kept for the tests; the decoder above gets the other events
            // of this chip as well.
            if (t->event == SPI_EVENT_BYTES)
                traffic.emplace_back(t->out, t->out + t->len);
        }
        // Without this the next call would decode and count the same transactions again.
        SPI_RecorderClear();
    }
    // One run of the callback; the delay it asked for, in microseconds.
    u64 step()
    {
        u64 at = 0;
        // A stopped timer fails the test here and leaves `at` at 0.
        EXPECT_TRUE(CLOCK_NextProtocolDeadline(&at)) << "protocol timer stopped";
        HEADLESS_AdvanceToUs(at);
        collect();
        u64 next = 0;
        EXPECT_TRUE(CLOCK_NextProtocolDeadline(&next));
        // Measured from one deadline to the next, so it is the delay that the callback asked for,
        // not the time at which the clock came to rest.
        delays.push_back(next - at);
        return delays.back();
    }
    // Steps until `n` packets have gone out since start().
    void run_packets(std::size_t n)
    {
        // n counts from start(), not from this call. A data packet takes four steps, so six per
        // packet plus ten leave room, and a module that has stopped sending cannot hang the test.
        // The ASSERT leaves this helper only; the calling test goes on.
        for (std::size_t guard = 0; air.size() < n && guard < 6 * n + 10; guard++)
            step();
        ASSERT_EQ(air.size(), n);
    }
    // Steps through the rest of the data cycle: the read of the reply.
    void run_to_reply()
    {
        // Eight steps are two full data cycles, so the read must turn up wherever in the cycle the
        // call begins.
        for (int guard = 0; guard < 8; guard++) {
            const std::size_t before = traffic.size();
            step();
            // Looks at the traffic of this step alone, because reads from earlier cycles are still
            // in the list.
            for (std::size_t i = before; i < traffic.size(); i++) {
                if (traffic[i] == Bytes{0xFB, 0x00})
                    return;
            }
        }
        FAIL() << "no RXBYTES read";
    }
    // The radio id sent in the data packets.
    u16 radio_id() const
    {
        // Needs at least one packet in `air`, and the last one must be a data packet: a bind
        // packet has fixed bytes in these places.
        const Bytes p = packet_bytes(air.back());
        return static_cast<u16>(p[1] | p[2] << 8);
    }
    // The chip answers the next RXBYTES read with `rxbytes` and the FIFO
    // read after it with `bytes`; one data cycle runs.
    void answer(u8 rxbytes, const Bytes &bytes)
    {
        // The replies are used up in the order of the reads: first the byte count, then the FIFO
        // contents.
        queue_replies(CC2500, cat({rxbytes}, bytes));
        run_to_reply();
        // Leftover bytes would mean that the module read less than the reply holds, and they would
        // spoil the next answer.
        EXPECT_EQ(SPI_ReplyQueued(CC2500), 0);
    }
    // A reply of the receiver with our id, `seq` in byte 5 and `chunk` as
    // its stream bytes.
    Bytes reply(u8 seq, const Bytes &chunk, u8 link = 0x80 | 60) const
    {
        // 14 bytes follow the length byte 0x0E, then come two status bytes, 17 in all. The chunk
        // may have at most 6 bytes, as the checksum begins at byte 13.
        Bytes r(17, 0);
        r[0] = 0x0E;
        r[1] = static_cast<u8>(id);
        r[2] = static_cast<u8>(id >> 8);
        r[3] = 0x02;
        // With the top bit set the low bits are the RSSI. Without it the byte is a voltage: 52 is
        // stored as 520.
        r[4] = link;
        r[5] = seq;
        r[6] = static_cast<u8>(chunk.size());
        std::copy(chunk.begin(), chunk.end(), r.begin() + 7);
        // Covers bytes 3 to 12. The length and the id lie outside it, so the module has to check
        // them separately.
        const u16 c = checksum(r, 3, 13);
        r[13] = static_cast<u8>(c >> 8);
        r[14] = static_cast<u8>(c);
        r[15] = 0x28;
        r[16] = 0x80 | 45;
        return r;
    }
    // Started without bind, the first packet out, the link resynchronised:
    // the next reply with sequence 0 is taken.
    void linked()
    {
        start();
        run_packets(1);
        // Must be known before reply() is called, which copies it into the packet.
        id = radio_id();
        answer(17, reply(0x08, {}));
    }
    // The stream bytes given in chunks of up to 6, in sequence from `seq`.
    u8 stream(const Bytes &bytes, u8 seq = 0)
    {
        // A plain frame of 9 bytes goes out as chunks of 6 and 3 and takes two data cycles. The
        // returned number is the one the module expects next, so callers pass it on to the
        // following call. Sequence numbers run from 0 to 3 and then start again.
        for (std::size_t at = 0; at < bytes.size(); at += 6) {
            const Bytes chunk(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 6));
            answer(17, reply(seq, chunk));
            seq = (seq + 1) & 3;
        }
        return seq;
    }
    // Data packets out, their CHANNR and bytes.
    std::vector<Bytes> data_packets() const
    {
        std::vector<Bytes> r;
        for (const RfPacket &p : air)
            r.push_back(packet_bytes(p));
        return r;
    }

    std::vector<Bytes> traffic;
    std::vector<Bytes> init_traffic;
    // Not cleared by start(). Tests that index it start the module once, so entry 0 is the first
    // step.
    std::vector<u64> delays;
    // The sender's id for reply(), set by linked().
    u16 id = 0;
};

// ---- Chip set-up and calibration ------------------------------------------------

TEST_F(FrskyX, InitialisationWritesTheFormatsRegistersAndCalibratesEveryHopChannel)
{
    struct Case {
        s16 format;
        // The packet length register goes with the format: 0x1E is 30, the size of the packets
        // that format 0 sends.
        u8 pktlen, freq1, mdmcfg2;
    } cases[] = {{0, 0x1E, 0x76, 0x13}, {1, 0x23, 0x80, 0x03}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Model.proto_opts[FORMAT] = c.format;
        // Written to the chip in two's complement, so -5 must appear as 0xFB.
        Model.proto_opts[FREQFINE] = -5;
        start();
        const auto &t = init_traffic;
        // Position of a write, or t.size() when it is missing. A missing write therefore fails the
        // comparison in which it stands on the left.
        auto at = [&](const Bytes &b) { return std::find(t.begin(), t.end(), b) - t.begin(); };
        EXPECT_LT(at({CC2500_06_PKTLEN, c.pktlen}), at({CC2500_0E_FREQ1, c.freq1}));
        EXPECT_LT(at({CC2500_0E_FREQ1, c.freq1}), at({CC2500_12_MDMCFG2, c.mdmcfg2}));
        EXPECT_LT(at({CC2500_12_MDMCFG2, c.mdmcfg2}), at({CC2500_09_ADDR, 0x00}));
        EXPECT_LT(static_cast<std::size_t>(at({CC2500_0C_FSCTRL0, 0xFB})), t.size());
        // Each channel: SIDLE, CHANNR, SCAL, then FSCAL3, 2, 1 read.
        std::vector<u8> calibrated;
        // Collects the channels in the order of calibration. The bound leaves room for the three
        // reads behind a match.
        for (std::size_t i = 0; i + 5 < t.size(); i++) {
            if (t[i] == Bytes{CC2500_SIDLE} && t[i + 1].size() == 2 && t[i + 1][0] == CC2500_0A_CHANNR &&
                t[i + 2] == Bytes{CC2500_SCAL}) {
                EXPECT_EQ(t[i + 3], (Bytes{0xA3, 0x00}));
                EXPECT_EQ(t[i + 4], (Bytes{0xA4, 0x00}));
                EXPECT_EQ(t[i + 5], (Bytes{0xA5, 0x00}));
                calibrated.push_back(t[i + 1][1]);
            }
        }
        // Channel 0, on which the bind packets go out, is calibrated after the 47 hopping
        // channels.
        std::vector<u8> expect(HOP, HOP + 47);
        expect.push_back(0);
        EXPECT_EQ(calibrated, expect);
        // The next format starts with a stopped module and an empty recorder.
        FRSKYX_Cmds(PROTOCMD_DEINIT);
        SPI_RecorderClear();
    }
}

TEST_F(FrskyX, TheCalibrationOfEachChannelIsWrittenBackBeforeItsPacket)
{
    // Three different values, so a mix-up of the registers would show. They are set before start()
    // because the calibration reads them there.
    SPI_ReplyRegister(CC2500, CC2500_23_FSCAL3, 0xE9);
    SPI_ReplyRegister(CC2500, CC2500_24_FSCAL2, 0x2A);
    SPI_ReplyRegister(CC2500, CC2500_25_FSCAL1, 0x17);
    start();
    run_packets(1);
    const Bytes expect[] = {{CC2500_SIDLE}, {CC2500_23_FSCAL3, 0xE9}, {CC2500_24_FSCAL2, 0x2A},
                            {CC2500_25_FSCAL1, 0x17}, {CC2500_0A_CHANNR, HOP[0]}};
    // The search wants the five writes directly one after the other, with nothing in between.
    auto it = std::search(traffic.begin(), traffic.end(), std::begin(expect), std::end(expect));
    EXPECT_NE(it, traffic.end());
}

// ---- Timing --------------------------------------------------------------------------

TEST_F(FrskyX, BindSendsFiftyPacketsOnChannelZeroNineMillisecondsApartThenTheDataCycle)
{
    Model.fixed_id = 4321;
    start(true);
    // The value reported while binding; it is 0 again after the first data packet.
    EXPECT_EQ(PROTOCOL_Binding(), 0xFFFFFFFFu);
    run_packets(50);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    for (std::size_t i = 0; i < 50; i++) {
        SCOPED_TRACE(i);
        const Bytes p = packet_bytes(air[i]);
        ASSERT_EQ(p.size(), 30u);
        EXPECT_EQ(air[i].channel, 0);
        EXPECT_EQ(air[i].power, CC2500_PowerByte(TXPOWER_10mW));
        // Ten packets announce the 50 entries of HOP five at a time, and the 50 packets do so five
        // times over. Packet 12 has k = 10 and carries HOP[10] to HOP[14].
        const u8 k = static_cast<u8>(i % 10 * 5);
        // The radio id is copied from the packet itself. It is checked further down against the
        // one in the first data packet.
        Bytes expect = {0x1D, 0x03, 0x01, p[3], p[4], k, HOP[k], HOP[k + 1], HOP[k + 2], HOP[k + 3], HOP[k + 4],
                        0x02, 0x10};
        expect.resize(30, 0);
        const u16 c = checksum(expect, 3, 28);
        expect[28] = static_cast<u8>(c >> 8);
        expect[29] = static_cast<u8>(c);
        EXPECT_EQ(p, expect);
    }
    for (std::size_t i = 0; i < 50; i++) {
        // The delay after the last bind packet is 9 ms as well, before the change to the data
        // cycle.
        EXPECT_EQ(delays[i], 9000u) << i;
        if (i) {
            EXPECT_EQ(air[i].time_us - air[i - 1].time_us, 9000u) << i;
        }
    }
    run_packets(51);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The step after the bind packets sends nothing and asks for the same 100 microseconds that
    // precede the first data step after a start without bind.
    EXPECT_EQ(delays[50], 100u);
    EXPECT_EQ(radio_id(), static_cast<u16>(packet_bytes(air[0])[3] | packet_bytes(air[0])[4] << 8));
    EXPECT_EQ(air[50].channel, HOP[0]);
}

TEST_F(FrskyX, TheDataCycleIsNineMillisecondsInFourSteps)
{
    start();
    u64 first = 0;
    ASSERT_TRUE(CLOCK_NextProtocolDeadline(&first));
    EXPECT_EQ(first, HEADLESS_NowUs() + 100) << "the first call";
    // This is the first step, and the twelve after it end with the start of the fourth cycle. That
    // makes 13 steps and 4 packets.
    run_packets(1);
    for (int i = 0; i < 12; i++)
        step();
    // 5200 + 200 + 3100 + 500 microseconds make up the 9 ms. The first entry is the wait after
    // sending a packet.
    const std::vector<u64> cycle = {5200, 200, 3100, 500};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(delays[i], cycle[i % 4]) << i;
    ASSERT_EQ(air.size(), 4u);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(air[i].time_us - air[i - 1].time_us, 9000u) << i;
}

// ---- Identity --------------------------------------------------------------------------

TEST_F(FrskyX, AFixedIdAloneGivesTheRadioIdAndTheCurrentIdIsTheOneSent)
{
    struct Case {
        u32 fixed_id;
        // The pairs compared below differ in one input at a time: 0 and 1 in the serial number, 2
        // and 3 likewise but with a fixed id, 3 and 4 in the fixed id.
        u32 txid;
    } cases[] = {{0, 0}, {0, 77}, {123456, 0}, {123456, 77}, {123457, 77}};
    std::vector<u16> ids;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixed_id * 1000 + c.txid);
        Model.fixed_id = c.fixed_id;
        Transmitter.txid = c.txid;
        air.clear();
        start();
        run_packets(1);
        ids.push_back(radio_id());
        // Asked while the module runs, so the answer is compared with the id just sent.
        EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_CURRENT_ID)), radio_id());
        FRSKYX_Cmds(PROTOCMD_DEINIT);
    }
    EXPECT_NE(ids[0], ids[1]) << "the serial number counts without a fixed id";
    EXPECT_EQ(ids[2], ids[3]) << "a fixed id is the same on every transmitter";
    EXPECT_NE(ids[3], ids[4]);
    EXPECT_NE(ids[0], ids[2]);
}

// ---- Hopping --------------------------------------------------------------------------

TEST_F(FrskyX, DataPacketsHopOverAll47ChannelsByTheSkipTheyAnnounce)
{
    for (u32 fixed : {1u, 99u, 500000u}) {
        SCOPED_TRACE(fixed);
        Model.fixed_id = fixed;
        air.clear();
        start();
        // One packet more than there are channels, so the return to the first channel is seen too.
        run_packets(48);
        const Bytes first = packet_bytes(air[0]);
        // The skip is split over two bytes: its low two bits are the top bits of byte 4 and the
        // rest is byte 5. A skip of 23 is 5 * 4 + 3.
        const int ctr = first[4] >> 6;
        const int skip = first[5] * 4 + ctr;
        ASSERT_GE(skip, 1);
        ASSERT_LE(skip, 46);
        std::vector<bool> seen(47);
        for (int i = 0; i < 48; i++) {
            const Bytes p = packet_bytes(air[i]);
            // 47 is prime, so steps of 1 to 46 reach each channel once before the sequence
            // repeats.
            const int channr = i * skip % 47;
            EXPECT_EQ(p[4], (ctr << 6) + channr) << i;
            EXPECT_EQ(air[i].channel, HOP[channr]) << i;
            // Packet 47 is on the first channel again. Leaving it out makes the count prove that
            // the first 47 packets were on different channels.
            if (i < 47)
                seen[static_cast<std::size_t>(channr)] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 47);
        FRSKYX_Cmds(PROTOCMD_DEINIT);
    }
}

// ---- Channel words -----------------------------------------------------------------

TEST_F(FrskyX, DataPacketsCarryScaledWordsInTwoAlternatingGroupsWithAChecksum)
{
    // A word is value * 751 / 10000 + 1024, kept within 1 to 2046. 5000 gives 375 + 1024 = 1399,
    // and -20000 would give -478 and becomes 1. The product for 300000000 does not fit into 32
    // bits, so the limit has to hold for it as well.
    struct Case {
        s32 value;
        int word;
    } cases[] = {{0, 1024},     {10000, 1775}, {-10000, 273}, {5000, 1399},   {-5000, 649},
                 {15000, 2046}, {-20000, 1},   {1, 1024},     {300000000, 2046}};
    // The 16 channels take the cases in turn, so a longer table would leave cases untested.
    static_assert(std::size(cases) <= 16);
    Model.num_channels = 16;
    for (std::size_t i = 0; i < 16; i++)
        Channels[i] = cases[i % std::size(cases)].value;
    start();
    run_packets(2);
    for (int g = 0; g < 2; g++) {
        const Bytes p = packet_bytes(air[g]);
        ASSERT_EQ(p.size(), 30u);
        EXPECT_EQ(p[0], 0x1D);
        EXPECT_EQ(p[3], 0x02);
        EXPECT_EQ(p[6], 0x10);
        EXPECT_EQ(p[7], 0);
        if (g == 0) {
            EXPECT_EQ(p[21], 0x08) << "resync asked, nothing expected";
        }
        // Covers bytes 3 to 27 and is stored high byte first.
        const u16 c = checksum(p, 3, 28);
        EXPECT_EQ(p[28], c >> 8);
        EXPECT_EQ(p[29], c & 0xFF);
        const std::vector<int> w = words(p);
        for (int s = 0; s < 8; s++) {
            // The first packet carries channels 0 to 7 and the second 8 to 15. Bit 11, worth 2048,
            // marks words of the upper group.
            const std::size_t ch = static_cast<std::size_t>(g * 8 + s);
            EXPECT_EQ(w[s], cases[ch % std::size(cases)].word + (g ? 2048 : 0)) << ch;
        }
    }
}

TEST_F(FrskyX, ADataPacketByteForByte)
{
    Model.fixed_id = 123456;
    Channels[0] = 10000;   // 0x6EF
    Channels[1] = -10000;  // 0x111
    start();
    run_packets(1);
    const Bytes p = packet_bytes(air[0]);
    const u16 radio = static_cast<u16>(PROTO_Result(FRSKYX_Cmds(PROTOCMD_CURRENT_ID)));
    // Bytes 4 and 5 hold the hop position and skip, which depend on the radio id, so they are
    // taken from the packet. The hopping test checks their meaning.
    Bytes expect = {0x1D, static_cast<u8>(radio), static_cast<u8>(radio >> 8), 0x02, p[4], p[5], 0x10, 0, 0,
                    // (0x6EF, 0x111), then three pairs of 0x400
                    0xEF, 0x16, 0x11, 0x00, 0x04, 0x40, 0x00, 0x04, 0x40, 0x00, 0x04, 0x40,
                    0x08};  // nothing expected yet, resync asked
    // Pads up to byte 27, where the checked part ends; the checksum is added behind it.
    expect.resize(28, 0);
    const u16 c = checksum(expect, 3, 28);
    expect.push_back(static_cast<u8>(c >> 8));
    expect.push_back(static_cast<u8>(c));
    EXPECT_EQ(p, expect);
    EXPECT_EQ(p[4] & 0x3F, 0) << "the first hop channel";
}

TEST_F(FrskyX, ChannelsTheModelHasNotRepeatTheLowerGroupOrSitInTheCentre)
{
    // All 16 inputs get a value, so a channel beyond the sixth that slipped into a packet would
    // show as something other than 1024.
    Model.num_channels = 6;
    for (int i = 0; i < 16; i++)
        Channels[i] = (i + 1) * 1000;
    start();
    run_packets(2);
    const std::vector<int> lower = words(packet_bytes(air[0]));
    const std::vector<int> upper = words(packet_bytes(air[1]));
    for (int s = 0; s < 6; s++) {
        // Channel 0 has the input 1000, which gives 75 + 1024 = 1099 after the integer division.
        EXPECT_EQ(lower[s], (s + 1) * 1000 * 751 / 10000 + 1024);
        EXPECT_EQ(upper[s], lower[s]) << "bit 11 clear: channels 1-6 again";
    }
    // Slots without a model channel sit at the centre, 1024, in both groups.
    EXPECT_EQ(lower[6], 1024);
    EXPECT_EQ(lower[7], 1024);
    EXPECT_EQ(upper[6], 1024);
    EXPECT_EQ(upper[7], 1024);
}

// With the option on, an RSSI of 60 gives 1260, which is 21 per unit. At that scale 127 would be
// 2667, so it is held at 2046. With the option off, the last word is the ordinary channel, here at
// its centre.
TEST_F(FrskyX, TheLastChannelCanCarryTheReceiversRssi)
{
    struct Case {
        s16 rssichan;
        s32 rssi;
        int word;
    } cases[] = {{1, 60, 1260}, {1, 127, 2046}, {0, 60, 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rssi);
        Model.proto_opts[RSSICHAN] = c.rssichan;
        air.clear();
        start();
        // Set after start() and before the first packet, so it is in place when the word is built.
        Telemetry.value[TELEM_FRSKY_RSSI] = c.rssi;
        run_packets(1);
        EXPECT_EQ(words(packet_bytes(air[0]))[7], c.word);
        FRSKYX_Cmds(PROTOCMD_DEINIT);
    }
}

// ---- Failsafe cycle ------------------------------------------------------------------

TEST_F(FrskyX, TheFailsafeCycleSendsEveryChannelsValueAfter64Packets)
{
    // The high word is the low one with bit 11 set, which marks channels 8 and up.
    struct Case {
        s16 mode;
        int low, high;  // the words of a channel without a failsafe value
    } cases[] = {{HOLD, 0x7FF, 0xFFF}, {NOPULSE, 0x000, 0x800}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Model.proto_opts[FAILSAFE] = c.mode;
        Model.num_channels = 10;
        Model.limits[2].flags = CH_FAILSAFE_EN;
        // A failsafe value is in percent: 50 is coded like a channel value of 5000.
        Model.limits[2].failsafe = 50;
        Model.limits[9].flags = CH_FAILSAFE_EN;
        Model.limits[9].failsafe = -100;
        air.clear();
        start();
        // 66 packets before the cycle and 10 in it leave a few to show that it ends.
        run_packets(80);
        // Packet 66 (the first with the lower group after 64) starts it.
        for (int i = 0; i < 66; i++)
            EXPECT_EQ(packet_bytes(air[i])[7], 0) << i;
        for (int k = 0; k < 10; k++) {
            SCOPED_TRACE(k);
            const Bytes p = packet_bytes(air[66 + k]);
            // Twice the channel number, cut to four bits: k = 9 gives 18 & 15 = 2, so the byte is
            // 0x12. Channel 8 therefore has the same byte as channel 0, and bit 11 of the word
            // tells them apart.
            EXPECT_EQ(p[7], 0x10 | ((2 * k) & 0x0F));
            const std::vector<int> w = words(p);
            int expect = k > 7 ? c.high : c.low;
            // Channels 2 and 9 have their own failsafe values. 50 percent becomes 375 + 1024 =
            // 1399, and -100 percent becomes 273, plus 2048 for the upper group.
            if (k == 2)
                expect = 5000 * 751 / 10000 + 1024;
            if (k == 9)
                expect = 273 + 2048;
            // One channel is sent per packet, in its usual slot, so only that slot is compared.
            EXPECT_EQ(w[k & 7], expect);
        }
        EXPECT_EQ(packet_bytes(air[76])[7], 0) << "the cycle ends after the last channel";
        FRSKYX_Cmds(PROTOCMD_DEINIT);
        // The limits must be plain again before the next mode.
        Model.limits[2].flags = Model.limits[9].flags = 0;
    }
}

TEST_F(FrskyX, TheFailsafeCycleStopsAtTheSixteenthChannelWhateverTheModelSays)
{
    Model.num_channels = 40;  // a bad file
    start();
    // The cycle may take packets 66 to 81, and packet 82 must be an ordinary one again.
    run_packets(84);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(packet_bytes(air[66 + k])[7], 0x10 | ((2 * k) & 0x0F)) << k;
    EXPECT_EQ(packet_bytes(air[82])[7], 0);
}

TEST_F(FrskyX, WithReceiverFailsafeNoneIsSent)
{
    Model.proto_opts[FAILSAFE] = RX;
    start();
    // Long enough for the 64-packet wait to pass twice.
    run_packets(140);
    for (const Bytes &p : data_packets())
        ASSERT_EQ(p[7], 0);
}

// ---- Replies --------------------------------------------------------------------------

TEST_F(FrskyX, AValidReplyGivesTheLinkValues)
{
    linked();
    // The sequence byte is 0, which linked() has made the expected number.
    answer(17, reply(0x00, {}, 0x80 | 71));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 71);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LQI], 45);
    // The RSSI status byte counts half decibels with an offset: 0x28 / 2 - 70 = -50.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_LRSSI], 0x28 / 2 - 70);
    answer(17, reply(0x01, {}, 52));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 520);
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_FRSKY_VOLT1));
}

TEST_F(FrskyX, RepliesThatAreNotOursOrNotWholeChangeNothing)
{
    // The id in byte 1 and the length in byte 0 lie outside the checksum, so flipping them tests
    // checks of their own. The last three cases have a wrong byte count, and there the FIFO must
    // be flushed without being read.
    linked();
    struct Case {
        const char *name;
        u8 rxbytes;
        int damage;  // byte changed, -1 none
        bool flushed;
    } cases[] = {
        {"wrong checksum", 17, 9, false},  {"wrong id", 17, 1, false},        {"wrong type", 17, 0, false},
        {"short", 16, -1, true},           {"overflow", 0x80 | 17, -1, true}, {"long", 40, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the valid reply in linked() has set it already.
        Telemetry.value[TELEM_FRSKY_RSSI] = 0;
        Bytes r = reply(0x00, {0x7E, 0x1B}, 0x80 | 99);
        if (c.damage >= 0)
            r[static_cast<std::size_t>(c.damage)] ^= 0x01;
        if (c.flushed)
            queue_replies(CC2500, {c.rxbytes});
        else
            queue_replies(CC2500, cat({c.rxbytes}, r));
        traffic.clear();
        run_to_reply();
        EXPECT_EQ(SPI_ReplyQueued(CC2500), 0) << "only RXBYTES read";
        EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 0);
        // Flush strobes sent earlier in the cycle do not count, so counting begins at the RXBYTES
        // read.
        const auto read = std::find(traffic.begin(), traffic.end(), Bytes{0xFB, 0x00});
        EXPECT_EQ(std::count(read, traffic.end(), Bytes{CC2500_SFRX}), c.flushed ? 1 : 0);
        // Keeps bytes that a failing case left in the queue away from the next one.
        SPI_ReplyReset();
    }
}

// ---- S.Port stream ----------------------------------------------------------------------

TEST_F(FrskyX, StreamFramesGiveEachValueInItsUnits)
{
    // Ids from 0x0100 are S.Port sensors and those below are hub fields, which carry 16 bits:
    // 0xFFF6 is -10. A coordinate has 1/10000 minutes in its low 30 bits, bit 30 for south or west
    // and bit 31 for longitude. 28870380 is 2887 minutes and 380 parts, so 48 degrees, 7 minutes
    // and 380 * 6 ms. The large GPS speed needs more than 32 bits between multiplying and
    // dividing.
    struct Case {
        const char *name;
        u16 sport_id;
        u32 value;
        int telem_id;
        s32 expect;
    } cases[] = {
        {"vario", 0x0110, static_cast<u32>(-250), TELEM_FRSKY_VARIO, -250},
        {"volt A", 0x0210, 1234, TELEM_FRSKY_VOLTA, 1234},
        {"temp 1", 0x0400, static_cast<u32>(-12), TELEM_FRSKY_TEMP1, -12},
        {"temp 2", 0x0410, 88, TELEM_FRSKY_TEMP2, 88},
        {"rpm", 0x0500, 12000, TELEM_FRSKY_RPM, 12000},
        {"fuel", 0x0600, 55, TELEM_FRSKY_FUEL, 55},
        {"A3 byte", 0xF102, 100, TELEM_FRSKY_VOLT3, 132},
        {"A2 byte x gain", 0xF103, 100, TELEM_FRSKY_VOLT2, 100 * 132 * 150 / 10000},
        {"A4 byte", 0xF104, 50, TELEM_FRSKY_VOLTA, 66},
        {"gps altitude", 0x0820, 12345, TELEM_GPS_ALT, 123450},
        {"gps speed", 0x0830, 10800, TELEM_GPS_SPEED, 5556},
        {"gps speed, large", 0x0830, 2000000000, TELEM_GPS_SPEED, 1028888888},
        {"latitude", 0x0800, 28870380, TELEM_GPS_LAT, 48 * 3600000 + 7 * 60000 + 380 * 6},
        {"latitude south", 0x0800, 0x40000000u | 28870380, TELEM_GPS_LAT, -(48 * 3600000 + 7 * 60000 + 380 * 6)},
        {"longitude", 0x0800, 0x80000000u | 6910000, TELEM_GPS_LONG, 11 * 3600000 + 31 * 60000},
        {"hub temp", 0x0002, 0xFFF6, TELEM_FRSKY_TEMP1, -10},
        {"hub rpm", 0x0003, 40000, TELEM_FRSKY_RPM, 40000},
        {"hub vario", 0x0030, 0xFF38, TELEM_FRSKY_VARIO, -200},
        {"hub volt 3 high", 0x0039, 2500, TELEM_FRSKY_VOLT3, 500},
        {"hub volt 3 low", 0x0039, 120, TELEM_FRSKY_VOLT3, 1200},
    };
    // A gain other than 100, so the A2 case shows that it is applied: 100 * 132 * 150 / 10000 =
    // 198.
    Model.proto_opts[AD2GAIN] = 150;
    linked();
    u8 seq = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sequence number runs on through the cases, because the link is not started again in
        // between.
        seq = stream(stuffed(sport_frame(c.sport_id, c.value)), seq);
        EXPECT_EQ(stored(c.telem_id), c.expect);
        EXPECT_TRUE(TELEMETRY_IsUpdated(c.telem_id));
    }
}

TEST_F(FrskyX, FramesOfOtherTypesAndCoordinatesBeyondTheGlobeAreDropped)
{
    linked();
    // The same layout as an rpm frame but with another type byte, so the value must stay 0.
    u8 seq = stream(stuffed(sport_frame(0x0500, 777, 0x32)));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0);
    // 107374 minutes: far beyond 90 degrees.
    seq = stream(stuffed(sport_frame(0x0800, 0x3FFFFFFF)), seq);
    EXPECT_EQ(Telemetry.gps.latitude, 0);
    // 108000000 is 10800 minutes, so the limit itself is still accepted.
    stream(stuffed(sport_frame(0x0800, 0x80000000u | 108000000)), seq);  // 180 degrees exactly
    EXPECT_EQ(Telemetry.gps.longitude, 180 * 3600000);
}

TEST_F(FrskyX, EscapedBytesAreRestoredAcrossChunks)
{
    linked();
    // 0x7E and 0x7D in the value: both escaped, one escape split over two chunks.
    const Bytes frame = sport_frame(0x0500, 0x00007D7E);
    const Bytes s = stuffed(frame);
    // The nine bytes of a plain frame plus one for each of the two escapes. The next two checks
    // make sure that the cut after six bytes falls inside the first escape.
    ASSERT_EQ(s.size(), 11u);
    ASSERT_EQ(s[5], 0x7D);
    ASSERT_EQ(s[6], 0x5E);
    answer(17, reply(0, Bytes(s.begin(), s.begin() + 6)));
    answer(17, reply(1, Bytes(s.begin() + 6, s.end())));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0x7D7E);
}

TEST_F(FrskyX, AChunkOneAheadIsHeldUntilTheMissingOneArrives)
{
    linked();
    const Bytes s = stuffed(sport_frame(0x0500, 4242));  // 9 bytes
    ASSERT_EQ(s.size(), 9u);
    // Sequence 1 arrives while 0 is expected, so the bytes must wait and not be read as the start
    // of a frame.
    answer(17, reply(1, Bytes(s.begin() + 6, s.end())));  // early
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0);
    run_packets(air.size() + 1);
    // The high half of byte 21 is 4 plus the missing number when a chunk has to be repeated.
    // Otherwise it is the next number expected.
    EXPECT_EQ(packet_bytes(air.back())[21] >> 4, 4) << "asks for 0 again";
    answer(17, reply(0, Bytes(s.begin(), s.begin() + 6)));
    // One reply is enough to finish the frame, because the second part was already held.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 4242);
    run_packets(air.size() + 1);
    // Chunks 0 and 1 have been used, so 2 is next.
    EXPECT_EQ(packet_bytes(air.back())[21] >> 4, 2) << "both taken";
}

TEST_F(FrskyX, CellsGiveTheirVoltagesAndTheMinimumOfThoseReceived)
{
    linked();
    // Cells 1 and 2 of 4: 4.10 V and 3.90 V (2 mV units).
    u8 seq = stream(stuffed(sport_frame(0x0300, 1950u << 20 | 2050u << 8 | 4u << 4 | 0)));
    // The frame holds the cell count in bits 4 to 7, the first cell's index in bits 0 to 3 and two
    // 12-bit voltages above. 2050 units of 2 mV are 4.10 V, stored as 410.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL1], 410);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL2], 390);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 800);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 390) << "cells 3 and 4 not received yet";
    // Cell 3 alone of 3 (c + 1 = n: no second cell).
    stream(stuffed(sport_frame(0x0300, 0xFFFu << 20 | 1900u << 8 | 3u << 4 | 2)), seq);
    // The upper voltage is filled with 0xFFF, so a module that took it for a fourth cell would
    // show it in CELL4.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL3], 380);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL4], 0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 380);
}

TEST_F(FrskyX, HubCellsCountUpToTheHighestSeen)
{
    linked();
    // Hub cell word: cell number in bits 4-7, 12-bit value split around it.
    auto cell = [](int k, int value) { return static_cast<u32>((value & 0xFF) << 8 | k << 4 | (value >> 8)); };
    // 2000 is 0x7D0, so the word for cell index 1 is 0xD017. Index 1 is stored as CELL2.
    u8 seq = stream(stuffed(sport_frame(0x0006, cell(1, 2000))));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL2], 400);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 400) << "cell 1 never received";
    stream(stuffed(sport_frame(0x0006, cell(0, 1800))), seq);
    // 1800 units are 3.60 V, and the new cell is now the lowest.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 360);
}

TEST_F(FrskyX, AltitudeIsAboveTheFirstReadingAndKeepsItsSign)
{
    // The first complete reading is the ground level. Hub altitude comes as a whole part and a
    // fraction: 12 and 5 are 12.50 m, which is 250 cm above 10.00 m. Once a fraction above 9 has
    // come, the fraction counts in centimetres, so after 10.40 a 5 means 10.05 and the result is
    // -35. The fraction follows the sign of the whole part: -5 and 5 are -5.50 m.
    struct Case {
        const char *name;
        std::vector<std::pair<u16, u32>> frames;
        s32 altitude;
    } cases[] = {
        {"sport", {{0x0100, 5000}, {0x0100, 4250}}, -750},
        {"hub, low precision in decimetres", {{0x0010, 10}, {0x0021, 0}, {0x0010, 12}, {0x0021, 5}}, 250},
        {"hub, high precision", {{0x0010, 10}, {0x0021, 40}, {0x0010, 10}, {0x0021, 5}}, -35},
        {"hub, below sea level", {{0x0010, 0}, {0x0021, 0}, {0x0010, 0xFFFB}, {0x0021, 5}}, -550},
        {"hub fraction without its whole part", {{0x0021, 5}, {0x0100, 300}, {0x0100, 320}}, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Links anew for each case, so the ground level of the case before is forgotten.
        linked();
        u8 seq = 0;
        for (const auto &[sid, v] : c.frames)
            seq = stream(stuffed(sport_frame(sid, v)), seq);
        EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], c.altitude);
        FRSKYX_Cmds(PROTOCMD_DEINIT);
        SPI_ReplyReset();
        air.clear();
    }
}

TEST_F(FrskyX, CurrentAddsUpToTheDischargeAndNegativeCurrentIsNotCounted)
{
    linked();
    u8 seq = stream(stuffed(sport_frame(0x0200, 100)));  // 10 A starts the clock
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CURRENT], 100);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_DISCHARGE], 0);
    const u32 t0 = CLOCK_getms();
    // A negative current is shown as it is but leaves the discharge at 0.
    seq = stream(stuffed(sport_frame(0x0200, static_cast<u32>(-50))), seq);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CURRENT], -50);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_DISCHARGE], 0);
    const u32 t1 = CLOCK_getms();
    // The largest current there is: no wrap.
    stream(stuffed(sport_frame(0x0200, 0x7FFFFFFF)), seq);
    // Tenths of an ampere times milliseconds; dividing by 36000 gives mAh. The largest current
    // overflows 32 bits after a few milliseconds, hence the 64-bit product and the limit on the
    // expected value.
    const u64 dams = u64{0x7FFFFFFF} * (CLOCK_getms() - t1);
    EXPECT_GT(t1, t0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_DISCHARGE], static_cast<s32>(std::min<u64>(dams / 36000, 0x7FFFFFFF)));
}

TEST_F(FrskyX, GpsDateAndTimeFromStreamAndHub)
{
    linked();
    // 2024-07-15 then 13:45:30.
    u8 seq = stream(stuffed(sport_frame(0x0850, 24u << 24 | 7u << 16 | 15u << 8 | 0xFF)));
    // The low byte tells the two kinds apart: 0xFF marks a date and 0 a time.
    seq = stream(stuffed(sport_frame(0x0850, 13u << 24 | 45u << 16 | 30u << 8)), seq);
    // Packed from the top as year, month, day, hour, minute and second, so a later time is a
    // larger number.
    const u32 expect = 24u << 26 | 7u << 22 | 15u << 17 | 13u << 12 | 45u << 6 | 30u;
    EXPECT_EQ(Telemetry.gps.time, expect);
    // Cleared so that the hub frames have to build the whole value again.
    Telemetry.gps.time = 0;
    for (auto [sid, v] : {std::pair<u16, u32>{0x15, 7u << 8 | 15}, {0x16, 24}, {0x17, 45u << 8 | 13}, {0x18, 30}})
        seq = stream(stuffed(sport_frame(sid, v)), seq);
    EXPECT_EQ(Telemetry.gps.time, expect);
}

TEST_F(FrskyX, HubCoordinatesSpeedAndAltitude)
{
    linked();
    u8 seq = 0;
    // Degrees and minutes come as one decimal number, 1131 for 11 degrees 31 minutes. The fraction
    // in 1/10000 minutes follows, and the letter for the hemisphere completes the coordinate.
    const std::pair<u16, u32> frames[] = {{0x12, 1131}, {0x1A, 5000}, {0x22, 'W'}, {0x13, 4807}, {0x1B, 380},
                                          {0x23, 'N'},  {0x11, 12},   {0x19, 50},  {0x01, 0xFFFE}, {0x09, 50}};
    for (auto [sid, v] : frames)
        seq = stream(stuffed(sport_frame(sid, v)), seq);
    EXPECT_EQ(Telemetry.gps.longitude, -(11 * 3600000 + 31 * 60000 + 5000 * 6));
    EXPECT_EQ(Telemetry.gps.latitude, 48 * 3600000 + 7 * 60000 + 380 * 6);
    // 12 and 50 are joined to 1250 hundredths, which gives 6430 after the integer division.
    EXPECT_EQ(Telemetry.gps.velocity, 1250u * 5556 / 1080);
    // 0xFFFE is -2, and the fraction is added to it: -200 + 50 = -150, stored times ten as -1500.
    EXPECT_EQ(Telemetry.gps.altitude, (-200 + 50) * 10);
}

TEST_F(FrskyX, AResyncForgetsTheSensorsAndTheStream)
{
    linked();
    u8 seq = stream(stuffed(sport_frame(0x0100, 5000)));
    seq = stream(stuffed(sport_frame(0x0100, 5100)), seq);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 100);
    // Half a frame, then the resync: the half is dropped.
    const Bytes s = stuffed(sport_frame(0x0500, 1));
    answer(17, reply(seq, Bytes(s.begin(), s.begin() + 6)));
    // Bit 7 of the sequence byte asks for the resync, after which 0 is expected again.
    answer(17, reply(0x80, {}));
    // The second half has no start byte in front of it, so it must not complete a frame.
    answer(17, reply(0, Bytes(s.begin() + 6, s.end())));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0);
    stream(stuffed(sport_frame(0x0100, 7000)), 1);
    // 7000 is measured against itself. With the old ground level of 5000 the result would be 2000.
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 0) << "a new ground level";
}

// ---- The emulated receiver --------------------------------------------------------

TEST_F(FrskyX, WithoutAChipTheCannedRepliesFillTheTelemetry)
{
    // No reply is queued in this test, so the values come from the module's own canned replies.
    start();
    ASSERT_TRUE(PROTOSPI_ChipIsStub(CC2500));
    run_packets(1);
    // 40 data cycles of four steps, enough for the frames checked below to come round.
    for (int i = 0; i < 4 * 40; i++)
        step();
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RSSI], 75);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLT1], 520);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL1], 410);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL2], 405);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL3], 400);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 400);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CURRENT], 125);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 3200);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 250);
    EXPECT_EQ(Telemetry.gps.latitude, 48 * 3600000 + 7 * 60000 + 380 * 6);
    EXPECT_EQ(Telemetry.gps.longitude, 11 * 3600000 + 31 * 60000);
}

// ---- Serial echo ---------------------------------------------------------------------

TEST_F(FrskyX, SPortOutEchoesFramesOnTheSerialPortForTheRunOnly)
{
    Model.proto_opts[SPORTOUT] = 1;
    linked();
    EXPECT_EQ(SERIAL_DataRate(), 57600u);
    EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX) << "the stored setting stays";
    // With a volume set, the missing voice can only come from the port being in use.
    Transmitter.audio_vol = 5;
    EXPECT_FALSE(AUDIO_VoiceAvailable()) << "the player is silent while the port is lent";
    const u32 before = SERIAL_Sequence();
    // The value contains 0x7E to show that the echo carries the frame unescaped, between a start
    // byte and the check byte.
    const Bytes frame = sport_frame(0x0500, 0x7E);
    stream(stuffed(frame));
    // The two chunks of the frame give one echoed frame, not two.
    ASSERT_EQ(SERIAL_Sequence(), before + 1);
    SerialFrame f;
    ASSERT_TRUE(SERIAL_Copy(before, &f));
    EXPECT_EQ(Bytes(f.bytes, f.bytes + f.len), cat(cat({0x7E}, frame), {sport_check(frame)}));
    Model.proto_opts[SPORTOUT] = 0;  // changed while running: the port is still given back
    FRSKYX_Cmds(PROTOCMD_DEINIT);
    EXPECT_EQ(SERIAL_DataRate(), 9600u) << "the voice player's again";
    EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX);
    EXPECT_TRUE(AUDIO_VoiceAvailable());
}

TEST_F(FrskyX, SPortOutLeavesThePortToPpmInput)
{
    Model.proto_opts[SPORTOUT] = 1;
    // The input mode sits in the top two bits and the channel count below them.
    Model.num_ppmin = static_cast<u8>(PPM_IN_TRAIN1 << 6 | 8);
    // Neither the echo's 57600 nor the voice player's 9600, so a change of the rate by the module
    // would be seen.
    UART_SetDataRate(115200);
    linked();
    EXPECT_EQ(SERIAL_DataRate(), 115200u);
    const u32 before = SERIAL_Sequence();
    stream(stuffed(sport_frame(0x0500, 1)));
    EXPECT_EQ(SERIAL_Sequence(), before);
    FRSKYX_Cmds(PROTOCMD_DEINIT);
    EXPECT_EQ(SERIAL_DataRate(), 115200u);
}

TEST_F(FrskyX, TheRfLogShowsTheEchoedFramesAmongThePackets)
{
    TempDir dir;
    const std::string path = dir.path() + "/rf.log";
    Model.proto_opts[SPORTOUT] = 1;
    // Opened before the module starts, so its first transactions are logged too.
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    FRSKYX_Cmds(PROTOCMD_INIT);
    // Not done with step(), because its collect() would clear the SPI recorder before
    // RFLOG_Drain() runs.
    for (int i = 0; i < 4 * 40; i++) {
        u64 at = 0;
        ASSERT_TRUE(CLOCK_NextProtocolDeadline(&at));
        HEADLESS_AdvanceToUs(at);
        RFLOG_Drain();
    }
    RFLOG_Close();
    const std::string log = read_file(path);
    // The start byte and the first four bytes of the canned cell frame with id 0x0300.
    const std::size_t sport = log.find(" SPORT 7e 1b 10 00 03 ");
    ASSERT_NE(sport, std::string::npos) << log.substr(0, 400);
    EXPECT_LT(log.find(" CC2500 ch="), sport);
    EXPECT_NE(log.find(" CC2500 ch=", sport), std::string::npos) << "packets go on after it";
}

// ---- Options --------------------------------------------------------------------------

TEST_F(FrskyX, OptionsOutsideTheirRangeAreNormalisedWhenItStarts)
{
    // `kept` is what must stand in the model afterwards and `said` the exact console text. A gain
    // of 0 turns into 100 without a message. The numeric options go to the nearest limit and the
    // others fall back to 0.
    struct Case {
        int opt;
        s16 given, kept;
        const char *said;
    } cases[] = {
        {AD2GAIN, 0, 100, ""},
        {AD2GAIN, -4, 100, "FrskyX: option 'AD2GAIN' out of range: -4, using 100\n"},
        {AD2GAIN, 2500, 2000, "FrskyX: option 'AD2GAIN' out of range: 2500, using 2000\n"},
        {AD2GAIN, 700, 700, ""},
        {FREQFINE, 300, 127, "FrskyX: option 'Freq-Fine' out of range: 300, using 127\n"},
        {FREQFINE, -300, -127, "FrskyX: option 'Freq-Fine' out of range: -300, using -127\n"},
        {FREQFINE, -9, -9, ""},
        {FORMAT, 5, 0, "FrskyX: option 'Format' out of range: 5, using 0\n"},
        {FAILSAFE, 3, 0, "FrskyX: option 'Failsafe' out of range: 3, using 0\n"},
        {RSSICHAN, -1, 0, "FrskyX: option 'RSSIChan' out of range: -1, using 0\n"},
        {SPORTOUT, 2, 0, "FrskyX: option 'S.PORT Out' out of range: 2, using 0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opt * 10000 + c.given);
        Model.proto_opts[c.opt] = c.given;
        EXPECT_EQ(capture_console([] { FRSKYX_Cmds(PROTOCMD_INIT); }), c.said);
        EXPECT_EQ(Model.proto_opts[c.opt], c.kept);
        FRSKYX_Cmds(PROTOCMD_DEINIT);
        // Puts the default back, so the next case reports nothing but its own option.
        Model.proto_opts[c.opt] = c.opt == AD2GAIN ? 100 : 0;
    }
    const auto *opts = static_cast<const char *const *>(FRSKYX_Cmds(PROTOCMD_GETOPTIONS));
    ASSERT_NE(opts, nullptr);
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, AD2GAIN, &o));
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.end, 2000);
    EXPECT_EQ(o.fast_step, 10);
    ASSERT_TRUE(PROTOCOL_GetOption(opts, SPORTOUT, &o));
    EXPECT_STREQ(o.name, "S.PORT Out");
    // Has to match the number of entries in Opt.
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 6);
}

TEST_F(FrskyX, AModelFileChoosesItAndItsOptionsByName)
{
    TempDir dir;
    dir.write("m.ini", "[radio]\nprotocol=FrskyX\nnum_channels=12\n\n[protocol_opts]\nFailsafe=NoPulse\n"
                       "AD2GAIN=0\nFreq-Fine=-30\nFormat=EU\nRSSIChan=LastChan\nS.PORT Out=Enabled\n");
    clear_model(1);
    std::string console = capture_console([&] { CONFIG_ReadModelFile((dir.path() + "/m.ini").c_str(), &Model); });
    EXPECT_EQ(console, "");
    EXPECT_EQ(Model.protocol, PROTOCOL_FRSKYX);
    EXPECT_EQ(Model.num_channels, 12);
    // The reader asks for the option list, which turns an AD2GAIN of 0 into 100.
    const s16 expect[6] = {NOPULSE, 100, -30, 1, 1, 1};
    // In the order of Opt. The file lists the options by name, and each must land at its own
    // index.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(Model.proto_opts[i], expect[i]) << i;
    start();
    run_packets(1);
    // The EU format sends 33 bytes instead of 30, and the length byte in front is one less than
    // the total: 0x20 is 32.
    EXPECT_EQ(air[0].len, 33);
    EXPECT_EQ(packet_bytes(air[0])[0], 0x20);
}

TEST_F(FrskyX, FreqFineChangedWhileRunningIsWrittenBeforeTheNextPacket)
{
    start();
    run_packets(1);
    // Drops the traffic of the first packet, so the count below sees only what follows the change.
    traffic.clear();
    Model.proto_opts[FREQFINE] = -20;
    run_packets(2);
    // -20 is 0xEC in two's complement. A count of 1 shows that the register is written for the
    // change.
    EXPECT_EQ(std::count(traffic.begin(), traffic.end(), Bytes{CC2500_0C_FSCTRL0, 0xEC}), 1);
}

TEST_F(FrskyX, CommandsAnswerAsTheFrameworkExpects)
{
    EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_NUMCHAN)), 16);
    EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 8);
    EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON);
    EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_FRSKY);
    EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(PROTO_Result(FRSKYX_Cmds(PROTOCMD_RESET)), 1);
    FRSKYX_Cmds(PROTOCMD_INIT);
    u64 at = 0;
    EXPECT_TRUE(CLOCK_NextProtocolDeadline(&at));
    FRSKYX_Cmds(PROTOCMD_DEINIT);
    // Stopping the module also removes its timer, so no deadline is left.
    EXPECT_FALSE(CLOCK_NextProtocolDeadline(&at));
}

}  // namespace
