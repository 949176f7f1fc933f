// The battery watch's levels and the backlight dimmer, on the virtual clock.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "autodimmer.h"
#include "battery.h"
#include "buttons.h"
#include "config/model.h"
#include "config/tx.h"
#include "harness.h"
#include "heard.h"
#include "main.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "pages/128x64x1/dialogs.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

// The steps of a save the watch took, with the time.
std::vector<std::pair<u32, std::string>> noted;

void note(const std::string &what)
{
    noted.emplace_back(HEADLESS_Now(), what);
}

// What the watch said and did, in order, with the time.
std::vector<std::string> calls()
{
    std::vector<std::pair<u32, std::string>> all;
    for (const Spoken &s : HEARD_Spoken())
        all.emplace_back(s.ms, s.text());
    all.insert(all.end(), noted.begin(), noted.end());
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto &[ms, what] : all)
        out.push_back(what + " @" + std::to_string(ms));
    return out;
}

class Battery : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The critical level writes the settings to the current directory.
        std::filesystem::current_path(dir.path());
        noted.clear();
        HEARD_Listen();
        // A model that differs from its (missing) file.
        dir.mkdir("models");
        CONFIG_ReadModel(1);
    }
    // The main loop's slow pass: one check every 100 ms for `ms`.
    u8 check_for(u32 ms)
    {
        u8 warned = BATTERY_Check();
        acknowledge_dialog();
        for (u32 t = 0; t < ms; t += 100) {
            run_ms(100);
            warned = BATTERY_Check();
            acknowledge_dialog();
        }
        return warned;
    }
    // A dialog on screen is noted with its text and answered, as the pilot
    // would, so that the next one shows anew.
    static void acknowledge_dialog()
    {
        if (!PAGE_DialogVisible())
            return;
        ASSERT_NE(objDIALOG, nullptr);
        note(std::string("dialog ") + GUI_DialogText(objDIALOG));
        DialogClose(objDIALOG, DIALOG_RESULT_OK);
        EXPECT_FALSE(PAGE_DialogVisible());
    }
    bool tx_written() const { return std::filesystem::exists(dir.path() + "/tx.ini"); }
    bool model_written() const { return std::filesystem::exists(dir.path() + "/models/model1.ini"); }
    TempDir dir;
};

TEST_F(Battery, AlarmSoundsAtOnceThenEveryIntervalUntilWellAboveTheLevel)
{
    Transmitter.batt_alarm = 8000;
    Transmitter.batt_warning_interval = 30;
    EMU_SetVoltage(8100);
    EXPECT_EQ(check_for(1000), 0);
    EMU_SetVoltage(7990);
    EXPECT_EQ(check_for(65000), BATTERY_ALARM);
    // Above the level but inside the hysteresis: still warning.
    EMU_SetVoltage(8200);
    EXPECT_EQ(check_for(30000), BATTERY_ALARM);
    EMU_SetVoltage(8201);
    EXPECT_EQ(check_for(60000), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                         "music 7 value 799 unit 3 prec 2 @1000",
                         "music 7 value 799 unit 3 prec 2 @31000",
                         "music 7 value 799 unit 3 prec 2 @61000",
                         "music 7 value 820 unit 3 prec 2 @91000",
                     }));
}

TEST_F(Battery, AlarmThatEndsStartsAgainAtOnce)
{
    EMU_SetVoltage(7900);
    check_for(500);
    EMU_SetVoltage(8300);
    check_for(500);
    EMU_SetVoltage(7900);
    check_for(500);
    EXPECT_EQ(calls(), (std::vector<std::string>{"music 7 value 790 unit 3 prec 2 @0",
                                               "music 7 value 790 unit 3 prec 2 @1000"}));
}

TEST_F(Battery, DefaultLevelsNeverTriggerAtTheEmulatedSupply)
{
    EXPECT_EQ(PWR_ReadVoltage(), 9000u);
    EXPECT_EQ(check_for(120000), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(EMU_FlashWritesEnabled());
}

TEST_F(Battery, CriticalLevelSavesOnceBarsWritesAndRecoversWellAboveIt)
{
    Transmitter.batt_warning_interval = 1000;  // keep the alarm's repeats out of the way
    EMU_SetVoltage(7400);
    EXPECT_EQ(check_for(100), BATTERY_CRITICAL | BATTERY_ALARM);
    EXPECT_TRUE(tx_written());
    EXPECT_TRUE(model_written());
    EXPECT_FALSE(EMU_FlashWritesEnabled());
    std::filesystem::remove(dir.path() + "/tx.ini");
    std::filesystem::remove(dir.path() + "/models/model1.ini");
    Transmitter.contrast = 9;  // changes the next save would write
    Model.name[0] = 'X';
    EXPECT_EQ(check_for(4900), BATTERY_CRITICAL | BATTERY_ALARM);
    EXPECT_FALSE(tx_written());
    EXPECT_FALSE(model_written());
    EMU_SetVoltage(7700);  // the critical level + 200 is not enough
    EXPECT_EQ(check_for(1000), BATTERY_CRITICAL | BATTERY_ALARM);
    EXPECT_FALSE(EMU_FlashWritesEnabled());
    EMU_SetVoltage(7701);
    EXPECT_EQ(check_for(1000), BATTERY_ALARM);
    EXPECT_TRUE(EMU_FlashWritesEnabled());
    EMU_SetVoltage(7400);  // a second drop saves again
    check_for(100);
    EXPECT_TRUE(tx_written());
    EXPECT_TRUE(model_written());
    EXPECT_EQ(calls(), (std::vector<std::string>{
                         "music 7 value 740 unit 3 prec 2 @0",
                         "dialog Battery too low,\ncan't save! @0",
                         "dialog Battery too low,\ncan't save! @7000",
                     }));
}

TEST_F(Battery, SaveHappensWhileWritesAreStillAllowedAndLaterOnesFail)
{
    EMU_SetVoltage(7000);
    BATTERY_Check();
    EXPECT_TRUE(model_written());
    EXPECT_TRUE(tx_written());
    EXPECT_FALSE(EMU_FlashWritesEnabled());
    Model.name[0] = 'X';
    std::string console = capture_console([] { EXPECT_EQ(CONFIG_SaveModelIfNeeded(), 0); });
    EXPECT_EQ(console, "Couldn't open file: models/model1.ini\n");
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

// ---- Through the firmware ------------------------------------------------

// Runs from power-on to `off_at` ms with `at_ms` asked before every
// millisecond; returns the console.
class Firmware : public Battery {
protected:
    void SetUp() override
    {
        Battery::SetUp();
        dir.mkdir("filesystem/zuvo10/models");
    }
    std::string run_until(u32 off_at, const std::function<void(u32)> &at_ms)
    {
        return capture_console([&] {
            run_firmware([&] {
                u32 now = HEADLESS_Now();
                at_ms(now);
                acknowledge_dialog();
                if (now == off_at) {
                    EMU_SetPowerSwitch(false);
                    HEADLESS_InputEvent();
                }
            });
        });
    }
    std::vector<std::string> calls_named(const std::string &name) const
    {
        std::vector<std::string> found;
        for (const std::string &c : calls()) {
            if (c.rfind(name, 0) == 0)
                found.push_back(c);
        }
        return found;
    }
};

// The slot's file has no name, so the loaded model differs from it and the
// first save point writes it.
TEST_F(Firmware, CriticalLevelSavesOnceAndPowerOffDoesNotSaveAgain)
{
    u32 written_at = 0;
    const std::string console = run_until(3000, [&](u32 now) {
        if (now == 550)
            EMU_SetVoltage(7000);
        if (!written_at && std::filesystem::exists("models/model1.ini"))
            written_at = now;
    });
    EXPECT_EQ(written_at, 600u);
    EXPECT_EQ(calls_named("dialog"), (std::vector<std::string>{"dialog Battery too low,\ncan't save! @600"}));
    // Power-off finds nothing changed: no attempt on the barred flash.
    EXPECT_EQ(console.find("Couldn't"), std::string::npos) << console;
}

TEST_F(Firmware, PowerOffSavesAtANormalSupply)
{
    bool written_before_off = false;
    run_until(1000, [&](u32) { written_before_off |= std::filesystem::exists("models/model1.ini"); });
    EXPECT_FALSE(written_before_off);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/filesystem/zuvo10/models/model1.ini"));
}

// The dimmer as the main loop drives it, one slow pass every 100 ms, with
// the page that takes every Enter press.
class Dimmer : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        BUTTON_RegisterCallback(&page, BUTTON_Bit(BUT_ENTER), BUTTON_PRESS, take_press, this);
        AUTODIMMER_Init();
    }
    void TearDown() override
    {
        BUTTON_UnregisterCallback(&page);
        Headless::TearDown();
    }
    static unsigned take_press(u32, unsigned, void *data)
    {
        static_cast<Dimmer *>(data)->delivered.push_back(HEADLESS_Now());
        return 1;
    }
    // Passes until `until` ms; each change of brightness as "N @ms".
    void passes_until(u32 until)
    {
        while (HEADLESS_Now() < until) {
            run_ms(100);
            std::string console = capture_console([] {
                BUTTON_Handler();
                AUTODIMMER_Update();
            });
            std::istringstream in(console);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("Backlight: ", 0) == 0)
                    changes.push_back(line.substr(11) + " @" + std::to_string(HEADLESS_Now()));
            }
        }
    }
    void tap_enter(u32 at)
    {
        passes_until(at - 100);
        press(BUT_ENTER);
        passes_until(at + 100);
        release(BUT_ENTER);
    }
    buttonAction_t page{};
    std::vector<u32> delivered;
    std::vector<std::string> changes;
};

TEST_F(Dimmer, DimsTwentySecondsAfterTheLastPressAndThePressRestoresIt)
{
    Transmitter.auto_dimmer = {20000, 2};
    tap_enter(5000);
    tap_enter(30000);
    tap_enter(31000);
    passes_until(60000);
    EXPECT_EQ(changes, (std::vector<std::string>{"2 @25000", "5 @30000", "2 @51000"}));
    // The waking press still reaches the page.
    EXPECT_EQ(delivered, (std::vector<u32>{5000, 30000, 31000}));
}

struct NoDimCase {
    const char *name;
    u32 timer;
    u8 dim_value;
};

class DimmerOff : public Dimmer, public ::testing::WithParamInterface<NoDimCase> {};

TEST_P(DimmerOff, NeverChangesTheBacklight)
{
    Transmitter.backlight = 5;
    Transmitter.auto_dimmer = {GetParam().timer, GetParam().dim_value};
    passes_until(30000);
    tap_enter(31000);
    passes_until(60000);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(delivered, (std::vector<u32>{31000}));
}

INSTANTIATE_TEST_SUITE_P(Settings, DimmerOff,
                         ::testing::Values(NoDimCase{"NoTimer", 0, 2}, NoDimCase{"DimEqualsBrightness", 20000, 5},
                                           NoDimCase{"DimAboveBrightness", 20000, 9}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Dimmer, PressRestoresTheLightEvenWhenDimmingWasSwitchedOffWhileDimmed)
{
    Transmitter.auto_dimmer = {20000, 2};
    passes_until(21000);
    Transmitter.auto_dimmer.timer = 0;
    tap_enter(22000);
    EXPECT_EQ(changes, (std::vector<std::string>{"2 @20000", "5 @22000"}));
}

TEST_F(Dimmer, WholeFirmwareDimsWithTheDefaultsAndWakesAtAPress)
{
    TempDir dir;
    std::filesystem::current_path(dir.path());
    dir.mkdir("filesystem/zuvo10");
    std::string console = capture_console([&] {
        run_firmware([&] {
            u32 now = HEADLESS_Now();
            if (now == 25000) {
                EMU_SetButton(BUT_ENTER, true);
                HEADLESS_InputEvent();
            }
            if (now == 25200) {
                EMU_SetButton(BUT_ENTER, false);
                HEADLESS_InputEvent();
            }
            if (now == 26000) {
                EMU_SetPowerSwitch(false);
                HEADLESS_InputEvent();
            }
        });
    });
    std::string backlight;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Backlight: ", 0) == 0)
            backlight += line + "\n";
    }
    EXPECT_EQ(backlight,
              "Backlight: 1\n"  // the splash
              "Backlight: 5\n"
              "Backlight: 0\n"
              "Backlight: 5\n");
    // The waking press still reaches the main page, which opens the menu.
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
}

}  // namespace
