// The model file: one INI text per model (also templates and layouts), read
// key by key into a Model record and written back from it. The reader and
// the writer walk the same key tables, so writing what was read gives the
// same bytes.
#pragma once

#include "common.h"
#include "config/model.h"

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

// Reads `path` over `*model` with ini_handler (the caller clears the record
// first: clear_model). Returns what the INI reader returns: 0 when every
// line was accepted, -1 when the file cannot be opened, else the first
// rejected line. Clears the automap request before it reads.
int CONFIG_ReadModelFile(const char *path, struct Model *model);
// Reads the layout sections of `path` (a layout or a model file) over
// `model->pagecfg2`, which the caller clears first. Same result as above.
int CONFIG_ReadLayoutFile(const char *path, struct Model *model);
// Whether the file read last asked for its channels to be put into the
// protocol's order ("automap").
u8 CONFIG_AutoMapRequested();

// Writes the current Model to the file of slot `model_num`. The old file is
// replaced only once the new one is complete on disk: 1 on success, 0 (old
// file untouched) on any failure.
u8 CONFIG_WriteModel(u8 model_num);
// The same for any path and record (what CONFIG_WriteModel uses). The names
// of protocol options come from the loaded protocol.
u8 CONFIG_WriteModelFile(const char *path, const struct Model *model);

// Drops the cached source names (the next file read builds them anew).
void CONFIG_ForgetSourceNames();

// Value helpers, shared with the other configuration readers.
// Source number of a source name ("!" prefix: inverted, bit 0x80); 0 and a
// message naming `section` when nothing matches.
u8 get_source(const char *section, const char *value);
// Button number (0...18) of a button name; 0 and a message when unknown.
u8 get_button(const char *section, const char *value);
// 0 when equal, ignoring case and treating "_" and " " as the same.
s8 mapstrcasecmp(const char *s1, const char *s2);
// Comma-separated integers into `vals`: type 0 s8 (clamped to +-127),
// 1 u8 (clamped to 0...255), 2 s16. Returns how many were stored.
int parse_int_list(const char *ptr, void *vals, int max_count, int type);
// The same, leaving in `*max_count` how many were stored; returns the first
// character not consumed.
const char *parse_partial_int_list(const char *ptr, void *vals, int *max_count, int type);
