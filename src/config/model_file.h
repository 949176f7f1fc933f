// The model file: one INI text per model (also templates and layouts), read
// key by key into a Model record. The writer (config/model_writer.h) walks
// the same key tables (config/model_format.h), so writing what was read
// gives the same bytes.
#pragma once

#include <span>

#include "common.h"
#include "config/model_record.h"

// Reads `path` over `*model` with model_file::ini_handler (the caller clears
// the record first: clear_model). Returns what the INI reader returns: 0
// when every line was accepted, -1 when the file cannot be opened, else the
// first rejected line. Clears the automap request before it reads.
int CONFIG_ReadModelFile(const char *path, struct Model *model);
// Reads the layout sections of `path` (a layout or a model file) over
// `model->pagecfg2`, which the caller clears first. Same result as above.
int CONFIG_ReadLayoutFile(const char *path, struct Model *model);
// Whether the file read last asked for its channels to be put into the
// protocol's order ("automap").
u8 CONFIG_AutoMapRequested();

namespace model_file {

// Handler of the INI reader for model and template files; `user` is the
// Model to fill (the current model: "protocol" loads that protocol so that
// its options can be read). 1 accepted, 0 rejected.
int ini_handler(void *user, const char *section, const char *name, const char *value);
// Handler of the layout sections ("gui-..."), also used alone for layout
// files; ignores every other section. Always 1.
int layout_ini_handler(void *user, const char *section, const char *name, const char *value);

// Path of slot `model_num`: "models/model%d.ini", "models/default.ini" for 0.
// `path` holds at least MODEL_PATH_SIZE bytes.
inline constexpr int MODEL_PATH_SIZE = 32;
void get_model_file(char *path, u8 model_num);

// Comma-separated integers into `vals`, each clamped to the type (s8 to
// +-127). Returns how many were stored.
int parse_int_list(const char *ptr, std::span<s8> vals);
int parse_int_list(const char *ptr, std::span<u8> vals);
int parse_int_list(const char *ptr, std::span<s16> vals);
// The same, leaving in `*stored` how many were stored; returns the first
// character not consumed.
const char *parse_partial_int_list(const char *ptr, std::span<s8> vals, int *stored);
const char *parse_partial_int_list(const char *ptr, std::span<u8> vals, int *stored);
const char *parse_partial_int_list(const char *ptr, std::span<s16> vals, int *stored);

}  // namespace model_file
