/*
 * Feeds INI text to the reader and checks the calls its handler gets, the number it returns and
 * the line results its hook reports. Most tests go through parse_text, which turns a string into a
 * memory stream and collects the calls in a Recorder. A parse gives 0 for a good read, the number
 * of the first bad line, or -1 when the file cannot be read. The line hook has no user pointer, so
 * its reports land in the global hook_log; a test empties that, installs the hook, parses and then
 * removes the hook again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/language.h"
#include "config/tx.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct Call {
    std::string section, name, value;
    int line;  // CONFIG_IniLine() during the call
    bool operator==(const Call &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << "[" << c.section << "] '" << c.name << "' = '" << c.value << "' @" << c.line;
}

// Records every call; the answer to call i is answers[i] (1 when past the
// end).
struct Recorder {
    std::vector<Call> calls;
    std::vector<int> answers;
};

int record(void *user, const char *section, const char *name, const char *value)
{
    auto &r = *static_cast<Recorder *>(user);
    // The line number has to be read here, while the parse runs; once it has ended,
    // CONFIG_IniLine() gives 0.
    r.calls.push_back({section, name, value, CONFIG_IniLine()});
    // Taken after the push, so the first call has index 0 and gets answers[0].
    const std::size_t i = r.calls.size() - 1;
    return i < r.answers.size() ? r.answers[i] : 1;
}

int parse_text(const std::string &text, Recorder &r)
{
    // fmemopen of an empty buffer is refused; an empty file reads nothing.
    std::string data = text.empty() ? " " : text;
    // The explicit length lets text with NUL bytes through whole. For empty text the stream holds
    // a single space, a blank line that gives no call and no error.
    FILE *fh = fmemopen(data.data(), text.empty() ? 1 : data.size(), "r");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // int.
    EXPECT_NE(fh, nullptr);
    const int result = ini_parse_file(fh, record, &r);
    // The parse leaves the stream open, so it is closed here, while the buffer it reads from still
    // exists.
    std::fclose(fh);
    return result;
}

struct Case {
    const char *what;
    std::string text;
    std::vector<Call> calls;  // line 0: do not compare the line
    // 0 when no line was bad, otherwise the number of the first bad line, counted from 1.
    int result;
};

// "k=" and these 197 characters make 199, and the line feed makes 200. Both strings must stay
// above the table, since objects at this level are initialised in the order they are defined.
const std::string x197(197, 'x');
const std::string name60(60, 'n');

const Case cases[] = {
    {"inline comment after a header", "[mixer]\nsrc=AIL ; stick\n", {{"mixer", "src", "AIL", 2}}, 0},
    {"colon separates", "a:b\nkey :  value\n", {{"", "a", "b", 1}, {"", "key", "value", 2}}, 0},
    {"equals is searched first", "a=b:c\na:b=c\n", {{"", "a", "b:c", 1}, {"", "a:b", "c", 2}}, 0},
    {"comments, also indented",
     "# one\n; two\n   # three\n\t; four\nk=v\n",
     {{"", "k", "v", 5}},
     0},
    {"byte-order mark on the first line", "\xEF\xBB\xBF[s]\nk=v\n", {{"s", "k", "v", 2}}, 0},
    {"byte-order mark later is text", "k=v\n\xEF\xBB\xBFx=y\n",
     {{"", "k", "v", 1}, {"", "\xEF\xBB\xBFx", "y", 2}}, 0},
    {"keys before any header", "k=v\n[s]\nk=w\n", {{"", "k", "v", 1}, {"s", "k", "w", 3}}, 0},
    {"semicolon inside a value", "k=a;b\n", {{"", "k", "a;b", 1}}, 0},
    {"semicolon after a space", "k=a ;b\nl=a\t;b\n", {{"", "k", "a", 1}, {"", "l", "a", 2}}, 0},
    {"semicolon opening the value is text", "k= ;b\n", {{"", "k", ";b", 1}}, 0},
    {"names keep inner spaces", "my key = 1\n", {{"", "my key", "1", 1}}, 0},
    {"whitespace of every kind is trimmed", " \t\v\fk \t= \f v \r\n",
     {{"", "k", "v", 1}}, 0},
    {"CRLF line ends", "[s]\r\nk=v\r\n", {{"s", "k", "v", 2}}, 0},
    {"no final newline", "k=v", {{"", "k", "v", 1}}, 0},
    {"empty name and value", "=v\nk=\n", {{"", "", "v", 1}, {"", "k", "", 2}}, 0},
    {"repeated names are separate calls", "k=1\nk=2\n", {{"", "k", "1", 1}, {"", "k", "2", 2}}, 0},
    {"header keeps its spaces, ignores what follows", "[ s t ]junk\nk=v\n",
     {{" s t ", "k", "v", 2}}, 0},
    {"semicolon inside a header", "[a;b]\nk=v\n", {{"a;b", "k", "v", 2}}, 0},
    {"header cut to 49 characters", "[" + name60 + "]\nk=v\n",
     {{name60.substr(0, 49), "k", "v", 2}}, 0},
    {"empty lines are skipped", "\n\n   \n\t\nk=v\n", {{"", "k", "v", 5}}, 0},
    {"no closing bracket", "[s\nk=v\n", {{"", "k", "v", 2}}, 1},
    {"comment before the closing bracket", "[s ;x]\nk=v\n", {{"", "k", "v", 2}}, 1},
    {"no separator", "k=v\njunk\nl=w\nmore junk\n",
     {{"", "k", "v", 1}, {"", "l", "w", 3}}, 2},
    {"separator only inside a comment", "key ;a=b\n", {}, 1},
    {"the first bad line is reported", "bad\n[bad\nbad\n", {}, 1},
    {"199 characters and the line feed", "k=" + x197 + "\nbad\n", {{"", "k", x197, 1}}, 2},
    {"198 characters and the line feed", "k=" + x197.substr(1) + "\nbad\n",
     {{"", "k", x197.substr(1), 1}}, 2},
    {"NUL byte makes the line an error", "a=b\0c\nd=e\n"s, {{"", "d", "e", 2}}, 1},
    {"empty file", "", {}, 0},
};

TEST(IniReader, DialectCases)
{
    for (const Case &c : cases) {
        // A new Recorder has no answers, so record() accepts every call of the case.
        Recorder r;
        EXPECT_EQ(parse_text(c.text, r), c.result) << c.what;
        EXPECT_EQ(r.calls, c.calls) << c.what;
    }
}

TEST(IniReader, HandlerRejectionsAreCountedAndReadingGoesOn)
{
    struct Answers {
        std::vector<int> answers;
        int result;
        std::size_t calls;
    };
    const std::string text = "a=1\nb=2\nc=3\nd=4\n";
    const Answers table[] = {
        {{1, 1, 1, 1}, 0, 4},
        {{1, 0, 0, 1}, 2, 4},
        {{1, 1, 7, 1}, 3, 4},   // anything but 1 is an error
        {{1, -1, 1, 1}, 2, 2},  // -1 is an error and stops after its line
        {{1, 1, 0, -1}, 3, 4},
    };
    for (const Answers &a : table) {
        Recorder r;
        r.answers = a.answers;
        // The two middle answers tell the rows apart in a failure message, so a row needs at least
        // three answers.
        EXPECT_EQ(parse_text(text, r), a.result) << a.answers[1] << a.answers[2];
        EXPECT_EQ(r.calls.size(), a.calls);
    }
}

struct HookLog {
    std::vector<std::pair<int, IniLineResult>> lines;
};
HookLog hook_log;

void log_line(int line, IniLineResult result)
{
    hook_log.lines.emplace_back(line, result);
}

TEST(IniReader, LineHookSeesEveryHeaderAndKeyLine)
{
    hook_log = {};
    CONFIG_IniSetLineHook(log_line);
    Recorder r;
    r.answers = {1, 0};
    parse_text("; comment\n[s]\nk=v\nl=w\n\n[open\nnothing\nn=\0\n"s + "m=" + std::string(200, 'z'), r);
    CONFIG_IniSetLineHook(nullptr);
    const std::vector<std::pair<int, IniLineResult>> expected = {
        {2, INI_LINE_ACCEPTED},     {3, INI_LINE_ACCEPTED},   {4, INI_LINE_REJECTED},
        {6, INI_LINE_NO_BRACKET},   {7, INI_LINE_NO_SEPARATOR}, {8, INI_LINE_NUL},
        {9, INI_LINE_TOO_LONG},
    };
    EXPECT_EQ(hook_log.lines, expected);
    EXPECT_EQ(CONFIG_IniLine(), 0);
}

// A line past the buffer is never split into lines of its own: a comment
// stays a comment, and a line whose text the buffer cut is refused whole.
TEST(IniReader, LongLinesAreReadWholeOrRefusedWhole)
{
    const std::string x200(200, 'x');
    const std::string pad300(300, ' ');
    struct LongCase {
        const char *what;
        std::string line;         // line 2, between "a=1" and "c=3"
        std::vector<Call> calls;  // of line 2
        IniLineResult result;
    };
    const LongCase table[] = {
        {"comment with a key in its tail", "; " + x200 + "name=Injected", {}, INI_LINE_ACCEPTED},
        {"hash comment with a header in its tail", "#" + x200 + "[radio]", {}, INI_LINE_ACCEPTED},
        {"indented comment", "   \t; " + x200 + "k=v", {}, INI_LINE_ACCEPTED},
        {"value past the buffer", "b=" + x200, {}, INI_LINE_TOO_LONG},
        {"name past the buffer", x200 + "=v", {}, INI_LINE_TOO_LONG},
        {"header past the buffer", "[" + x200 + "]", {}, INI_LINE_TOO_LONG},
        {"value ends inside the buffer, spaces after it", "b=v" + pad300, {{"", "b", "v", 2}}, INI_LINE_ACCEPTED},
        {"indented past the buffer", pad300 + "b=v", {{"", "b", "v", 2}}, INI_LINE_ACCEPTED},
        {"inline comment runs past the buffer", "b=v ;" + x200 + "\nname=x", {{"", "b", "v", 2}},
         INI_LINE_ACCEPTED},
        {"spaces then text past the buffer", "b=v" + pad300 + "w", {}, INI_LINE_TOO_LONG},
        {"header closed inside the buffer", "[s]" + x200, {}, INI_LINE_ACCEPTED},
        {"NUL past the buffer", "b=" + x200 + std::string(1, '\0'), {}, INI_LINE_NUL},
    };
    for (const LongCase &c : table) {
        SCOPED_TRACE(c.what);
        hook_log = {};
        CONFIG_IniSetLineHook(log_line);
        Recorder r;
        // The plain keys on both sides show that reading and line numbers are in step again after
        // the long line.
        const int result = parse_text("a=1\n" + c.line + "\nc=3\n", r);
        CONFIG_IniSetLineHook(nullptr);
        std::vector<Call> expected = {{"", "a", "1", 1}};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        // The "\nname=x" of one case is a line of its own, the third.
        const bool extra = c.line.find('\n') != std::string::npos;
        if (extra)
            expected.push_back({"", "name", "x", 3});
        // rfind() from position 0 tests for a prefix. The row with a closed "[s]" moves c=3 into
        // section s; the refused header leaves the section empty.
        expected.push_back({c.line.rfind("[s]", 0) == 0 ? "s" : "", "c", "3", extra ? 4 : 3});
        EXPECT_EQ(r.calls, expected);
        EXPECT_EQ(result, c.result == INI_LINE_ACCEPTED ? 0 : 2);
        // A comment row has no calls, an accepted result and no leading bracket, which leaves it
        // as the one kind the hook is not told about.
        const bool reported = !c.calls.empty() || c.result != INI_LINE_ACCEPTED || c.line[0] == '[';
        EXPECT_EQ(hook_log.lines.size(), (reported ? 3u : 2u) + (extra ? 1 : 0));
        if (reported) {
            EXPECT_EQ(hook_log.lines[1], std::make_pair(2, c.result));
        }
    }
}

int nested_inner(void *, const char *, const char *, const char *)
{
    return 1;
}

int nested_outer(void *user, const char *, const char *, const char *)
{
    auto &lines = *static_cast<std::vector<int> *>(user);
    std::string inner = "a=1\nb=2\nc=3\n";
    FILE *fh = fmemopen(inner.data(), inner.size(), "r");
    ini_parse_file(fh, nested_inner, nullptr);
    std::fclose(fh);
    // Read after the inner parse has ended, so it shows the line number which that parse left
    // behind for its caller.
    lines.push_back(CONFIG_IniLine());
    return 1;
}

TEST(IniReader, NestedParseGivesTheOuterLineBack)
{
    std::string outer = "\n\nk=v\n";
    std::vector<int> lines;
    FILE *fh = fmemopen(outer.data(), outer.size(), "r");
    EXPECT_EQ(ini_parse_file(fh, nested_outer, &lines), 0);
    std::fclose(fh);
    EXPECT_EQ(lines, std::vector<int>{3});
}

TEST(IniReader, MissingOrUnreadableFileIsMinusOne)
{
    TempDir dir;
    // One Recorder serves all the calls, so the comparison at the end also shows that the three
    // failures called no handler.
    Recorder r;
    EXPECT_EQ(ini_parse((dir.path() + "/none.ini").c_str(), record, &r), -1);
    // On Linux a directory can be opened for reading and the first read fails, so this covers a
    // read error and not a failed open.
    EXPECT_EQ(ini_parse(dir.path().c_str(), record, &r), -1);  // a directory
    EXPECT_EQ(ini_parse(nullptr, record, &r), -1);
    dir.write("ok.ini", "[s]\nk=v\n");
    EXPECT_EQ(ini_parse((dir.path() + "/ok.ini").c_str(), record, &r), 0);
    EXPECT_EQ(r.calls, (std::vector<Call>{{"s", "k", "v", 2}}));
}

// The strings a handler gets must fit the reader's buffers, whatever the
// input.
int check_bounds(void *user, const char *section, const char *name, const char *value)
{
    auto &calls = *static_cast<int *>(user);
    ++calls;
    EXPECT_LT(std::strlen(section), static_cast<std::size_t>(INI_SECTION_SIZE));
    // Name and value come from one line, so their lengths together must fit one line buffer; the
    // strict comparison leaves room for a terminator.
    EXPECT_LT(std::strlen(name) + std::strlen(value), static_cast<std::size_t>(INI_LINE_SIZE));
    // Every third call is refused, so malformed input takes the rejection path too.
    return (calls % 3) ? 1 : 0;
}

TEST(IniReader, MalformedInputReadsWithoutHarm)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the lowest bits of such a generator repeat after short
        // cycles.
        return static_cast<char>(seed >> 16);
    };
    std::string garbage;
    for (int i = 0; i < 200000; ++i)
        garbage += next();
    std::string text_like;  // mostly separators, brackets and line feeds
    const char alphabet[] = "[]=:; \t\n#a\r\xEF\xBB\xBF";
    // The cast keeps the index from being negative where char is signed, and sizeof minus 1 leaves
    // the terminator out of the choice.
    for (int i = 0; i < 200000; ++i)
        text_like += alphabet[static_cast<unsigned char>(next()) % (sizeof alphabet - 1)];
    const std::string inputs[] = {
        garbage,
        text_like,
        "[" + std::string(10000, 's') + "]\nk=v\n",
        "k=" + std::string(10000, 'v'),
        std::string(10000, '\0'),
        std::string(10000, '\n'),
        "[" + std::string(48, 's') + "]\n" + std::string(10000, '='),
    };
    for (const std::string &in : inputs) {
        std::string data = in;
        FILE *fh = fmemopen(data.data(), data.size(), "r");
        ASSERT_NE(fh, nullptr);
        int calls = 0;
        const int result = ini_parse_file(fh, check_bounds, &calls);
        std::fclose(fh);
        // Bad lines are expected here; a negative result would mean that reading itself failed.
        EXPECT_GE(result, 0);
    }
}

// Translation is suspended for the parse only.
class IniTranslation : public Headless {
protected:
    // The language file is written under the new working directory before CONFIG_ReadLang() runs.
    // Its first line names the language, then a line starting with a colon gives the English text
    // and the next line the translation.
    void SetUp() override
    {
        Headless::SetUp();
        fs::current_path(dir_.path());
        dir_.write("language/lang_de.txt", "Deutsch\n:Exit\nEnde\n");
        CONFIG_ReadLang(1);
    }
    TempDir dir_;
};

// Stores what _tr() gives at the moment of the call, so the test can tell afterwards whether
// translation was suspended.
int translate(void *user, const char *, const char *, const char *)
{
    *static_cast<std::string *>(user) = _tr("Exit");
    return 1;
}

TEST_F(IniTranslation, HandlersSeeEnglishDuringTheParseOnly)
{
    // Without a loaded translation the handler would see "Exit" in any case and the test would
    // prove nothing, hence the ASSERT.
    ASSERT_STREQ(_tr("Exit"), "Ende");
    dir_.write("t.ini", "k=v\n");
    std::string seen;
    EXPECT_EQ(CONFIG_IniParse("t.ini", translate, &seen), 0);
    EXPECT_EQ(seen, "Exit");
    EXPECT_STREQ(_tr("Exit"), "Ende");
    // The missing file ends its suspension too.
    EXPECT_EQ(CONFIG_IniParse("none.ini", translate, &seen), -1);
    EXPECT_STREQ(_tr("Exit"), "Ende");
    // Plain ini_parse leaves translation alone.
    ini_parse("t.ini", translate, &seen);
    EXPECT_EQ(seen, "Ende");
}

}  // namespace
