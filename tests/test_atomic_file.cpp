#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "target.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class AtomicWrite : public ::testing::Test {
protected:
    void TearDown() override { ATOMIC_TestFailWritesAfter(-1); }

    std::string path(const char *name) const { return dir_.path() + "/" + name; }
    // Every file of the directory, to see that nothing is left behind.
    std::size_t files() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_.path()), {}));
    }
    // Writes `text` through the firmware's formatter and commits.
    static int write_text(const std::string &target, const std::string &text)
    {
        AtomicFile af;
        FILE *fh = ATOMIC_Open(&af, target.c_str());
        if (!fh)
            return -1;
        tfp_fprintf(fh, "%s", text.c_str());
        return ATOMIC_Commit(&af);
    }

    TempDir dir_;
};

TEST_F(AtomicWrite, CommitReplacesTheFileAndLeavesNoTemporary)
{
    const std::string target = path("model1.ini");
    dir_.write("model1.ini", "old text\n");
    EXPECT_EQ(write_text(target, "name=New\n"), 1);
    EXPECT_EQ(slurp(target), "name=New\n");
    EXPECT_EQ(files(), 1u);

    // No old file: one is made.
    EXPECT_EQ(write_text(path("fresh.ini"), "k=v\n"), 1);
    EXPECT_EQ(slurp(path("fresh.ini")), "k=v\n");
}

TEST_F(AtomicWrite, FailedWriteKeepsTheOldFileAndReportsFailure)
{
    const std::string big(20000, 'b');
    struct Case {
        long budget;
        std::string text;
    };
    // Failing on the first byte, inside the stream's buffer, past a buffer
    // that stdio already wrote out, and on the last byte.
    const Case cases[] = {
        {0, "name=x\n"}, {3, "name=x\n"}, {9000, big}, {19999, big},
    };
    const std::string target = path("model2.ini");
    for (const Case &c : cases) {
        dir_.write("model2.ini", "old text\n");
        ATOMIC_TestFailWritesAfter(c.budget);
        EXPECT_EQ(write_text(target, c.text), 0) << c.budget;
        EXPECT_EQ(slurp(target), "old text\n") << c.budget;
        EXPECT_EQ(files(), 1u) << c.budget;
    }
    // A budget that the text fits is no failure.
    ATOMIC_TestFailWritesAfter(static_cast<long>(big.size()));
    EXPECT_EQ(write_text(target, big), 1);
    EXPECT_EQ(slurp(target), big);
}

TEST_F(AtomicWrite, EachFileGetsTheWholeBudget)
{
    ATOMIC_TestFailWritesAfter(10);
    EXPECT_EQ(write_text(path("a.ini"), "0123456789"), 1);
    EXPECT_EQ(write_text(path("b.ini"), "0123456789"), 1);
    EXPECT_EQ(write_text(path("c.ini"), "0123456789!"), 0);
}

TEST_F(AtomicWrite, AbortKeepsTheOldFile)
{
    const std::string target = path("tx.ini");
    dir_.write("tx.ini", "old text\n");
    AtomicFile af;
    FILE *fh = ATOMIC_Open(&af, target.c_str());
    ASSERT_NE(fh, nullptr);
    tfp_fprintf(fh, "half a file");
    ATOMIC_Abort(&af);
    ATOMIC_Abort(&af);  // twice is harmless
    EXPECT_EQ(ATOMIC_Commit(&af), 0);
    EXPECT_EQ(slurp(target), "old text\n");
    EXPECT_EQ(files(), 1u);
}

TEST_F(AtomicWrite, StaleTemporaryIsReplaced)
{
    const std::string target = path("model3.ini");
    dir_.write("model3.ini.tmp", "left from a crash, longer than the new text\n");
    EXPECT_EQ(write_text(target, "name=A\n"), 1);
    EXPECT_EQ(slurp(target), "name=A\n");
    EXPECT_EQ(files(), 1u);
}

TEST_F(AtomicWrite, PathsThatCannotBeWritten)
{
    // Into a directory that does not exist: nothing to create the
    // temporary in.
    EXPECT_EQ(write_text(path("missing/model1.ini"), "k=v\n"), -1);
    EXPECT_FALSE(fs::exists(path("missing")));
    // Over a directory: the rename fails at the very end.
    dir_.mkdir("models/model1.ini");
    dir_.write("models/model1.ini/keep", "x");
    EXPECT_EQ(write_text(path("models/model1.ini"), "k=v\n"), 0);
    EXPECT_EQ(slurp(path("models/model1.ini/keep")), "x");
    EXPECT_FALSE(fs::exists(path("models/model1.ini.tmp")));
    // Too long for the record.
    EXPECT_EQ(write_text(path(std::string(ATOMIC_PATH_SIZE, 'n').c_str()), "k=v\n"), -1);
    AtomicFile af;
    EXPECT_EQ(ATOMIC_Open(&af, nullptr), nullptr);
    EXPECT_EQ(ATOMIC_Open(&af, ""), nullptr);
    EXPECT_EQ(ATOMIC_Commit(&af), 0);
}

}  // namespace
