// libFuzzer target: any bytes as "hardware.ini". The transmitter never
// writes that file; what it loads from it must survive the load order of
// start-up: defaults, "hardware.ini", then the "tx.ini" the settings writer
// wrote from that record must give the same record again, byte for byte.
// Reading the file twice over the defaults must give the same record too.
#include <cstdint>

#include "config/hardware.h"
#include "config/ini.h"
#include "config/tx.h"
#include "roundtrip.h"

namespace {

struct Transmitter first;
constexpr const char HARDWARE_FILE[] = "hw.ini";
constexpr const char TX_FILE[] = "tx.ini";

void read_hardware()
{
    CONFIG_SetTxDefaults();
    CONFIG_IniParse(HARDWARE_FILE, hardware::ini_handler, &Transmitter);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Setup("fuzz_hardware");
    return 0;
}

namespace {

void check(const std::uint8_t *data, std::size_t size)
{
    if (!fuzz::WriteFile(HARDWARE_FILE, data, size))
        return;
    read_hardware();
    first = Transmitter;
    read_hardware();
    fuzz::RequireSame("hardware (read twice)", &first, &Transmitter, sizeof first, "");
    if (!CONFIG_WriteTx())
        fuzz::Broken("the settings writer failed");
    const std::string written = fuzz::ReadFile(TX_FILE);
    read_hardware();
    if (CONFIG_IniParse(TX_FILE, tx::ini_handler, &Transmitter) != 0)
        fuzz::Broken("the reader refused a line the settings writer wrote");
    fuzz::RequireSame("hardware and settings", &first, &Transmitter, sizeof first, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzz::RunInScratch(check, data, size);
}
