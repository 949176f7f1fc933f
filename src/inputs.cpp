#include "inputs.h"

#include <cstring>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"

const char *const tx_stick_names[NUM_STICKS] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};

namespace {

struct InputName {
    const char *base;
    s8 position;  // -1 for an analog input
};

// Index = input number (1...20).
constexpr InputName inputs[INP_LAST] = {
    {"", -1},
    {"AIL", -1}, {"ELE", -1}, {"THR", -1}, {"RUD", -1}, {"AUX4", -1}, {"AUX5", -1},
    {"RUD DR", 0}, {"RUD DR", 1}, {"ELE DR", 0}, {"ELE DR", 1},
    {"AIL DR", 0}, {"AIL DR", 1}, {"GEAR", 0}, {"GEAR", 1},
    {"MIX", 0}, {"MIX", 1}, {"MIX", 2}, {"FMODE", 0}, {"FMODE", 1}, {"FMODE", 2},
};

constexpr const char *button_names[] = {
    "None", "TRIMLV-", "TRIMLV+", "TRIMRV-", "TRIMRV+", "TRIMLH-", "TRIMLH+",
    "TRIMRH-", "TRIMRH+", "TRIM_L-", "TRIM_L+", "TRIM_R-", "TRIM_R+",
    "Left", "Right", "Down", "Up", "Enter", "Exit",
};

constexpr unsigned FIRST_CHANNEL_SRC = NUM_INPUTS + 1;            // 21
constexpr unsigned FIRST_VIRT_SRC = FIRST_CHANNEL_SRC + NUM_OUT_CHANNELS;  // 37
constexpr unsigned FIRST_PPM_SRC = FIRST_VIRT_SRC + NUM_VIRT_CHANNELS;     // 47

const char *source_name(char *str, unsigned src, bool show_position, bool honour_rename)
{
    unsigned s = src & 0x7f;
    const char *mark = (src & 0x80) ? "!" : "";
    if (s == 0) {
        tfp_snprintf(str, SOURCE_NAME_SIZE, "%s", _tr("None"));
    } else if (s < FIRST_CHANNEL_SRC) {
        const InputName &in = inputs[s];
        if (in.position < 0 || !show_position)
            tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s", mark, _tr(in.base));
        else
            tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s%d", mark, _tr(in.base), in.position);
    } else if (s < FIRST_VIRT_SRC) {
        tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s%d", mark, _tr("Ch"), s - FIRST_CHANNEL_SRC + 1);
    } else if (s < FIRST_PPM_SRC) {
        // A stored name may lack its terminator.
        char name[sizeof(Model.virtname[0])];
        std::memcpy(name, Model.virtname[s - FIRST_VIRT_SRC], sizeof(name) - 1);
        name[sizeof(name) - 1] = 0;
        if (honour_rename && name[0])
            tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s", mark, name);
        else
            tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s%d", mark, _tr("Virt"), s - FIRST_VIRT_SRC + 1);
    } else {
        tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s%d", mark, _tr("PPM"), s - FIRST_PPM_SRC + 1);
    }
    return str;
}

}  // namespace

const char *INPUT_SourceName(char *str, unsigned src)
{
    return source_name(str, src, true, true);
}

const char *INPUT_SourceNameReal(char *str, unsigned src)
{
    return source_name(str, src, true, false);
}

const char *INPUT_SourceNameAbbrevSwitch(char *str, unsigned src)
{
    return source_name(str, src, false, true);
}

const char *INPUT_SourceNameAbbrevSwitchReal(char *str, unsigned src)
{
    return source_name(str, src, false, false);
}

const char *INPUT_ButtonName(unsigned button)
{
    if (button >= sizeof(button_names) / sizeof(button_names[0]))
        return "";
    return _tr(button_names[button]);
}

unsigned MIXER_MapChannel(unsigned channel)
{
    unsigned mode = Transmitter.mode;
    bool swap_14 = mode == MODE_3 || mode == MODE_4;
    bool swap_23 = mode == MODE_2 || mode == MODE_4;
    switch (channel) {
    case INP_AILERON: return swap_14 ? unsigned{INP_RUDDER} : channel;
    case INP_RUDDER: return swap_14 ? unsigned{INP_AILERON} : channel;
    case INP_ELEVATOR: return swap_23 ? unsigned{INP_THROTTLE} : channel;
    case INP_THROTTLE: return swap_23 ? unsigned{INP_ELEVATOR} : channel;
    default: return channel;
    }
}
