// The data directory that ships with the transmitter: every file it reads
// passes zuvo10 --check, and every name fits the file listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/tx.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE_DIR = ZUVO_SOURCE_DIR;
const std::string DATA_DIR = "filesystem/zuvo10";
// FS_ReadDir hands out at most this many characters of a name.
constexpr std::size_t LISTING_NAME_MAX = 12;

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string lower(std::string s)
{
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The files the transmitter reads as text: INI files and the language
// files ("lang..." in "language"); pictures, fonts and notes are not.
bool is_read_as_text(const fs::path &p)
{
    if (lower(p.extension().string()) == ".ini")
        return true;
    return lower(p.parent_path().filename().string()) == "language" &&
           lower(p.filename().string()).rfind("lang", 0) == 0;
}

// Relative to the source directory, in name order.
std::vector<std::string> shipped_text_files()
{
    std::vector<std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(SOURCE_DIR + "/" + DATA_DIR)) {
        if (e.is_regular_file() && is_read_as_text(e.path()))
            files.push_back(fs::relative(e.path(), SOURCE_DIR).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ShippedDataDir, EveryFileTheTransmitterReadsPassesTheCheck)
{
    const std::vector<std::string> files = shipped_text_files();
    // The two the transmitter reads at every start are among them.
    for (const char *name : {"tx.ini", "hardware.ini"})
        EXPECT_NE(std::find(files.begin(), files.end(), DATA_DIR + "/" + name), files.end()) << name;

    std::vector<std::string> args = {"-C", SOURCE_DIR, "--check"};
    args.insert(args.end(), files.begin(), files.end());
    const ProgramRun run = run_program(args, "");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(ShippedDataDir, EveryNameFitsTheListing)
{
    std::size_t entries = 0;
    for (const auto &e : fs::recursive_directory_iterator(SOURCE_DIR + "/" + DATA_DIR)) {
        ++entries;
        const std::string name = e.path().filename().string();
        EXPECT_LE(name.size(), LISTING_NAME_MAX) << fs::relative(e.path(), SOURCE_DIR).string();
    }
    EXPECT_GT(entries, 0u);
}

class ShippedTxIni : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir.path());
    }
    std::string written()
    {
        EXPECT_EQ(capture_console([] { EXPECT_EQ(CONFIG_WriteTx(), 1); }), "");
        return slurp(dir.path() + "/tx.ini");
    }

    TempDir dir;
    const std::string shipped = slurp(SOURCE_DIR + "/" + DATA_DIR + "/tx.ini");
};

TEST_F(ShippedTxIni, HoldsTheDefaultsAsTheWriterWritesThem)
{
    ASSERT_FALSE(shipped.empty());
    CONFIG_SetTxDefaults();
    EXPECT_EQ(written(), shipped);
}

TEST_F(ShippedTxIni, LoadingAndWritingGivesTheSameBytes)
{
    // Read over a record that differs in every written field, so that the
    // file alone makes the text written back.
    dir.write("tx.ini", shipped);
    std::memset(&Transmitter, 0x5A, sizeof Transmitter);
    Transmitter.telem = 0;  // the unit words only ever set their bits
    int result = -2;
    EXPECT_EQ(capture_console([&] { result = CONFIG_IniParse("tx.ini", tx::ini_handler, &Transmitter); }), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(written(), shipped);
}

}  // namespace
