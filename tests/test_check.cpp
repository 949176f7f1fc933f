// zuvo10 --check, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("models/good.ini",
                   "name=Good\n"
                   "[radio]\n"
                   "protocol=None\n"
                   "num_channels=8\n"
                   "\n"
                   "; a comment\n"
                   "[channel1]\n"
                   "reverse=1\n");
        dir_.write("models/bad.ini",
                   "name=Bad\n"
                   "[radio]\n"
                   "colour=red\n"
                   "protocol=Nonsense\n"
                   "[open\n"
                   "just text\n"
                   "num_channels=4\n");
    }
    ProgramRun check(const std::vector<std::string> &files) const
    {
        std::vector<std::string> args = {"-C", dir_.path(), "--check"};
        args.insert(args.end(), files.begin(), files.end());
        return run_program(args, "");
    }

    TempDir dir_;
};

TEST_F(CheckCommand, GoodFileIsSilentAndExitsZero)
{
    const ProgramRun run = check({"models/good.ini"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(CheckCommand, EveryMessageGetsFileAndLine)
{
    const ProgramRun run = check({"models/bad.ini"});
    EXPECT_EQ(run.out,
              "models/bad.ini:3: Unknown Radio Key: colour\n"
              "models/bad.ini:4: Unknown protocol: Nonsense\n"
              "models/bad.ini:5: no closing ']'\n"
              "models/bad.ini:6: no '=' or ':'\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(CheckCommand, AnyBadFileFailsTheRun)
{
    dir_.write("models/nul.ini", std::string("name=A\0B\n", 9));
    const ProgramRun run = check({"models/good.ini", "models/missing.ini", "models/nul.ini",
                                  "models/good.ini"});
    EXPECT_EQ(run.out,
              "models/missing.ini: cannot be read\n"
              "models/nul.ini:1: NUL byte in the line\n");
    EXPECT_EQ(run.status, 1);

    dir_.mkdir("models/dir.ini");
    EXPECT_EQ(check({"models/dir.ini"}).out, "models/dir.ini: cannot be read\n");
}

TEST_F(CheckCommand, LongLinesAreRefusedWholeAndLongCommentsAreComments)
{
    dir_.write("models/long.ini", "name=L\nname=" + std::string(200, 'x') + "\n[radio]\nfoo=1\n");
    const ProgramRun run = check({"models/long.ini"});
    EXPECT_EQ(run.out,
              "models/long.ini:2: line longer than 199 characters\n"
              "models/long.ini:4: Unknown Radio Key: foo\n");
    EXPECT_EQ(run.status, 1);

    dir_.write("models/comment.ini", "name=L\n; " + std::string(300, 'x') + "name=Injected\n[radio]\n");
    const ProgramRun comment = check({"models/comment.ini"});
    EXPECT_EQ(comment.out, "");
    EXPECT_EQ(comment.status, 0);
}

TEST_F(CheckCommand, NamesAreTakenFromTheCurrentDirectory)
{
    // No -C: the file name is relative to where the program runs; the
    // test's own directory holds no such file.
    const ProgramRun missing = run_program({"--check", "models/good.ini"}, "");
    EXPECT_EQ(missing.out, "models/good.ini: cannot be read\n");
    EXPECT_EQ(missing.status, 1);

    const ProgramRun absolute = run_program({"--check", dir_.path() + "/models/good.ini"}, "");
    EXPECT_EQ(absolute.out, "");
    EXPECT_EQ(absolute.status, 0);
}

TEST_F(CheckCommand, LayoutsAndTemplatesAreReadAsTheyAreApplied)
{
    // A layout file is read with the layout reader only: a [radio] key is
    // none of its business, and the layout reader rejects nothing.
    dir_.write("layout/main.ini", "[radio]\ncolour=red\n[gui-128x64]\nBattery=10,10\n");
    EXPECT_EQ(check({"layout/main.ini"}).status, 0);
    EXPECT_EQ(check({"layout/main.ini"}).out, "");
    // The same text as a model.
    dir_.write("models/main.ini", "[radio]\ncolour=red\n[gui-128x64]\nBattery=10,10\n");
    EXPECT_EQ(check({"models/main.ini"}).out, "models/main.ini:2: Unknown Radio Key: colour\n");

    // A template is a model file: mixer keys before any mixer are refused.
    dir_.write("template/tpl.ini", "[mixer]\nscalar=50\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n");
    const ProgramRun tpl = check({"template/tpl.ini"});
    EXPECT_EQ(tpl.status, 1);
    EXPECT_EQ(tpl.out.rfind("template/tpl.ini:2: ", 0), 0u) << tpl.out;
    EXPECT_EQ(tpl.out.find('\n'), tpl.out.size() - 1) << tpl.out;
}

// Messages quote the file; its control characters must not reach the
// terminal as they are. UTF-8 text stays readable.
TEST_F(CheckCommand, ControlCharactersOfTheFileAreShownEscaped)
{
    dir_.write("models/esc.ini", "[radio]\nprotocol=X\x1b]0;title\x07\\\ntx_power=\xc3\xa9\r\n");
    const ProgramRun run = check({"models/esc.ini"});
    EXPECT_EQ(run.out,
              "models/esc.ini:2: Unknown protocol: X\\x1b]0;title\\x07\\\\\n"
              "models/esc.ini:3: Unknown Tx power: \xc3\xa9\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(CheckCommand, MixersTheCompactionWouldDropFailTheCheck)
{
    dir_.write("models/drop.ini",
               "name=D\n"
               "[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
               "[mixer]\nsrc=ELE\ndest=Ch2\n"
               "[channel6]\ntemplate=cyclic3\n[mixer]\nsrc=THR\ndest=Ch6\n");
    const ProgramRun run = check({"models/drop.ini"});
    EXPECT_EQ(run.out,
              "models/drop.ini:8: Mixer ELE -> Ch2 dropped: Ch2 has template none\n"
              "models/drop.ini:13: Mixer THR -> Ch6 dropped: Ch6 has template cyclic3\n");
    EXPECT_EQ(run.status, 1);
    // The template line may come after the mixers.
    dir_.write("models/late.ini", "[mixer]\nsrc=ELE\ndest=Ch2\n[channel2]\ntemplate=expo_dr\n");
    EXPECT_EQ(check({"models/late.ini"}).out, "");
    EXPECT_EQ(check({"models/late.ini"}).status, 0);
}

TEST_F(CheckCommand, VoiceClipsAreCheckedAgainstTheVoiceMap)
{
    dir_.write("filesystem/zuvo10/media/voice.ini", "[custom]\n31=Gear,900\n");
    dir_.write("models/voice.ini", "[voice]\ntimer1=200\ntimer2=201\n");
    const ProgramRun run = check({"models/voice.ini"});
    EXPECT_EQ(run.out, "models/voice.ini:3: voice: Music 201 not found in voice.ini or below ID 200\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(CheckCommand, ModelsSeeTheModulesOfTheHardwareFile)
{
    // ZOZE runs on the CYRF6936, which is there by default; a data
    // directory whose hardware file takes it out has no module for it.
    dir_.write("models/zoze.ini", "name=Z\n[radio]\nprotocol=ZOZE\n");
    const ProgramRun fitted = check({"models/zoze.ini"});
    EXPECT_EQ(fitted.out, "");
    EXPECT_EQ(fitted.status, 0);
    dir_.write("filesystem/zuvo10/hardware.ini", "[modules]\nenable-cyrf6936=None\n");
    const ProgramRun removed = check({"models/zoze.ini"});
    EXPECT_EQ(removed.out, "models/zoze.ini:3: Module is not defined!\n");
    EXPECT_EQ(removed.status, 1);
}

TEST_F(CheckCommand, CheckedVoiceMapIsNotTheModelsMap)
{
    // The models after it are checked against the transmitter's own map.
    dir_.write("filesystem/zuvo10/media/voice.ini", "[custom]\n31=Gear,900\n");
    dir_.write("empty/voice.ini", "[custom]\n");
    dir_.write("models/voice.ini", "[voice]\ntimer1=200\n");
    const ProgramRun run = check({"empty/voice.ini", "models/voice.ini"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(CheckCommand, NeedsAFile)
{
    const ProgramRun run = run_program({"--check"}, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--check needs at least one FILE"), std::string::npos) << run.err;
}

// Each kind of file the transmitter reads, told by its directory and name:
// a good one is silent, a bad one names its faults (a refused line without
// a message of its own as "line rejected").
struct KindCase {
    const char *kind;
    const char *good_path, *good_text;
    const char *bad_path, *bad_text;
    const char *bad_out;
};

const KindCase kind_cases[] = {
    {"TransmitterSettings", "tx.ini",
     "current_model=1\nmode=1\n[calibrate1]\n  max=100\n[telemetry]\ntemp=farenheit\n", "bad/tx.ini",
     "current_model=0\nhas_rtc=1\n[calibrate0]\nmax=1\n[autodimmer]\ntimer=-5\n",
     "bad/tx.ini:1: current_model: 0 is out of range 1...1, keeping 1\n"
     "bad/tx.ini:2: Unknown values section:  key: has_rtc\n"
     "bad/tx.ini:4: calibrate0: Unknown Calibration\n"
     "bad/tx.ini:6: autodimmer timer: -5 is out of range 0...120000, keeping 20000\n"},
    // The hardware reader says what value it cannot read, but not which
    // keys it refuses; its pin traces are no faults.
    {"HardwareFile", "hardware.ini",
     "voice=audiofx\ntxid=1a2b\n[modules]\nenable-a7105=B5\nenable-cyrf6936=None\n"
     "has_pa-a7105=1\nconfig-cc2500=1\nforce=1\n",
     "x/HARDWARE.INI", "txid=xyz\n[modules]\nenable-a7105=B16\nenable-zz=B1\nhas_pa=1\n[radio]\nforce=1\n",
     "x/HARDWARE.INI:1: txid: Not a hexadecimal number: xyz\n"
     "x/HARDWARE.INI:3: line rejected\n"
     "x/HARDWARE.INI:4: line rejected\n"
     "x/HARDWARE.INI:5: line rejected\n"
     "x/HARDWARE.INI:7: line rejected\n"},
    {"VoiceMap", "media/voice.ini", "[global]\n7=Timer elapsed,1500\n[custom]\n31=Gear,900\n", "other/voice.ini",
     "[global]\n007=Timer,1\n[sounds]\n1=Beep,2\n",
     "other/voice.ini:2: Unknown entry in voice.ini: Timer,1\n"
     "other/voice.ini:4: Unknown entry in voice.ini: Beep,2\n"},
    // Not key lines: the loader's messages belong to no line.
    {"Translation", "language/LangDe.txt", "Deutsch\n:Exit\nEnde\n:%d items\n%d Dinge\n", "language/langxx.txt",
     "Bad\n:%d items\n%s Dinge\n:Exit\nEnde\n",
     "language/langxx.txt: Translation does not match the conversions of :%d items\n"},
    // The fonts it names must be there beside it; an unknown role's lines
    // name no font.
    {"Theme", "media/config.ini", "[font-title]\nfont=tiny\nbox_type=center\n[general]\nline_space=10\n",
     "other/config.ini", "[font-nothing]\nfont=tiny\n[font-list]\nfont=gone\n",
     "other/config.ini:2: Couldn't parse font: font-nothing\n"
     "other/config.ini: Font file missing: other/gone.fon\n"},
};

class CheckKind : public CheckCommand, public ::testing::WithParamInterface<KindCase> {};

TEST_P(CheckKind, GoodFileIsSilentBadFileNamesItsFaults)
{
    const KindCase &c = GetParam();
    dir_.write("media/tiny.fon", "x");
    dir_.write(c.good_path, c.good_text);
    const ProgramRun good = check({c.good_path});
    EXPECT_EQ(good.out, "");
    EXPECT_EQ(good.status, 0);
    dir_.write(c.bad_path, c.bad_text);
    const ProgramRun bad = check({c.bad_path});
    EXPECT_EQ(bad.out, c.bad_out);
    EXPECT_EQ(bad.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CheckKind, ::testing::ValuesIn(kind_cases),
                         [](const auto &info) { return std::string(info.param.kind); });

TEST_F(CheckCommand, AMessageOnAnAcceptedLineFailsTheCheck)
{
    dir_.write("warn/tx.ini", "[calibrate7]\nmax=1\n");
    const ProgramRun run = check({"warn/tx.ini"});
    EXPECT_EQ(run.out, "warn/tx.ini:2: calibrate7: Only 6 calibrations are supported\n");
    EXPECT_EQ(run.status, 1);
}

// The current model must be a slot in use of the data directory the file
// belongs to: any other would be created at the next save.
TEST_F(CheckCommand, CurrentModelIsASlotInUseBesideTheSettings)
{
    for (const char *slot : {"data/models/model1.ini", "data/models/model2.ini", "data/models/model4.ini"})
        dir_.write(slot, "name=M\n");
    struct Case {
        const char *value;
        const char *out;
    } cases[] = {
        {"1", ""},
        {"2", ""},
        {"3", "data/tx.ini:1: current_model: 3 is out of range 1...2, keeping 1\n"},
        {"4", "data/tx.ini:1: current_model: 4 is out of range 1...2, keeping 1\n"},
        {"255", "data/tx.ini:1: current_model: 255 is out of range 1...2, keeping 1\n"},
        {"-1", "data/tx.ini:1: current_model: -1 is out of range 1...2, keeping 1\n"},
        {"one", "data/tx.ini:1: current_model: one is not a number, keeping 1\n"},
    };
    for (const Case &c : cases) {
        dir_.write("data/tx.ini", std::string("current_model=") + c.value + "\n");
        const ProgramRun run = check({"data/tx.ini"});
        EXPECT_EQ(run.out, c.out) << c.value;
        EXPECT_EQ(run.status, *c.out ? 1 : 0) << c.value;
    }
}

TEST_F(CheckCommand, OnlyLangFilesInLanguageAreTranslations)
{
    // The same text elsewhere is a model, and nothing of it is a key line.
    dir_.write("language/notes.txt", "Deutsch\n:Exit\nEnde\n");
    EXPECT_EQ(check({"language/notes.txt"}).status, 1);
}

}  // namespace
