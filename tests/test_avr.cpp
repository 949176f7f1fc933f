// The AVR in-system programmer against its recorded SPI traffic, with the
// test playing the AVR being programmed (the emulated bus only loops back).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "protocol/spi/avr.h"
#include "target.h"
#include "target/common/emu/spi.h"

namespace {

using Bytes = std::vector<u8>;

// An AVR in serial programming mode, as far as the programmer uses it:
// programming enable with a number of tries it misses first, signature,
// chip erase, page buffer and page write (programming only clears bits,
// as flash does), program reads and the low fuse.
struct Chip {
    int missed_enables;  // enables answered out of sync before it locks on
    bool enabled;
    std::array<u8, 3> signature;
    int page_words;
    std::array<u8, AVR_MAX_PAGE_BYTES> page;
    std::array<u8, AVR_MAX_FLASH_BYTES> flash;
    int stuck = -1;  // a flash byte that never changes, or -1
    u8 low_fuse;
    bool fuse_locked;  // fuse writes have no effect
    // Bytes of the instruction now coming in; each is stored before it is used, so leftovers from
    // the previous one do not matter.
    std::array<u8, 4> in;
};

// Global because play_chip is handed over as a plain function with no context argument; tests set
// up and inspect this chip directly.
Chip chip;

// Leaves the chip out of programming mode with erased flash. Tests that skip AVR_StartProgram must
// set enabled afterwards.
void reset_chip()
{
    chip.missed_enables = 0;
    chip.enabled = false;
    chip.signature = {0x1E, 0x92, 0x0C};
    chip.page_words = 32;
    chip.page.fill(0xFF);
    chip.flash.fill(0xFF);
    chip.stuck = -1;
    chip.low_fuse = AVR_LFUSE_FACTORY;
    chip.fuse_locked = false;
}

// Erase and page write both change flash through here, so a stuck byte survives either. Tests that
// fill chip.flash directly bypass it and so decide what the stuck byte holds.
void set_flash(int at, u8 value)
{
    if (at != chip.stuck)
        chip.flash[static_cast<std::size_t>(at)] = value;
}

// The word address travels high byte first: 0x12, 0x40 is word 0x1240.
u32 word_of(const std::array<u8, 4> &b)
{
    return static_cast<u32>(b[1]) << 8 | b[2];
}

// Bit 3 of the command picks the high byte of the word, kept at the odd address: word 0x21 is byte
// 0x42 for command 0x20 and byte 0x43 for 0x28.
int byte_of(u32 word, u8 command)
{
    return static_cast<int>(word * 2 + ((command & 0x08) ? 1 : 0));
}

void write_page(u32 word)
{
    auto words = static_cast<u32>(chip.page_words);
    // The mask works only when the page size is a power of two: with 32 words, word 0x47 belongs
    // to the page at 0x40.
    u32 base = word & ~(words - 1);
    for (int i = 0; i < chip.page_words * 2; i++) {
        int at = static_cast<int>(base * 2) + i;
        // The AND lets programming turn ones into zeros but not back: 0x21 written over 0x1F
        // leaves 0x01. Bytes not loaded are 0xFF in the buffer and leave flash as it is.
        set_flash(at, chip.flash[static_cast<std::size_t>(at)] & chip.page[static_cast<std::size_t>(i)]);
    }
    chip.page.fill(0xFF);
}

// What the chip answers in the fourth byte, having done the instruction.
u8 execute(const std::array<u8, 4> &b)
{
    if (b[0] == 0xAC && b[1] == 0x80) {
        for (int i = 0; i < AVR_MAX_FLASH_BYTES; i++)
            set_flash(i, 0xFF);
    } else if (b[0] == 0xAC && b[1] == 0xA0) {
        if (!chip.fuse_locked)
            chip.low_fuse = b[3];
    } else if (b[0] == 0x30) {
        return b[2] < chip.signature.size() ? chip.signature[b[2]] : 0xFF;
    } else if ((b[0] & ~0x08) == 0x20) {
        return chip.flash[static_cast<std::size_t>(byte_of(word_of(b), b[0]))];
    } else if ((b[0] & ~0x08) == 0x40) {
        // Only the index within the page counts, so word 0x21 with 32-word pages loads entry 1.
        u32 index = word_of(b) & static_cast<u32>(chip.page_words - 1);
        chip.page[static_cast<std::size_t>(byte_of(index, b[0]))] = b[3];
    } else if (b[0] == 0x4C) {
        write_page(word_of(b));
    } else if (b[0] == 0x50 && b[1] == 0x00) {
        return chip.low_fuse;
    }
    // Instructions without a value to return echo the third byte.
    return b[2];
}

// Takes one byte of a transfer and returns the answer to it. The second and third answers echo the
// byte sent before them, so the third answer to an enable is 0x53, the sign that the chip is in
// step. The fourth byte completes the instruction, so it is carried out only then.
u8 play_chip(int position, u8 sent, u8)
{
    auto &b = chip.in;
    b[static_cast<std::size_t>(position)] = sent;
    switch (position) {
    case 0:
        return 0x00;
    case 1:
        return b[0];
    case 2:
        if (b[0] == 0xAC && b[1] == 0x53) {
            // A missed try answers 0x00 in place of the 0x53 echo and leaves the chip disabled.
            if (chip.missed_enables > 0) {
                chip.missed_enables--;
                return 0x00;
            }
            chip.enabled = true;
        }
        return b[1];
    default:
        // Until enabled, the chip carries out nothing and answers 0xFF.
        return chip.enabled ? execute(b) : 0xFF;
    }
}

// The bytes sent in each transaction, oldest first.
std::vector<Bytes> sent()
{
    std::vector<Bytes> r;
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        r.emplace_back(t->out, t->out + t->len);
    }
    return r;
}

// When the first transaction starting with `command` began, or -1.
long time_of_first(u8 command, int from = 0)
{
    // Times are cut to whole milliseconds, so a 4.5 ms wait can show as 4, and callers check it
    // against that. With no match, the -1 makes their difference negative and the check fails.
    for (int i = from; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->len && t->out[0] == command)
            return static_cast<long>(t->time_us / 1000);
    }
    return -1;
}

int index_of_first(u8 command)
{
    for (int i = 0; i < SPI_RecorderCount(); i++) {
        const SpiTransaction *t = SPI_RecorderGet(i);
        if (t->len && t->out[0] == command)
            return i;
    }
    return -1;
}

// Steps of 7 make neighbours differ and repeat a value only after 256 bytes, so swapped bytes or a
// small shift are noticed.
Bytes image(int n, u8 seed)
{
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++)
        b[static_cast<std::size_t>(i)] = static_cast<u8>(seed + i * 7);
    return b;
}

class Avr : public Headless {
protected:
    void SetUp() override
    {
        Headless::SetUp();
        reset_chip();
        // Lets tests run a single operation without AVR_StartProgram first, since a disabled chip
        // would answer 0xFF.
        chip.enabled = true;
        AVR_SetReplyHook(play_chip);
    }
    void TearDown() override
    {
        // Every instruction is a transaction of its own on the switch.
        for (int i = 0; i < SPI_RecorderCount(); i++) {
            // Sees only what was recorded since the last SPI_RecorderClear, and has to run before
            // the base class tears down.
            const SpiTransaction *t = SPI_RecorderGet(i);
            EXPECT_EQ(t->module, MULTIMOD) << "transaction " << i;
            EXPECT_EQ(t->len, 4) << "transaction " << i;
        }
        Headless::TearDown();
    }
};

TEST_F(Avr, OperationsSendTheirInstructions)
{
    // Loads carry the word's index within the page, while the page write and the read-back carry
    // the full word address: 0x0000 and 0x0001 against 0x0020 and 0x0021 in the first page case.
    const Bytes page = {0x11, 0x22, 0x33, 0x44};
    const Bytes odd = {0xA1, 0xB2, 0xC3};
    const struct {
        const char *name;
        std::function<int()> op;
        int result;
        std::vector<Bytes> expect;
    } cases[] = {
        {"start",
         [] { return static_cast<int>(AVR_StartProgram() != 0); },
         1,
         {{0xAC, 0x53, 0x00, 0x00}, {0x30, 0x00, 0x00, 0x00}, {0x30, 0x00, 0x01, 0x00},
          {0x30, 0x00, 0x02, 0x00}}},
        {"program a page",
         [&page] { return AVR_Program(0x0020, page.data(), 4); },
         1,
         {{0x40, 0x00, 0x00, 0x11}, {0x48, 0x00, 0x00, 0x22}, {0x40, 0x00, 0x01, 0x33},
          {0x48, 0x00, 0x01, 0x44}, {0x4C, 0x00, 0x20, 0x00}, {0x20, 0x00, 0x20, 0x00},
          {0x28, 0x00, 0x20, 0x00}, {0x20, 0x00, 0x21, 0x00}, {0x28, 0x00, 0x21, 0x00}}},
        // Half a word at the end: its high byte is loaded erased and not read.
        {"program an odd page",
         [&odd] { return AVR_Program(0x1240, odd.data(), 3); },
         1,
         {{0x40, 0x00, 0x00, 0xA1}, {0x48, 0x00, 0x00, 0xB2}, {0x40, 0x00, 0x01, 0xC3},
          {0x48, 0x00, 0x01, 0xFF}, {0x4C, 0x12, 0x40, 0x00}, {0x20, 0x12, 0x40, 0x00},
          {0x28, 0x12, 0x40, 0x00}, {0x20, 0x12, 0x41, 0x00}}},
        {"verify",
         [] {
             const u8 erased[3] = {0xFF, 0xFF, 0xFF};
             return AVR_Verify(erased, 3);
         },
         1,
         {{0x20, 0x00, 0x00, 0x00}, {0x28, 0x00, 0x00, 0x00}, {0x20, 0x00, 0x01, 0x00}}},
        {"reset fuses", AVR_ResetFuses, 1, {{0xAC, 0xA0, 0x00, 0x62}, {0x50, 0x00, 0x00, 0x00}}},
        {"set fuses",
         AVR_SetFuses,
         1,
         {{0x50, 0x00, 0x00, 0x00}, {0xAC, 0xA0, 0x00, 0xE2}, {0x50, 0x00, 0x00, 0x00}}},
        {"verify fuses", AVR_VerifyFuses, 0, {{0x50, 0x00, 0x00, 0x00}}},  // factory fuse
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the factory fuse and erased flash, so none depends on what an
        // earlier one programmed.
        reset_chip();
        chip.enabled = true;
        SPI_RecorderClear();
        std::string out = capture_console([&c] { EXPECT_EQ(c.op(), c.result); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(sent(), c.expect);
    }
}

TEST_F(Avr, EraseReadsBackTheFirst64ProgramBytes)
{
    std::vector<Bytes> expect = {{0xAC, 0x80, 0x00, 0x00}};
    // Words are read low byte first: i = 5 is 0x28 at word 2.
    for (int i = 0; i < AVR_ERASE_CHECK_BYTES; i++)
        expect.push_back({static_cast<u8>(i & 1 ? 0x28 : 0x20), 0x00, static_cast<u8>(i / 2), 0x00});
    // All zeros, so only an erase that reached the chip can give the 0xFF bytes the check needs.
    chip.flash.fill(0x00);
    EXPECT_EQ(AVR_Erase(), 1);
    EXPECT_EQ(sent(), expect);
    EXPECT_GE(time_of_first(0x20) - time_of_first(0xAC), 20);
}

TEST_F(Avr, EraseFailsOnAByteThatStaysProgrammed)
{
    // The limit is tested from both sides: a stuck byte 63 fails the erase, a stuck byte 64 goes
    // unnoticed.
    const struct {
        int stuck;
        int result;
    } cases[] = {
        {-1, 1},
        {0, 0},
        {1, 0},
        {AVR_ERASE_CHECK_BYTES - 1, 0},
        {AVR_ERASE_CHECK_BYTES, 1},  // beyond what is checked
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stuck);
        reset_chip();
        chip.enabled = true;
        chip.flash.fill(0x5A);
        chip.stuck = c.stuck;
        EXPECT_EQ(AVR_Erase(), c.result);
    }
}

TEST_F(Avr, StartProgramRetriesTheEnableUpToFiveTimes)
{
    // The result holds 0x53 in its low byte and the three signature bytes above it. Four misses
    // still succeed on the fifth try; with five the call gives up and returns 0 without reading
    // the signature.
    const struct {
        int missed;
        u32 result;
        int enables;
    } cases[] = {
        {0, 0x0C921E53, 1},
        {2, 0x0C921E53, 3},  // locks on at the third try
        {4, 0x0C921E53, 5},
        {5, 0, 5},
        {50, 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missed);
        reset_chip();
        chip.missed_enables = c.missed;
        SPI_RecorderClear();
        u32 start = CLOCK_getms();
        EXPECT_EQ(AVR_StartProgram(), c.result);

        std::vector<Bytes> expect(static_cast<std::size_t>(c.enables), Bytes{0xAC, 0x53, 0x00, 0x00});
        if (c.result) {
            for (u8 i = 0; i < 3; i++)
                expect.push_back({0x30, 0x00, i, 0x00});
        }
        EXPECT_EQ(sent(), expect);
        // 40 ms before every try.
        for (int i = 0; i < c.enables; i++) {
            const SpiTransaction *t = SPI_RecorderGet(i);
            ASSERT_NE(t, nullptr);
            // The waits add up: the third try may not come before 120 ms from the start.
            EXPECT_GE(t->time_us / 1000 - start, static_cast<u32>(40 * (i + 1))) << "try " << i;
        }
    }
}

TEST_F(Avr, SignatureBytesGoAboveTheEnableEcho)
{
    // The fixture enables the chip; this is cleared so that the handshake has to do it. Signature
    // bytes 0x1E, 0x93 and 0x0B then land at bits 8, 16 and 24.
    chip.enabled = false;
    chip.signature = {0x1E, 0x93, 0x0B};
    EXPECT_EQ(AVR_StartProgram(), 0x0B931E53u);
}

TEST_F(Avr, ProgrammedPageReadsBack)
{
    chip.page_words = 32;
    Bytes first = image(64, 3);
    Bytes second = image(64, 99);
    ASSERT_EQ(AVR_Program(0x0000, first.data(), 64), 1);
    ASSERT_EQ(AVR_Program(0x0020, second.data(), 64), 1);
    // Compared in the chip's own flash first, so the result does not rest on AVR_Verify alone.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), chip.flash.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), chip.flash.begin() + 64));

    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    SPI_RecorderClear();
    EXPECT_EQ(AVR_Verify(both.data(), 128), 1);
    EXPECT_EQ(SPI_RecorderCount(), 128);
}

TEST_F(Avr, ProgramWaitsForThePageWriteBeforeReadingBack)
{
    Bytes page = image(8, 1);
    ASSERT_EQ(AVR_Program(0x0040, page.data(), 8), 1);
    int write = index_of_first(0x4C);
    ASSERT_GE(write, 0);
    long written = static_cast<long>(SPI_RecorderGet(write)->time_us / 1000);
    EXPECT_GE(time_of_first(0x20, write) - written, 4);  // 4.5 ms
}

TEST_F(Avr, ProgramReportsTheFirstDifferenceAndStops)
{
    // Addresses count words while stuck counts bytes: byte 0x85 is the high half of word 0x42,
    // reported as @0042.1 with the value read before the one expected. It is the sixth byte of the
    // page, so six reads are sent.
    const struct {
        const char *name;
        u32 address;
        int stuck;       // flash byte that does not take the data
        u8 before;       // flash contents before programming
        std::string message;
        int reads;       // read-back instructions sent
    } cases[] = {
        {"low byte", 0x0040, 0x0040 * 2 + 2, 0xFF, "@0041.0: ff != 13\n", 3},
        {"high byte", 0x0040, 0x0040 * 2 + 5, 0xFF, "@0042.1: ff != 20\n", 6},
        {"high page", 0x1F00, 0x1F00 * 2, 0xFF, "@1f00.0: ff != 05\n", 1},
        // Not erased first: flash only clears bits; 0x1F keeps the first four
        // bytes but not bit 5 of 0x21.
        {"not erased", 0x0040, -1, 0x1F, "@0042.0: 01 != 21\n", 5},
    };
    Bytes page = image(8, 5);  // 05 0c 13 1a 21 28 2f 36, then 05 0c 13 12 21 20 2f 36
    page[3] = 0x12;
    page[5] = 0x20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        chip.enabled = true;
        chip.flash.fill(c.before);
        chip.stuck = c.stuck;
        SPI_RecorderClear();
        int result = 1;
        std::string out = capture_console([&] { result = AVR_Program(c.address, page.data(), 8); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, c.message);
        int write = index_of_first(0x4C);
        ASSERT_GE(write, 0);
        // Counts what follows the page write; reading on after the first difference would exceed
        // it.
        EXPECT_EQ(SPI_RecorderCount() - write - 1, c.reads);
    }
}

TEST_F(Avr, ProgramRefusesPagesItCannotAddress)
{
    // Longer than the largest page, so the oversized case still points at real data.
    const Bytes data = image(AVR_MAX_PAGE_BYTES + 2, 9);
    // The last word address is 0xFFFF. Three bytes from there need a second word and are refused,
    // as four are, while one byte fits.
    const struct {
        const char *name;
        u32 address;
        const u8 *data;
        int pagesize;
        int page_words;  // the chip's
        int result;
    } cases[] = {
        {"no data", 0x0000, nullptr, 4, 2, 0},
        {"empty page", 0x0000, data.data(), 0, 2, 0},
        {"negative size", 0x0000, data.data(), -2, 2, 0},
        {"page too large", 0x0000, data.data(), AVR_MAX_PAGE_BYTES + 1, 128, 0},
        {"address beyond 16 bits", 0x10000, data.data(), 2, 1, 0},
        {"address far beyond", 0xFFFFFFFF, data.data(), 2, 1, 0},
        {"page runs past the last word", 0xFFFF, data.data(), 4, 1, 0},
        {"odd page runs past the last word", 0xFFFF, data.data(), 3, 1, 0},
        {"largest page", 0x0000, data.data(), AVR_MAX_PAGE_BYTES, 128, 1},
        {"last two words", 0xFFFE, data.data(), 4, 2, 1},
        {"last byte", 0xFFFF, data.data(), 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_chip();
        chip.enabled = true;
        chip.page_words = c.page_words;
        SPI_RecorderClear();
        std::string out = capture_console([&] { EXPECT_EQ(AVR_Program(c.address, c.data, c.pagesize), c.result); });
        EXPECT_EQ(out, "");
        if (!c.result) {
            EXPECT_EQ(SPI_RecorderCount(), 0);
            continue;
        }
        // Loads, the write, and one read per byte; load indexes stay in the page.
        int loads = (c.pagesize + 1) / 2 * 2;
        // An odd last byte is loaded as a full word but read back alone: a one-byte page takes two
        // loads, the write and one read, four in all.
        EXPECT_EQ(SPI_RecorderCount(), loads + 1 + c.pagesize);
        EXPECT_EQ(SPI_RecorderGet(loads - 1)->out[2], (loads - 1) / 2);
        const SpiTransaction *last = SPI_RecorderGet(SPI_RecorderCount() - 1);
        // Four bytes from 0xFFFE end in word 0xFFFF, which must appear in the last read.
        u32 last_word = c.address + static_cast<u32>((c.pagesize - 1) / 2);
        EXPECT_EQ(last->out[1], static_cast<u8>(last_word >> 8));
        EXPECT_EQ(last->out[2], static_cast<u8>(last_word));
    }
}

TEST_F(Avr, VerifyComparesFromAddressZero)
{
    // 600 bytes are 300 words, enough to need the high address byte. Byte 0x203 is the high half
    // of word 0x101, and finding it takes 0x204 reads.
    Bytes flash = image(600, 17);
    std::copy(flash.begin(), flash.end(), chip.flash.begin());
    const struct {
        const char *name;
        int size;
        int differ;  // byte of the expected image changed, or -1
        int result;
        std::string message;
        int reads;
    } cases[] = {
        {"equal", 600, -1, 1, "", 600},
        {"odd size", 5, -1, 1, "", 5},
        {"nothing to compare", 0, -1, 1, "", 0},
        {"first byte", 600, 0, 0, "@0000.0: 11 != ee\n", 1},
        {"past 0xff words", 600, 0x203, 0, "@0101.1: 26 != d9\n", 0x204},
        {"beyond the size", 100, 100, 1, "", 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The change goes into the expected copy, so flash stays the same for each case.
        Bytes expect = flash;
        if (c.differ >= 0)
            expect[static_cast<std::size_t>(c.differ)] ^= 0xFF;
        SPI_RecorderClear();
        int result = -1;
        std::string out = capture_console([&] { result = AVR_Verify(expect.data(), c.size); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(SPI_RecorderCount(), c.reads);
    }
}

TEST_F(Avr, VerifyRefusesWhatItCannotRead)
{
    // A single byte stands behind the bad sizes, so the call has to refuse by size before it
    // touches the data.
    const u8 byte = 0xFF;
    // A null pointer is refused even with size 0, although size 0 with real data passes in the
    // test above.
    const struct {
        const char *name;
        const u8 *data;
        int size;
    } cases[] = {
        {"no data", nullptr, 4},
        {"no data, no size", nullptr, 0},
        {"negative size", &byte, -1},
        {"beyond 16-bit word addresses", &byte, AVR_MAX_FLASH_BYTES + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPI_RecorderClear();
        EXPECT_EQ(AVR_Verify(c.data, c.size), 0);
        EXPECT_EQ(SPI_RecorderCount(), 0);
    }
}

TEST_F(Avr, FusesMoveBetweenFactoryAndSwitchSettings)
{
    // The write count tells similar results apart: a fuse already set succeeds without a write, an
    // unknown one fails without a write, and a locked one fails only after a write, when it is
    // read back.
    const struct {
        const char *name;
        std::function<int()> op;
        u8 before;
        bool locked;
        int result;
        u8 after;
        int writes;
    } cases[] = {
        {"reset from switch setting", AVR_ResetFuses, 0xE2, false, 1, 0x62, 1},
        {"reset, fuse does not take it", AVR_ResetFuses, 0xE2, true, 0, 0xE2, 1},
        {"set from factory", AVR_SetFuses, 0x62, false, 1, 0xE2, 1},
        {"set, already set", AVR_SetFuses, 0xE2, false, 1, 0xE2, 0},
        {"set from an unknown fuse", AVR_SetFuses, 0x64, false, 0, 0x64, 0},
        {"set, fuse does not take it", AVR_SetFuses, 0x62, true, 0, 0x62, 1},
        {"verify set", AVR_VerifyFuses, 0xE2, false, 1, 0xE2, 0},
        {"verify factory", AVR_VerifyFuses, 0x62, false, 0, 0x62, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        chip.low_fuse = c.before;
        chip.fuse_locked = c.locked;
        SPI_RecorderClear();
        EXPECT_EQ(c.op(), c.result);
        EXPECT_EQ(chip.low_fuse, c.after);
        int writes = 0;
        for (const Bytes &b : sent())
            writes += b[0] == 0xAC && b[1] == 0xA0;
        EXPECT_EQ(writes, c.writes);
        // In these operations 0xAC starts only the fuse write. Searching after it skips the read
        // AVR_SetFuses makes beforehand; cases without a write have no wait to check.
        int write = index_of_first(0xAC);
        if (write >= 0) {
            long written = static_cast<long>(SPI_RecorderGet(write)->time_us / 1000);
            EXPECT_GE(time_of_first(0x50, write + 1) - written, 4);  // 4.5 ms
        }
    }
}

TEST_F(Avr, NothingAnswersOnTheBareEmulatedBus)
{
    AVR_SetReplyHook(nullptr);
    u32 start = CLOCK_getms();
    // The loop-back echoes 0x00 where the chip would echo 0x53.
    EXPECT_EQ(AVR_StartProgram(), 0u);
    EXPECT_GE(CLOCK_getms() - start, 200u);
    EXPECT_EQ(SPI_RecorderCount(), AVR_ENABLE_TRIES);
    // The loop-back gives reads the 0x00 they send, which is neither an erased byte nor one of the
    // two fuse settings.
    EXPECT_EQ(AVR_Erase(), 0);
    EXPECT_EQ(AVR_VerifyFuses(), 0);
    EXPECT_EQ(AVR_SetFuses(), 0);
}

}  // namespace
