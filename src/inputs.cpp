#include "inputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "config/language.h"
#include "config/model_record.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "music.h"
#include "target.h"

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

constexpr int FIRST_SWITCH_INP = INP_RUD_DR0;
constexpr int NUM_ANALOG_INPUTS = INP_AUX5;
constexpr int NUM_SWITCH_INPUTS = INP_LAST - FIRST_SWITCH_INP;
static_assert(NUM_SWITCH_INPUTS <= 32, "one bit per switch input");
static_assert(std::size(Voice{}.switches) == NUM_SWITCH_INPUTS);
static_assert(std::size(Voice{}.aux) == 2 * NUM_AUX_KNOBS);
// A stick or knob must move more than this many steps of 128 units.
constexpr int ANALOG_MOVE = 35;
constexpr u32 KNOB_REST_MS = 1000;

struct Alias {
    const char *name;
    u8 src;
};

// Names under which a file may give a whole switch, resolved to a position.
constexpr Alias alias_names[] = {
    {"DR", INP_AIL_DR1}, {"AIL DR", INP_AIL_DR1}, {"RUD DR", INP_RUD_DR1}, {"ELE DR", INP_ELE_DR1},
    {"GEAR", INP_GEAR1}, {"DR0", INP_AIL_DR0}, {"DR1", INP_AIL_DR1},
};

// What the input watch has seen so far.
struct Watch {
    s8 last_analogs[NUM_ANALOG_INPUTS];  // index: input - 1
    u32 last_switches;                   // bit 0: input 7
    u32 aux_time[NUM_AUX_KNOBS];         // ms of the knob's last detected change
    u8 aux_changed;                      // 0, or 1 + knob of a pending announcement
    u8 aux_up;
};
Watch watch;

bool is_input(int src)
{
    return src > INP_NONE && src < INP_LAST;
}

bool is_switch(unsigned src)
{
    return src >= unsigned{FIRST_SWITCH_INP} && src < unsigned{INP_LAST};
}

bool is_ignored(int src)
{
    return is_input(src) && (Transmitter.ignore_src & (1u << src));
}

int sign(int dir)
{
    return dir > 0 ? 1 : -1;
}

// Moves off inputs that this transmitter lacks; 0 and the channels are
// always there.
int skip_ignored(int src, int dir)
{
    while (is_ignored(src))
        src += sign(dir);
    return src;
}

// One selector step over every source; beyond +-2 counts as held.
int step(int src, int dir)
{
    return GUI_TextSelectHelper(src, 0, LAST_SRC, static_cast<s8>(std::clamp(dir, -2, 2)), 1, 1, nullptr);
}

// A stored name may fill its field without a terminator.
void copy_virtname(char (&name)[sizeof(Model.virtname[0])], unsigned virt)
{
    std::memcpy(name, Model.virtname[virt], sizeof(name) - 1);
    name[sizeof(name) - 1] = 0;
}

const char *source_name(char *str, unsigned src, bool show_position, bool honour_rename)
{
    unsigned s = src & ~unsigned{SRC_INVERTED};
    const char *mark = SRC_IS_INVERTED(src) ? "!" : "";
    // Anything beyond the last source (a damaged file) is no source.
    if (s == 0 || s > LAST_SRC) {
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
        char name[sizeof(Model.virtname[0])];
        copy_virtname(name, s - FIRST_VIRT_SRC);
        if (honour_rename && name[0])
            tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s", mark, name);
        else
            tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s%d", mark, _tr("Virt"), s - FIRST_VIRT_SRC + 1);
    } else {
        tfp_snprintf(str, SOURCE_NAME_SIZE, "%s%s%d", mark, _tr("PPM"), s - FIRST_PPM_SRC + 1);
    }
    return str;
}

// The watch's change of this pass: the input (logical for the sticks) and
// its reading.
struct Change {
    int input;
    s32 value;
};

Change watch_analogs(Change change, int inp, s32 reading)
{
    // +-10000 gives +78 / -79.
    const s8 v = static_cast<s8>(reading >> 7);
    s8 &last = watch.last_analogs[inp - 1];
    if (change.input || std::abs(v - last) <= ANALOG_MOVE)
        return change;
    const int logical = static_cast<int>(MIXER_MapChannel(inp));
    // Only a knob's direction matters, for its announcement.
    if (logical >= INP_AUX4)
        watch.aux_up = v > last;
    last = v;
    return {logical, reading};
}

Change watch_switches(Change change, int inp, s32 reading)
{
    const bool on = reading > 0;
    const u32 bit = 1u << (inp - FIRST_SWITCH_INP);
    if (!change.input && on && !(watch.last_switches & bit))
        change = {inp, 10000};
    if (on)
        watch.last_switches |= bit;
    else
        watch.last_switches &= ~bit;
    return change;
}

void announce_resting_knob()
{
    if (!watch.aux_changed || CLOCK_getms() - watch.aux_time[watch.aux_changed - 1] < KNOB_REST_MS)
        return;
    // Order: AUX4 down, AUX4 up, AUX5 down, AUX5 up.
    const u16 clip = Model.voice.aux[2 * watch.aux_changed - (watch.aux_up ? 1 : 2)].music;
    if (clip)
        MUSIC_PlayValue(clip, CHAN_ReadInput(watch.aux_changed + INP_RUDDER) / 100,
                                     VOICE_UNIT_PERCENT, 0);
    watch.aux_changed = 0;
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

int INPUT_SwitchPos(unsigned src)
{
    return is_switch(src) ? inputs[src].position : -1;
}

int INPUT_NumSwitchPos(unsigned src)
{
    if (!is_switch(src))
        return 0;
    // Walked from position 0, so every position of a switch gives one count.
    unsigned i = src - inputs[src].position;
    const char *base = inputs[i].base;
    int pos = 0;
    for (i++; i < unsigned{INP_LAST} && std::strcmp(inputs[i].base, base) == 0; i++) {
        pos = inputs[i].position;
        // An absent last position is not counted.
        while (is_ignored(static_cast<int>(i) + 1))
            i++;
    }
    return pos + 1;
}

int INPUT_GetFirstSwitch(int sw)
{
    // A source that is no switch position stays itself.
    const int pos = sw < 0 ? -1 : INPUT_SwitchPos(static_cast<unsigned>(sw));
    return pos < 0 ? sw : sw - pos;
}

int INPUT_SelectSource(int src, int dir, u8 *changed)
{
    const int start = src & ~int{SRC_INVERTED};
    const int newsrc = skip_ignored(step(start, dir), dir ? dir : -1);
    if (changed)
        *changed = newsrc != start;
    return newsrc | (src & int{SRC_INVERTED});
}

int INPUT_SelectAbbrevSource(int src, int dir)
{
    const int newsrc = step(src, dir);
    if (!dir)
        dir = -1;
    return INPUT_GetAbbrevSource(src, skip_ignored(newsrc, dir), dir);
}

int INPUT_GetAbbrevSource(int origval, int newval, int dir)
{
    if (newval == origval || newval == 0)
        return newval;
    for (;;) {
        const int pos = newval < 0 ? -1 : INPUT_SwitchPos(static_cast<unsigned>(newval));
        if (pos > 0)
            newval = dir <= 0 ? newval - pos : newval + INPUT_NumSwitchPos(static_cast<unsigned>(newval)) - pos;
        if (!is_ignored(newval))
            return newval;
        newval += sign(dir);
    }
}

int INPUT_SelectInput(int src, int new_source, u8 *changed)
{
    const int mask = int{SRC_INVERTED};
    new_source &= ~mask;
    if (changed)
        *changed = new_source != (src & ~mask);
    return new_source | (src & mask);
}

const char *INPUT_MapSourceName(unsigned idx, unsigned *val)
{
    if (idx >= std::size(alias_names))
        return nullptr;
    if (val)
        *val = alias_names[idx].src;
    return alias_names[idx].name;
}

void INPUT_CheckChanges()
{
    Change change{0, 0};
    for (int inp = INP_AILERON; inp < INP_LAST; inp++) {
        const s32 reading = CHAN_ReadInput(inp);
        if (inp <= NUM_ANALOG_INPUTS)
            change = watch_analogs(change, inp, reading);
        else
            change = watch_switches(change, inp, reading);
    }
    if (change.input) {
        GUI_HandleInput(change.input, change.value);
        if (change.input == INP_AUX4 || change.input == INP_AUX5) {
            watch.aux_time[change.input - INP_AUX4] = CLOCK_getms();
            watch.aux_changed = static_cast<u8>(change.input - INP_AUX4 + 1);
            return;
        }
        if (is_switch(static_cast<unsigned>(change.input))) {
            const u16 clip = Model.voice.switches[change.input - FIRST_SWITCH_INP].music;
            if (clip)
                MUSIC_Play(clip);
        }
    }
    announce_resting_knob();
}

void INPUT_ResetWatch()
{
    watch = Watch{};
}
