// F12 in the window: the LCD as a PNG named with the time, the same picture
// as the script's `lcd FILE`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "harness.h"
#include "target.h"
#include "target/emu_zuvo10/headless/script.h"
#include "target/emu_zuvo10/window/screenshot.h"

namespace {

// Takes screenshots at one fixed time and checks the file name, the console line and the picture.
// The fixture pins the time zone and draws a diagonal. take() hands back the captured console text
// and leaves the result and the file's path in ok and path for the test to read.
constexpr std::time_t WHEN = 1800000000;  // 2027-01-15 08:00:00 UTC

class Screenshot : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        const char *tz = std::getenv("TZ");
        saved_tz = tz ? tz : "";
        had_tz = tz != nullptr;
        // The expected names hold 08:00:00, which is WHEN in UTC, so a local zone would change
        // them.
        setenv("TZ", "UTC", 1);
        tzset();
        LCD_Clear(0);
        for (unsigned i = 0; i < 64; i++)
            LCD_DrawPixelXY(i * 2, i, 0xffff);
        LCD_DrawStop();
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things, so had_tz tells which to put back.
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        Headless::TearDown();
    }
    // Takes one; the console line it printed.
    std::string take(const std::string &in)
    {
        return capture_console([&] { ok = SCREENSHOT_Take(in.c_str(), WHEN, path, sizeof path); });
    }

    TempDir dir;
    char path[512] = {};
    bool ok = false;
    std::string saved_tz;
    bool had_tz = false;
};

TEST_F(Screenshot, IsTheScriptsLcdPictureNamedWithTheTime)
{
    EXPECT_EQ(take(dir.path()), "Screenshot: " + dir.path() + "/zuvo10-20270115-080000.png\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(path), dir.path() + "/zuvo10-20270115-080000.png");
    SCRIPT_RunLine(("lcd " + dir.path() + "/script.png").c_str());
    const std::string picture = read_file(path);
    // Two empty strings would also compare equal, so the picture must hold something first.
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(picture, read_file(dir.path() + "/script.png"));
}

TEST_F(Screenshot, ASecondInTheSameSecondKeepsTheFirst)
{
    take(dir.path());
    const std::string first = read_file(path);
    // A cleared LCD makes the second picture differ, which shows that the first file was not
    // overwritten.
    LCD_Clear(0);
    LCD_DrawStop();
    EXPECT_EQ(take(dir.path()), "Screenshot: " + dir.path() + "/zuvo10-20270115-080000-2.png\n");
    EXPECT_EQ(read_file(dir.path() + "/zuvo10-20270115-080000.png"), first);
    EXPECT_NE(read_file(path), first);
}

TEST_F(Screenshot, AnUnwritableDirectoryIsSaid)
{
    const std::string missing = dir.path() + "/gone";
    EXPECT_EQ(take(missing), "Screenshot: cannot write " + missing +
                                 "/zuvo10-20270115-080000.png: No such file or directory\n");
    EXPECT_FALSE(ok);
}

}  // namespace
