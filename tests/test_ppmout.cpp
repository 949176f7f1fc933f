// PPM out: the pulse table, the channel count from the options and its
// guards, the frames on the virtual clock and their rf-log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/model.h"
#include "mixer.h"
#include "module_harness.h"
#include "protocol/modules.h"
#include "target.h"
#include "target/common/emu/spi.h"
#include "target/common/emu/wired.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Indexes into Model.proto_opts, in the order in which the module lists its options: entry 3 is
// the "Frame Size" that CommandsAnswer reads back.
enum { CENTER = 0, DELTA = 1, NOTCH = 2, FRAME = 3 };

// Plays the PPM module on the virtual clock. A test sets options and channels, starts the module
// and steps its timer callback; the frames come back through WIRED_Take.
class PpmOut : public ModuleRun {
protected:
    void SetUp() override
    {
        ModuleRun::SetUp();
        Model.protocol = PROTOCOL_PPM;
        Model.num_channels = 8;
        Model.num_ppmin = 0;
        // All zero stands for options that were not used yet: the module then fills in its
        // defaults. Tests that need other values call set_options() before start().
        for (auto &o : Model.proto_opts)
            o = 0;
        use(CYRF6936, PPMOUT_Cmds);
    }
    void set_options(s16 center, s16 delta, s16 notch, s16 frame)
    {
        Model.proto_opts[CENTER] = center;
        Model.proto_opts[DELTA] = delta;
        Model.proto_opts[NOTCH] = notch;
        Model.proto_opts[FRAME] = frame;
    }
    // Runs one callback quietly (PPM_Enable traces every frame on the
    // console) and returns the frame it handed over.
    WiredFrame next_frame()
    {
        WiredFrame f{};
        capture_console([&] { step(); });
        // Empties the queue, so that f ends as the last frame taken and no older one is left over
        // for the next call.
        while (WIRED_Take(&f)) {
        }
        return f;
    }
    static std::vector<u16> widths(const WiredFrame &f) { return {f.values, f.values + f.count}; }
};

// At rest a pulse is centre 1100 plus notch 400, so 1500; a channel at 10000 adds the whole delta
// of 400, one at 5000 half of it. The eight pulses take 12200 of the 22500, which leaves a sync of
// 10300.
TEST_F(PpmOut, PulsesCountNotchAndHighTimeAndTheFrameSizeEndsTheTable)
{
    start();
    EXPECT_EQ(Model.proto_opts[CENTER], 1100) << "the defaults filled in";
    Channels[0] = 10000;
    Channels[1] = -10000;
    Channels[2] = 0;
    Channels[3] = 5000;
    const WiredFrame f = next_frame();
    EXPECT_EQ(f.kind, WIRED_PPM);
    EXPECT_EQ(f.notch, 400);
    EXPECT_EQ(widths(f), (std::vector<u16>{1900, 1100, 1500, 1700, 1500, 1500, 1500, 1500}));
    EXPECT_EQ(f.sync, 22500 - (1900 + 1100 + 1700 + 5 * 1500));
}

TEST_F(PpmOut, PulsesStayWithinTheOptionsRangeWhateverTheChannel)
{
    start();
    // -250 % would be about 65 ms as a wrapped u16; beyond +-100 % the
    // pulse stops at centre + notch +- delta.
    const s32 values[] = {-25000, 30000, -10001, 15000, -2000000000, 2000000000};
    // -10001 is one step past the range, and 2000000000 times a delta of 400 does not fit in 32
    // bits, so the stops must hold there too. The last two channels are not set and stay at 1500.
    for (int i = 0; i < 6; i++)
        Channels[i] = values[i];
    const WiredFrame f = next_frame();
    EXPECT_EQ(widths(f), (std::vector<u16>{1100, 1900, 1100, 1900, 1100, 1900, 1500, 1500}));
}

TEST_F(PpmOut, TheChannelCountFollowsTheOptionsAndItsGuards)
{
    struct Case {
        const char *name;
        s16 center, delta, notch, frame;
        long numchan;
    };
    // The count is (frame - notch) / (centre + notch + delta), rounded down and at most 16. The
    // widest pulses give 9500 / 3000 = 3. With 1000, -600 and -400 the divisor is 0; delta and
    // notch go back to 400 each, and 22100 / 1800 gives 12.
    const Case cases[] = {
        {"never used: 10", 0, 0, 0, 0, 10},
        {"defaults: (22500 - 400) / 1900", 1100, 400, 400, 22500, 11},
        {"24 fit, 16 at most", 1000, 100, 100, 30000, 16},
        {"widest pulses, shortest frame", 1800, 700, 500, 10000, 3},
        {"a zero divisor from a file: defaults for the two", 1000, -600, -400, 22500, 12},
        {"negative widths: the defaults", -1000, -400, -400, 22500, 11},
        {"frame below its range: the default frame", 1100, 400, 400, 500, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_options(c.center, c.delta, c.notch, c.frame);
        EXPECT_EQ(command(PROTOCMD_NUMCHAN), c.numchan);
        EXPECT_GE(command(PROTOCMD_NUMCHAN), 1);
    }
    // The model's values change only when the options are asked for.
    set_options(0, 0, 0, 0);
    // Asking for the list writes the repaired values into the model. That is why the same zeros
    // counted as 10 channels before and as 11 after.
    ASSERT_NE(command(PROTOCMD_GETOPTIONS), 0);
    EXPECT_EQ(Model.proto_opts[CENTER], 1100);
    EXPECT_EQ(Model.proto_opts[FRAME], 22500);
    EXPECT_EQ(command(PROTOCMD_NUMCHAN), 11);
    set_options(1000, 9999, 100, 30000);
    command(PROTOCMD_GETOPTIONS);
    EXPECT_EQ(Model.proto_opts[DELTA], 400) << "out of range: its default";
    EXPECT_EQ(Model.proto_opts[CENTER], 1000) << "the others kept";
}

TEST_F(PpmOut, AModelWithMoreChannelsThanFitSendsOnlyThoseThatFit)
{
    set_options(1800, 700, 500, 10000);  // 3 channels fit
    Model.num_channels = 16;
    for (auto &c : Channels)
        c = 10000;
    // Sixteen pulses of 3000 would need 48000 in a frame of 10000. Three take 9000 and leave 1000,
    // still more than the notch of 500.
    start();
    const WiredFrame f = next_frame();
    ASSERT_EQ(f.count, 3);
    EXPECT_EQ(widths(f), (std::vector<u16>{3000, 3000, 3000}));
    EXPECT_EQ(f.sync, 1000);
    EXPECT_GT(f.sync, f.notch) << "a sync gap longer than a notch";
}

TEST_F(PpmOut, FramesComeEvery3msFrom1msAfterTheStart)
{
    start();
    const u64 started = HEADLESS_NowUs();
    std::vector<u64> times;
    // Taken relative to the start, since the virtual clock does not read 0 there.
    for (int i = 0; i < 4; i++)
        times.push_back(next_frame().time_us - started);
    EXPECT_EQ(times, (std::vector<u64>{1000, 4000, 7000, 10000}));
}

TEST_F(PpmOut, NothingIsSentWhileTheSocketIsAPpmInput)
{
    // The input mode sits in the bits of num_ppmin from PPMIN_MODE_SHIFT up. It has to be set
    // before start(), which then arms no timer.
    Model.num_ppmin = static_cast<u8>(PPM_IN_TRAIN1 << PPMIN_MODE_SHIFT);
    start();
    EXPECT_EQ(step(), 0u) << "no timer";
    EXPECT_EQ(console, "");
    WiredFrame f;
    EXPECT_FALSE(WIRED_Take(&f));
}

TEST_F(PpmOut, TheRfLogShowsEachFrameWithItsWidthsAndSync)
{
    TempDir dir;
    const std::string path = dir.path() + "/rf.log";
    ASSERT_TRUE(RFLOG_Open(path.c_str()));
    Model.num_channels = 3;
    start();
    Channels[0] = 10000;
    capture_console([&] {
        step();
        step();
    });
    // Closed before the file is read, so that no line is still held in a buffer.
    RFLOG_Close();
    // 1 ms after the start (at 100 ms), then 3 ms later; sync 22500 - 4900.
    EXPECT_EQ(read_file(path), "101.000 PPM 1900 1500 1500 17600\n"
                               "104.000 PPM 1900 1500 1500 17600\n");
}

TEST_F(PpmOut, CommandsAnswer)
{
    EXPECT_EQ(command(PROTOCMD_DEFAULT_NUMCHAN), 6);
    EXPECT_EQ(command(PROTOCMD_CHECK_AUTOBIND), 1);
    EXPECT_EQ(command(PROTOCMD_TELEMETRYSTATE), PROTO_TELEM_UNSUPPORTED);
    EXPECT_EQ(command(PROTOCMD_RESET), 0);
    // Called directly, because this answer is needed as a pointer and not as a number.
    const char *const *opts = static_cast<const char *const *>(PPMOUT_Cmds(PROTOCMD_GETOPTIONS));
    ProtoOption o;
    ASSERT_TRUE(PROTOCOL_GetOption(opts, 3, &o));
    EXPECT_STREQ(o.name, "Frame Size");
    EXPECT_EQ(o.step, 100);
    EXPECT_EQ(o.fast_step, 500);
}

}  // namespace
