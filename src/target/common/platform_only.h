// Included first by every header of the platform layer. Firmware code
// reaches the host only through src/target.h; the build defines
// ZUVO_PLATFORM for the platform, the front ends, the tests and the tools,
// never for the firmware library, so a firmware file that includes a
// platform header does not compile.
#pragma once

#ifndef ZUVO_PLATFORM
#error "a platform header in firmware code: reach the host through target.h"
#endif
