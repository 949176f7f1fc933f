/*
 * Translates between the names used in model files and the numbers of sources and buttons. The
 * source names are held in one static table, built with translation switched off, so that a file
 * reads the same whatever language is set. The table is filled by build_names or by the first
 * lookup that finds it empty, and CONFIG_ForgetSourceNames empties it again. Parsing strips a
 * leading "!" and then tries the table, the stick names and the aliases in turn.
 */
#include "config/model_names.h"

#include <cstddef>

#include "config/language.h"
#include "datalog.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"
#include "telemetry.h"
#include "timer.h"
#include "util.h"

namespace model_file {

// A NameBuf holds what every name service writes.
static_assert(NAME_SIZE >= SOURCE_NAME_SIZE && NAME_SIZE >= TELEM_STR_LEN && NAME_SIZE >= DATALOG_SOURCE_SIZE &&
              NAME_SIZE >= BOX_SOURCE_NAME_SIZE && NAME_SIZE >= TIMER_NAME_SIZE);

namespace {

// The untranslated names of sources 0...54. They hold no user-given names:
// those are the virtual channels' display names, which the file never uses.
using SourceName = char[SOURCE_NAME_SIZE];
// Sources 5 to 20, so 16 names; shown[0] belongs to source 5.
constexpr unsigned NUM_SHOWN = LAST_SWITCH_SRC + 1 - FIRST_KNOB_SRC;
struct SourceNames {
    bool built;
    SourceName real[NUM_SOURCES];          // INPUT_SourceNameReal
    SourceName abbrev[NUM_SOURCES];        // INPUT_SourceNameAbbrevSwitchReal
    SourceName shown[NUM_SHOWN];           // INPUT_SourceName of the knobs and switches
};
// Static storage starts zeroed, so `built` is false until build_names has run.
SourceNames names;

const SourceNames &source_names()
{
    if (!names.built)
        build_names();
    return names;
}

// The first match wins, and its index is the source number when the list starts at source 0.
int find_cached(std::span<const SourceName> list, const char *value, bool mapped)
{
    for (std::size_t i = 0; i < list.size(); i++) {
        if (matches(list[i], value, mapped))
            return static_cast<int>(i);
    }
    return -1;
}

// Source number of `value` (without a "!"), or -1.
int lookup_source(const char *value)
{
    const int src = find_cached(source_names().real, value, MAPPED);
    if (src >= 0)
        return src;
    const int stick = find_in(tx_stick_names, value, MAPPED);
    // The stick list starts at index 0 but source 0 means none, so the first stick is source 1.
    if (stick >= 0)
        return stick + 1;
    unsigned val = 0;
    // A null alias ends the list; each call also leaves the alias's source number in `val`.
    for (unsigned i = 0; const char *alias = INPUT_MapSourceName(i, &val); i++) {
        if (matches(alias, value, MAPPED))
            return static_cast<int>(val);
    }
    return -1;
}

}  // namespace

// Upper and lower case letters match, and so do "_" and a blank: "rud_dr0" equals "RUD DR0". The
// sign of a mismatch comes from the raw bytes, so 'a' sorts after 'B'.
s8 mapstrcasecmp(const char *s1, const char *s2)
{
    for (;; ++s1, ++s2) {
        const unsigned a = static_cast<unsigned char>(*s1);
        const unsigned b = static_cast<unsigned char>(*s2);
        const bool match = a == b || (a > 96 && a - 32 == b) || (b > 96 && b - 32 == a) ||
                           (a == '_' && b == ' ') || (a == ' ' && b == '_');
        if (!match)
            return a < b ? -1 : 1;
        if (!a)
            return 0;
    }
}

// An unknown name gives the same 0 as "None", apart from the message. Code that must tell them
// apart needs parse_source, which returns -1.
u8 get_source(const char *section, const char *value)
{
    const int src = parse_source(value);
    if (src >= 0)
        return static_cast<u8>(src);
    tfp_printf("%s: Could not parse Source %s\n", section, value);
    return 0;
}

// The index is the button number, with 0 for "None". Case is ignored, but "_" does not stand for a
// blank here.
u8 get_button(const char *section, const char *value)
{
    for (unsigned i = 0; i < NUM_BUTTON_NAMES; i++) {
        if (same_text_nocase(INPUT_ButtonName(i), value))
            return static_cast<u8>(i);
    }
    tfp_printf("%s: Could not parse Button %s\n", section, value);
    return 0;
}

// Empty candidates are refused, so an empty value cannot pick an entry that has no name.
bool matches(const char *candidate, const char *value, bool mapped)
{
    if (!candidate || !*candidate)
        return false;
    return mapped ? mapstrcasecmp(candidate, value) == 0 : same_text_nocase(candidate, value);
}

int find_in(NameList list, const char *value, bool mapped)
{
    for (std::size_t i = 0; i < list.size(); i++) {
        if (matches(list[i], value, mapped))
            return static_cast<int>(i);
    }
    return -1;
}

const char *name_at(NameList list, unsigned i)
{
    return i < list.size() ? list[i] : nullptr;
}

void build_names()
{
    // Must come before the names are fetched, or translated texts would enter the table.
    // Translation is switched on again afterwards, whatever it was before.
    CONFIG_EnableLanguage(0);
    for (unsigned src = 0; src <= LAST_SRC; src++) {
        INPUT_SourceNameReal(names.real[src], src);
        INPUT_SourceNameAbbrevSwitchReal(names.abbrev[src], src);
    }
    for (unsigned i = 0; i < NUM_SHOWN; i++)
        INPUT_SourceName(names.shown[i], FIRST_KNOB_SRC + i);
    CONFIG_EnableLanguage(1);
    names.built = true;
}

int parse_source(const char *value)
{
    const bool inverted = value[0] == '!';
    const int src = lookup_source(inverted ? value + 1 : value);
    // Also lets -1 through unchanged; setting the inversion bit on it would hide the failure.
    if (src <= 0)
        return src;  // "!None" is still no source
    return inverted ? src | SRC_INVERTED : src;
}

// `buf` is written only for numbers above LAST_SRC, such as inverted sources. Otherwise the result
// points into the table, so use the returned pointer, not `buf`.
const char *source_name(char *buf, unsigned src)
{
    if (src <= LAST_SRC)
        return source_names().real[src];
    return INPUT_SourceNameReal(buf, src);
}

const char *abbrev_name(unsigned src)
{
    // Numbers beyond the table get the name of source 0.
    return source_names().abbrev[src <= LAST_SRC ? src : 0];
}

int find_abbrev(const char *value)
{
    return find_cached(source_names().abbrev, value, MAPPED);
}

// `src` must lie within FIRST_KNOB_SRC to LAST_SWITCH_SRC; the index is not checked.
const char *shown_name(unsigned src)
{
    return source_names().shown[src - FIRST_KNOB_SRC];
}

}  // namespace model_file

void CONFIG_ForgetSourceNames()
{
    // Clears `built` along with the texts, so the next lookup builds the table again. Names handed
    // out earlier from the table become empty strings.
    model_file::names = {};
}
