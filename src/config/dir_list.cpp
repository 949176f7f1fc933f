#include "config/dir_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tfp_printf.h"
#include "util.h"

namespace {

constexpr int PATH_SIZE = 48;

bool matches(const char *name, DirFilter filter)
{
    if (filter.prefix && !starts_with_nocase(name, filter.prefix))
        return false;
    if (filter.suffix) {
        const std::size_t len = std::strlen(name);
        const std::size_t n = std::strlen(filter.suffix);
        if (len < n || !same_text_nocase(name + len - n, filter.suffix))
            return false;
    }
    return true;
}

// A name cut by the 12-character limit names nothing; a directory opens but
// does not read. A file that exists but cannot be opened still counts, so
// that using it reports the failure.
bool is_file(const char *dir, const char *name)
{
    char path[PATH_SIZE];
    if (std::strlen(dir) + 1 + std::strlen(name) >= sizeof path)
        return false;
    tfp_snprintf(path, sizeof path, "%s/%s", dir, name);
    errno = 0;
    FILE *fh = std::fopen(path, "rb");
    if (!fh)
        return errno != ENOENT && errno != ENOTDIR;
    const bool unreadable = std::fgetc(fh) == EOF && std::ferror(fh);
    std::fclose(fh);
    return !unreadable;
}

// The smallest listed name that sorts after `after` (every name sorts after
// ""). Rescanning for each name numbers the entries in name order without
// keeping a list of them. -1: the directory cannot be read.
int next_name(const char *dir, DirFilter filter, const char *after, char (&name)[FS_NAME_SIZE])
{
    if (!FS_OpenDir(dir))
        return -1;
    char best[FS_NAME_SIZE] = "";
    bool found = false;
    char entry[FS_NAME_SIZE];
    while (FS_ReadDir(entry)) {
        entry[FS_NAME_SIZE - 1] = '\0';
        if (entry[0] == '.' || !matches(entry, filter) || std::strcmp(entry, after) <= 0)
            continue;
        if (!found || std::strcmp(entry, best) < 0) {
            strlcpy(best, entry, sizeof best);
            found = true;
        }
    }
    FS_CloseDir();
    if (found)
        strlcpy(name, best, sizeof name);
    return found ? 1 : 0;
}

}  // namespace

int CONFIG_ListedFile(const char *dir, DirFilter filter, unsigned num, char (&name)[FS_NAME_SIZE])
{
    if (!num)
        return 0;
    char after[FS_NAME_SIZE] = "";
    unsigned n = 0;
    for (;;) {
        const int r = next_name(dir, filter, after, name);
        if (r <= 0)
            return r;
        if (is_file(dir, name) && ++n == num)
            return 1;
        strlcpy(after, name, sizeof after);
    }
}

int CONFIG_ListedCount(const char *dir, DirFilter filter)
{
    // File tests may not interleave with a scan on the transmitter's file
    // system, so count the way the entries are numbered.
    char name[FS_NAME_SIZE];
    char after[FS_NAME_SIZE] = "";
    int count = 0;
    int r;
    while ((r = next_name(dir, filter, after, name)) > 0) {
        if (is_file(dir, name))
            ++count;
        strlcpy(after, name, sizeof after);
    }
    return r < 0 ? -1 : count;
}
