// The Joysway module on the emulated A7105: chip set-up, the packet, the
// counter with its id and channel changes, the options, and a chip that
// fails its set-up.
#include <gtest/gtest.h>

#include "config/model.h"
#include "config/tx.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "mixer.h"
#include "module_harness.h"
#include "pages/128x64x1/dialogs.h"
#include "protocol/modules.h"
#include "protocol/spi/a7105.h"
#include "target.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Drives the Joysway protocol on an emulated A7105 and checks its register writes, packets and
// timing. A start records the set-up transfers in `setup`; running packets then fills `air`,
// `traffic` and `delays`. The module switches between the shared id below and one of its own,
// which the tests don't know beforehand and therefore rebuild from bytes 1...4 of the first
// packet. Channel and id both follow a packet counter, so those expectations are computed from the
// packet number. The last test makes calibration fail and has to undo that itself.
const Bytes SHARED_ID = {0x06, 0x54, 0x75, 0xC5, 0x2A};

class Joysway : public ModuleRun {
protected:
    void SetUp() override
    {
        ModuleRun::SetUp();
        Transmitter.module_enable[A7105] = {PORT_A, 1 << 2};
        Model.protocol = PROTOCOL_JOYSWAY;
        Model.num_channels = 4;
        Model.tx_power = TXPOWER_10mW;
        // Option 0 is the frequency trim; the zero keeps the trim registers at the plain values
        // the set-up test expects.
        Model.proto_opts[0] = 0;
        use(A7105, JOYSWAY_Cmds);
    }
    // Rebuilds the write of the module's own id: register 0x06, then the four id bytes as the
    // first packet carries them. At least one packet must have been sent, or `at` throws.
    Bytes id_write() const
    {
        Bytes b{0x06};
        for (int i = 1; i <= 4; i++)
            b.push_back(air.at(0).bytes[i]);
        return b;
    }
};

TEST_F(Joysway, SetUpWritesTheTableButNeverTheModeRegister)
{
    start();
    ASSERT_FALSE(setup.empty());
    EXPECT_EQ(setup[0].event, SPI_EVENT_RESET);
    EXPECT_EQ(setup[1].out, SHARED_ID);
    for (const auto &t : setup)
        EXPECT_FALSE(t.out.size() == 2 && t.out[0] == A7105_00_MODE) << "a write to MODE resets the chip";
    // Registers 1...50 of the table, 0xFF entries left out, in order.
    const std::vector<Bytes> first = {{0x01, 0x62}, {0x03, 0x0F}, {0x04, 0x00}, {0x07, 0x00}, {0x08, 0x00}};
    // Indexes 0 and 1 are the reset and the shared id, so the table starts at 2. Registers 0x02,
    // 0x05 and 0x06 are absent from the list because their entries are skipped.
    for (std::size_t i = 0; i < first.size(); i++)
        EXPECT_EQ(setup[2 + i].out, first[i]);
    const std::vector<Bytes> tail = {{0x27, 0x06}, {0x28, 0x1F}, {0x29, 0x47}, {0x2A, 0x80}, {0x2B, 0x01},
                                     {0x2C, 0x05}, {0x2D, 0x45}, {0x2E, 0x18}, {0x2F, 0x00}, {0x30, 0x01},
                                     {0x31, 0x0F}, {0x32, 0x00}, {0xA0}};
    int at = -1;
    // There is no break, so the last matching write is taken as the start of the table's tail.
    for (std::size_t i = 0; i < setup.size(); i++) {
        if (setup[i].out == tail[0])
            at = static_cast<int>(i);
    }
    ASSERT_GE(at, 0);
    for (std::size_t i = 0; i < tail.size(); i++)
        EXPECT_EQ(setup[static_cast<std::size_t>(at) + i].out, tail[i]);
    // Calibration, then power (10 mW), no trim, standby; the module's id last.
    const std::vector<Bytes> end = {{0x25, 0x08}, {0x0B, 0x33}, {0x0C, 0x31}, {0x28, 0x0D}, {0x11, 0x4B},
                                    {0x12, 0x00}, {0x13, 0x02}, {0xA0}};
    // One more transfer follows this list, the module's own id, hence the extra 1: with eight
    // entries the list starts nine from the end.
    const std::size_t e = setup.size() - end.size() - 1;
    for (std::size_t i = 0; i < end.size(); i++)
        EXPECT_EQ(setup[e + i].out, end[i]);
    ASSERT_TRUE(run_packets(1));
    EXPECT_EQ(setup.back().out, id_write());
    // The top five bits of the id's first byte are fixed at 1; only the low three may vary.
    EXPECT_EQ(air[0].bytes[1] & 0xF8, 0xF8);
}

TEST_F(Joysway, PacketCarriesIdScaledChannelsAndItsSum)
{
    // Scaling is 102 per 10000 around 102: 10000 gives 204 and -10000 gives 0. 15000 reaches 255
    // exactly, and -15000 would be -51 and is limited to 0.
    const s32 values[4] = {10000, -10000, 15000, -15000};
    for (int i = 0; i < 4; i++)
        Channels[i] = values[i];
    start();
    ASSERT_TRUE(run_packets(2));
    for (std::size_t n = 0; n < 2; n++) {
        SCOPED_TRACE(n);
        const Bytes p = packet_bytes(air[n]);
        ASSERT_EQ(p.size(), 16u);
        // The first packet of the counter's round is marked by 0xDD at the front and 0x30 at byte
        // 14; the next one already has 0xFF and 0xAA.
        EXPECT_EQ(p[0], n ? 0xFF : 0xDD);
        EXPECT_EQ(p[14], n ? 0xAA : 0x30);
        EXPECT_EQ(p[5], 0);
        // 204, 0, 255 (from 255), 0 (from -51); unused bytes 100.
        EXPECT_EQ((Bytes{p[6], p[7], p[10], p[11]}), (Bytes{204, 0, 255, 0}));
        EXPECT_EQ((Bytes{p[8], p[9], p[12], p[13]}), (Bytes{100, 100, 100, 100}));
        // The last byte is the sum of the fifteen before it, modulo 256.
        u8 sum = 0;
        for (int i = 0; i < 15; i++)
            sum = static_cast<u8>(sum + p[static_cast<std::size_t>(i)]);
        EXPECT_EQ(p[15], sum);
    }
    // The id inside the packet stays the same, although the chip's id register holds the shared id
    // for the first packet.
    EXPECT_EQ(Bytes(air[0].bytes + 1, air[0].bytes + 5), Bytes(air[1].bytes + 1, air[1].bytes + 5));
    EXPECT_EQ(delays[0], 6000u);
}

TEST_F(Joysway, ChannelsTheModelDoesNotHaveRead100)
{
    Model.num_channels = 2;
    // Zero scales to 102, so a channel that is merely centred can be told from a missing one,
    // which gets the filler 100.
    for (auto &c : Channels)
        c = 0;
    start();
    ASSERT_TRUE(run_packets(1));
    const u8 *p = air[0].bytes;
    EXPECT_EQ((Bytes{p[6], p[7], p[10], p[11]}), (Bytes{102, 102, 100, 100}));
}

TEST_F(Joysway, TheCounterChangesIdAndChannelAndWrapsAt254)
{
    start();
    // Packets 0...255 take the counter past its wrap at 254 but stop before packet 256, the next
    // count of 2.
    ASSERT_TRUE(run_packets(256));
    const Bytes own = id_write();
    auto expect_channel = [](std::size_t n) -> u8 {
        const std::size_t c = n % 254;
        if (c == 0)
            return 10;
        if (c % 2)
            return 48;
        // Even counts step 48...68: count 2 is 48, count 42 is 68, 44 is 48.
        const std::size_t hops_before = (n / 254) * 126 + (c / 2 - 1);
        // A round has 126 even counts, 2...252, and each moves one step through 21 channels. Count
        // 42 has 20 steps before it, giving 68; count 44 has 21, which wraps to 48.
        return static_cast<u8>(48 + hops_before % 21);
    };
    for (std::size_t n = 0; n < air.size(); n++) {
        EXPECT_EQ(air[n].channel, expect_channel(n)) << "packet " << n;
        EXPECT_EQ(air[n].bytes[0], n % 254 == 0 ? 0xDD : 0xFF) << "packet " << n;
    }
    EXPECT_EQ(air[42].channel, 68);
    EXPECT_EQ(air[44].channel, 48);
    // The shared id before packets 0 and 254, the own id before packet 2.
    std::vector<int> ids;
    // The id writes are reduced to 0 for shared and 1 for own, so that their order and number can
    // be compared at once.
    for (const auto &t : traffic) {
        if (t.out == SHARED_ID)
            ids.push_back(0);
        else if (t.out == own)
            ids.push_back(1);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 0}));
}

TEST_F(Joysway, AFixedIdGivesAnotherId)
{
    start();
    ASSERT_TRUE(run_packets(1));
    const Bytes plain = id_write();
    start();
    ASSERT_TRUE(run_packets(1));
    // The id must not change from start to start, or a bound receiver would lose its transmitter.
    EXPECT_EQ(id_write(), plain) << "the same every start";
    Model.fixed_id = 123456;
    start();
    ASSERT_TRUE(run_packets(1));
    EXPECT_NE(id_write(), plain);
    EXPECT_EQ(air[0].bytes[1] & 0xF8, 0xF8);
}

TEST_F(Joysway, FreqTuneAndPowerAreReappliedWhenTheyChange)
{
    start();
    ASSERT_TRUE(run_packets(1));
    traffic.clear();
    Model.proto_opts[0] = 300;
    Model.tx_power = TXPOWER_30mW;
    // Against the untrimmed 0x4B, 0x00, 0x02 of the set-up, a trim of 300 moves the last two
    // registers to 0x02 and 0x66. The first is written again even though its value stays the same.
    ASSERT_TRUE(run_packets(2));
    EXPECT_EQ(count({0x11, 0x4B}), 1);
    EXPECT_EQ(count({0x12, 0x02}), 1);
    EXPECT_EQ(count({0x13, 0x66}), 1);
    EXPECT_EQ(count({0x28, 0x17}), 1);
    traffic.clear();
    ASSERT_TRUE(run_packets(3));
    EXPECT_EQ(count({0x13, 0x66}), 0) << "only when it changed";
}

TEST_F(Joysway, OptionsAndCommands)
{
    // The out-of-range value is set before the options are asked for, as a model file might bring
    // it; asking for them resets it to 0.
    Model.proto_opts[0] = 999;
    const char *const *opts = static_cast<const char *const *>(JOYSWAY_Cmds(PROTOCMD_GETOPTIONS));
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 0, &o));
    EXPECT_STREQ(o.name, "Freq Tune");
    EXPECT_TRUE(o.numeric);
    EXPECT_EQ(o.step, 1);
    EXPECT_EQ(o.fast_step, 10);
    EXPECT_EQ(Model.proto_opts[0], 0) << "out of range: back to no trim";
    EXPECT_EQ(command(PROTOCMD_NUMCHAN), 4);
    EXPECT_EQ(command(PROTOCMD_DEFAULT_NUMCHAN), 4);
    EXPECT_EQ(command(PROTOCMD_CHECK_AUTOBIND), 1);
    Model.fixed_id = 77;
    // With a fixed id set, the current id is simply that number.
    EXPECT_EQ(command(PROTOCMD_CURRENT_ID), 77);
    EXPECT_EQ(command(PROTOCMD_RESET), 1);
}

TEST_F(Joysway, AChipThatNeverCalibratesIsReportedMissing)
{
    // This answer holds for every read of the calibration register, so each wait can end only by
    // its time limit.
    SPI_ReplyRegister(A7105, A7105_02_CALC, 0x01);  // calibration never ends
    const u32 before = HEADLESS_Now();
    std::string out = capture_console([] { PROTOCOL_Init(1); });
    EXPECT_EQ(out, "Joysway: the A7105 did not calibrate in 5 tries\n");
    EXPECT_LT(HEADLESS_Now() - before, 5 * 3 * 600u) << "each wait bounded";
    // A step of 0 means there is no next call: the protocol must not go on sending with a chip
    // that failed.
    EXPECT_EQ(step(), 0u) << "the timer is stopped";
    ASSERT_TRUE(PAGE_DialogVisible());
    EXPECT_STREQ(GUI_DialogText(objDIALOG), "Missing Modules:\n A7105");
    // The dialog and the forced register answer would outlast this test, so both are cleared
    // before the protocol is shut down.
    DialogClose(objDIALOG, DIALOG_RESULT_OK);
    SPI_ReplyReset();
    PROTOCOL_DeInit();
}

}  // namespace
