#include "version.h"

// ZUVO_REVISION: the short revision of the source tree, given by the build
// for this file alone ("unknown" outside a checkout).
const char SkyvarionVersion[] = "emu_zuvo10-v5.0.0-" ZUVO_REVISION;
static_assert(sizeof SkyvarionVersion - 1 <= VERSION_TEXT_MAX, "the version text is at most 32 characters");
