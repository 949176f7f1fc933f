// The model file: one INI text per model (also templates and layouts), read
// key by key into a Model record. The writer (config/model_writer.h) walks
// the same key tables (config/model_format.h), so writing what was read
// gives the same bytes.
#pragma once

#include "common.h"
#include "config/model_layout.h"  // the layout sections, also read alone
#include "config/model_record.h"

// Reads `path` over `*model` with model_file::ini_handler (the caller clears
// the record first: clear_model). Returns what the INI reader returns: 0
// when every line was accepted, -1 when the file cannot be opened, else the
// first rejected line. Clears the automap request before it reads.
int CONFIG_ReadModelFile(const char *path, struct Model *model);
// Whether the file read last asked for its channels to be put into the
// protocol's order ("automap").
u8 CONFIG_AutoMapRequested();
// Says which mixers of the model file read last into `model` the list
// compaction (MIXER_SetMixers) will drop for their channel's template, one
// console line each, handed to the INI line hook as the line of the mixer's
// "src".
void CONFIG_ReportDroppedMixers(const struct Model *model);
// Forgets what the last file read left behind (its mixers' lines, the
// automap request).
void CONFIG_ForgetModelFileRead();
// `name` (ICON_PATH_SIZE bytes) = "modelico/" + `value`, cut to fit, the
// rest of the field zeroed.
void CONFIG_ParseIconName(char *name, const char *value);

namespace model_file {

// Handler of the INI reader for model and template files; `user` is the
// Model to fill (the current model: "protocol" loads that protocol so that
// its options can be read). 1 accepted, 0 rejected.
int ini_handler(void *user, const char *section, const char *name, const char *value);

// Path of slot `model_num`: "models/model%d.ini", "models/default.ini" for 0.
// `path` holds at least MODEL_PATH_SIZE bytes.
inline constexpr int MODEL_PATH_SIZE = 32;
void get_model_file(char *path, u8 model_num);

}  // namespace model_file
