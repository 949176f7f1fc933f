// The model file: every section read key by key with its messages, the
// writer's omissions and order, round trips, failed writes and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "target.h"
#include "config/language.h"
#include "config/model.h"
#include "config/model_file.h"
#include "config/model_format.h"
#include "config/model_names.h"
#include "config/model_writer.h"
#include "config/tx.h"
#include "config/voice.h"
#include "curves.h"
#include "harness.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"

namespace {

namespace fs = std::filesystem;
using ModelRecord = struct Model;
using model_file::get_button;
using model_file::get_model_file;
using model_file::get_source;
using model_file::mapstrcasecmp;
using model_file::MODEL_PATH_SIZE;

// Reads the file in binary mode, so line ends reach the comparisons exactly as they are on disk. A
// file that cannot be opened gives an empty string rather than an error.
std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Source number of Ch1 in the same numbering that get_source returns. With the inversion bit, !Ch1
// becomes 0x80 | 21 = 0x95, which the stick-mode PPM case expects.
constexpr u8 SRC_CH1 = 21;

// Base of the model file tests: a temporary directory becomes the working directory, and read()
// and write() pass the global Model through the real reader and writer. Since Model is shared, a
// test that calls neither read() nor clear_model() first works on whatever the set-up left there.
class ModelFile : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        // The tests and the code under test use relative paths such as in.ini and
        // models/model3.ini. Without this change of directory they would be looked up wherever the
        // test program was started.
        fs::current_path(dir.path());
    }

    // Reads `text` as a model file over a cleared model; the console output.
    std::string read(const std::string &text)
    {
        dir.write("in.ini", text);
        // The reader changes just the fields that the text names, so the record has to be back at
        // its defaults first. Otherwise values of the previous case would show through and a case
        // that expects a default could pass or fail by accident.
        clear_model(1);
        // The return value goes to the member because the function itself hands back the console
        // text. A test must therefore look at result before it calls read() again.
        return capture_console([&] { result = CONFIG_ReadModelFile("in.ini", &Model); });
    }
    // The current model as the writer writes it.
    std::string write()
    {
        // Starts as failure, so the check below passes only if the writer really reported success.
        u8 ok = 0;
        const std::string console = capture_console([&] { ok = CONFIG_WriteModelFile("out.ini", &Model); });
        // These are EXPECT and not ASSERT because an ASSERT returns without a value and cannot be
        // used in a function that returns a string. The effect is that each test calling write()
        // also demands a successful write without console output.
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(console, "");
        return slurp("out.ini");
    }
    // Position `pos` of the voice map holds a clip.
    static void voice_clip(int pos)
    {
        // The voice section accepts a clip number only if the map has a clip at that position, so
        // tests fill the positions they refer to before reading. A position left alone, such as
        // 201 in VoiceKeys, is refused.
        voice_map[pos].id = static_cast<u16>(pos);
        voice_map[pos].duration = 500;
    }

    TempDir dir;
    // What the last read() got from the reader: 0 if no line was rejected, otherwise the number of
    // the first rejected line, counted from 1.
    int result = 0;
};

// The sections every written model holds, in their default form.
const std::string TOP = "name=\nmixermode=Advanced\n";
// Ends in a blank line, unlike the sections after it, because the writer puts one there. There is
// no num_channels line since a count of 0 is left out.
const std::string RADIO = "[radio]\nprotocol=None\ntx_power=100uW\n\n";
const std::string DATALOG = "[datalog]\nswitch=None\nrate=1 sec\n";
const std::string SAFETY = "[safety]\n";
const std::string GUI = "[gui-128x64]\n";
const std::string VOICE = "[voice]\n";
// The parts are joined in the writer's own order, as the tests compare whole files. The constants
// are built at program start in the order they are defined, so this one must stay below those it
// uses.
const std::string DEFAULT_MODEL = TOP + RADIO + DATALOG + SAFETY + GUI + VOICE;

// ---------------------------------------------------------------------------
// Value helpers

TEST(ModelFileMatching, MapMatchIgnoresCaseAndTakesUnderscoreForSpace)
{
    // Pairs that must or must not match. In the last one "{" has code 123 and "[" has 91, exactly
    // 32 less, so folding by subtraction makes them equal. "x" against "X_" shows that a trailing
    // underscore counts as a character and is not skipped.
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"RUD DR0", "rud_dr0", true}, {"GEAR1", "gear1", true}, {"a_b", "A B", true},
        {"", "", true},              {"Ch1", "Ch10", false},  {"Ch10", "Ch1", false},
        {"AIL", "ELE", false},       {"x", "X_", false},
        // A code above 96 matches the one 32 below it, letters or not.
        {"{", "[", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // Just equality with 0 is compared; the sign of the result is not promised. The second
        // check swaps the arguments, since a name from the file may be the shorter or the longer
        // one, as with Ch1 and Ch10.
        EXPECT_EQ(mapstrcasecmp(c.a, c.b) == 0, c.equal);
        EXPECT_EQ(mapstrcasecmp(c.b, c.a) == 0, c.equal);
    }
}

// Parses `text` into a list of `max` values of type T, as both the partial
// and the whole-list parser, and compares with what is expected.
template <typename T>
void check_int_list(const char *text, int max, const std::vector<int> &values, const char *rest)
{
    T vals[14] = {};  // one past the longest list
    // The span tells the parser the limit, while the array behind it is larger. Whatever is
    // written past the limit lands in vals and is found below instead of damaging other memory.
    const std::span<T> list(vals, static_cast<std::size_t>(max));
    // No list can have this many values, so a parser that forgets to set the count is noticed.
    int count = -1;
    EXPECT_STREQ(model_file::parse_partial_int_list(text, list, &count), rest);
    // Must stop here on a mismatch: the loop and the check after it index vals and values with
    // count.
    ASSERT_EQ(count, static_cast<int>(values.size()));
    for (int i = 0; i < count; i++)
        EXPECT_EQ(vals[i], values[static_cast<std::size_t>(i)]) << i;
    // The element after the last stored one must still hold its initial 0. For "1,2,3" with room
    // for two, vals[2] stays 0 although a third number was in the text.
    EXPECT_EQ(vals[count], 0) << "past the last";
    std::fill(std::begin(vals), std::end(vals), T{});
    // The whole-list parser gives no pointer to the remaining text, just the number of values. It
    // must stop at the same place as the partial one, so "10,20,Timer1" gives 2 here too.
    EXPECT_EQ(model_file::parse_int_list(text, list), count);
}

TEST(ModelFileMatching, IntegerListsByType)
{
    enum Type { S8, U8, S16 };
    // The element type decides the clamp: s8 is held to -127..127 so that it is symmetric, u8
    // turns negatives into 0, and s16 uses its full range down to -32768. An empty item counts as
    // 0, as in ",5", but an empty text holds no value. The rest shows why parsing stopped: a name
    // follows its comma directly ("Timer1"), while a full list leaves the comma in front (",3").
    struct Case {
        const char *text;
        Type type;
        int max;
        std::vector<int> values;
        const char *rest;
    } cases[] = {
        {"10,-20,30,", S8, 13, {10, -20, 30, 0}, ""},  // a trailing comma stores a 0
        {"200,-300", S8, 13, {127, -127}, ""},
        {"300,-5,7", U8, 13, {255, 0, 7}, ""},
        {"40000,-40000", S16, 5, {32767, -32768}, ""},
        {"1-0", S8, 13, {-10}, ""},  // a "-" anywhere makes it negative
        {"1,2,3", S8, 2, {1, 2}, ",3"},
        {"10,20,Timer1", S16, 5, {10, 20}, "Timer1"},
        {"1,2,3,4,5,GEAR", S16, 5, {1, 2, 3, 4, 5}, ",GEAR"},
        {",5", S8, 13, {0, 5}, ""},
        {"", S8, 13, {}, ""},
        {"x1", S8, 13, {}, "x1"},
        {"12 ,3", S8, 13, {12}, " ,3"},
        {"99999999999999999999", S16, 1, {32767}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The element type is a template argument and has to be known when compiling, so the enum
        // value of the case is turned into one of three instantiations here.
        switch (c.type) {
        case S8: check_int_list<s8>(c.text, c.max, c.values, c.rest); break;
        case U8: check_int_list<u8>(c.text, c.max, c.values, c.rest); break;
        case S16: check_int_list<s16>(c.text, c.max, c.values, c.rest); break;
        }
    }
}

TEST_F(ModelFile, SourceNamesWithInversionSticksAndAliases)
{
    // Bit 0x80 marks an inverted source: AIL is 1 and !AIL is 0x81, Ch3 is 23 and !Ch3 is 0x97.
    // Inverting None stays 0. A switch name without a position means position 1 here, so "RUD DR"
    // gives 8 like "RUD DR1", and GEAR gives 14.
    struct Case {
        const char *text;
        u8 src;
    } cases[] = {
        {"None", 0},      {"AIL", 1},      {"!AIL", 0x81},    {"rud_dr0", 7},   {"RUD DR1", 8},
        {"Ch1", 21},      {"ch16", 36},    {"Virt10", 46},    {"PPM8", 54},     {"!Ch3", 0x80 | 23},
        {"RIGHT_H", 1},   {"left_v", 2},   {"RIGHT_V", 3},    {"LEFT_H", 4},    {"GEAR", 14},
        {"DR", 12},       {"DR0", 11},     {"RUD DR", 8},     {"!None", 0},     {"!!AIL", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 255, so a result that was never assigned cannot pass.
        u8 src = 255;
        const std::string console = capture_console([&] { src = get_source("mixer", c.text); });
        EXPECT_EQ(src, c.src);
        // One "!" is taken as inversion; what is left of "!!AIL" is still no source name. The
        // other zero results, None and !None, are valid and must stay silent, so the message is
        // what tells an error from None.
        const bool unknown = std::string(c.text) == "!!AIL";
        EXPECT_EQ(console, unknown ? "mixer: Could not parse Source !!AIL\n" : "");
    }
    EXPECT_EQ(capture_console([] { EXPECT_EQ(get_source("trim1", "Bogus"), 0); }),
              "trim1: Could not parse Source Bogus\n");
}

TEST_F(ModelFile, ButtonNamesArePlainMatched)
{
    // Button names ignore case but do not treat a blank as an underscore. So "trim_r-" is found
    // while "TRIM R-" is reported and gives 0, unlike source names, where "rud_dr0" finds "RUD
    // DR0".
    EXPECT_EQ(get_button("trim1", "TRIMLV+"), 2);
    EXPECT_EQ(get_button("trim1", "trim_r-"), 11);
    EXPECT_EQ(get_button("trim1", "Exit"), 18);
    EXPECT_EQ(get_button("trim1", "None"), 0);
    EXPECT_EQ(capture_console([] { EXPECT_EQ(get_button("trim1", "TRIM R-"), 0); }),
              "trim1: Could not parse Button TRIM R-\n");
}

// ---------------------------------------------------------------------------
// Reader: every section, good and bad keys

struct ReadCase {
    const char *title;
    std::string text;
    // Compared with the complete output, so an extra or repeated message fails the case as well as
    // a missing one.
    std::string console;
    int result;  // of the INI reader: the first rejected line, 0 none
    // May be null when the messages and the result already say enough.
    std::function<void(const ModelRecord &)> check;
};

class ModelFileRead : public ModelFile {
protected:
    // Runs the cases one after another, each on a freshly cleared model through read(). What a
    // test sets outside the model before the call, such as voice clips or a replaced protocol
    // module, holds for its whole list.
    void run(const std::vector<ReadCase> &cases)
    {
        for (const ReadCase &c : cases) {
            SCOPED_TRACE(c.title);
            EXPECT_EQ(read(c.text), c.console);
            // A rejected line does not end the reading. The text with channel0, channel-1 and
            // channelX gives three messages, yet the result is 2, the line of the first bad key.
            EXPECT_EQ(result, c.result);
            // Calling an empty std::function throws, so cases without a check have to be skipped.
            if (c.check)
                c.check(Model);
        }
    }
};

TEST_F(ModelFileRead, TopLevelKeys)
{
    // Names and icons are cut first and then lose a blank at the new end. "ABCDEFGHIJKLMNOPQRSTU
    // WXYZ" is cut after 22 characters, the last a blank, and 21 remain. An icon has room for 23
    // characters with its directory: 9 of "modelico/" and 14 of the name. Bad icons and unknown
    // types reject their line, while an unknown mixer mode is passed over with result 0.
    run({
        {"name is cut to 22", "name=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "", 0,
         [](const ModelRecord &m) {
             // V is the 22nd letter, the last that fits.
             EXPECT_STREQ(m.name, "ABCDEFGHIJKLMNOPQRSTUV");
             EXPECT_EQ(m.name[23], 0);
         }},
        // The file cannot hold a name ending in a blank: saved, it would
        // read back shorter.
        {"a cut name ends in no blank", "name=ABCDEFGHIJKLMNOPQRSTU  WXYZ\n", "", 0,
         [](const ModelRecord &m) { EXPECT_STREQ(m.name, "ABCDEFGHIJKLMNOPQRSTU"); }},
        {"icon inside modelico", "icon=heli2.bmp\n", "", 0,
         [](const ModelRecord &m) { EXPECT_STREQ(m.icon, "modelico/heli2.bmp"); }},
        {"long icon is cut to the field", "icon=abcdefghijklmnopqrstuvwxyz.bmp\n", "", 0,
         [](const ModelRecord &m) { EXPECT_STREQ(m.icon, "modelico/abcdefghijklmn"); }},
        {"a cut icon ends in no blank", "icon=he2il.bmpFreq T\n", "", 0,
         [](const ModelRecord &m) { EXPECT_STREQ(m.icon, "modelico/he2il.bmpFreq"); }},
        {"icon leaving its directory", "icon=../tx.ini\nicon=a/b.bmp\nicon=a\\b.bmp\nicon=\n",
         "Bad icon name: ../tx.ini\nBad icon name: a/b.bmp\nBad icon name: a\\b.bmp\nBad icon name: \n", 1,
         [](const ModelRecord &m) { EXPECT_STREQ(m.icon, ""); }},
        {"type", "type=PLANE\n", "", 0, [](const ModelRecord &m) { EXPECT_EQ(m.type, MODELTYPE_PLANE); }},
        {"unknown type is rejected", "type=multi\ntype=boat\n", "", 2,
         [](const ModelRecord &m) { EXPECT_EQ(m.type, MODELTYPE_MULTI); }},
        {"mixer mode", "mixermode=standard\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.mixer_mode, MIXER_STANDARD); }},
        {"unknown mixer mode keeps it", "mixermode=Expert\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.mixer_mode, MIXER_ADVANCED); }},
        {"permanent timer, also beyond 31 bits", "permanent_timer=-2\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.permanent_timer, 0xfffffffeu); }},
        {"template is ignored", "template=heli\n", "", 0, nullptr},
        {"unknown key", "name=A\ncolour=red\n", "Unknown Section: ''\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, AutomapIsALoadFlag)
{
    read("name=A\n");
    EXPECT_EQ(CONFIG_AutoMapRequested(), 0);
    read("automap=1\n");
    EXPECT_EQ(CONFIG_AutoMapRequested(), 1);
    // The key was set by the load just before, so 0 here shows that the request belongs to one
    // load and does not carry over to the next file.
    read("name=B\n");
    EXPECT_EQ(CONFIG_AutoMapRequested(), 0);
}

TEST_F(ModelFileRead, RadioKeys)
{
    // fixed_id is accepted both as a signed and as an unsigned 32-bit number, so the allowed range
    // runs from -2147483648 to 4294967295. The second [radio] of that case wins: -2147483649 is
    // clamped to -2147483648, whose bits are 0x80000000. Clamped numbers and unknown names print a
    // message but do not reject the line; an unknown key does.
    run({
        {"protocol, channels, id, power", "[radio]\nprotocol=zoze\nnum_channels=8\nfixed_id=123456\ntx_power=10mW\n",
         "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.protocol, PROTOCOL_ZOZE);
             EXPECT_EQ(m.num_channels, 8);
             EXPECT_EQ(m.fixed_id, 123456u);
             EXPECT_EQ(m.tx_power, TXPOWER_10mW);
         }},
        {"unknown names keep the fields", "[radio]\nprotocol=Morse\ntx_power=5W\n",
         "Unknown protocol: Morse\nUnknown Tx power: 5W\n", 0,
         [](const ModelRecord &m) {
             // The record was cleared before reading, so keeping the field means the defaults None
             // and 100uW are still there.
             EXPECT_EQ(m.protocol, PROTOCOL_NONE);
             EXPECT_EQ(m.tx_power, TXPOWER_100uW);
         }},
        {"too many channels are clamped", "[radio]\nnum_channels=20\n", "radio: Only 16 channels are supported\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.num_channels, 16); }},
        {"negative channels", "[radio]\nnum_channels=-3\n", "radio: num_channels out of range: -3, using 0\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.num_channels, 0); }},
        {"id beyond both readings of 32 bits", "[radio]\nfixed_id=4294967296\n[radio]\nfixed_id=-2147483649\n",
         "radio: fixed_id out of range: 4294967296, using 4294967295\n"
         "radio: fixed_id out of range: -2147483649, using -2147483648\n",
         0, [](const ModelRecord &m) { EXPECT_EQ(m.fixed_id, 0x80000000u); }},
        {"id at both ends of 32 bits", "[radio]\nfixed_id=4294967295\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.fixed_id, 0xffffffffu); }},
        {"unknown key", "[radio]\nbaud=9600\n", "Unknown Radio Key: baud\n", 2, nullptr},
    });
}

// A module with one numeric and one list option.
const void *options_module(enum ProtoCmds cmd)
{
    // The options follow each other as a name, its choices and a null, and one more null ends the
    // list. "Freq Tune" has numbers as its choices and is read as the range -300 to 300; "Power"
    // is read as a list whose stored value is the index, Low 0 and High Power 1. The array is
    // static because its address is returned.
    static constexpr const char *opts[] = {"Freq Tune", "-300", "300", nullptr, "Power", "Low", "High Power",
                                           nullptr,     nullptr};
    switch (cmd) {
    case PROTOCMD_GETOPTIONS: return opts;
    case PROTOCMD_TELEMETRYSTATE: return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    // Any other command gets 0, so selecting this module while a file is read has no further
    // effect.
    default: return PROTO_Value(0);
    }
}

TEST_F(ModelFileRead, ProtocolOptions)
{
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, options_module);
    const std::string radio = "[radio]\nprotocol=DSM2\n[protocol_opts]\n";
    run({
        {"numeric and list, map-matched", radio + "freq_tune=-25\npower=high_power\n", "", 0,
         [](const ModelRecord &m) {
             // The index is the position of the option in the module's list, here Freq Tune before
             // Power, and does not depend on the order in the file.
             EXPECT_EQ(m.proto_opts[0], -25);
             EXPECT_EQ(m.proto_opts[1], 1);
         }},
        {"numeric beyond its range", radio + "Freq Tune=1000\n",
         "Protocol option 'Freq Tune' out of range: 1000, using 300\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.proto_opts[0], 300); }},
        {"unknown value keeps the line", radio + "Power=Max\n", "Unknown protocol option 'Max' for 'Power'\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.proto_opts[1], 0); }},
        {"unknown option", radio + "Channel=3\n", "", 4, nullptr},
        {"no options: accepted, ignored", "[protocol_opts]\nPower=High\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.proto_opts[0], 0); }},
    });
}

TEST_F(ModelFileRead, MixerKeys)
{
    run({
        {"every key",
         "[mixer]\nsrc=!AIL\ndest=Ch3\nswitch=GEAR1\nscalar=50\noffset=-10\nusetrim=0\nmuxtype=add\n"
         "curvetype=expo\npoints=10,20\nsmooth=1\n",
         "", 0,
         [](const ModelRecord &m) {
             const Mixer &mix = m.mixers[0];
             EXPECT_EQ(mix.src, 0x81);
             // Destinations count from 0, so Ch3 is 2, while sources keep 0 for None.
             EXPECT_EQ(mix.dest, 2);
             EXPECT_EQ(mix.sw, 14);
             EXPECT_EQ(mix.scalar, 50);
             EXPECT_EQ(mix.offset, -10);
             // A new mixer starts with its trim flag set. usetrim=0 has cleared it, which leaves
             // the mux type alone in the flags.
             EXPECT_EQ(mix.flags, MUX_ADD);
             // The smooth bit shares the field with the curve type. The file sets curvetype first
             // and smooth later, and neither may wipe out the other.
             EXPECT_EQ(mix.curve.type, CURVE_EXPO | CURVE_SMOOTH);
             EXPECT_EQ(mix.curve.points[0], 10);
             EXPECT_EQ(mix.curve.points[1], 20);
             // A source of 0 marks a free mixer, so this shows that one section used exactly one
             // entry.
             EXPECT_EQ(m.mixers[1].src, 0);
         }},
        {"points beyond +-127 are clamped and said", "[mixer]\nsrc=AIL\npoints=128,-300,127\n",
         "mixer: points out of range: 128,-300,127, using the nearest\n", 0,
         [](const ModelRecord &m) {
             const s8 want[3] = {127, -127, 127};
             EXPECT_EQ(std::memcmp(m.mixers[0].curve.points, want, sizeof want), 0);
         }},
        {"points=10,-20,30, stores four values", "[mixer]\nsrc=AIL\npoints=10,-20,30,\n", "", 0,
         [](const ModelRecord &m) {
             // The trailing comma adds a fourth value of 0, which looks the same as an unused
             // point. The comparison spans MAX_POINTS entries, so a stray value further back would
             // be found too.
             const s8 want[MAX_POINTS] = {10, -20, 30, 0};
             EXPECT_EQ(std::memcmp(m.mixers[0].curve.points, want, sizeof want), 0);
         }},
        {"keys before any mixer are rejected", "[mixer]\ndest=Ch2\n", "", 2, nullptr},
        {"a section without src changes the previous mixer",
         "[mixer]\nsrc=AIL\ndest=Ch1\n[mixer]\ndest=Ch4\nscalar=20\n", "", 0,
         [](const ModelRecord &m) {
             // Both keys of the second section went to the AIL mixer: Ch1 became Ch4, stored as 3,
             // and no second mixer was started.
             EXPECT_EQ(m.mixers[0].dest, 3);
             EXPECT_EQ(m.mixers[0].scalar, 20);
             EXPECT_EQ(m.mixers[1].src, 0);
         }},
        {"src=None starts no mixer", "[mixer]\nsrc=ELE\n[mixer]\nsrc=None\ndest=Ch2\n", "", 0,
         [](const ModelRecord &m) {
             // src=None adds no entry, so the dest after it still changes the ELE mixer, from its
             // default to Ch2, stored as 1.
             EXPECT_EQ(m.mixers[0].dest, 1);
             EXPECT_EQ(m.mixers[1].src, 0);
         }},
        {"dest must name a channel",
         "[mixer]\nsrc=AIL\ndest=Ch2\ndest=AIL\ndest=!Ch1\ndest=PPM1\ndest=None\ndest=Bogus\n",
         "mixer: Not a channel: AIL\nmixer: Not a channel: !Ch1\nmixer: Not a channel: PPM1\n"
         "mixer: Not a channel: None\nmixer: Could not parse Source Bogus\n",
         4, [](const ModelRecord &m) { EXPECT_EQ(m.mixers[0].dest, 1); }},
        {"virtual channel destination", "[mixer]\nsrc=AIL\ndest=Virt10\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.mixers[0].dest, 25); }},
        {"unknown names keep the fields", "[mixer]\nsrc=AIL\nmuxtype=sum\ncurvetype=spline\n",
         "mixer: Unknown Mux type: sum\nmixer: Unknown Curve type: spline\n", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.mixers[0].flags, MIXER_TRIM | MUX_REPLACE);
             EXPECT_EQ(m.mixers[0].curve.type, CURVE_NONE);
         }},
        {"smooth and usetrim clear again", "[mixer]\nsrc=AIL\nsmooth=1\nsmooth=0\nusetrim=0\nusetrim=2\n", "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.mixers[0].curve.type, CURVE_NONE);
             // Any value other than 0 turns the trim on again. The flag stands alone here, which
             // also shows that MUX_REPLACE adds no bit of its own.
             EXPECT_EQ(m.mixers[0].flags, MIXER_TRIM);
         }},
        {"unknown key", "[mixer]\nsrc=AIL\nweight=3\n", "mixer: Couldn't parse key: weight\n", 3, nullptr},
        {"any section starting with mixer", "[mixer-ail]\nsrc=AIL\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.mixers[0].src, 1); }},
    });
}

TEST_F(ModelFileRead, RefusedMixerLeavesTheLastOneAlone)
{
    std::string text;
    // Fills the whole table with mixers that can be told apart by their scalar. The remainder
    // keeps the number below 100, within what a signed byte can hold, although there are more than
    // 100 mixers.
    for (int i = 0; i < NUM_MIXERS; i++)
        text += "[mixer]\nsrc=AIL\ndest=Ch1\nscalar=" + std::to_string(i % 100) + "\n";
    // This section finds the table full. Its keys must be swallowed, or they would overwrite the
    // last accepted mixer. The section added next has no src and directly follows, so it still
    // belongs to the refused mixer.
    text += "[mixer]\nsrc=ELE\ndest=Ch9\nscalar=-50\ncurvetype=expo\n";
    text += "[mixer]\ndest=Ch10\n";
    text += "[channel1]\nreverse=1\n";
    // After another section, a section without src is again the last mixer's.
    text += "[mixer]\noffset=7\n";
    // One message for the refused src, none for the keys that are dropped after it, and no
    // rejected line.
    EXPECT_EQ(read(text), "mixer: Only 104 mixers are supported\n");
    EXPECT_EQ(result, 0);
    const Mixer &last = Model.mixers[NUM_MIXERS - 1];
    EXPECT_EQ(last.src, 1);
    EXPECT_EQ(last.dest, 0);
    // With 104 mixers this is 103 % 100 = 3. A value of -50 would mean that the refused section
    // had got through.
    EXPECT_EQ(last.scalar, (NUM_MIXERS - 1) % 100);
    EXPECT_EQ(last.curve.type, CURVE_NONE);
    EXPECT_EQ(last.offset, 7);
    EXPECT_EQ(Model.limits[0].flags, CH_REVERSE);
}

TEST_F(ModelFileRead, ChannelKeys)
{
    // Channel numbers below 1 are an error and reject the line, while number 17 is reported and
    // its keys are skipped with result 0, so a file made for more channels still loads. Clamped
    // numbers, too, leave the line accepted.
    run({
        {"every key",
         "[channel2]\nreverse=1\nfailsafe=-50\nmin=-120\nmax=130\nspeed=5\nscalar=90\nscalar-=80\nsubtrim=-20\n"
         "display-scale=10\nsafetysw=GEAR0\nsafetyval=-100\ndisplay-format=%d us\ntemplate=expo_dr\n",
         "", 0,
         [](const ModelRecord &m) {
             const Limit &l = m.limits[1];
             // Giving a failsafe value also sets its enable flag; the number goes into its own
             // field. With failsafe=Off the flag is cleared and the number stays.
             EXPECT_EQ(l.flags, CH_REVERSE | CH_FAILSAFE_EN);
             EXPECT_EQ(l.failsafe, -50);
             // The lower limit is stored without its sign: -120 in the file is 120 here. The
             // magnitude is at most 255, so -256 is clamped to -255 and stored as 255.
             EXPECT_EQ(l.min, 120);
             EXPECT_EQ(l.max, 130);
             EXPECT_EQ(l.speed, 5);
             EXPECT_EQ(l.servoscale, 90);
             EXPECT_EQ(l.servoscale_neg, 80);
             EXPECT_EQ(l.subtrim, -20);
             EXPECT_EQ(l.displayscale, 10);
             EXPECT_EQ(l.safetysw, 13);
             EXPECT_EQ(l.safetyval, -100);
             EXPECT_STREQ(l.displayformat, "%d us");
             EXPECT_EQ(m.templates[1], MIXERTEMPLATE_EXPO_DR);
         }},
        {"failsafe=Off clears the flag and keeps the value", "[channel1]\nfailsafe=30\nfailsafe=OFF\n", "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.limits[0].flags, 0);
             EXPECT_EQ(m.limits[0].failsafe, 30);
         }},
        {"out-of-range numbers are clamped to the field, and said",
         "[channel1]\nmax=300\nsubtrim=-40000\nfailsafe=200\nmin=-256\n",
         "channel1: max out of range: 300, using 255\n"
         "channel1: subtrim out of range: -40000, using -32768\n"
         "channel1: failsafe out of range: 200, using 127\n"
         "channel1: min out of range: -256, using -255\n",
         0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.limits[0].max, 255);
             EXPECT_EQ(m.limits[0].subtrim, -32768);
             EXPECT_EQ(m.limits[0].failsafe, 127);
             EXPECT_EQ(m.limits[0].min, 255);
         }},
        {"numbers that do not parse read as 0", "[channel1]\nmax=lots\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.limits[0].max, 0); }},
        {"channel 0 and below", "[channel0]\nreverse=1\n[channel-1]\nreverse=1\n[channelX]\nreverse=1\n",
         "Unknown Channel: channel0\nUnknown Channel: channel-1\nUnknown Channel: channelX\n", 2,
         [](const ModelRecord &m) {
             // The three bad headers must not have reached some other channel, so each limit is
             // looked at and not just the first.
             for (const Limit &l : m.limits)
                 EXPECT_EQ(l.flags, 0);
         }},
        {"channel 17 is ignored", "[channel17]\nreverse=1\n", "channel17: Only 16 channels are supported\n", 0,
         nullptr},
        {"unknown template keeps it", "[channel16]\ntemplate=cyclic1\ntemplate=cyclic9\n",
         "channel16: Unknown template: cyclic9\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.templates[15], MIXERTEMPLATE_CYC1); }},
        {"unknown key", "[channel1]\ntrim=1\n", "channel1: Unknown key: trim\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, DisplayFormatRefusesOnlyWhatIsUnsafe)
{
    // The format is later used with one integer value. Conversions that would fetch something else
    // or a second value are refused, and so is a width of more than two digits: %99d is kept,
    // %100d is not. Length is dealt with first: "%d567890123456%%" has 16 characters and loses its
    // last one.
    struct Case {
        const char *format;
        const char *stored;  // null: refused, the default kept
    } cases[] = {
        {"%3d%%", "%3d%%"},    {"%d", "%d"},         {"%05x V", "%05x V"}, {"%%%X%%", "%%%X%%"},
        {"%u", "%u"},          {"%12d", "%12d"},     {"%99d", "%99d"},     {"%c", "%c"},
        // Harmless: no conversion, or what the formatter prints nothing for.
        {"volts", "volts"},    {"abc", "abc"},       {"%+05d", "%+05d"},   {"%-3d", "%-3d"},
        {"%3d%", "%3d%"},      {"%", "%"},           {"%.2d", "%.2d"},     {"%+d", "%+d"},
        {"%f", "%f"},          {"%999%", "%999%"},
        // Cut to 15 characters first; the cut "%%" is a harmless end.
        {"%d567890123456%%", "%d567890123456%"},
        {"volts and amperes", "volts and amper"},
        // Unsafe: reads a string, a pointer or a long, two values, too wide.
        {"%s", nullptr},       {"%5s", nullptr},     {"%n", nullptr},      {"%ld", nullptr},
        {"%d%d", nullptr},     {"%d %c", nullptr},   {"%100d", nullptr},   {"%0999d", nullptr},
        {"%-s", nullptr},      {"%+d%s", nullptr},   {"%-%s", nullptr},    {"%# 5n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const std::string console = read(std::string("[channel1]\ndisplay-format=") + c.format + "\n");
        // The display-format key is the second line of the text, so a refusal gives 2.
        EXPECT_EQ(result, c.stored ? 0 : 2);
        // The message shows the format as it was in the file, before it is cut to 15 characters.
        EXPECT_EQ(console, c.stored ? "" : std::string("channel1: Bad display-format: ") + c.format + "\n");
        EXPECT_STREQ(Model.limits[0].displayformat, c.stored ? c.stored : "%3d%%");
        // What the reader stores, the main page uses.
        EXPECT_STREQ(MIXER_GetChannelDisplayFormat(0), c.stored ? c.stored : "%3d%%");
    }
}

TEST_F(ModelFileRead, VirtualChannelKeys)
{
    // "Throttle9X" has ten characters and loses the last. "Throttle X" is cut to "Throttle " and
    // then also loses its blank. As with channels, numbers below 1 reject the line and a number
    // beyond the last is skipped with a message.
    run({
        {"name cut to 9, template", "[virtchan3]\nname=Throttle9X\ntemplate=simple\n", "", 0,
         [](const ModelRecord &m) {
             EXPECT_STREQ(m.virtname[2], "Throttle9");
             // Templates of virtual channels follow those of the 16 output channels in the same
             // array, so virtchan3 is at 16 + 2 = 18.
             EXPECT_EQ(m.templates[18], MIXERTEMPLATE_SIMPLE);
         }},
        {"a cut name ends in no blank", "[virtchan1]\nname=Throttle X\n", "", 0,
         [](const ModelRecord &m) { EXPECT_STREQ(m.virtname[0], "Throttle"); }},
        {"number 0 and below", "[virtchan0]\nname=A\n[virtchan-2]\nname=B\n",
         "Unknown Virtual Channel: virtchan0\nUnknown Virtual Channel: virtchan-2\n", 2, nullptr},
        {"number 11", "[virtchan11]\nname=A\n", "virtchan11: Only 10 virtual channels are supported\n", 0, nullptr},
        {"unknown key", "[virtchan1]\nreverse=1\n", "virtchan1: Unknown key: reverse\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, PpmInputKeys)
{
    // The mode decides what a map entry means: a channel counted from 0 in channel mode, a source
    // number with inversion bit in stick mode. Entries outside map1 to map8 and names that do not
    // fit the mode are passed over without a message, so that case still has result 0.
    run({
        {"channel mode maps channels",
         "[ppm-in]\nmode=channel\nnum_channels=6\nswitch=GEAR1\ncenterpw=1400\ndeltapw=500\nmap1=Ch2\nmap2=AIL\n"
         "map9=Ch1\nmap0=Ch1\n",
         "", 0,
         [](const ModelRecord &m) {
             // The mode sits above bit 5 and the channel count in the six bits below, so one field
             // carries both.
             EXPECT_EQ(m.num_ppmin, (PPM_IN_TRAIN1 << 6) | 6);
             EXPECT_EQ(m.train_sw, 14);
             EXPECT_EQ(m.ppmin_centerpw, 1400);
             EXPECT_EQ(m.ppmin_deltapw, 500);
             EXPECT_EQ(m.ppm_map[0], 1);
             // 255 means not mapped. The cast makes an entry that reads as -1 in a signed field
             // compare equal to it. AIL is no channel, so map2 was left like map3, which the file
             // does not mention.
             EXPECT_EQ(static_cast<u8>(m.ppm_map[1]), 255);
             EXPECT_EQ(static_cast<u8>(m.ppm_map[2]), 255);
         }},
        {"stick mode maps sources", "[ppm-in]\nmode=Stick\nmap1=AIL\nmap8=!Ch1\n", "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.num_ppmin >> 6, PPM_IN_TRAIN2);
             EXPECT_EQ(m.ppm_map[0], 1);
             EXPECT_EQ(static_cast<u8>(m.ppm_map[7]), 0x80 | SRC_CH1);
         }},
        // The writer names a channel-mode entry as a channel: one read in
        // stick mode could not be written.
        {"a stick-mode entry is dropped when the file ends in channel mode",
         "[ppm-in]\nmode=stick\nmap3=!THR\nmap4=Ch2\n[ppm-in]\nmode=channel\nmap1=Ch2\n",
         "in.ini: ppm-in map3 dropped: not a channel\n", 0,
         [](const ModelRecord &m) {
             // map1 was given again in channel mode, so it holds Ch2 counted from 0. The earlier
             // entries were stored as sources and are looked at again once the final mode is
             // known.
             EXPECT_EQ(m.ppm_map[0], 1);
             EXPECT_EQ(static_cast<u8>(m.ppm_map[2]), 255);
             // Source Ch2 (22) as a channel index is Virt7: the writer names it.
             EXPECT_EQ(m.ppm_map[3], 22);
         }},
        {"too many channels are clamped", "[ppm-in]\nmode=extend\nnum_channels=12\n",
         "ppm-in: Only 8 channels are supported\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.num_ppmin, (PPM_IN_SOURCE << 6) | 8); }},
        {"unknown mode keeps it", "[ppm-in]\nmode=radio\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.num_ppmin, 0); }},
        {"unknown key", "[ppm-in]\nrate=3\n", "Unknown Section: 'ppm-in'\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, TrimKeys)
{
    // A switch name without a position means the first one here: GEAR gives 13, whereas the same
    // name read as a mixer source gives 14. An unknown switch is passed over silently, an unknown
    // button with a message, and both leave the line accepted.
    run({
        {"every key",
         "[trim2]\nsrc=LEFT_V\npos=TRIMLV+\nneg=TRIMLV-\nstep=5\nswitch=FMODE\nvalue=1,-2,3\n", "", 0,
         [](const ModelRecord &m) {
             const Trim &t = m.trims[1];
             EXPECT_EQ(t.src, 2);
             EXPECT_EQ(t.pos, 2);
             EXPECT_EQ(t.neg, 1);
             EXPECT_EQ(t.step, 5);
             // FMODE is stored as its first position, 18; FMODE2 is 20.
             EXPECT_EQ(t.sw, 18);
             // The entries not listed are zero and are compared too, so a list of three must leave
             // the rest of the values untouched.
             const s8 want[NUM_TRIM_ELEMS] = {1, -2, 3};
             EXPECT_EQ(std::memcmp(t.value, want, sizeof want), 0);
         }},
        {"values beyond +-127 are clamped and said", "[trim1]\nvalue=-128,200\n",
         "trim1: value out of range: -128,200, using the nearest\n", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.trims[0].value[0], -127);
             EXPECT_EQ(m.trims[0].value[1], 127);
         }},
        {"unknown switch keeps it", "[trim1]\nswitch=GEAR\nswitch=Lever\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.trims[0].sw, 13); }},
        {"unknown button", "[trim1]\npos=Middle\n", "trim1: Could not parse Button Middle\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.trims[0].pos, 0); }},
        {"number 0 and below", "[trim0]\nstep=2\n[trim-1]\nstep=2\n", "Unknown Trim: trim0\nUnknown Trim: trim-1\n",
         2, nullptr},
        {"number 11", "[trim11]\nstep=2\n", "trim11: Only 10 trims are supported\n", 0, nullptr},
        {"unknown key", "[trim1]\nspeed=2\n", "trim1: Unknown trim setting: speed\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, TrimStickNamesDoNotFollowTheStickMode)
{
    for (Mode mode : {MODE_1, MODE_2, MODE_3, MODE_4}) {
        // The same text is read under each stick mode. A model file has to mean the same on any
        // transmitter setting, so LEFT_V must give source 2 in all four.
        Transmitter.mode = mode;
        read("[trim1]\nsrc=LEFT_V\n");
        EXPECT_EQ(Model.trims[0].src, 2) << mode;
    }
}

TEST_F(ModelFileRead, SwashKeys)
{
    run({
        {"every key", "[swash]\ntype=120X\nele_inv=1\nail_inv=0\ncol_inv=1\nail_mix=50\nele_mix=40\ncol_mix=30\n",
         "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.swash_type, SWASH_TYPE_120X);
             // The bits are 1 for elevator, 2 for aileron and 4 for collective. With ele_inv and
             // col_inv set this is 1 | 4 = 5; ail_inv=0 adds nothing.
             EXPECT_EQ(m.swash_invert, 1 | 4);
             // The mix values are ordered aileron, elevator, collective, which differs from the
             // order of the inversion bits above.
             EXPECT_EQ(m.swashmix[0], 50);
             EXPECT_EQ(m.swashmix[1], 40);
             EXPECT_EQ(m.swashmix[2], 30);
         }},
        {"zero sets nothing", "[swash]\nail_inv=1\nail_inv=0\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.swash_invert, 2); }},
        {"unknown type", "[swash]\ntype=150\n", "swash: Unknown swash_type: 150\n", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.swash_type, SWASH_TYPE_NONE); }},
        {"unknown key", "[swash]\ntilt=1\n", "Unknown Section: 'swash'\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, TimerKeys)
{
    // An unknown timer type prints a message and keeps the line, but an unknown key rejects it.
    // Timer numbers below 1 reject, and timer5, past the last, is reported and skipped.
    run({
        {"every key", "[timer2]\ntype=cntdn-prop\ntime=90\nsrc=THR\nresetsrc=GEAR1\nval=5\n", "", 0,
         [](const ModelRecord &m) {
             const Timer &t = m.timer[1];
             EXPECT_EQ(t.type, TIMER_COUNTDOWN_PROP);
             EXPECT_EQ(t.timer, 90);
             EXPECT_EQ(t.src, 3);
             EXPECT_EQ(t.resetsrc, 14);
             EXPECT_EQ(t.val, 5u);
         }},
        {"unknown type", "[timer1]\ntype=egg\n", "timer1: Unknown timer type: egg\n", 0, nullptr},
        {"number 0 and below", "[timer0]\nsrc=THR\n[timer-1]\nsrc=THR\n",
         "Unknown Timer: timer0\nUnknown Timer: timer-1\n", 2, nullptr},
        {"number 5", "[timer5]\nsrc=THR\n", "timer5: Only 4 timers are supported\n", 0, nullptr},
        {"unknown key", "[timer1]\nalarm=3\n", "Unknown Section: 'timer1'\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, TelemetryAlarmKeys)
{
    run({
        {"every key", "[telemalarm6]\nsource=Temp2\nabove=1\nvalue=-120\nthreshold=5\n", "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.telem_alarm[5], 5);
             // One bit for each alarm says whether it fires above its value. Alarm 6 has index 5,
             // and 1 << 5 = 0x20.
             EXPECT_EQ(m.telem_flags, 0x20);
             EXPECT_EQ(m.telem_alarm_val[5], -120);
             EXPECT_EQ(m.telem_alarm_th[5], 5);
         }},
        {"value and threshold beyond their fields are clamped and said",
         "[telemalarm1]\nvalue=2147483648\nthreshold=256\n[telemalarm2]\nvalue=-2147483649\nthreshold=-1\n",
         "telemalarm1: value out of range: 2147483648, using 2147483647\n"
         "telemalarm1: threshold out of range: 256, using 255\n"
         "telemalarm2: value out of range: -2147483649, using -2147483648\n"
         "telemalarm2: threshold out of range: -1, using 0\n",
         0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.telem_alarm_val[0], 2147483647);
             EXPECT_EQ(m.telem_alarm_th[0], 255);
             // Written as a difference because 2147483648 does not fit an int, so putting a minus
             // in front of it would give a value of a wider type.
             EXPECT_EQ(m.telem_alarm_val[1], -2147483647 - 1);
             EXPECT_EQ(m.telem_alarm_th[1], 0);
         }},
        {"above clears again", "[telemalarm2]\nabove=1\nabove=0\n", "", 0,
         [](const ModelRecord &m) { EXPECT_EQ(m.telem_flags, 0); }},
        {"unknown source", "[telemalarm1]\nsource=Volt9\n", "telemalarm1: Unknown telemetry src: Volt9\n", 2,
         nullptr},
        {"number 0 and below", "[telemalarm0]\nvalue=1\n[telemalarm-1]\nvalue=1\n",
         "Unknown Telem-alarm: telemalarm0\nUnknown Telem-alarm: telemalarm-1\n", 2, nullptr},
        {"number 7 is ignored quietly", "[telemalarm7]\nsource=Bogus\n", "", 0, nullptr},
        {"unknown key", "[telemalarm1]\nrepeat=1\n", "Unknown Section: 'telemalarm1'\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, DatalogKeys)
{
    run({
        {"switch, rate, sources", "[datalog]\nswitch=GEAR1\nrate=10_sec\nsource=Timer2\nsource=ch1\nsource=GPS Time\n",
         "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.datalog.enable, 14);
             EXPECT_EQ(m.datalog.rate, 2);
             // The sources are a bit set with eight items to a byte: item n is bit n % 8 of byte n
             // / 8. Item 82 is bit 2 of byte 10, 0x04, and item 119 is bit 7 of byte 14, 0x80.
             EXPECT_EQ(m.datalog.source[0], 0x02);    // item 1
             EXPECT_EQ(m.datalog.source[10], 0x04);   // item 82
             EXPECT_EQ(m.datalog.source[14], 0x80);   // item 119
         }},
        {"unknown names and keys are ignored", "[datalog]\nrate=2 sec\nsource=Nothing\nformat=csv\n", "", 0,
         [](const ModelRecord &m) {
             // Rate is an index into the list of rates, with "1 sec" as 0. "2 sec" is not in the
             // list and leaves the default, without a message and without rejecting the line.
             EXPECT_EQ(m.datalog.rate, 0);
             for (u8 b : m.datalog.source)
                 EXPECT_EQ(b, 0);
         }},
    });
}

TEST_F(ModelFileRead, SafetyKeys)
{
    run({
        {"auto and sources", "[safety]\nauto=min\nTHR=zero\nCh2=Max\n", "", 0,
         [](const ModelRecord &m) {
             // The array is indexed by source number, and entry 0, which would be None, holds the
             // auto setting. That is why the key None must be refused instead of landing here.
             EXPECT_EQ(m.safety[0], SAFE_MIN);
             EXPECT_EQ(m.safety[3], SAFE_ZERO);
             EXPECT_EQ(m.safety[22], SAFE_MAX);
         }},
        {"inverted source", "[safety]\n!THR=max\n", "Unknown Section: 'safety'\n", 2,
         [](const ModelRecord &m) {
             // An inverted source carries bit 0x80 and must not be used as an index. No entry at
             // all may have changed, not even the one for THR.
             for (u8 s : m.safety)
                 EXPECT_EQ(s, 0);
         }},
        {"None is not auto", "[safety]\nNone=min\n", "Unknown Section: 'safety'\n", 2, nullptr},
        {"unknown source", "[safety]\nLever=min\n", "safety: Could not parse Source Lever\nUnknown Section: 'safety'\n",
         2, nullptr},
        {"unknown condition", "[safety]\nTHR=low\n", "Unknown Section: 'safety'\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, VoiceKeys)
{
    voice_clip(200);
    voice_clip(399);
    run({
        {"every kind of slot",
         "[voice]\nGEAR1=200\nfmode2=399\nAUX4_UP=200\nAUX4_DOWN=399\nAUX5_UP=399\nAUX5_DOWN=200\ntimer2=200\n"
         "telemalarm6=399\nCh16=200\nvirt1=399\n",
         "", 0,
         [](const ModelRecord &m) {
             const Voice &v = m.voice;
             // Switch slots are counted from the first switch source, RUD DR0, which is 7. GEAR1
             // is source 14 and goes to slot 7, FMODE2 is 20 and goes to slot 13.
             EXPECT_EQ(v.switches[14 - 7].music, 200);
             EXPECT_EQ(v.switches[20 - 7].music, 399);
             // Each aux button has two slots, down before up: AUX4 uses 0 and 1, AUX5 uses 2 and
             // 3.
             EXPECT_EQ(v.aux[1].music, 200);
             EXPECT_EQ(v.aux[0].music, 399);
             EXPECT_EQ(v.aux[3].music, 399);
             EXPECT_EQ(v.aux[2].music, 200);
             EXPECT_EQ(v.timer[1].music, 200);
             EXPECT_EQ(v.telemetry[5].music, 399);
             EXPECT_EQ(v.mixer[15].music, 200);
             // Virtual channels continue after the 16 output channels, so Virt1 is slot 16.
             EXPECT_EQ(v.mixer[16].music, 399);
         }},
        {"clips below 200, empty or past the map",
         "[voice]\nGEAR1=100\nGEAR1=201\nGEAR1=400\nGEAR1=many\n",
         "voice: Music 100 not found in voice.ini or below ID 200\n"
         "voice: Music 201 not found in voice.ini or below ID 200\n"
         "voice: Music 400 not found in voice.ini or below ID 200\n"
         "voice: Music many not found in voice.ini or below ID 200\n",
         2, [](const ModelRecord &m) { EXPECT_EQ(m.voice.switches[7].music, 0); }},
        {"unknown slot", "[voice]\nAIL=200\nAUX4=200\n",
         "voice: unknown source name 'AIL'\nvoice: unknown source name 'AUX4'\n", 2, nullptr},
    });
}

TEST_F(ModelFileRead, MissingFileLeavesTheDefaults)
{
    clear_model(1);
    const ModelRecord defaults = Model;
    // A missing file gives -1, which cannot be confused with 0 for a clean read or with a line
    // number.
    EXPECT_EQ(CONFIG_ReadModelFile("missing.ini", &Model), -1);
    // Comparing the record as raw bytes covers each field without listing them.
    EXPECT_EQ(std::memcmp(&defaults, &Model, sizeof Model), 0);
}

TEST_F(ModelFileRead, UnknownSection)
{
    EXPECT_EQ(read("[sound]\nvolume=3\n"), "Unknown Section: 'sound'\n");
    EXPECT_EQ(result, 2);
}

// ---------------------------------------------------------------------------
// Layout

std::vector<std::string> elements(const ModelRecord &m)
{
    std::vector<std::string> out;
    for (const elem &e : m.pagecfg2.elem) {
        // The list of elements ends at the first free slot. The writer stops there as well, so an
        // element behind a gap does not exist for either.
        if (!ELEM_USED(e))
            break;
        std::ostringstream s;
        // The byte fields are converted to int, since a stream would print them as characters.
        s << ELEM_TYPE(e) << ' ' << ELEM_X(e) << ',' << ELEM_Y(e) << " src " << int(e.src) << " extra "
          << int(e.extra[0]) << ',' << int(e.extra[1]) << ',' << int(e.extra[2]);
        out.push_back(s.str());
    }
    return out;
}

TEST_F(ModelFileRead, LayoutElementsOfEveryKind)
{
    EXPECT_EQ(read("[gui-128x64]\n"
                   "Small-box=1,10,Timer2\n"
                   "BIG-BOX=2,11,TelemV3\n"
                   "Small-box=3,12,Ch1\n"
                   "Big-box=4,13,virt10\n"
                   "Small-box=5,14,AIL\n"
                   "Small-box=6,15,None\n"
                   "Toggle=7,16,1,2,3,GEAR\n"
                   "Bargraph=8,17,Ch16\n"
                   "Bargraph=9,18,THR\n"
                   "V-trim=10,19,3\n"
                   "H-trim=11,20\n"
                   "Model=12,21\n"
                   "Battery=13,22,4,5\n"
                   "TxPower=127,63\n"),
              "");
    EXPECT_EQ(result, 0);
    // What src means depends on the kind. Boxes count through timers, telemetry and channels, so
    // Ch1 is 63 and Virt10 is 63 + 25 = 88. Bars use the channel number itself, 16 for Ch16.
    // Toggles hold a switch source and V-trims a trim number. Names that a kind cannot show, such
    // as AIL in a box or THR in a bar, are kept as an element with source 0.
    const std::vector<std::string> want = {
        "0 1,10 src 2 extra 0,0,0",   "1 2,11 src 7 extra 0,0,0",  "0 3,12 src 63 extra 0,0,0",
        "1 4,13 src 88 extra 0,0,0",  "0 5,14 src 0 extra 0,0,0",  "0 6,15 src 0 extra 0,0,0",
        "2 7,16 src 13 extra 1,2,3",  "3 8,17 src 16 extra 0,0,0", "3 9,18 src 0 extra 0,0,0",
        "4 10,19 src 3 extra 0,0,0",  "5 11,20 src 0 extra 0,0,0", "6 12,21 src 0 extra 0,0,0",
        "7 13,22 src 0 extra 4,5,0",  "8 127,63 src 0 extra 0,0,0",
    };
    EXPECT_EQ(elements(Model), want);
}

TEST_F(ModelFileRead, LayoutLinesOfTheWrongShapeAreIgnored)
{
    // A line whose coordinates can be read but whose remaining values do not fit its kind is
    // dropped silently. Just the two lines without a pair of coordinates print a message, and none
    // counts as rejected.
    EXPECT_EQ(read("[gui-128x64]\n"
                   "Toggle=7,16,GEAR\n"       // two numbers and a name
                   "Toggle=7,16,1,2,3\n"      // no switch
                   "Small-box=1,2,3,Timer1\n" // three numbers
                   "Small-box=1,2\n"          // no name
                   "Bargraph=1,2\n"
                   "Sprite=1,2\n"             // no such kind
                   "Model=5\n"
                   "Battery=x\n"),
              "Could not parse coordinates from Model=5\nCould not parse coordinates from Battery=x\n");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(elements(Model).empty());
}

TEST_F(ModelFileRead, LayoutElementsBeyondTheMainPageAreIgnored)
{
    // The page is 128 by 64, so the last position is 127,63; 0,0 is refused as well. The other
    // lines have good coordinates but a source the kind cannot show, a trim number past 10, or an
    // extra value that does not fit 0 to 255.
    const char *lines[] = {
        "Small-box=1,2,PPM1",   "Big-box=1,2,!Ch1",    "Bargraph=1,2,PPM8",   "Bargraph=1,2,!Ch2",
        "V-trim=1,2,11",        "H-trim=1,2,-1",       "Model=128,0",          "Model=0,64",
        "Battery=-1,5",         "TxPower=5,-1",        "Model=0,0",            "Toggle=1,2,256,0,0,GEAR",
        "Toggle=1,2,0,-1,0,GEAR", "Battery=1,2,300",
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(read(std::string("[gui-128x64]\n") + line + "\n"),
                  std::string("Element outside the main page: ") + line + "\n");
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(elements(Model).empty());
    }
}

TEST_F(ModelFileRead, LayoutHoldsAtMost27Elements)
{
    std::string text = "[gui-128x64]\n";
    // One line more than there are slots: the first 27 are placed and the 28th causes the single
    // message. x starts at 1 and y is 1, so no element has the refused position 0,0.
    for (int i = 0; i < NUM_ELEMS + 1; i++)
        text += "Model=" + std::to_string(i + 1) + ",1\n";
    EXPECT_EQ(read(text), "No free element available (max = 27)\n");
    EXPECT_EQ(elements(Model).size(), 27u);
}

TEST_F(ModelFileRead, QuickPages)
{
    // Number 5 is past the last quick page and is reported but accepted, while 0 or no number at
    // all makes the key unknown and rejects the line. An empty value must not match a page that
    // has no name.
    run({
        {"any gui- section, map-matched", "[gui-other]\nquickpage1=Main_menu\nquickpage4=trims\nModel=5,5\n", "", 0,
         [](const ModelRecord &m) {
             EXPECT_EQ(m.pagecfg2.quickpage[0], PAGEID_MENU);
             EXPECT_EQ(m.pagecfg2.quickpage[3], PAGEID_TRIM);
             // Quick pages are read from any section whose name starts with gui-, but the element
             // line of this foreign layout is passed over without a message.
             EXPECT_FALSE(ELEM_USED(m.pagecfg2.elem[0]));
         }},
        {"unknown page", "[gui-128x64]\nquickpage2=Garage\n", "gui-128x64: Unknown page 'Garage' for quickpage2\n",
         0, nullptr},
        {"an unnamed page is not the empty name", "[gui-128x64]\nquickpage2=\n",
         "gui-128x64: Unknown page '' for quickpage2\n", 0, nullptr},
        {"number 5", "[gui-128x64]\nquickpage5=Trims\n", "gui-128x64: Only 4 quickpages are supported\n", 0,
         nullptr},
        {"number 0 and none", "[gui-128x64]\nquickpage0=Trims\nquickpage=Trims\n",
         "gui-128x64: Unknown key: quickpage0\ngui-128x64: Unknown key: quickpage\n", 2,
         [](const ModelRecord &m) {
             for (u8 q : m.pagecfg2.quickpage)
                 EXPECT_EQ(q, 0);
         }},
    });
}

TEST_F(ModelFileRead, LayoutFileReadsOnlyTheLayout)
{
    // Model data stands both at the top and in a section before the layout, so a reader that took
    // anything but the gui section would change the name or the channel count.
    dir.write("layout.ini", "name=Other\n[radio]\nnum_channels=4\n[gui-128x64]\nModel=3,4\nquickpage1=Trims\n");
    clear_model(1);
    EXPECT_EQ(CONFIG_ReadLayoutFile("layout.ini", &Model), 0);
    EXPECT_STREQ(Model.name, "");
    EXPECT_EQ(Model.num_channels, 0);
    EXPECT_EQ(elements(Model), std::vector<std::string>{"6 3,4 src 0 extra 0,0,0"});
    EXPECT_EQ(Model.pagecfg2.quickpage[0], PAGEID_TRIM);
    EXPECT_EQ(CONFIG_ReadLayoutFile("missing.ini", &Model), -1);
}

// ---------------------------------------------------------------------------
// Writer

TEST_F(ModelFile, DefaultModelWritesTheAlwaysWrittenSections)
{
    EXPECT_EQ(write(), DEFAULT_MODEL);
}

TEST_F(ModelFile, WriterOmitsDefaultsAndNeverWritesLoadKeys)
{
    // The values are set explicitly to what clear_model already gives: limits of -150 and 150, and
    // a failsafe that is switched off again although its number 20 stays stored. The writer has to
    // judge by meaning, so channel 1 leaves nothing behind and channel 2 just its changed limit.
    read("name=Heli\ntemplate=heli\nautomap=1\n[channel1]\nmin=-150\nmax=150\nfailsafe=20\nfailsafe=off\n"
         "[channel2]\nmin=-120\n[datalog]\nswitch=None\n");
    const std::string text = write();
    EXPECT_EQ(text.find("automap"), std::string::npos);
    EXPECT_EQ(text.find("template"), std::string::npos);
    EXPECT_EQ(text.find("failsafe"), std::string::npos);
    EXPECT_EQ(text.find("min=-150"), std::string::npos);
    EXPECT_NE(text.find("[channel2]\nmin=-120\n"), std::string::npos);
    EXPECT_NE(text.find("[datalog]\nswitch=None\n"), std::string::npos);
}

TEST_F(ModelFile, WriterOrderAndOmissionsOfEverySection)
{
    // The record is filled field by field, not read from text, so that it can hold combinations
    // the reader would not produce.
    clear_model(1);
    strcpy(Model.name, "Order");
    Model.permanent_timer = 77;
    Model.type = MODELTYPE_MULTI;
    strcpy(Model.icon, "modelico/quad.bmp");
    Model.num_channels = 7;
    Model.tx_power = TXPOWER_1mW;
    // A mixer of virtual channel 2 comes after every output channel; a
    // channel with only mixers has no header.
    Model.mixers[0].src = 3;
    // Channel 17 counted from 0 is Virt2. This mixer comes first in the array, yet the writer puts
    // it after the one for Ch5, because it goes through the channels in order.
    Model.mixers[0].dest = 17;
    Model.mixers[1].src = 1;
    Model.mixers[1].dest = 4;
    Model.mixers[1].flags = MUX_MULTIPLY;  // trim off
    Model.mixers[1].curve.type = static_cast<CurveType>(CURVE_FIXED | CURVE_SMOOTH);
    // A fixed curve has no points, so this value must not appear in the output.
    Model.mixers[1].curve.points[0] = 9;
    Model.limits[2].flags = CH_REVERSE;
    Model.limits[2].speed = 3;
    Model.templates[2] = MIXERTEMPLATE_COMPLEX;
    strcpy(Model.virtname[0], "Pitch");
    Model.num_ppmin = PPMIN_PACK(PPM_IN_TRAIN1, 4);
    Model.train_sw = 14;
    Model.ppm_map[1] = 2;
    Model.trims[3].src = 2;
    Model.trims[3].step = 10;
    Model.trims[3].value[5] = -3;
    Model.swash_type = SWASH_TYPE_140;
    Model.swash_invert = 2;
    Model.swashmix[2] = 80;
    Model.timer[0].type = TIMER_COUNTDOWN;
    Model.timer[0].timer = 300;
    Model.timer[0].val = 9;  // only a permanent timer writes it
    Model.timer[2].type = TIMER_PERMANENT;
    Model.timer[2].val = 5000;
    Model.timer[2].timer = 8;  // only a countdown writes it
    Model.telem_alarm[1] = 1;
    // Bit 1 belongs to the second alarm. Its value was left at 0 and is written all the same,
    // because the source makes the alarm used.
    Model.telem_flags = 2;
    Model.telem_alarm_th[1] = 3;
    Model.datalog.rate = 4;
    // Bits 0 and 4 are set, which are the items Timer1 and TelemV1.
    Model.datalog.source[0] = 0x11;
    Model.safety[0] = SAFE_ZERO;
    Model.safety[3] = SAFE_MIN;
    ELEM_SET_XY(Model.pagecfg2.elem[0], 1, 2);
    ELEM_SET_TYPE(Model.pagecfg2.elem[0], ELEM_BAR);
    ELEM_SET_XY(Model.pagecfg2.elem[1], 3, 4);
    ELEM_SET_TYPE(Model.pagecfg2.elem[1], ELEM_TOGGLE);
    Model.pagecfg2.elem[1].src = 14;  // two positions: the third icon is written as 0
    Model.pagecfg2.elem[1].extra[2] = 9;
    ELEM_SET_XY(Model.pagecfg2.elem[3], 5, 6);  // after the first free slot: not written
    Model.pagecfg2.quickpage[1] = PAGEID_TIMER;
    // The clips are set in the reverse of the order in which they must come out: switches first,
    // then aux buttons, then channels.
    Model.voice.mixer[0].music = 210;
    Model.voice.aux[0].music = 211;
    Model.voice.switches[0].music = 212;
    // The whole file is compared as one string, so the order of the sections, the blank lines and
    // the left-out keys are fixed together. A new key in the writer has to be added here at its
    // exact place.
    EXPECT_EQ(write(),
              "name=Order\npermanent_timer=77\nmixermode=Advanced\nicon=quad.bmp\ntype=multi\n"
              "[radio]\nprotocol=None\nnum_channels=7\ntx_power=1mW\n\n"
              "[channel3]\nreverse=1\nspeed=3\ntemplate=complex\n\n"
              "[mixer]\nsrc=AIL\ndest=Ch5\nusetrim=0\nmuxtype=multiply\ncurvetype=fixed\nsmooth=1\n\n"
              "[virtchan1]\nname=Pitch\n"
              "[mixer]\nsrc=THR\ndest=Virt2\n\n"
              "[ppm-in]\nmode=channel\nnum_channels=4\nswitch=GEAR1\ncenterpw=1500\ndeltapw=400\nmap2=Ch3\n\n"
              "[trim4]\nsrc=LEFT_V\nstep=10\nvalue=0,0,0,0,0,-3\n"
              "[swash]\ntype=140\nail_inv=1\ncol_mix=80\n"
              "[timer1]\ntype=countdown\ntime=300\n[timer3]\ntype=permanent\nval=5000\n"
              "[telemalarm2]\nsource=Volt1\nabove=1\nvalue=0\nthreshold=3\n"
              "[datalog]\nswitch=None\nrate=60 sec\nsource=Timer1\nsource=TelemV1\n"
              "[safety]\nAuto=zero\nTHR=min\n"
              "[gui-128x64]\nBargraph=1,2,None\nToggle=3,4,0,0,0,GEAR\nquickpage2=Timers\n"
              "[voice]\nRUD DR0=212\nAUX4_DOWN=211\nCh1=210\n");
}

TEST_F(ModelFile, WriterNeverIndexesWithTheDeleteMarker)
{
    clear_model(1);
    // The kinds whose lines carry the source. The value 255 set below is far outside their name
    // tables, so the writer has to check it before a lookup; names become None and the trim number
    // becomes 0.
    const ElemType kinds[] = {ELEM_SMALLBOX, ELEM_TOGGLE, ELEM_BAR, ELEM_VTRIM};
    for (int i = 0; i < 4; i++) {
        ELEM_SET_XY(Model.pagecfg2.elem[i], 10, 10 + i);
        ELEM_SET_TYPE(Model.pagecfg2.elem[i], kinds[i]);
        Model.pagecfg2.elem[i].src = 255;
    }
    EXPECT_EQ(write(), TOP + RADIO + DATALOG + SAFETY + GUI +
                           "Small-box=10,10,None\nToggle=10,11,0,0,0,None\nBargraph=10,12,None\nV-trim=10,13,0\n" +
                           VOICE);
}

// ---------------------------------------------------------------------------
// Round trips

struct RoundTrip {
    const char *title;
    std::string text;      // as written by hand
    std::string expected;  // as the writer writes it; empty: the same text
};

class ModelFileRoundTrip : public ModelFile {};

TEST_F(ModelFileRoundTrip, HandWrittenFilesOfEverySection)
{
    voice_clip(200);
    voice_clip(250);
    PROTOCOL_ReplaceModule(PROTOCOL_DSM2, options_module);
    // The sections that follow the one a case is about. Cases that change the datalog, layout or
    // voice section spell out the end of the file themselves.
    const std::string TAIL = DATALOG + SAFETY + GUI + VOICE;
    // Where expected is empty, the text must already be in the writer's form: its order, its
    // spelling and no key that has its default value. The others show what gets normalised, such
    // as freq_tune becoming Freq Tune and automap vanishing. Numbers sit at the ends of their
    // ranges, for example a time of 65535 and an alarm value of -2147483648, where a wrong field
    // width or sign would show.
    const std::vector<RoundTrip> cases = {
        {"top level", "name=Glider\npermanent_timer=3600\nmixermode=Standard\nicon=glider.bmp\ntype=plane\n" + RADIO + TAIL,
         ""},
        {"top level in another order and case", "TYPE=Plane\nName=Glider\nMIXERMODE=standard\nautomap=1\n",
         "name=Glider\nmixermode=Standard\ntype=plane\n" + RADIO + TAIL},
        {"radio and options",
         "[radio]\nprotocol=DSM2\nnum_channels=12\nfixed_id=-5\ntx_power=150mW\n\n[protocol_opts]\nfreq_tune=-7\n"
         "Power=High Power\n",
         TOP + "[radio]\nprotocol=DSM2\nnum_channels=12\nfixed_id=-5\ntx_power=150mW\n\n"
               "[protocol_opts]\nFreq Tune=-7\nPower=High Power\n\n" + TAIL},
        {"mixers of every shape",
         TOP + RADIO +
             "[channel1]\nreverse=1\nsafetysw=GEAR0\nsafetyval=-50\nmax=120\nspeed=10\nscalar=90\nscalar-=80\n"
             "subtrim=-15\ndisplay-scale=25\nfailsafe=-40\nmin=-110\ndisplay-format=%04X\ntemplate=expo_dr\n"
             "[mixer]\nsrc=!AIL\ndest=Ch1\nswitch=!GEAR1\nscalar=-100\noffset=5\nusetrim=0\nmuxtype=delay\n"
             "curvetype=13point\npoints=-100,-80,-60,-40,-20,-10,0,10,20,40,60,80,100\nsmooth=1\n"
             "[mixer]\nsrc=ELE\ndest=Ch1\nmuxtype=voice\ncurvetype=expo\npoints=-10,30\n\n"
             "[mixer]\nsrc=PPM2\ndest=Ch16\ncurvetype=absval\npoints=-5\n\n"
             "[virtchan1]\nname=Collect\ntemplate=complex\n[mixer]\nsrc=Virt1\ndest=Virt1\ncurvetype=fixed\n\n"
             "[mixer]\nsrc=Ch3\ndest=Virt4\n\n"
             "[virtchan10]\nname=Last\n" +
             TAIL,
         ""},
        {"ppm in channel mode",
         TOP + RADIO +
             "[ppm-in]\nmode=channel\nnum_channels=8\nswitch=!GEAR1\ncenterpw=1520\ndeltapw=420\nmap1=Ch16\n"
             "map8=Virt10\n\n" +
             TAIL,
         ""},
        {"ppm in stick mode",
         TOP + RADIO + "[ppm-in]\nmode=stick\nnum_channels=2\nswitch=None\ncenterpw=1500\ndeltapw=400\nmap3=!THR\n\n" +
             TAIL,
         ""},
        {"ppm in extend mode, pulse widths of 0",
         TOP + RADIO + "[ppm-in]\nmode=extend\nnum_channels=0\ncenterpw=0\ndeltapw=0\n\n" + TAIL, ""},
        {"trims, swash, timers, alarms, datalog, safety",
         TOP + RADIO +
             "[trim1]\nsrc=RIGHT_H\npos=TRIMRH+\nneg=TRIMRH-\nstep=191\n"
             "[trim2]\nsrc=Ch5\nswitch=FMODE\nvalue=1,-2,3,0,0,100\n"
             "[trim10]\nsrc=LEFT_H\nstep=0\n"
             "[swash]\ntype=120\nele_inv=1\nail_inv=1\ncol_inv=1\nail_mix=100\nele_mix=0\n"
             "[timer1]\nsrc=THR\n[timer2]\ntype=stop-prop\nresetsrc=!GEAR0\n"
             "[timer3]\ntype=cntdn-prop\nsrc=RUD DR1\ntime=65535\n[timer4]\ntype=permanent\nval=-1\n"
             "[telemalarm1]\nsource=RPM2\nvalue=2147483647\nthreshold=255\n"
             "[telemalarm6]\nsource=Temp4\nabove=1\nvalue=-2147483648\nthreshold=0\n"
             "[datalog]\nswitch=!Ch3\nrate=30 sec\nsource=Timer4\nsource=TelemRPM2\nsource=AIL\nsource=PPM8\n"
             "source=GPS Time\n"
             "[safety]\nAuto=max\nAIL=min\nVirt10=zero\nPPM8=max\n" +
             GUI + VOICE,
         ""},
        {"layout and voice",
         TOP + RADIO + DATALOG + SAFETY + GUI +
             "Small-box=1,10,Timer1\nBig-box=50,11,TelemRPM2\nSmall-box=3,12,Virt10\nBig-box=4,13,None\n"
             "Toggle=7,16,1,2,3,FMODE\nToggle=8,17,64,128,0,GEAR\nToggle=9,18,0,0,0,AIL\n"
             "Bargraph=8,17,Ch16\nBargraph=9,63,Virt10\nV-trim=10,19,10\nH-trim=127,20,0\n"
             "Model=12,21\nBattery=13,22\nTxPower=14,23\nquickpage1=Main menu\nquickpage4=Channel monitor\n" +
             VOICE +
             "RUD DR0=200\nFMODE2=250\nAUX4_DOWN=200\nAUX4_UP=250\nAUX5_DOWN=200\nAUX5_UP=250\ntimer1=200\n"
             "timer4=250\ntelemalarm1=200\ntelemalarm6=250\nCh1=200\nVirt10=250\n",
         ""},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.title);
        const std::string &text = c.text;
        const std::string &expected = c.expected.empty() ? c.text : c.expected;
        EXPECT_EQ(read(text), "");
        EXPECT_EQ(result, 0);
        // A copy, because read() clears and refills the global record below.
        const ModelRecord first = Model;
        const std::string written = write();
        EXPECT_EQ(written, expected);
        EXPECT_EQ(read(written), "");
        EXPECT_EQ(result, 0);
        // Equal text alone could hide a field that the writer drops. Comparing the two records
        // byte by byte shows that nothing the first reading stored was lost on the way.
        EXPECT_EQ(std::memcmp(&first, &Model, sizeof Model), 0) << "the written file reads as the same record";
        EXPECT_EQ(write(), written);
    }
}

// ---------------------------------------------------------------------------
// Writing to the slot's file

TEST_F(ModelFile, SlotPaths)
{
    char path[MODEL_PATH_SIZE];
    // Slot 0 is the default model and has a name of its own; the other slots carry their number.
    // The buffer must hold the three-digit case below as well.
    get_model_file(path, 0);
    EXPECT_STREQ(path, "models/default.ini");
    get_model_file(path, 7);
    EXPECT_STREQ(path, "models/model7.ini");
    get_model_file(path, 255);
    EXPECT_STREQ(path, "models/model255.ini");
}

TEST_F(ModelFile, WriteModelReplacesTheSlotsFile)
{
    // The old file has other contents than the new one, and it also makes the models directory
    // exist, which the writer needs.
    dir.write("models/model3.ini", "name=Old\n");
    clear_model(1);
    strcpy(Model.name, "New");
    EXPECT_EQ(CONFIG_WriteModel(3), 1);
    EXPECT_EQ(slurp("models/model3.ini"), "name=New\nmixermode=Advanced\n" + RADIO + DATALOG + SAFETY + GUI + VOICE);
    // The new text goes through a temporary file beside the target, and a successful write must
    // not leave it behind.
    EXPECT_FALSE(fs::exists("models/model3.ini.tmp"));
}

TEST_F(ModelFile, FailedWriteLeavesTheOldFileAndReportsFailure)
{
    dir.write("models/model1.ini", "name=Old\n");
    clear_model(1);
    strcpy(Model.name, "New");
    // The write breaks off at once or after part of the text is out. Wherever it fails, the old
    // file must be whole, the temporary file gone and the failure reported.
    for (long budget : {0L, 10L, 100L}) {
        SCOPED_TRACE(budget);
        ATOMIC_TestFailWritesAfter(budget);
        // Starts as success, so the writer has to report the failure itself for the check to pass.
        u8 ok = 1;
        EXPECT_EQ(capture_console([&] { ok = CONFIG_WriteModel(1); }), "Couldn't write file: models/model1.ini\n");
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(slurp("models/model1.ini"), "name=Old\n");
        EXPECT_FALSE(fs::exists("models/model1.ini.tmp"));
    }
}

TEST_F(ModelFile, UnopenableFileIsReported)
{
    // No file was put under models in this test, so the directory is missing and opening fails
    // before anything is written. The message differs from the one for a write that breaks off.
    u8 ok = 1;
    EXPECT_EQ(capture_console([&] { ok = CONFIG_WriteModel(2); }), "Couldn't open file: models/model2.ini\n");
    EXPECT_EQ(ok, 0);
}

TEST_F(ModelFile, WritingSuspendsTranslation)
{
    // A language that renames what the file stores.
    dir.write("language/lang_de.txt", "Deutsch\n:None\nKeine\n:Advanced\nErweitert\n:1 sec\n1 Sek\n");
    CONFIG_ReadLang(1);
    // Without a working translation the rest would prove nothing, so the test stops here if the
    // language did not load.
    ASSERT_STREQ(_tr("None"), "Keine");
    clear_model(1);
    // The file must hold the untranslated names. With "Keine" or "Erweitert" in it, a reader under
    // another language would not know the values.
    EXPECT_EQ(write(), DEFAULT_MODEL);
    // The language is suspended for the write alone and has to be back afterwards.
    EXPECT_STREQ(_tr("None"), "Keine");
    // The language is global, so it is set back for the tests that follow.
    CONFIG_ReadLang(0);
}

// ---------------------------------------------------------------------------
// Damaged files

class ModelFileDamaged : public ModelFile {
protected:
    // Reads without a crash and leaves a record that the writer and the
    // reader agree on. The reader's result for `text`.
    int survives(const std::string &text)
    {
        read(text);
        // Saved now, because the second read() below overwrites the member.
        const int first_result = result;
        // The destination is used as an index into per-channel tables, so whatever the file said,
        // it has to be in range even for mixers that are not in use.
        for (const Mixer &m : Model.mixers)
            EXPECT_LT(m.dest, NUM_CHANNELS);
        // The first reading may complain as much as it likes. What it stored must be writable,
        // though, and the written text must read back silently and give the same text again. An
        // entry that the writer can express but the reader refuses would fail here.
        const std::string first = write();
        EXPECT_EQ(read(first), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(write(), first);
        return first_result;
    }
};

TEST_F(ModelFileDamaged, BinaryGarbage)
{
    // The seed is fixed and the generator's sequence is laid down by the standard, so a failing
    // round fails again in the next run.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; round++) {
        std::string text;
        for (int i = 0; i < 4000; i++)
            text += static_cast<char>(rng() & 0xff);
        // With 4000 random bytes some line is bound to be rejected, so a result of 0 would mean
        // the garbage was not looked at.
        EXPECT_NE(survives(text), 0);
    }
}

TEST_F(ModelFileDamaged, GarbageBetweenKnownWords)
{
    // Words of the format in random order, so that most lines reach a handler.
    const char *words[] = {"[mixer]", "[channel", "[gui-128x64]", "[voice]", "[ppm-in]", "[trim", "[timer",
                           "[telemalarm", "[safety]", "[radio]", "src=", "dest=", "points=", "Toggle=",
                           "Small-box=", "Bargraph=", "V-trim=", "quickpage", "map", "Ch", "!", "-", ",",
                           "9", "0", "1", "=", "]", "\n", "AIL", "None", "min", "%", "%%", "d", "GEAR",
                           "display-format=", "icon=", "..", "/", "num_channels=", "999999999999"};
    std::mt19937 rng(99);
    for (int round = 0; round < 50; round++) {
        std::string text;
        // Several words are headers without their closing bracket, such as "[trim", so that random
        // digits and signs can form the number. Joining 600 pieces gives both valid sections and
        // ones that break off anywhere.
        for (int i = 0; i < 600; i++)
            text += words[rng() % std::size(words)];
        // The result is not compared: random words may form a text without a rejected line, and
        // what counts here is that the record stays consistent.
        survives(text);
    }
}

TEST_F(ModelFileDamaged, LongLinesAndTruncatedLines)
{
    // Each line is far longer than any field or line buffer it could be meant for: a source name,
    // a number list, a section header and a model name. The long parts must be cut or refused
    // without touching what lies next to them.
    survives("[mixer]\nsrc=" + std::string(10000, 'A') + "\n" + "points=" + std::string(10000, '9') + "\n" +
             "[" + std::string(10000, 'x') + "]\nname=" + std::string(10000, 'n') + "\n");
    // Lines that stop in the middle: a header without its bracket, keys without "=" or without a
    // value, lists ending in a comma, and a last line with no line end.
    survives("[mixer\nsrc\npoints=1,\n[gui-128x64]\nSmall-box=1\nToggle=1,2,3,4,5,\n[channel1]\nmin=\n"
             "display-format=\n[ppm-in]\nmap=\n[voice]\n=200\nname");
}

TEST_F(ModelFileDamaged, NumbersBeyondEveryRange)
{
    // Negating the most negative number the parser can give is undefined.
    survives("[channel2]\nmin=-99999999999999999999\nmax=99999999999999999999\n"
             "subtrim=-99999999999999999999\n[trim1]\nvalue=-99999999999999999999\n");
    // The huge negative number is held to -255 before its sign is dropped, so the stored limit is
    // 255 and not the result of an overflow.
    EXPECT_EQ(Model.limits[1].min, 255);
    EXPECT_EQ(Model.limits[1].max, 255);
}

TEST_F(ModelFileDamaged, ThousandMixerSections)
{
    std::string text;
    // The remainder spreads the mixers over Ch1 to Ch16, so the rewritten file groups them under
    // each output channel.
    for (int i = 0; i < 1000; i++)
        text += "[mixer]\nsrc=THR\ndest=Ch" + std::to_string(i % 16 + 1) + "\ncurvetype=3point\npoints=1,2,3\n";
    std::string console = read(text);
    int refused = 0;
    // Counts the messages by searching on from one place behind each hit; without the step the
    // same hit would be found forever.
    for (std::size_t at = 0; (at = console.find("Only 104 mixers", at)) != std::string::npos; at++)
        refused++;
    // Each section beyond the table gives its own message: 1000 - 104 = 896. They all have a src
    // line, so none is taken as a continuation of the one before.
    EXPECT_EQ(refused, 1000 - NUM_MIXERS);
    // The last entry must be in use, which shows that the limit was not applied one mixer too
    // early.
    EXPECT_NE(Model.mixers[NUM_MIXERS - 1].src, 0);
    survives(text);
}

}  // namespace
