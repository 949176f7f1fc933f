// Source numbering and names, switches, selector steps, the stick-mode
// mapping and the input watch.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "harness.h"
#include "heard.h"
#include "music.h"
#include "inputs.h"
#include "target/common/emu/emulator.h"

namespace {

namespace fs = std::filesystem;

class Inputs : public Headless {};

// Mask for one input in Transmitter.ignore_src, where a set bit marks that input as absent: bit(9)
// is 0x200. The input must be below 32, the width of the mask.
constexpr u32 bit(int input)
{
    return 1u << input;
}

// ---- Names -------------------------------------------------------------------

struct NameCase {
    // The low seven bits are the source number and 0x80 marks inversion, so 0x8D is source 13
    // inverted.
    unsigned src;
    // The abbreviated names drop the position digit of a switch, and the real ones show "Virt3"
    // even where the model gives that channel a name.
    const char *full, *real, *abbrev, *abbrev_real;
};

// googletest prints a parameter through this operator, so a failing case is shown by its source
// number.
std::ostream &operator<<(std::ostream &os, const NameCase &c)
{
    return os << "src 0x" << std::hex << c.src;
}

class SourceName : public Headless, public testing::WithParamInterface<NameCase> {};

TEST_P(SourceName, FourVariants)
{
    // Virtual channels start at source 37, so index 2 names source 39, which the table expects as
    // "Flaps" or "Virt3".
    std::strcpy(Model.virtname[2], "Flaps");
    const NameCase &c = GetParam();
    // The four functions share this buffer, so each name is compared before the next call
    // overwrites it.
    char buf[SOURCE_NAME_SIZE];
    EXPECT_STREQ(INPUT_SourceName(buf, c.src), c.full);
    EXPECT_STREQ(INPUT_SourceNameReal(buf, c.src), c.real);
    EXPECT_STREQ(INPUT_SourceNameAbbrevSwitch(buf, c.src), c.abbrev);
    EXPECT_STREQ(INPUT_SourceNameAbbrevSwitchReal(buf, c.src), c.abbrev_real);
    // Compares addresses, not text: the function returns the buffer it was given, which lets
    // callers use the call as a string.
    EXPECT_EQ(INPUT_SourceName(buf, c.src), buf);
}

// The rows touch the first and last source of most groups. An inverted 0 (0x80) is still a plain
// "None" with no mark. 0x10D has 0x0D in its low byte, the number of GEAR0, but must not be cut
// down to it: the higher bits make it an unknown source.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SourceName,
    testing::Values(
        NameCase{0, "None", "None", "None", "None"},
        NameCase{0x80, "None", "None", "None", "None"},
        NameCase{1, "AIL", "AIL", "AIL", "AIL"},
        NameCase{0x83, "!THR", "!THR", "!THR", "!THR"},
        NameCase{6, "AUX5", "AUX5", "AUX5", "AUX5"},
        NameCase{7, "RUD DR0", "RUD DR0", "RUD DR", "RUD DR"},
        NameCase{12, "AIL DR1", "AIL DR1", "AIL DR", "AIL DR"},
        NameCase{0x8D, "!GEAR0", "!GEAR0", "!GEAR", "!GEAR"},
        NameCase{17, "MIX2", "MIX2", "MIX", "MIX"},
        NameCase{0x94, "!FMODE2", "!FMODE2", "!FMODE", "!FMODE"},
        NameCase{21, "Ch1", "Ch1", "Ch1", "Ch1"},
        NameCase{0xA4, "!Ch16", "!Ch16", "!Ch16", "!Ch16"},
        NameCase{37, "Virt1", "Virt1", "Virt1", "Virt1"},
        NameCase{39, "Flaps", "Virt3", "Flaps", "Virt3"},
        NameCase{0xA7, "!Flaps", "!Virt3", "!Flaps", "!Virt3"},
        NameCase{46, "Virt10", "Virt10", "Virt10", "Virt10"},
        NameCase{47, "PPM1", "PPM1", "PPM1", "PPM1"},
        NameCase{0xB6, "!PPM8", "!PPM8", "!PPM8", "!PPM8"},
        // Numbers past the last source (a damaged file) name no source.
        NameCase{55, "None", "None", "None", "None"},
        NameCase{0xFF, "None", "None", "None", "None"},
        NameCase{0x10D, "None", "None", "None", "None"},
        NameCase{~0u, "None", "None", "None", "None"}));

TEST_F(Inputs, VirtualNameFillingItsFieldIsCutAtNineCharacters)
{
    std::memcpy(Model.virtname[0], "ABCDEFGHIJ", sizeof Model.virtname[0]);  // no terminator
    // This name lies directly behind the unterminated one, so reading past the first field would
    // bring "Next" into the result.
    std::strcpy(Model.virtname[1], "Next");
    char buf[SOURCE_NAME_SIZE];
    EXPECT_STREQ(INPUT_SourceName(buf, 37), "ABCDEFGHI");
    // The inversion mark comes on top of the nine characters and does not push one out.
    EXPECT_STREQ(INPUT_SourceName(buf, 0x80 | 37), "!ABCDEFGHI");
    EXPECT_STREQ(INPUT_SourceName(buf, 38), "Next");
}

// The working directory is a scratch one holding a language file.
class InputsLongTranslation : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir.path());
        // Longer than the name buffer for every word, so each name has to be cut.
        const std::string very_long(250, 'X');
        std::string file = "Long\n";
        // Each entry is a colon with the English text, then its translation on the next line.
        // These are the words that the sources in the test below are built from.
        for (const char *text : {"None", "AIL", "GEAR", "MIX", "Ch", "Virt", "PPM"})
            file += std::string(":") + text + "\n" + very_long + "\n";
        dir.write("language/lang1.txt", file);
        CONFIG_ReadLang(1);
        // Stops here if the language was not loaded, since the names would then be short and the
        // cut would not be tested.
        ASSERT_EQ(Transmitter.language, 1);
    }


    TempDir dir;
};

TEST_F(InputsLongTranslation, NameStopsAtTheStatedSize)
{
    using NameFn = const char *(*)(char *, unsigned);
    for (NameFn fn : {INPUT_SourceName, INPUT_SourceNameReal, INPUT_SourceNameAbbrevSwitch,
                      INPUT_SourceNameAbbrevSwitchReal}) {
        // One source for each translated word: None, AIL, GEAR, MIX, Ch, Virt and PPM. 0x8D and
        // 0xA6 are inverted, so the mark has to fit as well.
        for (unsigned src : {0u, 1u, 0x8Du, 17u, 21u, 0xA6u, 40u, 54u}) {
            SCOPED_TRACE(src);
            // The eight bytes past the stated size are a guard area; filled with '#', they show
            // any write beyond it.
            char buf[SOURCE_NAME_SIZE + 8];
            std::memset(buf, '#', sizeof buf);
            fn(buf, src);
            const std::string mark = (src & 0x80) ? "!" : "";
            // The mark counts towards the size: a plain name has SOURCE_NAME_SIZE - 1 characters
            // X, an inverted one has one X fewer, and the terminator takes the last byte.
            EXPECT_EQ(std::string(buf), mark + std::string(SOURCE_NAME_SIZE - 1 - mark.size(), 'X'));
            EXPECT_EQ(std::string(buf + SOURCE_NAME_SIZE, 8), std::string(8, '#'));
        }
    }
}

// ---- Switches ------------------------------------------------------------------

struct SwitchCase {
    unsigned src;
    // pos is -1 and num is 0 for a source that is not a switch, and first is then the source
    // itself.
    int pos, num, first;
};

TEST_F(Inputs, SwitchPositionsCountsAndFirstPositions)
{
    // Sources 7 to 14 are four switches with two positions, 15 to 20 two switches with three.
    // Source 16 is thus position 1 of 3, and its first position is 15. An inverted source such as
    // 0x8D does not count as a switch here and comes back unchanged.
    const SwitchCase cases[] = {
        {0, -1, 0, 0},    {1, -1, 0, 1},    {6, -1, 0, 6},     {7, 0, 2, 7},     {8, 1, 2, 7},
        {9, 0, 2, 9},     {12, 1, 2, 11},   {13, 0, 2, 13},    {14, 1, 2, 13},   {15, 0, 3, 15},
        {16, 1, 3, 15},   {17, 2, 3, 15},   {18, 0, 3, 18},    {20, 2, 3, 18},   {21, -1, 0, 21},
        {54, -1, 0, 54},  {0x8D, -1, 0, 0x8D}, {1000, -1, 0, 1000},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(INPUT_SwitchPos(c.src), c.pos);
        EXPECT_EQ(INPUT_NumSwitchPos(c.src), c.num);
        EXPECT_EQ(INPUT_GetFirstSwitch(static_cast<int>(c.src)), c.first);
    }
    EXPECT_EQ(INPUT_SwitchPos(~0u), -1);
    EXPECT_EQ(INPUT_NumSwitchPos(~0u), 0);
    // A negative number is no switch either and is handed back as it is.
    EXPECT_EQ(INPUT_GetFirstSwitch(-5), -5);
}

TEST_F(Inputs, AbsentLastPositionIsNotCounted)
{
    // Absence of the last position alone lowers the count. With MIX2 absent the switch has 2
    // positions; with MIX1 absent it keeps 3, because MIX2 must still be position 2. With every
    // bit set FMODE still counts 2.
    const struct {
        u32 ignore;
        unsigned src;
        int num;
    } cases[] = {
        {bit(INP_MIX2), INP_MIX0, 2},
        // Whichever position is asked about.
        {bit(INP_MIX2), INP_MIX1, 2},
        {bit(INP_MIX2), INP_MIX2, 2},
        // An absent middle position keeps the numbering.
        {bit(INP_MIX1), INP_MIX0, 3},
        {bit(INP_MIX1), INP_MIX2, 3},
        {bit(INP_FMOD2), INP_FMOD0, 2},
        // Inputs of the next switch being absent do not matter.
        {bit(INP_MIX2) | bit(INP_FMOD0) | bit(INP_FMOD1), INP_MIX0, 2},
        {bit(INP_FMOD0), INP_MIX0, 3},
        {~0u, INP_FMOD0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.src);
        Transmitter.ignore_src = c.ignore;
        EXPECT_EQ(INPUT_NumSwitchPos(c.src), c.num);
    }
}

// ---- Selectors -------------------------------------------------------------------

TEST_F(Inputs, AbbrevSelectorOffersEachSwitchOnceAsItsFirstPosition)
{
    // From source 6 a step forward lands on 7, then on 9, as 8 is the second position of the same
    // switch. After the last switch at 18 the steps go on singly, 21 and 22.
    const std::vector<int> forward = {7, 9, 11, 13, 15, 18, 21, 22};
    std::vector<int> seen;
    // The result of one step is the start of the next; the loop ends by count, so a selector that
    // got stuck would fail the comparison and not hang.
    for (int src = 6; seen.size() < forward.size();)
        seen.push_back(src = INPUT_SelectAbbrevSource(src, 1));
    EXPECT_EQ(seen, forward);

    // Going back from 21 gives 18, the first position of that switch, and not its last one, 20.
    const std::vector<int> back = {18, 15, 13, 11, 9, 7, 6};
    seen.clear();
    for (int src = 21; seen.size() < back.size();)
        seen.push_back(src = INPUT_SelectAbbrevSource(src, -1));
    EXPECT_EQ(seen, back);
}

TEST_F(Inputs, AbbrevSelectorSteps)
{
    // A switch is left out when its first position is absent: with bit 13 alone set, the step from
    // 11 goes to 15 although 14 is present. The mask 0x1FFFFE marks inputs 1 to 20 as absent, so
    // one step from 0 reaches 21. A step of 0 keeps even a middle position such as 16.
    const struct {
        u32 ignore;
        int src, dir, expect;
    } cases[] = {
        // Held buttons and larger values step by one entry too.
        {0, 6, 2, 7}, {0, 6, 100, 7}, {0, 21, -2, 18}, {0, 21, -100, 18},
        // The ends.
        {0, 54, 1, 54}, {0, 0, -1, 0}, {0, 1, -1, 0}, {0, 53, 1, 54},
        // No step keeps the source.
        {0, 16, 0, 16}, {0, 7, 0, 7},
        // Absent inputs are skipped, a whole absent switch too.
        {bit(9) | bit(10), 7, 1, 11}, {bit(9) | bit(10), 11, -1, 7},
        {bit(5) | bit(6), 4, 1, 7}, {bit(5) | bit(6), 7, -1, 4},
        {bit(13), 11, 1, 15},
        {bit(INP_FMOD0) | bit(INP_FMOD1) | bit(INP_FMOD2), 15, 1, 21},
        {bit(INP_FMOD0) | bit(INP_FMOD1) | bit(INP_FMOD2), 21, -1, 15},
        {bit(1), 2, -1, 0},
        {0x1FFFFE, 0, 1, 21}, {0x1FFFFE, 21, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.src << " dir " << c.dir << " ignore 0x" << std::hex
                                        << c.ignore);
        Transmitter.ignore_src = c.ignore;
        EXPECT_EQ(INPUT_SelectAbbrevSource(c.src, c.dir), c.expect);
    }
}

TEST_F(Inputs, SourceSelectorSkipsAbsentInputsAndKeepsInversion)
{
    // Unlike the abbreviated selector, this one stops at every position of a switch, so 7 steps to
    // 8. The 0x80 bit is set aside for the step and put back. At the ends, 0 and 54, the source
    // stays and changed is 0. Source 0 can be chosen even when its own bit is set in the mask.
    const struct {
        u32 ignore;
        int src, dir, expect;
        u8 changed;
    } cases[] = {
        {0, 0, 1, 1, 1}, {0, 7, 1, 8, 1}, {0, 8, -1, 7, 1}, {0, 10, 2, 11, 1}, {0, 10, -50, 9, 1},
        {0, 0x80 | 7, 1, 0x80 | 8, 1},
        {0, 54, 1, 54, 0}, {0, 0, -1, 0, 0}, {0, 0x80, -1, 0x80, 0}, {0, 0x80 | 54, 2, 0x80 | 54, 0},
        {0, 12, 0, 12, 0},
        {bit(5) | bit(6), 4, 1, 7, 1}, {bit(5) | bit(6), 0x80 | 4, 1, 0x80 | 7, 1},
        {bit(5) | bit(6), 7, -1, 4, 1}, {bit(5) | bit(6), 0x80 | 7, -2, 0x80 | 4, 1},
        // A stored source that is absent moves down even without a step.
        {bit(5) | bit(6), 5, 0, 4, 1},
        {bit(1) | bit(0), 2, -1, 0, 1},
        {0x1FFFFE, 0, 1, 21, 1}, {0x1FFFFE, 21, -1, 0, 1},
        {bit(20), 19, 1, 21, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.src << " dir " << c.dir << " ignore 0x" << std::hex
                                        << c.ignore);
        Transmitter.ignore_src = c.ignore;
        // Starts as neither 0 nor 1, so the check also shows that the flag is written when nothing
        // changed.
        u8 changed = 0xAA;
        EXPECT_EQ(INPUT_SelectSource(c.src, c.dir, &changed), c.expect);
        EXPECT_EQ(changed, c.changed);
        // The flag is optional: a null pointer must give the same source.
        EXPECT_EQ(INPUT_SelectSource(c.src, c.dir, nullptr), c.expect);
    }
}

TEST_F(Inputs, SelectInputReplacesTheSourceAndKeepsInversion)
{
    // Inversion is not counted as a difference: 0x85 with new source 5 stays 0x85 and reports no
    // change, while new source 9 gives 0x89.
    const struct {
        int src, new_source, expect;
        u8 changed;
    } cases[] = {
        {5, 9, 9, 1},
        {0x80 | 5, 9, 0x80 | 9, 1},
        {0x80 | 5, 5, 0x80 | 5, 0},
        {5, 5, 5, 0},
        {0, 3, 3, 1},
        // The inversion is the stored source's, never the new one's.
        {3, 0x80 | 7, 7, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.src);
        u8 changed = 0xAA;
        EXPECT_EQ(INPUT_SelectInput(c.src, c.new_source, &changed), c.expect);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(INPUT_SelectInput(c.src, c.new_source, nullptr), c.expect);
    }
}

// ---- Stick mode, aliases, buttons -----------------------------------------------

TEST_F(Inputs, StickModeMappingIsItsOwnInverse)
{
    // Mode 2 swaps inputs 2 and 3, mode 3 swaps 1 and 4, and mode 4 does both. Values that are no
    // mode, here 0 and 7, map like mode 1.
    const struct {
        u32 mode;
        unsigned ail, ele, thr, rud;
    } cases[] = {
        {MODE_1, 1, 2, 3, 4}, {MODE_2, 1, 3, 2, 4}, {MODE_3, 4, 2, 3, 1},
        {MODE_4, 4, 3, 2, 1}, {0, 1, 2, 3, 4},      {7, 1, 2, 3, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Transmitter.mode = static_cast<Mode>(c.mode);
        EXPECT_EQ(MIXER_MapChannel(INP_AILERON), c.ail);
        EXPECT_EQ(MIXER_MapChannel(INP_ELEVATOR), c.ele);
        EXPECT_EQ(MIXER_MapChannel(INP_THROTTLE), c.thr);
        EXPECT_EQ(MIXER_MapChannel(INP_RUDDER), c.rud);
        // Inputs above the rudder must pass through unchanged in any mode. The mapping consists of
        // swaps, so applying it twice has to give back every input, and one function serves both
        // directions.
        for (unsigned ch = 0; ch <= NUM_SOURCES; ch++) {
            if (ch > INP_RUDDER) {
                EXPECT_EQ(MIXER_MapChannel(ch), ch);
            }
            EXPECT_EQ(MIXER_MapChannel(MIXER_MapChannel(ch)), ch);
        }
    }
}

TEST_F(Inputs, AliasNamesResolveToSwitchPositions)
{
    // The rows stand in the order of the function's index, which the loop counts up. Most aliases
    // mean position 1 of a switch, such as "GEAR" for 14; "DR0" means position 0, source 11.
    const struct {
        const char *name;
        unsigned src;
    } table[] = {
        {"DR", 12}, {"AIL DR", 12}, {"RUD DR", 8}, {"ELE DR", 10}, {"GEAR", 14}, {"DR0", 11}, {"DR1", 12},
    };
    unsigned idx = 0;
    for (const auto &entry : table) {
        unsigned val = 0;
        EXPECT_STREQ(INPUT_MapSourceName(idx++, &val), entry.name);
        EXPECT_EQ(val, entry.src);
    }
    // idx now equals the number of aliases, the first index past the end. Such an index returns
    // null and leaves the output value alone, which a caller can use to end a search.
    for (unsigned past : {idx, idx + 1, ~0u}) {
        unsigned val = 99;
        EXPECT_EQ(INPUT_MapSourceName(past, &val), nullptr);
        EXPECT_EQ(val, 99u);
    }
    EXPECT_STREQ(INPUT_MapSourceName(0, nullptr), "DR");
}

TEST_F(Inputs, ButtonNames)
{
    EXPECT_STREQ(INPUT_ButtonName(0), "None");
    EXPECT_STREQ(INPUT_ButtonName(1), "TRIMLV-");
    EXPECT_STREQ(INPUT_ButtonName(12), "TRIM_R+");
    EXPECT_STREQ(INPUT_ButtonName(18), "Exit");
    // Past the last button the name is an empty string, not null, so it can be printed without a
    // check.
    EXPECT_STREQ(INPUT_ButtonName(19), "");
    EXPECT_STREQ(INPUT_ButtonName(~0u), "");
}

// ---- Input watch ------------------------------------------------------------------

struct Call {
    std::string what;
    // For "gui" a is the source and b its value; for "music" and "value" a is the clip, and b is 0
    // or the percent.
    int a, b;
    u32 at;
    bool operator==(const Call &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << c.what << "(" << c.a << ", " << c.b << ") @" << c.at;
}

// Filled by the selector's callback and by record_heard(). It outlives a single test, so SetUp()
// and check() empty it.
std::vector<Call> calls;

// The selected source selector is told of every reported input.
const char *record_gui(guiObject_t *, int source, int value, void *)
{
    calls.push_back({"gui", source, value, CLOCK_getms()});
    return "";
}
const char *no_value(guiObject_t *, int, void *)
{
    return "";
}

// What the watch had the voice player say in this pass, after its other
// reports: a clip ("music") or a clip and the knob's percent ("value").
void record_heard()
{
    for (const Spoken &sp : HEARD_Spoken()) {
        // A clip alone has no words; a spoken number has them and must be a percent without
        // decimals.
        if (sp.words.empty()) {
            calls.push_back({"music", sp.music, 0, sp.ms});
            continue;
        }
        EXPECT_EQ(sp.unit, VOICE_UNIT_PERCENT);
        EXPECT_EQ(sp.prec, 0);
        calls.push_back({"value", sp.music, static_cast<int>(sp.value), sp.ms});
    }
    // Emptied so that the next pass does not record the same speech again.
    HEARD_Clear();
}

// Sticks and knobs centred, every switch at position 0; the watch has seen
// that much already.
class InputsWatch : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        Transmitter.mode = MODE_1;
        // Stick positions run from 0 to 10 and read as position * 2000 - 10000, so 5 is the
        // centre, 0.
        EMU_SetStick(EMU_RIGHT_H, 5);
        EMU_SetStick(EMU_LEFT_V, 5);
        EMU_SetStick(EMU_RIGHT_V, 5);
        EMU_SetStick(EMU_LEFT_H, 5);
        EMU_SetStick(EMU_AUX4, 5);
        EMU_SetStick(EMU_AUX5, 5);
        calls.clear();
        GUI_CreateTextSourcePlate(&selector, 0, 0, 40, 10, &Display.font[DEFAULT_FONT], nullptr, no_value,
                                  record_gui, nullptr);
        // The watch reports to the selected object, so without this record_gui() would not be
        // called.
        GUI_SetSelected(&selector.header);
        HEARD_Listen();
    }


    // The watch after start-up, with nothing reported yet.
    void settle()
    {
        // The first pass reports a switch position that is on; it is made here and thrown away so
        // that tests start from silence.
        INPUT_CheckChanges();
        HEARD_Clear();
        calls.clear();
    }

    // What one pass of the watch reports.
    std::vector<Call> check()
    {
        calls.clear();
        INPUT_CheckChanges();
        // The speech is fetched after the pass, so in the result a switch's sound follows its
        // "gui" report.
        record_heard();
        return calls;
    }

    // Main-loop passes every 10 ms for `ms`; returns all reports.
    std::vector<Call> run_watch(u32 ms)
    {
        std::vector<Call> all;
        for (u32 t = 0; t < ms; t += 10) {
            // The clock moves before each pass, so run_watch(10) is a single pass 10 ms later.
            run_ms(10);
            for (const Call &c : check())
                all.push_back(c);
        }
        return all;
    }

    // Stamps the current time, so it matches a report only if the clock has not moved since that
    // pass. Tests that use run_watch() write out the times.
    static Call gui_call(int source, int value) { return {"gui", source, value, CLOCK_getms()}; }
    guiTextSelect_t selector{};
};

TEST_F(InputsWatch, FirstPassReportsTheLowestOnPositionOnly)
{
    const struct {
        int rud_dr, ele_dr;
        int expect;
    } cases[] = {{0, 0, INP_RUD_DR0}, {1, 0, INP_RUD_DR1}, {1, 1, INP_RUD_DR1}};
    // With both switches at position 1, sources 8 and 10 are on and the lower one is reported. The
    // second pass stays silent, as the other was recorded as on too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expect);
        INPUT_ResetWatch();
        EMU_SetSwitch(EMU_SW_RUD_DR, c.rud_dr);
        EMU_SetSwitch(EMU_SW_ELE_DR, c.ele_dr);
        EXPECT_EQ(check(), std::vector<Call>{gui_call(c.expect, 10000)});
        EXPECT_TRUE(check().empty());
    }
}

TEST_F(InputsWatch, NewlySelectedSwitchPositionReportedOnceWithItsSound)
{
    // The sounds are indexed from the first switch source, so GEAR1, source 14, is entry 14 - 7 =
    // 7.
    Model.voice.switches[INP_GEAR1 - INP_RUD_DR0].music = 123;
    settle();
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    EXPECT_EQ(check(), (std::vector<Call>{gui_call(INP_GEAR1, 10000), {"music", 123, 0, CLOCK_getms()}}));
    EXPECT_TRUE(check().empty());
    // Back to a position without a sound.
    EMU_SetSwitch(EMU_SW_GEAR, 0);
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_GEAR0, 10000)});
    EXPECT_TRUE(check().empty());
}

TEST_F(InputsWatch, PositionAlreadyRecordedOnIsNotReportedAgain)
{
    settle();
    // Two switches in one pass: only the first is reported, the other is
    // recorded as on all the same.
    EMU_SetSwitch(EMU_SW_GEAR, 1);
    EMU_SetSwitch(EMU_SW_MIX, 2);
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_GEAR1, 10000)});
    EXPECT_TRUE(check().empty());
    // The earlier move to position 2 was recorded without a report; position 1 is newly on and is
    // therefore reported.
    EMU_SetSwitch(EMU_SW_MIX, 1);
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_MIX1, 10000)});
}

TEST_F(InputsWatch, AnalogMoveMustExceed35StepsOf128)
{
    // Readings are compared after division by 128, rounded down. From 0 to 2, -10000 gives -79 and
    // -6000 gives -47, a difference of 32, which is too small; from 0 to 3 it is 47.
    const struct {
        int from, to;
        bool reported;
    } cases[] = {
        {5, 7, false},  // +4000: 31 steps
        {5, 3, false},  // -4000: -32 steps
        {5, 8, true},   // +6000: 46 steps
        {5, 2, true},   // -6000: -47 steps
        {0, 2, false},  // -79 to -47
        {0, 3, true},   // -79 to -32
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        EMU_SetStick(EMU_LEFT_V, c.from);
        // The watch forgets the previous row first; the passes that follow make the new start the
        // last reported value.
        INPUT_ResetWatch();
        settle();
        check();  // a start away from centre is a change of its own
        EMU_SetStick(EMU_LEFT_V, c.to);
        const std::vector<Call> expect = c.reported ? std::vector<Call>{gui_call(INP_ELEVATOR, c.to * 2000 - 10000)}
                                                    : std::vector<Call>{};
        EXPECT_EQ(check(), expect);
    }
}

TEST_F(InputsWatch, UnreportedMovesAddUpFromTheLastReportedValue)
{
    settle();
    EMU_SetStick(EMU_RIGHT_H, 7);
    EXPECT_TRUE(check().empty());
    // This move is just 2000, but from the last reported value, the centre, it is 6000 and so
    // passes the limit.
    EMU_SetStick(EMU_RIGHT_H, 8);
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_AILERON, 6000)});
    EXPECT_TRUE(check().empty());
}

TEST_F(InputsWatch, OneAnalogChangePerPass)
{
    settle();
    EMU_SetStick(EMU_RIGHT_H, 10);
    EMU_SetStick(EMU_LEFT_H, 0);
    // The lower input goes first; the rudder is not recorded yet, so the next pass still finds its
    // change.
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_AILERON, 10000)});
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_RUDDER, -10000)});
    EXPECT_TRUE(check().empty());
}

TEST_F(InputsWatch, SticksAreReportedAsTheLogicalInputOfTheStickMode)
{
    const struct {
        Mode mode;
        EmuStick stick;
        int input;
    } cases[] = {
        {MODE_1, EMU_LEFT_V, INP_ELEVATOR},  {MODE_2, EMU_LEFT_V, INP_THROTTLE},
        {MODE_2, EMU_RIGHT_V, INP_ELEVATOR}, {MODE_3, EMU_RIGHT_H, INP_RUDDER},
        {MODE_4, EMU_LEFT_H, INP_AILERON},   {MODE_4, EMU_RIGHT_V, INP_ELEVATOR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " input " << c.input);
        Transmitter.mode = c.mode;
        // The row before left a stick at 9, so all four are centred again before the watch starts
        // anew.
        EMU_SetStick(EMU_RIGHT_H, 5);
        EMU_SetStick(EMU_LEFT_V, 5);
        EMU_SetStick(EMU_RIGHT_V, 5);
        EMU_SetStick(EMU_LEFT_H, 5);
        INPUT_ResetWatch();
        settle();
        // Position 9 reads as 9 * 2000 - 10000 = 8000.
        EMU_SetStick(c.stick, 9);
        EXPECT_EQ(check(), std::vector<Call>{gui_call(c.input, 8000)});
    }
}

TEST_F(InputsWatch, KnobAnnouncesItsPercentOnceAfterRestingOneSecond)
{
    const struct {
        EmuStick knob;
        int input;
        int to;
        unsigned clip_idx;  // AUX4 down, AUX4 up, AUX5 down, AUX5 up
    } cases[] = {
        {EMU_AUX4, INP_AUX4, 9, 1},
        {EMU_AUX4, INP_AUX4, 1, 0},
        {EMU_AUX5, INP_AUX5, 10, 3},
        {EMU_AUX5, INP_AUX5, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input * 100 + c.to);
        // Four different clips, so the one that is heard proves which knob and direction the watch
        // chose.
        for (unsigned i = 0; i < 4; i++)
            Model.voice.aux[i].music = static_cast<u16>(200 + i);
        EMU_SetStick(EMU_AUX4, 5);
        EMU_SetStick(EMU_AUX5, 5);
        INPUT_ResetWatch();
        settle();
        const u32 start = CLOCK_getms();
        EMU_SetStick(c.knob, c.to);
        const s32 reading = c.to * 2000 - 10000;
        EXPECT_EQ(check(), std::vector<Call>{gui_call(c.input, reading)});
        // The reading becomes a percent by dividing by 100: position 9 gives 8000 and is spoken as
        // 80. The time is one second after the change, not after the report of another input.
        const std::vector<Call> expect = {{"value", static_cast<int>(200 + c.clip_idx), reading / 100, start + 1000}};
        // Three seconds are watched so that a repeated announcement would show up.
        EXPECT_EQ(run_watch(3000), expect);
    }
}

TEST_F(InputsWatch, KnobStillMovingDelaysItsAnnouncement)
{
    Model.voice.aux[0].music = 300;  // AUX4 down
    Model.voice.aux[1].music = 301;  // AUX4 up
    settle();
    // Up to 6000 at time 0. Its announcement would be due at 1000, but the move at 510 starts the
    // second over, and the clip for down is spoken at 1510 with the new value.
    EMU_SetStick(EMU_AUX4, 8);
    check();
    EXPECT_TRUE(run_watch(500).empty());
    EMU_SetStick(EMU_AUX4, 2);
    EXPECT_EQ(run_watch(10), (std::vector<Call>{{"gui", INP_AUX4, -6000, 510}}));
    EXPECT_EQ(run_watch(3000), (std::vector<Call>{{"value", 300, -60, 1510}}));
}

TEST_F(InputsWatch, StickMovedMeanwhileDoesNotChangeTheKnobsDirection)
{
    Model.voice.aux[2].music = 210;  // AUX5 down
    Model.voice.aux[3].music = 211;  // AUX5 up
    settle();
    EMU_SetStick(EMU_AUX5, 9);
    check();
    run_watch(300);
    // The rudder moves down while the knob waits. The announcement still comes at 1000 with the
    // clip for up, so another input neither delays it nor changes its direction.
    EMU_SetStick(EMU_LEFT_H, 0);
    EXPECT_EQ(run_watch(10), (std::vector<Call>{{"gui", INP_RUDDER, -10000, 310}}));
    EXPECT_EQ(run_watch(2000), (std::vector<Call>{{"value", 211, 80, 1000}}));
}

TEST_F(InputsWatch, KnobWithoutClipAnnouncesNothing)
{
    settle();
    EMU_SetStick(EMU_AUX4, 10);
    // The move is still reported to the selector; a missing clip silences the voice alone.
    EXPECT_EQ(check(), std::vector<Call>{gui_call(INP_AUX4, 10000)});
    EXPECT_TRUE(run_watch(2000).empty());
}

}  // namespace
