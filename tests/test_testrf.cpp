// The RF test on each of the four chips: its packet and channel, its rate,
// the power re-applied every 256 packets, and the option handling.
#include <gtest/gtest.h>

#include "config/model.h"
#include "config/tx.h"
#include "module_harness.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"

namespace {

// Indices into Model.proto_opts, in the order the protocol reads its options.
enum { RADIO = 0, POWER = 1, CHANNEL = 2, RATE = 3 };

// Runs TESTRF_Cmds in the module harness and looks at the recorded packets, SPI traffic and
// console text. A test that needs other options calls set_options before start(), since the chip
// is chosen and set up there.
class TestRf : public ModuleRun {
protected:
    void SetUp() override
    {
        ModuleRun::SetUp();
        // All four chips get a port and a pin of their own, so each counts as fitted. A test takes
        // one away by setting its port to 0.
        Transmitter.module_enable[CYRF6936] = {PORT_B, 1 << 12};
        Transmitter.module_enable[A7105] = {PORT_A, 1 << 2};
        Transmitter.module_enable[CC2500] = {PORT_A, 1 << 3};
        Transmitter.module_enable[NRF24L01] = {PORT_A, 1 << 4};
        Model.protocol = PROTOCOL_TESTRF;
        set_options(CYRF6936, 4, 40, 20);
    }
    void set_options(s16 radio, s16 power, s16 channel, s16 rate)
    {
        Model.proto_opts[RADIO] = radio;
        Model.proto_opts[POWER] = power;
        Model.proto_opts[CHANNEL] = channel;
        Model.proto_opts[RATE] = rate;
        // The harness needs a real chip, so a radio outside the range falls back to the CYRF6936.
        // The option itself keeps the bad number, which leaves the correction to the protocol
        // under test.
        use(radio >= CYRF6936 && radio <= NRF24L01 ? radio : static_cast<s16>(CYRF6936), TESTRF_Cmds);
    }
};

TEST_F(TestRf, EachChipSendsTheCountingPacketOnItsChannel)
{
    struct Case {
        s16 radio;
        s16 channel;
        u8 on_air;  // the chip's channel register
    };
    const Case cases[] = {
        {CYRF6936, 40, 40}, {A7105, 40, 40}, {CC2500, 40, 40}, {NRF24L01, 40, 40},
        // 85 lies above 2483 MHz for the chips that count 1 MHz steps.
        {CYRF6936, 85, 83}, {A7105, 85, 85}, {CC2500, 85, 85}, {NRF24L01, 85, 83},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << MODULE_NAME[c.radio] << " channel " << c.channel);
        set_options(c.radio, 4, c.channel, 20);
        start();
        EXPECT_EQ(console, "TestRF: Proto: " + std::to_string(c.radio) + "\n");
        ASSERT_TRUE(run_packets(3));
        // Sixteen bytes: a counter that starts at 1, then fifteen zeros.
        for (std::size_t i = 0; i < 3; i++) {
            Bytes expect(16, 0);
            expect[0] = static_cast<u8>(i + 1);
            EXPECT_EQ(packet_bytes(air[i]), expect) << "packet " << i;
            EXPECT_EQ(air[i].channel, c.on_air);
        }
        EXPECT_EQ(air[1].time_us - air[0].time_us, 20000u);
    }
}

TEST_F(TestRf, ThePowerIsAppliedAtTheFirstPacketAndAfterEvery256)
{
    set_options(A7105, 5, 10, 5);
    start();
    ASSERT_TRUE(run_packets(258));
    // A7105 TX_TEST for 30 mW: 0x17, before packets 1 and 257.
    const Bytes power_write = {A7105_28_TX_TEST, 0x17};
    std::vector<std::size_t> at;
    std::size_t packets = 0;
    for (const auto &t : traffic) {
        // Compared before the packet is counted, so each entry is the number of packets sent ahead
        // of that power write: 0 is before the first packet, 256 before the 257th.
        if (t.out == power_write)
            at.push_back(packets);
        packets += t.out == Bytes{A7105_TX};
    }
    EXPECT_EQ(at, (std::vector<std::size_t>{0, 256}));
    // Counting starts at 1, so the 256th packet, air[255], carries 256 modulo 256 = 0 in its one
    // byte.
    EXPECT_EQ(air[255].bytes[0], 0x00) << "the counter wraps";
    EXPECT_EQ(air[256].bytes[0], 0x01);
    EXPECT_EQ(air[1].time_us - air[0].time_us, 5000u) << "Rate(ms) 5";
}

TEST_F(TestRf, OptionsAreBroughtIntoTheirRanges)
{
    struct Case {
        const char *name;
        s16 radio, power, channel, rate;
        s16 expect[4];
        u32 interval_us;
    };
    const Case cases[] = {
        {"all zero after a protocol change", 0, 0, 0, 0, {0, 0, 1, 5}, 5000},
        {"a rate above 65 ms would wrap the delay", 0, 7, 85, 70, {0, 7, 83, 50}, 50000},
        {"a negative power", 0, -3, 20, 10, {0, 0, 20, 10}, 10000},
        {"no such radio", 9, 8, 200, 5, {0, 7, 83, 5}, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_options(c.radio, c.power, c.channel, c.rate);
        // Asking for the options corrects them in place, in Model.proto_opts.
        ASSERT_NE(command(PROTOCMD_GETOPTIONS), 0);
        EXPECT_EQ(Model.proto_opts[RADIO], c.expect[0]);
        EXPECT_EQ(Model.proto_opts[POWER], c.expect[1]);
        // The option keeps 85; the CYRF6936 sends at 83.
        EXPECT_EQ(std::min<s16>(Model.proto_opts[CHANNEL], 83), c.expect[2]);
        // The raw values are put back because the query above has already corrected them. Starting
        // the protocol has to bring them into range by itself, without the options page having
        // been opened.
        set_options(c.radio, c.power, c.channel, c.rate);
        start();
        ASSERT_TRUE(run_packets(2));
        EXPECT_EQ(air[0].channel, c.expect[2]);
        EXPECT_EQ(air[0].power, c.expect[1]);
        EXPECT_EQ(air[1].time_us - air[0].time_us, c.interval_us);
    }
}

TEST_F(TestRf, ASelectedChipThatIsNotFittedSendsNothing)
{
    Transmitter.module_enable[CC2500].port = 0;
    set_options(CC2500, 4, 10, 10);
    start();
    EXPECT_EQ(console, "");
    // A step of 0 means no further callback is due, so nothing will be sent later either.
    EXPECT_EQ(step(), 0u);
    EXPECT_TRUE(setup.empty()) << "not even reset";
}

TEST_F(TestRf, AnA7105ThatDoesNotCalibrateIsReportedAndNotKeyed)
{
    set_options(A7105, 4, 10, 10);
    // Has to be set before start(), because the calibration is read while the chip is being set
    // up.
    SPI_ReplyRegister(A7105, A7105_02_CALC, 0x01);
    start();
    EXPECT_EQ(console, "TestRF: Proto: 1\nTestRF: A7105 calibration failed, no test\n");
    EXPECT_EQ(step(), 0u);
}

TEST_F(TestRf, NewOptionsRestartTheTestAndDeinitResetsTheChips)
{
    start();
    ASSERT_TRUE(run_packets(2));
    // Written directly into the model; the running test takes it up when the SETOPTIONS command
    // below restarts it.
    Model.proto_opts[CHANNEL] = 60;
    capture_console([&] { command(PROTOCMD_SETOPTIONS); });
    // Drops the packets recorded before the change, so that air[0] is the first one after the
    // restart.
    clear();
    ASSERT_TRUE(run_packets(1));
    EXPECT_EQ(air[0].channel, 60);
    EXPECT_EQ(air[0].bytes[0], 1) << "counting from the start again";
    command(PROTOCMD_DEINIT);
    EXPECT_EQ(step(), 0u);
    // back() on an empty vector is undefined, so the test stops here if no traffic was recorded.
    ASSERT_FALSE(traffic.empty());
    EXPECT_EQ(traffic.back().event, SPI_EVENT_RESET);
}

}  // namespace
