/*
 * Gives a page test its own copy of the data directory and then plays the main loop by hand.
 * SetUp() has to come before the firmware starts, because it changes the current directory and
 * rewrites tx.ini. After start() has closed the opening dialogs, key presses and page changes take
 * effect as wait() passes the time.
 */
#include "page_fixture.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "config/model.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "main.h"
#include "pages/128x64x1/pages.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace fs = std::filesystem;

namespace {

const std::string DATA = "filesystem/zuvo10";

}  // namespace

void PageTest::SetUp()
{
    Headless::SetUp();
    fs::create_directories(fs::path(dir.path()) / DATA);
    fs::copy(fs::path(ZUVO_SOURCE_DIR) / DATA, fs::path(dir.path()) / DATA, fs::copy_options::recursive);
    fs::current_path(dir.path());
    std::ifstream in(data_path("tx.ini"));
    std::stringstream text;
    text << in.rdbuf();
    write_data("tx.ini", std::regex_replace(text.str(), std::regex("splash_delay=\\d+"), "splash_delay=0"));
}

void PageTest::start()
{
    start_with_dialogs();
    // With no dialog open there is nothing to clear from the screen. The loop below is bounded so
    // that a dialog which keeps reopening cannot hang the test.
    if (!objDIALOG)
        return;
    // Ok on a dialog may open the next (the safety check's next source).
    for (int i = 0; i < 64 && objDIALOG; i++)
        DialogClose(objDIALOG, DIALOG_RESULT_OK);
    wait(100);  // the screen without them
}

void PageTest::start_with_dialogs()
{
    capture_console([] { FirmwareStart(); });
    wait(100);
}

void PageTest::load_model(int n)
{
    CONFIG_ReadModel(n);
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    wait(100);
}

void PageTest::wait(u32 ms)
{
    for (u32 i = 0; i < ms; i++) {
        HEADLESS_Advance(1);
        // The main loop runs only in those milliseconds in which the tick has flagged work for it.
        if (priority_ready)
            EventLoop();
    }
}

void PageTest::tap(unsigned button)
{
    press(button);
    wait(50);
    release(button);
    wait(150);
}

void PageTest::hold(unsigned button, u32 ms)
{
    press(button);
    wait(ms);
    release(button);
    wait(150);
}

std::string PageTest::data_path(const std::string &name) const
{
    return dir.path() + "/" + DATA + "/" + name;
}

void PageTest::write_data(const std::string &name, const std::string &text) const
{
    dir.write(DATA + "/" + name, text);
}
