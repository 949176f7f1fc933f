// Changing the protocol's channel order keeps every function on its stick.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "config/model.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "protocol/interface.h"
#include "remap.h"

namespace {

// Channel sources are numbered consecutively from here, so the channel at 0-based index i is CH1 +
// i and channel 6 is 26. ORing in INV sets the top bit on top of that number: channel 2 inverted
// is 22 | 0x80 = 0x96.
constexpr u8 CH1 = 21;  // source number of output channel 1
constexpr u8 INV = 0x80;
// Input sources count from 1 while their log items start at DLOG_INPUTS itself, hence the minus
// one.
constexpr int LOG_AILERON_INPUT = static_cast<int>(DLOG_INPUTS) + INP_AILERON - 1;
constexpr Protocols P_EATRG = PROTOCOL_ZOZE;
constexpr Protocols P_TAERG = PROTOCOL_DSM2;
constexpr Protocols P_AETRG = PROTOCOL_FLYSKY;
constexpr Protocols P_NOMAP = PROTOCOL_PPM;
// Used only as a membership set when counting stick mixers; the order here does not matter.
constexpr std::array<u8, PROTO_MAP_LEN> STICKS = {INP_AILERON, INP_ELEVATOR, INP_THROTTLE, INP_RUDDER, INP_GEAR1};

// Indexes the table without a range check, so pass only real protocol values. The out-of-range
// case below puts 200 in Model.protocol and never passes it here.
const u8 *map_of(Protocols p)
{
    return ProtocolChannelMap[p];
}

// Channel index (0-based) carrying `stick` under `map`.
u8 ch_of(const u8 *map, u8 stick)
{
    // The stick must be in the map: for a missing one std::find stops at the end and the result is
    // PROTO_MAP_LEN, which is no mapped channel. Under EATRG, aileron gives 1.
    return static_cast<u8>(std::find(map, map + PROTO_MAP_LEN, stick) - map);
}

u8 src_of(const u8 *map, u8 stick)
{
    // Aileron under EATRG gives 21 + 1 = 22, under AETRG 21 + 0 = 21.
    return static_cast<u8>(CH1 + ch_of(map, stick));
}

// Elevator and throttle get templates of their own, so a template left behind on its old channel
// shows up in the comparisons.
TemplateType template_of(u8 stick)
{
    switch (stick) {
    case INP_ELEVATOR: return MIXERTEMPLATE_EXPO_DR;
    case INP_THROTTLE: return MIXERTEMPLATE_COMPLEX;
    default: return MIXERTEMPLATE_SIMPLE;
    }
}

bool log_bit(int item)
{
    return DATALOG_IS_LOGGED(Model.datalog, static_cast<unsigned>(item));
}

void set_log_bit(int item)
{
    DATALOG_SET_LOGGED(Model.datalog, static_cast<unsigned>(item), true);
}

// Fills the next free entry and advances the caller's slot, which keeps the list contiguous.
// Fields not set here stay zero from the memset in build_model.
void add_mixer(int &slot, u8 src, u8 dest, s8 scalar, u8 sw = 0)
{
    Mixer &m = Model.mixers[slot++];
    m.src = src;
    m.dest = dest;
    m.scalar = scalar;
    m.sw = sw;
}

void add_elem(int slot, ElemType kind, u8 src)
{
    elem &e = Model.pagecfg2.elem[slot];
    // The position depends on the slot, so elements that traded places would differ as well.
    ELEM_SET_XY(e, 10 + slot, 20);
    ELEM_SET_TYPE(e, kind);
    e.src = src;
}

// A model whose every channel setting and channel reference is described by
// the stick it belongs to, laid out in the order of `map`: built for one
// order and remapped, it must equal the same model built for the other.
void build_model(Protocols protocol)
{
    const u8 *map = map_of(protocol);
    // Clears padding bytes too. The tests compare whole models with memcmp, which would otherwise
    // trip over leftovers between fields.
    std::memset(&Model, 0, sizeof(Model));
    Model.protocol = protocol;
    int slot = 0;
    for (u8 i = 0; i < PROTO_MAP_LEN; i++) {
        const u8 s = map[i];
        // From here on values derive from the stick s, not from the index i, so each setting
        // identifies the stick it belongs to wherever it ends up.
        Model.templates[i] = template_of(s);
        add_mixer(slot, s, i, static_cast<s8>(10 * s));
        if (s == INP_AILERON)
            add_mixer(slot, INP_AIL_DR1, i, 50, INP_AIL_DR1);
        Limit &l = Model.limits[i];
        l.max = static_cast<u8>(100 + s);
        l.min = static_cast<u8>(90 + s);
        l.subtrim = static_cast<s16>(-3 * s);
        l.flags = s == INP_RUDDER ? CH_REVERSE : 0;
        l.displayformat[0] = static_cast<char>('a' + s);
        // The safety array is indexed by source number, not by channel index, so channel 1 sits at
        // CH1.
        Model.safety[CH1 + i] = static_cast<u8>(s + 1);
        if (s == INP_AILERON || s == INP_THROTTLE)
            set_log_bit(DLOG_CHANNELS + i);
    }
    // Channel 6 and virtual channel 1 stay; what they read follows its stick.
    Model.templates[5] = MIXERTEMPLATE_SIMPLE;
    Model.templates[NUM_OUT_CHANNELS] = MIXERTEMPLATE_SIMPLE;
    // Both the source and the switch are channel references, the source with the inversion bit
    // set. Under EATRG they are 22 | 0x80 and 24; a remap has to translate the number and keep the
    // bit.
    add_mixer(slot, static_cast<u8>(src_of(map, INP_AILERON) | INV), 5, 30, src_of(map, INP_RUDDER));
    add_mixer(slot, CH1 + 5, NUM_OUT_CHANNELS, 40, INP_GEAR0);
    Model.limits[5].max = 77;
    Model.limits[5].safetysw = src_of(map, INP_THROTTLE);
    Model.limits[ch_of(map, INP_THROTTLE)].safetysw = INP_GEAR1;
    // Needs two translations at once: the limit moves with the gear channel, and the switch stored
    // inside it must follow the elevator channel.
    Model.limits[ch_of(map, INP_GEAR1)].safetysw = src_of(map, INP_ELEVATOR);
    Model.safety[CH1 + 5] = 9;
    set_log_bit(DLOG_CHANNELS + 5);
    set_log_bit(LOG_AILERON_INPUT);
    Model.datalog.enable = static_cast<u8>(src_of(map, INP_GEAR1) | INV);
    Model.train_sw = src_of(map, INP_RUDDER);

    // A stick input as source, not a channel, so it must survive a remap unchanged, unlike the
    // channel sources around it.
    Model.trims[0].src = INP_AILERON;
    Model.trims[0].sw = src_of(map, INP_GEAR1);
    Model.trims[1].src = src_of(map, INP_THROTTLE);
    Model.trims[1].sw = static_cast<u8>(src_of(map, INP_ELEVATOR) | INV);
    Model.trims[2].sw = INP_FMOD1;
    Model.timer[0].src = src_of(map, INP_THROTTLE);
    Model.timer[0].resetsrc = static_cast<u8>(src_of(map, INP_AILERON) | INV);
    Model.timer[1].src = INP_THROTTLE;
    // Channel 7 lies beyond the mapped channels and must keep its number.
    Model.timer[2].src = CH1 + 6;
    Model.timer[3].resetsrc = src_of(map, INP_RUDDER);

    // The meaning of an element's src depends on its type: boxes count channels from
    // BOX_SRC_FIRST_CHANNEL, toggles use source numbers, and bars count channels from 1. The same
    // small number can therefore be a channel in a bar and a trim or timer elsewhere.
    add_elem(0, ELEM_SMALLBOX, static_cast<u8>(BOX_SRC_FIRST_CHANNEL + ch_of(map, INP_ELEVATOR)));
    add_elem(1, ELEM_BIGBOX, BOX_SRC_FIRST_CHANNEL + 7);
    add_elem(2, ELEM_BIGBOX, static_cast<u8>(BOX_SRC_FIRST_CHANNEL + ch_of(map, INP_GEAR1)));
    add_elem(3, ELEM_TOGGLE, src_of(map, INP_RUDDER));
    add_elem(4, ELEM_BAR, static_cast<u8>(1 + ch_of(map, INP_THROTTLE)));
    add_elem(5, ELEM_BAR, 7);
    add_elem(6, ELEM_VTRIM, 1);   // trim 1, not a channel
    add_elem(7, ELEM_HTRIM, 2);
    add_elem(8, ELEM_SMALLBOX, 2);  // timer 2
    add_elem(9, ELEM_MODELICO, CH1);
    // Comes after the last add_mixer. Expected and starting models both pass through this call, so
    // its effect on the list is the same on each side of a comparison.
    MIXER_SetMixers(nullptr, 0);
}

// The tests overwrite the global Model, so the fixture keeps a byte copy and puts it back, leaving
// later tests in the same binary with the model they would have had.
class Remap : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(&saved, &Model, sizeof(Model)); }
    void TearDown() override { std::memcpy(&Model, &saved, sizeof(Model)); }
    struct Model saved;
};

struct Change {
    Protocols from;
    Protocols to;
};

// All six ordered pairs of the three orders. Only AETRG and TAERG differ by a rotation; the other
// pairs are plain swaps, which are their own inverse and would not reveal a mapping applied in the
// wrong direction.
constexpr Change CHANGES[] = {
    {P_EATRG, P_AETRG}, {P_AETRG, P_EATRG}, {P_AETRG, P_TAERG},
    {P_TAERG, P_AETRG}, {P_EATRG, P_TAERG}, {P_TAERG, P_EATRG},
};

TEST_F(Remap, EverySettingAndReferenceFollowsItsStickAndBackAgain)
{
    for (const Change &c : CHANGES) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.from << " -> " << c.to);
        // The expected model is built first and copied out, because build_model works on the
        // global that the remap then needs as its starting point.
        build_model(c.to);
        struct Model expected;
        std::memcpy(&expected, &Model, sizeof(Model));
        build_model(c.from);
        struct Model original;
        std::memcpy(&original, &Model, sizeof(Model));

        // The new order is taken from Model.protocol and only the old map is passed in, so the
        // protocol must be switched before the call.
        Model.protocol = c.to;
        RemapChannelsForProtocol(map_of(c.from));
        EXPECT_EQ(0, std::memcmp(&expected, &Model, sizeof(Model)));

        Model.protocol = c.from;
        RemapChannelsForProtocol(map_of(c.to));
        EXPECT_EQ(0, std::memcmp(&original, &Model, sizeof(Model)));
    }
}

TEST_F(Remap, EatrgToAetrgSwapsChannelsOneAndTwo)
{
    build_model(P_EATRG);
    Model.protocol = P_AETRG;
    RemapChannelsForProtocol(map_of(P_EATRG));

    // The mixer list is reordered as well as renumbered. It started as elevator, aileron, aileron
    // rate with dest 0, 1, 1 and must become aileron, aileron rate, elevator with dest 0, 0, 1.
    EXPECT_EQ(Model.mixers[0].src, INP_AILERON);
    EXPECT_EQ(Model.mixers[0].dest, 0);
    EXPECT_EQ(Model.mixers[1].src, INP_AIL_DR1);
    EXPECT_EQ(Model.mixers[1].dest, 0);
    EXPECT_EQ(Model.mixers[2].src, INP_ELEVATOR);
    EXPECT_EQ(Model.mixers[2].dest, 1);
    EXPECT_EQ(Model.limits[0].max, 100 + INP_AILERON);
    EXPECT_EQ(Model.limits[1].max, 100 + INP_ELEVATOR);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_SIMPLE);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.safety[CH1], INP_AILERON + 1);
    EXPECT_EQ(Model.safety[CH1 + 1], INP_ELEVATOR + 1);
    // Aileron's log bit moves from the second channel item to the first; elevator was not logged,
    // so the second must end up clear.
    EXPECT_TRUE(log_bit(DLOG_CHANNELS));
    EXPECT_FALSE(log_bit(DLOG_CHANNELS + 1));
    // The reset was channel 2 (aileron under EATRG); now channel 1.
    EXPECT_EQ(Model.timer[0].resetsrc, CH1 | INV);
    EXPECT_EQ(Model.trims[1].sw, (CH1 + 1) | INV);
}

TEST_F(Remap, AetrgToTaergRotatesTheFirstThreeChannels)
{
    build_model(P_AETRG);
    Model.protocol = P_TAERG;
    RemapChannelsForProtocol(map_of(P_AETRG));

    struct Expect {
        int ch;
        u8 stick;
    };
    // Under AETRG aileron, elevator and throttle are at 0, 1 and 2; each of the first two moves up
    // one and throttle wraps round to 0. Rudder stays at 3.
    constexpr Expect expect[] = {{0, INP_THROTTLE}, {1, INP_AILERON}, {2, INP_ELEVATOR}, {3, INP_RUDDER}};
    for (const Expect &e : expect) {
        SCOPED_TRACE(e.ch);
        EXPECT_EQ(Model.limits[e.ch].max, 100 + e.stick);
        EXPECT_EQ(Model.templates[e.ch], template_of(e.stick));
        // Searches by raw stick input, so the mixer on channel 6, which reads a channel source,
        // cannot match.
        const auto m = std::find_if(std::begin(Model.mixers), std::end(Model.mixers),
                                    [&](const Mixer &x) { return x.src == e.stick; });
        ASSERT_NE(m, std::end(Model.mixers));
        EXPECT_EQ(m->dest, e.ch);
    }
    EXPECT_EQ(Model.timer[0].src, CH1);  // throttle
}

TEST_F(Remap, ChannelsSixAndAboveAndInputsStayPut)
{
    build_model(P_EATRG);
    Model.protocol = P_TAERG;
    RemapChannelsForProtocol(map_of(P_EATRG));

    EXPECT_EQ(Model.limits[5].max, 77);
    EXPECT_EQ(Model.safety[CH1 + 5], 9);
    EXPECT_TRUE(log_bit(DLOG_CHANNELS + 5));
    EXPECT_TRUE(log_bit(LOG_AILERON_INPUT));
    EXPECT_EQ(Model.trims[0].src, INP_AILERON);
    EXPECT_EQ(Model.trims[2].sw, INP_FMOD1);
    EXPECT_EQ(Model.timer[1].src, INP_THROTTLE);
    EXPECT_EQ(Model.timer[2].src, CH1 + 6);
    EXPECT_EQ(Model.pagecfg2.elem[1].src, BOX_SRC_FIRST_CHANNEL + 7);
    EXPECT_EQ(Model.pagecfg2.elem[5].src, 7);
    EXPECT_EQ(Model.pagecfg2.elem[6].src, 1);
    EXPECT_EQ(Model.pagecfg2.elem[7].src, 2);
    EXPECT_EQ(Model.pagecfg2.elem[8].src, 2);
    // A model icon's src equals CH1 here but is not a channel reference, so it must not be
    // translated even though channel 1 moves.
    EXPECT_EQ(Model.pagecfg2.elem[9].src, CH1);
    const auto virt = std::find_if(std::begin(Model.mixers), std::end(Model.mixers),
                                   [](const Mixer &m) { return m.dest == NUM_OUT_CHANNELS; });
    ASSERT_NE(virt, std::end(Model.mixers));
    EXPECT_EQ(virt->src, CH1 + 5);
}

TEST_F(Remap, NothingHappensWithoutTwoDifferentMaps)
{
    struct Case {
        const char *what;
        Protocols built;
        Protocols now;
        // False passes a null old map, the state in which there is nothing to translate from.
        bool old_map;
    };
    constexpr Case cases[] = {
        {"no old map", P_EATRG, P_AETRG, false},
        {"new protocol without a map", P_EATRG, P_NOMAP, true},
        {"same map", P_AETRG, PROTOCOL_HUBSAN, true},
        {"protocol out of range", P_EATRG, static_cast<Protocols>(200), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        build_model(c.built);
        // An uncompacted list shows that not even the mixers were touched.
        Model.mixers[1].src = 0;
        Model.protocol = c.now;
        struct Model before;
        // Taken after the mixer gap and the new protocol are in place, so the comparison tolerates
        // no write at all by the remap.
        std::memcpy(&before, &Model, sizeof(Model));
        RemapChannelsForProtocol(c.old_map ? map_of(c.built) : nullptr);
        EXPECT_EQ(0, std::memcmp(&before, &Model, sizeof(Model)));
    }
}

TEST_F(Remap, OddMapsNeverFoldTwoChannelsIntoOne)
{
    // One map repeats a stick, one holds values that are no mapped stick, one is mostly zeros.
    // None is a full ordering, so some channels have no clear destination.
    constexpr std::array<u8, PROTO_MAP_LEN> odd_maps[] = {
        {INP_AILERON, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_GEAR1},
        {200, 0, 255, 99, INP_GEAR1},
        {INP_GEAR1, 0, 0, 0, 0},
    };
    for (const auto &old : odd_maps) {
        build_model(P_AETRG);
        std::array<u8, PROTO_MAP_LEN> before{};
        for (int i = 0; i < PROTO_MAP_LEN; i++)
            before[i] = Model.limits[i].max;
        Model.protocol = P_TAERG;
        RemapChannelsForProtocol(old.data());
        std::array<u8, PROTO_MAP_LEN> after{};
        for (int i = 0; i < PROTO_MAP_LEN; i++)
            after[i] = Model.limits[i].max;
        // Each limit maximum is unique to its stick, so equal sorted lists mean the channels were
        // only permuted: a lost channel or one copied over another would change the set.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);
        const auto stick_mixers = std::count_if(std::begin(Model.mixers), std::end(Model.mixers), [](const Mixer &m) {
            return std::find(STICKS.begin(), STICKS.end(), m.src) != STICKS.end();
        });
        // One mixer per stick must remain. The aileron rate mixer and those reading channels are
        // not counted.
        EXPECT_EQ(stick_mixers, PROTO_MAP_LEN);
    }
}

TEST_F(Remap, ApplyMaskSetsAndClearsOnlyItsItem)
{
    std::memset(&Model.datalog, 0, sizeof(Model.datalog));
    DATALOG_ApplyMask(DLOG_CHANNELS + 3, 1);
    DATALOG_ApplyMask(DLOG_LAST - 1, 1);
    // Items are packed eight to a byte, lowest bit first: item 11 would be bit 3 of byte 1. The
    // last item lands on the top bit of the last byte, giving 0x80.
    EXPECT_EQ(Model.datalog.source[(DLOG_CHANNELS + 3) / 8], 1u << ((DLOG_CHANNELS + 3) % 8));
    EXPECT_EQ(Model.datalog.source[NUM_DATALOG_BYTES - 1], 0x80);
    DATALOG_ApplyMask(DLOG_LAST - 1, 0);
    EXPECT_EQ(Model.datalog.source[NUM_DATALOG_BYTES - 1], 0);
    struct datalog before = Model.datalog;
    // The two nearest values outside the range, -1 and DLOG_LAST, must leave the whole struct
    // alone, including the fields beside the bit array.
    DATALOG_ApplyMask(-1, 1);
    DATALOG_ApplyMask(DLOG_LAST, 1);
    EXPECT_EQ(0, std::memcmp(&before, &Model.datalog, sizeof(before)));
}

}  // namespace
