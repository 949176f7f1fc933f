#include "config/ini.h"

#include <cstring>

#include "config/language.h"
#include "util.h"

namespace {

// A header or key line, or nothing to report (comment, empty line).
enum class LineKind : u8 { Skipped, Reported };

struct Parse {
    IniHandler handler;
    void *user;
    char section[INI_SECTION_SIZE];
    int lineno;
    int error;   // the first rejected line, 0 = none
    bool stop;
};

// One line of the file, as much of it as the buffer holds.
struct Piece {
    char text[INI_LINE_SIZE];
    bool has_nul;
    // Text that mattered went past the buffer. Whitespace past it does not
    // count: stripping would have dropped it anyway.
    bool cut;
};

constexpr char BOM[] = "\xEF\xBB\xBF";
constexpr std::size_t BOM_LEN = sizeof BOM - 1;

struct Reader {
    int line;  // physical line being handled, 0 outside a parse
    IniLineHook hook;
};

Reader reader = {0, nullptr};

// Not isspace(): the locale must not change the dialect, and a char with
// the top bit set must not reach a <cctype> function.
constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char *rstrip(char *s)
{
    char *end = s + std::strlen(s);
    while (end > s && is_space(end[-1]))
        --end;
    *end = '\0';
    return s;
}

char *lskip(char *s)
{
    while (*s && is_space(*s))
        ++s;
    return s;
}

// The first `c` or the ";" of an inline comment (a ";" right after
// whitespace), or the terminator. A ";" at `s` itself has nothing before it
// and is text.
char *find_char_or_comment(char *s, char c)
{
    bool was_space = false;
    while (*s && *s != c && !(was_space && *s == ';')) {
        was_space = is_space(*s);
        ++s;
    }
    return s;
}

// Reads one whole line, keeping at most 199 characters of it; leading
// whitespace (after the byte-order mark of the first line) is not kept, so
// indenting never pushes a line past the buffer. False at the end of the
// file with nothing read.
bool read_piece(FILE *file, Piece &piece, bool first_line)
{
    std::size_t n = 0;
    bool any = false;
    piece.has_nul = false;
    piece.cut = false;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
        any = true;
        if (c == '\0')
            piece.has_nul = true;
        const bool at_start = n == 0 || (first_line && n == BOM_LEN && std::memcmp(piece.text, BOM, BOM_LEN) == 0);
        if (at_start && is_space(static_cast<char>(c)))
            continue;
        if (n < INI_LINE_SIZE - 1)
            piece.text[n++] = static_cast<char>(c);
        else if (!is_space(static_cast<char>(c)))
            piece.cut = true;
    }
    piece.text[n] = '\0';
    return any || c == '\n';
}

char *skip_bom(char *s)
{
    return std::strncmp(s, BOM, BOM_LEN) == 0 ? s + BOM_LEN : s;
}

// A search that ran to the end of a cut line would have gone on in the
// part that was not kept: such a line is not read at all.
IniLineResult handle_section(char *start, Parse &ps, bool cut)
{
    char *end = find_char_or_comment(start + 1, ']');
    if (!*end && cut)
        return INI_LINE_TOO_LONG;
    if (*end != ']')
        return INI_LINE_NO_BRACKET;
    *end = '\0';
    strlcpy(ps.section, start + 1, sizeof ps.section);
    return INI_LINE_ACCEPTED;
}

IniLineResult handle_key(char *start, Parse &ps, bool cut)
{
    char *end = find_char_or_comment(start, '=');
    if (!*end && cut)
        return INI_LINE_TOO_LONG;
    // Stopped at a comment: the search for ":" stops there too.
    if (*end != '=')
        end = find_char_or_comment(start, ':');
    if (*end != '=' && *end != ':')
        return INI_LINE_NO_SEPARATOR;
    *end = '\0';
    const char *name = rstrip(start);
    char *value = lskip(end + 1);
    char *comment = find_char_or_comment(value, '\0');
    if (!*comment && cut)
        return INI_LINE_TOO_LONG;
    if (*comment == ';')
        *comment = '\0';
    rstrip(value);
    const int result = ps.handler(ps.user, ps.section, name, value);
    if (result == -1)
        ps.stop = true;
    return result == 1 ? INI_LINE_ACCEPTED : INI_LINE_REJECTED;
}

// A comment runs to the end of its line, however long the line is.
LineKind handle_line(char *line, bool cut, Parse &ps, IniLineResult &result)
{
    char *start = lskip(rstrip(line));
    if (*start == ';' || *start == '#' || *start == '\0')
        return LineKind::Skipped;
    result = *start == '[' ? handle_section(start, ps, cut) : handle_key(start, ps, cut);
    return LineKind::Reported;
}

void handle_piece(Piece &piece, Parse &ps)
{
    char *line = ps.lineno == 1 ? skip_bom(piece.text) : piece.text;
    IniLineResult result = INI_LINE_NUL;
    // A NUL would hide the rest of the line from every handler: the line is
    // not text, so none of it is taken.
    if (!piece.has_nul && handle_line(line, piece.cut, ps, result) == LineKind::Skipped)
        return;
    if (result != INI_LINE_ACCEPTED && !ps.error)
        ps.error = ps.lineno;
    if (reader.hook)
        reader.hook(reader.line, result);
}

}  // namespace

int ini_parse_file(FILE *file, IniHandler handler, void *user)
{
    if (!file || !handler)
        return -1;
    // A handler may read another file; its line is back afterwards.
    const int outer_line = reader.line;
    Parse ps = {handler, user, "", 0, 0, false};
    Piece piece;
    while (!ps.stop && read_piece(file, piece, ps.lineno == 0)) {
        if (ps.lineno < INT32_MAX)
            ++ps.lineno;
        reader.line = ps.lineno;
        handle_piece(piece, ps);
    }
    reader.line = outer_line;
    // A file that opens but cannot be read (a directory, an I/O error) is
    // not an empty file: unreadable from the start, it counts as missing;
    // later, the line that could not be read is the error.
    if (std::ferror(file) && !ps.stop) {
        if (!ps.lineno)
            return -1;
        if (!ps.error)
            ps.error = ps.lineno < INT32_MAX ? ps.lineno + 1 : ps.lineno;
    }
    return ps.error;
}

int ini_parse(const char *filename, IniHandler handler, void *user)
{
    if (!filename)
        return -1;
    FILE *file = std::fopen(filename, "r");
    if (!file)
        return -1;
    const int error = ini_parse_file(file, handler, user);
    std::fclose(file);
    return error;
}

int CONFIG_IniParse(const char *filename, IniHandler handler, void *user)
{
    CONFIG_EnableLanguage(0);
    const int error = ini_parse(filename, handler, user);
    CONFIG_EnableLanguage(1);
    return error;
}

int CONFIG_IniLine()
{
    return reader.line;
}

bool CONFIG_ReadDecimal(const char *s, long long *value)
{
    constexpr long long LIMIT = 0xFFFFFFFFLL;
    while (*s == ' ' || *s == '\t')
        ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    if (*s < '0' || *s > '9')
        return false;
    long long v = 0;
    for (; *s >= '0' && *s <= '9' && v <= LIMIT; ++s)
        v = v * 10 + (*s - '0');
    if (v > LIMIT)
        v = LIMIT;
    *value = negative ? -v : v;
    return true;
}

void CONFIG_IniReset()
{
    reader = Reader{0, nullptr};
}

void CONFIG_IniSetLineHook(IniLineHook hook)
{
    reader.hook = hook;
}

void CONFIG_IniNoteLine(int line)
{
    if (reader.hook)
        reader.hook(line, INI_LINE_ACCEPTED);
}
