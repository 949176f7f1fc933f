// PPM out: the channels as a pulse train on the trainer socket. Each pulse
// is a notch (low) and a high time; the frame ends with the sync gap.
#include <algorithm>

#include "config/model_record.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "protocol/modules.h"
#include "target.h"

namespace {

enum { CENTER_PW = 0, DELTA_PW = 1, NOTCH_PW = 2, FRAME_SIZE = 3, PPM_OPTS = 4 };

struct OptionRange {
    s16 min, max, dflt;
};
constexpr OptionRange ranges[PPM_OPTS] = {
    {1000, 1800, 1100},   // "Center PW"
    {100, 700, 400},      // "Delta PW"
    {100, 500, 400},      // "Notch PW"
    {10000, 30000, 22500},  // "Frame Size"
};
constexpr const char *ppm_opts[] = {
    "Center PW",  "1000",  "1800",  "3276810",  nullptr,
    "Delta PW",   "100",   "700",   "3276810",  nullptr,
    "Notch PW",   "100",   "500",   "3276810",  nullptr,
    "Frame Size", "10000", "30000", "32768100", nullptr,
    nullptr,
};

constexpr int MAX_CHANNELS = 16;
constexpr int UNSET_CHANNELS = 10;  // before the options are first filled
constexpr int DEFAULT_CHANNELS = 6;
constexpr u16 START_DELAY = 1000;  // us
constexpr u16 PERIOD = 3000;
// The high time a pulse keeps at least, and the sync gap beyond a notch.
constexpr s32 MIN_HIGH_US = 100;

struct PpmOptions {
    s32 center, delta, notch, frame;
};

struct PpmState {
    // The widths, then the frame size, then 0.
    volatile u16 pulses[MAX_CHANNELS + 2];
    u8 num_channels;
};
PpmState ps;

// Never used before ("Center PW" 0): all four at their defaults; otherwise
// each one outside its range at its default.
void normalise(s16 *o)
{
    const bool unused = o[CENTER_PW] == 0;
    for (int i = 0; i < PPM_OPTS; i++) {
        if (unused || o[i] < ranges[i].min || o[i] > ranges[i].max)
            o[i] = ranges[i].dflt;
    }
}

PpmOptions options_of(const s16 *stored)
{
    s16 o[PPM_OPTS];
    std::copy(stored, stored + PPM_OPTS, o);
    normalise(o);
    return {o[CENTER_PW], o[DELTA_PW], o[NOTCH_PW], o[FRAME_SIZE]};
}

int channels_fitting(const PpmOptions &o)
{
    const s32 per_channel = o.center + o.delta + o.notch;
    if (per_channel <= 0)
        return 1;
    return std::clamp<s32>((o.frame - o.notch) / per_channel, 1, MAX_CHANNELS);
}

int num_channels()
{
    if (Model.proto_opts[CENTER_PW] == 0)
        return UNSET_CHANNELS;
    return channels_fitting(options_of(Model.proto_opts));
}

void build_data_pkt()
{
    const PpmOptions o = options_of(Model.proto_opts);
    const s32 lo = std::max(o.center + o.notch - o.delta, o.notch + MIN_HIGH_US);
    const s32 hi = o.center + o.notch + o.delta;
    // What the pulses may add up to, leaving the sync gap.
    const s32 room = o.frame - (o.notch + MIN_HIGH_US);
    int n = std::min<int>(ps.num_channels, channels_fitting(o));
    s32 total = 0;
    for (int i = 0; i < n; i++) {
        const s64 v = o.center + o.notch + static_cast<s64>(Channels[i]) * o.delta / 10000;
        const s32 width = static_cast<s32>(std::clamp<s64>(v, lo, hi));
        if (total + width > room) {
            n = i;
            break;
        }
        total += width;
        ps.pulses[i] = static_cast<u16>(width);
    }
    ps.pulses[n] = static_cast<u16>(o.frame);
    ps.pulses[n + 1] = 0;
}

u16 ppmout_cb()
{
    build_data_pkt();
    PPM_Enable(static_cast<unsigned>(options_of(Model.proto_opts).notch), ps.pulses);
    return PERIOD;
}

void initialize()
{
    CLOCK_StopTimer();
    // The socket is an input then.
    if (PPMIN_MODE(Model.num_ppmin) != PPM_IN_OFF)
        return;
    PWM_Initialize();
    normalise(Model.proto_opts);
    ps.num_channels = static_cast<u8>(PROTOCOL_ClampedNumChannels(num_channels()));
    CLOCK_StartTimer(START_DELAY, ppmout_cb);
}

}  // namespace

void PPMOUT_ResetState()
{
    for (auto &p : ps.pulses)
        p = 0;
    ps.num_channels = 0;
}

const void *PPMOUT_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        initialize();
        return PROTO_Value(0);
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        PWM_Stop();
        return PROTO_Value(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_Value(1);
    case PROTOCMD_NUMCHAN:
        return PROTO_Value(num_channels());
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_Value(DEFAULT_CHANNELS);
    case PROTOCMD_GETOPTIONS:
        normalise(Model.proto_opts);
        return ppm_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    default:
        return PROTO_Value(0);
    }
}
