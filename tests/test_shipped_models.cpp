// The models, templates and layouts that ship in the data directory: each
// model is what the writer writes back, the helicopters fit the standard
// mixer layout, every template has a name for the list and every layout
// fits the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/model.h"
#include "config/model_file.h"
#include "config/model_writer.h"
#include "harness.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"
#include "protocol/interface.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The .ini files of a directory, in name order.
std::vector<fs::path> ini_files(const fs::path &dir)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ini")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class ShippedData : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::copy(fs::path(ZUVO_SOURCE_DIR) / "filesystem/zuvo10", data, fs::copy_options::recursive);
        fs::current_path(data);
    }

    // Reads a model file over a cleared model; the reader's result.
    static int read_model(const fs::path &path)
    {
        clear_model(1);
        return CONFIG_ReadModelFile(path.c_str(), &Model);
    }
    // Reads a template as applying one does: over a model that keeps
    // everything but its mixers, trims and swash.
    static int read_template(const fs::path &path)
    {
        clear_model(1);
        clear_model(0);
        return CONFIG_ReadModelFile(path.c_str(), &Model);
    }

    TempDir dir;
    fs::path data = fs::path(dir.path()) / "zuvo10";
};

TEST_F(ShippedData, EverySlotFromOneToTenAndTheDefaultModelAreThere)
{
    EXPECT_TRUE(fs::is_regular_file("models/default.ini"));
    for (int n = 1; n <= 10; n++)
        EXPECT_TRUE(fs::is_regular_file("models/model" + std::to_string(n) + ".ini")) << n;
}

TEST_F(ShippedData, EveryModelReadsCleanlyAndIsWrittenBackByteForByte)
{
    const std::vector<fs::path> models = ini_files("models");
    ASSERT_FALSE(models.empty());
    for (const fs::path &path : models) {
        SCOPED_TRACE(path.string());
        int result = -2;
        capture_console([&] { result = read_model(path); });
        EXPECT_EQ(result, 0);
        EXPECT_NE(Model.name[0], '\0');
        EXPECT_NE(Model.protocol, PROTOCOL_NONE);
        u8 ok = 0;
        const std::string console = capture_console([&] { ok = CONFIG_WriteModelFile("rewritten.ini", &Model); });
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(console, "");
        EXPECT_EQ(slurp("rewritten.ini"), slurp(path));
    }
}

TEST_F(ShippedData, EmptySlotsCarryTheirOwnNames)
{
    for (int n = 4; n <= 10; n++) {
        const std::string name = "Model" + std::to_string(n);
        capture_console([&] { read_model("models/model" + std::to_string(n) + ".ini"); });
        EXPECT_STREQ(Model.name, name.c_str());
    }
}

// ---------------------------------------------------------------------------
// The standard mixer layout

constexpr unsigned PITCH = 18;  // virtual channel 3
constexpr unsigned RUDDER = 3;
constexpr unsigned GYRO1 = 4;
constexpr unsigned GYRO2 = 6;
constexpr unsigned AILERON_DR = 16;
constexpr unsigned ELEVATOR_DR = 17;
constexpr unsigned VIRT10 = 25;
// Templates are written in this channel order and mapped to the model's
// protocol when they are applied.
constexpr std::array<u8, 5> TEMPLATE_ORDER = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_GEAR1};

unsigned throttle_channel()
{
    const u8 *map = ProtocolChannelMap[Model.protocol];
    for (unsigned ch = 0; ch < 3; ch++) {
        if ((map ? map[ch] : TEMPLATE_ORDER[ch]) == INP_THROTTLE)
            return ch;
    }
    return 0;
}

std::vector<Mixer> replace_mixers(unsigned dest)
{
    std::vector<Mixer> out;
    for (const Mixer &m : Model.mixers) {
        if (m.src && m.dest == dest && MIXER_MUX(m) == MUX_REPLACE)
            out.push_back(m);
    }
    return out;
}

// Mixer 0 without a switch, then one mixer for each further position of
// the function's switch.
void expect_one_mixer_per_position(const std::vector<Mixer> &mixers, unsigned positions)
{
    ASSERT_GE(mixers.size(), positions);
    ASSERT_GE(positions, 2u);
    EXPECT_EQ(mixers[0].sw, 0);
    const int first = INPUT_GetFirstSwitch(mixers[1].sw);
    EXPECT_EQ(static_cast<unsigned>(INPUT_NumSwitchPos(first)), positions);
    for (unsigned p = 1; p < positions; p++)
        EXPECT_EQ(mixers[p].sw, first + static_cast<int>(p)) << "position " << p;
}

void expect_standard_layout()
{
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(Model.type, MODELTYPE_HELI);
    const unsigned throttle = throttle_channel();
    const std::vector<Mixer> thr = replace_mixers(throttle);
    const std::vector<Mixer> pitch = replace_mixers(PITCH);
    const std::vector<Mixer> gyro1 = replace_mixers(GYRO1);
    const std::vector<Mixer> gyro2 = replace_mixers(GYRO2);
    const std::vector<Mixer> ail = replace_mixers(AILERON_DR);
    const std::vector<Mixer> ele = replace_mixers(ELEVATOR_DR);
    const std::vector<Mixer> rud = replace_mixers(RUDDER);

    EXPECT_EQ(thr.size(), 3u);
    EXPECT_TRUE(pitch.size() == 3 || pitch.size() == 4) << pitch.size();
    EXPECT_GE(gyro1.size() + gyro2.size(), 3u);
    EXPECT_EQ(ail.size() + ele.size() + rud.size(), 9u);
    EXPECT_TRUE(replace_mixers(VIRT10).empty());
    const auto cyclic = std::count_if(Model.templates, Model.templates + NUM_OUT_CHANNELS, [](u8 t) {
        return t >= MIXERTEMPLATE_CYC1 && t <= MIXERTEMPLATE_CYC3;
    });
    EXPECT_EQ(cyclic, 3);

    // Each function channel as rewriting it for its switch would leave it.
    const std::pair<const char *, const std::vector<Mixer> *> functions[] = {
        {"throttle", &thr}, {"gyro", &gyro1}, {"aileron", &ail}, {"elevator", &ele}, {"rudder", &rud}};
    for (const auto &[name, mixers] : functions) {
        SCOPED_TRACE(name);
        expect_one_mixer_per_position(*mixers, static_cast<unsigned>(mixers->size()));
    }
    ASSERT_EQ(pitch.size(), 4u);
    expect_one_mixer_per_position(pitch, 3);
    // Throttle hold: the throttle's safety switch, and the pitch channel's
    // last mixer on that switch's position 0, inverted.
    const u8 hold = static_cast<u8>(SRC_NUM(Model.limits[throttle].safetysw));
    ASSERT_NE(hold, 0);
    EXPECT_EQ(pitch[3].sw, INPUT_GetFirstSwitch(hold) | SRC_INVERTED);
}

TEST_F(ShippedData, StandardHelicopterModelFitsTheStandardLayout)
{
    int result = -2;
    capture_console([&] { result = read_model("models/model1.ini"); });
    ASSERT_EQ(result, 0);
    expect_standard_layout();
}

TEST_F(ShippedData, StandardHelicopterTemplateFitsTheStandardLayout)
{
    int result = -2;
    capture_console([&] { result = read_template("template/heli_std.ini"); });
    ASSERT_EQ(result, 0);
    expect_standard_layout();
}

// ---------------------------------------------------------------------------
// Templates and layouts

// The value of the top-level "template" key ("" when there is none).
std::string template_text(const std::string &file)
{
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            break;
        const std::string key = "template=";
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    }
    return "";
}

TEST_F(ShippedData, EveryTemplateHasAListNameAShortFileNameAndReadsCleanly)
{
    const std::vector<fs::path> templates = ini_files("template");
    EXPECT_GE(templates.size(), 5u);
    EXPECT_TRUE(fs::is_regular_file("template/heli_std.ini"));
    for (const fs::path &path : templates) {
        SCOPED_TRACE(path.string());
        EXPECT_LE(path.filename().string().size(), 12u);
        EXPECT_NE(template_text(slurp(path)), "");
        int result = -2;
        capture_console([&] { result = read_template(path); });
        EXPECT_EQ(result, 0);
        EXPECT_NE(Model.mixers[0].src, 0);
    }
}

struct Box {
    int x, y, w, h;
};

bool overlap(const Box &a, const Box &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_F(ShippedData, EveryLayoutPlacesItsElementsOnTheScreenWithoutOverlap)
{
    const std::vector<fs::path> layouts = ini_files("layout");
    EXPECT_GE(layouts.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file("layout/default.ini"));
    for (const fs::path &path : layouts) {
        SCOPED_TRACE(path.string());
        clear_model(1);
        std::string console;
        int result = -2;
        console = capture_console([&] { result = CONFIG_ReadLayoutFile(path.c_str(), &Model); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(console, "");
        std::vector<Box> boxes;
        for (const elem &e : Model.pagecfg2.elem) {
            if (!ELEM_USED(e))
                break;
            const unsigned type = ELEM_TYPE(e);
            ASSERT_LT(type, static_cast<unsigned>(ELEM_LAST));
            u16 w = 0, h = 0;
            GetElementSize(type, &w, &h);
            const Box b{static_cast<int>(ELEM_X(e)), static_cast<int>(ELEM_Y(e)), w, h};
            EXPECT_LE(b.x + b.w, 128) << "element " << boxes.size();
            EXPECT_LE(b.y + b.h, 64) << "element " << boxes.size();
            for (std::size_t i = 0; i < boxes.size(); i++)
                EXPECT_FALSE(overlap(b, boxes[i])) << "elements " << i << " and " << boxes.size();
            boxes.push_back(b);
        }
        EXPECT_GE(boxes.size(), 5u);
    }
}

}  // namespace

namespace {

// Loading a shipped slot as the transmitter does prints nothing (but the
// voice port's set-up) and leaves
// a model that the next save point has no reason to write.
TEST_F(ShippedData, EverySlotLoadsSilentlyAndCleanly)
{
    for (u8 slot = 0; slot <= 10; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(without_voice_init(capture_console([&] { CONFIG_ReadModel(slot); })), "");
        EXPECT_FALSE(CONFIG_IsModelChanged());
    }
}

}  // namespace

namespace {

// The shipped trainer aeroplane (slot 2) flown from a script, its channels
// compared with values worked out from its file:
//   Ch1 ELE 40 %, expo 20: (20*640 + 80*4000 + 50) / 100 = 3328
//   Ch2 AIL -100 %: expo keeps the end point: -10000
//   Ch3 THR 20 %, a plain mixer: 2000
//   Ch4 RUD 60 %, expo 15: (15*2160 + 85*6000 + 50) / 100 = 5424
//   Ch5 GEAR1 on: 10000, after 80 passes at speed 30 (250 a pass)
//   Ch6 MIX position 1: the fixed mixer at scalar 0 replaces -100 %: 0
// On the dual-rate position the aileron takes expo 40 at 65 %:
//   (40*10000 + 60*10000 + 50) / 100 = 10000, * 65 / 100 = -6500.
TEST(ShippedModelFlight, TrainerChannelsFollowItsMixersWorkedOutByHand)
{
    TempDir dir;
    const fs::path data = fs::path(dir.path()) / "filesystem/zuvo10";
    fs::create_directories(data.parent_path());
    fs::copy(fs::path(ZUVO_SOURCE_DIR) / "filesystem/zuvo10", data, fs::copy_options::recursive);
    std::string tx = slurp(data / "tx.ini");
    ASSERT_EQ(tx.rfind("current_model=1\n", 0), 0u);
    tx.replace(0, 16, "current_model=2\n");
    std::ofstream(data / "tx.ini", std::ios::binary) << tx;

    const ProgramRun run = run_program({"-C", dir.path(), "--headless", "--script", "-"},
                                       "wait 300\n"
                                       "input ELE 40\ninput AIL -100\ninput THR 20\ninput RUD 60\n"
                                       "switch GEAR 1\nswitch MIX 1\n"
                                       "wait 1000\nprint channels\n"
                                       "switch AIL_DR 1\nwait 10\nprint channels\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string channels = "3328 -10000 2000 5424 10000 0 0 0 0 0 0 0 0 0 0 0\n"
                                 "3328 -6500 2000 5424 10000 0 0 0 0 0 0 0 0 0 0 0\n";
    ASSERT_GE(run.out.size(), channels.size());
    EXPECT_EQ(run.out.substr(run.out.size() - channels.size()), channels) << run.out;
    // The shipped directory starts without a complaint.
    EXPECT_EQ(run.out.find("Fail"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Couldn't"), std::string::npos) << run.out;
}

}  // namespace
