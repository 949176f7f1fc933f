// Names in the model file: matching a value against a list of names, and the
// names of the sources and buttons, which the reader and the writer take
// from a cache built once per file (a full model compares thousands).
#pragma once

#include <span>

#include "common.h"
#include "config/model_format.h"

namespace model_file {

// Every name service writes at most this many bytes.
inline constexpr int NAME_SIZE = 40;
using NameBuf = char[NAME_SIZE];

using NameList = std::span<const char *const>;

inline constexpr bool MAPPED = true;
inline constexpr bool PLAIN = false;

// 0 when equal, ignoring case and treating "_" and " " as the same.
s8 mapstrcasecmp(const char *s1, const char *s2);

// Whether `candidate` names `value`, compared with mapstrcasecmp (MAPPED)
// or ignoring case only (PLAIN). An empty name (an id a service does not
// use) names nothing.
bool matches(const char *candidate, const char *value, bool mapped);
int find_in(NameList list, const char *value, bool mapped);

// First i in [first, end) whose name `name_of(buf, i)` matches, else -1.
template <typename NameOf>
int find_name(const char *value, int first, int end, bool mapped, NameOf name_of)
{
    NameBuf buf;
    for (int i = first; i < end; i++) {
        buf[0] = '\0';
        if (matches(name_of(buf, i), value, mapped))
            return i;
    }
    return -1;
}

// Name of list entry `i`, or null when the record holds a value the list
// does not have (only a damaged record can).
const char *name_at(NameList list, unsigned i);

// Source number of a source name ("!" prefix: inverted, SRC_INVERTED); 0
// and a message naming `section` when nothing matches.
u8 get_source(const char *section, const char *value);
// Button number (0...18) of a button name; 0 and a message when unknown.
u8 get_button(const char *section, const char *value);

// ---- The source-name cache --------------------------------------------------

// Formats the untranslated names of every source; each file read or written
// starts with it.
void build_names();
// Like get_source, but -1 (and no message) when nothing matches.
int parse_source(const char *value);
// The untranslated name of `src` (`buf` for one beyond the sources).
const char *source_name(char *buf, unsigned src);
// Abbreviated switch name of `src`, 0...54.
const char *abbrev_name(unsigned src);
// The source whose abbreviated name `value` is, or -1.
int find_abbrev(const char *value);
// The displayed name of a knob or switch, FIRST_KNOB_SRC...LAST_SWITCH_SRC.
const char *shown_name(unsigned src);

}  // namespace model_file

// Drops the cached source names (the next file read builds them anew).
void CONFIG_ForgetSourceNames();
