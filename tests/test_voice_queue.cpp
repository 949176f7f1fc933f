// The voice queue on the virtual clock, with the headless face's recorded
// player: timing, refusals, availability, the start-up window and the
// power-off wait.
#include <filesystem>
#include <string>
#include <vector>

#include "audio.h"
#include "config/model.h"
#include "config/tx.h"
#include "config/voice.h"
#include "harness.h"
#include "main.h"
#include "protocol/protocols.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

// How a failing comparison shows a clip.
void PrintTo(const EmuVoiceClip &c, std::ostream *os)
{
    *os << "{" << c.ms << " ms, clip " << c.clip << ", factor " << c.factor << "}";
}

namespace {

namespace fs = std::filesystem;

// Each entry is a sound id, a label and a length in ms. Id 2 has no entry and the custom section
// holds a single clip; the refusal cases further down depend on both gaps.
constexpr const char VOICE_INI[] = "[global]\n"
                                   "1=Goodbye,1100\n"
                                   "7=Battery low,1200\n"
                                   "10=Click,300\n"
                                   "21=one,400\n"
                                   "[custom]\n"
                                   "31=Gear up,900\n";
// Tests queue position 200, while the console and the recorder report the mapped clip number 31.
constexpr u16 GEAR_UP = 200;  // the first custom position, clip 31

// Copies the whole recording, so one vector comparison checks the number of clips, their start
// times, clip numbers and volume factors together.
std::vector<EmuVoiceClip> played()
{
    std::vector<EmuVoiceClip> clips;
    for (int i = 0; i < EMU_VoiceClipCount(); i++)
        clips.push_back(EMU_VoiceClip(i));
    return clips;
}

// Fixture for calling the audio functions directly, without the firmware's start-up: it loads the
// voice map and sets the player and the volume itself.
class VoiceQueue : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The map is written under a relative path, so the working directory has to change and the
        // file has to exist before the parse.
        fs::current_path(dir.path());
        dir.write("media/voice.ini", VOICE_INI);
        EXPECT_EQ(capture_console(CONFIG_VoiceParse), "");
        Transmitter.audio_player = AUDIO_DF_PLAYER;
        // Volume 5 is what gives the factor 16393 in the expected clips.
        Transmitter.audio_vol = 5;
    }
    // The slow pass's queue check every 100 ms for `ms`; returns the console.
    std::string slow_passes(u32 ms)
    {
        // The clock moves before each check. From a clock at 0 the first check falls at 100 ms,
        // and slow_passes(3000) makes 30 checks, the last at 3000.
        return capture_console([&] {
            for (u32 t = 0; t < ms; t += 100) {
                run_ms(100);
                AUDIO_CheckQueue();
            }
        });
    }
    // Expects each id to be accepted, and names the id that was not.
    static void queue(std::initializer_list<u16> ids)
    {
        for (u16 id : ids)
            EXPECT_EQ(AUDIO_AddQueue(id), 1) << id;
    }
    TempDir dir;
};

TEST_F(VoiceQueue, ClipsPlayBackToBackEachForItsMappedLength)
{
    // A check at exactly 1300 is still too early for the second clip, hence 1400. The last clip
    // has its length at 1900 + 900 = 2800, so the reset comes with the check at 2900, inside the
    // 3000 ms.
    queue({7, 21, GEAR_UP});
    // Each starts at the first slow pass after the one before has had its
    // length: 100 + 1200, then 1400 + 400.
    EXPECT_EQ(slow_passes(3000), "Voice: Playing mp3 #7 (Battery low)\n"
                                 "Voice: Playing mp3 #21 (one)\n"
                                 "Voice: Playing mp3 #31 (Gear up)\n"
                                 "Voice: Queue finished, resetting.\n"
                                 "Voice: Setting external audio volume to 5\n");
    EXPECT_EQ(played(), (std::vector<EmuVoiceClip>{{100, 7, 16393}, {1400, 21, 16393}, {1900, 31, 16393}}));
    // Both the count and the read position must return to zero, or the next id would not start a
    // fresh queue.
    EXPECT_EQ(num_audio, 0);
    EXPECT_EQ(next_audio, 0);
    // Emptied: the next id is the first of a new queue.
    queue({21});
    // One pass is enough here: no time left over from the old queue holds the new clip back.
    EXPECT_EQ(slow_passes(100), "Voice: Playing mp3 #21 (one)\n");
    EXPECT_EQ(EMU_VoiceClipCount(), 4);
}

TEST_F(VoiceQueue, BeepOnlyIdsAreNotSpokenButKeepTheirTime)
{
    queue({10, 7});
    // The 600 ms stop while the clip from 500 is still running, so no line about a finished queue
    // is expected.
    EXPECT_EQ(slow_passes(600), "Voice: beep only\nVoice: Playing mp3 #7 (Battery low)\n");
    // The click's 300 ms pass from 100 before the clip at 500.
    EXPECT_EQ(played(), (std::vector<EmuVoiceClip>{{500, 7, 16393}}));
}

// One id that AUDIO_AddQueue must turn down: queued_before copies of id 7 go in first, and message
// is the complete console output of the refused call.
struct Refusal {
    const char *name;
    int queued_before;
    u16 id;
    const char *message;
};

class VoiceRefusals : public VoiceQueue, public ::testing::WithParamInterface<Refusal> {};

TEST_P(VoiceRefusals, LeaveTheQueueAsItWasAndSaySo)
{
    const Refusal &r = GetParam();
    for (int i = 0; i < r.queued_before; i++)
        ASSERT_EQ(AUDIO_AddQueue(7), 1);
    // Starts at a value that is neither accepted nor refused, so the check for 0 proves that the
    // call's result was stored.
    int result = -1;
    EXPECT_EQ(capture_console([&] { result = AUDIO_AddQueue(r.id); }), r.message);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(num_audio, r.queued_before);
    // At 100 ms per pass a 1200 ms clip takes up 1300 ms, so this leaves time for more than 70
    // clips. A refused id that had slipped into the queue would have played by then.
    slow_passes(100'000);
    EXPECT_EQ(EMU_VoiceClipCount(), r.queued_before);  // nothing but the ones before played
}

// TwentyFirst uses id 21, which has a clip, so that the full queue is the one reason to refuse it.
// 65535 is the largest id a u16 can carry.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceRefusals,
    ::testing::Values(Refusal{"TwentyFirst", AUDIO_QUEUE_LENGTH, 21, "Voice: Queue full, cannot add new mp3 #21\n"},
                      Refusal{"EmptyPosition", 0, 2, "Voice: mp3 length is zero\n"},
                      Refusal{"EmptyCustomPosition", 1, GEAR_UP + 1, "Voice: mp3 length is zero\n"},
                      // The thousands of a large spoken value.
                      Refusal{"PastTheMap", 0, MAX_VOICEMAP_ENTRIES,
                              "Voice: No mp3 for sound 400, the voice map ends at 399\n"},
                      Refusal{"FarPastTheMap", 2, 65535, "Voice: No mp3 for sound 65535, the voice map ends at 399\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VoiceQueue, PlayingOneClipGivesThePlayerTheVolumeFactor)
{
    // The factors equal 32786 * vol / 10 rounded down: volume 3 gives 98358 / 10 = 9835, and
    // volume 1 gives 3278.
    const std::pair<u8, u32> factors[] = {{10, 32786}, {5, 16393}, {1, 3278}, {3, 9835}};
    for (auto [vol, factor] : factors) {
        Transmitter.audio_vol = vol;
        // AUDIO_Play acts at once, without the queue or a slow pass, and returns 1 when a clip was
        // started.
        EXPECT_EQ(capture_console([] { EXPECT_EQ(AUDIO_Play(1), 1); }), "Voice: Playing mp3 #1 (Goodbye)\n");
        EXPECT_EQ(EMU_VoiceClip(EMU_VoiceClipCount() - 1).factor, factor) << int(vol);
    }
    // What has no clip is not played.
    const std::pair<u16, const char *> silent[] = {{10, "Voice: beep only\n"},
                                                   {12, "Voice: beep only\n"},
                                                   {2, "Voice: No mp3 for sound 2\n"},
                                                   {400, "Voice: No mp3 for sound 400\n"}};
    // The messages differ from those of AUDIO_AddQueue: id 2 is reported here as having no mp3,
    // there as having length zero.
    for (auto [id, message] : silent)
        EXPECT_EQ(capture_console([id] { EXPECT_EQ(AUDIO_Play(id), 0); }), message) << id;
    // Still the four clips of the volume loop; a silent id must leave no trace in the recording.
    EXPECT_EQ(EMU_VoiceClipCount(), 4);
}

// The settings AUDIO_VoiceAvailable looks at, with its expected answer and complete console
// output.
struct AvailabilityCase {
    const char *name;
    AudioPlayers player;
    u8 vol;
    PPMInMode ppm_in;
    Protocols protocol;
    int available;
    const char *message;
};

class VoiceAvailability : public VoiceQueue, public ::testing::WithParamInterface<AvailabilityCase> {};

TEST_P(VoiceAvailability, FollowsThePlayerTheVolumeAndThePpmPort)
{
    const AvailabilityCase &c = GetParam();
    Transmitter.audio_player = c.player;
    Transmitter.audio_vol = c.vol;
    // The mode sits in the upper bits of num_ppmin; the shift leaves the bits below it zero.
    Model.num_ppmin = static_cast<u8>(c.ppm_in << PPMIN_MODE_SHIFT);
    Model.protocol = c.protocol;
    // Two ids are queued first so that the check at the end can tell a kept queue from an emptied
    // one.
    queue({7, 21});
    int available = -1;
    EXPECT_EQ(capture_console([&] { available = AUDIO_VoiceAvailable(); }), c.message);
    EXPECT_EQ(available, c.available);
    // A "no" empties the queue.
    EXPECT_EQ(num_audio, c.available ? 2 : 0);
}

// Each refused case changes one setting of the DfPlayer case, so a failure points to that setting.
// AudioFx shows that volume 1 is already enough. Only the PPM conflicts print a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceAvailability,
    ::testing::Values(AvailabilityCase{"DfPlayer", AUDIO_DF_PLAYER, 5, PPM_IN_OFF, PROTOCOL_ZOZE, 1, ""},
                      AvailabilityCase{"AudioFx", AUDIO_AUDIOFX, 1, PPM_IN_OFF, PROTOCOL_NONE, 1, ""},
                      AvailabilityCase{"NoPlayer", AUDIO_NONE, 5, PPM_IN_OFF, PROTOCOL_ZOZE, 0, ""},
                      AvailabilityCase{"PortLent", AUDIO_DISABLED, 5, PPM_IN_OFF, PROTOCOL_ZOZE, 0, ""},
                      AvailabilityCase{"VolumeZero", AUDIO_DF_PLAYER, 0, PPM_IN_OFF, PROTOCOL_ZOZE, 0, ""},
                      AvailabilityCase{"PpmInput", AUDIO_DF_PLAYER, 5, PPM_IN_TRAIN1, PROTOCOL_ZOZE, 0,
                                       "Voice: PPM port in use\n"},
                      AvailabilityCase{"PpmSource", AUDIO_DF_PLAYER, 5, PPM_IN_SOURCE, PROTOCOL_ZOZE, 0,
                                       "Voice: PPM port in use\n"},
                      AvailabilityCase{"PpmOutput", AUDIO_DF_PLAYER, 5, PPM_IN_OFF, PROTOCOL_PPM, 0,
                                       "Voice: PPM port in use\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VoiceQueue, InitSetsUpThePortUnlessPpmHasIt)
{
    EXPECT_EQ(capture_console(AUDIO_Init), "Voice: Initializing UART for extended-audio\n"
                                           "Voice: Setting up UART for extended-audio\n"
                                           "Voice: Setting external audio volume to 5\n");
    // With PPM as the protocol the port is taken, so both the UART set-up and the volume command
    // must be refused, each with its own message.
    Model.protocol = PROTOCOL_PPM;
    EXPECT_EQ(capture_console(AUDIO_Init), "Voice: Initializing UART for extended-audio\n"
                                           "Voice: Cannot initialize UART for extended-audio, PPM in use\n"
                                           "Voice: PPM port in use, cannot set volume\n");
}

TEST_F(VoiceQueue, InitTakesThePlayerBackFromTheHardwareFileWhenItWasLent)
{
    const std::pair<const char *, AudioPlayers> files[] = {
        {"voice=audiofx\n", AUDIO_AUDIOFX}, {"voice=dfplayer\n", AUDIO_DF_PLAYER}, {"txid=12\n", AUDIO_NONE}};
    for (auto [text, player] : files) {
        dir.write("hardware.ini", text);
        // Set again in each round, because the AUDIO_Init before it replaced the value.
        Transmitter.audio_player = AUDIO_DISABLED;
        capture_console(AUDIO_Init);
        EXPECT_EQ(Transmitter.audio_player, player) << text;
    }
    // A player that is not lent is left as it is, whatever the file says.
    Transmitter.audio_player = AUDIO_DF_PLAYER;
    // hardware.ini still holds the last text of the loop, which has no voice line. Reading it now
    // would give AUDIO_NONE, so a kept AUDIO_DF_PLAYER shows that the file had no say.
    capture_console(AUDIO_Init);
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DF_PLAYER);
}

// The transmitter's data directory with a voice player fitted.
class VoiceRun : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir.path());
        // Only files are prepared here; the player, the volume and the map are left for the
        // firmware's own start-up to load.
        dir.write("filesystem/zuvo10/hardware.ini", "voice=dfplayer\n");
        dir.write("filesystem/zuvo10/media/voice.ini", VOICE_INI);
    }
    TempDir dir;
};

TEST_F(VoiceRun, AClipQueuedDuringTheStartUpTuneWaitsOutItsWindow)
{
    u32 busy_until = 0;
    std::string console = capture_console([&] {
        run_firmware([&] {
            const u32 now = HEADLESS_Now();
            if (now == 200) {
                // Read before the id is added, while it still holds the end of the start-up
                // window.
                busy_until = audio_queue_time;
                EXPECT_EQ(AUDIO_AddQueue(7), 1);
            }
            // The latest start accepted below is 1700 + 100 = 1800, and 1800 + 1200 = 3000, so the
            // clip has had its full length before the switch goes off.
            if (now == 4000)
                EMU_SetPowerSwitch(false);
        });
    });
    // The window began when start-up was over, after the first 100 ms tick.
    ASSERT_GE(busy_until, 1600u);
    ASSERT_LE(busy_until, 1700u);
    // Must be an assertion that stops the test, since clip 0 is read next.
    ASSERT_EQ(EMU_VoiceClipCount(), 1);
    const EmuVoiceClip clip = EMU_VoiceClip(0);
    EXPECT_EQ(clip.clip, 7);
    // The factor of volume 10: this fixture does not set the volume 5 of the queue tests.
    EXPECT_EQ(clip.factor, 32786u);
    // At the first slow pass after the window.
    EXPECT_GT(clip.ms, busy_until);
    EXPECT_LE(clip.ms, busy_until + 100);
    EXPECT_NE(console.find("Voice: Playing mp3 #7 (Battery low)\n"), std::string::npos) << console;
}

TEST_F(VoiceRun, NothingQueuedEndsTheStartUpWindowQuietly)
{
    std::string console = capture_console([&] {
        run_firmware([&] {
            // Later than the 1700 ms by which the test above expects the window to be over.
            if (HEADLESS_Now() == 2000)
                EMU_SetPowerSwitch(false);
        });
    });
    EXPECT_EQ(EMU_VoiceClipCount(), 0);
    // Compares the end of the output only, because the lines printed during start-up come first.
    // The fixture writes no model file for the last line to find.
    EXPECT_TRUE(console.ends_with("Voice: Queue finished, resetting.\n"
                                  "Voice: Setting external audio volume to 10\n"
                                  "Couldn't open file: models/model1.ini\n"))
        << console;
}

class VoicePowerOff : public VoiceQueue {
protected:
    // Switches the power off, runs EventLoop once and returns the exit status, which the headless
    // build delivers as a ProgramExit exception. A result of -1 means EventLoop returned without
    // ending the program.
    int power_off_now()
    {
        Transmitter.music_shutdown = 1;
        EMU_SetPowerSwitch(false);
        try {
            capture_console(EventLoop);
        } catch (const ProgramExit &e) {
            return e.status;
        }
        return -1;
    }
};

TEST_F(VoicePowerOff, AQueuedClipIsHeardBeforeTheProgramEnds)
{
    queue({7});
    EXPECT_EQ(power_off_now(), 0);
    EXPECT_EQ(played(), (std::vector<EmuVoiceClip>{{1, 7, 16393}}));
    // The clip starts at 1 ms and the program waits out exactly its 1200 ms.
    EXPECT_EQ(HEADLESS_Now(), 1u + 1200);
}

TEST_F(VoicePowerOff, ClipsPlayBackToBackButTheWaitIsBounded)
{
    // A full queue of 1200 ms clips needs far longer than the wait allows.
    for (int i = 0; i < AUDIO_QUEUE_LENGTH; i++)
        ASSERT_EQ(AUDIO_AddQueue(7), 1);
    EXPECT_EQ(power_off_now(), 0);
    EXPECT_EQ(HEADLESS_Now(), 5000u);
    // Each start is 1201 ms after the last, as the wait checks every millisecond and goes on once
    // the length has passed. The fifth clip would run to 6005 and is cut off at 5000.
    EXPECT_EQ(played(), (std::vector<EmuVoiceClip>{
                            {1, 7, 16393}, {1202, 7, 16393}, {2403, 7, 16393}, {3604, 7, 16393}, {4805, 7, 16393}}));
}

TEST_F(VoicePowerOff, WithoutAVoicePlayerNothingIsWaitedFor)
{
    // Queued while the player is still set, so an entry is pending when the player is taken away.
    queue({7});
    Transmitter.audio_player = AUDIO_NONE;
    EXPECT_EQ(power_off_now(), 0);
    EXPECT_EQ(HEADLESS_Now(), 0u);
    EXPECT_EQ(EMU_VoiceClipCount(), 0);
}

}  // namespace
