// F12 in the window: the LCD as a PNG file named with the time.
#pragma once

#include "target/common/platform_only.h"

#include <cstddef>
#include <ctime>

// Writes the LCD as "zuvo10-YYYYMMDD-HHMMSS.png" (local time `when`) in
// `dir`, the same picture as the script's `lcd FILE`; a second picture in
// the same second gets "-2", "-3" ... before ".png". Says on the console
// which file it wrote, or why it could not. The path written goes to
// `path`; false on failure.
bool SCREENSHOT_Take(const char *dir, std::time_t when, char *path, std::size_t size);
