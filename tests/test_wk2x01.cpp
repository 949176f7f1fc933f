// The WK2801, WK2601 and WK2401 module on the emulated CYRF6936: bind and
// data packets byte for byte, the hopping and its timing, the bind phase
// and the WK2801's beacons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "module_harness.h"
#include "protocol/modules.h"
#include "protocol/spi/cyrf6936.h"
#include "target.h"
#include "target/common/emu/emulator.h"

namespace {

constexpr u8 MFG[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
// The scan over the silent emulated band picks 4, 8 and 12; the derived id
// is (4 ^ 0x11 ^ 0x44) << 16 | (8 ^ 0x22 ^ 0x55) << 8 | (12 ^ 0x33 ^ 0x66).
constexpr u8 RADIO_CH[3] = {4, 8, 12};

class Wk2x01 : public ModuleRun {
protected:
    void SetUp() override
    {
        ModuleRun::SetUp();
        Transmitter.module_enable[CYRF6936] = {PORT_B, 1 << 12};
        Model.tx_power = TXPOWER_10mW;
        use(CYRF6936, WK2x01_Cmds);
        select(PROTOCOL_WK2801, 8);
    }
    void select(Protocols p, u8 channels)
    {
        Model.protocol = p;
        Model.num_channels = channels;
        for (auto &o : Model.proto_opts)
            o = 0;
    }
    void start_with_mfg()
    {
        ASSERT_EQ(SPI_ReplyQueue(CYRF6936, MFG, 6), 6);
        start();
    }
    // Started, and the bind phase ended at once from outside (the dialog's
    // OK): data from the first packet on.
    void start_in_data()
    {
        start_with_mfg();
        PROTOCOL_SetBindState(0);
    }
    void set_channels(std::initializer_list<s32> values)
    {
        int i = 0;
        for (s32 v : values)
            Channels[i++] = v;
    }
    Bytes packet(std::size_t i) const { return packet_bytes(air.at(i)); }
};

// ---- Set-up ------------------------------------------------------------------

TEST_F(Wk2x01, InitialisationWritesTheChipSetUpInOrderAndNamesTheRadioChannels)
{
    Model.tx_power = TXPOWER_30mW;
    ASSERT_EQ(SPI_ReplyQueue(CYRF6936, MFG, 6), 6);
    start();
    EXPECT_EQ(console, "Radio Channels: 04 08 0c\n");
    ASSERT_FALSE(setup.empty());
    EXPECT_EQ(setup[0].event, SPI_EVENT_RESET);
    const std::vector<Bytes> expect = {
        {0x83, 0x2D}, {0x86, 0x4A}, {0x8B, 0x00}, {0x8C, 0xC0}, {0x8D, 0x04}, {0x8F, 0x2C},
        {0x90, 0xEE}, {0x9B, 0x55}, {0x9C, 0x05}, {0x9D, 0x18}, {0xB2, 0x3C}, {0xB5, 0x14},
        {0x9E, 0x90}, {0x9F, 0x00}, {0x81, 0x10}, {0x8F, 0x2C}, {0xA8, 0x02}, {0xA7, 0x02},
        {0xA2, 0xDF, 0xB1, 0xC0, 0x49, 0x62, 0xDF, 0xC1, 0x49},
        {0x8F, 0x28}, {0x9E, 0x10}, {0x8E, 0x20}, {0x8F, 0x2C},
    };
    // The chip's own reset writes come first (the platform's reset records
    // only its event).
    std::size_t at = 1;
    while (at < setup.size() && setup[at].out != expect[0])
        at++;
    ASSERT_LT(at + expect.size(), setup.size());
    for (std::size_t i = 0; i < expect.size(); i++)
        EXPECT_EQ(setup[at + i].out, expect[i]) << "write " << i;
    EXPECT_EQ(step(), 1600u) << "the timer runs";
}

// ---- Bind packets --------------------------------------------------------------

TEST_F(Wk2x01, BindPacketsOfEachGenerationCarryItsInitStringChannelsAndId)
{
    struct Case {
        Protocols protocol;
        Bytes packet;
    };
    // Id 0x517F59: bytes 10, 11, then packet 0 | id bits 19...16 << 4;
    // the WK2401's byte 10 is (0x59 & 0x0E) | 0x10.
    const Case cases[] = {
        {PROTOCOL_WK2801, {0xC5, 0x34, 0x04, 0x08, 0x60, 0x0C, 0xFF, 0x00, 0x00, 0x32, 0x59, 0x7F, 0x10, 0x00,
                           0x4F, 0xAF}},
        {PROTOCOL_WK2601, {0xB9, 0x45, 0x04, 0x08, 0xB0, 0x0C, 0xFF, 0x00, 0x00, 0x32, 0x59, 0x7F, 0x10, 0xF1,
                           0x7C, 0x0A}},
        {PROTOCOL_WK2401, {0xA5, 0x23, 0x04, 0x08, 0xD0, 0x0C, 0xFF, 0x00, 0x00, 0x32, 0x18, 0x7F, 0x10, 0xF0,
                           0x1C, 0x78}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ProtocolNames[c.protocol]);
        select(c.protocol, 4);
        start_with_mfg();
        EXPECT_NE(PROTOCOL_Binding(), 0u);
        ASSERT_TRUE(run_packets(2));
        EXPECT_EQ(packet(0), c.packet);
        EXPECT_EQ(packet(1)[12], 0x11) << "the packet number counts";
        EXPECT_EQ(air[0].channel, RADIO_CH[0]);
    }
}

TEST_F(Wk2x01, BindPacketsFillTheAnnouncedBindPhase)
{
    // 8344 ms of packets 2.8 ms apart: 2980 bind packets, then data.
    select(PROTOCOL_WK2401, 4);
    start_with_mfg();
    ASSERT_TRUE(run_packets(2981));
    int bind = 0;
    for (std::size_t i = 0; i < air.size(); i++)
        bind += air[i].bytes[0] == 0xA5 && air[i].bytes[9] == 0x32;
    EXPECT_EQ(bind, 2980);
    EXPECT_EQ(air.back().bytes[13], 0xF0) << "a data packet";
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Wk2x01, MovedSticksOrTheDialogsOkEndTheBindPhase)
{
    select(PROTOCOL_WK2601, 6);
    start_with_mfg();
    ASSERT_TRUE(run_packets(3));
    EMU_SetStick(EMU_RIGHT_V, 9);  // elevator well off its start
    ASSERT_TRUE(run_packets(5));
    EXPECT_EQ(air[2].bytes[9], 0x32);
    EXPECT_EQ(air[3].bytes[13], 0xFF) << "data after the sticks moved";
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    EMU_SetStick(EMU_RIGHT_V, EMU_STICK_CENTRE);
    clear();
    start_with_mfg();
    ASSERT_TRUE(run_packets(2));
    PROTOCOL_SetBindState(0);  // OK in the binding dialog
    ASSERT_TRUE(run_packets(3));
    EXPECT_EQ(air[1].bytes[9], 0x32);
    EXPECT_EQ(air[2].bytes[13], 0xFF);
}

// ---- Data packets ----------------------------------------------------------------

TEST_F(Wk2x01, Wk2801SendsEightMagnitudesWithHighBitsAndSigns)
{
    start_in_data();
    // +100 % is 400 = 0x190: 0x90, high bits 01, sign clear.
    set_channels({10000, -10000, 15000, 0, -5000, 2500, -15000, 7});
    ASSERT_TRUE(run_packets(1));
    EXPECT_EQ(packet(0), (Bytes{0x90, 0x90, 0x58, 0x00, 0x58, 0xC8, 0x64, 0x58, 0x00, 0x08, 0x59, 0x7F, 0x10,
                                0x52, 0xBD, 0xBB}));
}

TEST_F(Wk2x01, Wk2401HoldsItsFineFieldAt1023BeyondFullTravel)
{
    select(PROTOCOL_WK2401, 4);
    start_in_data();
    // +100 %: 1023 and 512; -100 %: 1 and 512; +125 %: 1023 and 1023 (the
    // fine part 1024 would wrap to 0); centre 512 and 512.
    set_channels({10000, -10000, 12500, 0});
    ASSERT_TRUE(run_packets(1));
    EXPECT_EQ(packet(0), (Bytes{0xFF, 0x00, 0x01, 0x00, 0xE2, 0xFF, 0xFF, 0x00, 0x00, 0xFA, 0xE8, 0x7F, 0x10,
                                0xF0, 0x91, 0x41}));
}

TEST_F(Wk2x01, Wk2601FramesCarryTheModesExtraValues)
{
    select(PROTOCOL_WK2601, 7);
    struct Case {
        const char *name;
        s16 mode, inverted, limit;
        std::vector<s32> channels;
        std::vector<Bytes> frames;  // packets 0, 1, 2
    };
    const std::vector<s32> sticks = {10000, -5000, 10000, 0, 5000, -10000, 10000};
    const Case cases[] = {
        // Full throttle: pitch 511 in the throttle slot, b = 0; channel 6
        // at -100 % then lowered by the pitch in frame 1.
        {"6+1",
         2, 0, 0, sticks,
         {{0x90, 0xC8, 0xFF, 0x00, 0x64, 0x00, 0xFF, 0x04, 0x01, 0x34, 0x59, 0x7F, 0x10, 0xFF, 0xFE, 0x14},
          {0x90, 0xC8, 0xFF, 0x00, 0x64, 0x5D, 0x00, 0x04, 0x01, 0xC5, 0x59, 0x7F, 0x11, 0xFF, 0xAC, 0x04},
          {0x90, 0xC8, 0xFF, 0x00, 0x64, 0x00, 0x00, 0x04, 0x01, 0x86, 0x59, 0x7F, 0x12, 0xFF, 0xB1, 0x69}}},
        {"heli, inverted, COL Limit 0 is the middle of the field",
         1, 1, 0, sticks,
         {{0x90, 0xC8, 0x90, 0x00, 0x64, 0x00, 0xFF, 0x04, 0x01, 0x34, 0x59, 0x7F, 0x10, 0xFF, 0x91, 0xA5},
          {0x90, 0xC8, 0x90, 0x00, 0x64, 0xFF, 0xFF, 0x04, 0x01, 0x75, 0x59, 0x7F, 0x11, 0xFF, 0x2E, 0xE6},
          {0x90, 0xC8, 0x90, 0x00, 0x64, 0x00, 0x00, 0x04, 0x01, 0xA6, 0x59, 0x7F, 0x12, 0xFF, 0xFE, 0x1A}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_in_data();
        Model.proto_opts[0] = c.mode;
        Model.proto_opts[1] = c.inverted;
        Model.proto_opts[2] = c.limit;
        for (std::size_t i = 0; i < c.channels.size(); i++)
            Channels[i] = c.channels[i];
        ASSERT_TRUE(run_packets(3));
        for (std::size_t f = 0; f < 3; f++)
            EXPECT_EQ(packet(f), c.frames[f]) << "frame " << f;
        clear();
    }
}

TEST_F(Wk2x01, Wk2601ThrottleAtZeroAndEveryColLimitHasItsOwnValue)
{
    select(PROTOCOL_WK2601, 7);
    start_in_data();
    Model.proto_opts[0] = 2;  // 6+1, all channels centred
    ASSERT_TRUE(run_packets(3));
    // Pitch 218 (0xDA), b = 0, byte 7 with 0x20 for throttle at or below 0.
    EXPECT_EQ(packet(2), (Bytes{0x00, 0x00, 0xDA, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x86, 0x59, 0x7F, 0x12,
                                0xFF, 0x8D, 0xA3}));

    // Heli, frame 1: the limit -100...100 spread over 0...1023 in y.
    Model.proto_opts[0] = 1;
    const struct {
        s16 limit;
        u8 byte5, byte9;
    } limits[] = {{-100, 0x00, 0x05}, {0, 0xFF, 0x45}, {100, 0xFF, 0xC5}, {50, 0xFF, 0x85}, {-99, 0x05, 0x05}};
    for (const auto &l : limits) {
        Model.proto_opts[2] = l.limit;
        clear();
        ASSERT_TRUE(run_packets(12));
        const Bytes p = packet(10);  // packet number 1 of the next cycle: frame 1
        ASSERT_EQ(p[12] & 0x0F, 1);
        EXPECT_EQ(p[5], l.byte5) << "limit " << l.limit;
        EXPECT_EQ(p[9], l.byte9) << "limit " << l.limit;
    }
}

TEST_F(Wk2x01, OnlyTheModelsChannelsAreRead)
{
    select(PROTOCOL_WK2801, 2);
    start_in_data();
    set_channels({10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000});
    ASSERT_TRUE(run_packets(1));
    const Bytes p = packet(0);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 5), (Bytes{0x90, 0x90, 0x00, 0x00, 0x50}));
    EXPECT_EQ(Bytes(p.begin() + 5, p.begin() + 10), (Bytes{0, 0, 0, 0, 0}));
}

// ---- Timing and hopping --------------------------------------------------------------

TEST_F(Wk2x01, PacketsAlternateSendAndSettleAndHopEveryFourPackets)
{
    start_in_data();
    ASSERT_TRUE(run_packets(13));
    // 1600 to the settle step, 1200 to the next packet: 2800 a packet.
    for (std::size_t i = 0; i < 24; i++)
        EXPECT_EQ(delays[i], i % 2 ? 1200u : 1600u) << "step " << i;
    // On the air every 2800 us.
    for (std::size_t i = 1; i < air.size(); i++)
        EXPECT_EQ(air[i].time_us - air[i - 1].time_us, 2800u) << "packet " << i;
    const u8 expect_ch[13] = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 4};
    for (std::size_t i = 0; i < 13; i++)
        EXPECT_EQ(air[i].channel, expect_ch[i]) << "packet " << i;
    // The packet number runs 0...11.
    EXPECT_EQ(air[11].bytes[12] & 0x0F, 11);
    EXPECT_EQ(air[12].bytes[12] & 0x0F, 0);
    // Each hop writes TX_CFG with the model's power.
    Model.tx_power = TXPOWER_1mW;
    clear();
    ASSERT_TRUE(run_packets(4));
    step();
    EXPECT_EQ(count(cyrf_write(CYRF_03_TX_CFG, {0x2A})), 1);
}

// ---- WK2801: fixed id and beacons ---------------------------------------------------------

TEST_F(Wk2x01, Wk2801WithAFixedIdStartsInDataAndBindsOnRequestUntilTheNextBeacon)
{
    // 123456 = 0x01E240: (f << 2) & 0xFFC00 | (f >> 10) & 0x300 | f & 0xFF = 0x78840.
    Model.fixed_id = 123456;
    EXPECT_EQ(command(PROTOCMD_CHECK_AUTOBIND), 0);
    start_with_mfg();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    Model.limits[2].flags = CH_FAILSAFE_EN;  // channel 3: first of the first half
    Model.limits[2].failsafe = 50;
    Model.limits[0].flags = CH_FAILSAFE_EN;  // channel 1: third
    Model.limits[0].failsafe = -100;
    ASSERT_TRUE(run_packets(16));
    for (std::size_t i = 0; i < 16; i++) {
        EXPECT_EQ(air[i].bytes[10], 0x40);
        EXPECT_EQ(air[i].bytes[11], 0x88);
        EXPECT_EQ(air[i].bytes[12] >> 4, 0x7);
    }
    // Packet 8 of each eight: a beacon. Failsafes - 128: 50 -> 0xB2, -100 -> 0x1C.
    EXPECT_EQ(packet(7), (Bytes{0x05, 0xB2, 0x00, 0x1C, 0x00, 0x00, 0x04, 0x08, 0x0C, 0x1B, 0x40, 0x88, 0x77,
                                0x00, 0x13, 0x61}));
    EXPECT_EQ(packet(15)[4], 0x40) << "channels 5...8 on the next beacon";
    EXPECT_EQ(packet(15)[0], 0x00);

    command(PROTOCMD_BIND);
    EXPECT_NE(PROTOCOL_Binding(), 0u);
    clear();
    ASSERT_TRUE(run_packets(8));
    EXPECT_EQ(air[6].bytes[9], 0x00) << "still data";
    EXPECT_EQ(air[7].bytes[9], 0xE4) << "the beacon marked for binding";
    EXPECT_EQ(PROTOCOL_Binding(), 0u) << "which ends the bind phase";
    ASSERT_TRUE(run_packets(16));
    EXPECT_EQ(air[15].bytes[9], 0x1B);
}

TEST_F(Wk2x01, Wk2801WithoutAFixedIdMarksItsBeacons)
{
    EXPECT_EQ(command(PROTOCMD_CHECK_AUTOBIND), 1);
    start_in_data();
    ASSERT_TRUE(run_packets(8));
    EXPECT_EQ(air[7].bytes[9], 0x99);
    command(PROTOCMD_BIND);  // does nothing without a fixed id
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Wk2x01, CommandsAnswerPerGeneration)
{
    struct Case {
        Protocols protocol;
        long numchan, defchan;
        bool options;
    };
    const Case cases[] = {
        {PROTOCOL_WK2801, 8, 8, false},
        {PROTOCOL_WK2601, 7, 6, true},
        {PROTOCOL_WK2401, 4, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ProtocolNames[c.protocol]);
        select(c.protocol, 4);
        EXPECT_EQ(command(PROTOCMD_NUMCHAN), c.numchan);
        EXPECT_EQ(command(PROTOCMD_DEFAULT_NUMCHAN), c.defchan);
        EXPECT_EQ(command(PROTOCMD_GETOPTIONS) != 0, c.options);
        EXPECT_EQ(command(PROTOCMD_RESET), 0) << "no presence test";
        EXPECT_EQ(command(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
    }
}

TEST_F(Wk2x01, Wk2601OptionsOutOfRangeAreNormalised)
{
    select(PROTOCOL_WK2601, 6);
    Model.proto_opts[0] = 7;
    Model.proto_opts[1] = -1;
    Model.proto_opts[2] = 500;
    const char *const *opts = static_cast<const char *const *>(WK2x01_Cmds(PROTOCMD_GETOPTIONS));
    ASSERT_NE(opts, nullptr);
    EXPECT_STREQ(opts[0], "Chan mode");
    EXPECT_EQ(PROTOCOL_OptionCount(opts), 3);
    ProtoOption limit;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 2, &limit));
    EXPECT_TRUE(limit.numeric);
    EXPECT_EQ(limit.start, -100);
    EXPECT_EQ(Model.proto_opts[0], 0);
    EXPECT_EQ(Model.proto_opts[1], 0);
    EXPECT_EQ(Model.proto_opts[2], 100);
}

}  // namespace
