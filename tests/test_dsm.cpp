// The DSM2/DSMX module on the emulated CYRF6936: its timer callback stepped
// by its own deadlines on the virtual clock, its packets and register writes
// read back out of the recorded SPI traffic, the chip's answers (transmission
// done, received telemetry, the band scan) given by reply scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/model_file.h"
#include "config/tx.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "cyrf_module.h"
#include "spi_harness.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "telemetry.h"

namespace {

// The module's identity, as bound receivers know it: it must never change.
// CRC seed ~0x5A1C; SOP code column (0x5A + 0x1C + 0xE0 + 2) & 7 = 0, data
// code column 7.
constexpr u8 ID[4] = {0x5A, 0x1C, 0xE0, 0x47};
// The inverse of the identity's first two bytes, 0x5A1C. It opens the bind packet high byte first
// and alternates with its own inverse as the seed when hopping.
constexpr u16 CRC = 0xA5E3;

// Its DSMX list, by the generator's rules.
const Bytes DSMX_LIST = {23, 67, 53, 27, 35, 9, 45, 29, 59, 69, 11, 25, 41, 43, 73, 17, 15, 21, 51, 57, 37, 61, 75};

// Codes of the table for the rows the first channels use: SOP column 0, the
// data code columns 7 and 8.
const Bytes SOP_ROW[4] = {
    {0x03, 0xBC, 0x6E, 0x8A, 0xEF, 0xBD, 0xFE, 0xF8},
    {0x83, 0xF7, 0xA8, 0x2D, 0x7A, 0x44, 0x64, 0xD3},
    {0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
    {0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
};
// Each row holds the eight bytes of column 7 and then the eight of column 8. The bind code below
// repeats the second half of row 0.
const Bytes DATA_ROW[4] = {
    {0x40, 0xBA, 0x97, 0xD5, 0x86, 0x4F, 0xCC, 0xD1, 0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86},
    {0x62, 0xF5, 0x2B, 0xAA, 0xFC, 0x33, 0xBF, 0xAF, 0x40, 0x56, 0x32, 0xD9, 0x0F, 0xD9, 0x5D, 0x97},
    {0x9E, 0x08, 0xD1, 0xAE, 0x59, 0x5E, 0xE8, 0xF0, 0xC0, 0x90, 0x8F, 0xBB, 0x7C, 0x8E, 0x2B, 0x8E},
    {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88, 0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40, 0x93},
};
// The first half is that of DATA_ROW[3]; the second starts one byte early, repeating the 0x88 that
// ends the first, and so lacks the 0x93 at the end.
const Bytes ORANGERX_ROW3 = {0x35, 0xD1, 0xFC, 0x97, 0x23, 0xD4, 0xC9, 0x88,
                             0x88, 0xE1, 0xD6, 0x31, 0x26, 0x5F, 0xBD, 0x40};
// Row 0, column 8, in both halves: not row 0 column 8 followed by row 1
// column 0, which differ.
const Bytes BIND_DATA_CODE = {0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86,
                              0xD7, 0xA1, 0x54, 0xB1, 0x5E, 0x89, 0xAE, 0x86};

// Indexes into Model.proto_opts, in the order in which PROTOCMD_GETOPTIONS lists the options.
enum Opt { TELEMETRY = 0, ORANGERX = 1, HIGHSPEED = 2, FLOGFILTER = 3 };

// Callback delays, us.
constexpr u16 RX_WINDOW = 4840;
// Follows the first window when a frame has one half: 1550 + 2460 + 1550 + 4840 + 11000 + 600 =
// 22000 us.
constexpr u16 SECOND_WINDOW = 11000;

// Channel values the packet tests send, channel i at CH_VALUES[i].
constexpr s32 CH_VALUES[12] = {-10000, 10000, 5000, -5000, 0, 2500, -2500, 7500, -7500, 12000, -15000, 15000};

// Drives DSM2_Cmds() and then runs the callback in one of two ways: step() makes one call and
// records the delay it asks for, run_ms() lets the virtual clock run. Sent packets are gathered in
// `air` and SPI transactions in `traffic`. Protocol, channel count and options are set in Model
// before start(), because the module takes the options over there.
class Dsm : public CyrfModule {
protected:
    void SetUp() override
    {
        CyrfModule::SetUp();
        Model.protocol = PROTOCOL_DSMX;
        Model.num_channels = 7;
        Model.tx_power = TXPOWER_10mW;
        Model.fixed_id = 0;
        for (auto &o : Model.proto_opts)
            o = 0;
    }
    void TearDown() override
    {
        DSM2_Cmds(PROTOCMD_DEINIT);
        CyrfModule::TearDown();
    }

    // PROTOCMD_INIT or PROTOCMD_BIND; the traffic of the set-up stays in
    // `traffic`, the packet decoder follows the chip from here.
    void start(ProtoCmds cmd = PROTOCMD_INIT)
    {
        // Decoder and logs are cleared before the command, so the set-up's own writes are the
        // first things recorded. `started_at` is taken before it too, and packet times are
        // measured from it.
        rf_decoder_cyrf6936.reset();
        traffic.clear();
        air.clear();
        delays.clear();
        started_at = HEADLESS_NowUs();
        DSM2_Cmds(cmd);
        collect();
    }
    // Steps until a receive window is open (the next step reads it).
    void open_window()
    {
        // The longest frame takes ten steps, so twelve pass a window whenever telemetry is on;
        // with telemetry off the loop ends in a failure instead of running for ever.
        for (int guard = 0; guard < 12; guard++) {
            const u16 d = step();
            if (d == RX_WINDOW || d == SECOND_WINDOW)
                return;
        }
        FAIL() << "no receive window";
    }
    // The writes to `reg`, data only, in order.
    std::vector<Bytes> writes_to(u8 reg) const
    {
        std::vector<Bytes> r;
        // The top bit of the first byte marks a write, so a read of the same register is left out;
        // that byte is dropped from the result.
        for (const auto &t : traffic) {
            if (!t.out.empty() && t.out[0] == (0x80 | reg))
                r.emplace_back(t.out.begin() + 1, t.out.end());
        }
        return r;
    }
    void set_channels()
    {
        for (int i = 0; i < 12; i++)
            Channels[i] = CH_VALUES[i];
    }
};

// Packs channel words high byte first, as they lie in a packet: 0x0EAA becomes 0E AA.
Bytes words(std::initializer_list<u16> ws)
{
    Bytes b;
    for (u16 w : ws) {
        b.push_back(static_cast<u8>(w >> 8));
        b.push_back(static_cast<u8>(w));
    }
    return b;
}

// ---- Binding --------------------------------------------------------------------

TEST_F(Dsm, InitialisationWritesTheStartUpSetThenTheBindSetOnChannel13)
{
    start(PROTOCMD_BIND);
    ASSERT_FALSE(traffic.empty());
    EXPECT_EQ(traffic[0].event, SPI_EVENT_RESET);
    // The complete write list in order; each entry is the register address with the write bit,
    // then its data. 0xA3, for instance, is a write to register 0x23, the data code, and {0x80,
    // 13} sets the channel.
    const std::vector<Bytes> expect = {
        {0x83, 0x3F}, {0x86, 0x4A}, {0x92, 0x0A}, {0x9B, 0x55}, {0x9C, 0x05}, {0xB2, 0x3C},
        {0xB5, 0x14}, {0x81, 0x10}, {0xA8, 0x02}, {0xA4, 0x04, 0x33, 0x33},  // preamble
        {0x83, 0x3F}, {0x90, 0x4A}, {0x9E, 0x14}, {0x9F, 0x04}, {0x94, 0x02},  // bind set
        {0x80, 13}, cat({0xA3}, BIND_DATA_CODE),
        {0x8F, 0x28}, {0x8E, 0x80},  // transmit mode
    };
    // The reset takes entry 0, hence the offset of one. Comparing sizes first keeps the loop
    // within the log and catches an extra write at the end.
    ASSERT_EQ(traffic.size(), 1 + expect.size());
    for (std::size_t i = 0; i < expect.size(); i++)
        EXPECT_EQ(traffic[1 + i].out, expect[i]) << "transaction " << i + 1;
    EXPECT_EQ(find({CYRF_25_MFG_ID, 0, 0, 0, 0, 0, 0}), -1) << "the chip's own id is not read";
    EXPECT_NE(PROTOCOL_Binding(), 0u);
}

TEST_F(Dsm, BindPacketCarriesTheIdentityChannelCountAndSums)
{
    struct Case {
        Protocols protocol;
        u8 num_channels;
        // In DSMX the byte after the channel count is 0xB2 with telemetry or from 8 channels on,
        // and 0xA2 otherwise. In DSM2 it is 0x01 below 8 channels and 0x02 from there, whatever
        // this field says.
        s16 telemetry;
        Bytes packet;
    };
    // Sum 0x170 + bytes 0-7 = 0x062E, then on over bytes 8-13.
    const Bytes head = {0xA5, 0xE3, 0x1F, 0xB8, 0xA5, 0xE3, 0x1F, 0xB8, 0x06, 0x2E, 0x01};
    // Worked through for the first row: the sum 0x062E is carried on over 06 2E 01 06 A2 00, which
    // add up to 0xDD, and 0x062E + 0xDD = 0x070B ends the packet. In the second row 0xB2 adds 0x10
    // more, giving 0x071B.
    const Case cases[] = {
        {PROTOCOL_DSMX, 6, 0, cat(head, {0x06, 0xA2, 0x00, 0x07, 0x0B})},
        {PROTOCOL_DSMX, 6, 1, cat(head, {0x06, 0xB2, 0x00, 0x07, 0x1B})},
        {PROTOCOL_DSMX, 7, 0, cat(head, {0x07, 0xA2, 0x00, 0x07, 0x0C})},
        {PROTOCOL_DSMX, 8, 0, cat(head, {0x08, 0xB2, 0x00, 0x07, 0x1D})},
        {PROTOCOL_DSMX, 10, 1, cat(head, {0x0A, 0xB2, 0x00, 0x07, 0x1F})},
        {PROTOCOL_DSMX, 12, 0, cat(head, {0x0C, 0xB2, 0x00, 0x07, 0x21})},
        {PROTOCOL_DSM2, 6, 1, cat(head, {0x06, 0x01, 0x00, 0x06, 0x6A})},
        {PROTOCOL_DSM2, 7, 0, cat(head, {0x07, 0x01, 0x00, 0x06, 0x6B})},
        {PROTOCOL_DSM2, 8, 0, cat(head, {0x08, 0x02, 0x00, 0x06, 0x6D})},
        {PROTOCOL_DSM2, 10, 0, cat(head, {0x0A, 0x02, 0x00, 0x06, 0x6F})},
        {PROTOCOL_DSM2, 12, 1, cat(head, {0x0C, 0x02, 0x00, 0x06, 0x71})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << ProtocolNames[c.protocol] << " " << int(c.num_channels) << " channels, telemetry "
                                        << c.telemetry);
        Model.protocol = c.protocol;
        Model.num_channels = c.num_channels;
        Model.proto_opts[TELEMETRY] = c.telemetry;
        start(PROTOCMD_BIND);
        run_packets(1);
        EXPECT_EQ(packet_bytes(air[0]), c.packet);
        EXPECT_EQ(air[0].channel, 13);
    }
}

TEST_F(Dsm, TheBindPhaseSendsOneBindPacketThenTheFrameCycle)
{
    tx_done();
    start(PROTOCMD_BIND);
    // Step one sends the bind packet, two checks it, three selects the channels and four sends the
    // first data packet, so two packets are in `air` after four steps.
    for (int i = 0; i < 4; i++)
        step();
    // 10000 to the bind packet, 8500 to its check, 1500 to the channel
    // selection, 10000 to the first data packet.
    EXPECT_EQ(delays, (std::vector<u16>{8500, 1500, 10000, 1550}));
    ASSERT_EQ(air.size(), 2u);
    EXPECT_EQ(air[0].channel, 13);
    EXPECT_EQ(air[1].channel, DSMX_LIST[0]);
    EXPECT_EQ(air[1].bytes[0], 0xE0) << "a data packet";
    // The transfer set before the first data packet.
    EXPECT_GE(find({0x83, 0x2F}), 0);
    EXPECT_GE(find({0x90, 0xEA}), 0);
}

TEST_F(Dsm, WhileBindingEnabledFailsafesAreSentUntilTheSticksMove)
{
    tx_done();
    Model.num_channels = 12;
    set_channels();
    // Output 0 is the throttle in this module's channel order. The failsafes are chosen to differ
    // from the live values, so each word shows which source it came from: -50 % is 1024 - 341 =
    // 683, while the live -100 % is 342.
    Model.limits[0].flags = CH_FAILSAFE_EN;  // throttle, live -100 %
    Model.limits[0].failsafe = -50;
    Model.limits[2].flags = CH_FAILSAFE_EN;  // elevator, live 50 %
    Model.limits[2].failsafe = 100;
    Model.limits[5].failsafe = 80;  // not enabled: live 25 %
    start(PROTOCMD_BIND);
    // A DSMX word is channel number << 11 plus an 11-bit value: aileron, number 1 at 100 %, is
    // 0x0800 | 1706 = 0x0EAA.
    run_packets(5);  // the bind packet, half A twice, half B twice
    // Half A slots 1, 5, 2: aileron and aux 1 live, elevator's failsafe.
    EXPECT_EQ(Bytes(air[1].bytes + 2, air[1].bytes + 8), words({0x0EAA, 0x2CAA, 0x1000 | 1706}));
    // Half B slot 0: throttle's failsafe, with the half-B mark.
    EXPECT_EQ(Bytes(air[3].bytes + 2, air[3].bytes + 4), words({0x8000 | 683}));
    // Long enough for the bind phase to end by time. Failsafes still go out, because what ends
    // them is a stick movement and not the clock.
    run_ms(2100);
    EXPECT_EQ(PROTOCOL_Binding(), 1u) << "the bind phase has run out but is not cleared";
    for (const auto &p : air) {
        // Bit 7 of byte 2 marks half B, whose first slot is the throttle; the bind packet on
        // channel 13 has another layout and is left out.
        if (p.channel != 13 && (p.bytes[2] & 0x80)) {
            EXPECT_EQ(Bytes(p.bytes + 2, p.bytes + 4), words({0x8000 | 683})) << "still the failsafe";
        }
    }

    // A full aileron deflection ends it: live values from the next packet
    // built.
    EMU_SetStick(EMU_RIGHT_H, EMU_STICK_MAX);
    air.clear();
    run_packets(6);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // Skips the first pair, which may have been built before the stick was seen. After that
    // throttle is back at its live 342 and elevator at 1365, that is 1024 + 341.
    for (std::size_t i = 2; i < air.size(); i++) {
        const RfPacket &p = air[i];
        if (p.bytes[2] & 0x80)
            EXPECT_EQ(Bytes(p.bytes + 2, p.bytes + 4), words({0x8000 | 342})) << "packet " << i;
        else
            EXPECT_EQ(Bytes(p.bytes + 6, p.bytes + 8), words({0x1000 | 1365})) << "packet " << i;
    }
}

// ---- Data packets ------------------------------------------------------------------

TEST_F(Dsm, DataPacketsByteForByte)
{
    tx_done();
    set_channels();
    struct Case {
        Protocols protocol;
        u8 num_channels;
        s16 highspeed;
        Bytes half_a;
        Bytes half_b;  // empty: one half per frame
    };
    // Half A of the 6-channel DSMX row reads: identity bytes 3 and 4 plain, then channel words for
    // numbers 1, 5, 2, 3, 0, 4, 6. DSM2 sends the same two bytes inverted, 1F B8, and shifts the
    // number by 10 instead of 11. Unused slots are 0xFFFF. With HighSpeed at 8 or 10 channels both
    // halves repeat numbers 1, 5, 2 and 3, so those go out every 11 ms instead of every 22.
    const Case cases[] = {
        {PROTOCOL_DSMX, 6, 0,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x1A, 0xAB, 0x01, 0x56, 0x24, 0x00, 0x33, 0x56}, {}},
        {PROTOCOL_DSMX, 7, 0,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x1A, 0xAB, 0x01, 0x56, 0x24, 0x00, 0x33, 0x56}, {}},
        {PROTOCOL_DSMX, 8, 0,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x24, 0x00, 0x33, 0x56, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xE0, 0x47, 0x81, 0x56, 0x3D, 0xFF, 0x1A, 0xAB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // HighSpeed at 8: channel 9 is beyond the count, so 0xFFFF.
        {PROTOCOL_DSMX, 8, 1,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x1A, 0xAB, 0x24, 0x00, 0x33, 0x56, 0xFF, 0xFF},
         {0xE0, 0x47, 0x8E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x1A, 0xAB, 0x01, 0x56, 0x3D, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSMX, 10, 0,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x24, 0x00, 0x33, 0x56, 0xFF, 0xFF, 0xFF, 0xFF},
         {0xE0, 0x47, 0x81, 0x56, 0x3D, 0xFF, 0x1A, 0xAB, 0x42, 0x01, 0x4F, 0x32, 0xFF, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSMX, 10, 1,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x1A, 0xAB, 0x24, 0x00, 0x33, 0x56, 0x42, 0x01},
         {0xE0, 0x47, 0x8E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x1A, 0xAB, 0x01, 0x56, 0x3D, 0xFF, 0x4F, 0x32}},
        {PROTOCOL_DSMX, 12, 0,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x24, 0x00, 0x33, 0x56, 0x50, 0x01, 0xFF, 0xFF},
         {0xE0, 0x47, 0x81, 0x56, 0x3D, 0xFF, 0x1A, 0xAB, 0x42, 0x01, 0x4F, 0x32, 0x5F, 0xFF, 0xFF, 0xFF}},
        // Above 10 channels HighSpeed changes nothing.
        {PROTOCOL_DSMX, 12, 1,
         {0xE0, 0x47, 0x0E, 0xAA, 0x2C, 0xAA, 0x15, 0x55, 0x24, 0x00, 0x33, 0x56, 0x50, 0x01, 0xFF, 0xFF},
         {0xE0, 0x47, 0x81, 0x56, 0x3D, 0xFF, 0x1A, 0xAB, 0x42, 0x01, 0x4F, 0x32, 0x5F, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSM2, 6, 0,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x0D, 0x56, 0x00, 0xAB, 0x12, 0x00, 0x19, 0xAB}, {}},
        {PROTOCOL_DSM2, 7, 0,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x0D, 0x56, 0x00, 0xAB, 0x12, 0x00, 0x19, 0xAB}, {}},
        {PROTOCOL_DSM2, 8, 0,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x12, 0x00, 0x19, 0xAB, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x1F, 0xB8, 0x80, 0xAB, 0x1E, 0xFF, 0x0D, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSM2, 8, 1,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x0D, 0x56, 0x12, 0x00, 0x19, 0xAB, 0xFF, 0xFF},
         {0x1F, 0xB8, 0x87, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x0D, 0x56, 0x00, 0xAB, 0x1E, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSM2, 10, 0,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x12, 0x00, 0x19, 0xAB, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x1F, 0xB8, 0x80, 0xAB, 0x1E, 0xFF, 0x0D, 0x56, 0x21, 0x01, 0x27, 0x99, 0xFF, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSM2, 10, 1,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x0D, 0x56, 0x12, 0x00, 0x19, 0xAB, 0x21, 0x01},
         {0x1F, 0xB8, 0x87, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x0D, 0x56, 0x00, 0xAB, 0x1E, 0xFF, 0x27, 0x99}},
        {PROTOCOL_DSM2, 12, 0,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x12, 0x00, 0x19, 0xAB, 0x28, 0x01, 0xFF, 0xFF},
         {0x1F, 0xB8, 0x80, 0xAB, 0x1E, 0xFF, 0x0D, 0x56, 0x21, 0x01, 0x27, 0x99, 0x2F, 0xFF, 0xFF, 0xFF}},
        {PROTOCOL_DSM2, 12, 1,
         {0x1F, 0xB8, 0x07, 0x55, 0x16, 0x55, 0x0A, 0xAA, 0x12, 0x00, 0x19, 0xAB, 0x28, 0x01, 0xFF, 0xFF},
         {0x1F, 0xB8, 0x80, 0xAB, 0x1E, 0xFF, 0x0D, 0x56, 0x21, 0x01, 0x27, 0x99, 0x2F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << ProtocolNames[c.protocol] << " " << int(c.num_channels)
                                        << " channels, HighSpeed " << c.highspeed);
        Model.protocol = c.protocol;
        Model.num_channels = c.num_channels;
        Model.proto_opts[HIGHSPEED] = c.highspeed;
        start();
        run_packets(8);
        for (std::size_t i = 0; i < air.size(); i++) {
            // The two packets of a pair are equal, so the pair number i / 2 decides: even is half
            // A, odd half B. Packets 2 and 3 are B, 4 and 5 are A again.
            const bool b = !c.half_b.empty() && i / 2 % 2 == 1;
            EXPECT_EQ(packet_bytes(air[i]), b ? c.half_b : c.half_a) << "packet " << i;
        }
    }
}

TEST_F(Dsm, ChannelValuesScaleToElevenOrTenBitsWithTheChannelNumber)
{
    tx_done();
    struct Case {
        s32 value;
        u16 dsmx;  // throttle's word, channel number 0
        u16 dsm2;
    };
    // ±100 % is 1024 ± 682 or 512 ± 341; ±150 % reaches the ends (the
    // truncation leaves the lowest at 1).
    const Case cases[] = {
        {-15000, 1, 1}, {-10000, 342, 171}, {0, 1024, 512}, {10000, 1706, 853}, {15000, 2047, 1023},
        {-3000000, 0, 0}, {3000000, 2047, 1023},  // far beyond the mixer's range: clamped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Channels[0] = c.value;
        Channels[6] = c.value;  // aux 2, slot 7: channel number 6 in the high bits
        for (Protocols p : {PROTOCOL_DSMX, PROTOCOL_DSM2}) {
            Model.protocol = p;
            start();
            run_packets(1);
            const bool x = p == PROTOCOL_DSMX;
            const u16 w = x ? c.dsmx : c.dsm2;
            // Throttle is the fifth slot of a 7-channel half: two header bytes and four words put
            // it at bytes 10 and 11. Aux 2 is the seventh, at 14 and 15.
            EXPECT_EQ(Bytes(air[0].bytes + 10, air[0].bytes + 12), words({w})) << ProtocolNames[p];
            // Aux 2 carries its number above the value: 342 becomes 6 << 11 | 342 = 0x3156 in
            // DSMX.
            EXPECT_EQ(Bytes(air[0].bytes + 14, air[0].bytes + 16), words({static_cast<u16>(w | 6 << (x ? 11 : 10))}))
                << ProtocolNames[p];
        }
    }
}

TEST_F(Dsm, FailsafeValuesWhileBindingScaleFromPercent)
{
    tx_done();
    struct Case {
        s8 failsafe;
        u16 dsmx;
        u16 dsm2;
    };
    // The percentage scales by 682 for DSMX and 341 for DSM2, and the fraction is dropped before
    // it is added to the middle. -128 gives 872.96, so 1024 - 872 = 152; 127 gives 866.14, so 1024
    // + 866 = 1890.
    const Case cases[] = {{-128, 152, 76}, {-100, 342, 171}, {-50, 683, 342}, {0, 1024, 512}, {100, 1706, 853},
                          {127, 1890, 945}};
    Model.limits[0].flags = CH_FAILSAFE_EN;
    Channels[0] = 10000;  // not sent while binding
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.failsafe));
        Model.limits[0].failsafe = c.failsafe;
        for (Protocols p : {PROTOCOL_DSMX, PROTOCOL_DSM2}) {
            Model.protocol = p;
            start(PROTOCMD_BIND);
            run_packets(2);
            EXPECT_EQ(Bytes(air[1].bytes + 10, air[1].bytes + 12), words({p == PROTOCOL_DSMX ? c.dsmx : c.dsm2}))
                << ProtocolNames[p];
        }
    }
}

TEST_F(Dsm, TheChannelCountIsClampedToSixToTwelve)
{
    tx_done();
    set_channels();
    struct Case {
        u8 model_channels;
        u8 sent;
    };
    const Case cases[] = {{0, 6}, {1, 6}, {4, 6}, {6, 6}, {12, 12}, {13, 12}, {16, 12}, {255, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.model_channels));
        Model.num_channels = c.model_channels;
        start(PROTOCMD_BIND);
        run_packets(2);
        // Byte 11 of the bind packet tells the receiver the count actually used.
        EXPECT_EQ(air[0].bytes[11], c.sent);
        // Up to 7 channels fit in one half of seven slots, so at a count of 6 the seventh still
        // carries aux 2. With 12 the channels are spread over two halves and this slot of half A
        // stays empty.
        if (c.sent == 6) {
            // One half, all seven slots from Channels, aux 2 included.
            EXPECT_EQ(Bytes(air[1].bytes + 14, air[1].bytes + 16), words({0x3000 | (1024 - 170)}));
        } else {
            EXPECT_EQ(Bytes(air[1].bytes + 14, air[1].bytes + 16), words({0xFFFF})) << "the empty slot";
        }
    }
}

TEST_F(Dsm, AChannelCountFromABadModelFileIsClampedToo)
{
    tx_done();
    TempDir dir;
    // The model file is named relatively, so the test moves into its own directory and puts the
    // old one back at the end.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    struct Case {
        const char *line;
        u8 sent;
    };
    const Case cases[] = {{"num_channels=40", 12}, {"num_channels=-3", 6}, {"num_channels=3", 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        dir.write("m.ini", std::string("[radio]\nprotocol=DSMX\n") + c.line + "\n");
        capture_console([] { CONFIG_ReadModelFile("m.ini", &Model); });
        EXPECT_EQ(Model.protocol, PROTOCOL_DSMX);
        start(PROTOCMD_BIND);
        run_packets(1);
        EXPECT_EQ(air[0].bytes[11], c.sent);
    }
    std::filesystem::current_path(cwd);
}

// ---- Hopping ----------------------------------------------------------------------------

TEST_F(Dsm, DsmxListsHold23ChannelsOfOneParitySpreadOverTheBands)
{
    // The rules must hold whatever the identity, so the set includes all zeros, all ones and ids
    // with either lowest bit.
    const u8 ids[][4] = {{0x5A, 0x1C, 0xE0, 0x47}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56, 0x78},
                         {0x87, 0x65, 0x43, 0x21}, {0x00, 0x00, 0x00, 0x01}, {0xDE, 0xAD, 0xBE, 0xEF}};
    for (const auto &id : ids) {
        SCOPED_TRACE(testing::Message() << std::hex << int(id[0]) << " " << int(id[1]) << " " << int(id[2]) << " "
                                        << int(id[3]));
        u8 list[DSM2_DSMX_CHANNELS];
        DSM2_DsmxChannels(id, list);
        std::set<u8> distinct(list, list + DSM2_DSMX_CHANNELS);
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(DSM2_DSMX_CHANNELS));
        // The id is inverted: channels have the parity of the id's lowest bit.
        const int parity = id[3] & 1;
        // The bands are 3 to 27, 28 to 51 and 52 to 75, and 8 + 7 + 8 makes the 23 channels of the
        // list.
        int bands[3] = {0, 0, 0};
        for (u8 ch : list) {
            EXPECT_EQ(ch & 1, parity) << int(ch);
            ASSERT_GE(ch, 3);
            ASSERT_LE(ch, 75);
            bands[ch <= 27 ? 0 : ch <= 51 ? 1 : 2]++;
        }
        EXPECT_EQ(bands[0], 8);
        EXPECT_EQ(bands[1], 7);
        EXPECT_EQ(bands[2], 8);
    }
    // The generator's own sequence, for two identities.
    u8 list[DSM2_DSMX_CHANNELS];
    // The checks above would accept a different order. Transmitter and receiver must hop alike, so
    // two full sequences are fixed here.
    DSM2_DsmxChannels(ID, list);
    EXPECT_EQ(Bytes(list, list + DSM2_DSMX_CHANNELS), DSMX_LIST);
    const u8 zero[4] = {0, 0, 0, 0};
    DSM2_DsmxChannels(zero, list);
    EXPECT_EQ(Bytes(list, list + DSM2_DSMX_CHANNELS),
              (Bytes{48, 20, 36, 68, 6, 66, 74, 70, 56, 16, 38, 60, 26, 22, 50, 10, 24, 4, 42, 58, 54, 30, 44}));
}

TEST_F(Dsm, DsmxHopsThroughItsListWithEachRowsCodesAndAlternatingSeeds)
{
    tx_done();
    start();
    // Twice round the list and two packets more, so the wrap from the last channel to the first is
    // seen twice. The channel changes with each packet, also within a pair.
    run_packets(2 * DSM2_DSMX_CHANNELS + 2);
    for (std::size_t i = 0; i < air.size(); i++)
        EXPECT_EQ(air[i].channel, DSMX_LIST[i % DSMX_LIST.size()]) << "packet " << i;

    // The first eight switches: rows (ch - 2) mod 5 of 23 67 53 27 35 9 45 29.
    const int rows[8] = {1, 0, 1, 0, 3, 2, 3, 2};
    // The codes are read from the writes, one per channel switch. Channel 23 has row (23 - 2) mod
    // 5 = 1, channel 67 row 65 mod 5 = 0.
    const std::vector<Bytes> sop = writes_to(CYRF_22_SOP_CODE);
    const std::vector<Bytes> data = writes_to(CYRF_23_DATA_CODE);
    const std::vector<Bytes> lsb = writes_to(CYRF_15_CRC_SEED_LSB);
    const std::vector<Bytes> msb = writes_to(CYRF_16_CRC_SEED_MSB);
    ASSERT_GE(sop.size(), 8u);
    ASSERT_GE(data.size(), 8u);
    ASSERT_GE(msb.size(), 8u);
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(testing::Message() << "switch " << i);
        EXPECT_EQ(sop[i], SOP_ROW[rows[i]]);
        EXPECT_EQ(data[i], DATA_ROW[rows[i]]);
        // The seed alternates with the switches: 0xA5E3 on even ones, its inverse 0x5A1C on odd
        // ones, so the low byte is E3 or 1C.
        const u16 seed = i % 2 ? static_cast<u16>(~CRC) : CRC;
        EXPECT_EQ(lsb[i], Bytes{static_cast<u8>(seed)});
        EXPECT_EQ(msb[i], Bytes{static_cast<u8>(seed >> 8)});
    }
}

TEST_F(Dsm, OrangeRxTakesItsOwnSecondDataHalfOnRowThree)
{
    tx_done();
    for (s16 orange : {0, 1}) {
        SCOPED_TRACE(orange);
        Model.proto_opts[ORANGERX] = orange;
        start();
        // Six packets reach the fourth channel, 27 in row 0, and the fifth, 35 in row 3; of these
        // two just the latter depends on the option.
        run_packets(6);
        const std::vector<Bytes> data = writes_to(CYRF_23_DATA_CODE);
        ASSERT_GE(data.size(), 6u);
        EXPECT_EQ(data[3], DATA_ROW[0]) << "row 0 as always";
        EXPECT_EQ(data[4], orange ? ORANGERX_ROW3 : DATA_ROW[3]) << "channel 35, row 3";
    }
}

TEST_F(Dsm, Dsm2UsesTwoOfTheTenQuietestChannelsTheScanFinds)
{
    tx_done();
    Model.protocol = PROTOCOL_DSM2;
    // Every channel loud but these ten, at least 5 apart.
    const std::set<u8> quiet = {10, 17, 24, 31, 38, 45, 52, 59, 66, 73};
    std::set<u8> chosen;
    for (int run = 0; run < 6; run++) {
        SCOPED_TRACE(run);
        Bytes scan;
        // Two replies per scanned channel: the first says that the chip is still receiving, the
        // second is the level, 2 for the quiet channels and 30 for the rest.
        for (int ch = 0; ch < CYRF_SCAN_CHANNELS; ch++) {
            scan.push_back(0x80);  // RX_CTRL: still receiving
            scan.push_back(quiet.count(static_cast<u8>(ch)) ? 2 : 30);
        }
        queue_replies(CYRF6936, scan);
        start();
        EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0) << "the scan read every level";
        run_packets(8);
        const u8 a = air[0].channel, b = air[1].channel;
        EXPECT_TRUE(quiet.count(a)) << int(a);
        EXPECT_TRUE(quiet.count(b)) << int(b);
        EXPECT_NE(a, b);
        for (std::size_t i = 0; i < air.size(); i++)
            EXPECT_EQ(air[i].channel, i % 2 ? b : a) << "packet " << i;
        chosen.insert(a);
        chosen.insert(b);
        // DSM2 rows: channel mod 5.
        const std::vector<Bytes> sop = writes_to(CYRF_22_SOP_CODE);
        ASSERT_GE(sop.size(), 2u);
        // SOP_ROW holds rows 0 to 3 alone, so a start on channel 24 or 59, row 4, is not compared.
        if (a % 5 < 4) {
            EXPECT_EQ(sop[0], SOP_ROW[a % 5]);
        }
    }
    EXPECT_GT(chosen.size(), 2u) << "the draw varies between starts";
}

// ---- Frame timing --------------------------------------------------------------------

TEST_F(Dsm, FramesLast22msInOneHalfOrTwoOf11ms)
{
    tx_done();
    struct Case {
        u8 num_channels;
        s16 telemetry;
        std::vector<u16> frame;  // delays after the first data packet
    };
    // With telemetry the long pause gives way to receive windows: 16440 becomes 4840 + 11000 +
    // 600, and in a half of 11 ms 5440 becomes 4840 + 600. The sums stay the same, so telemetry
    // does not change the frame rate.
    const Case cases[] = {
        {7, 0, {1550, 2460, 1550, 16440}},
        {8, 0, {1550, 2460, 1550, 5440, 1550, 2460, 1550, 5440}},
        {6, 1, {1550, 2460, 1550, 4840, 11000, 600}},
        {12, 1, {1550, 2460, 1550, 4840, 600, 1550, 2460, 1550, 4840, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.num_channels) << " channels, telemetry " << c.telemetry);
        Model.num_channels = c.num_channels;
        Model.proto_opts[TELEMETRY] = c.telemetry;
        start();
        EXPECT_EQ(step(), 10000) << "channel selection";
        const std::size_t frames = 3;
        for (std::size_t i = 0; i < frames * c.frame.size(); i++)
            step();
        std::vector<u16> expect{10000};
        for (std::size_t f = 0; f < frames; f++)
            expect.insert(expect.end(), c.frame.begin(), c.frame.end());
        EXPECT_EQ(delays, expect);
        u32 total = 0;
        for (u16 d : c.frame)
            total += d;
        EXPECT_EQ(total, 22000u);
        // Packets go out in pairs, the pair's first at the frame's (or half's) start.
        const std::size_t per_frame = c.num_channels > 7 ? 4 : 2;
        ASSERT_EQ(air.size(), frames * per_frame);
        // Two packets make one pair per 22 ms frame, four make two pairs, which gives 22000 or
        // 11000 us from pair to pair.
        const u32 half = 22000 / (per_frame / 2);
        for (std::size_t i = 0; i + 2 < air.size(); i += 2)
            EXPECT_EQ(air[i + 2].time_us - air[i].time_us, half) << "pair " << i / 2;
        for (std::size_t i = 0; i < air.size(); i += 2)
            EXPECT_EQ(air[i + 1].time_us - air[i].time_us, 1550u + 2460u);
        EXPECT_EQ(air[0].time_us, started_at + 10000 + 10000) << "start, channel selection";
    }
}

TEST_F(Dsm, OnTheFreeRunningClockPairsFollowEvery22msOr11ms)
{
    struct Case {
        u8 num_channels;
        s16 telemetry;
        u32 pair_us;
    };
    const Case cases[] = {{7, 0, 22000}, {7, 1, 22000}, {9, 0, 11000}, {12, 1, 11000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.num_channels) << " channels, telemetry " << c.telemetry);
        Model.num_channels = c.num_channels;
        Model.proto_opts[TELEMETRY] = c.telemetry;
        // No tx_done() here: completion comes from the chip model after the airtime, and the
        // packet times must be the same as with a scripted chip.
        start();  // the chip model: each transmission ends after its airtime
        run_ms(1000);
        // 20 ms to the first packet, then a pair every frame or half, the
        // second packet 4010 us after the first.
        std::vector<u64> expect, got;
        for (u64 i = 0;; i++) {
            // Packet 3 with 7 channels, for example, is the second of pair 1: 20000 + 22000 + 4010
            // = 46010 us.
            const u64 at = 20000 + i / 2 * c.pair_us + i % 2 * 4010;
            if (at > 1000000)
                break;
            expect.push_back(at);
        }
        for (const auto &p : air)
            got.push_back(p.time_us - started_at);
        EXPECT_EQ(got, expect);
        for (std::size_t i = 0; i < air.size(); i++)
            EXPECT_EQ(air[i].channel, DSMX_LIST[i % DSMX_LIST.size()]) << "packet " << i;
    }
}

TEST_F(Dsm, ThePowerIsRefreshedOncePerFrame)
{
    tx_done();
    Model.num_channels = 12;
    start();
    step();
    // Eight steps are one frame of two halves, and a single power write among them shows that it
    // is not repeated per half.
    for (int i = 0; i < 8; i++)
        step();
    EXPECT_EQ(count({0x83, 0x28 | TXPOWER_10mW}), 1);
    // The model's power changes while the module runs; the next frame picks it up without a new
    // start.
    Model.tx_power = TXPOWER_100mW;
    for (int i = 0; i < 8; i++)
        step();
    EXPECT_EQ(count({0x83, 0x28 | TXPOWER_100mW}), 1);
    EXPECT_EQ(air.back().power, TXPOWER_100mW);
}

TEST_F(Dsm, WithoutTheDoneBitThePollsAreBounded)
{
    SPI_ReplyRegister(CYRF6936, CYRF_04_TX_IRQ_STATUS, 0x00);  // a chip that never finishes
    start();
    step();
    // First packet, its check, second packet, its check. Each check polls the status and has to
    // give up by count, since the done bit stays clear.
    for (int i = 0; i < 4; i++)
        step();
    EXPECT_EQ(count({CYRF_04_TX_IRQ_STATUS, 0x00}), 20 + 21);
    EXPECT_EQ(air.size(), 2u) << "the frame goes on";
}

TEST_F(Dsm, WithTelemetryAFailedTransmissionResetsTheChip)
{
    Model.proto_opts[TELEMETRY] = 1;
    struct Case {
        const char *name;
        u8 reg;
        u8 value;
        bool reset;
    };
    // 0x20 is the error and 0x02 the done bit of the status, so 0x22 counts as sent. A transmit
    // control still at 0x80 shows a transmission that has not ended, and it leads to a reset as
    // well.
    const Case cases[] = {
        {"error without done", CYRF_04_TX_IRQ_STATUS, 0x20, true},
        {"still transmitting", CYRF_02_TX_CTRL, 0x80, true},
        {"error with done", CYRF_04_TX_IRQ_STATUS, 0x22, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_ReplyReset();
        SPI_ReplyRegister(CYRF6936, c.reg, c.value);
        start();
        step();  // channel selection
        step();  // first packet
        traffic.clear();
        // The delay to the second packet is the same with and without a reset, so the recovery
        // keeps the frame's timing.
        EXPECT_EQ(step(), 2460);
        int reset = -1;
        for (std::size_t i = 0; i < traffic.size(); i++) {
            if (traffic[i].event == SPI_EVENT_RESET)
                reset = static_cast<int>(i);
        }
        EXPECT_EQ(reset >= 0, c.reset);
        if (reset < 0)
            continue;
        const int startup = find({0x83, 0x3F}, static_cast<std::size_t>(reset));
        const int transfer = find({0x83, 0x2F}, static_cast<std::size_t>(reset));
        const int tx = find({0x8F, 0x28}, static_cast<std::size_t>(reset));
        const int channel = find({0x80, DSMX_LIST[1]}, static_cast<std::size_t>(reset));
        // The reset loses the chip's set-up, so the order matters: start-up set, transfer set,
        // transmit mode, and then the switch to the next channel.
        EXPECT_GT(startup, reset);
        EXPECT_GT(transfer, startup);
        EXPECT_GT(tx, transfer);
        EXPECT_GT(channel, tx) << "then on to the second channel";
    }
}

// ---- Telemetry ---------------------------------------------------------------------

// A received packet: RX_IRQ_STATUS complete (read twice), the count, the bytes.
void answer(const Bytes &packet, u8 count = 16)
{
    const std::size_t n = std::min<std::size_t>(count, packet.size());
    // The replies start as zeros, so q[1], the second status read, reports no error. The raw
    // `count` goes into q[2] while just n bytes follow, which lets a caller announce another
    // length than it supplies.
    Bytes q(3 + n);
    q[0] = 0x02;
    q[2] = count;
    std::copy(packet.begin(), packet.begin() + static_cast<long>(n), q.begin() + 3);
    queue_replies(CYRF6936, q);
}

Bytes telem(std::initializer_list<u8> head)
{
    Bytes b(head);
    b.resize(16, 0);
    return b;
}

// Telemetry is switched on before start(), since options are taken over there. Each test then
// feeds packets through receive windows and looks at the shared Telemetry store.
class DsmTelemetry : public Dsm {
protected:
    void SetUp() override
    {
        Dsm::SetUp();
        Model.proto_opts[TELEMETRY] = 1;
        tx_done();
        start();
    }
    // Each packet in a receive window of its own.
    void receive(const std::vector<Bytes> &packets)
    {
        // The order is fixed: open_window() stops with the window open, the answer is queued, and
        // the next step reads it. Queued earlier, the replies could be used up by other reads of
        // the chip.
        for (const Bytes &p : packets) {
            open_window();
            answer(p);
            step();
            EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0) << "read as much as the chip offered";
        }
    }
    // Checks value and update mark apart, because a packet may store a value without marking it as
    // updated, as the 0xFFFF of a missing reading does.
    void expect(const std::vector<Expect> &e)
    {
        for (const auto &x : e) {
            EXPECT_EQ(stored_telemetry(x.id), x.value) << "id " << x.id;
            EXPECT_EQ(TELEMETRY_IsUpdated(x.id) != 0, x.updated) << "id " << x.id;
        }
    }
};

// The rpm packet holds a period: 60000000 / 20000 = 3000. A period of 150, or a missing one, gives
// 0. The temperature goes from Fahrenheit to Celsius: (86 - 32) * 5 / 9 = 30.
TEST_F(DsmTelemetry, EveryPacketTypeIsDecoded)
{
    // In a GPS position the last byte holds the signs: 0x07 stands for north, east and 100 degrees
    // more, so a longitude of 12 becomes 112, while 0x80 gives south, west and below sea level.
    struct Case {
        const char *name;
        // A GPS position needs two packets in this order: the status packet's tenth byte, 0x01,
        // supplies the thousands of the altitude, so 345.6 m in the position packet becomes 1345.6
        // m, stored as 1345600.
        std::vector<Bytes> packets;
        // One degree is 3600000 units and one ten-thousandth of a minute is 6, so 47 degrees
        // 34.5678 minutes is stored as 47 * 3600000 + 345678 * 6.
        std::vector<Expect> expect;
    };
    // BCD fields come low byte first: 45 12 reads 1245. In the speed controller row 0x0102 = 258
    // times 10 is 2580 rpm, and the last bytes 0x0C, 0x0D and 0x0E times 5 give 60, 65 and 70. The
    // power box alarms keep their bit positions, so 0x0B yields 1, 2, 0 and 8.
    const Case cases[] = {
        {"current", {telem({0x03, 0, 0x01, 0x2C})}, {{TELEM_DSM_AMPS1, 300, true}}},
        {"airspeed without a reading", {telem({0x11, 0, 0xFF, 0xFF})}, {{TELEM_DSM_AIRSPEED, 0xFFFF, false}}},
        {"altitude", {telem({0x12, 0, 0x01, 0x23, 0x04, 0x56})},
         {{TELEM_DSM_ALTITUDE, 0x123, true}, {TELEM_DSM_ALTITUDE_MAX, 0x456, true}}},
        {"g-forces",
         {telem({0x14, 0, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0xFF, 0x9C})},
         {{TELEM_DSM_GFORCE_X, 1, true}, {TELEM_DSM_GFORCE_Y, 2, true}, {TELEM_DSM_GFORCE_Z, 3, true},
          {TELEM_DSM_GFORCE_XMAX, 4, true}, {TELEM_DSM_GFORCE_YMAX, 5, true}, {TELEM_DSM_GFORCE_ZMAX, 6, true},
          {TELEM_DSM_GFORCE_ZMIN, 0xFF9C, true}}},
        {"receiver capacity, low byte first", {telem({0x18, 0, 0x34, 0x12, 0x78, 0x56, 0xE8, 0x03})},
         {{TELEM_DSM_RXPCAP_AMPS, 0x1234, true}, {TELEM_DSM_RXPCAP_CAPACITY, 0x5678, true},
          {TELEM_DSM_RXPCAP_VOLT, 1000, true}}},
        {"flight pack capacity, low byte first", {telem({0x34, 0, 0x10, 0x00, 0xFF, 0xFF, 0x2C, 0x01})},
         {{TELEM_DSM_FPCAP_AMPS, 16, true}, {TELEM_DSM_FPCAP_CAPACITY, 0xFFFF, false},
          {TELEM_DSM_FPCAP_TEMP, 300, true}}},
        {"vario", {telem({0x40, 0, 0x01, 0x00, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6})},
         {{TELEM_DSM_VARIO_ALTITUDE, 256, true}, {TELEM_DSM_VARIO_CLIMBRATE1, 1, true},
          {TELEM_DSM_VARIO_CLIMBRATE6, 6, true}}},
        {"flight log", {telem({0x7F, 0, 0, 10, 0, 20, 0, 30, 0xFF, 0xFF, 0, 5, 0, 1, 0x01, 0xF4})},
         {{TELEM_DSM_FLOG_FADESA, 10, true}, {TELEM_DSM_FLOG_FADESB, 20, true}, {TELEM_DSM_FLOG_FADESL, 30, true},
          {TELEM_DSM_FLOG_FADESR, 0xFFFF, false}, {TELEM_DSM_FLOG_FRAMELOSS, 5, true},
          {TELEM_DSM_FLOG_HOLDS, 1, true}, {TELEM_DSM_FLOG_VOLT1, 500, true}}},
        {"flight log, other type", {telem({0xFF, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xF0})},
         {{TELEM_DSM_FLOG_FADESA, 7, true}, {TELEM_DSM_FLOG_VOLT1, 496, true}}},
        {"power box", {telem({0x0A, 0, 0x01, 0xF4, 0x02, 0x58, 0x03, 0xE8, 0x07, 0xD0, 0, 0, 0, 0, 0, 0x0B})},
         {{TELEM_DSM_PBOX_VOLT1, 500, true}, {TELEM_DSM_PBOX_VOLT2, 600, true}, {TELEM_DSM_PBOX_CAPACITY1, 1000, true},
          {TELEM_DSM_PBOX_CAPACITY2, 2000, true}, {TELEM_DSM_PBOX_ALARMV1, 1, true}, {TELEM_DSM_PBOX_ALARMV2, 2, true},
          {TELEM_DSM_PBOX_ALARMC1, 0, true}, {TELEM_DSM_PBOX_ALARMC2, 8, true}}},
        {"turbine, BCD",
         {telem({0x15, 0, 0x0B, 0x95, 0x45, 0x12, 0x50, 0x03, 0x67, 0x95, 0, 0, 0x80, 0x06, 0, 0x02})},
         {{TELEM_DSM_JETCAT_STATUS, 0x0B, true}, {TELEM_DSM_JETCAT_THROTTLE, 95, true},
          {TELEM_DSM_JETCAT_PACKVOLT, 1245, true}, {TELEM_DSM_JETCAT_PUMPVOLT, 350, true},
          {TELEM_DSM_JETCAT_RPM, 567, true}, {TELEM_DSM_JETCAT_TEMPEGT, 680, true},
          {TELEM_DSM_JETCAT_OFFCOND, 2, true}}},
        {"GPS status, BCD",
         {telem({0x17, 0, 0x34, 0x12, 0, 0x59, 0x30, 0x23, 0x12, 0x01})},
         // 1234 tenths of a knot; 23:30:59
         {{TELEM_GPS_SPEED, 1234 * 5556 / 4 / 27, true}, {TELEM_GPS_TIME, 23 << 12 | 30 << 6 | 59, true},
          {TELEM_GPS_SATCOUNT, 12, true}}},
        {"GPS position after a status: north, east beyond 99 degrees",
         {telem({0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}),
          telem({0x16, 0, 0x56, 0x34, 0x78, 0x56, 0x34, 0x47, 0x21, 0x43, 0x05, 0x12, 0x45, 0x23, 0, 0x07})},
         {{TELEM_GPS_ALT, 1345600, true},
          {TELEM_GPS_LAT, 47 * 3600000 + 345678 * 6, true},
          {TELEM_GPS_LONG, 112 * 3600000 + 54321 * 6, true},
          {TELEM_GPS_HEADING, 2345, true}}},
        {"GPS position: below sea level, south, west",
         {telem({0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}),
          telem({0x16, 0, 0x05, 0x00, 0x00, 0x30, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0, 0x80})},
         {{TELEM_GPS_ALT, -500, true}, {TELEM_GPS_LAT, -(9 * 3600000 + 3000 * 6), true},
          {TELEM_GPS_LONG, -(1 * 3600000), true}, {TELEM_GPS_HEADING, 0, true}}},
        {"speed controller",
         {telem({0x20, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E})},
         {{TELEM_DSM_ESC_RPM, 2580, true}, {TELEM_DSM_ESC_VOLT1, 0x0304, true}, {TELEM_DSM_ESC_TEMP1, 0x0506, true},
          {TELEM_DSM_ESC_AMPS1, 0x0708, true}, {TELEM_DSM_ESC_TEMP2, 0x090A, true}, {TELEM_DSM_ESC_AMPS2, 11, true},
          {TELEM_DSM_ESC_VOLT2, 60, true}, {TELEM_DSM_ESC_THROTTLE, 65, true}, {TELEM_DSM_ESC_OUTPUT, 70, true}}},
        {"rpm, battery, temperature", {telem({0x7E, 0, 0x4E, 0x20, 0x04, 0x56, 0x00, 0x56})},
         {{TELEM_DSM_FLOG_RPM1, 3000, true}, {TELEM_DSM_FLOG_VOLT2, 0x456, true}, {TELEM_DSM_FLOG_TEMP1, 30, true}}},
        {"rpm too slow, no temperature", {telem({0x7E, 0, 0x00, 150, 0, 0, 0x7F, 0xFF})},
         {{TELEM_DSM_FLOG_RPM1, 0, true}, {TELEM_DSM_FLOG_TEMP1, 0, true}}},
        {"no rpm reading, other type", {telem({0xFE, 0, 0xFF, 0xFF, 0, 0, 0x00, 32})},
         {{TELEM_DSM_FLOG_RPM1, 0, true}, {TELEM_DSM_FLOG_TEMP1, 0, true}}},
        {"unknown type", {telem({0x55, 0, 0x12, 0x34, 0x56, 0x78})},
         {{TELEM_DSM_FLOG_FADESA, 0, false}, {TELEM_DSM_AMPS1, 0, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Values and marks of the row before must go, since a row also checks what is not updated.
        TELEMETRY_Reset();
        receive(c.packets);
        expect(c.expect);
    }
}

TEST_F(DsmTelemetry, TheFlightLogFilterDropsImplausibleJumps)
{
    // Varies the first fades counter, the frame loss and the holds; the other fields stay alike,
    // so they cannot trigger the filter.
    auto flog = [](u16 a, u16 loss, u16 holds) {
        return telem({0x7F, 0, static_cast<u8>(a >> 8), static_cast<u8>(a), 0, 20, 0, 30, 0xFF, 0xFF,
                      static_cast<u8>(loss >> 8), static_cast<u8>(loss), 0, static_cast<u8>(holds), 0x01, 0xF4});
    };
    struct Case {
        const char *name;
        s16 filter;
        std::vector<Bytes> packets;  // after fades A 10, loss 5, holds 0
        s32 fades_a, loss, holds;
    };
    // The limit lies between a rise of 510, which is taken, and 511: 516 - 5 is dropped. A rise in
    // the holds from 0 to 1 lets a jump of 600 pass, and 16 holds cause a packet to be dropped
    // although its counters did not jump.
    const Case cases[] = {
        {"a jump of 600 fades is dropped", 1, {flog(610, 5, 0)}, 10, 5, 0},
        {"unless the holds rose", 1, {flog(610, 5, 1)}, 610, 5, 1},
        {"510 is still plausible", 1, {flog(520, 5, 0)}, 520, 5, 0},
        {"a jump of the frame loss is dropped", 1, {flog(10, 516, 0)}, 10, 5, 0},
        {"more than 15 holds is corrupt", 1, {flog(10, 5, 16)}, 10, 5, 0},
        {"without the filter everything is taken", 0, {flog(610, 900, 16)}, 610, 900, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Model.proto_opts[FLOGFILTER] = c.filter;
        start();
        TELEMETRY_Reset();
        receive({flog(10, 5, 0)});
        receive(c.packets);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FADESA], c.fades_a);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS], c.loss);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_FLOG_HOLDS], c.holds);
    }
}

TEST_F(DsmTelemetry, OnlyCompleteErrorFreeWholePacketsAreRead)
{
    // Amps 77 lies in bytes 2 and 3, so even the five-byte packet contains it; that the store
    // stays at 0 there shows that a short packet is read out but not decoded.
    const Bytes amps = telem({0x03, 0, 0x00, 77});
    struct Case {
        const char *name;
        // The replies in the order of reading: status, status again, count, data. Rows that stop
        // early contain just the replies that should be asked for.
        Bytes queue;
        int read;  // bytes read from the receive buffer, -1 none
        bool decoded;
    };
    const Case cases[] = {
        {"complete", cat({0x02, 0x00, 16}, amps), 16, true},
        {"nothing received", {0x00}, -1, false},
        {"complete with an error", {0x03}, -1, false},
        {"error shows on the second read", {0x02, 0x01}, -1, false},
        {"short packet", cat({0x02, 0x00, 5}, Bytes(amps.begin(), amps.begin() + 5)), 5, false},
        // RX_COUNT is clamped to the 16-byte buffer.
        {"count beyond the buffer", cat({0x02, 0x00, 200}, amps), 16, true},
        {"count 255", cat({0x02, 0x00, 255}, amps), 16, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TELEMETRY_Reset();
        open_window();
        traffic.clear();
        queue_replies(CYRF6936, c.queue);
        step();
        EXPECT_EQ(SPI_ReplyQueued(CYRF6936), 0);
        int read = -1;
        for (const auto &t : traffic) {
            // One transaction is the address byte plus the bytes clocked in, hence the - 1. A
            // count of 200 or 255 must still give 16 here.
            if (!t.out.empty() && t.out[0] == CYRF_21_RX_BUFFER)
                read = static_cast<int>(t.out.size()) - 1;
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(Telemetry.value[TELEM_DSM_AMPS1], c.decoded ? 77 : 0);
    }
}

TEST_F(DsmTelemetry, HostilePacketsOfEveryTypeStayInsideTheStore)
{
    // Any type with all bytes 0xFF, then with bytes of a counting pattern:
    // only the family's ids and the GPS record may change.
    const u16 capabilities = Telemetry.capabilities;
    // All 256 type bytes are sent, known or not, each with three fills: 0xFF as in a missing
    // reading, 0x99 as the highest BCD digits, and zeros.
    for (int type = 0; type < 256; type++) {
        for (u8 fill : {0xFF, 0x99, 0x00}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " fill " << int(fill));
            Bytes p(16, fill);
            p[0] = static_cast<u8>(type);
            receive({p});
            // Entry 0 and the capabilities lie outside what a packet may change, so a stray index
            // would show here.
            EXPECT_EQ(Telemetry.value[0], 0);
            EXPECT_EQ(Telemetry.capabilities, capabilities);
            EXPECT_EQ(Telemetry.updated[2] >> 2, 0u) << "no update bit past the GPS ids";
        }
    }
}

TEST_F(Dsm, TheReceiveWindowsFollowTheSecondPacketOnItsChannel)
{
    tx_done();
    Model.proto_opts[TELEMETRY] = 1;
    start();
    // One step of channel selection and two frames of six steps. Two frames with two windows each
    // make the four RX starts counted below.
    for (int i = 0; i < 1 + 12; i++)
        step();
    // Receive mode and RX go after each pair; with one half two windows a frame,
    // the second after forcing the first to end: XACT_CFG read (the chip
    // keeps 0x0C, receive as the end state), written with the force-end bit,
    // read until it clears.
    EXPECT_EQ(count({0x85, 0x80}), 4);
    EXPECT_EQ(count({CYRF_0F_XACT_CFG, 0x00}), 2 + 2);
    EXPECT_EQ(count({0x8F, 0x2C}), 2 + 2) << "receive mode, force end";
    // The window's channel is the second packet's.
    const std::vector<Bytes> channels = writes_to(CYRF_00_CHANNEL);
    ASSERT_GE(channels.size(), 3u);
    EXPECT_EQ(channels[1], Bytes{DSMX_LIST[1]});
}

TEST_F(Dsm, WithoutAChipEachReceiveWindowMakesUpATelemetryPacket)
{
    Model.proto_opts[TELEMETRY] = 1;
    start();  // no reply script: the emulator's stub
    // The packets are made up for a stub chip, so the test first makes sure that no reply script
    // has taken its place.
    ASSERT_TRUE(PROTOSPI_ChipIsStub(CYRF6936));
    TELEMETRY_Reset();
    open_window();
    step();
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT1)) << "the flight log first";
    EXPECT_GE(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 450);
    EXPECT_LE(Telemetry.value[TELEM_DSM_FLOG_VOLT1], 550);
    open_window();
    step();
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_DSM_FLOG_VOLT2));
    EXPECT_GT(Telemetry.value[TELEM_DSM_FLOG_RPM1], 0);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_GPS_LAT));
    // Sixteen windows have passed after this loop, enough for a GPS status and position pair to
    // appear.
    for (int i = 0; i < 14; i++) {
        open_window();
        step();
    }
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_LAT)) << "now and then a GPS pair";
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_SPEED));
    EXPECT_GT(Telemetry.gps.latitude, 47 * 3600000);
    EXPECT_GT(Telemetry.gps.longitude, 8 * 3600000);
    EXPECT_EQ(Telemetry.gps.satcount, 9);
    EXPECT_EQ(Telemetry.gps.altitude, 408500);

    // Telemetry off: no windows, nothing made up.
    TELEMETRY_Reset();
    Model.proto_opts[TELEMETRY] = 0;
    start();
    for (int i = 0; i < 20; i++)
        step();
    EXPECT_FALSE(TELEMETRY_IsUpdated(255));
}

// ---- Commands -------------------------------------------------------------------------

TEST_F(Dsm, CommandsAnswerCountsOptionsAndTelemetry)
{
    // DSM2_Cmds() answers through a pointer; PROTO_Result() turns it into a number for commands
    // that return one, while the option list below is a real pointer.
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_NUMCHAN)), 12);
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_DEFAULT_NUMCHAN)), 7);
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_CHECK_AUTOBIND)), 0);
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_TELEMETRYTYPE)), TELEM_DSM);
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_RESET)), 1);
    Model.fixed_id = 4321;
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_CURRENT_ID)), 4321);

    auto opts = static_cast<const char *const *>(DSM2_Cmds(PROTOCMD_GETOPTIONS));
    ASSERT_NE(opts, nullptr);
    // The option list is flat: a name, its choices, a separator, and a further empty entry at the
    // end. Null entries are turned into empty strings for the comparison.
    const std::vector<std::string> expect = {"Telemetry", "Off", "On", "", "OrangeRx", "No", "Yes", "",
                                             "HighSpeed", "Off", "On", "", "F.Log filter", "Off", "On", "", ""};
    std::vector<std::string> got;
    for (std::size_t i = 0; i < expect.size(); i++)
        got.push_back(opts[i] ? opts[i] : "");
    EXPECT_EQ(got, expect);
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 4);

    const struct {
        s16 opt;
        long state;
        s16 normalised;
    } cases[] = {{0, PROTO_TELEM_OFF, 0}, {1, PROTO_TELEM_ON, 1}, {2, PROTO_TELEM_OFF, 0}, {-1, PROTO_TELEM_OFF, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opt);
        for (auto &o : Model.proto_opts)
            o = c.opt;
        // Called for its effect on Model.proto_opts: listing the options also puts values outside
        // the choices, here 2 and -1, back to 0, and the telemetry state below follows from that.
        DSM2_Cmds(PROTOCMD_GETOPTIONS);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(Model.proto_opts[i], c.normalised) << "option " << i;
        EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_TELEMETRYSTATE)), c.state);
    }
}

TEST_F(Dsm, OptionsTakeEffectAtTheNextStart)
{
    tx_done();
    start();
    step();
    Model.proto_opts[TELEMETRY] = 1;
    Model.proto_opts[HIGHSPEED] = 1;
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_SETOPTIONS)), 0);
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_TELEMETRYSTATE)), PROTO_TELEM_ON) << "what the model says";
    delays.clear();
    // Two frames with the old layout of four steps show that the running cycle ignores the change,
    // although the telemetry state already answers from the model.
    for (int i = 0; i < 8; i++)
        step();
    EXPECT_EQ(delays, (std::vector<u16>{1550, 2460, 1550, 16440, 1550, 2460, 1550, 16440}));
    start();
    step();
    delays.clear();
    for (int i = 0; i < 6; i++)
        step();
    EXPECT_EQ(delays, (std::vector<u16>{1550, 2460, 1550, 4840, 11000, 600}));
}

TEST_F(Dsm, BothProtocolsLoadThisModuleThroughTheTable)
{
    tx_done();
    for (Protocols p : {PROTOCOL_DSM2, PROTOCOL_DSMX}) {
        SCOPED_TRACE(ProtocolNames[p]);
        Model.protocol = p;
        Model.proto_opts[TELEMETRY] = 1;
        PROTOCOL_Init(1);
        EXPECT_EQ(PROTOCOL_NumChannels(), 12);
        EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
        EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_DSM);
        EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
        // Throttle first: TAERG.
        EXPECT_EQ(PROTOCOL_MapChannel(INP_THROTTLE, 0), 20);
        u64 at = 0;
        // A pending deadline shows that the callback has been scheduled; the module is stopped
        // below before the next protocol is loaded.
        EXPECT_TRUE(CLOCK_NextProtocolDeadline(&at));
        PROTOCOL_DeInit();
    }
}

TEST_F(Dsm, DeinitStopsTheTimer)
{
    start();
    EXPECT_EQ(PROTO_Result(DSM2_Cmds(PROTOCMD_DEINIT)), 1);
    u64 at;
    // No deadline is left, and the 30 ms below go past the 20 ms at which the first data packet
    // would have been sent.
    EXPECT_FALSE(CLOCK_NextProtocolDeadline(&at));
    air.clear();
    HEADLESS_Advance(30000);
    collect();
    EXPECT_TRUE(air.empty());
}

}  // namespace
