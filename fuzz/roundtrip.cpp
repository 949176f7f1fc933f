/*
 * Holds the process-wide state and the checks that round-trip targets share. Setup has to run
 * first, since it stores the absolute start and scratch paths that EnterScratch and LeaveScratch
 * switch between. Relative names given to WriteFile and ReadFile resolve against whichever of the
 * two is current. A failed check prints its details to stderr and ends in Broken, whose abort
 * makes libFuzzer report the input as a crash.
 */
#include "roundtrip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "target/emu_zuvo10/headless/headless.h"

namespace fuzz {

namespace {
const char *target = "fuzz";
std::string home;
std::string scratch;
}

void Setup(const char *name)
{
    target = name;
    HEADLESS_Install();
    // On tmpfs where there is one: the writers sync every file they write.
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    std::string dir = std::string(base) + name + ".XXXXXX";
    char cwd[4096];
    // mkdtemp replaces the XXXXXX inside dir itself, so dir names the real directory only after
    // this call.
    if (!getcwd(cwd, sizeof cwd) || !mkdtemp(dir.data()))
        Broken("no scratch directory");
    home = cwd;
    scratch = dir;
    // The readers' messages would drown the fuzzer's own output (stderr).
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0)
        dup2(null_fd, STDOUT_FILENO);
}

void EnterScratch()
{
    if (chdir(scratch.c_str()) != 0)
        Broken("cannot enter the scratch directory");
}

void LeaveScratch()
{
    if (chdir(home.c_str()) != 0)
        Broken("cannot go back to the starting directory");
}

bool WriteFile(const char *path, const std::uint8_t *data, std::size_t size)
{
    FILE *fh = std::fopen(path, "wb");
    if (!fh)
        return false;
    const bool ok = std::fwrite(data, 1, size, fh) == size;
    // Closing comes first in the condition so that a short write still releases the handle.
    // Buffered bytes may fail only at this flush. With size 0, fwrite returns 0 and an empty file
    // counts as success.
    return std::fclose(fh) == 0 && ok;
}

std::string ReadFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string, not an error.
    s << in.rdbuf();
    return s.str();
}

void RequireSame(const char *what, const void *first, const void *second, std::size_t size,
                 const std::string &written)
{
    const auto *a = static_cast<const std::uint8_t *>(first);
    const auto *b = static_cast<const std::uint8_t *>(second);
    // Raw bytes are compared, so struct padding counts too.
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            std::fprintf(stderr, "%s: %s read back differs at byte %zu of %zu: 0x%02x, then 0x%02x\n"
                                 "--- written ---\n%s--- end ---\n",
                         target, what, i, size, a[i], b[i], written.c_str());
            Broken("the record read back is not the record written");
        }
    }
}

void RequireSameText(const char *what, const std::string &first, const std::string &second)
{
    if (first == second)
        return;
    std::fprintf(stderr, "%s: %s written twice differs\n--- first ---\n%s--- second ---\n%s--- end ---\n",
                 target, what, first.c_str(), second.c_str());
    Broken("a second write differs from the first");
}

void Broken(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

}  // namespace fuzz
