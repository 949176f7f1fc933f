/*
 * Translates texts through a table that holds a 16-bit hash of the English text and an offset into
 * a pool of translated strings. Loading a language file empties the table, then takes each line
 * starting with ":" as an English text and the line after it as its translation. `_tr` hashes its
 * argument, scans the table up to the end mark and falls back to the English text. The count of
 * suspensions is separate from the table, so loading a language does not end one.
 */
#include "config/language.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "config/dir_list.h"
#include "config/tx.h"
#include "target.h"
#include "util.h"

namespace {

// The English text itself is not kept: of two texts with the same hash, the earlier entry answers
// for both.
struct str_map {
    u16 hash;
    u16 pos;  // offset of the translation in `strings`
};

constexpr int MAX_LANG_STRINGS = 450;  // the last entry is kept for the end mark
constexpr int STRINGS_SIZE = 8192;
constexpr u16 END_POS = 0xFFFF;
constexpr int LINE_SIZE = 300;         // 299 characters and the terminator
constexpr const char *LANG_DIR = "language";
constexpr DirFilter LANG_FILES = {"lang", nullptr};
static_assert(STRINGS_SIZE <= END_POS, "offsets must not reach the end mark");

struct Language {
    str_map lookupmap[MAX_LANG_STRINGS];
    char strings[STRINGS_SIZE];
    u16 suspended;  // pending CONFIG_EnableLanguage(0) calls
};

// The end mark in entry 0 makes `_tr` return English before anything is loaded; a zero `pos` would
// be a valid offset.
Language lang = {{{0, END_POS}}, {}, 0};

void clear_table()
{
    // Lookups stop at the first end mark, so the old entries and strings may stay behind it.
    lang.lookupmap[0].pos = END_POS;
}

// Reads one line without its line feed. The part of a longer line that
// does not fit is dropped, so it never turns into a line of its own.
bool read_line(FILE *fh, std::span<char> line)
{
    int c = std::fgetc(fh);
    if (c == EOF)
        return false;
    std::size_t n = 0;
    for (; c != EOF && c != '\n'; c = std::fgetc(fh)) {
        if (n + 1 < line.size())
            line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
    return true;
}

char *skip_bom(char *s)
{
    return std::strncmp(s, "\xEF\xBB\xBF", 3) == 0 ? s + 3 : s;
}

// The next conversion of a format, as the formatter reads it; "%%" prints
// and reads nothing, so it does not count. Null at the end of the text.
const char *next_conversion(const char *s, TfpSpec *item)
{
    while ((s = std::strchr(s, '%'))) {
        s = tfp_parse_spec(s + 1, item);
        if (!item->conv)
            return nullptr;
        if (item->conv != '%')
            return s;
    }
    return nullptr;
}

bool same_spec(const TfpSpec &a, const TfpSpec &b)
{
    // Width and padding count too: "%2d" translated as "%3d" is refused.
    return a.conv == b.conv && a.zero_pad == b.zero_pad && a.is_long == b.is_long &&
           a.width == b.width;
}

// A translation may be handed to the formatter in place of the English
// text, with the English text's arguments: it must read them the same way.
// This holds for texts without any conversion too, since any text may be a
// format.
bool same_conversions(const char *english, const char *translation)
{
    TfpSpec a;
    TfpSpec b;
    for (;;) {
        english = next_conversion(english, &a);
        translation = next_conversion(translation, &b);
        // Both texts must run out of conversions together; one too many on either side is a
        // mismatch.
        if (!english || !translation)
            return !english && !translation;
        if (!same_spec(a, b))
            return false;
    }
}

void lang_path(char (&path)[32], const char *name)
{
    tfp_snprintf(path, sizeof path, "%s/%s", LANG_DIR, name);
}

bool find_lang_file(u8 idx, char (&name)[FS_NAME_SIZE])
{
    // Index 0 is English and has no file. The listing can also return a negative number, hence the
    // test for exactly 1.
    return idx && CONFIG_ListedFile(LANG_DIR, LANG_FILES, idx, name) == 1;
}

// The caller has checked that the entry and `len` + 1 bytes fit. A two-letter translation at
// offset 0 takes 3 bytes, so the next one starts at 3.
void append_entry(u16 &count, u16 &pos, u16 hash, const char *translation, unsigned len)
{
    lang.lookupmap[count] = {hash, pos};
    std::memcpy(lang.strings + pos, translation, len + 1);
    pos = static_cast<u16>(pos + len + 1);
    ++count;
}

void load_entries(FILE *fh)
{
    char line[LINE_SIZE];
    char translation[LINE_SIZE];
    u16 count = 0;
    u16 pos = 0;
    for (bool first = true; read_line(fh, line); first = false) {
        char *text = first ? skip_bom(line) : line;
        if (text[0] != ':')
            continue;
        char *english = text + 1;
        // Escapes are resolved before hashing, so a "\n" spelled out in the file matches a real
        // line feed in the program's text.
        fix_crlf(english);
        const u16 hash = fnv_16_str(english);
        if (count == MAX_LANG_STRINGS - 1) {
            tfp_printf("Only %d strings are supported aborting @ %s\n", MAX_LANG_STRINGS, text);
            break;
        }
        if (!read_line(fh, translation))
            break;
        const unsigned len = fix_crlf(translation);
        if (!same_conversions(english, translation)) {
            tfp_printf("Translation does not match the conversions of %s\n", text);
            // The translation line is already consumed, so reading resumes at the next entry.
            continue;
        }
        // The terminator needs room too: at offset 8190 a one-letter translation still fits, a
        // two-letter one does not.
        if (len + 1 > static_cast<unsigned>(STRINGS_SIZE - pos)) {
            tfp_printf("Out of space processing %s\n", text);
            break;
        }
        append_entry(count, pos, hash, translation, len);
    }
    // Every way out of the loop comes here, so entries loaded before an abort stay usable.
    lang.lookupmap[count].pos = END_POS;
}

}  // namespace

// 32-bit FNV-1 (multiply, then xor) with its halves xored together: "a" gives 0x050C5D7E, folded
// to 0x5872. Null hashes like an empty text.
u16 fnv_16_str(const char *str)
{
    u32 h = 0x811C9DC5;
    for (const char *s = str ? str : ""; *s; ++s) {
        h *= 16777619u;
        h ^= static_cast<unsigned char>(*s);
    }
    return static_cast<u16>((h & 0xFFFF) ^ (h >> 16));
}

// Works in place, since the result is never longer than the input: it cuts at the first CR or LF
// and turns a backslash followed by n or t into one character. Returns the new length.
unsigned fix_crlf(char *str)
{
    if (!str)
        return 0;
    unsigned out = 0;
    for (const char *in = str; *in && *in != '\r' && *in != '\n'; ++in) {
        char c = *in;
        if (c == '\\' && (in[1] == 'n' || in[1] == 't')) {
            c = in[1] == 'n' ? '\n' : '\t';
            ++in;
        }
        str[out++] = c;
    }
    str[out] = '\0';
    return out;
}

// The result is `str` itself or a pointer into the pool, whose text the next load may overwrite.
const char *_tr(const char *str)
{
    if (!str || lang.suspended || lang.lookupmap[0].pos == END_POS)
        return str;
    const u16 hash = fnv_16_str(str);
    for (const str_map &entry : lang.lookupmap) {
        if (entry.pos == END_POS)
            break;
        if (entry.hash == hash)
            return lang.strings + entry.pos;
    }
    return str;
}

void CONFIG_EnableLanguage(int state)
{
    if (!state) {
        // The count stops at its maximum instead of wrapping to 0, which would end every
        // suspension at once.
        if (lang.suspended < END_POS)
            ++lang.suspended;
    } else if (lang.suspended) {
        --lang.suspended;
    }
}

int CONFIG_LanguageFile(u8 idx, char *name, int len)
{
    char found[FS_NAME_SIZE];
    if (!find_lang_file(idx, found))
        return 0;
    // A null `name` only asks whether the file exists.
    if (name && len > 0)
        strlcpy(name, found, static_cast<std::size_t>(len));
    return 1;
}

int CONFIG_LanguageCount()
{
    const int n = CONFIG_ListedCount(LANG_DIR, LANG_FILES);
    return n < 0 ? 0 : n;
}

int CONFIG_LanguageName(u8 idx, char *name, int len)
{
    if (!name || len <= 0)
        return 0;
    name[0] = '\0';
    if (!idx) {
        strlcpy(name, "English", static_cast<std::size_t>(len));
        return 1;
    }
    char file[FS_NAME_SIZE];
    if (!find_lang_file(idx, file))
        return 0;
    char path[32];
    lang_path(path, file);
    FILE *fh = std::fopen(path, "r");
    if (!fh)
        return 0;
    char line[LINE_SIZE];
    const bool read = read_line(fh, line);
    std::fclose(fh);
    if (!read)
        return 0;
    const char *text = skip_bom(line);
    const std::size_t n = std::strcspn(text, "\r");
    // A first line starting with ":" is already an entry, so the file has no display name.
    if (!n || text[0] == ':')
        return 0;
    // The size n + 1 stops the copy before the CR: "Deutsch" has n = 7 and needs 8 bytes, while a
    // `len` of 5 leaves "Deut".
    strlcpy(name, text, n + 1 < static_cast<std::size_t>(len) ? n + 1 : static_cast<std::size_t>(len));
    return 1;
}

void CONFIG_ReadLang(u8 idx)
{
    clear_table();
    // Set before anything can fail, so the setting and the emptied table agree on English; `idx`
    // is stored only after loading.
    Transmitter.language = 0;
    char file[FS_NAME_SIZE];
    if (!find_lang_file(idx, file))
        return;
    char path[32];
    lang_path(path, file);
    FILE *fh = std::fopen(path, "r");
    if (!fh) {
        tfp_printf("Couldn't open language file: %s\n", path);
        return;
    }
    load_entries(fh);
    std::fclose(fh);
    Transmitter.language = idx;
}

int CONFIG_ReadLangFile(const char *path)
{
    clear_table();
    FILE *fh = std::fopen(path, "r");
    if (!fh) {
        tfp_printf("Couldn't open language file: %s\n", path);
        return 0;
    }
    load_entries(fh);
    std::fclose(fh);
    // Only opening the file decides the result; refused entries are printed but still give 1.
    return 1;
}

void CONFIG_ResetLanguage()
{
    std::memset(&lang, 0, sizeof lang);
    // Needed after the memset, which leaves entry 0 looking like a real translation at offset 0.
    clear_table();
}
