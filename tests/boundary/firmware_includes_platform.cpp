// Must not compile as firmware code: the firmware reaches the host only
// through target.h. The build runs the compiler on this file the way it
// compiles the firmware and expects the refusal.
#include "target/common/emu/controls.h"
