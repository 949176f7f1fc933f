// Standard mixer mode: the function layout, its switches, the layout check
// and the channel order that follows the protocol.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "harness.h"
#include "inputs.h"
#include "mixer.h"
#include "std_mixer.h"

namespace {

// Builds small mixer lists in the global Model, runs the standard-mixer functions on them and
// reads the outcome back channel by channel. A test writes rows, templates and limits, fills the
// switch table in mapped_std_channels, then calls save_switch or one of the STDMIXER functions.
// The scalars in the rows act as labels: the list read back shows which mixer was kept, copied,
// dropped or moved. Model and mapped_std_channels are shared by all helpers, so the order is load,
// map or set switches, act, then compare.
constexpr u8 INV = SRC_INVERTED;
// Channel indices start at 0 and the virtual channels follow the sixteen outputs, so virtual
// channel n has index 15 + n: channel 10 is 25.
constexpr u8 VIRT1 = 16, VIRT2 = 17, VIRT3 = 18, VIRT10 = 25;
constexpr u8 CH(int n) { return static_cast<u8>(n - 1); }  // output channel n
// The source number of output channel n, as used in a timer's src or as a switch, not its index:
// CH_SRC(3) is 23 while CH(3) is 2. From a 0-based channel index it therefore takes index + 1.
constexpr u8 CH_SRC(int n) { return static_cast<u8>(20 + n); }

// The mixer fields that the tests vary, in the order the tables spell them.
struct MixerRow {
    u8 dest;
    u8 src;
    u8 sw;
    s8 scalar;
    // A row written with four values replaces; rows that add must name MUX_ADD, which matters
    // where a function counts or reads the replacing mixers alone.
    u8 flags = MUX_REPLACE;
};

// A helicopter in standard layout under an EATRG protocol: elevator and
// aileron servos on channels 1 and 2, throttle on 3, rudder 4, gyro 5, the
// third swash servo on 6; dual rates on virtual channels 1 and 2, pitch on 3.
const MixerRow kHeli[] = {
    {CH(3), INP_THROTTLE, 0, 100},         {CH(3), INP_THROTTLE, INP_FMOD1, 90},
    {CH(3), INP_THROTTLE, INP_FMOD2, 80},  {CH(4), INP_RUDDER, 0, 100},
    {CH(4), INP_RUDDER, INP_FMOD1, 75},    {CH(4), INP_RUDDER, INP_FMOD2, 50},
    {CH(5), INP_AUX4, 0, 30},              {CH(5), INP_AUX4, INP_MIX1, 40},
    {CH(5), INP_AUX4, INP_MIX2, 50},       {VIRT1, INP_AILERON, 0, 100},
    {VIRT1, INP_AILERON, INP_MIX1, 75},    {VIRT1, INP_AILERON, INP_MIX2, 50},
    {VIRT2, INP_ELEVATOR, 0, 100},         {VIRT2, INP_ELEVATOR, INP_MIX1, 75},
    {VIRT2, INP_ELEVATOR, INP_MIX2, 50},   {VIRT3, INP_THROTTLE, 0, 100},
    {VIRT3, INP_THROTTLE, INP_FMOD1, 90},  {VIRT3, INP_THROTTLE, INP_FMOD2, 80},
    {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60},
};

// Starts from a zeroed Mixer, so whatever the row does not name, such as the curve points, is 0.
// Each mixer gets an expo curve, whatever template its channel has.
Mixer make_mixer(const MixerRow &r)
{
    Mixer m{};
    m.curve.type = CURVE_EXPO;
    m.src = r.src;
    m.dest = r.dest;
    m.sw = r.sw;
    m.scalar = r.scalar;
    m.flags = r.flags;
    return m;
}

// The rows as the model's list, in the given order.
void set_mixers(const std::vector<MixerRow> &rows)
{
    // The whole list is cleared first, because a shorter list written over a longer one would
    // leave old rows behind it, and used_slots would count them.
    for (Mixer &m : Model.mixers)
        m = Mixer{};
    // Rows go in by index with no length check, so a caller passes at most as many as the model's
    // list holds.
    for (std::size_t i = 0; i < rows.size(); i++)
        Model.mixers[i] = make_mixer(rows[i]);
}

// Fills the model but not mapped_std_channels; a test that needs the mapping calls STDMIXER_Preset
// or sets the fields itself. The default protocol has the EATRG order that kHeli is laid out for.
void load_heli(Protocols protocol = PROTOCOL_ZOZE)
{
    Model.protocol = protocol;
    Model.mixer_mode = MIXER_STANDARD;
    // In channel order 1 to 6. CYC2 belongs to the elevator and CYC1 to the aileron, so under
    // EATRG they stand as CYC2, CYC1.
    const u8 templates[] = {MIXERTEMPLATE_CYC2, MIXERTEMPLATE_CYC1,    MIXERTEMPLATE_COMPLEX,
                            MIXERTEMPLATE_EXPO_DR, MIXERTEMPLATE_COMPLEX, MIXERTEMPLATE_CYC3};
    // Templates of channels not written here keep their values, so one set for virtual channel 10
    // by an earlier case outlives this call.
    for (int ch = 0; ch < 6; ch++)
        Model.templates[ch] = templates[ch];
    Model.templates[VIRT1] = MIXERTEMPLATE_EXPO_DR;
    Model.templates[VIRT2] = MIXERTEMPLATE_EXPO_DR;
    Model.templates[VIRT3] = MIXERTEMPLATE_COMPLEX;
    set_mixers({std::begin(kHeli), std::end(kHeli)});
}

// Returns copies in list order, cut to the number MIXER_GetMixers reports; an empty vector means
// the channel has no mixers. Changing a copy changes the model once it is handed to
// MIXER_SetMixers.
std::vector<Mixer> mixers_of(int ch)
{
    std::vector<Mixer> out(NUM_MIXERS);
    out.resize(static_cast<std::size_t>(MIXER_GetMixers(ch, out.data(), NUM_MIXERS)));
    return out;
}

// Widens each switch to int, so expected lists can hold INV | INP_GEAR0 as it is. The order counts
// as well as the values.
std::vector<int> switches_of(int ch)
{
    std::vector<int> out;
    for (const Mixer &m : mixers_of(ch))
        out.push_back(m.sw);
    return out;
}

// With distinct scalars the list tells where each mixer came from: 10, 20, 30 cut to two positions
// gives 10, 20, and 10, 20 widened to three gives 10, 20, 20.
std::vector<int> scalars_of(int ch)
{
    std::vector<int> out;
    for (const Mixer &m : mixers_of(ch))
        out.push_back(m.scalar);
    return out;
}

// Stops at the first entry without a source, so a gap inside the list lowers the count just as a
// lost mixer does.
int used_slots()
{
    int n = 0;
    while (n < NUM_MIXERS && Model.mixers[n].src)
        n++;
    return n;
}

class StdMixer : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
    }
};

// The one mixer starts on INP_GEAR1, so the 0 expected in front shows that its own switch is
// replaced. That unconditional mixer serves position 0, and its two copies take over at INP_FMOD1
// and INP_FMOD2.
TEST_F(StdMixer, ThreePositionFlyModeOnOneThrottleMixerGivesThreeMixers)
{
    Model.templates[CH(3)] = MIXERTEMPLATE_COMPLEX;
    set_mixers({{CH(3), INP_THROTTLE, INP_GEAR1, 70}});
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_FMOD1;  // any position names the switch

    // The last argument is the hold switch, which matters for the pitch channel below; 0 names
    // none.
    save_switch(CH(3), SWITCHFUNC_FLYMODE, 0);

    EXPECT_EQ(switches_of(CH(3)), (std::vector<int>{0, INP_FMOD1, INP_FMOD2}));
    EXPECT_EQ(scalars_of(CH(3)), (std::vector<int>{70, 70, 70}));
    for (const Mixer &m : mixers_of(CH(3)))
        EXPECT_EQ(m.src, INP_THROTTLE);
}

// One mixer per position, copies of the one before for new positions,
// mixers beyond the positions dropped; a source that is no switch (or one
// position only) leaves one unconditional mixer.
TEST_F(StdMixer, ChannelKeepsOneMixerPerSwitchPosition)
{
    struct Case {
        const char *what;
        u8 sw;
        int mixers;  // given, scalars 10, 20, 30...
        // A bit mask by source number: 1u << INP_FMOD2 hides that one position and turns the
        // three-position switch into a two-position one.
        u32 ignore_src;
        std::vector<int> switches;
        std::vector<int> scalars;
    };
    // Any position may name the switch, so INP_MIX0 and INP_MIX2 both give {0, INP_MIX1,
    // INP_MIX2}. An inverted position is not taken as a switch and ends like a stick, with the
    // first mixer alone and unconditional.
    const Case cases[] = {
        {"two positions, one mixer", INP_GEAR0, 1, 0, {0, INP_GEAR1}, {10, 10}},
        {"two positions, three mixers", INP_GEAR1, 3, 0, {0, INP_GEAR1}, {10, 20}},
        {"three positions, two mixers", INP_MIX0, 2, 0, {0, INP_MIX1, INP_MIX2}, {10, 20, 20}},
        {"three positions, three mixers", INP_MIX2, 3, 0, {0, INP_MIX1, INP_MIX2}, {10, 20, 30}},
        {"last position absent", INP_FMOD0, 1, 1u << INP_FMOD2, {0, INP_FMOD1}, {10, 10}},
        {"no switch", 0, 3, 0, {0}, {10}},
        {"a stick", INP_AILERON, 2, 0, {0}, {10}},
        {"an inverted position", INV | INP_MIX1, 3, 0, {0}, {10}},
        {"a channel", CH_SRC(3), 2, 0, {0}, {10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written for every case, since a mask left from the absent-position case would otherwise
        // stay in force for the ones after it.
        Transmitter.ignore_src = c.ignore_src;
        Model.templates[CH(4)] = MIXERTEMPLATE_EXPO_DR;
        std::vector<MixerRow> rows;
        // Later rows sit on INP_RUD_DR1, which no case expects back, so a switch left unwritten
        // shows up as a mismatch.
        for (int i = 0; i < c.mixers; i++)
            rows.push_back({CH(4), INP_RUDDER, static_cast<u8>(i ? INP_RUD_DR1 : 0), static_cast<s8>(10 * (i + 1))});
        set_mixers(rows);
        mapped_std_channels.switches[SWITCHFUNC_DREXP_RUD] = c.sw;

        save_switch(CH(4), SWITCHFUNC_DREXP_RUD, 0);

        EXPECT_EQ(switches_of(CH(4)), c.switches);
        EXPECT_EQ(scalars_of(CH(4)), c.scalars);
    }
}

// With no mixer on the channel there is nothing to copy, so none is made up. The count of 1 also
// shows that the aileron row on channel 2 is neither lost nor doubled.
TEST_F(StdMixer, ChannelWithoutMixersStaysEmpty)
{
    set_mixers({{CH(2), INP_AILERON, 0, 100}});
    Model.templates[CH(2)] = MIXERTEMPLATE_SIMPLE;
    save_switch(CH(4), SWITCHFUNC_FLYMODE, INP_GEAR0);
    EXPECT_TRUE(mixers_of(CH(4)).empty());
    EXPECT_EQ(used_slots(), 1);
}

// The pitch channel's last mixer holds the pitch while the hold switch is
// away from position 0; it stays last whatever the fly-mode switch does.
TEST_F(StdMixer, PitchKeepsHoldMixerLast)
{
    struct Case {
        const char *what;
        std::vector<MixerRow> pitch;
        u8 flymode;
        u8 hold;
        std::vector<int> switches;
        std::vector<int> scalars;
    };
    // Scalar 60 marks the hold mixer. Of four mixers the last counts as hold even on a plain
    // INP_GEAR1; with fewer, an inverted switch on the last one marks it, so {0, INP_GEAR1} has no
    // hold mixer and gets none. Going from two positions to three, 10, 20, 60 becomes 10, 20, 20,
    // 60: the copy is taken from the last fly-mode mixer.
    const Case cases[] = {
        {"four mixers, hold on another switch",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_FMOD1, 20},
          {VIRT3, INP_THROTTLE, INP_FMOD2, 30}, {VIRT3, INP_THROTTLE, INP_GEAR1, 60}},
         INP_FMOD0, INP_GEAR0, {0, INP_FMOD1, INP_FMOD2, INV | INP_GEAR0}, {10, 20, 30, 60}},
        {"hold switch changed",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_FMOD1, 20},
          {VIRT3, INP_THROTTLE, INP_FMOD2, 30}, {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60}},
         INP_FMOD0, INP_MIX0, {0, INP_FMOD1, INP_FMOD2, INV | INP_MIX0}, {10, 20, 30, 60}},
        {"two positions to three: the new position copies, not the hold mixer",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_GEAR1, 20},
          {VIRT3, INP_THROTTLE, INV | INP_RUD_DR0, 60}},
         INP_FMOD0, INP_RUD_DR0, {0, INP_FMOD1, INP_FMOD2, INV | INP_RUD_DR0}, {10, 20, 20, 60}},
        {"three positions to two",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_FMOD1, 20},
          {VIRT3, INP_THROTTLE, INP_FMOD2, 30}, {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60}},
         INP_AIL_DR0, INP_GEAR0, {0, INP_AIL_DR1, INV | INP_GEAR0}, {10, 20, 60}},
        {"no fly-mode switch",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_FMOD1, 20},
          {VIRT3, INP_THROTTLE, INP_FMOD2, 30}, {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60}},
         0, INP_GEAR0, {0, INV | INP_GEAR0}, {10, 60}},
        {"hold alone after the first mixer",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60}},
         INP_FMOD0, INP_GEAR0, {0, INP_FMOD1, INP_FMOD2, INV | INP_GEAR0}, {10, 10, 10, 60}},
        {"three fly-mode mixers and no hold mixer",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_FMOD1, 20},
          {VIRT3, INP_THROTTLE, INP_FMOD2, 30}},
         INP_FMOD0, INP_GEAR0, {0, INP_FMOD1, INP_FMOD2}, {10, 20, 30}},
        {"two fly-mode mixers and no hold mixer",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_GEAR1, 20}},
         INP_GEAR0, INP_AIL_DR0, {0, INP_GEAR1}, {10, 20}},
        {"no hold switch: the hold mixer keeps its own",
         {{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INP_FMOD1, 20},
          {VIRT3, INP_THROTTLE, INP_FMOD2, 30}, {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60}},
         INP_FMOD0, 0, {0, INP_FMOD1, INP_FMOD2, INV | INP_GEAR0}, {10, 20, 30, 60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Model.templates[VIRT3] = MIXERTEMPLATE_COMPLEX;
        set_mixers(c.pitch);
        mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = c.flymode;

        // The hold switch is passed plain and stored inverted: INP_GEAR0 becomes INV | INP_GEAR0.
        // With 0 the hold mixer keeps the switch it had.
        save_switch(VIRT3, SWITCHFUNC_FLYMODE, c.hold);

        EXPECT_EQ(switches_of(VIRT3), c.switches);
        EXPECT_EQ(scalars_of(VIRT3), c.scalars);
    }
}

// Each function gets a different switch, so a value written to the wrong channel shows. The fly
// mode goes to two channels, throttle and pitch.
TEST_F(StdMixer, SaveSwitchesRewritesEveryFunction)
{
    load_heli();
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_GEAR0;
    mapped_std_channels.switches[SWITCHFUNC_HOLD] = INP_RUD_DR0;
    mapped_std_channels.switches[SWITCHFUNC_GYROSENSE] = INP_AIL_DR0;
    // Named by a later position, as is the elevator's switch below; the mixers still begin with an
    // unconditional one for position 0.
    mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_ELE_DR1;
    mapped_std_channels.switches[SWITCHFUNC_DREXP_ELE] = INP_FMOD1;
    mapped_std_channels.switches[SWITCHFUNC_DREXP_RUD] = INP_MIX0;

    STDMIXER_SaveSwitches();

    EXPECT_EQ(switches_of(CH(3)), (std::vector<int>{0, INP_GEAR1}));
    EXPECT_EQ(switches_of(CH(4)), (std::vector<int>{0, INP_MIX1, INP_MIX2}));
    EXPECT_EQ(switches_of(CH(5)), (std::vector<int>{0, INP_AIL_DR1}));
    EXPECT_EQ(switches_of(VIRT1), (std::vector<int>{0, INP_ELE_DR1}));
    EXPECT_EQ(switches_of(VIRT2), (std::vector<int>{0, INP_FMOD1, INP_FMOD2}));
    // Pitch had 100, 90, 80 and the hold mixer's 60. The two-position INP_GEAR0 drops the 80, and
    // the hold mixer moves up behind the 90 with its switch changed from INP_GEAR0 to INP_RUD_DR0.
    EXPECT_EQ(switches_of(VIRT3), (std::vector<int>{0, INP_GEAR1, INV | INP_RUD_DR0}));
    EXPECT_EQ(scalars_of(VIRT3), (std::vector<int>{100, 90, 60}));
}

TEST_F(StdMixer, InitSwitchesReadsAssignmentsBack)
{
    load_heli();
    std::vector<MixerRow> rows{std::begin(kHeli), std::end(kHeli)};
    // Gyro on channel 7 as well: the first one found counts.
    rows.push_back({CH(7), INP_AUX5, 0, 30});
    rows.push_back({CH(7), INP_AUX5, INP_RUD_DR1, 30});
    // Switches named by a later position, and a non-replace mixer that is
    // no function's.
    rows[1].sw = INP_FMOD2;  // throttle: not where the fly mode is read
    // Indices 4 and 16 count in kHeli's order: the rudder's and the pitch's second mixers. These
    // edits must come before the insert below, which moves the rows from index 9 on by one.
    rows[4].sw = INP_RUD_DR1;
    rows[16].sw = INP_FMOD2;
    // Stands ahead of the aileron's own mixers, so taking the first switched mixer without looking
    // at its flags would give INP_GEAR1 in place of INP_MIX1.
    rows.insert(rows.begin() + 9, {VIRT1, INP_AILERON, INP_GEAR1, 10, MUX_ADD});
    Model.templates[CH(7)] = MIXERTEMPLATE_COMPLEX;
    set_mixers(rows);
    // The hold switch comes from the throttle's safety switch with the inversion taken off, not
    // from the pitch's hold mixer, which would give INP_GEAR0.
    Model.limits[CH(3)].safetysw = INV | INP_AIL_DR1;
    mapped_std_channels.throttle = CH(3);

    STDMIXER_InitSwitches();

    // Indexed by function number. Fly mode comes from pitch, hold from the safety switch, and the
    // gyro's INP_MIX1 from channel 5, although channel 7 names INP_RUD_DR1.
    const u8 want[SWITCHFUNC_LAST] = {INP_FMOD2, INP_AIL_DR1, INP_MIX1, INP_MIX1, INP_MIX1, INP_RUD_DR1};
    for (int f = 0; f < SWITCHFUNC_LAST; f++)
        EXPECT_EQ(mapped_std_channels.switches[f], want[f]) << "function " << f;
}

// Values set beforehand must survive when the model has no answer. The hold mixer's INP_GEAR0 is
// taken neither as the fly mode nor as the hold switch.
TEST_F(StdMixer, InitSwitchesKeepsWhatTheMixersDoNotTell)
{
    Model.templates[VIRT3] = MIXERTEMPLATE_COMPLEX;
    // Only the first mixer and the hold mixer on pitch, no safety switch
    // (an inverted "none" is none).
    set_mixers({{VIRT3, INP_THROTTLE, 0, 10}, {VIRT3, INP_THROTTLE, INV | INP_GEAR0, 60}});
    Model.limits[CH(3)].safetysw = INV;
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_MIX0;
    mapped_std_channels.switches[SWITCHFUNC_HOLD] = INP_RUD_DR0;

    STDMIXER_InitSwitches();

    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_FLYMODE], INP_MIX0);
    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_HOLD], INP_RUD_DR0);
}

// The table keeps the position as the model named it, INP_MIX2, while the hold mixer gets the
// switch's first position inverted, INV | INP_MIX0, in place of kHeli's INP_GEAR0.
TEST_F(StdMixer, PresetMakesSafetySwitchTheHoldSwitch)
{
    load_heli();
    Model.limits[CH(3)].safetysw = INP_MIX2;

    STDMIXER_Preset();

    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_HOLD], INP_MIX2);
    EXPECT_EQ(switches_of(VIRT3), (std::vector<int>{0, INP_FMOD1, INP_FMOD2, INV | INP_MIX0}));
    EXPECT_EQ(mapped_std_channels.throttle, CH(3));
    EXPECT_EQ(mapped_std_channels.pitch, VIRT3);
    EXPECT_EQ(mapped_std_channels.aile, VIRT1);
    EXPECT_EQ(mapped_std_channels.elev, VIRT2);
}

// The lone throttle mixer on INP_GEAR1 is the probe: the standard rewrite would make its switch 0
// and could add copies.
TEST_F(StdMixer, PresetDoesNothingInAdvancedMode)
{
    load_heli();
    Model.mixer_mode = MIXER_ADVANCED;
    set_mixers({{CH(3), INP_THROTTLE, INP_GEAR1, 70}});
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_MIX1;

    STDMIXER_Preset();

    EXPECT_EQ(switches_of(CH(3)), (std::vector<int>{INP_GEAR1}));
    EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_FLYMODE], INP_MIX1);
}

TEST_F(StdMixer, ValidationAcceptsOnlyTheLayout)
{
    struct Case {
        const char *what;
        // Runs after the preset, so each case breaks one thing in a layout that was valid just
        // before.
        std::function<void()> change;
        unsigned fits;
    };
    const Case cases[] = {
        {"as the preset left it", [] {}, 1},
        {"a mixer on virtual channel 10",
         [] {
             Model.templates[VIRT10] = MIXERTEMPLATE_COMPLEX;
             // MUX_ADD does not excuse it: a mixer on this channel breaks the layout whatever its
             // flags.
             Mixer m = make_mixer({VIRT10, INP_AUX5, 0, 100, MUX_ADD});
             MIXER_SetMixers(&m, 1);
         },
         0},
        {"two throttle mixers",
         [] {
             auto thr = mixers_of(CH(3));
             MIXER_SetMixers(thr.data(), 2);
         },
         0},
        {"a fourth throttle mixer that only adds",
         [] {
             // Three replacing mixers remain, one per fly-mode position; the adding one does not
             // count against the layout.
             auto thr = mixers_of(CH(3));
             thr.push_back(make_mixer({CH(3), INP_AUX4, 0, 10, MUX_ADD}));
             MIXER_SetMixers(thr.data(), static_cast<int>(thr.size()));
         },
         1},
        {"a tenth dual-rate mixer",
         [] {
             // Rudder, aileron and elevator have three mixers each, nine together. This row takes
             // the default MUX_REPLACE and so makes ten.
             auto ail = mixers_of(VIRT1);
             ail.push_back(make_mixer({VIRT1, INP_AILERON, INP_GEAR1, 10}));
             MIXER_SetMixers(ail.data(), static_cast<int>(ail.size()));
         },
         0},
        {"two pitch mixers",
         [] {
             auto pitch = mixers_of(VIRT3);
             MIXER_SetMixers(pitch.data(), 2);
         },
         0},
        {"two cyclic channels", [] { Model.templates[CH(6)] = MIXERTEMPLATE_COMPLEX; }, 0},
        {"no gyro",
         [] {
             // kHeli has no mixers on channel 7 either, so taking channel 5 away leaves no gyro
             // channel.
             MIXER_SetTemplate(CH(5), MIXERTEMPLATE_NONE);
             MIXER_SetMixers(nullptr, 0);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh layout, as the changes act on the global model and would
        // add up.
        load_heli();
        STDMIXER_Preset();
        c.change();
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), c.fits);
    }
}

// First the protocol changes while the mixers stay on channel 3, which does not fit; after the
// move they do. The stale mapping set last must not matter, since the check takes the throttle's
// place from the protocol.
TEST_F(StdMixer, ValidationLooksForThrottleWhereTheProtocolHasIt)
{
    load_heli();
    STDMIXER_Preset();
    Model.protocol = PROTOCOL_DSM2;  // TAERG: the throttle belongs on channel 1
    EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 0u);
    STDMIXER_SetChannelOrderByProtocol();
    mapped_std_channels.throttle = CH(3);  // as left by another model
    EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1u);
}

// Throttle mixers, safety switch, templates and timers follow the
// protocol's channel order through a run of protocol changes.
TEST_F(StdMixer, ProtocolChangeMovesThrottleAndSwash)
{
    struct Step {
        Protocols protocol;
        u8 throttle, aile, elev;  // output channels
    };
    // The steps build on each other: each starts from the layout the one before left. FLYSKY to
    // ZOZE keeps the throttle and swaps aileron and elevator; the last step, a number past the
    // protocol list, changes no channel and must leave everything in place.
    const Step steps[] = {
        {PROTOCOL_DSM2, CH(1), CH(2), CH(3)},    // TAERG
        {PROTOCOL_FLYSKY, CH(3), CH(1), CH(2)},  // AETRG
        {PROTOCOL_ZOZE, CH(3), CH(2), CH(1)},    // EATRG
        {PROTOCOL_KN, CH(1), CH(2), CH(3)},      // TAERG
        {PROTOCOL_PPM, CH(3), CH(2), CH(1)},     // no map: EATRG
        {static_cast<Protocols>(PROTOCOL_COUNT + 5), CH(3), CH(2), CH(1)},
    };
    load_heli(PROTOCOL_ZOZE);
    Model.limits[CH(3)].safetysw = INP_GEAR1;
    Model.limits[CH(3)].safetyval = -100;
    // One timer for each outcome: timer 0 runs on the throttle output and follows it, timer 1 runs
    // on the throttle's safety switch and ends up on the throttle output as well, and timer 2 has
    // no source and keeps none.
    Model.timer[0].src = CH_SRC(3);
    Model.timer[1].src = INV | INP_GEAR1;
    Model.timer[2].src = 0;
    STDMIXER_Preset();
    const std::vector<int> throttle_scalars = scalars_of(CH(3));

    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "protocol " << s.protocol);
        Model.protocol = s.protocol;

        STDMIXER_SetChannelOrderByProtocol();

        const MappedSimpleChannels &c = mapped_std_channels;
        EXPECT_EQ(c.throttle, s.throttle);
        // The actual_ fields are the servo outputs, which move with the protocol; aile and elev
        // are the virtual rate channels and stay where they are.
        EXPECT_EQ(c.actual_aile, s.aile);
        EXPECT_EQ(c.actual_elev, s.elev);
        EXPECT_EQ(c.aile, VIRT1);
        EXPECT_EQ(c.elev, VIRT2);
        EXPECT_EQ(scalars_of(s.throttle), throttle_scalars);
        EXPECT_EQ(switches_of(s.throttle), (std::vector<int>{0, INP_FMOD1, INP_FMOD2}));
        // The first step turns the old throttle channel 3 into the elevator servo, so mixers left
        // behind there would show here.
        EXPECT_TRUE(mixers_of(s.aile).empty());
        EXPECT_TRUE(mixers_of(s.elev).empty());
        EXPECT_EQ(Model.templates[s.throttle], MIXERTEMPLATE_COMPLEX);
        EXPECT_EQ(Model.templates[s.aile], MIXERTEMPLATE_CYC1);
        EXPECT_EQ(Model.templates[s.elev], MIXERTEMPLATE_CYC2);
        EXPECT_EQ(Model.limits[s.throttle].safetysw, INP_GEAR1);
        EXPECT_EQ(Model.limits[s.throttle].safetyval, -100);
        // The safety switch has to move, not be copied: a channel that was the throttle before
        // must have none now.
        EXPECT_EQ(Model.limits[s.aile].safetysw, 0);
        EXPECT_EQ(Model.limits[s.elev].safetysw, 0);
        EXPECT_EQ(Model.timer[0].src, CH_SRC(s.throttle + 1));
        EXPECT_EQ(Model.timer[1].src, CH_SRC(s.throttle + 1));
        EXPECT_EQ(Model.timer[2].src, 0);
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1u);
    }
}

// Besides the layout the list holds a row that must go and one that must stay. Channel 9 also
// reads INP_THROTTLE, yet its 40 stays put while 100, 90, 80 go to channel 1.
TEST_F(StdMixer, ProtocolChangeFreesVirtualChannel10AndKeepsTheList)
{
    load_heli(PROTOCOL_ZOZE);
    Model.templates[VIRT10] = MIXERTEMPLATE_COMPLEX;
    Model.templates[CH(9)] = MIXERTEMPLATE_COMPLEX;
    std::vector<MixerRow> rows{std::begin(kHeli), std::end(kHeli)};
    // Out of channel order as a file may have it: virtual channel 10 first.
    rows.insert(rows.begin(), {VIRT10, INP_AUX4, 0, 100});
    rows.push_back({CH(9), INP_THROTTLE, 0, 40});  // not a throttle of the layout
    set_mixers(rows);
    Model.protocol = PROTOCOL_DSM2;

    STDMIXER_SetChannelOrderByProtocol();

    EXPECT_TRUE(mixers_of(VIRT10).empty());
    EXPECT_EQ(Model.templates[VIRT10], MIXERTEMPLATE_NONE);
    EXPECT_EQ(scalars_of(CH(9)), (std::vector<int>{40}));
    EXPECT_EQ(scalars_of(CH(1)), (std::vector<int>{100, 90, 80}));
    // 19 rows of kHeli plus the two added, less the one on virtual channel 10, make 20 with no
    // gap.
    EXPECT_EQ(used_slots(), static_cast<int>(std::size(kHeli)) + 1);
    EXPECT_EQ(scalars_of(VIRT3), (std::vector<int>{100, 90, 80, 60}));
}

TEST_F(StdMixer, OutOfRangeChannelsAndSwitchesChangeNothing)
{
    load_heli();
    // Taken before the fields are spoiled, as the pitch mixers must come out of all five calls
    // unchanged.
    const std::vector<int> before = scalars_of(VIRT3);
    MappedSimpleChannels &c = mapped_std_channels;
    c.throttle = 200;
    // The first index past the last channel, next to values far beyond it.
    c.gear = NUM_CHANNELS;
    c.aux2 = 255;
    c.rudd = 77;
    c.aile = 90;
    c.elev = 254;
    for (u8 &sw : c.switches)
        sw = 0xFF;

    STDMIXER_InitSwitches();
    STDMIXER_SaveSwitches();
    // A negative channel, the first function number past the end and one far past it: each call
    // must return without touching the list.
    save_switch(-1, SWITCHFUNC_FLYMODE, 0);
    save_switch(VIRT3, static_cast<FunctionSwitch>(SWITCHFUNC_LAST), 0);
    save_switch(VIRT3, static_cast<FunctionSwitch>(200), INP_GEAR0);

    EXPECT_EQ(used_slots(), static_cast<int>(std::size(kHeli)));
    EXPECT_EQ(switches_of(CH(3)), (std::vector<int>{0, INP_FMOD1, INP_FMOD2}));
    // The fly mode is read back from pitch; the hold mixer keeps its switch
    // rather than take one that is no source.
    EXPECT_EQ(scalars_of(VIRT3), before);
    EXPECT_EQ(switches_of(VIRT3), (std::vector<int>{0, INP_FMOD1, INP_FMOD2, INV | INP_GEAR0}));
}

}  // namespace
