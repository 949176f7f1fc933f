// libFuzzer target: any bytes as a headless script, run against the
// firmware on a scratch copy of the data directory from power-on until the
// script ends, fails or powers off. A script is user input: a bad line must
// end the run with a message, never crash or hang it. Writes of user data
// fail on purpose so that every run starts from the same files, and the
// virtual clock is bounded so that a long wait costs nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "target/emu_zuvo10/headless/script.h"
#include "roundtrip.h"

namespace {

constexpr u32 SCRIPT_END_MS = 20000;
constexpr const char LCD_FILE[] = "fuzz-lcd.pgm";

// The firmware's mount changes into the data directory below it.
std::filesystem::path root;

struct ProgramEnd {
    int status;
};

[[noreturn]] void throw_end(int status)
{
    throw ProgramEnd{status};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Setup("fuzz_script");
    fuzz::EnterScratch();
    std::filesystem::create_directories("filesystem");
    std::filesystem::copy(ZUVO_SOURCE_DIR "/filesystem/zuvo10", "filesystem/zuvo10",
                          std::filesystem::copy_options::recursive);
    root = std::filesystem::current_path();
    const std::string lcd = root / LCD_FILE;
    SCRIPT_Confine(SCRIPT_END_MS, lcd.c_str());
    fuzz::LeaveScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)  // fmemopen refuses an empty buffer
        return 0;
    FILE *in = fmemopen(const_cast<std::uint8_t *>(data), size, "r");
    if (!in)
        return 0;
    std::filesystem::current_path(root);
    HEADLESS_Install();
    HEADLESS_SetExit(throw_end);
    EMU_Reset();
    ATOMIC_TestFailWritesAfter(0);
    try {
        SCRIPT_Start(in, "fuzz.zs");
        FirmwareMain();
    } catch (const ProgramEnd &) {
    }
    SCRIPT_End();
    fuzz::LeaveScratch();
    return 0;
}
