// Preloaded into the zuvo10 program by the crash-safety test: counts the
// file calls of the saves and kills the process (SIGKILL, nothing flushed,
// nothing cleaned up) at the call numbered ZUVO_KILL_AT. Counting starts at
// the first file created or opened for writing: reading at start-up is not a save. With
// ZUVO_CALL_COUNT set, the number of calls made is written to that file
// at exit, so that the test knows how many points there are.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

long calls = 0;
bool counting = false;
long kill_at = -1;

template <typename Fn>
Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void count()
{
    if (!counting)
        return;
    if (++calls == kill_at)
        kill(getpid(), SIGKILL);
}

void start_if_creating(int flags)
{
    if (flags & O_CREAT)
        counting = true;
}

__attribute__((constructor)) void read_settings()
{
    if (const char *at = std::getenv("ZUVO_KILL_AT"))
        kill_at = std::atol(at);
}

void write_count()
{
    const char *path = std::getenv("ZUVO_CALL_COUNT");
    if (!path)
        return;
    auto real_fopen = next<FILE *(*)(const char *, const char *)>("fopen");
    if (FILE *f = real_fopen(path, "w")) {
        std::fprintf(f, "%ld\n", calls);
        std::fclose(f);
    }
}

int open_with(const char *name, const char *path, int flags, va_list ap)
{
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    start_if_creating(flags);
    count();
    return next<int (*)(const char *, int, mode_t)>(name)(path, flags, mode);
}

__attribute__((destructor)) void write_count_at_exit()
{
    write_count();
}

}  // namespace

extern "C" {

// The program ends with _exit, which runs no destructor.
[[noreturn]] void _exit(int status)
{
    write_count();
    next<void (*)(int)>("_exit")(status);
    __builtin_unreachable();
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int fd = open_with("open", path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int fd = open_with("open64", path, flags, ap);
    va_end(ap);
    return fd;
}

ssize_t write(int fd, const void *buf, size_t len)
{
    count();
    return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, len);
}

int fsync(int fd)
{
    count();
    return next<int (*)(int)>("fsync")(fd);
}

int close(int fd)
{
    count();
    return next<int (*)(int)>("close")(fd);
}

int rename(const char *from, const char *to)
{
    count();
    return next<int (*)(const char *, const char *)>("rename")(from, to);
}

int remove(const char *path)
{
    count();
    return next<int (*)(const char *)>("remove")(path);
}

int unlink(const char *path)
{
    count();
    return next<int (*)(const char *)>("unlink")(path);
}

FILE *fopen(const char *path, const char *mode)
{
    if (mode[0] == 'w' || mode[0] == 'a')
        counting = true;
    count();
    return next<FILE *(*)(const char *, const char *)>("fopen")(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    if (mode[0] == 'w' || mode[0] == 'a')
        counting = true;
    count();
    return next<FILE *(*)(const char *, const char *)>("fopen64")(path, mode);
}

int fflush(FILE *f)
{
    count();
    return next<int (*)(FILE *)>("fflush")(f);
}

int fclose(FILE *f)
{
    count();
    return next<int (*)(FILE *)>("fclose")(f);
}

}  // extern "C"
