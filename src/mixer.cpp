#include "mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <limits>

#include "config/language.h"
#include "curves.h"
#include "inputs.h"
#include "music.h"
#include "target.h"
#include "trims.h"
#include "util.h"

volatile s32 raw[NUM_SOURCES];
volatile s32 Channels[NUM_OUT_CHANNELS];

namespace {

constexpr s64 FULL = 10000;  // ±100 %
constexpr s64 PERCENT = 100;
constexpr s32 VALUE_MIN = -32768;
constexpr s32 VALUE_MAX = 32767;
constexpr s64 S32_MIN = std::numeric_limits<s32>::min();
constexpr s64 S32_MAX = std::numeric_limits<s32>::max();

// Delay mixers: 50000 / (50 × percent) units per pass.
constexpr s64 DELAY_RATE_BASE = 50000;
constexpr s64 DELAY_RATE_PER_PERCENT = 50;
// Servo speed: speed 60 crosses 100 % in one second of 5 ms passes.
constexpr s64 SPEED_FULL_AT = 60;
constexpr s64 PASS_MS = 5;
// Beep and voice mixers compare in steps of this many units.
constexpr s64 ARRIVAL_STEP = 10;

constexpr const char DEFAULT_DISPLAY_FORMAT[] = "%3d%%";
constexpr s16 DEFAULT_DISPLAY_SCALE = 100;

constexpr const char *const template_names[] = {
    "None", "Simple", "Expo&DR", "Complex", "Cyclic1", "Cyclic2", "Cyclic3",
};
static_assert(std::size(template_names) == MIXERTEMPLATE_CYC3 + 1);

constexpr const char *const swash_names[] = {"None", "120", "120X", "140", "90"};
static_assert(std::size(swash_names) == SWASH_TYPE_LAST);

// Sounds asked for by the tick, played by the main flow. The tick is the
// only writer of `head`, the main flow the only writer of `tail`.
constexpr unsigned SOUND_QUEUE_SIZE = 16;
static_assert((SOUND_QUEUE_SIZE & (SOUND_QUEUE_SIZE - 1)) == 0, "indexes wrap with the counters");
struct SoundQueue {
    std::array<u16, SOUND_QUEUE_SIZE> music;
    std::atomic<unsigned> head;
    std::atomic<unsigned> tail;
};
static_assert(std::atomic<unsigned>::is_always_lock_free);
SoundQueue sounds;

// The trim of every source, worked out once per pass: looking it up for
// every mixer and channel would cost more than the rest of the pass. A
// trim whose value is selected by no switch or by an input keeps its value
// through the pass (inputs are read first); one selected by a channel is
// read when asked for. The values are kept by the mixer's source byte, the
// inverted sources (128 up) negated, so that a mixer finds its trim with
// one look.
constexpr s32 READ_WHEN_ASKED = std::numeric_limits<s32>::min();
struct PassTrims {
    bool ready;
    s32 value[SRC_INVERTED + NUM_SOURCES];  // or READ_WHEN_ASKED
    s8 index[NUM_SOURCES];                   // the trim, where its value is read when asked
};
PassTrims pass_trims;

// The format of channels without a usable one of their own.
char default_display_format[sizeof(DEFAULT_DISPLAY_FORMAT)];

s32 clamp_s32(s64 v)
{
    return static_cast<s32>(std::clamp(v, S32_MIN, S32_MAX));
}

s32 clamp_value(s64 v)
{
    return static_cast<s32>(std::clamp<s64>(v, VALUE_MIN, VALUE_MAX));
}

s64 abs64(s64 v)
{
    return v < 0 ? -v : v;
}

bool is_set(u8 src)
{
    return (src & SRC_MASK) != 0;
}

// The switch test: the source reads positive (negative when inverted). A
// number outside the sources is never on.
bool source_on(const volatile s32 *values, u8 src)
{
    unsigned s = src & SRC_MASK;
    if (s > LAST_SRC)
        return false;
    s32 v = values[s];
    return (src & SRC_INVERTED) ? v < 0 : v > 0;
}

bool is_cyclic(unsigned t)
{
    return t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3;
}

unsigned ppm_mode()
{
    return PPMIN_MODE(Model.num_ppmin);
}

// The trainer switch is on in `mode`.
bool trainer_on(unsigned mode)
{
    return ppm_mode() == mode && is_set(Model.train_sw) && source_on(raw, Model.train_sw);
}

// The PPM channel that stands in for `n` while the trainer is on, or -1.
// Unmapped entries hold -1 and never match.
int ppm_channel_of(unsigned n)
{
    for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++) {
        if (Model.ppm_map[i] >= 0 && static_cast<unsigned>(Model.ppm_map[i]) == n)
            return i;
    }
    return -1;
}

// The PPM channel that stands in for `n` while the trainer switch is on in
// `mode`, or -1.
int trainer_channel(unsigned mode, unsigned n)
{
    return trainer_on(mode) ? ppm_channel_of(n) : -1;
}

// As get_trim: the first trim whose source, sticks mapped through the stick
// mode, is the source.
void prepare_trims()
{
    s32 *plain = pass_trims.value;
    s32 *inverted = pass_trims.value + SRC_INVERTED;
    std::fill(plain, plain + NUM_SOURCES, 0);
    std::fill(inverted, inverted + NUM_SOURCES, 0);
    for (int i = NUM_TRIMS - 1; i >= 0; i--) {
        const Trim &trim = Model.trims[i];
        unsigned s = trim.src;
        if (s >= 1 && s <= NUM_STICKS)
            s = MIXER_MapChannel(s);
        if (s == 0 || s >= NUM_SOURCES)
            continue;
        // A trim is at most 128 × 100: negating it cannot overflow.
        bool steady = (trim.sw & SRC_MASK) <= NUM_INPUTS;
        const s32 v = steady ? MIXER_GetTrimValue(i) : READ_WHEN_ASKED;
        plain[s] = v;
        inverted[s] = steady ? -v : READ_WHEN_ASKED;
        pass_trims.index[s] = static_cast<s8>(i);
    }
    pass_trims.ready = true;
}

// The trim a mixer with source byte `src` adds: negated for an inverted
// source. The source is in range.
s32 signed_trim(u8 src)
{
    const s32 trim = get_trim(src & SRC_MASK);
    return (src & SRC_INVERTED) ? -trim : trim;
}

// The same from the values worked out for the pass.
s32 pass_trim(u8 src)
{
    const s32 v = pass_trims.value[src];
    if (v != READ_WHEN_ASKED)
        return v;
    const s32 trim = MIXER_GetTrimValue(pass_trims.index[src & SRC_MASK]);
    return (src & SRC_INVERTED) ? -trim : trim;
}

// `src` is a source number without the inversion bit.
s32 trim_of(unsigned src)
{
    return pass_trims.ready ? pass_trim(static_cast<u8>(src)) : get_trim(src);
}

void post_sound(u16 music)
{
    unsigned h = sounds.head.load(std::memory_order_relaxed);
    unsigned t = sounds.tail.load(std::memory_order_acquire);
    if (h - t >= SOUND_QUEUE_SIZE)
        return;  // full: the main flow is behind, this one is lost
    sounds.music[h % SOUND_QUEUE_SIZE] = music;
    sounds.head.store(h + 1, std::memory_order_release);
}

bool pop_sound(u16 *music)
{
    unsigned t = sounds.tail.load(std::memory_order_relaxed);
    unsigned h = sounds.head.load(std::memory_order_acquire);
    if (t == h)
        return false;
    *music = sounds.music[t % SOUND_QUEUE_SIZE];
    sounds.tail.store(t + 1, std::memory_order_release);
    return true;
}

void drop_queued_sounds()
{
    sounds.tail.store(sounds.head.load(std::memory_order_acquire), std::memory_order_release);
}

s64 delayed(s64 v, s32 cur, const s32 *prev)
{
    s64 pct = v / PERCENT;
    if (pct == 0 || !prev)
        return cur;
    s64 rate = DELAY_RATE_BASE / (DELAY_RATE_PER_PERCENT * abs64(pct));
    s64 moved = static_cast<s64>(cur) - *prev;
    if (moved > rate)
        return *prev + rate;
    if (moved < -rate)
        return *prev - rate;
    return cur;
}

// The destination has just come to `v`.
bool arrived(s64 v, s32 cur, const s32 *prev)
{
    return prev && *prev / ARRIVAL_STEP != v / ARRIVAL_STEP && cur / ARRIVAL_STEP == v / ARRIVAL_STEP;
}

[[gnu::always_inline]] inline s64 combine(unsigned mux, unsigned dest, s64 v, s32 cur, const s32 *prev)
{
    switch (mux) {
    case MUX_MULTIPLY: return cur * v / FULL;
    case MUX_ADD: return cur + v;
    case MUX_MAX: return std::max<s64>(cur, v);
    case MUX_MIN: return std::min<s64>(cur, v);
    case MUX_DELAY: return delayed(v, cur, prev);
    case MUX_BEEP:
        if (arrived(v, cur, prev))
            post_sound(MUSIC_KEY_PRESSING);
        return cur;
    case MUX_VOICE:
        if (arrived(v, cur, prev) && Model.voice.mixer[dest].music)
            post_sound(Model.voice.mixer[dest].music);
        return cur;
    default: return v;
    }
}

s32 source_value(const volatile s32 *values, u8 src)
{
    s32 v = values[src & SRC_MASK];
    if (!(src & SRC_INVERTED))
        return v;
    return clamp_s32(-static_cast<s64>(v));
}

s64 swash_output(unsigned n, s64 a, s64 e, s64 c)
{
    // Rows: outputs 1, 2, 3.
    switch (Model.swash_type) {
    case SWASH_TYPE_120: return n == 1 ? c - e : n == 2 ? c + e / 2 + a : c + e / 2 - a;
    case SWASH_TYPE_120X: return n == 1 ? c - a : n == 2 ? c + a / 2 + e : c + a / 2 - e;
    case SWASH_TYPE_140: return n == 1 ? c - e : n == 2 ? c + e + a : c + e - a;
    case SWASH_TYPE_90: return n == 1 ? c - e : n == 2 ? c + a : c - a;
    default: return c;  // not reached: the caller handles the rest
    }
}

s64 scaled(s64 value, const Limit &limit)
{
    if (value < 0 && limit.servoscale_neg)
        return value * limit.servoscale_neg / PERCENT;
    return value * limit.servoscale / PERCENT;
}

s64 speed_limited(s64 value, s64 prev, u8 speed)
{
    s64 rate = ((FULL * speed / SPEED_FULL_AT) * PASS_MS) / PERCENT;
    if (value - prev > rate)
        return prev + rate;
    if (value - prev < -rate)
        return prev - rate;
    return value;
}

// A slot read from a file, or seen while a page rewrites the list, may hold
// any numbers: those outside the sources and channels do nothing.
bool in_range(const Mixer &mixer)
{
    return (mixer.src & SRC_MASK) <= LAST_SRC && mixer.dest < NUM_CHANNELS;
}

// Inlined into the pass's loop, which runs it up to 104 times. `Prepared`:
// the pass has worked out the trims.
template <bool Prepared>
[[gnu::always_inline]] inline void apply_mixer(Mixer &mixer, volatile s32 *raw, const s32 *prev)
{
    if (is_set(mixer.sw) && !source_on(raw, mixer.sw))
        return;
    // The indexes, checked by the caller, are read once, before the curve
    // call; the other fields after it, which costs less than keeping them
    // across the call.
    const u8 src = mixer.src;
    const u8 dest = mixer.dest;
    volatile s32 &out = raw[FIRST_CHANNEL_SRC + dest];
    s32 x = source_value(raw, src);
    s32 y = CURVE_TYPE(&mixer.curve) == CURVE_NONE ? x : CURVE_Evaluate(x, &mixer.curve);
    const u8 flags = mixer.flags;
    s64 v = static_cast<s64>(y) * mixer.scalar / PERCENT + mixer.offset * PERCENT;
    v = combine(flags & MUX_MASK, dest, v, out, prev);
    if (flags & MIXER_TRIM)
        v += Prepared ? pass_trim(src) : signed_trim(src);
    out = clamp_value(v);
}

template <bool Prepared>
[[gnu::always_inline]] inline void eval_mixers(volatile s32 *raw)
{
    s32 previous[NUM_CHANNELS];
    for (unsigned ch = 0; ch < NUM_CHANNELS; ch++)
        previous[ch] = raw[FIRST_CHANNEL_SRC + ch];
    for (Mixer &mixer : Model.mixers) {
        if (mixer.src == 0)
            break;
        if (in_range(mixer))
            apply_mixer<Prepared>(mixer, raw, &previous[mixer.dest]);
    }
}

// An output channel's limits in their order; the caller has checked that
// `channel` is one (0...15) and gives the channel's own trim.
[[gnu::always_inline]] inline s32 limited(unsigned channel, const Limit &limit, const volatile s32 *raw,
                                          const volatile s32 *previous, unsigned flags, s32 trim)
{
    s64 value = static_cast<s64>(raw[FIRST_CHANNEL_SRC + channel]) + trim;
    bool safe = false;
    if ((flags & APPLY_SAFETY) && is_set(limit.safetysw) && source_on(raw, limit.safetysw)) {
        value = limit.safetyval * PERCENT;
        safe = true;
    }
    if (flags & APPLY_SCALAR)
        value = scaled(value, limit);
    if ((flags & APPLY_REVERSE) && (limit.flags & CH_REVERSE))
        value = -value;
    if (flags & APPLY_SUBTRIM)
        value += limit.subtrim * 10;
    if ((flags & APPLY_SPEED) && limit.speed && previous && !safe)
        value = speed_limited(value, previous[channel], limit.speed);
    if (flags & APPLY_LIMITS)
        return static_cast<s32>(std::clamp<s64>(value, -limit.min * PERCENT, limit.max * PERCENT));
    return clamp_value(value);
}

// An output channel (0...15) as the protocols get it: the trainer's
// channel while it replaces this one, else the model's limits. `trainer`:
// the trainer switch is on in PPM_IN_TRAIN1. `Prepared`: in the pass.
template <bool Prepared>
[[gnu::always_inline]] inline s32 output_channel(unsigned channel, unsigned flags, bool trainer)
{
    int i = trainer ? ppm_channel_of(channel) : -1;
    if (i >= 0)
        return ppmSync ? ppmChannels[i] : Channels[channel];
    const u8 self = static_cast<u8>(FIRST_CHANNEL_SRC + channel);
    const s32 trim = Prepared ? pass_trim(self) : trim_of(self);
    return limited(channel, Model.limits[channel], raw, Channels, flags, trim);
}

// A stored mixer without stray bytes in its padding (the model's CRC covers
// them).
void store_mixer(Mixer *dst, const Mixer &src)
{
    std::memset(dst, 0, sizeof(*dst));
    dst->curve.type = src.curve.type;
    std::memcpy(dst->curve.points, src.curve.points, sizeof(dst->curve.points));
    dst->src = src.src;
    dst->dest = src.dest;
    dst->sw = src.sw;
    dst->scalar = src.scalar;
    dst->offset = src.offset;
    dst->flags = src.flags;
}

bool survives_compaction(const Mixer &m)
{
    return m.src != 0 && MIXER_KeptByCompaction(&Model, &m);
}

int mixers_of_other_channels(int ch)
{
    int n = 0;
    for (const Mixer &m : Model.mixers)
        n += m.src && m.dest != ch;
    return n;
}

// Stores a mixer given to MIXER_SetMixers as the rules for new mixers
// say; returns how many were stored (0 or 1).
unsigned append_given(Mixer *dst, Mixer m)
{
    // A fixed value still needs an active source.
    if (m.src == 0 && CURVE_TYPE(&m.curve) == CURVE_FIXED)
        m.src = 1;
    if (m.src == 0 || m.dest >= NUM_CHANNELS)
        return 0;
    if (Model.templates[m.dest] != MIXERTEMPLATE_COMPLEX)
        m.flags |= MIXER_TRIM;
    store_mixer(dst, m);
    return 1;
}

// Every channel's mixers together, channels in ascending order, each in the
// order given; free slots (zeroed) after them.
void store_grouped(const Mixer *list, unsigned n)
{
    unsigned out = 0;
    for (unsigned ch = 0; ch < NUM_CHANNELS; ch++) {
        for (unsigned i = 0; i < n; i++) {
            if (list[i].dest == ch)
                store_mixer(&Model.mixers[out++], list[i]);
        }
    }
    std::memset(&Model.mixers[out], 0, sizeof(Mixer) * (NUM_MIXERS - out));
}

// A wide field would overrun the text buffers the pages format into.
constexpr int MAX_DISPLAY_WIDTH = 99;
constexpr const char PRINTF_FLAGS[] = "-+ #";

// Whether `fmt`, read the formatter's way or, with `skip_flags`, the way a
// printf reads the flags the formatter does not know, takes at most one int
// and prints a bounded text.
bool safe_reading(const char *fmt, bool skip_flags)
{
    int conversions = 0;
    for (const char *p = fmt; *p;) {
        if (*p++ != '%')
            continue;
        while (skip_flags && *p && std::strchr(PRINTF_FLAGS, *p))
            p++;
        TfpSpec item;
        p = tfp_parse_spec(p, &item);
        // "%n" writes through a pointer in any printf; "%s" reads one here.
        if (item.conv == 's' || item.conv == 'n' || item.is_long)
            return false;
        if (!item.conv || !std::strchr("duxXc", item.conv))
            continue;  // "%%", a "%" at the end, or what prints nothing
        if (++conversions > 1 || item.width > MAX_DISPLAY_WIDTH)
            return false;
    }
    return true;
}

bool usable_display_format(const char *fmt, std::size_t size)
{
    return std::memchr(fmt, 0, size) && MIXER_DisplayFormatIsSafe(fmt);
}

}  // namespace

void MIXER_Init()
{
    for (auto &v : raw)
        v = 0;
    for (auto &v : Channels)
        v = 0;
    drop_queued_sounds();
}

void MIXER_Reset()
{
    MIXER_Init();
    sounds.head.store(0);
    sounds.tail.store(0);
    pass_trims = PassTrims{};
    std::memset(default_display_format, 0, sizeof default_display_format);
}

void MIXER_CalcChannels()
{
    MIXER_UpdateRawInputs();
    prepare_trims();
    // Inlined with `raw` known, so that the loop need not keep its address
    // across the curve calls.
    eval_mixers<true>(raw);
    for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        unsigned t = Model.templates[ch];
        if (is_cyclic(t))
            raw[FIRST_CHANNEL_SRC + ch] = MIXER_CreateCyclicOutput(raw, t - MIXERTEMPLATE_COMPLEX);
    }
    // Looked up once: the limits change nothing the switch can read.
    const bool trainer = trainer_on(PPM_IN_TRAIN1);
    for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        Channels[ch] = output_channel<true>(ch, APPLY_ALL, trainer);
    pass_trims.ready = false;
}

void MIXER_UpdateRawInputs()
{
    bool trainer = ppm_mode() == PPM_IN_TRAIN2;
    for (unsigned n = 1; n <= NUM_INPUTS; n++) {
        // Looked up per input: inputs below the trainer switch see its value
        // from the previous pass.
        int i = trainer ? trainer_channel(PPM_IN_TRAIN2, n) : -1;
        if (i < 0)
            raw[n] = CHAN_ReadInput(static_cast<int>(n <= NUM_STICKS ? MIXER_MapChannel(n) : n));
        else if (ppmSync)
            raw[n] = ppmChannels[i];
    }
    if (ppm_mode() == PPM_IN_SOURCE && ppmSync) {
        // The record can count up to 63 channels; the receiver holds 8.
        unsigned count = std::min<unsigned>(PPMIN_COUNT(Model.num_ppmin), MAX_PPM_IN_CHANNELS);
        for (unsigned i = 0; i < count; i++)
            raw[FIRST_PPM_SRC + i] = ppmChannels[i];
    }
}

void MIXER_EvalMixers(volatile s32 *raw)
{
    if (pass_trims.ready)
        eval_mixers<true>(raw);
    else
        eval_mixers<false>(raw);
}

void MIXER_ApplyMixer(struct Mixer *mixer, volatile s32 *raw, s32 *orig_value)
{
    if (mixer && mixer->src != 0 && in_range(*mixer))
        apply_mixer<false>(*mixer, raw, orig_value);
}

s32 MIXER_CreateCyclicOutput(volatile s32 *raw, unsigned cycnum)
{
    if (cycnum < 1 || cycnum > 3)
        return 0;
    if (Model.swash_type == SWASH_TYPE_NONE || Model.swash_type >= SWASH_TYPE_LAST)
        return raw[FIRST_VIRT_SRC - 1 + cycnum];
    s64 a = raw[FIRST_VIRT_SRC];
    s64 e = raw[FIRST_VIRT_SRC + 1];
    s64 c = raw[FIRST_VIRT_SRC + 2];
    if (Model.swash_invert & SWASH_INV_ELEVATOR)
        e = -e;
    if (Model.swash_invert & SWASH_INV_AILERON)
        a = -a;
    if (Model.swash_invert & SWASH_INV_COLLECTIVE)
        c = -c;
    a = a * Model.swashmix[0] / PERCENT;
    e = e * Model.swashmix[1] / PERCENT;
    c = c * Model.swashmix[2] / PERCENT;
    return clamp_s32(swash_output(cycnum, a, e, c));
}

s32 MIXER_GetChannel(unsigned channel, enum LimitMask flags)
{
    if (channel >= NUM_CHANNELS)
        return 0;
    if (channel >= NUM_OUT_CHANNELS)
        return MIXER_ApplyLimits(channel, nullptr, raw, Channels, flags);
    return output_channel<false>(channel, flags, trainer_on(PPM_IN_TRAIN1));
}

s32 MIXER_ApplyLimits(unsigned channel, struct Limit *limit, volatile s32 *raw, volatile s32 *previous,
                      enum LimitMask flags)
{
    if (channel >= NUM_CHANNELS || !raw)
        return 0;
    if (channel >= NUM_OUT_CHANNELS || !limit)
        return clamp_s32(static_cast<s64>(raw[FIRST_CHANNEL_SRC + channel]) + trim_of(FIRST_CHANNEL_SRC + channel));
    return limited(channel, *limit, raw, previous, flags, trim_of(FIRST_CHANNEL_SRC + channel));
}

int MIXER_GetSourceVal(int idx, u32 opts)
{
    if (idx < 0 || idx > 0xff || (idx & SRC_MASK) > static_cast<int>(LAST_SRC))
        return 0;
    unsigned s = idx & SRC_MASK;
    s32 v = raw[s];
    if (s >= FIRST_CHANNEL_SRC && s < FIRST_PPM_SRC)
        v = MIXER_GetChannel(s - FIRST_CHANNEL_SRC, static_cast<LimitMask>(opts & APPLY_ALL));
    return (idx & SRC_INVERTED) ? clamp_s32(-static_cast<s64>(v)) : v;
}

int MIXER_SourceAsBoolean(unsigned src)
{
    if (src > 0xff || !is_set(static_cast<u8>(src)) || (src & SRC_MASK) > LAST_SRC)
        return 0;
    return static_cast<s64>(MIXER_GetSourceVal(static_cast<int>(src), APPLY_SAFETY)) + FULL > 1000;
}

volatile s32 *MIXER_GetInputs()
{
    return raw;
}

int MIXER_GetCachedInputs(s32 *cache, unsigned threshold)
{
    if (!cache)
        return 0;
    int changed = 0;
    for (unsigned n = 1; n <= NUM_INPUTS; n++) {
        s32 v = raw[n];
        if (abs64(static_cast<s64>(v) - cache[n]) > threshold) {
            cache[n] = v;
            changed = 1;
        }
    }
    return changed;
}

struct Mixer *MIXER_GetAllMixers()
{
    return Model.mixers;
}

struct Trim *MIXER_GetAllTrims()
{
    return Model.trims;
}

int MIXER_GetMixers(int ch, struct Mixer *mixers, int count)
{
    if (!mixers)
        return 0;
    int n = 0;
    for (const Mixer &m : Model.mixers) {
        if (n >= count)
            break;
        if (m.src && m.dest == ch)
            mixers[n++] = m;
    }
    return n;
}

int MIXER_SetMixers(struct Mixer *mixers, int count)
{
    if (count < 0 || (count > 0 && !mixers))
        return 0;
    int ch = count > 0 ? mixers[0].dest : -1;
    if (count > 0) {
        int others = mixers_of_other_channels(ch);
        if (count + others > NUM_MIXERS) {
            tfp_printf("Need %d free mixers, but only %d are available\n", count, NUM_MIXERS - others);
            return 0;
        }
    }
    // Built aside: the tick then sees at most one partly copied list.
    Mixer list[NUM_MIXERS];
    unsigned n = 0;
    for (const Mixer &m : Model.mixers) {
        if (m.dest != ch && survives_compaction(m))
            store_mixer(&list[n++], m);
    }
    for (int i = 0; i < count && n < NUM_MIXERS; i++)
        n += append_given(&list[n], mixers[i]);
    store_grouped(list, n);
    return 1;
}

void MIXER_InitMixer(struct Mixer *mixer, unsigned ch)
{
    if (!mixer)
        return;
    mixer->src = static_cast<u8>(ch + 1);
    mixer->dest = static_cast<u8>(ch);
    mixer->scalar = 100;
    mixer->offset = 0;
    mixer->sw = 0;
    mixer->curve.type = static_cast<CurveType>((mixer->curve.type & CURVE_SMOOTH) | CURVE_EXPO);
    std::memset(mixer->curve.points, 0, sizeof(mixer->curve.points));
}

struct Limit *MIXER_GetLimit(int ch)
{
    if (ch < 0 || ch >= NUM_OUT_CHANNELS)
        return nullptr;
    return &Model.limits[ch];
}

void MIXER_SetLimit(int ch, struct Limit *limit)
{
    if (ch < 0 || ch >= NUM_OUT_CHANNELS || !limit)
        return;
    std::memcpy(&Model.limits[ch], limit, sizeof(Limit));
}

void MIXER_SetDefaultLimit(struct Limit *limit)
{
    limit->max = 150;
    limit->min = 150;
    limit->servoscale = 100;
    limit->servoscale_neg = 0;
    limit->displayscale = DEFAULT_DISPLAY_SCALE;
    strlcpy(limit->displayformat, DEFAULT_DISPLAY_FORMAT, sizeof(limit->displayformat));
}

enum TemplateType MIXER_GetTemplate(int ch)
{
    if (ch < 0 || ch >= NUM_CHANNELS)
        return MIXERTEMPLATE_NONE;
    return static_cast<TemplateType>(Model.templates[ch]);
}

void MIXER_SetTemplate(int ch, enum TemplateType value)
{
    if (ch < 0 || ch >= NUM_CHANNELS)
        return;
    Model.templates[ch] = value;
}

const char *MIXER_TemplateName(enum TemplateType t)
{
    if (t > MIXERTEMPLATE_CYC3)
        return _tr("Unknown");
    return _tr(template_names[t]);
}

const char *MIXER_SwashType(enum SwashType t)
{
    if (t == SWASH_TYPE_NONE)
        return _tr(swash_names[t]);
    if (t >= SWASH_TYPE_LAST)
        return "";
    return swash_names[t];
}

s16 MIXER_GetChannelDisplayScale(unsigned channel)
{
    if (channel >= NUM_OUT_CHANNELS)
        return DEFAULT_DISPLAY_SCALE;
    // The main page divides by it: a stored 0 shows the channel in percent.
    s16 scale = Model.limits[channel].displayscale;
    return scale ? scale : DEFAULT_DISPLAY_SCALE;
}

bool MIXER_DisplayFormatIsSafe(const char *fmt)
{
    return safe_reading(fmt, false) && safe_reading(fmt, true);
}

bool MIXER_KeptByCompaction(const struct Model *model, const struct Mixer *mixer)
{
    if (mixer->dest >= NUM_CHANNELS)
        return false;
    const unsigned t = model->templates[mixer->dest];
    return t != MIXERTEMPLATE_NONE && !is_cyclic(t);
}

char *MIXER_GetChannelDisplayFormat(unsigned channel)
{
    // Handed out writable: put back whatever a caller left in it.
    strlcpy(default_display_format, DEFAULT_DISPLAY_FORMAT, sizeof(default_display_format));
    if (channel >= NUM_OUT_CHANNELS)
        return default_display_format;
    char *fmt = Model.limits[channel].displayformat;
    if (!usable_display_format(fmt, sizeof(Model.limits[channel].displayformat)))
        return default_display_format;
    return fmt;
}

void MIXER_PlayQueuedSounds()
{
    u16 music;
    while (pop_sound(&music))
        MUSIC_Play(music);
}
