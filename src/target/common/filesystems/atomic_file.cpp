#include "target.h"

// The emulator's storage is the host's file system; syncing and the
// checked write stream need the host's file calls, kept to this file.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "target/common/emu/emulator.h"
#include "util.h"

namespace {

long test_budget = -1;

// Writes all of `len` or fails; never a silent short write.
bool write_all(int fd, const char *buf, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

// The stream's write: stdio calls it whenever its buffer goes to the file.
// A short count (0 on error; never negative) sets the stream's error flag,
// which Commit checks.
ssize_t stream_write(void *cookie, const char *buf, std::size_t len)
{
    auto *af = static_cast<AtomicFile *>(cookie);
    std::size_t allowed = len;
    if (af->budget >= 0 && len > static_cast<std::size_t>(af->budget))
        allowed = static_cast<std::size_t>(af->budget);
    if (!write_all(af->fd, buf, allowed))
        return 0;
    if (af->budget >= 0)
        af->budget -= static_cast<long>(allowed);
    if (allowed < len)
        errno = ENOSPC;
    return static_cast<ssize_t>(allowed);
}

int stream_close(void *cookie)
{
    auto *af = static_cast<AtomicFile *>(cookie);
    const int fd = af->fd;
    af->fd = -1;
    return fd >= 0 ? ::close(fd) : 0;
}

void forget(AtomicFile *af)
{
    af->fh = nullptr;
    af->fd = -1;
}

// The directory entry of the rename must reach the disk too, or a power
// loss may bring the old file back. Best effort: the new file is in place
// whatever this says.
void sync_directory(const char *path)
{
    char dir[ATOMIC_PATH_SIZE];
    strlcpy(dir, path, sizeof dir);
    char *slash = std::strrchr(dir, '/');
    if (!slash)
        strlcpy(dir, ".", sizeof dir);
    else if (slash == dir)
        slash[1] = '\0';
    else
        *slash = '\0';
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void temp_name(char (&temp)[sizeof AtomicFile::temp], const char *path)
{
    tfp_snprintf(temp, sizeof temp, "%s%s", path, ATOMIC_TEMP_SUFFIX);
}

bool finish_stream(AtomicFile *af)
{
    bool ok = std::fflush(af->fh) == 0 && !std::ferror(af->fh);
    ok = ok && af->fd >= 0 && ::fsync(af->fd) == 0;
    // Closing also reports a failure of the last write.
    ok = std::fclose(af->fh) == 0 && ok;
    forget(af);
    return ok;
}

}  // namespace

FILE *ATOMIC_Open(AtomicFile *af, const char *path)
{
    if (!af)
        return nullptr;
    *af = AtomicFile{nullptr, -1, test_budget, "", ""};
    if (!path || !*path || std::strlen(path) >= sizeof af->path)
        return nullptr;
    // The flash is write-protected below the critical battery level.
    if (!EMU_FlashWritesEnabled())
        return nullptr;
    strlcpy(af->path, path, sizeof af->path);
    temp_name(af->temp, path);
    // Left over from an interrupted write: never part of the data.
    std::remove(af->temp);
    af->fd = ::open(af->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (af->fd < 0)
        return nullptr;
    const cookie_io_functions_t io = {nullptr, stream_write, nullptr, stream_close};
    af->fh = fopencookie(af, "w", io);
    if (!af->fh) {
        ::close(af->fd);
        std::remove(af->temp);
        forget(af);
    }
    return af->fh;
}

int ATOMIC_Commit(AtomicFile *af)
{
    if (!af || !af->fh)
        return 0;
    if (!finish_stream(af) || std::rename(af->temp, af->path) != 0) {
        std::remove(af->temp);
        return 0;
    }
    sync_directory(af->path);
    return 1;
}

void ATOMIC_Abort(AtomicFile *af)
{
    if (!af || !af->fh)
        return;
    std::fclose(af->fh);
    forget(af);
    std::remove(af->temp);
}

int ATOMIC_RemoveStale(const char *path)
{
    if (!path || std::strlen(path) >= ATOMIC_PATH_SIZE)
        return 0;
    char temp[sizeof AtomicFile::temp];
    temp_name(temp, path);
    // unlink: a directory of that name is none of the writer's.
    return ::unlink(temp) == 0;
}

void ATOMIC_TestFailWritesAfter(long bytes)
{
    test_budget = bytes < 0 ? -1 : bytes;
}
