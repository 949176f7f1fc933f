/*
 * Checks a small printf engine on two levels. The Format tests drive tfp_format through a callback
 * that collects characters in a string, so conversions, padding and the limit are seen without any
 * buffer. The later tests go through the wrappers, which add what the engine leaves to its caller:
 * a buffer with its terminator, a file or the console. Most cases sit in tables whose results are
 * all formatted before the first comparison.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "tfp_printf.h"

namespace {

// Output callback for tfp_format: p is the address of the string given as its first argument, and
// one character arrives per call.
void append(void *p, char c)
{
    static_cast<std::string *>(p)->push_back(c);
}

// Formats through the engine itself: without the printf format check, so
// that the cases may hold conversions the compiler does not know.
std::string format(int limit, const char *fmt, ...)
{
    std::string out;
    va_list va;
    va_start(va, fmt);
    tfp_format(&out, append, limit, fmt, va);
    va_end(va);
    return out;
}

// Holds the result as a string of its own, so rows do not share a buffer and cannot overwrite each
// other.
struct Case {
    std::string got;
    const char *want;
};

TEST(Format, Conversions)
{
    // INT_MIN is the edge case of the sign: its positive value does not fit in an int. A null
    // string prints as nothing.
    const Case cases[] = {
        {format(TFP_UNLIMITED, "plain text"), "plain text"},
        {format(TFP_UNLIMITED, "%d", 123), "123"},
        {format(TFP_UNLIMITED, "%d", -42), "-42"},
        {format(TFP_UNLIMITED, "%d", INT_MIN), "-2147483648"},
        {format(TFP_UNLIMITED, "%u", 4294967295u), "4294967295"},
        {format(TFP_UNLIMITED, "%u", 0u), "0"},
        {format(TFP_UNLIMITED, "%x", 255), "ff"},
        {format(TFP_UNLIMITED, "%X", 255), "FF"},
        {format(TFP_UNLIMITED, "%x", 0xDEADBEEFu), "deadbeef"},
        {format(TFP_UNLIMITED, "%c%c", 'o', 'k'), "ok"},
        {format(TFP_UNLIMITED, "%s and %s", "this", "that"), "this and that"},
        {format(TFP_UNLIMITED, "100%%"), "100%"},
        {format(TFP_UNLIMITED, "%ld/%lu/%lx", 123456789L, 4000000000UL, 0xABCUL), "123456789/4000000000/abc"},
        {format(TFP_UNLIMITED, "%s", static_cast<const char *>(nullptr)), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, WidthAndPadding)
{
    // The sign counts towards the width and stands before zeros but after blanks: -42 in five
    // places is "-0042" or "  -42". A width is only a minimum, so 12345 survives "%2d" whole.
    const Case cases[] = {
        {format(TFP_UNLIMITED, "%5s", "ab"), "   ab"},
        {format(TFP_UNLIMITED, "%05d", 42), "00042"},
        {format(TFP_UNLIMITED, "%5d", 42), "   42"},
        {format(TFP_UNLIMITED, "%05d", -42), "-0042"},
        {format(TFP_UNLIMITED, "%5d", -42), "  -42"},
        {format(TFP_UNLIMITED, "%04X", 0xAB), "00AB"},
        {format(TFP_UNLIMITED, "%08x", 0xBEEF), "0000beef"},
        {format(TFP_UNLIMITED, "%2d", 12345), "12345"},
        {format(TFP_UNLIMITED, "%3s", "long"), "long"},
        {format(TFP_UNLIMITED, "%05s", "ab"), "000ab"},
        {format(TFP_UNLIMITED, "%10d|", 7), "         7|"},
        {format(TFP_UNLIMITED, "%0d", 7), "7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, UnknownAndUnfinishedConversions)
{
    // In "%5zX" the z is the unknown conversion, so the X after it is plain text.
    const Case cases[] = {
        // Unknown conversions print nothing and read no argument.
        {format(TFP_UNLIMITED, "a%fb"), "ab"},
        {format(TFP_UNLIMITED, "%q%d", 5), "5"},
        {format(TFP_UNLIMITED, "%5zX"), "X"},
        // A "%" at the very end ends the output, also after a width.
        {format(TFP_UNLIMITED, "abc%"), "abc"},
        {format(TFP_UNLIMITED, "abc%05"), "abc"},
        {format(TFP_UNLIMITED, "abc%l"), "abc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, HugeWidthIsBounded)
{
    // The width has 14 digits and does not fit in 32 bits, so it must be bounded while it is read
    // or soon after.
    EXPECT_EQ(format(TFP_UNLIMITED, "%99999999999999d", 1).size(), static_cast<size_t>(TFP_MAX_WIDTH));
}

TEST(Format, LimitDropsCharactersThatWouldReachIt)
{
    // The limit counts a place for the terminator, so 5 lets four characters through. Padding uses
    // up the same places: "%6d" of 42 starts with four blanks, and a limit of 4 keeps three of
    // them.
    const Case cases[] = {
        {format(5, "%d", 123456), "1234"},
        {format(4, "%6d", 42), "   "},
        {format(4, "%06d", -42), "-00"},
        {format(3, "ab%scd", "XYZ"), "ab"},
        {format(1, "abc"), ""},
        {format(0, "abc"), ""},
        {format(8, "%d%%", 100), "100%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Snprintf, StaysInsideTheBufferAndTerminates)
{
    char buf[12];
    std::memset(buf, 'X', sizeof buf);
    tfp_snprintf(buf, 5, "%d", 123456);
    EXPECT_STREQ(buf, "1234");
    // Four digits and the terminator fill places 0 to 4; the fill character shows that place 5 was
    // not written.
    EXPECT_EQ(buf[5], 'X');

    std::memset(buf, 'X', sizeof buf);
    tfp_snprintf(buf, 1, "%s", "text");
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(buf[1], 'X');

    std::memset(buf, 'X', sizeof buf);
    // With a size of 0 there is no room even for the terminator, so nothing may be written.
    tfp_snprintf(buf, 0, "%s", "text");
    EXPECT_EQ(buf[0], 'X');

    std::memset(buf, 'X', sizeof buf);
    tfp_snprintf(buf, sizeof buf, "%s-%05d", "ch", 7);
    EXPECT_STREQ(buf, "ch-00007");
}

TEST(Sprintf, EmptyResultLeavesAnEmptyString)
{
    char buf[8];
    std::memset(buf, 'X', sizeof buf);
    // No character reaches the output here, so the terminator must not depend on one having been
    // written.
    tfp_sprintf(buf, "%s", "");
    EXPECT_STREQ(buf, "");
    std::memset(buf, 'X', sizeof buf);
    tfp_sprintf(buf, "Ch%d", 12);
    EXPECT_STREQ(buf, "Ch12");
}

TEST(Fprintf, WritesIntoTheFile)
{
    std::FILE *fh = std::tmpfile();
    ASSERT_NE(fh, nullptr);
    tfp_fprintf(fh, "[%s]\nvalue=%d\n", "mixer", -100);
    // A stream needs a reposition between writing and reading.
    std::rewind(fh);
    char text[64] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, fh);
    std::fclose(fh);
    EXPECT_EQ(std::string(text, n), "[mixer]\nvalue=-100\n");
    // A null file must be accepted quietly; the test passes if the call returns.
    tfp_fprintf(nullptr, "ignored");
}

TEST(Printf, WritesEverythingToTheConsole)
{
    // More than a chunk on one line, then several short lines and an
    // unfinished one.
    const std::string long_line(300, 'z');
    testing::internal::CaptureStdout();
    tfp_printf("%s\n", long_line.c_str());
    tfp_printf("one %d\ntwo %s\nthree", 1, "2");
    // Finishes the line that the call before left open, so the comparison sees whole lines in
    // order.
    tfp_printf("\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, long_line + "\none 1\ntwo 2\nthree\n");
}

}  // namespace
