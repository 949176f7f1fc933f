// libFuzzer target: any bytes as a layout file, read into a cleared model,
// written by the model writer (which writes the layout sections) and read
// back as a layout. The layout read back must be the one read, and a
// second write must be the first one's text.
#include <cstdint>

#include "config/model.h"
#include "config/model_layout.h"
#include "config/model_writer.h"
#include "protocol/interface.h"
#include "omitted.h"
#include "roundtrip.h"

namespace {

decltype(Model.pagecfg2) first;

int read_fresh(const char *path)
{
    PROTOCOL_Reset();
    clear_model(1);
    return CONFIG_ReadLayoutFile(path, &Model);
}

std::string write(const char *path)
{
    if (!CONFIG_WriteModelFile(path, &Model))
        fuzz::Broken("the model writer failed");
    return fuzz::ReadFile(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Setup("fuzz_layout");
    return 0;
}

namespace {

void check(const std::uint8_t *data, std::size_t size)
{
    if (!fuzz::WriteFile("in.ini", data, size))
        return;
    read_fresh("in.ini");
    fuzz::ForgetWhatTheLayoutOmits(Model.pagecfg2);
    first = Model.pagecfg2;
    const std::string written = write("once.ini");
    if (read_fresh("once.ini") != 0)
        fuzz::Broken("the layout reader refused a line the model writer wrote");
    fuzz::RequireSame("layout", &first, &Model.pagecfg2, sizeof first, written);
    fuzz::RequireSameText("layout", written, write("twice.ini"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzz::RunInScratch(check, data, size);
}
