// The script runner's reading of its lines: what makes a line bad, and how
// a bad line is shown on the terminal.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using namespace std::string_literals;

// Feeds one short script per table row to the headless program and compares its exit status and
// error text. The "-" argument makes the program read the script text passed to run_program, and
// it also appears as the file name in the messages. Each case runs in a fresh temporary directory.
struct LineCase {
    const char *what;
    std::string script;
    int status;
    std::string err;
};

// The s suffix keeps the bytes after a NUL. A plain literal turned into a std::string would end at
// the first one, and the script would lose its rest.
const LineCase line_cases[] = {
    {"NUL inside a command", "wait 1\0 00\n"s, 2, "-:1: NUL byte in the line: 'wait 1\\x00 00'\n"},
    {"NUL inside a comment", "wait 1 # a\0b\n"s, 2, "-:1: NUL byte in the line: 'wait 1 # a\\x00b'\n"},
    {"NUL alone on a later line", "wait 1\n\0\n"s, 2, "-:2: NUL byte in the line: '\\x00'\n"},
    {"carriage return inside a line", "wait 1\r00\n", 2,
     "-:1: MS must be a number from 0 to 1000000000, not '1\\x0d00'\n"},
    {"carriage return ending a line", "wait 1\r\n", 0, ""},
    {"escape sequence", "press \x1b[2JEnter\n", 2, "-:1: unknown button '\\x1b[2JEnter'\n"},
    {"delete and bytes above 126", "tap \x7f\xc3\xa9\n", 2, "-:1: unknown button '\\x7f\\xc3\\xa9'\n"},
    {"a backslash is doubled, so it cannot pass for an escape", "tap \\x41\n", 2,
     "-:1: unknown button '\\\\x41'\n"},
    {"tab between words still separates", "wait\t1\n", 0, ""},
};

TEST(ScriptLines, BadLinesAreRefusedAndShownEscaped)
{
    for (const LineCase &c : line_cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const ProgramRun run = run_program({"-C", dir.path(), "--headless", "--script", "-"}, c.script);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
