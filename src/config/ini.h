// The one reader of the line-oriented configuration files (transmitter
// settings, models, templates, layouts, display theme, hardware options,
// voice labels, tunes): splits a file into (section, name, value) triples
// and hands each to the caller's handler. It gives keys no meaning.
#pragma once

#include <cstdio>

#include "common.h"

// Called once for every key line. The strings live only during the call.
// Return 1 to accept the line; anything else marks it as an error and
// reading goes on, except after -1, which also stops the reading.
using IniHandler = int (*)(void *user, const char *section, const char *name, const char *value);

inline constexpr int INI_LINE_SIZE = 200;     // 199 characters of a line are kept
inline constexpr int INI_SECTION_SIZE = 50;   // longer section names are cut

// -1 when the file cannot be opened, else what ini_parse_file returns.
int ini_parse(const char *filename, IniHandler handler, void *user);
// 0 when every line was accepted, else the number (from 1) of the first
// rejected line. Leading whitespace does not count towards the 199
// characters a line may hold; a longer comment is still a comment, and a
// longer header or key line is rejected whole (INI_LINE_TOO_LONG) unless
// what was cut off is whitespace or inside an inline comment.
int ini_parse_file(FILE *file, IniHandler handler, void *user);
// ini_parse with translation suspended, so that handlers comparing keys
// with translatable texts see the English words. What every configuration
// reader calls.
int CONFIG_IniParse(const char *filename, IniHandler handler, void *user);

// What became of one line, for diagnostics (zuvo10 --check).
enum IniLineResult : u8 {
    INI_LINE_ACCEPTED = 0,     // the handler accepted it, or a section header
    INI_LINE_REJECTED = 1,     // the handler rejected it
    INI_LINE_NO_BRACKET = 2,   // "[" without "]": no handler call
    INI_LINE_NO_SEPARATOR = 3, // neither "=" nor ":": no handler call
    INI_LINE_NUL = 4,          // holds a NUL byte: not text, no handler call
    INI_LINE_TOO_LONG = 5,     // text past 199 characters: no handler call
};

// While a reader runs: the line of the file being handled (from 1), and 0
// outside any parse. Valid inside a handler and inside the line hook.
int CONFIG_IniLine();
// Called after every header or key line (not after comments or empty
// lines), once the handler, if any, has returned. Null: none (the default).
using IniLineHook = void (*)(int line, IniLineResult result);
void CONFIG_IniSetLineHook(IniLineHook hook);
// The leading decimal number of a value as atoi reads it (blanks, a sign,
// digits), held to what 32 bits store either way. False, and `*value` left
// alone, when no digit starts it: reading that as 0 would change a setting
// without a word.
bool CONFIG_ReadDecimal(const char *s, long long *value);
// No parse running, no line hook.
void CONFIG_IniReset();
// For what a reader finds only once the whole file is read: hands what it
// printed since the last line to the line hook as belonging to `line` of
// that file (the line stays accepted). Nothing without a hook.
void CONFIG_IniNoteLine(int line);
