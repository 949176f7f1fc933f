// Whatever the user does, redrawing only what changed leaves the LCD as a
// full redraw of the same objects would, and the selection stays on screen.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "buttons.h"
#include "config/language.h"
#include "gui/gui.h"
#include "page_fixture.h"
#include "target/common/emu/spi.h"
#include "pages/128x64x1/pages.h"
#include "target.h"
#include "target/common/emu/emulator.h"

namespace {

class PageRefresh : public PageTest {
protected:
    // The LCD after the main loop's last refresh, then after drawing every
    // object again from a blank screen.
    std::pair<std::string, std::string> incremental_and_full()
    {
        GUI_RefreshScreen();
        const std::string incremental = lcd_picture();
        GUI_DrawScreen();
        return {incremental, lcd_picture()};
    }
};

struct Step {
    unsigned button;
    u32 hold_ms;  // 0: a tap
};

TEST_F(PageRefresh, RandomKeysNeverLeaveTheScreenBehindAFullRedraw)
{
    // Telemetry made up at every receive window would change a value
    // between the refresh and the full redraw it is compared with.
    SPI_ReplyWithModel(CYRF6936);
    start();
    constexpr std::array<unsigned, 6> BUTTONS = {BUT_UP, BUT_DOWN, BUT_LEFT, BUT_RIGHT, BUT_ENTER, BUT_EXIT};
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        std::string trail;
        for (int i = 0; i < 250; i++) {
            const unsigned button = BUTTONS[rng() % BUTTONS.size()];
            Step step{button, rng() % 8 == 0 ? static_cast<u32>(600 + rng() % 1200) : 0u};
            // The USB page waits for the host on ENTER; the test has none.
            if (PAGE_GetID() == PAGEID_USB && step.button == BUT_ENTER)
                step.button = BUT_EXIT;
            // The calibration owns the main loop until its own buttons
            // end it; this test presses nothing while a page loops.
            if (PAGE_GetID() == PAGEID_TXCFG && step.button == BUT_ENTER && GUI_ObjectText(objSELECTED) &&
                std::string(GUI_ObjectText(objSELECTED)) == _tr("Calibrate"))
                step.button = BUT_EXIT;
            trail += std::to_string(PAGE_GetID()) + ":" + std::to_string(step.button) +
                     (step.hold_ms ? "L " : " ");
            if (step.hold_ms)
                hold(step.button, step.hold_ms);
            else
                tap(step.button);
            // A stick moved now and then, for the pages that follow it.
            EMU_SetStick(static_cast<EmuStick>(rng() % 4), static_cast<int>(rng() % (EMU_STICK_MAX + 1)));
            wait(100);
            const auto [incremental, full] = incremental_and_full();
            ASSERT_EQ(incremental, full) << "seed " << seed << ", after " << trail;
            // The user sees what the buttons act on.
            if (objSELECTED && objSELECTED->Type != Keyboard) {
                ASSERT_LE(objSELECTED->box.y + objSELECTED->box.height, LCD_HEIGHT)
                    << "seed " << seed << ", after " << trail;
            }
        }
        hold(BUT_EXIT, 1500);
    }
}

}  // namespace
