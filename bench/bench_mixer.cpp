// Cost of one mixer pass on three models: none, a typical helicopter and a
// full list. The "Counted" variants run a fixed number of passes so that
// callgrind can count instructions per pass (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstring>

#include "buttons.h"
#include "config/model.h"
#include "config/tx.h"
#include "curves.h"
#include "inputs.h"
#include "mixer.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"

namespace {

constexpr unsigned COUNTED_PASSES = 1000;
constexpr u8 CH1 = 21;
constexpr u8 VIRT1 = 16;  // channel index of virtual channel 1

void set_points(Curve &curve, u32 type, std::initializer_list<int> points)
{
    curve.type = static_cast<CurveType>(type);
    int i = 0;
    for (int p : points)
        curve.points[i++] = static_cast<s8>(p);
}

Mixer &add_mixer(unsigned &n, u8 src, u8 dest, u8 flags = MIXER_TRIM, u8 sw = 0, s8 scalar = 100, s8 offset = 0)
{
    Mixer &m = Model.mixers[n++];
    m.src = src;
    m.dest = dest;
    m.flags = flags;
    m.sw = sw;
    m.scalar = scalar;
    m.offset = offset;
    m.curve.type = CURVE_NONE;
    return m;
}

void set_trim(unsigned i, u8 src, s8 value, u8 step = 1)
{
    Trim &t = Model.trims[i];
    t.src = src;
    t.step = step;
    t.value[0] = value;
    t.pos = static_cast<u8>(2 * i + 2);
    t.neg = static_cast<u8>(2 * i + 1);
}

void fresh_model()
{
    clear_model(1);
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
}

void empty_model()
{
    fresh_model();
}

// Swash 120 on channels 1...3 from virtual channels 1...3 (aileron,
// elevator, pitch), rudder and throttle with dual rates and flight-mode
// curves, gyro gain by switch, two auxiliary channels.
void heli_model()
{
    fresh_model();
    for (unsigned i = 0; i < NUM_STICKS; i++)
        set_trim(i, static_cast<u8>(i + 1), static_cast<s8>(3 * i - 4));
    Model.swash_type = SWASH_TYPE_120;
    Model.templates[0] = MIXERTEMPLATE_CYC1;
    Model.templates[1] = MIXERTEMPLATE_CYC2;
    Model.templates[2] = MIXERTEMPLATE_CYC3;
    for (unsigned ch = 3; ch < NUM_CHANNELS; ch++)
        Model.templates[ch] = MIXERTEMPLATE_COMPLEX;
    unsigned n = 0;
    // Dual rate and expo on aileron, elevator and rudder.
    const struct {
        u8 src, dest, dr;
    } sticks[] = {{INP_AILERON, VIRT1, INP_AIL_DR1}, {INP_ELEVATOR, VIRT1 + 1, INP_ELE_DR1},
                  {INP_RUDDER, 3, INP_RUD_DR1}};
    for (const auto &s : sticks) {
        set_points(add_mixer(n, s.src, s.dest).curve, CURVE_EXPO, {20, 20});
        set_points(add_mixer(n, s.src, s.dest, MIXER_TRIM, s.dr, 75).curve, CURVE_EXPO, {35, 35});
    }
    // Throttle (channel 6) and pitch (virtual 3) per flight mode; hold on
    // the pitch.
    for (u8 fm = 0; fm < 3; fm++) {
        set_points(add_mixer(n, INP_THROTTLE, 5, MIXER_TRIM, INP_FMOD0 + fm).curve, CURVE_5POINT,
                   {fm ? 60 : -100, fm ? 50 : -40, 20 + 10 * fm, 60, 100});
        set_points(add_mixer(n, INP_THROTTLE, VIRT1 + 2, MIXER_TRIM, INP_FMOD0 + fm).curve,
                   CURVE_5POINT | CURVE_SMOOTH, {fm ? -100 : -30, -40, 0, 50, 100});
    }
    set_points(add_mixer(n, INP_THROTTLE, VIRT1 + 2, MIXER_TRIM, INP_GEAR1).curve, CURVE_5POINT,
               {-100, -50, 0, 50, 100});
    // Gyro gain on channel 5 by the MIX switch.
    for (u8 pos = 0; pos < 3; pos++)
        add_mixer(n, INP_MIX0 + pos, 4, 0, INP_MIX0 + pos, static_cast<s8>(30 + 20 * pos)).curve.type = CURVE_FIXED;
    // Revolution mixing of the pitch into the rudder, two auxiliaries.
    add_mixer(n, VIRT1 + 2 + CH1, 3, MUX_ADD, 0, 10);
    add_mixer(n, INP_AUX4, 6);
    add_mixer(n, INP_AUX5, 7, 0, INP_GEAR0);
    Limit &thr = Model.limits[5];
    thr.safetysw = INP_GEAR1;  // hold: off while the gear switch is at 0
    thr.safetyval = -100;
    Model.limits[1].flags = CH_REVERSE;
    Model.limits[3].subtrim = 15;
}

constexpr std::initializer_list<int> S_CURVE = {-100, -90, -70, -55, -35, -15, 0, 20, 35, 50, 70, 85, 100};

// All 104 slots: four mixers on each of the 26 channels, replace then
// add/multiply/delay/max/min, trims on every mixer, switches, and limits
// using every step on the outputs. `curve_of` picks each mixer's curve.
void full_list(void (*curve_of)(Curve &curve, unsigned i))
{
    fresh_model();
    for (unsigned i = 0; i < NUM_STICKS; i++)
        set_trim(i, static_cast<u8>(i + 1), static_cast<s8>(5 - 2 * i), 1);
    for (unsigned i = NUM_STICKS; i < NUM_TRIMS; i++)
        set_trim(i, static_cast<u8>(CH1 + i), static_cast<s8>(i), 10);
    for (u8 &t : Model.templates)
        t = MIXERTEMPLATE_COMPLEX;
    const u8 combine[] = {MUX_ADD, MUX_MULTIPLY, MUX_DELAY, MUX_MAX, MUX_ADD, MUX_MIN};
    unsigned n = 0;
    for (unsigned ch = 0; ch < NUM_CHANNELS; ch++) {
        for (unsigned k = 0; k < 4; k++) {
            unsigned i = ch * 4 + k;
            // Sticks and knobs, and for the later channels earlier channels.
            u8 src = static_cast<u8>(k == 3 && ch > 0 ? CH1 + (ch - 1) : 1 + (i % 6));
            u8 mux = k == 0 ? u8{MUX_REPLACE} : combine[i % 6];
            u8 sw = k == 2 ? static_cast<u8>(INP_RUD_DR0 + 2 * (ch % 4)) : 0;
            Mixer &m = add_mixer(n, src, static_cast<u8>(ch), mux | MIXER_TRIM, sw, static_cast<s8>(60 + ch),
                                 static_cast<s8>(k == 1 ? 5 : 0));
            curve_of(m.curve, i);
        }
    }
    for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        Limit &l = Model.limits[ch];
        l.flags = ch % 2 ? CH_REVERSE : 0;
        l.safetysw = INP_GEAR1;  // off: tested every pass, never taken
        l.safetyval = -100;
        l.servoscale = static_cast<u8>(90 + ch);
        l.servoscale_neg = ch % 3 ? 0 : static_cast<u8>(80 + ch);
        l.subtrim = static_cast<s16>(10 * ch - 50);
        l.speed = static_cast<u8>(ch % 2 ? 0 : 20 + ch);
        l.min = static_cast<u8>(100 + ch);
        l.max = static_cast<u8>(110 + ch);
    }
}

// Every other mixer a smoothed 13-point curve; the rest expo, a straight
// 13-point curve, 1-to-1 and a deadband.
void mixed_curve(Curve &curve, unsigned i)
{
    switch (i % 8) {
    case 1: set_points(curve, CURVE_EXPO, {40, -30}); break;
    case 3: set_points(curve, CURVE_13POINT, S_CURVE); break;
    case 5: curve.type = CURVE_NONE; break;
    case 7: set_points(curve, CURVE_DEADBAND, {20, 20}); break;
    default: set_points(curve, CURVE_13POINT | CURVE_SMOOTH, S_CURVE); break;
    }
}

void smooth_curve(Curve &curve, unsigned)
{
    set_points(curve, CURVE_13POINT | CURVE_SMOOTH, S_CURVE);
}

void full_model()
{
    full_list(mixed_curve);
}

// The worst case: a smoothed 13-point curve on every mixer.
void full_smooth_model()
{
    full_list(smooth_curve);
}

void start(void (*model)())
{
    HEADLESS_Install();
    EMU_Reset();
    EMU_WindowCreated();
    CLOCK_ResetWatchdog();  // the sticks at their start positions
    model();
    MIXER_Init();
}

// Sticks move between passes so that curves are evaluated across their
// segments and speed limits keep working.
void move_sticks(unsigned i)
{
    EMU_SetStick(EMU_RIGHT_H, static_cast<int>(i % 11));
    EMU_SetStick(EMU_LEFT_V, static_cast<int>((i / 3) % 11));
    EMU_SetStick(EMU_RIGHT_V, static_cast<int>((i / 7) % 11));
    EMU_SetStick(EMU_LEFT_H, static_cast<int>((i / 5) % 11));
}

void BM_MixerPass(benchmark::State &state, void (*model)())
{
    start(model);
    unsigned i = 0;
    for (auto _ : state) {
        move_sticks(i++);
        MIXER_CalcChannels();
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_MixerPass, empty, empty_model);
BENCHMARK_CAPTURE(BM_MixerPass, heli, heli_model);
BENCHMARK_CAPTURE(BM_MixerPass, full, full_model);
BENCHMARK_CAPTURE(BM_MixerPass, full_smooth, full_smooth_model);

BENCHMARK_CAPTURE(BM_MixerPass, counted_empty, empty_model)->Iterations(COUNTED_PASSES);
BENCHMARK_CAPTURE(BM_MixerPass, counted_heli, heli_model)->Iterations(COUNTED_PASSES);
BENCHMARK_CAPTURE(BM_MixerPass, counted_full, full_model)->Iterations(COUNTED_PASSES);
BENCHMARK_CAPTURE(BM_MixerPass, counted_full_smooth, full_smooth_model)->Iterations(COUNTED_PASSES);

}  // namespace
