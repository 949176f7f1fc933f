#include "config/model.h"

#include <cstring>
#include <iterator>

#include "audio.h"
#include "config/dir_list.h"
#include "config/model_file.h"
#include "config/model_names.h"
#include "config/model_writer.h"
#include "config/tx.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "protocol/interface.h"
#include "remap.h"
#include "std_mixer.h"
#include "target.h"
#include "tfp_printf.h"
#include "timer.h"
#include "trims.h"
#include "util.h"

struct Model Model;

void clear_model(u8 full)
{
    if (full) {
        std::memset(&Model, 0, sizeof(Model));
    } else {
        std::memset(Model.mixers, 0, sizeof(Model.mixers));
        std::memset(Model.templates, 0, sizeof(Model.templates));
        std::memset(Model.trims, 0, sizeof(Model.trims));
        Model.swash_type = SWASH_TYPE_NONE;
        Model.swash_invert = 0;
    }
    Model.mixer_mode = MIXER_ADVANCED;
    for (u8 &mix : Model.swashmix)
        mix = 60;
    for (auto &mixer : Model.mixers) {
        mixer.scalar = 100;
        mixer.flags |= MIXER_TRIM;
    }
    for (auto &limit : Model.limits)
        MIXER_SetDefaultLimit(&limit);
    for (auto &trim : Model.trims)
        trim.step = 1;
    for (s8 &map : Model.ppm_map)
        map = static_cast<s8>(255);  // nothing mapped
    Model.ppmin_centerpw = 1500;
    Model.ppmin_deltapw = 400;
}

// ---- The current model and its slot -----------------------------------------

namespace {

constexpr char TEMPLATE_DIR[] = "template";
constexpr char DEFAULT_LAYOUT[] = "layout/default.ini";
constexpr char NO_ICON[] = "media/noicon.bmp";
constexpr const char *DEFAULT_ICONS[] = {"modelico/heli.bmp", "modelico/plane.bmp", "modelico/multi.bmp"};
constexpr int TEMPLATE_PATH_SIZE = 32;

// The CRC of the record as its slot's file holds it.
u32 crc32;
// What a failed template leaves: the model as it was before.
struct Model saved_model;

}  // namespace

void CONFIG_ResetModelState()
{
    clear_model(1);
    crc32 = 0;
    saved_model = Model;
    CONFIG_ForgetSourceNames();
    CONFIG_ForgetModelFileRead();
}

namespace {

u32 model_crc()
{
    return Crc(&Model, sizeof Model);
}

void report_model_file(const char *path)
{
    tfp_printf("Failed to parse Model file: %s\n", path);
}

void start_ppm_input()
{
    if (PPMIN_MODE(Model.num_ppmin) == PPM_IN_OFF)
        PPMin_Stop();
    else
        PPMin_Start();
}

void name_after_slot(u8 slot)
{
    tfp_snprintf(Model.name, sizeof Model.name, "Model%d", slot);
}

bool first_layout_element_empty()
{
    return !ELEM_USED(Model.pagecfg2.elem[0]);
}

// The preset takes each function's switch from the mixers and rewrites them
// for it; a switch with one position (a stick, an inverted switch) leaves
// mixers that no longer tell it, and the next load would take the default.
// So the preset runs until the mixers are what a reload makes of them.
constexpr int MAX_PRESET_PASSES = 4;

void preset_standard_mixers(const char *path)
{
    STDMIXER_Preset();
    if (Model.mixer_mode != MIXER_STANDARD)
        return;
    for (int pass = 1; pass < MAX_PRESET_PASSES; pass++) {
        Mixer before[NUM_MIXERS];
        std::memcpy(before, Model.mixers, sizeof before);
        STDMIXER_Preset();
        if (!std::memcmp(before, Model.mixers, sizeof before))
            return;
        if (pass == 1)
            tfp_printf("%s: standard mixers set again: a function's switch was not one the mixers can hold\n", path);
    }
}

void restore_model()
{
    const bool other_protocol = Model.protocol != saved_model.protocol;
    Model = saved_model;
    if (other_protocol)
        PROTOCOL_Load(1);  // the template's protocol line loaded its own
}

}  // namespace

u8 CONFIG_ReadModel(u8 model_num)
{
    crc32 = 0;
    Transmitter.current_model = model_num;
    clear_model(1);
    char path[model_file::MODEL_PATH_SIZE];
    model_file::get_model_file(path, model_num);
    if (CONFIG_ReadModelFile(path, &Model))
        report_model_file(path);
    const bool auto_map = CONFIG_AutoMapRequested();
    if (first_layout_element_empty())
        CONFIG_ReadLayout(DEFAULT_LAYOUT);
    if (!PROTOCOL_HasPowerAmp(Model.protocol))
        Model.tx_power = TXPOWER_150mW;
    CONFIG_ReportDroppedMixers(&Model);
    MIXER_SetMixers(nullptr, 0);
    if (auto_map)
        RemapChannelsForProtocol(PROTOCOL_DefaultMap);
    TIMER_Init();
    MIXER_RegisterTrimButtons();
    crc32 = model_crc();
    // After the CRC: a model without a name is saved with this one.
    if (!Model.name[0])
        name_after_slot(model_num);
    start_ppm_input();
    AUDIO_Init();
    preset_standard_mixers(path);
    return 1;
}

u8 CONFIG_IsModelChanged()
{
    return model_crc() != crc32;
}

u8 CONFIG_SaveModelIfNeeded()
{
    const u32 crc = model_crc();
    if (crc == crc32)
        return 1;
    if (!CONFIG_WriteModel(Transmitter.current_model))
        return 0;
    crc32 = crc;
    return 1;
}

void CONFIG_ResetModel()
{
    const u8 slot = Transmitter.current_model;
    PROTOCOL_DeInit();
    CONFIG_ReadModel(0);
    Transmitter.current_model = slot;
    name_after_slot(slot);
}

u8 CONFIG_GetCurrentModel()
{
    return Transmitter.current_model;
}

u8 CONFIG_SwitchModel(u8 slot)
{
    // Unsaved changes would be lost with the record.
    if (!CONFIG_SaveModelIfNeeded())
        return 0;
    PROTOCOL_DeInit();
    CONFIG_ReadModel(slot);
    CONFIG_SaveTxIfNeeded();
    MIXER_Init();
    MIXER_CalcChannels();
    PROTOCOL_Init(0);
    return 1;
}

u8 CONFIG_CopyModel(u8 slot)
{
    // Slot 0 is the default model, not a place to keep one.
    if (!slot || !CONFIG_WriteModel(slot))
        return 0;
    CONFIG_ReadModel(slot);
    return 1;
}

int CONFIG_ModelSlotCount()
{
    int count = 0;
    char path[model_file::MODEL_PATH_SIZE];
    while (count < MAX_MODEL_SLOTS) {
        model_file::get_model_file(path, static_cast<u8>(count + 1));
        if (!fexists(path))
            break;
        ++count;
    }
    return count;
}

namespace {

void clear_mixers_and_limits()
{
    std::memset(Model.mixers, 0, sizeof Model.mixers);
    std::memset(Model.limits, 0, sizeof Model.limits);
    for (auto &limit : Model.limits)
        MIXER_SetDefaultLimit(&limit);
}

// `clear` empties what the template is to replace; it runs only once the
// file is known to be there, and a file that fails to read puts the model
// back as it was, so a bad name never wipes a model.
u8 apply_template(const char *filename, void (*clear)())
{
    char path[TEMPLATE_PATH_SIZE];
    tfp_snprintf(path, sizeof path, "%s/%s", TEMPLATE_DIR, filename ? filename : "");
    const bool fits = filename && sizeof TEMPLATE_DIR + std::strlen(filename) < sizeof path;
    if (!is_plain_file_name(filename) || !fits || !fexists(path)) {
        report_model_file(path);
        return 0;
    }
    saved_model = Model;
    if (clear)
        clear();
    clear_model(0);
    if (CONFIG_ReadModelFile(path, &Model)) {
        report_model_file(path);
        restore_model();
        return 0;
    }
    if (CONFIG_AutoMapRequested())
        RemapChannelsForProtocol(PROTOCOL_DefaultMap);
    MIXER_RegisterTrimButtons();
    STDMIXER_Preset();
    if (Model.mixer_mode == MIXER_STANDARD)
        STDMIXER_SetChannelOrderByProtocol();
    return 1;
}

}  // namespace

u8 CONFIG_ReadTemplate(const char *filename)
{
    return apply_template(filename, nullptr);
}

u8 CONFIG_ReadStandardTemplate()
{
    return apply_template(STANDARD_TEMPLATE, clear_mixers_and_limits);
}

u8 CONFIG_ReadTemplateByIndex(u8 template_num)
{
    char name[FS_NAME_SIZE];
    const int found = CONFIG_ListedFile(TEMPLATE_DIR, {nullptr, ".ini"}, template_num, name);
    if (found < 0) {
        tfp_printf("Failed to read dir 'template'\n");
        return 0;
    }
    if (!found) {
        tfp_printf("Failed to find template #%d\n", template_num);
        return 0;
    }
    return CONFIG_ReadTemplate(name);
}

u8 CONFIG_ReadLayout(const char *filename)
{
    std::memset(&Model.pagecfg2, 0, sizeof Model.pagecfg2);
    if (CONFIG_ReadLayoutFile(filename, &Model)) {
        tfp_printf("Failed to parse Layout file: %s\n", filename);
        return 0;
    }
    return 1;
}

const char *CONFIG_GetIcon(enum ModelType type)
{
    return DEFAULT_ICONS[type < std::size(DEFAULT_ICONS) ? type : MODELTYPE_HELI];
}

const char *CONFIG_GetCurrentIcon()
{
    if (!Model.icon[0])
        return CONFIG_GetIcon(Model.type);
    return fexists(Model.icon) ? Model.icon : NO_ICON;
}

enum ModelType CONFIG_ParseModelType(const char *value)
{
    for (u32 i = 0; i < std::size(MODEL_TYPE_NAMES); ++i) {
        if (value && !std::strcmp(value, MODEL_TYPE_NAMES[i]))
            return static_cast<ModelType>(i);
    }
    tfp_printf("Unknown model type: %s\n", value ? value : "");
    return MODELTYPE_HELI;
}
