// libFuzzer target: any bytes as "tx.ini", read over the defaults, written
// by the settings writer and read back over the defaults. The record read
// back must be the one read, every line written accepted, and a second
// write the first one's text.
#include <cstdint>

#include "config/ini.h"
#include "config/tx.h"
#include "roundtrip.h"

namespace {

struct Transmitter first;
constexpr const char TX_FILE[] = "tx.ini";

int read_fresh(const char *path)
{
    CONFIG_SetTxDefaults();
    return CONFIG_IniParse(path, tx::ini_handler, &Transmitter);
}

std::string write()
{
    if (!CONFIG_WriteTx())
        fuzz::Broken("the settings writer failed");
    return fuzz::ReadFile(TX_FILE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Setup("fuzz_tx");
    return 0;
}

namespace {

void check(const std::uint8_t *data, std::size_t size)
{
    if (!fuzz::WriteFile("in.ini", data, size))
        return;
    read_fresh("in.ini");
    first = Transmitter;
    const std::string written = write();
    if (read_fresh(TX_FILE) != 0)
        fuzz::Broken("the reader refused a line the settings writer wrote");
    fuzz::RequireSame("settings", &first, &Transmitter, sizeof first, written);
    fuzz::RequireSameText("settings", written, write());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzz::RunInScratch(check, data, size);
}
