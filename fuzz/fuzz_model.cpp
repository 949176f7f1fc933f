// libFuzzer target: any bytes as a model file, loaded as the transmitter
// loads a model, written by the model writer and loaded again. The record
// loaded again must be the record loaded first, byte for byte, and a second
// write must be the first one's text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "config/ini.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/model_writer.h"
#include "target/common/emu/emulator.h"
#include "protocol/interface.h"
#include "omitted.h"
#include "roundtrip.h"

namespace {

struct Model first;

// The record's fields, to name where a round trip went wrong.
struct Field {
    const char *name;
    std::size_t offset;
    std::size_t size;
};
const std::array FIELDS{
    Field{"fixed_id", offsetof(struct Model, fixed_id), sizeof(Model.fixed_id)},
    Field{"type", offsetof(struct Model, type), sizeof(Model.type)},
    Field{"protocol", offsetof(struct Model, protocol), sizeof(Model.protocol)},
    Field{"proto_opts", offsetof(struct Model, proto_opts), sizeof(Model.proto_opts)},
    Field{"num_channels", offsetof(struct Model, num_channels), sizeof(Model.num_channels)},
    Field{"num_ppmin", offsetof(struct Model, num_ppmin), sizeof(Model.num_ppmin)},
    Field{"ppmin_centerpw", offsetof(struct Model, ppmin_centerpw), sizeof(Model.ppmin_centerpw)},
    Field{"ppmin_deltapw", offsetof(struct Model, ppmin_deltapw), sizeof(Model.ppmin_deltapw)},
    Field{"train_sw", offsetof(struct Model, train_sw), sizeof(Model.train_sw)},
    Field{"tx_power", offsetof(struct Model, tx_power), sizeof(Model.tx_power)},
    Field{"swash_type", offsetof(struct Model, swash_type), sizeof(Model.swash_type)},
    Field{"swash_invert", offsetof(struct Model, swash_invert), sizeof(Model.swash_invert)},
    Field{"swashmix", offsetof(struct Model, swashmix), sizeof(Model.swashmix)},
    Field{"name", offsetof(struct Model, name), sizeof(Model.name)},
    Field{"icon", offsetof(struct Model, icon), sizeof(Model.icon)},
    Field{"virtname", offsetof(struct Model, virtname), sizeof(Model.virtname)},
    Field{"templates", offsetof(struct Model, templates), sizeof(Model.templates)},
    Field{"safety", offsetof(struct Model, safety), sizeof(Model.safety)},
    Field{"telem_alarm", offsetof(struct Model, telem_alarm), sizeof(Model.telem_alarm)},
    Field{"telem_alarm_val", offsetof(struct Model, telem_alarm_val), sizeof(Model.telem_alarm_val)},
    Field{"telem_alarm_th", offsetof(struct Model, telem_alarm_th), sizeof(Model.telem_alarm_th)},
    Field{"telem_flags", offsetof(struct Model, telem_flags), sizeof(Model.telem_flags)},
    Field{"mixer_mode", offsetof(struct Model, mixer_mode), sizeof(Model.mixer_mode)},
    Field{"ppm_map", offsetof(struct Model, ppm_map), sizeof(Model.ppm_map)},
    Field{"permanent_timer", offsetof(struct Model, permanent_timer), sizeof(Model.permanent_timer)},
    Field{"trims", offsetof(struct Model, trims), sizeof(Model.trims)},
    Field{"mixers", offsetof(struct Model, mixers), sizeof(Model.mixers)},
    Field{"limits", offsetof(struct Model, limits), sizeof(Model.limits)},
    Field{"timer", offsetof(struct Model, timer), sizeof(Model.timer)},
    Field{"pagecfg2", offsetof(struct Model, pagecfg2), sizeof(Model.pagecfg2)},
    Field{"datalog", offsetof(struct Model, datalog), sizeof(Model.datalog)},
    Field{"voice", offsetof(struct Model, voice), sizeof(Model.voice)},
};

void name_difference()
{
    const auto *a = reinterpret_cast<const unsigned char *>(&first);
    const auto *b = reinterpret_cast<const unsigned char *>(&Model);
    for (std::size_t i = 0; i < sizeof Model; ++i) {
        if (a[i] == b[i])
            continue;
        for (const Field &f : FIELDS) {
            if (i >= f.offset && i < f.offset + f.size)
                std::fprintf(stderr, "fuzz_model: first difference in %s, byte %zu of %zu\n", f.name, i - f.offset,
                             f.size);
        }
        return;
    }
}


constexpr u8 SLOT = 1;
constexpr const char SLOT_FILE[] = "models/model1.ini";

// As the transmitter loads a model: the reader, then what loading does to
// the record (the default layout, the mixer list compacted in order, the
// automap, a name after the slot).
bool refused;

void note_refusal(int, IniLineResult result)
{
    if (result != INI_LINE_ACCEPTED)
        refused = true;
}

// `strict`: every line must be accepted (a file the writer wrote).
void load(bool strict)
{
    EMU_Reset();
    refused = false;
    CONFIG_IniSetLineHook(strict ? note_refusal : nullptr);
    CONFIG_ReadModel(SLOT);
    CONFIG_IniSetLineHook(nullptr);
    if (refused)
        fuzz::Broken("the reader refused a line the model writer wrote");
}

std::string save()
{
    if (!CONFIG_WriteModel(SLOT))
        fuzz::Broken("the model writer failed");
    return fuzz::ReadFile(SLOT_FILE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Setup("fuzz_model");
    // A data directory: the slot's file and the default layout it may take.
    fuzz::EnterScratch();
    std::filesystem::create_directories("models");
    std::filesystem::copy(ZUVO_SOURCE_DIR "/filesystem/zuvo10/layout", "layout",
                          std::filesystem::copy_options::recursive);
    fuzz::LeaveScratch();
    return 0;
}

namespace {

void check(const std::uint8_t *data, std::size_t size)
{
    if (!fuzz::WriteFile(SLOT_FILE, data, size))
        return;
    load(false);
    fuzz::ForgetWhatTheModelFileOmits(Model);
    first = Model;
    const std::string written = save();
    load(true);
    name_difference();
    fuzz::RequireSame("model", &first, &Model, sizeof Model, written);
    fuzz::RequireSameText("model", written, save());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzz::RunInScratch(check, data, size);
}
