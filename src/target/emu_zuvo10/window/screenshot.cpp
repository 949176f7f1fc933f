/*
 * Saves the LCD as a PNG named after the local time, in a directory the caller chooses. Names
 * already taken are passed over by adding a number, and the outcome is reported on the console.
 */
#include "target/emu_zuvo10/window/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "target/emu_zuvo10/headless/lcd_file.h"
#include "tfp_printf.h"

namespace {

constexpr int MAX_SAME_SECOND = 99;

}  // namespace

bool SCREENSHOT_Take(const char *dir, std::time_t when, char *path, std::size_t size)
{
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= MAX_SAME_SECOND; n++) {
        // The first picture of a second has no number, the next ends in -2, the last in -99.
        const int len = n == 1 ? std::snprintf(path, size, "%s/zuvo10-%s.png", dir, stamp)
                               : std::snprintf(path, size, "%s/zuvo10-%s-%d.png", dir, stamp, n);
        // snprintf returns the length it needed without the final NUL, so a length equal to `size`
        // is already cut short.
        if (len < 0 || static_cast<std::size_t>(len) >= size) {
            tfp_printf("Screenshot: the path in %s is too long\n", dir);
            return false;
        }
        if (access(path, F_OK) == 0)
            continue;
        if (!EMU_WriteLcdFile(path, 1)) {
            tfp_printf("Screenshot: cannot write %s: %s\n", path, std::strerror(errno));
            return false;
        }
        tfp_printf("Screenshot: %s\n", path);
        return true;
    }
    tfp_printf("Screenshot: %d pictures in one second already\n", MAX_SAME_SECOND);
    return false;
}
