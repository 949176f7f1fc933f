// The voice player of the platform: the clip file it picks, what it says
// when the player or a clip is missing, and the real mpg123 when there is one.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio.h"
#include "config/tx.h"
#include "config/voice.h"
#include "harness.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/common/emu/face.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/common/emu/voice_player.h"

namespace {

namespace fs = std::filesystem;

struct FindCase {
    const char *name;
    std::vector<const char *> files;
    u16 clip;
    const char *found;  // "" for none
};

class ClipFiles : public Headless, public ::testing::WithParamInterface<FindCase> {
protected:
    TempDir dir;
};

TEST_P(ClipFiles, AreFoundByTheirFourDigitNumber)
{
    const FindCase &c = GetParam();
    for (const char *f : c.files)
        dir.write(std::string("mp3/") + f, "x");
    char path[256];
    const std::string mp3 = dir.path() + "/mp3";
    const bool found = PLAYER_FindClip(mp3.c_str(), c.clip, path, sizeof path);
    EXPECT_EQ(found, c.found[0] != '\0');
    if (found) {
        EXPECT_EQ(std::string(path), mp3 + "/" + c.found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipFiles,
    ::testing::Values(FindCase{"PlainName", {"0006.mp3", "0007.mp3", "0070.mp3"}, 7, "0007.mp3"},
                      FindCase{"AnyTextAfterTheNumber", {"0007 Battery low.mp3"}, 7, "0007 Battery low.mp3"},
                      FindCase{"FirstInByteOrder", {"0007.mp3", "0007-battery.MP3"}, 7, "0007-battery.MP3"},
                      FindCase{"NotAnotherNumber", {"00071.mp3", "0007.wav", "x0007.mp3", "007.mp3"}, 7, ""},
                      FindCase{"ClipZero", {"0000.mp3"}, 0, "0000.mp3"},
                      FindCase{"FiveDigits", {"1234.mp3", "12345.mp3"}, 12345, "12345.mp3"},
                      FindCase{"NoDirectory", {}, 7, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The layout the player expects: the data directory two levels below the
// "mp3" directory, and the working directory.
class Player : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        dir.mkdir("filesystem/zuvo10");
        fs::current_path(dir.path() + "/filesystem/zuvo10");
        const char *path = std::getenv("PATH");
        saved_path = path ? path : "";
    }
    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        Headless::TearDown();
    }
    std::string saved_path;
    TempDir dir;
};

TEST_F(Player, TheHeadlessFaceRecordsAndStartsNothing)
{
    dir.write("mp3/0007.mp3", "x");
    Transmitter.audio_vol = 5;
    capture_console([] { AUDIO_Play(0); });  // an empty position: nothing
    voice_map[7] = {7, 1200, "Battery low"};
    capture_console([] { AUDIO_Play(7); });
    ASSERT_EQ(EMU_VoiceClipCount(), 1);
    EXPECT_EQ(EMU_VoiceClip(0), (EmuVoiceClip{0, 7, 16393}));
    EXPECT_FALSE(PLAYER_Running());
}

int players_started;
void count_player(u16, u32)
{
    players_started++;
}

TEST_F(Player, AMutedSpeakerStartsNoPlayerButTheClipIsRecorded)
{
    EmuFace face = EMU_Face();
    face.start_player = count_player;
    EMU_SetFace(&face);
    players_started = 0;
    Transmitter.audio_vol = 5;
    voice_map[7] = {7, 1200, "Battery low"};
    EMU_SetSoundMuted(true);
    capture_console([] { AUDIO_Play(7); });
    EXPECT_EQ(players_started, 0);
    EMU_SetSoundMuted(false);
    capture_console([] { AUDIO_Play(7); });
    EXPECT_EQ(players_started, 1);
    EXPECT_EQ(EMU_VoiceClipCount(), 2);
    HEADLESS_Install();
}

TEST_F(Player, AMissingPlayerIsSaidOnce)
{
    dir.write("mp3/0007.mp3", "x");
    dir.mkdir("empty");
    setenv("PATH", (dir.path() + "/empty").c_str(), 1);
    EXPECT_EQ(capture_console([] {
                  PLAYER_Start(7, 32786);
                  PLAYER_Start(7, 32786);
              }),
              "Voice: Cannot start mpg123: No such file or directory\n");
    EXPECT_FALSE(PLAYER_Running());
}

TEST_F(Player, AMissingClipIsSaidOnceAndNothingIsStarted)
{
    EXPECT_EQ(capture_console([] {
                  PLAYER_Start(9, 32786);
                  PLAYER_Start(12, 32786);
              }),
              "Voice: No clip 0009*.mp3 in ../../mp3 (said once)\n");
    EXPECT_FALSE(PLAYER_Running());
}

// Collects the players in real time, for at most 10 s.
void wait_for_players()
{
    for (int i = 0; i < 1000 && PLAYER_Running(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PLAYER_Reap();
    }
}

// A stand-in player on PATH: writes its arguments, one a line, into
// args.PID in the test's directory, then waits FAKE_PLAYER_SECONDS.
class FakePlayer : public Player {
protected:
    void SetUp() override
    {
        Player::SetUp();
        dir.write("bin/mpg123", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.path() +
                                    "/args.$$\"\nexec sleep \"${FAKE_PLAYER_SECONDS:-0}\"\n");
        fs::permissions(dir.path() + "/bin/mpg123", fs::perms::owner_all);
        setenv("PATH", (dir.path() + "/bin:" + saved_path).c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("FAKE_PLAYER_SECONDS");
        Player::TearDown();
    }
    std::vector<std::string> calls()
    {
        std::vector<std::string> args;
        for (const auto &e : fs::directory_iterator(dir.path())) {
            if (e.path().filename().string().starts_with("args."))
                args.push_back(read_file(e.path()));
        }
        return args;
    }
};

TEST_F(FakePlayer, GetsTheTwoNumbersAndTheFileAndNoShellReadsThem)
{
    // A name a shell would act on.
    const std::string name = "0007 Battery low; touch $(echo pwned) `id`.mp3";
    dir.write("mp3/" + name, "x");
    EXPECT_EQ(capture_console([] {
                  PLAYER_Start(7, 16393);
                  wait_for_players();
              }),
              "");
    EXPECT_EQ(calls(), std::vector<std::string>{"-f\n16393\n-q\n../../mp3/" + name + "\n"});
    EXPECT_FALSE(fs::exists(dir.path() + "/filesystem/zuvo10/pwned"));
    EXPECT_FALSE(PLAYER_Running());  // collected: no zombie left
}

TEST_F(FakePlayer, ANewClipStopsThePlayerBeforeItAndAFailureIsSaidOnce)
{
    dir.write("mp3/0007.mp3", "x");
    dir.write("mp3/0021.mp3", "x");
    setenv("FAKE_PLAYER_SECONDS", "30", 1);
    PLAYER_Start(7, 32786);
    unsetenv("FAKE_PLAYER_SECONDS");
    // Stopped by us: not a failure.
    EXPECT_EQ(capture_console([] {
                  PLAYER_Start(21, 32786);
                  wait_for_players();
              }),
              "");
    EXPECT_FALSE(PLAYER_Running()) << "the first player, told to wait 30 s, was not stopped";
    // A player that cannot play its clip ends with an error: said once.
    dir.write("bin/mpg123", "#!/bin/sh\nexit 1\n");
    EXPECT_EQ(capture_console([] {
                  PLAYER_Start(7, 32786);
                  wait_for_players();
                  PLAYER_Start(7, 32786);
                  wait_for_players();
              }),
              "Voice: mpg123 ended with status 1 (no sound device?)\n");
}

// The largest sample of 16-bit mono PCM.
int peak(const std::string &pcm)
{
    int most = 0;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const int s = static_cast<s16>(static_cast<u8>(pcm[i]) | static_cast<u8>(pcm[i + 1]) << 8);
        most = std::max(most, std::abs(s));
    }
    return most;
}

// The tests below start processes and wait for them in real time: the
// player runs beside the program.
TEST_F(Player, TheRealPlayerPlaysAGeneratedClipAtTheFactorGiven)
{
    if (run_shell("command -v mpg123").status != 0)
        GTEST_SKIP() << "mpg123 is not installed";
    const fs::path clip = fs::path(ZUVO_SOURCE_DIR) / "mp3/0021.mp3";
    ASSERT_TRUE(fs::exists(clip)) << clip << ": the shipped clips are made by tools/make-voice";
    fs::create_directories(dir.path() + "/mp3");
    fs::copy_file(clip, dir.path() + "/mp3/0021.mp3");
    // ALSA's default device writes what it is given into a file; no sound
    // server is asked first.
    const std::string pcm = dir.path() + "/out.raw";
    dir.write("asound.conf", "pcm.!default { type file slave.pcm \"sink\" file \"" + pcm +
                                 "\" format \"raw\" }\npcm.sink { type null }\n");
    setenv("ALSA_CONFIG_PATH", (dir.path() + "/asound.conf").c_str(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent", 1);
    auto play = [&](u32 factor) {
        fs::remove(pcm);
        const std::string console = capture_console([&] {
            PLAYER_Start(21, factor);
            wait_for_players();
        });
        EXPECT_EQ(console, "");
        EXPECT_FALSE(PLAYER_Running()) << "mpg123 did not end within 10 s";
        return read_file(pcm);
    };
    const std::string full = play(32786);
    const std::string half = play(16393);
    unsetenv("ALSA_CONFIG_PATH");
    unsetenv("PULSE_SERVER");
    // "one" at 16 kHz lasts about half a second.
    EXPECT_GT(full.size(), 8000u);
    EXPECT_EQ(half.size(), full.size());
    ASSERT_GT(peak(full), 1000);
    EXPECT_NEAR(static_cast<double>(peak(half)) / peak(full), 0.5, 0.05);
}

}  // namespace

namespace {

// Every clip of the shipped voice map has its file, and its length in the
// map is what the player plays (tools/make-voice made both).
class ShippedVoice : public Headless {};

TEST_F(ShippedVoice, ClipsMatchTheirLengthsInTheVoiceMap)
{
    const fs::path source(ZUVO_SOURCE_DIR);
    fs::current_path(source / "filesystem/zuvo10");
    Transmitter.audio_player = AUDIO_DF_PLAYER;
    EXPECT_EQ(capture_console(CONFIG_VoiceParse), "");
    const bool decoder = run_shell("command -v mpg123").status == 0;
    int clips = 0;
    for (const VoiceMap &v : voice_map) {
        if (v.duration == 0)
            continue;
        clips++;
        char name[16];
        std::snprintf(name, sizeof name, "%04u.mp3", static_cast<unsigned>(v.id));
        const fs::path file = source / "mp3" / name;
        ASSERT_TRUE(fs::exists(file)) << file << " (" << v.label << ")";
        if (!decoder)
            continue;
        // 16-bit mono samples at 16 kHz: 32 bytes a millisecond.
        const ToolRun decoded = run_shell("mpg123 -q -s '" + file.string() + "' | wc -c");
        ASSERT_EQ(decoded.status, 0);
        EXPECT_EQ(std::stoul(decoded.output) / 32, v.duration) << file << " (" << v.label << ")";
    }
    EXPECT_EQ(clips, 157);
    if (!decoder)
        GTEST_SKIP() << "the files are there; their lengths need mpg123 to be checked";
}

}  // namespace
