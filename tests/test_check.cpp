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

TEST_F(CheckCommand, LongLinesReportTheirPhysicalLine)
{
    // Line 2 is read as two pieces; the second is not a key line.
    dir_.write("models/long.ini", "name=L\nname=" + std::string(200, 'x') + "\n[radio]\nfoo=1\n");
    const ProgramRun run = check({"models/long.ini"});
    EXPECT_EQ(run.out,
              "models/long.ini:2: no '=' or ':'\n"
              "models/long.ini:4: Unknown Radio Key: foo\n");
    EXPECT_EQ(run.status, 1);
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
    dir_.write("template/tpl.ini", "[mixer]\nscalar=50\n[mixer]\nsrc=AIL\ndest=Ch1\n");
    const ProgramRun tpl = check({"template/tpl.ini"});
    EXPECT_EQ(tpl.status, 1);
    EXPECT_EQ(tpl.out.rfind("template/tpl.ini:2: ", 0), 0u) << tpl.out;
    EXPECT_EQ(tpl.out.find('\n'), tpl.out.size() - 1) << tpl.out;
}

TEST_F(CheckCommand, VoiceClipsAreCheckedAgainstTheVoiceMap)
{
    dir_.write("filesystem/zuvo10/media/voice.ini", "[custom]\n31=Gear,900\n");
    dir_.write("models/voice.ini", "[voice]\ntimer1=200\ntimer2=201\n");
    const ProgramRun run = check({"models/voice.ini"});
    EXPECT_EQ(run.out, "models/voice.ini:3: voice: Music 201 not found in voice.ini or below ID 200\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(CheckCommand, NeedsAFile)
{
    const ProgramRun run = run_program({"--check"}, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--check needs at least one FILE"), std::string::npos) << run.err;
}

}  // namespace
