// Replacing a file of user data so that it is never lost half-written: the
// new text goes to a temporary file beside the old one, every write is
// checked, the data is flushed and synced to the disk, and only then is the
// temporary renamed over the old file. Any failure leaves the old file as it
// was.
//
//     AtomicFile af;
//     FILE *fh = ATOMIC_Open(&af, "models/model1.ini");
//     if (!fh) ...                      // nothing changed on disk
//     tfp_fprintf(fh, ...);             // write as to any FILE
//     if (!ATOMIC_Commit(&af)) ...      // old file intact, temporary gone
#pragma once

#include <cstdio>

#include "common.h"

inline constexpr int ATOMIC_PATH_SIZE = 64;  // the path and its terminator
inline constexpr const char ATOMIC_TEMP_SUFFIX[] = ".tmp";

struct AtomicFile {
    FILE *fh;        // null when not open
    int fd;          // the temporary's descriptor, -1 when not open
    long budget;     // bytes still allowed by the test hook, -1: no limit
    char path[ATOMIC_PATH_SIZE];
    char temp[ATOMIC_PATH_SIZE + sizeof ATOMIC_TEMP_SUFFIX - 1];
};

// Creates the temporary "path.tmp" (a stale one from an interrupted write
// is replaced) and returns the stream to write to, or null (nothing
// changed) when the path is too long or the file cannot be created. `af`
// must stay where it is until Commit or Abort.
FILE *ATOMIC_Open(AtomicFile *af, const char *path);
// Finishes the write: checks the stream's error flag, flushes, syncs,
// closes, renames over `path`. 1 on success; 0 on any failure, with the old
// file intact and the temporary removed. The stream is closed either way.
int ATOMIC_Commit(AtomicFile *af);
// Drops the new text: closes the stream and removes the temporary. Safe on
// a file that is not open.
void ATOMIC_Abort(AtomicFile *af);

// TEST HOOK: every file opened from now on accepts only `bytes` bytes; the
// write that would pass them fails as on a full disk (ENOSPC). -1 ends the
// limit (the default). The tests run as root, where permissions cannot make
// a write fail.
void ATOMIC_TestFailWritesAfter(long bytes);
