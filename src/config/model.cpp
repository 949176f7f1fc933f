#include "config/model.h"

#include <cstring>

#include "mixer.h"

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
        mixer.flags |= 0x10;  // trim applies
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
