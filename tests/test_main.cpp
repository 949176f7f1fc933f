// Start-up, the main loop's pacing and the power-off sequence.
#include <filesystem>

#include "audio.h"
#include "buttons.h"
#include "config/tx.h"
#include "harness.h"
#include "main.h"
#include "screen/128x64x1/lcd_draw.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// Runs the whole firmware on the emulator and checks its console trace, its screen and its clock
// from power-on to power-off. Startup cases hand run_firmware a hook that watches the emulated
// time, samples state and finally switches the power off, which is what ends the run.
// MainLoopWakes uses the same hook to time a button press, while the PowerOff cases skip start-up
// and enter EventLoop with the switch already off. Files are found by relative path, so each
// fixture makes its temporary directory current before any firmware code runs.
class Startup : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override
    {
        // Removes the power-on hook even if the test that installed it failed early, so the next
        // run starts with no button held.
        HEADLESS_SetPowerOnState(nullptr, nullptr);
        Headless::TearDown();
    }
    // Runs from power-on until the power switch goes off at `off_at` ms.
    int run_until_power_off(u32 off_at, std::function<void()> each_ms = {})
    {
        // The caller's hook runs before the switch test, so at off_at it still sees the power on.
        // The test is for equality, which makes the switch go off once; a hook that never ran at
        // that millisecond would leave the loop running.
        return run_firmware([=] {
            if (each_ms)
                each_ms();
            if (HEADLESS_Now() == off_at) {
                EMU_SetPowerSwitch(false);  // the power key is a window event
                HEADLESS_InputEvent();
            }
        });
    }
    // Draws on the same emulated LCD the firmware uses, so it has to be called before the run;
    // afterwards it would overwrite the picture under test.
    std::string usb_logo_screen()
    {
        LCD_Clear(0);
        LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
        return lcd_picture();
    }
    TempDir dir;
};

void hold_enter_at_power_on()
{
    EMU_SetButton(BUT_ENTER, true);
}

TEST_F(Startup, NormalStartTracesEachStepAndEndsAtThePowerSwitch)
{
    // An empty data directory is enough to get past the directory change. Without it start-up
    // stops at the USB logo, as MissingDataDirectoryShowsTheUsbLogo shows.
    dir.mkdir("filesystem/zuvo10");
    int status = 0;
    std::string console = capture_console([&] { status = run_until_power_off(300); });
    EXPECT_EQ(status, 0);
    // The whole trace is compared, so an added, lost or reordered line fails. Backlight 1 comes
    // before the data directory is entered, Backlight 5 after the model and layout files have been
    // tried.
    EXPECT_EQ(console,
              "Start\n"
              "Backlight: 1\n"
              "Changing directory to: 'filesystem/zuvo10'\n"
              // An empty data directory: every file is missing.
              "Failed to parse voice.ini\n"
              "Failed to parse Model file: models/model1.ini\n"
              "Failed to parse Layout file: layout/default.ini\n"
              "Voice: Initializing UART for extended-audio\n"
              "Voice: Setting up UART for extended-audio\n"
              "Voice: Setting external audio volume to 10\n"
              "Backlight: 5\n"
              "Contrast: 5\n"
              "Voice: Setting external audio volume to 10\n"
              "ERROR: Could not read media/sound.ini\n"  // the start-up tune
              // The model, named after its slot, is saved at power-off.
              "Couldn't open file: models/model1.ini\n");
    // Power-off is handled at the top of the next main-loop pass.
    EXPECT_GE(HEADLESS_Now(), 300u);
    EXPECT_LE(HEADLESS_Now(), 306u);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.path()) / "filesystem/zuvo10");
}

// The script's first wait covers the start-up. The full run must therefore end with exactly the
// text that makes up the whole quiet output.
TEST_F(Startup, QuietRunLeavesOutTheStartUpLinesUntilTheFirstWaitIsOver)
{
    dir.mkdir("filesystem/zuvo10");
    // The power-off save still speaks: only the start-up is left out.
    const std::string script = "wait 300\nprint channels\npower off\nwait 100\n";
    const std::string after_start = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nCouldn't open file: models/model1.ini\n";
    const ProgramRun full = run_program({"-C", dir.path(), "--headless"}, script);
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.out.substr(0, 6), "Start\n");
    EXPECT_TRUE(full.out.ends_with("Contrast: 5\nVoice: Setting external audio volume to 10\n"
                                   "ERROR: Could not read media/sound.ini\n" +
                                   after_start))
        << full.out;
    const ProgramRun quiet = run_program({"-C", dir.path(), "--headless", "--quiet"}, script);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, after_start);

    const ProgramRun windowed = run_program({"--quiet"}, "");
    EXPECT_EQ(windowed.status, 2);
    EXPECT_TRUE(windowed.err.starts_with("zuvo10: --quiet needs --headless\n")) << windowed.err;
}

TEST_F(Startup, HoldingEnterShowsTheUsbLogoAndOnlyThePowerSwitchActs)
{
    dir.mkdir("filesystem/zuvo10");
    std::string logo = usb_logo_screen();
    HEADLESS_SetPowerOnState(hold_enter_at_power_on, nullptr);
    std::string screen_before_off;
    int status = 0;
    std::string console = capture_console([&] {
        status = run_until_power_off(2000, [&] {
            u32 now = HEADLESS_Now();
            if (now == 500)
                EMU_SetButtons(BUTTON_Bit(BUT_EXIT));  // other buttons do nothing
            // One millisecond before the switch goes off, so the picture is still the one kept on
            // show while the buttons were tried.
            if (now == 1999)
                screen_before_off = lcd_picture();
        });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(console, "Start\nBacklight: 1\n");  // the settings are never read
    EXPECT_EQ(screen_before_off, logo);
    EXPECT_GE(HEADLESS_Now(), 2000u);
}

TEST_F(Startup, MissingDataDirectoryShowsTheUsbLogo)
{
    std::string logo = usb_logo_screen();
    std::string screen;
    std::string console = capture_console([&] {
        run_until_power_off(1000, [&] {
            if (HEADLESS_Now() == 999)
                screen = lcd_picture();
        });
    });
    EXPECT_EQ(console, "Start\nBacklight: 1\nChanging directory to: 'filesystem/zuvo10'\n");
    EXPECT_EQ(screen, logo);
}

TEST_F(Startup, SlowWorkRunsAsSoonAsTheTickAsksForIt)
{
    dir.mkdir("filesystem/zuvo10");
    int pending_at_sample = 0;
    capture_console([&] {
        run_until_power_off(2000, [&] {
            // Sampling starts after start-up has settled. The sum stays 0 only if no later sample
            // finds slow work still waiting for the main loop.
            if (HEADLESS_Now() >= 200)
                pending_at_sample += EMU_SlowWorkDue();
        });
    });
    EXPECT_EQ(pending_at_sample, 0);
}

// A global because note_press is a plain function; the test sets it to 0 first, so 0 afterwards
// means the press was never reported.
u32 pressed_at;

unsigned note_press(u32, unsigned, void *)
{
    pressed_at = HEADLESS_Now();
    return 1;
}

struct WakeCase {
    const char *name;
    bool window_event;
    u32 seen_at;
};

class MainLoopWakes : public Startup, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(MainLoopWakes, ForAWindowEventOrAtTheNextSlowPass)
{
    dir.mkdir("filesystem/zuvo10");
    // Declared outside the hook because it is registered in the call at 1000 ms and the press
    // comes in a later call, at 1010 ms.
    buttonAction_t action{};
    pressed_at = 0;
    capture_console([&] {
        run_until_power_off(1500, [&] {
            if (HEADLESS_Now() == 1000)
                // A trim button: the GUI takes the navigation buttons; ahead
                // of the start-up screen, which takes any button.
                BUTTON_RegisterCallback(&action, BUTTON_Bit(BUT_TRIM_LV_POS), BUTTON_PRESS | BUTTON_PRIORITY,
                                        note_press, nullptr);
            if (HEADLESS_Now() == 1010) {
                EMU_SetButton(BUT_TRIM_LV_POS, true);
                if (GetParam().window_event)
                    HEADLESS_InputEvent();
            }
        });
    });
    EXPECT_EQ(pressed_at, GetParam().seen_at);
}

// The button goes down at 1010 ms. With a window event the loop wakes and reports it 1 ms later;
// without one it is noticed 90 ms later, at 1100.
INSTANTIATE_TEST_SUITE_P(Events, MainLoopWakes,
                         ::testing::Values(WakeCase{"WindowEvent", true, 1011},
                                           WakeCase{"NoEvent", false, 1100}),
                         [](const auto &info) { return std::string(info.param.name); });

class PowerOff : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        std::filesystem::current_path(dir.path());  // the settings are saved here
    }
    // EventLoop is left by a ProgramExit exception, whose status is returned. A plain return gives
    // -1, which the tests' expected 0 rejects.
    int power_off_now()
    {
        EMU_SetPowerSwitch(false);
        try {
            EventLoop();
        } catch (const ProgramExit &e) {
            return e.status;
        }
        return -1;
    }
    TempDir dir;
};

struct PowerOffCase {
    const char *name;
    u8 music_shutdown;
    AudioPlayers player;
    u32 ends_at;
};

class PowerOffSequence : public PowerOff, public ::testing::WithParamInterface<PowerOffCase> {};

TEST_P(PowerOffSequence, EndsAfterTheShutdownMusicOnlyWithAVoicePlayer)
{
    Transmitter.music_shutdown = GetParam().music_shutdown;
    Transmitter.audio_player = GetParam().player;
    // Pretends that the voice player is busy until 1500 ms. Only the case with shutdown music and
    // AUDIO_AUDIOFX waits for that time; the others end at 0 although the value is the same.
    audio_queue_time = 1500;
    EXPECT_EQ(power_off_now(), 0);
    EXPECT_EQ(HEADLESS_Now(), GetParam().ends_at);
}

// When the voice player cannot take the shut-down clip, its tune plays on
// the buzzer, and the program waits for it, but not for ever.
TEST_F(PowerOff, WaitsForTheShutdownTuneOnTheBuzzerAtMostFiveSeconds)
{
    Transmitter.music_shutdown = 1;
    Transmitter.audio_player = AUDIO_AUDIOFX;
    const struct {
        // The first tune lasts 100 + 200 = 300 ms and the program ends 1 ms later. The second
        // would last 2550 + 2550 = 5100 ms and is cut at 5000.
        const char *tune;
        u32 ends_at;
    } cases[] = {{"c2=100\nc1=200\n", 301}, {"c2=2550\nc1=2550\n", 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tune);
        dir.write("media/sound.ini", std::string("[shutdown]\n") + c.tune);
        // The clock runs on between the two tunes, so each duration is measured from its own
        // start.
        const u32 start = HEADLESS_Now();
        EXPECT_EQ(power_off_now(), 0);
        EXPECT_EQ(HEADLESS_Now() - start, c.ends_at);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PowerOffSequence,
                         ::testing::Values(PowerOffCase{"NoShutdownMusic", 0, AUDIO_AUDIOFX, 0},
                                           PowerOffCase{"ShutdownMusic", 1, AUDIO_AUDIOFX, 1500},
                                           PowerOffCase{"NoVoicePlayer", 1, AUDIO_NONE, 0},
                                           PowerOffCase{"PlayerDisabled", 1, AUDIO_DISABLED, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
