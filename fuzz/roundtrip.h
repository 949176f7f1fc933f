// What the fuzz targets share: a scratch directory to work in, quiet
// readers, whole files, and the report of a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Installs the headless face, makes a scratch directory and sends the
// console to /dev/null.
void Setup(const char *name);
// Each run works in the scratch directory (the writers write there) and
// goes back at its end, so that libFuzzer's own relative paths still hold.
void EnterScratch();
void LeaveScratch();
// One input of a round-trip target: `check` runs in the scratch directory.
inline int RunInScratch(void (*check)(const std::uint8_t *, std::size_t), const std::uint8_t *data, std::size_t size)
{
    EnterScratch();
    check(data, size);
    LeaveScratch();
    return 0;
}
bool WriteFile(const char *path, const std::uint8_t *data, std::size_t size);
std::string ReadFile(const char *path);
// The two records must be the same bytes; else the first difference and
// the text the writer wrote (`written`) are printed and the run aborts.
void RequireSame(const char *what, const void *first, const void *second, std::size_t size,
                 const std::string &written);
// Two writes of one record must be the same text.
void RequireSameText(const char *what, const std::string &first, const std::string &second);
[[noreturn]] void Broken(const char *what);

}  // namespace fuzz
