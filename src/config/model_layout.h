// The main-page layout sections of a model file ("gui-..."), also read
// alone from layout files: the layout elements and the quick pages.
#pragma once

#include "common.h"
#include "config/model_record.h"

// Reads the layout sections of `path` (a layout or a model file) over
// `model->pagecfg2`, which the caller clears first. Returns what the INI
// reader returns: 0 when every line was accepted, -1 when the file cannot
// be opened, else the first rejected line.
int CONFIG_ReadLayoutFile(const char *path, struct Model *model);

namespace model_file {

// Handler of the layout sections, used by the model file's reader for them
// and alone for layout files; ignores every other section. 1, or 0 for a
// quick-page key without a number of 1 or more.
int layout_ini_handler(void *user, const char *section, const char *name, const char *value);

}  // namespace model_file
