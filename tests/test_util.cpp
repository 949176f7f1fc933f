/*
 * Checks the general helpers (checksum, bounded copy, number parsing, random generator, UTF-8
 * decoding, file test) against known results, then two waiting routines of the emulated target.
 * Tests that touch shared state, such as rand_seed or the emulator's hooks and power switch, put
 * it back so that the order of tests does not matter. The waiting tests install the headless
 * target first and read its virtual clock. USB_Connect is driven from outside through two hooks:
 * one turns the power switch off, the other throws to get back into the test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "target.h"
#include "target/common/emu/emulator.h"
#include "target/emu_zuvo10/headless/headless.h"
#include "util.h"

namespace {

TEST(Crc, MatchesZlibCrc32)
{
    EXPECT_EQ(Crc("abc", 3), 0x352441C2u);
    EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
    // No bytes give 0, because the initial all-ones value and the final inversion cancel out. Zero
    // bytes still change the result, as the next check shows.
    EXPECT_EQ(Crc("", 0), 0u);
    const u8 zeros[4] = {};
    EXPECT_EQ(Crc(zeros, 4), 0x2144DF1Cu);
}

TEST(Strlcpy, KeepsWhatFitsAndReturnsSourceLength)
{
    char name[13];
    std::memset(name, 'X', sizeof name);
    // Twelve characters and the terminator fill the 13 bytes. The return value is the full source
    // length, 22, so a caller detects a cut by comparing it with the buffer size.
    EXPECT_EQ(strlcpy(name, "a_very_long_model_name", sizeof name), 22u);
    EXPECT_STREQ(name, "a_very_long_");

    char small[8] = "XXXXXXX";
    EXPECT_EQ(strlcpy(small, "abc", sizeof small), 3u);
    EXPECT_STREQ(small, "abc");

    char untouched[4] = "XYZ";
    // With size 0 nothing is written, not even a terminator, yet the source length still comes
    // back.
    EXPECT_EQ(strlcpy(untouched, "abc", 0), 3u);
    EXPECT_STREQ(untouched, "XYZ");
}

TEST(Strlcpy, TempstringKeeps399Characters)
{
    const std::string longer(500, 'q');
    tempstring_cpy(longer.c_str());
    EXPECT_EQ(std::string(tempstring), std::string(399, 'q'));
}

TEST(ExactAtoi, AcceptsOnlyWholeDecimalNumbers)
{
    struct Case {
        const char *text;
        int value;
    };
    // Rejected text gives 0, so the result alone cannot tell "0" from bad input. Numbers one step
    // outside the int range are rejected, neither wrapped nor clamped.
    const Case cases[] = {
        {"12a", 0}, {"-7", -7}, {"+5", 5}, {"0", 0}, {"42", 42}, {"", 0}, {"-", 0}, {"+", 0},
        {" 5", 0}, {"5 ", 0}, {"1.5", 0}, {"0x10", 0}, {"--1", 0},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exact_atoi(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(exact_atoi(nullptr), 0);
}

TEST(Random, StepsFollowTheFeedbackRule)
{
    // Worked out by hand from the rule: eight steps per byte, low bit first.
    u32 seed = 0;
    // The new state is both returned and stored in the seed, so each call below continues from the
    // one before it.
    EXPECT_EQ(rand32_r(&seed, 0x5A), 0x7E238003u);
    EXPECT_EQ(seed, 0x7E238003u);
    EXPECT_EQ(rand32_r(&seed, 0x01), 0x4846E382u);
    EXPECT_EQ(rand32_r(&seed, 0x80), 0x926646E0u);

    u32 lfsr = 0;
    update_lfsr(&lfsr, 0x5A);
    EXPECT_EQ(lfsr, 0x7E238003u);
}

TEST(Random, SharedSeedStartsFixedAndAdvances)
{
    // rand_seed is shared by the whole program, so it is saved here and restored at the end.
    const u32 saved = rand_seed;
    rand_seed = 0xB2C54A2F;
    EXPECT_EQ(rand32(), 0x9DBF054Au);
    EXPECT_EQ(rand32(), 0x8A95BF05u);
    // A null seed pointer selects the shared rand_seed, which continues the sequence begun by
    // rand32().
    EXPECT_EQ(rand32_r(nullptr, 0), 0x9384D5BFu);
    EXPECT_EQ(rand_seed, 0x9384D5BFu);
    rand_seed = saved;
}

TEST(Random, SameSeedAndBytesGiveTheSameSequence)
{
    const u8 bytes[] = {0x12, 0x34, 0x56, 0x78, 0x00, 0xFF};
    // The seed is taken by value, so each run starts from the number passed in and not from where
    // the last run ended.
    auto run = [&](u32 seed) {
        std::vector<u32> out;
        for (u8 b : bytes)
            out.push_back(rand32_r(&seed, b));
        for (int i = 0; i < 4; i++)
            out.push_back(rand32_r(&seed, 0));
        return out;
    };
    EXPECT_EQ(run(0x1234), run(0x1234));
    EXPECT_NE(run(0x1234), run(0x1235));
}

// Each text sits in a buffer of exactly its size, so that reading past
// the terminator shows under AddressSanitizer.
struct Utf8Case {
    std::vector<char> bytes;  // with the terminator
    u32 ch;
    long consumed;  // -1: not a lead byte
};

void expect_decoded(std::span<const Utf8Case> cases)
{
    for (const Utf8Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<char> text = c.bytes;
        u32 ch = 0;
        const char *next = utf8_to_u32(text.data(), &ch);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next - text.data(), c.consumed);
        EXPECT_EQ(ch, c.ch);
    }
}

TEST(Utf8, DecodesEachSequenceLength)
{
    // For two bytes, 0xC3 gives 3 and 0xA9 gives 0x29, and 3 << 6 | 0x29 is 0xE9. The old five-
    // and six-byte forms are decoded too, beyond the Unicode range.
    const Utf8Case cases[] = {
        {{'A', 0}, 0x41, 1},
        {{'\xC3', '\xA9', 0}, 0xE9, 2},
        {{'\xE2', '\x82', '\xAC', 0}, 0x20AC, 3},
        {{'\xF0', '\x9F', '\x98', '\x80', 0}, 0x1F600, 4},
        {{'\xF8', '\x88', '\x80', '\x80', '\x80', 0}, 0x200000, 5},
        {{'\xFC', '\x84', '\x80', '\x80', '\x80', '\x80', 0}, 0x4000000, 6},
        {{'\x7F', 'x', 0}, 0x7F, 1},
    };
    expect_decoded(cases);
}

TEST(Utf8, RejectsBytesThatCannotLead)
{
    for (char lead : {'\x80', '\xBF', '\xFE', '\xFF'}) {
        std::vector<char> text = {lead, 'a', 0};
        // A value put in beforehand shows that a rejected byte leaves the output alone.
        u32 ch = 1234;
        EXPECT_EQ(utf8_to_u32(text.data(), &ch), nullptr);
        EXPECT_EQ(ch, 1234u);
    }
}

TEST(Utf8, TruncatedSequenceStopsAtTheIntruder)
{
    // The returned pointer stops at the byte that did not fit and does not skip it. A caller can
    // go on decoding from there: the terminator still ends the string, and an intruding 'A' or
    // lead byte is not lost.
    const Utf8Case cases[] = {
        {{'\xE2', '\x82', 0}, 0xFFFD, 2},             // string ends inside
        {{'\xC3', 0}, 0xFFFD, 1},
        {{'\xF0', '\x9F', 'A', 'B', 0}, 0xFFFD, 2},   // an ASCII byte intrudes
        {{'\xE2', '\xC3', '\xA9', 0}, 0xFFFD, 1},     // a new lead byte intrudes
    };
    expect_decoded(cases);
}

TEST(Fexists, TellsWhetherAFileOpens)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    // The process id in the name keeps test runs going on at the same time from sharing the file.
    const std::string present = (dir / ("zuvo_fexists_" + std::to_string(getpid()))).string();
    std::FILE *fh = std::fopen(present.c_str(), "w");
    ASSERT_NE(fh, nullptr);
    std::fclose(fh);
    EXPECT_EQ(fexists(present.c_str()), 1);
    std::remove(present.c_str());
    EXPECT_EQ(fexists(present.c_str()), 0);
    EXPECT_EQ(fexists(nullptr), 0);
}

TEST(Delay, CountsDownWithoutMovingTheClock)
{
    HEADLESS_Install();
    Delay(0);
    Delay(100000);
    EXPECT_EQ(HEADLESS_Now(), 0u);
}

// USB_Connect never returns: the test's exit hook leaves it by throwing.
struct ProgramEnded {
    int status;
};
[[noreturn]] void throw_on_exit(int status)
{
    throw ProgramEnded{status};
}
void power_off_at_250ms()
{
    // The driver hook acts at one exact tick, so the expected end time does not depend on the
    // speed of the machine.
    if (HEADLESS_Now() == 250)
        EMU_SetPowerSwitch(false);
}

TEST(UsbConnect, WaitsForThePowerSwitchLettingTheClockRun)
{
    HEADLESS_Install();
    EMU_Reset();
    HEADLESS_SetDriver(power_off_at_250ms);
    HEADLESS_SetExit(throw_on_exit);
    int status = -1;
    try {
        USB_Connect();
    } catch (const ProgramEnded &end) {
        status = end.status;
    }
    EXPECT_EQ(status, 0);
    // The switch goes off while the clock reads 250, and the wait ends one tick later.
    EXPECT_EQ(HEADLESS_Now(), 251u);
    HEADLESS_SetDriver(nullptr);
    HEADLESS_SetExit(nullptr);
    EMU_SetPowerSwitch(true);
}

}  // namespace
