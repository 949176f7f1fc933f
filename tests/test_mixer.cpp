// The mixer pass: combining mixers, swash outputs, trainer input, channel
// limits in their order, and the storage operations on the mixer list.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "curves.h"
#include "harness.h"
#include "heard.h"
#include "inputs.h"
#include "main.h"
#include "mixer.h"
#include "music.h"
#include "target.h"
#include "target/common/emu/emulator.h"
#include "trims.h"

namespace {

// Sets up mixers, trims, limits and inputs, runs the mixer code and compares the results with
// values worked out in advance. Some tests call a single step such as MIXER_ApplyMixer or
// MIXER_ApplyLimits, which shows its arithmetic; others run MIXER_CalcChannels, which shows the
// order of the steps and what is held between passes. Data goes from sticks or PPM inputs into
// raw, through the mixer list into the channel slots of raw, and through the limits into Channels.
// These arrays and Model are global, so a test has to set what it depends on before the pass.
// Values count 100 units to the percent, 10000 being full deflection.
constexpr u8 INV = SRC_INVERTED;
constexpr u8 CH1 = FIRST_CHANNEL_SRC;  // source numbers of output channels 1...
constexpr u8 VIRT1 = FIRST_VIRT_SRC;
constexpr u8 PPM1 = FIRST_PPM_SRC;
// A destination counts channels from 0, while a source number also counts the inputs before them.
// A mixer with .dest = V1 writes raw[CH1 + 16], the slot that .src = VIRT1 reads, so the two
// constants are not interchangeable.
constexpr unsigned V1 = 16;  // channel index of virtual channel 1

// The defaults describe a mixer that copies its source at 100 %, with no switch and no curve.
// Designated initialisers must name the fields in the order declared here.
struct MixerSettings {
    u8 src = 0;
    u8 dest = 0;
    u8 mux = MUX_REPLACE;
    s8 scalar = 100;
    s8 offset = 0;
    u8 sw = 0;
    // Wider than a curve type needs and not an enum, so that cases can combine a type with
    // CURVE_SMOOTH or pass a damaged number such as 0x7f.
    u32 curve = CURVE_NONE;
    u8 extra_flags = 0;
};

Mixer make(const MixerSettings &s)
{
    // Starts from zeros, so the curve points a case does not set are 0. Several expected values
    // rely on this, such as expo 0, which passes its input.
    Mixer m{};
    m.src = s.src;
    m.dest = s.dest;
    // The combining type and the option bits share one byte: MUX_ADD with MIXER_TRIM is stored as
    // both values or'ed together.
    m.flags = static_cast<u8>(s.mux | s.extra_flags);
    m.scalar = s.scalar;
    m.offset = s.offset;
    m.sw = s.sw;
    m.curve.type = static_cast<CurveType>(s.curve);
    return m;
}

// A mixer that always gives `value`, in steps of 100 (a fixed curve gives
// 10000 before scalar and offset).
Mixer constant(u8 dest, s32 value, u8 mux = MUX_REPLACE, u8 sw = 0)
{
    // Splits the value between scalar and offset, as neither could hold all of them alone. 3000
    // becomes scalar 30 and offset 0: 10000 × 30 / 100. 10000 becomes scalar 0 and offset 100.
    // Values have to stay below 20000 in size, or the offset no longer fits its s8. The source is
    // 1 although the curve ignores it, because source 0 marks a free slot.
    return make({.src = 1, .dest = dest, .mux = mux, .scalar = static_cast<s8>((value % 10000) / 100),
                 .offset = static_cast<s8>(value / 10000 * 100), .sw = sw, .curve = CURVE_FIXED});
}


class Mixing : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        Transmitter.mode = MODE_1;  // sticks read as they are named
        // Clears raw and Channels. Both keep their contents between passes, so without this a test
        // would start from the held values of the one before.
        MIXER_Init();
        for (auto &p : ppmChannels)
            p = 0;
        ppmSync = 0;
        // A tune for the beeps, which the voice player takes.
        sounds.write("media/sound.ini", "[key_pressing]\nc3=20\n");
        // The tune file is looked up by relative path. Without the directory change the beeps
        // would have no tune to play.
        std::filesystem::current_path(sounds.path());
        HEARD_Listen();
    }
    TempDir sounds;

    // Empties the whole list before filling it from slot 0, so no mixer of an earlier list runs
    // after the new ones. The order given is the order in which the pass applies them. The length
    // is not checked against NUM_MIXERS.
    static void set_list(std::initializer_list<Mixer> list)
    {
        std::memset(Model.mixers, 0, sizeof(Model.mixers));
        unsigned i = 0;
        for (const Mixer &m : list)
            Model.mixers[i++] = m;
    }
    // Runs the calculation back to back without moving the clock. On the real tick one pass stands
    // for 5 ms.
    static void passes(unsigned n)
    {
        while (n--)
            MIXER_CalcChannels();
    }
    // Returns a snapshot that can be compared with ==, which lets a test show that nothing in the
    // array changed, not just the slot it looked at.
    static std::array<s32, NUM_SOURCES> raw_copy()
    {
        std::array<s32, NUM_SOURCES> r;
        for (unsigned i = 0; i < r.size(); i++)
            r[i] = raw[i];
        return r;
    }
};

// ---- One mixer ---------------------------------------------------------------

struct MixCase {
    const char *what;
    MixerSettings mixer;
    s32 source;  // raw[mixer.src & 0x7f]
    s32 cur;     // the destination's value so far
    s32 prev;    // its value at the end of the previous pass
    s32 expect;
};

// In the delay rows the mixer's value sets how slowly the channel moves: a pass may move it by
// 50000 / (50 × percent). That is 10 units at 100 %, 40 at 25 % and 1000 at 1 %, so from 500 a
// value of 2500 gives 540. A value of 50 is under one percent and lets the channel through. In the
// multiply rows 10000 counts as one, so 3333 × -5000 / 10000 gives -1666, cut toward zero.
const MixCase mix_cases[] = {
    {"replace follows the source", {.src = 1, .dest = 0}, 4321, 999, 0, 4321},
    {"scalar 50 offset 10 of 100 %", {.src = 1, .dest = 0, .scalar = 50, .offset = 10}, 10000, 0, 0, 6000},
    {"scaling truncates toward zero", {.src = 1, .dest = 0, .scalar = 50}, -333, 0, 0, -166},
    {"an inverted source is negated", {.src = 1 | INV, .dest = 0}, 2500, 0, 0, -2500},
    {"multiply", {.src = 1, .dest = 0, .mux = MUX_MULTIPLY}, 5000, 5000, 0, 2500},
    {"multiply truncates toward zero", {.src = 1, .dest = 0, .mux = MUX_MULTIPLY}, 3333, -5000, 0, -1666},
    {"add", {.src = 1, .dest = 0, .mux = MUX_ADD}, 4000, 3000, 0, 7000},
    {"add clamps at 32767", {.src = CH1 + 1, .dest = 0, .mux = MUX_ADD}, 10000, 30000, 0, 32767},
    {"add clamps at -32768", {.src = CH1 + 1, .dest = 0, .mux = MUX_ADD}, -10000, -30000, 0, -32768},
    {"max takes the mixer", {.src = 1, .dest = 0, .mux = MUX_MAX}, 4000, 3000, 0, 4000},
    {"max keeps the channel", {.src = 1, .dest = 0, .mux = MUX_MAX}, -4000, 3000, 0, 3000},
    {"min takes the mixer", {.src = 1, .dest = 0, .mux = MUX_MIN}, -4000, 3000, 0, -4000},
    {"min keeps the channel", {.src = 1, .dest = 0, .mux = MUX_MIN}, 4000, 3000, 0, 3000},
    {"delay 100 %: 10 units a pass", {.src = 1, .dest = 0, .mux = MUX_DELAY}, 10000, 10000, 0, 10},
    {"delay 100 % going down", {.src = 1, .dest = 0, .mux = MUX_DELAY}, 10000, -10000, 0, -10},
    {"delay -100 % is as slow", {.src = 1, .dest = 0, .mux = MUX_DELAY}, -10000, 10000, 0, 10},
    {"delay 25 %: 40 units", {.src = 1, .dest = 0, .mux = MUX_DELAY}, 2500, 10000, 500, 540},
    {"delay 1 %: 1000 units", {.src = 1, .dest = 0, .mux = MUX_DELAY}, 100, 10000, 0, 1000},
    {"delay 0.5 % passes through", {.src = 1, .dest = 0, .mux = MUX_DELAY}, 50, 10000, 0, 10000},
    {"delay within the rate reaches", {.src = 1, .dest = 0, .mux = MUX_DELAY}, 10000, 7, 0, 7},
    {"beep leaves the channel", {.src = 1, .dest = 0, .mux = MUX_BEEP}, 5000, 1234, 0, 1234},
    {"voice leaves the channel", {.src = 1, .dest = 0, .mux = MUX_VOICE}, 5000, 1234, 0, 1234},
    {"types 8...15 replace", {.src = 1, .dest = 0, .mux = 8}, 4321, 999, 0, 4321},
    {"type 15 replaces", {.src = 1, .dest = 0, .mux = 15}, 4321, 999, 0, 4321},
    {"the curve shapes the source", {.src = 1, .dest = 0, .curve = CURVE_ZERO_MAX}, -5, 999, 0, 0},
    {"a damaged curve type passes the value", {.src = 1, .dest = 0, .curve = 0x7f}, 4567, 0, 0, 4567},
    {"a PPM value of any size saturates", {.src = PPM1, .dest = 0}, INT_MAX, 0, 0, 32767},
    {"inverting the most negative value", {.src = PPM1 | INV, .dest = 0}, INT_MIN, 0, 0, 32767},
    {"a huge product saturates", {.src = PPM1, .dest = 0, .mux = MUX_MULTIPLY}, INT_MAX, -30000, 0, -32768},
    {"a huge delay value holds", {.src = PPM1, .dest = 0, .mux = MUX_DELAY}, INT_MAX, 9000, 100, 100},
};

// GoogleTest finds this overload by argument type and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const MixCase &c, std::ostream *os)
{
    *os << c.what;
}

class MixerCombine : public Mixing, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixerCombine, GivesTheDestinationItsValue)
{
    const MixCase &c = GetParam();
    Mixer m = make(c.mixer);
    // The top bit of src only asks for inversion, so the value goes into the slot numbered by the
    // lower seven bits.
    raw[m.src & 0x7f] = c.source;
    raw[CH1 + m.dest] = c.cur;
    s32 prev = c.prev;
    // The channel's earlier value is read from raw and its value after the last pass through the
    // pointer. MUX_DELAY moves away from the latter, which is why a case gives both.
    MIXER_ApplyMixer(&m, raw, &prev);
    EXPECT_EQ(raw[CH1 + m.dest], c.expect) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Types, MixerCombine, ::testing::ValuesIn(mix_cases));

// With no previous value there is nothing to move from, so the channel keeps its 8000. With a
// previous value of 0 the same mixer would give 10.
TEST_F(Mixing, DelayWithoutPreviousValuePassesTheChannel)
{
    Mixer m = make({.src = 1, .dest = 0, .mux = MUX_DELAY});
    raw[1] = 10000;
    raw[CH1] = 8000;
    MIXER_ApplyMixer(&m, raw, nullptr);
    EXPECT_EQ(raw[CH1], 8000);
}

TEST_F(Mixing, SwitchDecidesWhetherTheMixerActs)
{
    // A switch source at 0 counts as off. The last row has the inversion bit set on source 0,
    // which means no switch at all, so the mixer acts though its value is 0.
    struct Case {
        u8 sw;
        s32 sw_value;
        bool acts;
    } cases[] = {
        {INP_GEAR0, 10000, true},      {INP_GEAR0, -10000, false},     {INP_GEAR0, 0, false},
        {INP_GEAR0 | INV, -10000, true}, {INP_GEAR0 | INV, 10000, false},
        {INV, 0, true},  // an inverted "None" is still no switch
    };
    for (const Case &c : cases) {
        Mixer m = make({.src = 1, .dest = 3, .sw = c.sw});
        raw[1] = 2500;
        raw[c.sw & 0x7f] = c.sw_value;
        // An odd marker that no mixer here can produce, so an inactive mixer is recognised by
        // leaving it alone.
        raw[CH1 + 3] = -7;
        s32 prev = 0;
        MIXER_ApplyMixer(&m, raw, &prev);
        EXPECT_EQ(raw[CH1 + 3], c.acts ? 2500 : -7) << "sw " << int(c.sw) << " at " << c.sw_value;
    }
}

TEST_F(Mixing, TrimBitAddsTheSourcesTrim)
{
    Model.trims[0].src = 1;  // RIGHT_H, the aileron in mode 1
    Model.trims[0].step = 10;  // units of 1 %
    // A trim is value × step × 10 units, here 5 × 10 × 10 = 500. It joins the source before the
    // sign is applied: the inverted case gives -(2500 + 500), not -2500 + 500.
    Model.trims[0].value[0] = 5;
    struct Case {
        u8 src;
        u8 extra;
        s32 expect;
    } cases[] = {
        {1, MIXER_TRIM, 2500 + 500},
        {1 | INV, MIXER_TRIM, -2500 - 500},
        {1, 0, 2500},
        {2, MIXER_TRIM, 2500},  // no trim on the elevator
    };
    for (const Case &c : cases) {
        Mixer m = make({.src = c.src, .dest = 0, .extra_flags = c.extra});
        raw[1] = 2500;
        raw[2] = 2500;
        s32 prev = 0;
        MIXER_ApplyMixer(&m, raw, &prev);
        EXPECT_EQ(raw[CH1], c.expect) << int(c.src) << " flags " << int(c.extra);
    }
}

TEST_F(Mixing, PassAppliesTheSameTrimsAsTheTrimLookup)
{
    Transmitter.mode = MODE_2;  // LEFT_V is the throttle, RIGHT_V the elevator
    // Trims name physical sticks, while mixers name functions. In mode 2 source 2 as a trim means
    // the throttle stick, so this one adds 4 × 10 × 10 = 400 to channel 1.
    Model.trims[0] = Trim{.src = 2, .pos = 0, .neg = 0, .step = 10, .sw = 0, .value = {4}};
    Model.trims[1] = Trim{.src = 2, .pos = 0, .neg = 0, .step = 10, .sw = 0, .value = {9}};  // second: ignored
    Model.trims[2] = Trim{.src = CH1 + 1, .pos = 0, .neg = 0, .step = 1, .sw = 0, .value = {10}};
    // A trim with a switch holds one value for each position. The flight mode switch is set to 1
    // below, so value[1] = 2 counts and gives the elevator 200.
    Model.trims[3] = Trim{.src = 3, .pos = 0, .neg = 0, .step = 10, .sw = INP_FMOD0, .value = {1, 2, 3}};
    set_list({make({.src = INP_THROTTLE, .dest = 0, .extra_flags = MIXER_TRIM}),
              make({.src = INP_ELEVATOR, .dest = 1, .extra_flags = MIXER_TRIM}),
              make({.src = INP_AILERON, .dest = 2, .extra_flags = MIXER_TRIM}),
              make({.src = INP_ELEVATOR | INV, .dest = 3, .extra_flags = MIXER_TRIM})});
    // Position 5 is the centre and reads 0, so the outputs below consist of trims alone.
    EMU_SetStick(EMU_LEFT_V, 5);  // the throttle stick in mode 2
    EMU_SetStick(EMU_RIGHT_V, 5);
    EMU_SetStick(EMU_RIGHT_H, 5);
    EMU_SetSwitch(EMU_SW_FMOD, 1);
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), 400);
    EXPECT_EQ(EMU_Channel(1), 200 + 100);  // the elevator's trim, then channel 2's own
    EXPECT_EQ(EMU_Channel(2), 0);
    EXPECT_EQ(EMU_Channel(3), -200);
    // Works out a channel a second way, through get_trim. The source's trim takes the sign of the
    // source, while the channel's own trim is added afterwards with its sign unchanged: channel 2
    // gives 0 + 200 + 100 = 300.
    auto lookup = [](unsigned ch) {
        u8 src = Model.mixers[ch].src;
        s32 sign = (src & INV) ? -1 : 1;
        return sign * (raw[src & 0x7f] + get_trim(src & 0x7f)) + get_trim(CH1 + ch);
    };
    for (unsigned ch = 0; ch < 4; ch++)
        EXPECT_EQ(EMU_Channel(ch), lookup(ch)) << ch;

    // Outside the pass the trims are looked up as they are now.
    Model.trims[0].value[0] = -7;
    MIXER_EvalMixers(raw);
    EXPECT_EQ(raw[CH1], -700);
    Mixer m = Model.mixers[0];
    // Applies the same replace mixer to the result of the call before. It still gives -700 and not
    // -1400, because replace does not build on the channel's value.
    MIXER_ApplyMixer(&m, raw, nullptr);
    EXPECT_EQ(raw[CH1], -700);
    EXPECT_EQ(MIXER_GetChannel(0, APPLY_ALL), -700);
}

TEST_F(Mixing, NumbersOutsideTheSourcesAndChannelsHaveNoEffect)
{
    // Channels are numbered 0 to 25 and sources end at 54, so 26 and 55 are the first numbers past
    // the end. 127 is the largest number the seven source bits can hold.
    const Mixer damaged[] = {
        make({.src = 1, .dest = 26}),
        make({.src = 1, .dest = 255}),
        make({.src = 55, .dest = 0}),
        make({.src = 127, .dest = 0}),
        make({.src = 127 | INV, .dest = 0}),
        make({.src = 1, .dest = 0, .sw = 55}),
        make({.src = 1, .dest = 0, .sw = 127 | INV}),
    };
    // Gives each slot its own value, so a stray write or a copy from a wrong slot shows in the
    // snapshot. Slot 0 is put back to 0 because source 0 means none.
    for (unsigned i = 0; i < NUM_SOURCES; i++)
        raw[i] = static_cast<s32>(i) * 100 - 2000;
    raw[0] = 0;
    auto before = raw_copy();
    for (Mixer m : damaged) {
        s32 prev = 0;
        MIXER_ApplyMixer(&m, raw, &prev);
        EXPECT_EQ(raw_copy(), before) << "src " << int(m.src) << " dest " << int(m.dest) << " sw " << int(m.sw);
    }
    // In the list they are skipped and the mixers after them still run.
    set_list({damaged[0], damaged[2], damaged[5], make({.src = 1, .dest = 4})});
    // Stick positions run from 0 to 10 in steps of 2000 around the centre at 5, so position 8
    // reads (8 - 5) × 2000 = 6000.
    EMU_SetStick(EMU_RIGHT_H, 8);
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(4), 6000);
    EXPECT_EQ(raw[0], 0);
}

// ---- The pass ----------------------------------------------------------------

TEST_F(Mixing, ReplaceThenAddGivesTheSum)
{
    set_list({constant(0, 3000), constant(0, 2000, MUX_ADD)});
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), 5000);
    passes(3);  // the replace mixer starts every pass afresh
    EXPECT_EQ(EMU_Channel(0), 5000);
}

// The replace mixer is off, so nothing resets the channel and each pass adds 2000 to what the last
// one left. After 22 passes the sum would be 44000. The slot in raw stops at 32767, and the output
// at the 150 % travel limit, 15000. Limits act on the output and do not feed back into raw.
TEST_F(Mixing, AddWithoutItsReplaceClimbsToTheTravelLimit)
{
    EMU_SetSwitch(EMU_SW_GEAR, 1);  // GEAR0 off
    set_list({constant(0, 3000, MUX_REPLACE, INP_GEAR0), constant(0, 2000, MUX_ADD)});
    MIXER_CalcChannels();
    EXPECT_EQ(raw[CH1], 2000);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[CH1], 4000);
    passes(20);
    EXPECT_EQ(raw[CH1], 32767);
    EXPECT_EQ(EMU_Channel(0), 15000);
}

TEST_F(Mixing, ChannelWithEveryMixerOffHoldsItsValue)
{
    set_list({make({.src = 1, .dest = 2, .sw = INP_GEAR0})});
    EMU_SetStick(EMU_RIGHT_H, 9);
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(2), 8000);
    // With its only mixer off, the channel is not written in these passes. The moved stick would
    // read -8000, so 8000 can only be the held value.
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    EMU_SetStick(EMU_RIGHT_H, 1);
    passes(2);
    EXPECT_EQ(EMU_Channel(2), 8000);
}

TEST_F(Mixing, MixerReadingALaterChannelSeesItsPreviousPass)
{
    // Channel 1 reads channel 2, whose mixer comes after it in the list.
    set_list({make({.src = CH1 + 1, .dest = 0}), make({.src = 1, .dest = 1})});
    EMU_SetStick(EMU_RIGHT_H, 10);
    // raw is not cleared between passes, so the first mixer finds channel 2 as the last pass left
    // it: 0 now and 10000 one pass later. Swapping the two mixers would remove the delay.
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), 0);
    EXPECT_EQ(EMU_Channel(1), 10000);
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), 10000);
}

TEST_F(Mixing, DelayMixerMovesItsChannelAtItsRate)
{
    // Three passes from 0 give 3 × 10 = 30 and 3 × 1000 = 3000. In the last row the source reads
    // 2000, of which 2 % is 40 units; this is under one percent, so the delay lets the channel
    // through at 10000.
    struct Case {
        const char *what;
        Mixer delay;
        s32 after_3;
    } cases[] = {
        {"100 %", constant(0, 10000, MUX_DELAY), 30},
        {"1 %", constant(0, 100, MUX_DELAY), 3000},
        {"0.4 %", make({.src = INP_AUX4, .dest = 0, .mux = MUX_DELAY, .scalar = 2}), 10000},
    };
    for (const Case &c : cases) {
        // Puts the channel back to 0 for each row; otherwise a delay would go on from the value
        // the row before reached.
        MIXER_Init();
        set_list({make({.src = INP_AILERON, .dest = 0}), c.delay});
        EMU_SetStick(EMU_RIGHT_H, 10);
        EMU_SetStick(EMU_AUX4, 6);  // 2000
        passes(3);
        EXPECT_EQ(EMU_Channel(0), c.after_3) << c.what;
    }
}

TEST_F(Mixing, SpeedSixtyCrossesTheRangeInFortyPasses)
{
    set_list({make({.src = 1, .dest = 0})});
    Model.limits[0].speed = 60;
    // Servo speed moves from the last output, which lives in Channels and not in raw. Speed 60
    // allows 500 units a pass, so the 20000 units from -10000 to 10000 take 40 passes. The bound
    // of 100 ends the loop if the target is never reached.
    Channels[0] = -10000;
    EMU_SetStick(EMU_RIGHT_H, 10);
    unsigned n = 0;
    while (EMU_Channel(0) != 10000 && n < 100) {
        MIXER_CalcChannels();
        n++;
    }
    EXPECT_EQ(n, 40u);
}

TEST_F(Mixing, InputsFollowTheStickMode)
{
    // The mode decides which stick feeds which input: in mode 2 the right vertical stick at 10 is
    // the elevator, while in mode 1 the left one would be.
    Transmitter.mode = MODE_2;  // elevator on the right stick, throttle on the left
    EMU_SetStick(EMU_RIGHT_V, 10);
    EMU_SetStick(EMU_LEFT_V, 0);
    EMU_SetStick(EMU_RIGHT_H, 7);
    EMU_SetStick(EMU_LEFT_H, 3);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], 4000);
    EXPECT_EQ(raw[INP_ELEVATOR], 10000);
    EXPECT_EQ(raw[INP_THROTTLE], -10000);
    EXPECT_EQ(raw[INP_RUDDER], -4000);
    EXPECT_EQ(raw[INP_GEAR0], 10000);
    EXPECT_EQ(raw[INP_GEAR1], -10000);
}

TEST_F(Mixing, InitClearsTheWorkingValues)
{
    // Fills an output and a virtual channel first, so that the comparison with zeros proves that
    // both kinds were cleared.
    set_list({make({.src = 1, .dest = 0}), make({.src = 1, .dest = V1})});
    EMU_SetStick(EMU_RIGHT_H, 10);
    MIXER_CalcChannels();
    MIXER_Init();
    EXPECT_EQ(raw_copy(), (std::array<s32, NUM_SOURCES>{}));
    for (s32 c : Channels)
        EXPECT_EQ(c, 0);
}

// ---- Swash ---------------------------------------------------------------------

struct SwashCase {
    const char *what;
    SwashType type;
    u8 invert;
    std::array<u8, 3> mix;
    // These go into virtual channels 1, 2 and 3 in this order, the inputs that the swash outputs
    // are computed from.
    s32 a, e, c;
    std::array<s32, 3> out;
};

// For type 120 the outputs are c - e, c + e / 2 + a and c + e / 2 - a: with 1000, 2000 and 3000
// that is 1000, 5000 and 3000. Type 140 uses the whole e where 120 takes half of it, type 90 drops
// it from the last two, and 120X swaps the parts of a and e. The mix percentages apply to the
// inputs first: 50, 60 and 70 % give 500, 1200 and 2100, so the first output is 900, then inverted
// to -900.
const SwashCase swash_cases[] = {
    {"120, collective only", SWASH_TYPE_120, 0, {100, 100, 100}, 0, 0, 5000, {5000, 5000, 5000}},
    {"120, elevator only", SWASH_TYPE_120, 0, {100, 100, 100}, 0, 2000, 0, {-2000, 1000, 1000}},
    {"120", SWASH_TYPE_120, 0, {100, 100, 100}, 1000, 2000, 3000, {1000, 5000, 3000}},
    {"120X", SWASH_TYPE_120X, 0, {100, 100, 100}, 1000, 2000, 3000, {2000, 5500, 1500}},
    {"140", SWASH_TYPE_140, 0, {100, 100, 100}, 1000, 2000, 3000, {1000, 6000, 4000}},
    {"90", SWASH_TYPE_90, 0, {100, 100, 100}, 1000, 2000, 3000, {1000, 4000, 2000}},
    {"none passes virtual 1...3", SWASH_TYPE_NONE, 7, {10, 10, 10}, 1000, 2000, 3000, {1000, 2000, 3000}},
    {"a damaged type acts as none", static_cast<SwashType>(9), 0, {100, 100, 100}, 1000, 2000, 3000,
     {1000, 2000, 3000}},
    {"halving truncates toward zero", SWASH_TYPE_120, 0, {100, 100, 100}, 0, -3, 0, {3, -1, -1}},
    {"inverted and mixed", SWASH_TYPE_120, 7, {50, 60, 70}, 1000, 2000, 3000, {-900, -3200, -2200}},
    {"mix truncates toward zero", SWASH_TYPE_90, 0, {50, 100, 100}, 333, 0, 0, {0, 166, -166}},
};

void PrintTo(const SwashCase &c, std::ostream *os)
{
    *os << c.what;
}

class Swash : public Mixing, public ::testing::WithParamInterface<SwashCase> {};

TEST_P(Swash, OutputsFollowTheTable)
{
    const SwashCase &c = GetParam();
    Model.swash_type = c.type;
    Model.swash_invert = c.invert;
    for (int i = 0; i < 3; i++)
        Model.swashmix[i] = c.mix[i];
    raw[VIRT1] = c.a;
    raw[VIRT1 + 1] = c.e;
    raw[VIRT1 + 2] = c.c;
    std::array<s32, 3> out;
    // Outputs are numbered from 1. The numbers 0 and 4 give 0, as
    // CyclicChannelsTakeTheSwashOutputs checks.
    for (unsigned n = 1; n <= 3; n++)
        out[n - 1] = MIXER_CreateCyclicOutput(raw, n);
    EXPECT_EQ(out, c.out) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Types, Swash, ::testing::ValuesIn(swash_cases));

TEST_F(Mixing, CyclicChannelsTakeTheSwashOutputs)
{
    Model.swash_type = SWASH_TYPE_120;
    Model.swashmix[0] = Model.swashmix[1] = Model.swashmix[2] = 100;
    Model.templates[0] = MIXERTEMPLATE_CYC1;
    Model.templates[1] = MIXERTEMPLATE_CYC2;
    Model.templates[2] = MIXERTEMPLATE_CYC3;
    // The virtual channels are set in the same pass that builds the cyclic outputs from them, so
    // one pass is enough. Channel 4 has no cyclic template and shows that an ordinary mixer still
    // works beside them.
    set_list({constant(V1, 1000), constant(V1 + 1, 2000), constant(V1 + 2, 3000), constant(3, 1200)});
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), 1000);
    EXPECT_EQ(EMU_Channel(1), 5000);
    EXPECT_EQ(EMU_Channel(2), 3000);
    EXPECT_EQ(EMU_Channel(3), 1200);
    EXPECT_EQ(MIXER_CreateCyclicOutput(raw, 0), 0);
    EXPECT_EQ(MIXER_CreateCyclicOutput(raw, 4), 0);
}

// ---- Trainer and PPM input --------------------------------------------------

class Ppm : public Mixing {
protected:
    void SetUp() override
    {
        Mixing::SetUp();
        // Multiples of 1111 make each PPM channel recognisable, so a wrong mapping shows which
        // channel arrived instead.
        for (int i = 0; i < MAX_PPM_IN_CHANNELS; i++)
            ppmChannels[i] = 1111 * (i + 1);
        Model.train_sw = INP_GEAR0;
        EMU_SetSwitch(EMU_SW_GEAR, 0);  // trainer on
        EMU_SetStick(EMU_RIGHT_H, 10);
        EMU_SetStick(EMU_LEFT_V, 0);
        // Channels 1, 2 and 6 copy sources 1, 2 and 3. A replaced input is therefore seen in a
        // channel as well, while a replaced output leaves its source alone.
        set_list({make({.src = 1, .dest = 0}), make({.src = 2, .dest = 1}), make({.src = 3, .dest = 5})});
    }
    static void mode(PPMInMode m, unsigned count = 8)
    {
        // Mode and channel count share the one field num_ppmin, so both have to be written
        // together.
        Model.num_ppmin = PPMIN_PACK(m, count);
    }
};

TEST_F(Ppm, Train2ReplacesTheMappedInputs)
{
    mode(PPM_IN_TRAIN2);
    Model.ppm_map[0] = INP_AILERON;
    Model.ppm_map[1] = INP_THROTTLE;
    Model.ppm_map[2] = INP_AILERON;  // only the first entry counts
    ppmSync = 1;
    // Two passes are needed: the aileron is read before the trainer switch, which it therefore
    // sees as it was in the pass before.
    passes(2);
    EXPECT_EQ(raw[INP_AILERON], 1111);
    EXPECT_EQ(raw[INP_ELEVATOR], -10000);
    EXPECT_EQ(raw[INP_THROTTLE], 2222);
    EXPECT_EQ(EMU_Channel(0), 1111);

    // The trainer switch is still on, so losing the frames does not hand control back to the
    // stick, which now reads -4000.
    ppmSync = 0;  // no frame: the inputs hold
    EMU_SetStick(EMU_RIGHT_H, 3);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], 1111);

    EMU_SetSwitch(EMU_SW_GEAR, 1);  // trainer off: the sticks again
    passes(2);
    EXPECT_EQ(raw[INP_AILERON], -4000);
}

// Inputs are read in the order of their numbers, and the switch is one of them. In the pass where
// it turns on, the aileron still uses the old switch value and gives the stick's 10000, while
// FMOD2 comes after the switch and already gives 2222. One pass later both are replaced.
TEST_F(Ppm, InputsBelowTheTrainerSwitchSeeItOnePassLate)
{
    mode(PPM_IN_TRAIN2);
    Model.ppm_map[0] = INP_AILERON;  // numbered below GEAR0
    Model.ppm_map[1] = INP_FMOD2;    // above it
    ppmSync = 1;
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    MIXER_CalcChannels();
    EMU_SetSwitch(EMU_SW_GEAR, 0);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], 10000);
    EXPECT_EQ(raw[INP_FMOD2], 2222);
    MIXER_CalcChannels();
    EXPECT_EQ(raw[INP_AILERON], 1111);
}

TEST_F(Ppm, Train1ReplacesTheMappedOutputsWithoutLimits)
{
    mode(PPM_IN_TRAIN1);
    Model.ppm_map[0] = 0;
    Model.ppm_map[3] = 5;
    // Reverse and a maximum of 10 % would turn 1111 into -1111. The expected 1111 shows that the
    // trainer's value goes straight to the output.
    Model.limits[0].flags = CH_REVERSE;
    Model.limits[0].max = 10;
    ppmSync = 1;
    passes(2);
    EXPECT_EQ(EMU_Channel(0), 1111);
    EXPECT_EQ(EMU_Channel(1), -10000);
    EXPECT_EQ(EMU_Channel(5), 4444);
    EXPECT_EQ(raw[INP_AILERON], 10000);  // the inputs stay the sticks

    ppmSync = 0;
    // Without a new frame the changed value must not be taken, so the output stays at 1111.
    ppmChannels[0] = 7;
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), 1111);  // the last output is held

    EMU_SetSwitch(EMU_SW_GEAR, 1);  // trainer off: the limits again
    // The stick's 10000 is reversed again. The maximum of 10 % bounds the positive side alone, so
    // -10000 passes the default minimum of 150 %.
    passes(2);
    EXPECT_EQ(EMU_Channel(0), -10000);
}

TEST_F(Ppm, SourceModeReadsTheCountedChannels)
{
    struct Case {
        unsigned count;
        u8 sync;
        std::array<s32, 8> expect;
    } cases[] = {
        {4, 1, {1111, 2222, 3333, 4444, 0, 0, 0, 0}},
        {8, 1, {1111, 2222, 3333, 4444, 5555, 6666, 7777, 8888}},
        {63, 1, {1111, 2222, 3333, 4444, 5555, 6666, 7777, 8888}},  // the record allows 63
        {8, 0, {}},
    };
    for (const Case &c : cases) {
        // Clears the PPM slots in raw, so that a row expecting zeros does not find the values of
        // the row before.
        MIXER_Init();
        mode(PPM_IN_SOURCE, c.count);
        ppmSync = c.sync;
        MIXER_CalcChannels();
        std::array<s32, 8> got;
        for (int i = 0; i < 8; i++)
            got[i] = raw[PPM1 + i];
        EXPECT_EQ(got, c.expect) << "count " << c.count << " sync " << int(c.sync);
    }
}

// The stick's 10000 has to reach both the input and channel 1 in every row. Source 60 lies past
// the last source, and output 26 past the last channel, so neither the switch nor the map entry
// may be used as an index.
TEST_F(Ppm, NothingIsReplacedOutsideItsModeOrWithABadMap)
{
    struct Case {
        const char *what;
        PPMInMode mode;
        u8 train_sw;
        s8 map;
    } cases[] = {
        {"off", PPM_IN_OFF, INP_GEAR0, INP_AILERON},
        {"source mode", PPM_IN_SOURCE, INP_GEAR0, INP_AILERON},
        {"switch number out of range", PPM_IN_TRAIN2, 60, INP_AILERON},
        {"no switch", PPM_IN_TRAIN2, 0, INP_AILERON},
        {"unmapped", PPM_IN_TRAIN2, INP_GEAR0, -1},
        {"map entry out of range", PPM_IN_TRAIN2, INP_GEAR0, 100},
        {"negative map entry", PPM_IN_TRAIN2, INP_GEAR0, -100},
        {"train1 out-of-range entry", PPM_IN_TRAIN1, INP_GEAR0, 26},
    };
    ppmSync = 1;
    for (const Case &c : cases) {
        mode(c.mode, 8);
        Model.train_sw = c.train_sw;
        // Fills the whole map, so that no other entry left at its default could replace something
        // and hide the effect of the bad one.
        for (s8 &m : Model.ppm_map)
            m = c.map;
        passes(2);
        EXPECT_EQ(raw[INP_AILERON], 10000) << c.what;
        EXPECT_EQ(EMU_Channel(0), 10000) << c.what;
        EXPECT_EQ(MIXER_GetChannel(0, APPLY_ALL), 10000) << c.what;
    }
}

// ---- The pass, worked by hand ---------------------------------------------------

constexpr u8 PPM2 = PPM1 + 1;

// A servoscale_neg of 0 means that negative values use servoscale too: -333 with a servoscale of
// 50 gives -166 and not 0.
struct LimitSettings {
    u8 servoscale = 100;
    u8 servoscale_neg = 0;
    bool reverse = false;
    s16 subtrim = 0;
    bool safety = false;  // switched by source 48
    s16 safetyval = 0;
    u8 speed = 0;
    u8 min = 150;
    u8 max = 150;
};

struct TrimSetting {
    u8 src;
    s8 value;
    u8 step = 10;  // one percent a unit
};

// One pass with PPM input 1 (source 47) at `input` and source 48 at `sw`;
// `expect` is channel 1's output, worked out in the comment.
struct PassCase {
    const char *what;
    s32 input;
    std::vector<Mixer> mixers;
    LimitSettings limit = {};
    std::vector<TrimSetting> trims = {};
    s32 held = 0;      // channel 1 in raw after the previous pass
    s32 last_out = 0;  // its output then (servo speed moves from it)
    // Off unless a case turns it on. The row with an inverted switch relies on this to be active
    // without setting it.
    s32 sw = -10000;
    Mode mode = MODE_1;
    s32 expect = 0;
};

// A mixer on channel 1 whose source is PPM input 1 unless it says.
Mixer from_ppm(MixerSettings s)
{
    // Uses a PPM input because it can carry any s32, while a stick ends at ±10000. Source 0 is
    // read as "not given", so a case cannot ask for it here.
    s.src = static_cast<u8>(s.src ? s.src : PPM1);
    return make(s);
}

// Rows without .limit use 100 % scale and 150 % travel, so what they expect is the channel's mixed
// value itself. Truncation happens after each division, so the steps in the comments have to be
// followed in the order written.
const PassCase pass_cases[] = {
    {.what = "replace follows the source", .input = 4321, .mixers = {from_ppm({})}, .expect = 4321},
    // 10000 × 50 / 100 + 10 × 100
    {.what = "scalar then offset", .input = 10000, .mixers = {from_ppm({.scalar = 50, .offset = 10})},
     .expect = 6000},
    // -4321 × 37 = -159877; / 100 truncates toward zero (not -1599)
    {.what = "scaling truncates toward zero", .input = -4321, .mixers = {from_ppm({.scalar = 37})},
     .expect = -1598},
    // -4321 × -37 = 159877; / 100
    {.what = "a negative scalar", .input = -4321, .mixers = {from_ppm({.scalar = -37})}, .expect = 1598},
    // 5000 + -128 × 100
    {.what = "the lowest offset", .input = 5000, .mixers = {from_ppm({.offset = -128})}, .expect = -7800},
    // -3000 × 50 / 100
    {.what = "an inverted source", .input = 3000, .mixers = {from_ppm({.src = PPM1 | INV, .scalar = 50})},
     .expect = -1500},
    // expou(5000, 100) = (100 × (5000 × 5000 / 10000 × 5000 / 10000) + 0 + 50) / 100 = 125050 / 100
    {.what = "expo +100 flattens the centre", .input = 5000, .mixers = {[] {
         // Curve points are not part of MixerSettings, so a lambda called on the spot sets them on
         // the finished mixer. Point 0 shapes the positive side and point 1 the negative one.
         Mixer m = from_ppm({.curve = CURVE_EXPO});
         m.curve.points[0] = 100;
         return m;
     }()},
     .expect = 1250},
    // expou(3333, 30) = (30 × (3333 × 3333 / 10000 × 3333 / 10000) + 70 × 3333 + 50) / 100
    //                 = (30 × 369 + 233310 + 50) / 100 = 244430 / 100
    {.what = "expo 30 rounds its blend", .input = 3333, .mixers = {[] {
         Mixer m = from_ppm({.curve = CURVE_EXPO});
         m.curve.points[0] = 30;
         return m;
     }()},
     .expect = 2444},
    // the negative side's point: 10000 - expou(10000 - 5000, 100), negated
    {.what = "expo -100 on the negative side", .input = -5000, .mixers = {[] {
         Mixer m = from_ppm({.curve = CURVE_EXPO});
         m.curve.points[1] = -100;
         return m;
     }()},
     .expect = -8750},
    // second segment 0...10000: (0 + 4567 × 100 / 10000) × 100 = 4500; × 50 / 100
    {.what = "a 3-point curve in whole percent", .input = 4567, .mixers = {[] {
         // The middle point keeps the 0 from make, which gives a straight line from -100 through 0
         // to 100.
         Mixer m = from_ppm({.scalar = 50, .curve = CURVE_3POINT});
         m.curve.points[0] = -100;
         m.curve.points[2] = 100;
         return m;
     }()},
     .expect = 2250},
    // clamped to 10000; expo 0 passes it
    {.what = "a curve clamps its input", .input = 15000, .mixers = {from_ppm({.curve = CURVE_EXPO})},
     .expect = 10000},
    {.what = "1-to-1 does not", .input = 14000, .mixers = {from_ppm({})}, .expect = 14000},
    // 10000 × 25 / 100 + -5 × 100
    {.what = "a fixed curve ignores the source", .input = -9999,
     .mixers = {from_ppm({.scalar = 25, .offset = -5, .curve = CURVE_FIXED})}, .expect = 2000},
    // 3333 × 5000 = 16665000; / 10000 truncates (not 1667)
    {.what = "multiply", .input = 3333, .mixers = {from_ppm({}), constant(0, 5000, MUX_MULTIPLY)},
     .expect = 1666},
    // -3333 × 5000 = -16665000; / 10000 truncates toward zero (not -1667)
    {.what = "multiply truncates toward zero", .input = -3333,
     .mixers = {from_ppm({}), constant(0, 5000, MUX_MULTIPLY)}, .expect = -1666},
    // 4000 + 3000
    {.what = "add", .input = 4000, .mixers = {from_ppm({}), constant(0, 3000, MUX_ADD)}, .expect = 7000},
    // max(2000, -5000) = 2000; min(2000, 1500)
    {.what = "max then min", .input = 2000,
     .mixers = {from_ppm({}), constant(0, -5000, MUX_MAX), constant(0, 1500, MUX_MIN)}, .expect = 1500},
    // (5000 × 5000 / 10000 = 2500) + 1000
    {.what = "replace, multiply, add in list order", .input = 5000,
     .mixers = {from_ppm({}), constant(0, 5000, MUX_MULTIPLY), constant(0, 1000, MUX_ADD)}, .expect = 3500},
    // 1000 from the last pass + 2500
    {.what = "a first mixer that adds combines with the last pass", .input = 2500,
     .mixers = {from_ppm({.mux = MUX_ADD})}, .held = 1000, .expect = 3500},
    // 31000 + 2000 = 33000, stored as 32767; travel 150 %
    {.what = "the channel saturates, the travel limit bounds it", .input = 0,
     .mixers = {constant(0, 2000, MUX_ADD)}, .held = 31000, .expect = 15000},
    // virtual 1 = 3000 earlier in the pass; × 50 / 100
    {.what = "a channel reads a virtual channel set before it", .input = 3000,
     .mixers = {from_ppm({.dest = V1}), make({.src = VIRT1, .dest = 0, .scalar = 50})}, .expect = 1500},
    // v = 10000: rate 50000 / (50 × 100) = 10 units from 0
    {.what = "delay 100 %", .input = 10000, .mixers = {from_ppm({}), constant(0, 10000, MUX_DELAY)},
     .expect = 10},
    // v = 2500: rate 50000 / (50 × 25) = 40 units from 500
    {.what = "delay 25 %", .input = 10000, .mixers = {from_ppm({}), constant(0, 2500, MUX_DELAY)}, .held = 500,
     .expect = 540},
    // v = 5000 × 1 / 100 = 50: 50 / 100 = 0, under 1 %: the channel as it is
    {.what = "delay under 1 % passes the value", .input = 5000,
     .mixers = {from_ppm({}), from_ppm({.mux = MUX_DELAY, .scalar = 1})}, .expect = 5000},
    {.what = "a mixer switched off leaves the held value", .input = 5000, .mixers = {from_ppm({.sw = PPM2})},
     .held = 1234, .expect = 1234},
    {.what = "a mixer switched on", .input = 5000, .mixers = {from_ppm({.sw = PPM2})}, .held = 1234,
     .sw = 10000, .expect = 5000},
    {.what = "an inverted switch", .input = 5000, .mixers = {from_ppm({.sw = PPM2 | INV})}, .held = 1234,
     .expect = 5000},
    // 2500 + 5 × 100
    {.what = "the trim bit adds the source's trim", .input = 2500,
     .mixers = {from_ppm({.extra_flags = MIXER_TRIM})}, .trims = {{PPM1, 5}}, .expect = 3000},
    // -2500 - 500
    {.what = "an inverted source's trim is negated", .input = 2500,
     .mixers = {from_ppm({.src = PPM1 | INV, .extra_flags = MIXER_TRIM})}, .trims = {{PPM1, 5}}, .expect = -3000},
    // 1000 + 7 × 3 × 10
    {.what = "trim steps below 10 are tenths of a percent", .input = 1000,
     .mixers = {from_ppm({.extra_flags = MIXER_TRIM})}, .trims = {{PPM1, 7, 3}}, .expect = 1210},
    // 0 + 4 × 100; the second trim of the source is not used
    {.what = "the first trim of a source counts", .input = 0, .mixers = {from_ppm({.extra_flags = MIXER_TRIM})},
     .trims = {{PPM1, 4}, {PPM1, 9}}, .expect = 400},
    // 10000 × 10 / 100 + 4 × 100: in mode 1 LEFT_V is the elevator
    {.what = "a stick's trim follows the stick mode", .input = 0,
     .mixers = {make({.src = INP_ELEVATOR, .dest = 0, .scalar = 10, .curve = CURVE_FIXED,
                      .extra_flags = MIXER_TRIM})},
     .trims = {{2, 4}}, .expect = 1400},
    // in mode 2 LEFT_V is the throttle: no trim on the elevator
    {.what = "the same trim in mode 2", .input = 0,
     .mixers = {make({.src = INP_ELEVATOR, .dest = 0, .scalar = 10, .curve = CURVE_FIXED,
                      .extra_flags = MIXER_TRIM})},
     .trims = {{2, 4}}, .mode = MODE_2, .expect = 1000},
    // (1000 + 3 × 100) × 50 / 100
    {.what = "the channel's own trim comes before the scale", .input = 1000, .mixers = {from_ppm({})},
     .limit = {.servoscale = 50}, .trims = {{CH1, 3}}, .expect = 650},
    // -4000 × 25 / 100
    {.what = "negative values take their own scale", .input = -4000, .mixers = {from_ppm({})},
     .limit = {.servoscale = 50, .servoscale_neg = 25}, .expect = -1000},
    // -333 × 50 = -16650; / 100 truncates toward zero
    {.what = "the channel scale truncates toward zero", .input = -333, .mixers = {from_ppm({})},
     .limit = {.servoscale = 50}, .expect = -166},
    // -1000 + 50 × 10
    {.what = "reverse, then subtrim", .input = 1000, .mixers = {from_ppm({})},
     .limit = {.reverse = true, .subtrim = 50}, .expect = -500},
    // rate ((10000 × 60 / 60) × 5) / 100 = 500 from -10000
    {.what = "servo speed 60", .input = 10000, .mixers = {from_ppm({})}, .limit = {.speed = 60},
     .last_out = -10000, .expect = -9500},
    // rate ((10000 × 1 / 60 = 166) × 5) / 100 = 8 from 0
    {.what = "servo speed 1", .input = 100, .mixers = {from_ppm({})}, .limit = {.speed = 1}, .expect = 8},
    // -100 × 100 × 50 / 100, at once: the safety value has no speed limit
    {.what = "the safety value is scaled and immediate", .input = 8000, .mixers = {from_ppm({})},
     .limit = {.servoscale = 50, .safety = true, .safetyval = -100, .speed = 1}, .last_out = 8000, .sw = 10000,
     .expect = -5000},
    {.what = "safety switched off", .input = 8000, .mixers = {from_ppm({})},
     .limit = {.servoscale = 50, .safety = true, .safetyval = -100}, .expect = 4000},
    // 10000 + 1000 × 10 = 20000, bounded by 100 × 100
    {.what = "the travel limit bounds the subtrim", .input = 10000, .mixers = {from_ppm({})},
     .limit = {.subtrim = 1000, .max = 100}, .expect = 10000},
    {.what = "min 120", .input = -14000, .mixers = {from_ppm({})}, .limit = {.min = 120}, .expect = -12000},
    // the mixer stores 32767; 32767 × 40 / 100 = 13106
    {.what = "a huge input saturates before the channel's scale", .input = INT_MAX, .mixers = {from_ppm({})},
     .limit = {.servoscale = 40}, .expect = 13106},
    // negated: 2^31, saturated as above
    {.what = "the most negative input inverted", .input = INT_MIN,
     .mixers = {from_ppm({.src = PPM1 | INV})}, .limit = {.servoscale = 40}, .expect = 13106},
};

void PrintTo(const PassCase &c, std::ostream *os)
{
    *os << c.what;
}

class MixerPass : public Mixing, public ::testing::WithParamInterface<PassCase> {};

TEST_P(MixerPass, GivesTheHandWorkedValue)
{
    const PassCase &c = GetParam();
    Transmitter.mode = c.mode;
    // PPM inputs reach raw in source mode only, and only with a frame marked as received; without
    // either, sources 47 and 48 would stay 0.
    Model.num_ppmin = PPMIN_PACK(PPM_IN_SOURCE, MAX_PPM_IN_CHANNELS);
    ppmSync = 1;
    ppmChannels[0] = c.input;
    ppmChannels[1] = c.sw;
    std::memset(Model.trims, 0, sizeof(Model.trims));
    for (unsigned i = 0; i < c.trims.size(); i++)
        Model.trims[i] = Trim{.src = c.trims[i].src, .pos = 0, .neg = 0, .step = c.trims[i].step, .sw = 0,
                              .value = {c.trims[i].value}};
    Limit &l = Model.limits[0];
    // The record is zeroed first because MIXER_SetDefaultLimit leaves some fields alone, among
    // them speed and safetysw.
    l = Limit{};
    MIXER_SetDefaultLimit(&l);
    l.servoscale = c.limit.servoscale;
    l.servoscale_neg = c.limit.servoscale_neg;
    l.flags = c.limit.reverse ? CH_REVERSE : 0;
    l.subtrim = c.limit.subtrim;
    l.safetysw = c.limit.safety ? PPM2 : 0;
    l.safetyval = c.limit.safetyval;
    l.speed = c.limit.speed;
    l.min = c.limit.min;
    l.max = c.limit.max;
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    std::copy(c.mixers.begin(), c.mixers.end(), Model.mixers);
    // Stands in for the previous pass and so has to come right before the calculation. An adding
    // mixer builds on raw[CH1], while servo speed moves from Channels[0]: from -10000 at speed 60
    // the output becomes -9500.
    raw[CH1] = c.held;
    Channels[0] = c.last_out;
    MIXER_CalcChannels();
    EXPECT_EQ(EMU_Channel(0), c.expect) << c.what;
}
INSTANTIATE_TEST_SUITE_P(ByHand, MixerPass, ::testing::ValuesIn(pass_cases));

// ---- Nothing wraps -------------------------------------------------------------

// Ascending, at and past every boundary of the arithmetic.
constexpr s32 extremes[] = {INT_MIN, INT_MIN + 1, -(1 << 24), -32769, -32768, -10001, -10000, -1,
                            0, 1, 10000, 32767, 32768, 1 << 24, INT_MAX - 1, INT_MAX};
// The sweeps compare each result with that of the entry before, so a new entry has to keep the
// order.
constexpr s8 scalars[] = {-128, -100, -1, 0, 1, 100, 127};  // ascending
constexpr s8 offsets[] = {-128, -1, 0, 1, 127};             // ascending
// The range a channel slot is held to. The slot itself is an s32, so a result that had not been
// saturated would be visible outside these bounds.
constexpr s32 VALUE_MIN = -32768;
constexpr s32 VALUE_MAX = 32767;

struct NamedCurve {
    const char *name;
    u32 type;
    std::array<s8, 13> points;
    bool rising;  // never falls as its input rises
};

// CombiningNeverMovesTheWrongWay takes entry 0 as the 1-to-1 curve, so that one must stay first. A
// constant curve counts as rising too, because the checks allow equal results.
const NamedCurve curves[] = {
    {"1-to-1", CURVE_NONE, {}, true},
    {"fixed", CURVE_FIXED, {}, true},
    {"min/max", CURVE_MIN_MAX, {0}, true},
    {"zero/max", CURVE_ZERO_MAX, {-100}, true},
    {"> 0", CURVE_GT_ZERO, {-100}, true},
    {"< 0", CURVE_LT_ZERO, {100}, true},
    {"expo +100", CURVE_EXPO, {100, 100}, true},
    {"expo -100", CURVE_EXPO, {-100, -100}, true},
    {"expo -128/127", CURVE_EXPO, {-128, 127}, true},
    {"deadband 20 %", CURVE_DEADBAND, {-56, -56}, true},  // read as 200
    {"3 point", CURVE_3POINT, {-100, 0, 100}, true},
    {"13 points past the ends", CURVE_13POINT, {-128, -100, -80, -60, -40, -20, 0, 20, 40, 60, 80, 100, 127}, true},
    {"abs", CURVE_ABSVAL, {-128}, false},
    {"13 points smooth, zigzag", CURVE_13POINT | CURVE_SMOOTH,
     {-128, 127, -128, 127, -128, 127, -128, 127, -128, 127, -128, 127, -128}, false},
    {"damaged type", 0x7f, {127, 127, 127}, false},
};

// Channel 1's value after one mixer from source 47 at `x`, with the channel
// at `cur` so far and at `*prev` after the last pass.
s32 apply_one(Mixer m, s32 x, s32 cur, s32 *prev)
{
    // Writes both slots afresh on each call, so no result depends on the call before. The mixer is
    // passed by value, which lets callers hand in a temporary. A null prev stands for a call
    // outside the pass.
    raw[PPM1] = x;
    raw[CH1] = cur;
    MIXER_ApplyMixer(&m, raw, prev);
    return raw[CH1];
}

Mixer ppm_mixer(const NamedCurve &c, bool inverted, s8 scalar, s8 offset, u8 mux = MUX_REPLACE, u8 flags = 0)
{
    Mixer m = make({.src = static_cast<u8>(inverted ? PPM1 | INV : PPM1), .dest = 0, .mux = mux, .scalar = scalar,
                    .offset = offset, .curve = c.type, .extra_flags = flags});
    // Copies all 13 points, also for curves that use fewer, so the damaged type meets non-zero
    // bytes as well.
    std::copy(c.points.begin(), c.points.end(), m.curve.points);
    return m;
}

int sign(s64 v)
{
    return (v > 0) - (v < 0);
}

class NeverWraps : public Mixing {
protected:
    // The source's trim at the extremes of its record: -128 or 127 percent.
    static void trim_source(s8 value)
    {
        // Leaves this as the single trim. With step 10 one unit of value is 1 %, so -128 adds
        // -12800 and 127 adds 12700.
        std::memset(Model.trims, 0, sizeof(Model.trims));
        Model.trims[0] = Trim{.src = PPM1, .pos = 0, .neg = 0, .step = 10, .sw = 0, .value = {value}};
    }
};

// Tries every curve, inversion, trim, scalar and offset of the tables against the ascending
// inputs. An overflow that wrapped would either leave the range or make the output jump against
// its direction, so the comparison with the previous input catches wraps that still land in range.
TEST_F(NeverWraps, OneMixerStaysInRangeAndMovesWithItsSource)
{
    for (const NamedCurve &c : curves)
        for (bool inverted : {false, true})
            for (s8 trim : {s8(0), s8(-128), s8(127)}) {
                trim_source(trim);
                for (s8 scalar : scalars)
                    for (s8 offset : offsets) {
                        SCOPED_TRACE(testing::Message() << c.name << (inverted ? " inverted" : "") << " trim "
                                                        << int(trim) << " scalar " << int(scalar) << " offset "
                                                        << int(offset));
                        const Mixer m = ppm_mixer(c, inverted, scalar, offset, MUX_REPLACE, MIXER_TRIM);
                        // Rising source: the output rises with a positive
                        // scalar, falls with a negative one, inversion turns
                        // that round.
                        const int direction = sign(scalar) * (inverted ? -1 : 1);
                        s32 last = 0;
                        for (unsigned i = 0; i < std::size(extremes); i++) {
                            const s32 x = extremes[i];
                            const s32 out = apply_one(m, x, 0, nullptr);
                            ASSERT_GE(out, VALUE_MIN) << x;
                            ASSERT_LE(out, VALUE_MAX) << x;
                            // Equal neighbours are allowed, because truncation and saturation both
                            // create flat stretches. With scalar 0 the direction is 0 and neither
                            // check applies.
                            if (c.rising && i > 0 && direction > 0) {
                                ASSERT_GE(out, last) << "fell at " << x;
                            }
                            if (c.rising && i > 0 && direction < 0) {
                                ASSERT_LE(out, last) << "rose at " << x;
                            }
                            // Past 2^24 the product dwarfs offset and trim.
                            if (c.type == CURVE_NONE && scalar && (x >= 1 << 24 || x <= -(1 << 24))) {
                                // Even scalar 1 is enough: 16777216 × 1 / 100 is 167772, far above
                                // 32767, and an offset of -12800 cannot bring it back. The result
                                // must therefore sit at the bound given by the signs.
                                const int s = sign(x) * direction;
                                ASSERT_EQ(out, s > 0 ? VALUE_MAX : VALUE_MIN) << x;
                            }
                            last = out;
                        }
                    }
            }
}

TEST_F(NeverWraps, ScalarAndOffsetMoveTheOutputOneWay)
{
    trim_source(0);
    for (const NamedCurve &c : curves)
        for (bool inverted : {false, true})
            for (s32 x : extremes) {
                SCOPED_TRACE(testing::Message() << c.name << (inverted ? " inverted" : "") << " at " << x);
                // The curve's sign, read through the mixer at 100 %.
                const int y_sign = sign(apply_one(ppm_mixer(c, inverted, 100, 0), x, 0, nullptr));
                for (s8 offset : offsets) {
                    s32 last = 0;
                    for (unsigned i = 0; i < std::size(scalars); i++) {
                        const s32 out = apply_one(ppm_mixer(c, inverted, scalars[i], offset), x, 0, nullptr);
                        if (i > 0 && y_sign > 0) {
                            ASSERT_GE(out, last) << "scalar " << int(scalars[i]) << " offset " << int(offset);
                        }
                        if (i > 0 && y_sign < 0) {
                            ASSERT_LE(out, last) << "scalar " << int(scalars[i]) << " offset " << int(offset);
                        }
                        last = out;
                    }
                }
                for (s8 scalar : scalars) {
                    // Starting at the lowest value makes the first comparison hold in any case, so
                    // the loop needs no test for its first entry. A larger offset raises the
                    // output whatever the sign of the source.
                    s32 last = VALUE_MIN;
                    for (s8 offset : offsets) {
                        const s32 out = apply_one(ppm_mixer(c, inverted, scalar, offset), x, 0, nullptr);
                        ASSERT_GE(out, last) << "scalar " << int(scalar) << " offset " << int(offset);
                        last = out;
                    }
                }
            }
}

// Compares each combining type with what replace gives for the same mixer, so the expectations
// need no second copy of the scaling arithmetic. The channel's value so far also runs through the
// extremes, including numbers no slot would normally hold.
TEST_F(NeverWraps, CombiningNeverMovesTheWrongWay)
{
    trim_source(0);
    const NamedCurve &one_to_one = curves[0];
    auto in_range = [](s32 v) { return std::clamp(v, VALUE_MIN, VALUE_MAX); };
    for (s32 x : extremes)
        for (s8 scalar : scalars)
            for (s8 offset : {s8(-128), s8(0), s8(127)})
                for (s32 cur : extremes)
                    for (s32 prev : {VALUE_MIN, -1, 0, 1, VALUE_MAX}) {
                        SCOPED_TRACE(testing::Message() << "x " << x << " scalar " << int(scalar) << " offset "
                                                        << int(offset) << " cur " << cur << " prev " << prev);
                        // The mixer's own value, as replace stores it.
                        const s32 v = apply_one(ppm_mixer(one_to_one, false, scalar, offset), x, cur, nullptr);
                        // The earlier value may lie outside the range, and the results are those
                        // of the clamped value: with 32768 in the slot, the beep type gives 32767.
                        const s32 held = in_range(cur);
                        auto combined = [&](u8 mux) {
                            // A copy for each call, so that one combination cannot change the
                            // previous value for the next.
                            s32 p = prev;
                            const s32 out = apply_one(ppm_mixer(one_to_one, false, scalar, offset, mux), x, cur, &p);
                            // Not ASSERT, because GoogleTest's fatal checks can be used only in
                            // functions that return void.
                            EXPECT_GE(out, VALUE_MIN);
                            EXPECT_LE(out, VALUE_MAX);
                            return out;
                        };
                        const s32 added = combined(MUX_ADD);
                        // Adding a value that is not negative must not lower the channel, and one
                        // that is not positive must not raise it. For 0 both checks apply and the
                        // channel has to stay equal.
                        if (v >= 0) {
                            ASSERT_GE(added, held);
                        }
                        if (v <= 0) {
                            ASSERT_LE(added, held);
                        }
                        const s32 product = combined(MUX_MULTIPLY);
                        // Zero is allowed whatever the signs are, because small products truncate:
                        // 1 × 1 / 10000 is 0.
                        ASSERT_TRUE(sign(product) == 0 || sign(product) == sign(cur) * sign(v)) << product;
                        ASSERT_EQ(combined(MUX_MAX), std::max(held, v));
                        ASSERT_EQ(combined(MUX_MIN), std::min(held, v));
                        const s32 delayed = combined(MUX_DELAY);
                        // A delayed channel lies between its last value and its target, both
                        // included. A step larger than the distance left must land on the target
                        // and not pass it.
                        ASSERT_GE(delayed, std::min(prev, held));
                        ASSERT_LE(delayed, std::max(prev, held));
                        ASSERT_EQ(combined(MUX_BEEP), held);
                        // Type 15 is not one of the named types and acts as replace, so it has to
                        // give v again.
                        ASSERT_EQ(combined(15), v);
                    }
}

// Sweeps the limit record to its extremes and checks four things: the output stays within travel,
// it follows the channel in one direction, it stays within the value range without the travel
// step, and servo speed does not overshoot.
TEST_F(NeverWraps, LimitsStayWithinTravelAndFollowTheChannel)
{
    for (u8 scale : {u8(0), u8(1), u8(100), u8(255)})
        for (u8 scale_neg : {u8(0), u8(1), u8(255)})
            for (bool reverse : {false, true})
                for (s16 subtrim : {s16(-32768), s16(0), s16(32767)})
                    for (u8 travel : {u8(0), u8(100), u8(255)})
                        for (s8 trim : {s8(-128), s8(0), s8(127)}) {
                            SCOPED_TRACE(testing::Message() << "scale " << int(scale) << "/" << int(scale_neg)
                                                            << (reverse ? " reversed" : "") << " subtrim " << subtrim
                                                            << " travel " << int(travel) << " trim " << int(trim));
                            std::memset(Model.trims, 0, sizeof(Model.trims));
                            Model.trims[0] = Trim{.src = CH1, .pos = 0, .neg = 0, .step = 10, .sw = 0, .value = {trim}};
                            Limit limit{};
                            MIXER_SetDefaultLimit(&limit);
                            limit.servoscale = scale;
                            limit.servoscale_neg = scale_neg;
                            limit.flags = reverse ? CH_REVERSE : 0;
                            limit.subtrim = subtrim;
                            limit.min = limit.max = travel;
                            // The travel field is 8 bits wide, so 255 gives bounds of ±25500,
                            // still inside the value range. With travel 0 both bounds are 0 and
                            // the output can only be 0.
                            const s32 lo = -travel * 100, hi = travel * 100;
                            s32 last = 0, last_free = 0;
                            for (unsigned i = 0; i < std::size(extremes); i++) {
                                raw[CH1] = extremes[i];
                                const s32 out = MIXER_ApplyLimits(0, &limit, raw, nullptr, APPLY_ALL);
                                // Leaves out the travel step alone, which exposes the result of
                                // scale, reverse and subtrim. With travel applied, a wrap in those
                                // steps could be hidden by the bound.
                                const s32 free = MIXER_ApplyLimits(
                                    0, &limit, raw, nullptr, static_cast<LimitMask>(APPLY_ALL & ~APPLY_LIMITS));
                                ASSERT_GE(out, lo) << extremes[i];
                                ASSERT_LE(out, hi) << extremes[i];
                                ASSERT_GE(free, VALUE_MIN) << extremes[i];
                                ASSERT_LE(free, VALUE_MAX) << extremes[i];
                                if (i > 0) {
                                    ASSERT_TRUE(reverse ? out <= last : out >= last) << "at " << extremes[i];
                                    ASSERT_TRUE(reverse ? free <= last_free : free >= last_free)
                                        << "at " << extremes[i];
                                }
                                // Servo speed moves from the last output toward the target,
                                // never past it.
                                for (u8 speed : {u8(1), u8(60), u8(255)})
                                    for (s32 from : {lo, 0, hi}) {
                                        limit.speed = speed;
                                        s32 previous[NUM_OUT_CHANNELS] = {from};
                                        const s32 moved = MIXER_ApplyLimits(0, &limit, raw, previous, APPLY_ALL);
                                        // Back to 0 at once, so that the next input's out is again
                                        // the target without any speed limit.
                                        limit.speed = 0;
                                        ASSERT_GE(moved, std::min(from, out)) << "speed " << int(speed) << " from " << from;
                                        ASSERT_LE(moved, std::max(from, out)) << "speed " << int(speed) << " from " << from;
                                    }
                                last = out;
                                last_free = free;
                            }
                        }
}

TEST_F(NeverWraps, PassesOfExtremeInputsAndFeedbackStayInRange)
{
    Model.num_ppmin = PPMIN_PACK(PPM_IN_SOURCE, MAX_PPM_IN_CHANNELS);
    ppmSync = 1;
    trim_source(127);
    // One value for each of the 8 PPM inputs. The copy below fills ppmChannels exactly, so the two
    // counts must stay equal.
    const s32 inputs[] = {INT_MAX, INT_MIN, INT_MIN + 1, 32768, -32769, 1 << 24, -(1 << 24), 1};
    std::copy(std::begin(inputs), std::end(inputs), ppmChannels);
    // Channel 1 adds 127 % of itself to itself and climbs; channel 2
    // multiplies channel 1 by a huge input; channel 3 sums every input at
    // full scalar and offset; virtual 1 feeds channel 4 through a delay.
    std::vector<Mixer> list = {
        make({.src = CH1, .dest = 0, .mux = MUX_ADD, .scalar = 127}),
        make({.src = CH1, .dest = 1}),
        make({.src = PPM1, .dest = 1, .mux = MUX_MULTIPLY, .scalar = 127}),
    };
    for (u8 i = 0; i < MAX_PPM_IN_CHANNELS; i++)
        list.push_back(make({.src = static_cast<u8>(PPM1 + i), .dest = 2, .mux = i ? MUX_ADD : MUX_REPLACE,
                             .scalar = 127, .offset = 127, .extra_flags = MIXER_TRIM}));
    list.push_back(make({.src = PPM2 | INV, .dest = V1, .scalar = -128, .offset = -128}));
    list.push_back(make({.src = VIRT1, .dest = 3, .scalar = 127}));
    list.push_back(make({.src = PPM1, .dest = 3, .mux = MUX_DELAY, .scalar = 127, .offset = 127}));
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    std::copy(list.begin(), list.end(), Model.mixers);
    // The climb needs a start other than 0, because 127 % of 0 adds nothing. From 1 truncation
    // still lets it grow: 1 + 1 = 2, then 2 + 2 = 4, 4 + 5 = 9, 9 + 11 = 20, until it stops at
    // 32767 well within the 40 passes.
    raw[CH1] = 1;
    s32 climbing = 1;
    for (int pass = 0; pass < 40; pass++) {
        MIXER_CalcChannels();
        // Covers the output and virtual channels, which lie between these two source numbers. The
        // PPM slots after them are left out, as they hold the raw inputs of any size.
        for (unsigned s = CH1; s < PPM1; s++) {
            ASSERT_GE(raw[s], VALUE_MIN) << "source " << s << " pass " << pass;
            ASSERT_LE(raw[s], VALUE_MAX) << "source " << s << " pass " << pass;
        }
        for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
            ASSERT_GE(EMU_Channel(ch), -Model.limits[ch].min * 100) << ch;
            ASSERT_LE(EMU_Channel(ch), Model.limits[ch].max * 100) << ch;
        }
        ASSERT_GE(raw[CH1], climbing) << "channel 1 fell in pass " << pass;
        climbing = raw[CH1];
    }
    EXPECT_EQ(raw[CH1], VALUE_MAX);
    EXPECT_EQ(raw[CH1 + 1], VALUE_MAX);  // 32767 × (2^31 × 1.27) / 10000, saturated
    EXPECT_EQ(EMU_Channel(0), Model.limits[0].max * 100);
}

// ---- Limits ---------------------------------------------------------------------

struct LimitCase {
    const char *what;
    s32 raw;
    s32 prev = 0;
    // A case that clears one bit shows that the step is then skipped although its setting is still
    // in the record.
    unsigned flags = APPLY_ALL;
    u8 servoscale = 100;
    u8 servoscale_neg = 0;
    bool reverse = false;
    s16 subtrim = 0;
    bool safety_on = false;
    s16 safetyval = 0;
    u8 speed = 0;
    u8 min = 150;
    u8 max = 150;
    s32 expect = 0;
};

// The rows pin the order scale, reverse, subtrim, speed, travel. The safety value takes the
// channel's place at the start: 20 % is 2000, reversed -2000, plus 10 × 10 gives -1900. It skips
// the speed step. A pass at speed s moves (10000 × s / 60) × 5 / 100 units, with each division
// truncated: 166 × 5 / 100 = 8 for 1, and 2125 for 255. Travel comes last, so 8000 + 500 = 8500 is
// still cut to 5000.
const LimitCase limit_cases[] = {
    {.what = "plain", .raw = 5000, .expect = 5000},
    {.what = "scale", .raw = 5000, .servoscale = 50, .expect = 2500},
    {.what = "scale truncates toward zero", .raw = -333, .servoscale = 50, .expect = -166},
    {.what = "negative scale", .raw = -4000, .servoscale = 50, .servoscale_neg = 25, .expect = -1000},
    {.what = "negative scale leaves positives", .raw = 4000, .servoscale = 50, .servoscale_neg = 25, .expect = 2000},
    {.what = "reverse", .raw = 3000, .reverse = true, .expect = -3000},
    {.what = "reverse not asked for", .raw = 3000, .flags = APPLY_ALL & ~APPLY_REVERSE, .reverse = true,
     .expect = 3000},
    {.what = "reverse, then subtrim", .raw = 0, .reverse = true, .subtrim = 50, .expect = 500},
    {.what = "subtrim after reversing", .raw = 1000, .reverse = true, .subtrim = 50, .expect = -500},
    {.what = "subtrim after scaling", .raw = 2000, .servoscale = 50, .subtrim = 100, .expect = 2000},
    {.what = "safety at once whatever the speed", .raw = 8000, .prev = 8000, .servoscale = 50, .safety_on = true,
     .safetyval = -100, .speed = 1, .expect = -5000},
    {.what = "safety off", .raw = 8000, .servoscale = 50, .safetyval = -100, .expect = 4000},
    {.what = "safety not asked for", .raw = 8000, .flags = APPLY_ALL & ~APPLY_SAFETY, .safety_on = true,
     .safetyval = -100, .expect = 8000},
    {.what = "safety value is reversed and offset", .raw = 8000, .reverse = true, .subtrim = 10, .safety_on = true,
     .safetyval = 20, .expect = -1900},
    {.what = "safety value is bounded by travel", .raw = 0, .safety_on = true, .safetyval = 200, .max = 120,
     .expect = 12000},
    {.what = "speed 60: 500 a pass", .raw = 10000, .prev = -10000, .speed = 60, .expect = -9500},
    {.what = "speed 1: 8 a pass", .raw = 100, .prev = 0, .speed = 1, .expect = 8},
    {.what = "speed 255: 2125 a pass", .raw = -10000, .prev = 0, .speed = 255, .expect = -2125},
    {.what = "speed within its rate", .raw = 300, .prev = 0, .speed = 60, .expect = 300},
    {.what = "speed moves toward a subtrimmed target", .raw = 0, .prev = 0, .subtrim = 50, .speed = 1, .expect = 8},
    {.what = "speed not asked for", .raw = 10000, .prev = 0, .flags = APPLY_ALL & ~APPLY_SPEED, .speed = 1,
     .expect = 10000},
    {.what = "travel after speed", .raw = 10000, .prev = 8000, .speed = 60, .max = 50, .expect = 5000},
    {.what = "150 % lets 140 % through", .raw = 14000, .expect = 14000},
    {.what = "max 100 clamps", .raw = 14000, .max = 100, .expect = 10000},
    {.what = "min 120 clamps", .raw = -14000, .min = 120, .expect = -12000},
    {.what = "travel bounds the subtrim", .raw = 10000, .subtrim = 1000, .max = 100, .expect = 10000},
    {.what = "no travel: the value range", .raw = 30000, .flags = APPLY_ALL & ~APPLY_LIMITS, .servoscale = 200,
     .expect = 32767},
    {.what = "nothing asked for", .raw = 30000, .flags = 0, .servoscale = 10, .reverse = true, .subtrim = 100,
     .safety_on = true, .speed = 1, .max = 10, .expect = 30000},
};

void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.what;
}

class Limits : public Mixing, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, ApplyInTheirOrder)
{
    const LimitCase &c = GetParam();
    Limit limit{};
    MIXER_SetDefaultLimit(&limit);
    limit.servoscale = c.servoscale;
    limit.servoscale_neg = c.servoscale_neg;
    limit.flags = c.reverse ? CH_REVERSE : 0;
    limit.subtrim = c.subtrim;
    // The switch is assigned in all cases; its value in raw decides whether safety is on. A row
    // can therefore carry a safety value that must not show.
    limit.safetysw = INP_GEAR0;
    limit.safetyval = c.safetyval;
    limit.speed = c.speed;
    limit.min = c.min;
    limit.max = c.max;
    raw[INP_GEAR0] = c.safety_on ? 10000 : -10000;
    raw[CH1 + 4] = c.raw;
    s32 previous[NUM_OUT_CHANNELS] = {};
    // Channel 5 is used so that a previous value read from index 0 would be noticed: that slot
    // holds 0.
    previous[4] = c.prev;
    EXPECT_EQ(MIXER_ApplyLimits(4, &limit, raw, previous, static_cast<LimitMask>(c.flags)), c.expect) << c.what;
}
INSTANTIATE_TEST_SUITE_P(Steps, Limits, ::testing::ValuesIn(limit_cases));

TEST_F(Mixing, LimitsAddTheChannelsOwnTrimFirst)
{
    Model.trims[0].src = CH1 + 4;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 3;
    Limit limit{};
    MIXER_SetDefaultLimit(&limit);
    limit.servoscale = 50;
    raw[CH1 + 4] = 1000;
    // (1000 + 3 × 100) × 50 / 100 = 650. If the trim were added after the scale, the result would
    // be 800.
    EXPECT_EQ(MIXER_ApplyLimits(4, &limit, raw, nullptr, APPLY_ALL), 650);
}

TEST_F(Mixing, VirtualChannelsGetNoLimits)
{
    Model.trims[0].src = VIRT1 + 1;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 2;
    raw[VIRT1 + 1] = 20000;
    // 20000 plus a trim of 2 × 100. A travel limit of 150 % would have cut this to 15000.
    EXPECT_EQ(MIXER_GetChannel(V1 + 1, APPLY_ALL), 20200);
    // Virtual channels have no limit record, so a null one has to be accepted for them. The trim
    // is still added.
    EXPECT_EQ(MIXER_ApplyLimits(V1 + 1, nullptr, raw, Channels, APPLY_ALL), 20200);
    EXPECT_EQ(MIXER_GetChannel(26, APPLY_ALL), 0);
    EXPECT_EQ(MIXER_ApplyLimits(200, nullptr, raw, Channels, APPLY_ALL), 0);
}

TEST_F(Mixing, SafetySwitchOutOfRangeIsNeverOn)
{
    Limit limit{};
    MIXER_SetDefaultLimit(&limit);
    limit.safetyval = -100;
    raw[CH1] = 3000;
    // If a number past the sources were used as a switch, the output could become -10000. The last
    // value is the inversion bit on source 0, which must not turn "none" into "on".
    for (u8 sw : {u8(55), u8(127), u8(0xff), u8(INV)}) {
        limit.safetysw = sw;
        EXPECT_EQ(MIXER_ApplyLimits(0, &limit, raw, nullptr, APPLY_ALL), 3000) << int(sw);
    }
}

// ---- Reading sources ------------------------------------------------------------

TEST_F(Mixing, SourceValuesAndTheirSwitchTest)
{
    // The gear switch is on here, so channel 3 shows a different value for each request: 6000
    // unmodified, -9500 with safety alone, and -4750 when the 50 % scale is applied as well.
    Model.limits[2].safetysw = INP_GEAR0;
    Model.limits[2].safetyval = -95;
    Model.limits[2].servoscale = 50;  // not asked for by the switch test
    set_list({make({.src = 1, .dest = 2}), constant(3, -8900), constant(4, -9000)});
    EMU_SetStick(EMU_RIGHT_H, 8);
    EMU_SetStick(EMU_LEFT_V, 10);
    MIXER_CalcChannels();
    EXPECT_EQ(MIXER_GetSourceVal(INP_AILERON, APPLY_ALL), 6000);
    EXPECT_EQ(MIXER_GetSourceVal(INP_AILERON | INV, APPLY_ALL), -6000);
    EXPECT_EQ(MIXER_GetSourceVal(CH1 + 2, APPLY_SAFETY), -9500);
    EXPECT_EQ(MIXER_GetSourceVal(CH1 + 2, APPLY_ALL), -4750);
    EXPECT_EQ(MIXER_GetSourceVal(CH1 + 2, 0), 6000);
    // 0x100 would look like source 0, and 0xff like an inverted one, if the number were cut to a
    // byte or masked before the range test.
    for (int bad : {-1, 55, 127, 0xff, 0x100, INT_MAX})
        EXPECT_EQ(MIXER_GetSourceVal(bad, APPLY_ALL), 0) << bad;

    // This test has another threshold than a mixer's switch: a source is on when it lies above -90
    // %, so -8900 counts as on and -9000 as off. Source 0 is off with or without the inversion
    // bit.
    EXPECT_EQ(MIXER_SourceAsBoolean(0), 0);
    EXPECT_EQ(MIXER_SourceAsBoolean(INV), 0);
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_AILERON), 1);
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_AILERON | INV), 1);  // -60 %
    EXPECT_EQ(MIXER_SourceAsBoolean(INP_ELEVATOR | INV), 0);  // -100 %
    EXPECT_EQ(MIXER_SourceAsBoolean(CH1 + 2), 0);  // -95 % with safety
    EXPECT_EQ(MIXER_SourceAsBoolean(CH1 + 3), 1);  // -89 %
    EXPECT_EQ(MIXER_SourceAsBoolean(CH1 + 4), 0);  // -90 %
    EXPECT_EQ(MIXER_SourceAsBoolean((CH1 + 4) | INV), 1);
    // 0x101 differs from source 1 only above the low byte, and source 1 is on here. The expected 0
    // shows that the whole number is checked.
    for (unsigned bad : {55u, 200u, 0x101u})
        EXPECT_EQ(MIXER_SourceAsBoolean(bad), 0) << bad;
    EXPECT_EQ(MIXER_GetInputs(), raw);
}

TEST_F(Mixing, CachedInputsRefreshOnlyBeyondTheThreshold)
{
    // Inputs are numbered from 1, so the cache needs one slot more than there are inputs; slot 0
    // is not filled here.
    s32 cache[NUM_INPUTS + 1] = {};
    EMU_SetStick(EMU_RIGHT_H, 5);  // 0
    EMU_SetStick(EMU_LEFT_V, 6);  // 2000
    MIXER_CalcChannels();
    cache[INP_ELEVATOR] = 1990;
    cache[INP_THROTTLE] = raw[INP_THROTTLE];
    cache[INP_RUDDER] = raw[INP_RUDDER];
    // Makes all other inputs equal to raw, so that the elevator, 10 units off, is the single
    // difference.
    for (int n = INP_AUX4; n <= NUM_INPUTS; n++)
        cache[n] = raw[n];
    // The difference of 10 has to exceed the threshold: 10 reports no change and leaves the cache
    // as it was, while 9 copies the new value and returns 1. The same call again returns 0,
    // because the cache is now up to date.
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 10), 0);
    EXPECT_EQ(cache[INP_ELEVATOR], 1990);
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 9), 1);
    EXPECT_EQ(cache[INP_ELEVATOR], 2000);
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 9), 0);
    cache[INP_AILERON] = INT_MIN;  // far off, without overflowing the difference
    // The distance from INT_MIN to 0 is 2^31, which does not fit in an s32. It is below the
    // largest unsigned threshold, so nothing is refreshed, and above 0, so the next call
    // refreshes.
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 0xffffffffu), 0);
    EXPECT_EQ(MIXER_GetCachedInputs(cache, 0), 1);
    EXPECT_EQ(cache[INP_AILERON], 0);
    EXPECT_EQ(MIXER_GetCachedInputs(nullptr, 0), 0);
}

// ---- Sounds asked for by mixers ---------------------------------------------------

TEST_F(Mixing, BeepSoundsWhenTheChannelArrivesAndPlaysInTheMainFlow)
{
    // Channel 1 follows the aileron; the beep mixer waits for 60 %.
    set_list({make({.src = 1, .dest = 0}), constant(0, 6000, MUX_BEEP)});
    EMU_SetStick(EMU_RIGHT_H, 5);
    // Gives the channel a previous value away from 60 %, so that reaching it next counts as an
    // arrival.
    passes(2);
    EMU_SetStick(EMU_RIGHT_H, 8);  // 6000
    MIXER_CalcChannels();
    EXPECT_TRUE(HEARD_Clips().empty());  // nothing from the pass itself
    // The pass puts the sound in a queue and this call plays it. Whoever runs the pass has to call
    // this from the main flow, or nothing is heard.
    MIXER_PlayQueuedSounds();
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{MUSIC_KEY_PRESSING}));
    passes(3);  // staying there is no new arrival
    MIXER_PlayQueuedSounds();
    EXPECT_EQ(HEARD_Clips().size(), 1u);
    EXPECT_EQ(EMU_Channel(0), 6000);
}

TEST_F(Mixing, VoiceMixerPlaysTheChannelsClip)
{
    Model.voice.mixer[V1 + 1].music = 77;
    // Channel 2 arrives at the same value as the virtual channel but has clip number 0, which
    // stands for no clip, so it has to stay silent.
    Model.voice.mixer[1].music = 0;
    set_list({make({.src = 1, .dest = V1 + 1}), constant(V1 + 1, -10000, MUX_VOICE),
              make({.src = 1, .dest = 1}), constant(1, -10000, MUX_VOICE)});
    EMU_SetStick(EMU_RIGHT_H, 5);
    MIXER_CalcChannels();
    // Moves the channels from 0 to -10000, the value both voice mixers wait for. The pass before
    // it, at the centre, is what makes this an arrival.
    EMU_SetStick(EMU_RIGHT_H, 0);
    MIXER_CalcChannels();
    MIXER_PlayQueuedSounds();
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{77}));  // channel 2 has no clip
}

TEST_F(Mixing, PreviewsStaySilentAndAFullQueueDrops)
{
    Mixer beep = make({.src = 1, .dest = 0, .mux = MUX_BEEP});
    raw[1] = 5000;
    raw[CH1] = 5000;
    // A null previous value marks a call that only previews the mixer, so it must not queue a
    // sound even though the channel is at the mixer's value.
    MIXER_ApplyMixer(&beep, raw, nullptr);
    MIXER_PlayQueuedSounds();
    EXPECT_TRUE(HEARD_Clips().empty());

    for (int i = 0; i < 40; i++) {
        // Set to 0 again in each round, so that every call is a new arrival at 5000 and asks for a
        // beep. Forty requests are more than the queue takes; the extra ones are dropped.
        s32 prev = 0;
        MIXER_ApplyMixer(&beep, raw, &prev);
    }
    MIXER_PlayQueuedSounds();
    EXPECT_GE(HEARD_Clips().size(), 1u);
    EXPECT_LT(HEARD_Clips().size(), 40u);
    HEARD_Clear();
    // Playing the queue has to empty it: one more request is accepted after the overflow and gives
    // exactly one clip.
    s32 prev = 0;
    MIXER_ApplyMixer(&beep, raw, &prev);
    MIXER_PlayQueuedSounds();
    EXPECT_EQ(HEARD_Clips(), (std::vector<u16>{MUSIC_KEY_PRESSING}));
}

// ---- The mixer list ----------------------------------------------------------------

// The list as "dest:scalar" entries up to the first free slot.
std::string list_text()
{
    std::string s;
    // Stops at the first slot with source 0, so entries behind a gap do not appear. A test that
    // cares about the rest of the list has to check it separately.
    for (const Mixer &m : Model.mixers) {
        if (!m.src)
            break;
        s += std::to_string(m.dest) + ":" + std::to_string(m.scalar) + " ";
    }
    return s;
}

class MixerList : public Mixing {
protected:
    void SetUp() override
    {
        Mixing::SetUp();
        // Mixers of channels without a suitable template are removed when the list is stored, so
        // all channels get one that keeps theirs.
        for (u8 &t : Model.templates)
            t = MIXERTEMPLATE_COMPLEX;
    }
    // Uses the scalar as a label, which lets a test follow single entries through sorting and
    // replacing.
    static Mixer tagged(u8 dest, s8 tag) { return make({.src = 1, .dest = dest, .scalar = tag}); }
};

TEST_F(MixerList, TooManyMixersLeaveTheModelUnchanged)
{
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    // Fills all but four slots with mixers of channel 2. They belong to another channel than the
    // new ones and so cannot be counted as free.
    for (int i = 0; i < 100; i++)
        Model.mixers[i] = tagged(1, 1);
    // The word struct is needed because the variable Model hides the type of the same name. The
    // copy and the comparison go by bytes, so any change in the model would show.
    struct Model before;
    std::memcpy(&before, &Model, sizeof(Model));
    Mixer add[10];
    for (Mixer &m : add)
        m = tagged(0, 2);
    int result = -1;
    std::string out = capture_console([&] { result = MIXER_SetMixers(add, 10); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Need 10 free mixers, but only 4 are available\n");
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof(Model)), 0);

    // Four fit; the channel's own mixers count as free.
    EXPECT_EQ(MIXER_SetMixers(add, 4), 1);
    EXPECT_EQ(MIXER_GetMixers(0, add, 10), 4);
    // The list is now full, yet the call succeeds, because the four old mixers of channel 1 make
    // room for the four new ones. The count stays 4.
    EXPECT_EQ(MIXER_SetMixers(add, 4), 1);
    EXPECT_EQ(MIXER_GetMixers(0, add, 10), 4);
}

TEST_F(MixerList, ReplacesOneChannelCompactsAndRegroups)
{
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    Model.mixers[0] = tagged(5, 1);
    Model.mixers[1] = tagged(0, 2);
    Model.mixers[3] = tagged(5, 3);  // after a free slot
    Model.mixers[4] = tagged(2, 4);
    Model.mixers[5] = tagged(3, 5);
    Model.mixers[6] = tagged(V1, 6);
    Model.mixers[8] = tagged(3, 7);
    Model.mixers[9] = tagged(30, 8);  // no such channel
    Mixer mine[] = {tagged(3, 10), tagged(3, 11), tagged(3, 12)};
    EXPECT_EQ(MIXER_SetMixers(mine, 3), 1);
    // Entries are sorted by destination, and those of one channel keep their order: 5:1 stays
    // ahead of 5:3. Both old mixers of channel 4 are gone, also the one behind a gap, and so is
    // the one for channel 30. The three new ones take the place of the old.
    EXPECT_EQ(list_text(), "0:2 2:4 3:10 3:11 3:12 5:1 5:3 16:6 ");
    // Eight entries remain, so the slots from 8 on have to be free. list_text stops at the first
    // free slot and would miss leftovers.
    for (int i = 8; i < NUM_MIXERS; i++)
        EXPECT_EQ(Model.mixers[i].src, 0) << i;

    Mixer out[4];
    // The last argument bounds how many are copied, so the caller's array is not overrun although
    // the channel has three.
    EXPECT_EQ(MIXER_GetMixers(3, out, 2), 2);
    EXPECT_EQ(out[0].scalar, 10);
    EXPECT_EQ(out[1].scalar, 11);
    EXPECT_EQ(MIXER_GetMixers(9, out, 4), 0);
}

TEST_F(MixerList, ChannelsWithoutMixerTemplatesLoseTheirMixers)
{
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    Model.templates[2] = MIXERTEMPLATE_NONE;
    Model.templates[3] = MIXERTEMPLATE_CYC1;
    Model.templates[4] = MIXERTEMPLATE_SIMPLE;
    Model.templates[6] = MIXERTEMPLATE_CYC3;
    Model.mixers[0] = tagged(2, 1);
    Model.mixers[1] = tagged(3, 2);
    Model.mixers[2] = tagged(4, 3);
    Model.mixers[3] = tagged(6, 4);
    // Storing nothing still tidies the whole list by the templates. The simple one keeps its
    // mixer, while none and the cyclic ones, whose outputs come from the swash, lose theirs.
    EXPECT_EQ(MIXER_SetMixers(nullptr, 0), 1);
    EXPECT_EQ(list_text(), "4:3 ");
}

TEST_F(MixerList, StoredMixersGetTheirSourceAndTrimRules)
{
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    Model.templates[1] = MIXERTEMPLATE_COMPLEX;
    // Source 0 marks a free slot, so a fixed curve, which does not need its source, is stored with
    // source 1. Another curve with source 0 is dropped. The simple template on channel 1 adds the
    // trim bit, while the complex one on channel 2 keeps the flags as given.
    struct Case {
        Mixer given;
        bool kept;
        u8 src;
        u8 flags;
    } cases[] = {
        {make({.src = 0, .dest = 0, .curve = CURVE_FIXED}), true, 1, MIXER_TRIM},
        {make({.src = 0, .dest = 0, .curve = CURVE_FIXED | CURVE_SMOOTH}), true, 1, MIXER_TRIM},
        {make({.src = 0, .dest = 0, .curve = CURVE_EXPO}), false, 0, 0},
        {make({.src = 4, .dest = 0, .mux = MUX_ADD}), true, 4, MUX_ADD | MIXER_TRIM},
        {make({.src = 4, .dest = 1, .mux = MUX_ADD}), true, 4, MUX_ADD},
        {make({.src = 4, .dest = 1, .extra_flags = MIXER_TRIM}), true, 4, MIXER_TRIM},
        {make({.src = 4, .dest = 40}), false, 0, 0},
    };
    for (const Case &c : cases) {
        // Each row starts from an empty list, so slot 0 is either the given mixer or, if it was
        // dropped, free.
        std::memset(Model.mixers, 0, sizeof(Model.mixers));
        Mixer given = c.given;
        EXPECT_EQ(MIXER_SetMixers(&given, 1), 1);
        const Mixer &stored = Model.mixers[0];
        EXPECT_EQ(stored.src != 0, c.kept) << int(c.given.src) << "->" << int(c.given.dest);
        if (c.kept) {
            EXPECT_EQ(stored.src, c.src);
            EXPECT_EQ(stored.flags, c.flags);
            EXPECT_EQ(stored.dest, c.given.dest);
        }
    }
}

TEST_F(MixerList, StoredRecordsHaveCleanPadding)
{
    std::memset(Model.mixers, 0, sizeof(Model.mixers));
    Mixer given[2];
    // Fills the padding with a pattern too. Source and destination are then set to numbers that
    // are in range, because 0xA5 as a destination would get the mixer dropped.
    std::memset(given, 0xA5, sizeof(given));
    for (Mixer &m : given) {
        m.src = 1;
        m.dest = 0;
    }
    ASSERT_EQ(MIXER_SetMixers(given, 2), 1);
    Mixer expect[2];
    // Zeroes the expected records and then assigns them field by field, so their padding is 0. The
    // byte comparison therefore fails if padding is copied from the caller along with the fields.
    std::memset(expect, 0, sizeof(expect));
    for (int i = 0; i < 2; i++) {
        expect[i].curve.type = given[i].curve.type;
        std::memcpy(expect[i].curve.points, given[i].curve.points, sizeof(expect[i].curve.points));
        expect[i].src = 1;
        expect[i].dest = 0;
        expect[i].sw = given[i].sw;
        expect[i].scalar = given[i].scalar;
        expect[i].offset = given[i].offset;
        expect[i].flags = given[i].flags;
    }
    EXPECT_EQ(std::memcmp(Model.mixers, expect, sizeof(expect)), 0);
}

TEST_F(MixerList, InitMixerStartsAnExpoOnTheChannel)
{
    Mixer m;
    // Fills the record with a pattern, so a field that the call does not set keeps a value other
    // than the expected one.
    std::memset(&m, 0x5a, sizeof(m));
    m.curve.type = static_cast<CurveType>(CURVE_13POINT | CURVE_SMOOTH);
    m.flags = 0x25;
    MIXER_InitMixer(&m, 7);
    // The source is the input with the channel's number counted from 1, so channel index 7 gets
    // source 8.
    EXPECT_EQ(m.src, 8);
    EXPECT_EQ(m.dest, 7);
    EXPECT_EQ(m.scalar, 100);
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.sw, 0);
    // The smooth bit and the flags are kept from before, while type and points are reset. The
    // caller therefore has to set both before the call if the memory is new.
    EXPECT_EQ(m.curve.type, CURVE_EXPO | CURVE_SMOOTH);
    for (s8 p : m.curve.points)
        EXPECT_EQ(p, 0);
    EXPECT_EQ(m.flags, 0x25);
    m.curve.type = CURVE_3POINT;
    MIXER_InitMixer(&m, 0);
    EXPECT_EQ(m.curve.type, CURVE_EXPO);
}

// ---- Records, templates and names --------------------------------------------

TEST_F(Mixing, LimitAndTemplateAccessStaysInBounds)
{
    EXPECT_EQ(MIXER_GetLimit(0), &Model.limits[0]);
    // Limits exist for the 16 output channels only, so index 16, the first virtual channel, has
    // none. Templates exist for all 26 channels, which is why 25 is accepted below.
    EXPECT_EQ(MIXER_GetLimit(15), &Model.limits[15]);
    EXPECT_EQ(MIXER_GetLimit(16), nullptr);
    EXPECT_EQ(MIXER_GetLimit(-1), nullptr);
    Limit l = Model.limits[3];
    l.speed = 42;
    l.subtrim = -7;
    MIXER_SetLimit(3, &l);
    EXPECT_EQ(std::memcmp(&Model.limits[3], &l, sizeof(l)), 0);
    struct Model before;
    std::memcpy(&before, &Model, sizeof(Model));
    MIXER_SetLimit(16, &l);
    MIXER_SetLimit(-1, &l);
    MIXER_SetLimit(2, nullptr);
    MIXER_SetTemplate(26, MIXERTEMPLATE_COMPLEX);
    MIXER_SetTemplate(-1, MIXERTEMPLATE_COMPLEX);
    // One comparison after all five calls: a write with a bad index or a null record would change
    // some byte of the model.
    EXPECT_EQ(std::memcmp(&before, &Model, sizeof(Model)), 0);

    MIXER_SetTemplate(25, MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(MIXER_GetTemplate(25), MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(MIXER_GetTemplate(26), MIXERTEMPLATE_NONE);
    EXPECT_EQ(MIXER_GetTemplate(-5), MIXERTEMPLATE_NONE);
    EXPECT_EQ(MIXER_GetAllMixers(), Model.mixers);
    EXPECT_EQ(MIXER_GetAllTrims(), Model.trims);
}

TEST_F(Mixing, DefaultLimitLeavesTheOtherFields)
{
    Limit l;
    // The pattern shows which fields are written. Speed and safetysw keep 0x11, so a caller with a
    // new record has to clear those itself.
    std::memset(&l, 0x11, sizeof(l));
    MIXER_SetDefaultLimit(&l);
    EXPECT_EQ(l.max, 150);
    EXPECT_EQ(l.min, 150);
    EXPECT_EQ(l.servoscale, 100);
    EXPECT_EQ(l.servoscale_neg, 0);
    EXPECT_EQ(l.displayscale, 100);
    EXPECT_STREQ(l.displayformat, "%3d%%");
    EXPECT_EQ(l.speed, 0x11);
    EXPECT_EQ(l.safetysw, 0x11);
}

TEST_F(Mixing, TemplateAndSwashNames)
{
    const char *templates[] = {"None", "Simple", "Expo&DR", "Complex", "Cyclic1", "Cyclic2", "Cyclic3", "Unknown"};
    // Each list ends with the number just past the last type, so the fallback is tested directly
    // behind the valid range as well as far out.
    for (unsigned t = 0; t < std::size(templates); t++)
        EXPECT_STREQ(MIXER_TemplateName(static_cast<TemplateType>(t)), templates[t]);
    EXPECT_STREQ(MIXER_TemplateName(static_cast<TemplateType>(200)), "Unknown");
    const char *swash[] = {"None", "120", "120X", "140", "90", ""};
    for (unsigned t = 0; t < std::size(swash); t++)
        EXPECT_STREQ(MIXER_SwashType(static_cast<SwashType>(t)), swash[t]);
    EXPECT_STREQ(MIXER_SwashType(static_cast<SwashType>(0xffffffff)), "");
}

TEST_F(Mixing, DisplayScaleAndFormat)
{
    // Scale and format are judged separately: channel 2 keeps its scale of 10 although its format
    // is replaced by the default. A scale of 0 on channel 4 is replaced by 100.
    Model.limits[1].displayscale = 10;
    strcpy(Model.limits[1].displayformat, "%d.%d");  // two values: not this formatter's
    Model.limits[2].displayscale = -50;
    strcpy(Model.limits[2].displayformat, "%04d us");
    Model.limits[3].displayscale = 0;
    strcpy(Model.limits[3].displayformat, "%s");
    // Leaves no terminating zero in the field, so the check has to stop at the end of the field
    // and reject the text.
    std::memset(Model.limits[4].displayformat, 'x', sizeof(Model.limits[4].displayformat));
    strcpy(Model.limits[5].displayformat, "%ld");
    strcpy(Model.limits[6].displayformat, "ch%");
    strcpy(Model.limits[7].displayformat, "%X%%");
    strcpy(Model.limits[8].displayformat, "%999d");  // wider than any text buffer
    strcpy(Model.limits[9].displayformat, "%99d");

    struct Case {
        unsigned ch;
        s16 scale;
        const char *format;
    } cases[] = {
        {0, 100, "%3d%%"}, {1, 10, "%3d%%"}, {2, -50, "%04d us"}, {3, 100, "%3d%%"}, {4, 100, "%3d%%"},
        {5, 100, "%3d%%"}, {6, 100, "ch%"}, {7, 100, "%X%%"}, {8, 100, "%3d%%"}, {9, 100, "%99d"},
        {16, 100, "%3d%%"}, {25, 100, "%3d%%"},
        {1000, 100, "%3d%%"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MIXER_GetChannelDisplayScale(c.ch), c.scale) << c.ch;
        EXPECT_STREQ(MIXER_GetChannelDisplayFormat(c.ch), c.format) << c.ch;
    }
    // Compares pointers: an accepted format is the model's own text and not a copy.
    EXPECT_EQ(MIXER_GetChannelDisplayFormat(2), Model.limits[2].displayformat);
    // The default has to be writable, since callers get a plain char pointer, and it has to be
    // renewed on each call so that the change does not reach the next caller.
    MIXER_GetChannelDisplayFormat(16)[0] = 'Z';  // a caller scribbling on the default
    EXPECT_STREQ(MIXER_GetChannelDisplayFormat(17), "%3d%%");
}

// ---- The real tick ---------------------------------------------------------------

TEST_F(Mixing, TickRunsThePassEveryFiveMillisecondsAndChannelsFollowTheSticks)
{
    // Channel 1 chases full aileron through a 100 % delay: 10 units a pass.
    // Channel 2 follows the elevator.
    set_list({make({.src = INP_AILERON, .dest = 0}), constant(0, 10000, MUX_DELAY),
              make({.src = INP_ELEVATOR, .dest = 1})});
    EMU_SetStick(EMU_RIGHT_H, 10);
    EMU_SetStick(EMU_LEFT_V, 5);
    // The order matters: the clock is started, its first 100 ms pass, and only then is the
    // callback set to a period of 5 ms. From there the counts of passes are exact.
    CLOCK_Init();
    run_ms(100);  // the tick starts 100 ms after the clock
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    EXPECT_EQ(EMU_Channel(0), 0);
    run_ms(500);
    // 500 ms hold 100 passes of 10 units each, which makes 1000.
    EXPECT_EQ(EMU_Channel(0), 1000);
    EXPECT_EQ(EMU_Channel(1), 0);
    EMU_SetStick(EMU_LEFT_V, 9);  // halfway through the second
    // 4 ms after the last pass the output still has the old stick position; the pass at 5 ms takes
    // the new one, (9 - 5) × 2000 = 8000.
    run_ms(4);
    EXPECT_EQ(EMU_Channel(1), 0);
    run_ms(1);
    EXPECT_EQ(EMU_Channel(1), 8000);
    // 4 + 1 + 495 completes the second half second, so channel 1 has made another 100 steps.
    run_ms(495);
    EXPECT_EQ(EMU_Channel(0), 2000);  // 200 passes in one second
    EXPECT_EQ(EMU_Channel(1), 8000);
}

}  // namespace
