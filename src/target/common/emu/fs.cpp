// Storage: the data directory on the host's file system.
#include <dirent.h>
#include <unistd.h>

#include <cstring>

#include "target.h"
#include "target/common/emu/controls.h"
#include "target/common/emu/emulator.h"
#include "util.h"

namespace {

constexpr const char DATA_DIR[] = "filesystem/zuvo10";

DIR *dh;

}  // namespace

// DATA_DIR is relative to the working directory at the call; after success, relative paths resolve
// inside the data directory. Returns 0 when it cannot be entered.
int FS_Mount(void *, const char *)
{
    tfp_printf("Changing directory to: '%s'\n", DATA_DIR);
    return chdir(DATA_DIR) == 0;
}

// One directory is open at a time: the previous handle is closed first, so it does not leak.
int FS_OpenDir(const char *path)
{
    FS_CloseDir();
    dh = opendir(path);
    return dh != nullptr;
}

int FS_ReadDir(char *path)
{
    if (!dh)
        return 0;
    dirent *entry = readdir(dh);
    if (!entry)
        return 0;
    // The caller's buffer must hold FS_NAME_SIZE bytes; a longer name is cut.
    strlcpy(path, entry->d_name, FS_NAME_SIZE);
    return 1;
}

void FS_CloseDir()
{
    if (dh)
        closedir(dh);
    dh = nullptr;
}

// Overwrites the contents with zeros in place, keeping the length, and ends at the start of the
// file: 1300 bytes are written as 512, 512 and 276.
void fempty(FILE *fh)
{
    char zeros[512] = {};
    std::fseek(fh, 0, SEEK_END);
    long len = std::ftell(fh);
    std::fseek(fh, 0, SEEK_SET);
    for (long left = len; left > 0; left -= static_cast<long>(sizeof(zeros))) {
        std::size_t n = left < static_cast<long>(sizeof(zeros)) ? static_cast<std::size_t>(left) : sizeof(zeros);
        if (std::fwrite(zeros, 1, n, fh) != n)
            break;
    }
    std::fflush(fh);
    std::fseek(fh, 0, SEEK_SET);
}

void SPIFlash_Init() {}
namespace {
bool flash_writes_enabled = true;
}  // namespace

void SPI_FlashBlockWriteEnable(unsigned enable)
{
    flash_writes_enabled = enable != 0;
}

bool EMU_FlashWritesEnabled()
{
    return flash_writes_enabled;
}

u32 SPIFlash_ReadID()
{
    return 0x12345678;
}

u32 ReadFlashID()
{
    return 0;
}
