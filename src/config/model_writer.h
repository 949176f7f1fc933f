// The model file's writer: a Model record as the INI text the reader
// (config/model_file.h) reads back into the same bytes.
#pragma once

#include "common.h"
#include "config/model_record.h"

// Writes the current Model to the file of slot `model_num`. The old file is
// replaced only once the new one is complete on disk: 1 on success, 0 (old
// file untouched) on any failure.
u8 CONFIG_WriteModel(u8 model_num);
// The same for any path and record (what CONFIG_WriteModel uses). The names
// of protocol options come from the loaded protocol.
u8 CONFIG_WriteModelFile(const char *path, const struct Model *model);
