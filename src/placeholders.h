// Calls into parts of the firmware that are not built yet. Each entry does
// the least that keeps the program running and is removed, together with the
// `placeholder::` at its call sites, when its module is written.
#pragma once

#include "common.h"
#include "gui/gui.h"

namespace placeholder {

// The page of every page id not built yet: its title and "not built yet".
void PAGE_NotBuiltInit(int page);

}  // namespace placeholder
