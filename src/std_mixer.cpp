// Standard mixer mode: each function sits on a fixed channel and keeps one
// mixer per position of its switch, so the standard pages can present the
// mixers as dual rates, curves per flight mode, throttle hold and gyro gain.
#include "std_mixer.h"

#include <algorithm>
#include <array>
#include <span>

#include "config/language.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "target.h"
#include "timer.h"

namespace {

constexpr u8 VIRT1 = NUM_OUT_CHANNELS;
constexpr u8 VIRT2 = NUM_OUT_CHANNELS + 1;
constexpr u8 VIRT3 = NUM_OUT_CHANNELS + 2;
constexpr u8 VIRT10 = NUM_CHANNELS - 1;

// The output channels whose role (throttle, aileron, elevator) follows the
// protocol's channel order.
constexpr int ROLE_CHANNELS = 3;

// A function's mixers: one per switch position (at most three) and the
// pitch channel's hold mixer.
constexpr int MAX_FUNC_MIXERS = 4;
constexpr int MAX_POSITIONS = MAX_FUNC_MIXERS - 1;

constexpr int FITTING_THROTTLE_MIXERS = 3;
constexpr int FITTING_MIN_PITCH_MIXERS = 3;
constexpr int FITTING_MAX_PITCH_MIXERS = 4;
constexpr int FITTING_MIN_GYRO_MIXERS = 3;
constexpr int FITTING_DREXP_MIXERS = 9;
constexpr int FITTING_CYCLIC_CHANNELS = 3;

constexpr std::array<u8, SWITCHFUNC_LAST> DEFAULT_SWITCHES = {
    INP_FMOD0,    // fly mode
    INP_GEAR0,    // throttle hold
    INP_MIX0,     // gyro sense
    INP_AIL_DR0,  // aileron dual rate
    INP_ELE_DR0,  // elevator dual rate
    INP_FMOD0,    // rudder dual rate
};

constexpr MappedSimpleChannels power_on_layout()
{
    MappedSimpleChannels c{};
    c.aile = VIRT1;
    c.elev = VIRT2;
    c.throttle = 2;  // EATRG
    c.rudd = 3;
    c.pitch = VIRT3;
    c.gear = 4;
    c.aux2 = 6;
    c.actual_aile = 1;
    c.actual_elev = 0;
    for (int i = 0; i < SWITCHFUNC_LAST; i++)
        c.switches[i] = DEFAULT_SWITCHES[i];
    return c;
}

// The output channels (0...ROLE_CHANNELS-1) of the three swapped roles.
struct Roles {
    u8 throttle;
    u8 aile;
    u8 elev;
};

int channel_of(const u8 *map, u8 stick)
{
    for (int ch = 0; ch < ROLE_CHANNELS; ch++) {
        if (map[ch] == stick)
            return ch;
    }
    return -1;
}

// From the current protocol's map; a map without all three roles on the
// first channels would leave a function without a channel, so it is taken
// in the default order like a protocol without a map.
Roles protocol_roles()
{
    const u8 *map = Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    for (const u8 *m : {map, PROTOCOL_DefaultMap}) {
        if (!m)
            continue;
        const int t = channel_of(m, INP_THROTTLE);
        const int a = channel_of(m, INP_AILERON);
        const int e = channel_of(m, INP_ELEVATOR);
        if (t >= 0 && a >= 0 && e >= 0)
            return {static_cast<u8>(t), static_cast<u8>(a), static_cast<u8>(e)};
    }
    return {2, 1, 0};  // not reached: the default order has all three
}

bool is_replace(const Mixer &m)
{
    const unsigned type = MIXER_MUX(m);
    return type == MUX_REPLACE || type >= MUX_LAST;
}

bool is_inverted(u8 src) { return SRC_IS_INVERTED(src); }

// The slots in use: the list ends at the first free one.
std::span<Mixer> used_mixers()
{
    int n = 0;
    while (n < NUM_MIXERS && Model.mixers[n].src)
        n++;
    return {Model.mixers, static_cast<std::size_t>(n)};
}

bool same_switch(u8 a, u8 b) { return INPUT_GetFirstSwitch(a) == INPUT_GetFirstSwitch(b); }

// Whether the last of a channel's mixers is its throttle-hold mixer: one
// switched otherwise than the position mixers. Two mixers are a position
// pair unless the second is inverted, as only a hold mixer is.
bool ends_in_hold_mixer(std::span<const Mixer> mixers)
{
    if (mixers.size() < 2 || !mixers.back().sw)
        return false;
    if (mixers.size() == 2)
        return is_inverted(mixers.back().sw);
    return !same_switch(mixers[1].sw, mixers.back().sw);
}

// The function whose switch a switched mixer on `dest` tells, or
// SWITCHFUNC_LAST.
FunctionSwitch function_of(const Mixer &m)
{
    const MappedSimpleChannels &c = mapped_std_channels;
    if (m.dest == c.gear || m.dest == c.aux2)
        return SWITCHFUNC_GYROSENSE;
    if (m.dest == c.rudd)
        return SWITCHFUNC_DREXP_RUD;
    if (m.dest == c.aile)
        return SWITCHFUNC_DREXP_AIL;
    if (m.dest == c.elev)
        return SWITCHFUNC_DREXP_ELE;
    // The hold mixer, the only inverted one, says nothing of the fly mode.
    if (m.dest == c.pitch && !is_inverted(m.sw))
        return SWITCHFUNC_FLYMODE;
    return SWITCHFUNC_LAST;
}

void read_hold_from_safety()
{
    const Limit *limit = MIXER_GetLimit(mapped_std_channels.throttle);
    if (limit && (limit->safetysw & SRC_MASK))
        mapped_std_channels.switches[SWITCHFUNC_HOLD] = limit->safetysw & SRC_MASK;
}

struct SafetySetting {
    u8 sw;
    s16 value;
};

SafetySetting take_safety_of_role_channels()
{
    SafetySetting s{0, 0};
    for (int ch = 0; ch < ROLE_CHANNELS; ch++) {
        if (Model.limits[ch].safetysw)
            s = {Model.limits[ch].safetysw, Model.limits[ch].safetyval};
    }
    return s;
}

void set_safety(int ch, SafetySetting s)
{
    Model.limits[ch].safetysw = s.sw;
    Model.limits[ch].safetyval = s.value;
}

// Frees virtual channel 10 and gathers the throttle stick's mixers of the
// role channels on the throttle channel.
void move_throttle_mixers(u8 throttle)
{
    for (Mixer &m : used_mixers()) {
        if (m.dest == VIRT10)
            m.src = 0;
        else if (is_replace(m) && m.src == INP_THROTTLE && m.dest < ROLE_CHANNELS)
            m.dest = throttle;
    }
    MIXER_SetTemplate(VIRT10, MIXERTEMPLATE_NONE);
    // Freed slots inside the list would end it early.
    MIXER_SetMixers(nullptr, 0);
}

void follow_throttle_with_timers(u8 throttle)
{
    for (u8 i = 0; i < NUM_TIMERS; i++) {
        if (!Model.timer[i].src)
            continue;
        Model.timer[i].src = static_cast<u8>(FIRST_CHANNEL_SRC + throttle);
        TIMER_Reset(i);
    }
}

}  // namespace

struct MappedSimpleChannels mapped_std_channels = power_on_layout();

void STDMIXER_Reset() { mapped_std_channels = power_on_layout(); }

void STDMIXER_Preset()
{
    if (Model.mixer_mode == MIXER_ADVANCED)
        return;
    MappedSimpleChannels &c = mapped_std_channels;
    c.pitch = VIRT3;
    c.rudd = 3;
    c.gear = 4;
    c.aux2 = 6;
    std::copy(DEFAULT_SWITCHES.begin(), DEFAULT_SWITCHES.end(), c.switches);
    const Roles r = protocol_roles();
    c.throttle = r.throttle;
    c.actual_aile = r.aile;
    c.actual_elev = r.elev;
    c.aile = VIRT1;
    c.elev = VIRT2;
    STDMIXER_InitSwitches();
    STDMIXER_SaveSwitches();
}

void STDMIXER_InitSwitches()
{
    read_hold_from_safety();
    std::array<bool, SWITCHFUNC_LAST> found{};
    found[SWITCHFUNC_HOLD] = true;  // not told by the mixers
    int missing = SWITCHFUNC_LAST - 1;
    for (const Mixer &m : used_mixers()) {
        if (!is_replace(m) || !m.sw)
            continue;
        const FunctionSwitch f = function_of(m);
        if (f >= SWITCHFUNC_LAST || found[f])
            continue;
        found[f] = true;
        mapped_std_channels.switches[f] = m.sw;
        if (--missing == 0)
            break;
    }
}

void save_switch(int dest, FunctionSwitch switch_type, int thold_sw)
{
    if (dest < 0 || dest >= NUM_CHANNELS || switch_type >= SWITCHFUNC_LAST)
        return;
    const int sw = INPUT_GetFirstSwitch(mapped_std_channels.switches[switch_type]);
    std::array<Mixer, MAX_FUNC_MIXERS> mixers{};
    const int n = MIXER_GetMixers(dest, mixers.data(), MAX_FUNC_MIXERS);
    if (n <= 0)
        return;
    // Anything but a source is no hold switch.
    const u8 hold_sw = thold_sw > 0 && (thold_sw & SRC_MASK) < NUM_SOURCES ? thold_sw & SRC_MASK : 0;
    const bool has_hold = (hold_sw || dest == mapped_std_channels.pitch) &&
                          ends_in_hold_mixer(std::span<const Mixer>(mixers.data(), static_cast<std::size_t>(n)));
    Mixer hold = mixers[n - 1];
    const int own = has_hold ? n - 1 : n;
    // A channel keeps one mixer per position; more would stay live on the
    // switch it had before.
    const int positions = std::clamp(INPUT_NumSwitchPos(static_cast<unsigned>(sw)), 1, MAX_POSITIONS);

    mixers[0].sw = 0;
    for (int p = 1; p < positions; p++) {
        if (own < p + 1)
            mixers[p] = mixers[p - 1];
        mixers[p].sw = static_cast<u8>(sw + p);
    }
    int count = positions;
    if (has_hold) {
        // Without a hold switch the hold mixer keeps the switch it has.
        if (hold_sw)
            hold.sw = hold_sw | SRC_INVERTED;
        mixers[count++] = hold;
    }
    MIXER_SetMixers(mixers.data(), count);
}

void STDMIXER_SaveSwitches()
{
    const MappedSimpleChannels &c = mapped_std_channels;
    save_switch(c.gear, SWITCHFUNC_GYROSENSE, 0);
    save_switch(c.aux2, SWITCHFUNC_GYROSENSE, 0);
    save_switch(c.aile, SWITCHFUNC_DREXP_AIL, 0);
    save_switch(c.elev, SWITCHFUNC_DREXP_ELE, 0);
    save_switch(c.rudd, SWITCHFUNC_DREXP_RUD, 0);
    save_switch(c.throttle, SWITCHFUNC_FLYMODE, 0);
    save_switch(c.pitch, SWITCHFUNC_FLYMODE, INPUT_GetFirstSwitch(c.switches[SWITCHFUNC_HOLD]));
}

unsigned STDMIXER_ValidateTraditionModel()
{
    const MappedSimpleChannels &c = mapped_std_channels;
    // The protocol's throttle, not the one of the model last in standard mode.
    const u8 throttle = protocol_roles().throttle;
    int pitch = 0, thr = 0, gyro = 0, drexp = 0;
    for (const Mixer &m : used_mixers()) {
        if (m.dest == VIRT10)
            return 0;
        if (!is_replace(m))
            continue;
        pitch += m.dest == c.pitch;
        thr += m.dest == throttle;
        gyro += m.dest == c.gear || m.dest == c.aux2;
        drexp += m.dest == c.aile || m.dest == c.elev || m.dest == c.rudd;
    }
    int cyclic = 0;
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        const u8 t = Model.templates[ch];
        cyclic += t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3;
    }
    return thr == FITTING_THROTTLE_MIXERS && pitch >= FITTING_MIN_PITCH_MIXERS &&
           pitch <= FITTING_MAX_PITCH_MIXERS && gyro >= FITTING_MIN_GYRO_MIXERS &&
           drexp == FITTING_DREXP_MIXERS && cyclic == FITTING_CYCLIC_CHANNELS;
}

void STDMIXER_SetChannelOrderByProtocol()
{
    CLOCK_ResetWatchdog();
    MappedSimpleChannels &c = mapped_std_channels;
    const Roles r = protocol_roles();
    const SafetySetting safety = take_safety_of_role_channels();
    c.throttle = r.throttle;
    c.aile = c.actual_aile = r.aile;
    c.elev = c.actual_elev = r.elev;

    set_safety(r.throttle, safety);
    set_safety(r.aile, {0, 0});
    set_safety(r.elev, {0, 0});

    MIXER_SetTemplate(r.throttle, MIXERTEMPLATE_COMPLEX);
    MIXER_SetTemplate(r.aile, MIXERTEMPLATE_CYC1);
    MIXER_SetTemplate(r.elev, MIXERTEMPLATE_CYC2);

    move_throttle_mixers(r.throttle);

    // The dual rates stay on the virtual channels that feed the swash.
    c.aile = VIRT1;
    c.elev = VIRT2;

    follow_throttle_with_timers(r.throttle);
    CLOCK_ResetWatchdog();
}

const char *STDMIXER_ModeName(int mode)
{
    return mode == MIXER_ADVANCED ? _tr("Advanced") : _tr("Standard");
}
