// Numbered directory listings (templates, icons, layouts, languages). Entries
// are numbered from 1 in byte order of their names, whatever order the file
// system gives them, so that a number means the same file on every page and
// in every reader, and on every host.
#pragma once

#include "common.h"
#include "target.h"  // FS_NAME_SIZE

// Which names of a directory are listed: those that begin with `prefix` and
// end with `suffix` (ASCII case ignored; null or "" for no condition).
// Directories and names cut short by the 12-character limit never match a
// suffix; entries that are not files are left out.
struct DirFilter {
    const char *prefix;
    const char *suffix;
};

// The `num`-th (from 1) matching name of `dir` into `name`. 1 when found;
// 0 when there are fewer, or -1 when the directory cannot be read.
int CONFIG_ListedFile(const char *dir, DirFilter filter, unsigned num, char (&name)[FS_NAME_SIZE]);
// How many names of `dir` match; -1 when the directory cannot be read.
int CONFIG_ListedCount(const char *dir, DirFilter filter);
