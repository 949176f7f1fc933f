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
    int lineno;  // counts pieces: what the caller is told
    int error;   // the first rejected piece, 0 = none
    bool stop;
};

struct Piece {
    char text[INI_LINE_SIZE];
    bool has_nul;
    bool ends_line;  // a line feed or the end of the file closed it
};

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

// Reads at most 199 bytes, up to and including a line feed. False at the
// end of the file with nothing read.
bool read_piece(FILE *file, Piece &piece)
{
    int n = 0;
    piece.has_nul = false;
    piece.ends_line = false;
    while (n < INI_LINE_SIZE - 1) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            piece.ends_line = true;
            break;
        }
        piece.text[n++] = static_cast<char>(c);
        if (c == '\0')
            piece.has_nul = true;
        if (c == '\n') {
            piece.ends_line = true;
            break;
        }
    }
    piece.text[n] = '\0';
    return n > 0;
}

char *skip_bom(char *s)
{
    return std::strncmp(s, "\xEF\xBB\xBF", 3) == 0 ? s + 3 : s;
}

IniLineResult handle_section(char *start, Parse &ps)
{
    char *end = find_char_or_comment(start + 1, ']');
    if (*end != ']')
        return INI_LINE_NO_BRACKET;
    *end = '\0';
    strlcpy(ps.section, start + 1, sizeof ps.section);
    return INI_LINE_ACCEPTED;
}

IniLineResult handle_key(char *start, Parse &ps)
{
    char *end = find_char_or_comment(start, '=');
    if (*end != '=')
        end = find_char_or_comment(start, ':');
    if (*end != '=' && *end != ':')
        return INI_LINE_NO_SEPARATOR;
    *end = '\0';
    const char *name = rstrip(start);
    char *value = lskip(end + 1);
    char *comment = find_char_or_comment(value, '\0');
    if (*comment == ';')
        *comment = '\0';
    rstrip(value);
    const int result = ps.handler(ps.user, ps.section, name, value);
    if (result == -1)
        ps.stop = true;
    return result == 1 ? INI_LINE_ACCEPTED : INI_LINE_REJECTED;
}

LineKind handle_line(char *line, Parse &ps, IniLineResult &result)
{
    char *start = lskip(rstrip(line));
    if (*start == ';' || *start == '#' || *start == '\0')
        return LineKind::Skipped;
    result = *start == '[' ? handle_section(start, ps) : handle_key(start, ps);
    return LineKind::Reported;
}

void handle_piece(Piece &piece, Parse &ps)
{
    char *line = ps.lineno == 1 ? skip_bom(piece.text) : piece.text;
    IniLineResult result = INI_LINE_NUL;
    // A NUL would hide the rest of the line from every handler: the line is
    // not text, so none of it is taken.
    if (!piece.has_nul && handle_line(line, ps, result) == LineKind::Skipped)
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
    int line = 1;
    while (!ps.stop && read_piece(file, piece)) {
        if (ps.lineno < INT32_MAX)
            ++ps.lineno;
        reader.line = line;
        handle_piece(piece, ps);
        if (piece.ends_line && line < INT32_MAX)
            ++line;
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

void CONFIG_IniReset()
{
    reader = Reader{0, nullptr};
}

void CONFIG_IniSetLineHook(IniLineHook hook)
{
    reader.hook = hook;
}
