#include "config/model_file.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>

#include "config/ini.h"
#include "config/language.h"
#include "config/voice.h"
#include "curves.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/pages.h"
#include "protocol/interface.h"
#include "std_mixer.h"
#include "target.h"
#include "telemetry.h"
#include "timer.h"
#include "util.h"

namespace {

// The record type; `Model` alone names the current model.
using ModelRecord = struct Model;

// ---------------------------------------------------------------------------
// Numbers and limits of the file format

constexpr u8 INVERTED = 0x80;
constexpr unsigned FIRST_KNOB_SRC = INP_AUX4;          // 5
constexpr unsigned FIRST_SWITCH_SRC = INP_RUD_DR0;     // 7
constexpr unsigned LAST_SWITCH_SRC = INP_FMOD2;        // 20
constexpr unsigned FIRST_CHANNEL_SRC = NUM_INPUTS + 1;  // 21
constexpr unsigned LAST_CHANNEL_SRC = NUM_INPUTS + NUM_CHANNELS;  // 46
constexpr unsigned LAST_SRC = NUM_SOURCES - 1;         // 54
constexpr unsigned NUM_BUTTON_NAMES = 19;               // "None" and buttons 1...18
constexpr unsigned BAR_SRC_OFFSET = NUM_INPUTS;         // bar 1 = source 21

constexpr int MODEL_NAME_CHARS = 22;
constexpr int VIRT_NAME_CHARS = 9;
constexpr int DISPLAY_FORMAT_CHARS = 15;
constexpr int MAX_FORMAT_WIDTH_DIGITS = 2;
constexpr std::size_t ICON_DIR_LEN = sizeof ICON_DIR - 1;
constexpr u8 DEFAULT_LIMIT_MAGNITUDE = 150;
constexpr int MAX_RADIO_CHANNELS = NUM_OUT_CHANNELS;
constexpr u8 PPM_COUNT_MASK = 0x3f;
constexpr int PPM_MODE_SHIFT = 6;
constexpr u8 NO_PPM_MAP = 255;
constexpr int MAX_VOICE_POSITION = MAX_VOICEMAP_ENTRIES - 1;
constexpr int NUM_TELEM_NAMES = TELEM_DSM_LAST - 1;  // value ids 1...58
constexpr int LAYOUT_VALUES = 5;                     // x, y and three more
constexpr int LCD_W = 128;
constexpr int LCD_H = 64;
constexpr u8 MUX_MASK = 0x0f;
constexpr u32 CURVE_TYPE_MASK = 0x7f;

// Every name service writes at most this many bytes.
constexpr int NAME_SIZE = 40;
static_assert(NAME_SIZE >= SOURCE_NAME_SIZE && NAME_SIZE >= TELEM_STR_LEN && NAME_SIZE >= DATALOG_SOURCE_SIZE &&
              NAME_SIZE >= BOX_SOURCE_NAME_SIZE && NAME_SIZE >= TIMER_NAME_SIZE);
using NameBuf = char[NAME_SIZE];

// ---------------------------------------------------------------------------
// Value names of the file (matched without regard to case)

constexpr const char *const tx_powers[] = {"100uW", "300uW", "1mW", "3mW", "10mW", "30mW", "100mW", "150mW"};
constexpr const char *const mux_types[] = {"replace", "multiply", "add", "max", "min", "delay", "beep", "voice"};
constexpr const char *const curve_types[] = {
    "none",     "fixed",  "min/max", "zero/max", "greater-than-0", "less-than-0", "absval", "expo",
    "deadband", "3point", "5point",  "7point",   "9point",         "11point",     "13point",
};
constexpr const char *const channel_templates[] = {"none",    "simple",  "expo_dr", "complex",
                                                   "cyclic1", "cyclic2", "cyclic3"};
constexpr const char *const ppm_modes[] = {"none", "channel", "stick", "extend"};
constexpr const char *const timer_types[] = {"stopwatch", "stop-prop", "countdown", "cntdn-prop", "permanent"};
constexpr const char *const safety_conditions[] = {"none", "min", "zero", "max"};
constexpr MixerMode mixer_modes[] = {MIXER_ADVANCED, MIXER_STANDARD};

static_assert(std::size(MODEL_TYPE_NAMES) == MODELTYPE_MULTI + 1);
static_assert(std::size(tx_powers) == TXPOWER_LAST);
static_assert(std::size(mux_types) == MUX_LAST);
static_assert(std::size(curve_types) == CURVE_13POINT + 1);
static_assert(std::size(channel_templates) == MIXERTEMPLATE_CYC3 + 1);
static_assert(std::size(ppm_modes) == PPM_IN_SOURCE + 1);
static_assert(std::size(timer_types) == TIMER_LAST);
static_assert(std::size(safety_conditions) == SAFE_COUNT);
static_assert(std::size(tx_stick_names) == NUM_STICKS);

using NameList = std::span<const char *const>;

// ---------------------------------------------------------------------------
// Matching

bool matches(const char *candidate, const char *value, bool mapped)
{
    // An empty name (an id a service does not use) names nothing.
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

constexpr bool MAPPED = true;
constexpr bool PLAIN = false;

// Name of list entry `i`, or null when the record holds a value the list
// does not have (only a damaged record can).
const char *name_at(NameList list, unsigned i)
{
    return i < list.size() ? list[i] : nullptr;
}

// ---------------------------------------------------------------------------
// Numbers

// The standard decimal conversion: leading blanks, a sign, digits; anything
// else ends it, nothing gives 0. Saturates instead of overflowing.
// Kept off LLONG_MIN, so that callers may negate it.
long long decimal(const char *value)
{
    return std::max(std::strtoll(value, nullptr, 10), -LLONG_MAX);
}

bool nonzero(const char *value)
{
    return decimal(value) != 0;
}

template <typename T>
T clamp_to(long long v)
{
    return static_cast<T>(std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// A 32-bit field: the file writes it with "%d", but it may hold an unsigned
// count, so both readings of the bits are accepted.
u32 bits32(long long v)
{
    return static_cast<u32>(std::clamp<long long>(v, INT32_MIN, UINT32_MAX));
}

// The number after a section's prefix, as the standard conversion reads it.
long long section_number(const char *section, const char *prefix)
{
    return decimal(section + std::strlen(prefix));
}

// Copies at most `chars` characters and clears the rest of the field, so
// that no stale byte stays behind (the record is compared by its CRC).
template <std::size_t N>
void set_text(char (&field)[N], const char *value, std::size_t chars)
{
    static_assert(N > 0);
    std::memset(field, 0, N);
    const std::size_t n = std::min({std::strlen(value), chars, N - 1});
    std::memcpy(field, value, n);
}

// A field that may fill its array without a terminator.
template <std::size_t N>
const char *text_of(const char (&field)[N], char (&buf)[N + 1])
{
    std::memcpy(buf, field, N);
    buf[N] = '\0';
    return buf;
}

// ---------------------------------------------------------------------------
// Key maps: numeric, source and button keys shared by reader and writer

enum class Kind : u8 { U8, S8, U16, S16, S32, SOURCE, BUTTON };

struct KeyMap {
    const char *key;
    u16 offset;       // in the record the table belongs to
    Kind kind;
    bool by_hand;     // the writer writes it itself, not from the table
    s32 def;          // omitted when the field holds it
    u8 max_channels;  // non-zero: larger values are clamped with a message
};

constexpr KeyMap top_keys[] = {
    {"permanent_timer", offsetof(ModelRecord, permanent_timer), Kind::S32, false, 0, 0},
};
constexpr KeyMap radio_keys[] = {
    {"num_channels", offsetof(ModelRecord, num_channels), Kind::U8, false, 0, MAX_RADIO_CHANNELS},
    {"fixed_id", offsetof(ModelRecord, fixed_id), Kind::S32, false, 0, 0},
};
constexpr KeyMap mixer_keys[] = {
    {"switch", offsetof(Mixer, sw), Kind::SOURCE, false, 0, 0},
    {"scalar", offsetof(Mixer, scalar), Kind::S8, false, 100, 0},
    {"offset", offsetof(Mixer, offset), Kind::S8, false, 0, 0},
};
constexpr KeyMap channel_keys[] = {
    {"safetysw", offsetof(Limit, safetysw), Kind::SOURCE, false, 0, 0},
    {"safetyval", offsetof(Limit, safetyval), Kind::S16, false, 0, 0},
    {"max", offsetof(Limit, max), Kind::U8, false, DEFAULT_LIMIT_MAGNITUDE, 0},
    {"speed", offsetof(Limit, speed), Kind::U8, false, 0, 0},
    {"scalar", offsetof(Limit, servoscale), Kind::U8, false, 100, 0},
    {"scalar-", offsetof(Limit, servoscale_neg), Kind::U8, false, 0, 0},
    {"subtrim", offsetof(Limit, subtrim), Kind::S16, false, 0, 0},
    {"display-scale", offsetof(Limit, displayscale), Kind::S16, false, 100, 0},
};
constexpr KeyMap trim_keys[] = {
    {"src", offsetof(Trim, src), Kind::SOURCE, true, 0, 0},
    {"pos", offsetof(Trim, pos), Kind::BUTTON, false, 0, 0},
    {"neg", offsetof(Trim, neg), Kind::BUTTON, false, 0, 0},
    {"step", offsetof(Trim, step), Kind::U8, false, 1, 0},
};
constexpr KeyMap swash_keys[] = {
    {"ail_mix", offsetof(ModelRecord, swashmix) + 0, Kind::U8, false, 60, 0},
    {"ele_mix", offsetof(ModelRecord, swashmix) + 1, Kind::U8, false, 60, 0},
    {"col_mix", offsetof(ModelRecord, swashmix) + 2, Kind::U8, false, 60, 0},
};
constexpr KeyMap timer_keys[] = {
    {"time", offsetof(Timer, timer), Kind::U16, true, 0, 0},
    {"val", offsetof(Timer, val), Kind::S32, true, 0, 0},
    {"src", offsetof(Timer, src), Kind::SOURCE, false, 0, 0},
    {"resetsrc", offsetof(Timer, resetsrc), Kind::SOURCE, false, 0, 0},
};
// Never omitted (a default no u16 holds): an omitted pulse width would read
// back as the 1500 / 400 that clear_model sets, not as the 0 written.
constexpr s32 NEVER_OMITTED = -1;
constexpr KeyMap ppm_keys[] = {
    {"centerpw", offsetof(ModelRecord, ppmin_centerpw), Kind::U16, false, NEVER_OMITTED, 0},
    {"deltapw", offsetof(ModelRecord, ppmin_deltapw), Kind::U16, false, NEVER_OMITTED, 0},
    {"switch", offsetof(ModelRecord, train_sw), Kind::SOURCE, true, 0, 0},
};

using KeyTable = std::span<const KeyMap>;

constexpr std::size_t width_of(Kind kind)
{
    switch (kind) {
    case Kind::U16:
    case Kind::S16: return 2;
    case Kind::S32: return 4;
    default: return 1;
    }
}

template <typename Record>
constexpr bool fits(KeyTable table)
{
    for (const KeyMap &k : table) {
        if (k.offset + width_of(k.kind) > sizeof(Record))
            return false;
    }
    return true;
}
static_assert(fits<ModelRecord>(top_keys) && fits<ModelRecord>(radio_keys) && fits<ModelRecord>(swash_keys) && fits<ModelRecord>(ppm_keys));
static_assert(fits<Mixer>(mixer_keys) && fits<Limit>(channel_keys) && fits<Trim>(trim_keys) &&
              fits<Timer>(timer_keys));

s32 field_get(const void *record, const KeyMap &k)
{
    const u8 *p = static_cast<const u8 *>(record) + k.offset;
    switch (k.kind) {
    case Kind::S8: return static_cast<s8>(*p);
    case Kind::U16: {
        u16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::S16: {
        s16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::S32: {
        s32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: return *p;
    }
}

void field_set(void *record, const KeyMap &k, long long v)
{
    u8 *p = static_cast<u8 *>(record) + k.offset;
    switch (k.kind) {
    case Kind::S8: *p = static_cast<u8>(clamp_to<s8>(v)); break;
    case Kind::U16: {
        const u16 x = clamp_to<u16>(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case Kind::S16: {
        const s16 x = clamp_to<s16>(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case Kind::S32: {
        const u32 x = bits32(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    default: *p = clamp_to<u8>(v); break;
    }
}

const KeyMap *find_key(KeyTable table, const char *name)
{
    for (const KeyMap &k : table) {
        if (same_text_nocase(k.key, name))
            return &k;
    }
    return nullptr;
}

long long key_value(const KeyMap &k, const char *section, const char *value)
{
    switch (k.kind) {
    case Kind::SOURCE: return get_source(section, value);
    case Kind::BUTTON: return get_button(section, value);
    default: break;
    }
    long long v = decimal(value);
    if (k.max_channels && v > k.max_channels) {
        tfp_printf("%s: Only %d channels are supported\n", section, k.max_channels);
        v = k.max_channels;
    }
    return v;
}

// Stores the key's value when the table has the key.
bool assign_int(void *record, KeyTable table, const char *section, const char *name, const char *value)
{
    const KeyMap *k = find_key(table, name);
    if (!k)
        return false;
    field_set(record, *k, key_value(*k, section, value));
    return true;
}

// ---------------------------------------------------------------------------
// Source names

// The untranslated names of sources 0...54, formatted once per file instead
// of once per comparison (a full model compares thousands of them). They
// hold no user-given names: those are the virtual channels' display names,
// which the file never uses.
using SourceName = char[SOURCE_NAME_SIZE];
constexpr unsigned NUM_SHOWN = LAST_SWITCH_SRC + 1 - FIRST_KNOB_SRC;
struct SourceNames {
    bool built;
    SourceName real[NUM_SOURCES];          // INPUT_SourceNameReal
    SourceName abbrev[NUM_SOURCES];        // INPUT_SourceNameAbbrevSwitchReal
    SourceName shown[NUM_SHOWN];           // INPUT_SourceName of the knobs and switches
};
SourceNames names;

void build_names()
{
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

}  // namespace

void CONFIG_ForgetSourceNames()
{
    names = SourceNames{};
}

namespace {

const SourceNames &source_names()
{
    if (!names.built)
        build_names();
    return names;
}

int find_cached(std::span<const SourceName> list, const char *value, bool mapped)
{
    for (std::size_t i = 0; i < list.size(); i++) {
        if (matches(list[i], value, mapped))
            return static_cast<int>(i);
    }
    return -1;
}

const char *shown_name(unsigned src)
{
    return source_names().shown[src - FIRST_KNOB_SRC];
}

// Source number of `value` (without a "!"), or -1.
int lookup_source(const char *value)
{
    const int src = find_cached(source_names().real, value, MAPPED);
    if (src >= 0)
        return src;
    const int stick = find_in(tx_stick_names, value, MAPPED);
    if (stick >= 0)
        return stick + 1;
    unsigned val = 0;
    for (unsigned i = 0; const char *alias = INPUT_MapSourceName(i, &val); i++) {
        if (matches(alias, value, MAPPED))
            return static_cast<int>(val);
    }
    return -1;
}

// Like get_source, but -1 (and no message) when nothing matches.
int parse_source(const char *value)
{
    const bool inverted = value[0] == '!';
    const int src = lookup_source(inverted ? value + 1 : value);
    if (src <= 0)
        return src;  // "!None" is still no source
    return inverted ? src | INVERTED : src;
}

const char *source_name(char *buf, unsigned src)
{
    if (src <= LAST_SRC)
        return source_names().real[src];
    return INPUT_SourceNameReal(buf, src);
}

// Abbreviated switch name of `src`, 0...54.
const char *abbrev_name(unsigned src)
{
    return source_names().abbrev[src <= LAST_SRC ? src : 0];
}

int find_abbrev(const char *value)
{
    return find_cached(source_names().abbrev, value, MAPPED);
}

// ---------------------------------------------------------------------------
// Reader

enum Result : int {
    REJECT = 0,
    ACCEPT = 1,
    UNKNOWN = 2,  // falls through to the end of the section chain
};

struct Line {
    ModelRecord &m;
    const char *section;
    const char *name;
    const char *value;
};

struct KeyHandler {
    const char *key;
    Result (*read)(const Line &);
};
using HandlerTable = std::span<const KeyHandler>;

// State of the file being read.
struct Reader {
    u8 auto_map;
    // A [mixer] section was refused for want of a slot: its keys must not
    // reach the last mixer. Holds until a section of another name.
    bool mixers_full;
    // Index of the last started mixer as last found, checked before use.
    int last_mixer;
};
Reader reader = {0, false, -1};

void reset_reader()
{
    reader = {0, false, -1};
}

const KeyHandler *find_handler(HandlerTable table, const char *name)
{
    for (const KeyHandler &h : table) {
        if (same_text_nocase(h.key, name))
            return &h;
    }
    return nullptr;
}

// The section's own keys, then its key map; UNKNOWN when neither has it.
Result dispatch(const Line &l, HandlerTable handlers, KeyTable keys, void *record)
{
    if (const KeyHandler *h = find_handler(handlers, l.name))
        return h->read(l);
    if (assign_int(record, keys, l.section, l.name, l.value))
        return ACCEPT;
    return UNKNOWN;
}

// ---- Top level -------------------------------------------------------------

Result read_name(const Line &l)
{
    set_text(l.m.name, l.value, MODEL_NAME_CHARS);
    return ACCEPT;
}

Result read_template(const Line &)
{
    return ACCEPT;
}

Result read_icon(const Line &l)
{
    if (!is_plain_file_name(l.value)) {
        tfp_printf("Bad icon name: %s\n", l.value);
        return REJECT;
    }
    CONFIG_ParseIconName(l.m.icon, l.value);
    return ACCEPT;
}

Result read_type(const Line &l)
{
    const int t = find_in(MODEL_TYPE_NAMES, l.value, PLAIN);
    if (t < 0)
        return REJECT;
    l.m.type = static_cast<ModelType>(t);
    return ACCEPT;
}

Result read_automap(const Line &)
{
    reader.auto_map = 1;
    return ACCEPT;
}

Result read_mixermode(const Line &l)
{
    for (MixerMode mode : mixer_modes) {
        if (same_text_nocase(STDMIXER_ModeName(mode), l.value))
            l.m.mixer_mode = mode;
    }
    return ACCEPT;
}

constexpr KeyHandler top_handlers[] = {
    {"name", read_name},         {"template", read_template},   {"icon", read_icon},
    {"type", read_type},         {"automap", read_automap},     {"mixermode", read_mixermode},
};

Result read_top(const Line &l)
{
    return dispatch(l, top_handlers, top_keys, &l.m);
}

// ---- [radio] ---------------------------------------------------------------

Result read_protocol(const Line &l)
{
    const int p = find_in(std::span(ProtocolNames), l.value, PLAIN);
    if (p < 0) {
        tfp_printf("Unknown protocol: %s\n", l.value);
        return ACCEPT;
    }
    l.m.protocol = static_cast<Protocols>(p);
    // Its options are needed for [protocol_opts].
    PROTOCOL_Load(1);
    return ACCEPT;
}

Result read_tx_power(const Line &l)
{
    const int p = find_in(tx_powers, l.value, PLAIN);
    if (p < 0) {
        tfp_printf("Unknown Tx power: %s\n", l.value);
        return ACCEPT;
    }
    l.m.tx_power = static_cast<TxPower>(p);
    return ACCEPT;
}

constexpr KeyHandler radio_handlers[] = {{"protocol", read_protocol}, {"tx_power", read_tx_power}};

Result read_radio(const Line &l)
{
    const Result r = dispatch(l, radio_handlers, radio_keys, &l.m);
    if (r != UNKNOWN)
        return r;
    tfp_printf("Unknown Radio Key: %s\n", l.name);
    return REJECT;
}

// ---- [protocol_opts] -------------------------------------------------------

long long option_value(const ProtoOption &opt, const char *value)
{
    const long long v = decimal(value);
    const s32 lo = std::min(opt.start, opt.end);
    const s32 hi = std::max(opt.start, opt.end);
    if (v >= lo && v <= hi)
        return v;
    // The module relies on the range it declared.
    const s32 c = static_cast<s32>(std::clamp<long long>(v, lo, hi));
    tfp_printf("Protocol option '%s' out of range: %s, using %d\n", opt.name, value, c);
    return c;
}

Result read_proto_opts(const Line &l)
{
    const char *const *opts = PROTOCOL_GetOptions();
    const int count = PROTOCOL_OptionCount(opts);
    if (!count)
        return ACCEPT;
    ProtoOption opt{};
    int idx = 0;
    for (; idx < count; idx++) {
        if (PROTOCOL_GetOption(opts, idx, &opt) && matches(opt.name, l.name, MAPPED))
            break;
    }
    if (idx == count)
        return REJECT;
    if (opt.numeric) {
        l.m.proto_opts[idx] = clamp_to<s16>(option_value(opt, l.value));
        return ACCEPT;
    }
    const int v = find_in(NameList(opt.values, static_cast<std::size_t>(opt.count)), l.value, MAPPED);
    if (v < 0) {
        tfp_printf("Unknown protocol option '%s' for '%s'\n", l.value, l.name);
        return ACCEPT;
    }
    l.m.proto_opts[idx] = static_cast<s16>(v);
    return ACCEPT;
}

// ---- [mixer] ---------------------------------------------------------------

int first_free_mixer(const ModelRecord &m)
{
    for (int i = 0; i < NUM_MIXERS; i++) {
        if (!m.mixers[i].src)
            return i;
    }
    return NUM_MIXERS;
}

// The last started mixer (the slot before the first free one), -1 for none.
int current_mixer(const ModelRecord &m)
{
    const int hint = reader.last_mixer;
    const bool hint_holds =
        hint >= 0 && hint < NUM_MIXERS && m.mixers[hint].src && (hint + 1 == NUM_MIXERS || !m.mixers[hint + 1].src);
    if (hint_holds)
        return hint;
    reader.last_mixer = first_free_mixer(m) - 1;
    return reader.last_mixer;
}

Result start_mixer(const Line &l)
{
    const int slot = first_free_mixer(l.m);
    if (slot == NUM_MIXERS) {
        tfp_printf("%s: Only %d mixers are supported\n", l.section, NUM_MIXERS);
        reader.mixers_full = true;
        return ACCEPT;
    }
    l.m.mixers[slot].src = get_source(l.section, l.value);
    if (l.m.mixers[slot].src)
        reader.last_mixer = slot;
    return ACCEPT;
}

// `dest` indexes the channel arrays: only channels are destinations.
Result read_dest(const Line &l, Mixer &mix)
{
    const int src = parse_source(l.value);
    if (src < 0) {
        tfp_printf("%s: Could not parse Source %s\n", l.section, l.value);
        return REJECT;
    }
    if (src < static_cast<int>(FIRST_CHANNEL_SRC) || src > static_cast<int>(LAST_CHANNEL_SRC)) {
        tfp_printf("%s: Not a channel: %s\n", l.section, l.value);
        return REJECT;
    }
    mix.dest = static_cast<u8>(src - FIRST_CHANNEL_SRC);
    return ACCEPT;
}

Result read_muxtype(const Line &l, Mixer &mix)
{
    const int t = find_in(mux_types, l.value, PLAIN);
    if (t < 0) {
        tfp_printf("%s: Unknown Mux type: %s\n", l.section, l.value);
        return ACCEPT;
    }
    mix.flags = static_cast<u8>((mix.flags & ~MUX_MASK) | t);
    return ACCEPT;
}

Result read_curvetype(const Line &l, Mixer &mix)
{
    const int t = find_in(curve_types, l.value, PLAIN);
    if (t < 0) {
        tfp_printf("%s: Unknown Curve type: %s\n", l.section, l.value);
        return ACCEPT;
    }
    mix.curve.type = static_cast<CurveType>((mix.curve.type & ~CURVE_TYPE_MASK) | static_cast<u32>(t));
    return ACCEPT;
}

void set_bit(u8 &bits, u8 mask, bool on)
{
    bits = static_cast<u8>(on ? bits | mask : bits & ~mask);
}

Result read_mixer_key(const Line &l, Mixer &mix)
{
    if (same_text_nocase(l.name, "dest"))
        return read_dest(l, mix);
    if (assign_int(&mix, mixer_keys, l.section, l.name, l.value))
        return ACCEPT;
    if (same_text_nocase(l.name, "usetrim")) {
        set_bit(mix.flags, MIXER_TRIM, nonzero(l.value));
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "muxtype"))
        return read_muxtype(l, mix);
    if (same_text_nocase(l.name, "curvetype"))
        return read_curvetype(l, mix);
    if (same_text_nocase(l.name, "points")) {
        parse_int_list(l.value, mix.curve.points, MAX_POINTS, 0);
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "smooth")) {
        const u32 t = mix.curve.type;
        mix.curve.type = static_cast<CurveType>(nonzero(l.value) ? t | CURVE_SMOOTH : t & ~CURVE_SMOOTH);
        return ACCEPT;
    }
    tfp_printf("%s: Couldn't parse key: %s\n", l.section, l.name);
    return REJECT;
}

Result read_mixer(const Line &l)
{
    if (same_text_nocase(l.name, "src"))
        return start_mixer(l);
    if (reader.mixers_full)
        return ACCEPT;
    const int idx = current_mixer(l.m);
    if (idx < 0)
        return REJECT;
    return read_mixer_key(l, l.m.mixers[idx]);
}

// ---- [channelN], [virtchanN] -----------------------------------------------

Result read_channel_template(const Line &l, unsigned channel)
{
    const int t = find_in(channel_templates, l.value, PLAIN);
    if (t < 0) {
        tfp_printf("%s: Unknown template: %s\n", l.section, l.value);
        return ACCEPT;
    }
    l.m.templates[channel] = static_cast<u8>(t);
    return ACCEPT;
}

// A format for one channel value, as the firmware's formatter fills it:
// exactly one integer conversion (d, u, x, X; "0" padding and a width of at
// most two digits) and any number of "%%".
bool valid_display_format(const char *fmt)
{
    int conversions = 0;
    for (const char *p = fmt; *p; p++) {
        if (*p != '%')
            continue;
        if (*++p == '%')
            continue;
        while (*p == '0')
            p++;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            digits++;
        if (digits > MAX_FORMAT_WIDTH_DIGITS || !*p || !std::strchr("duxX", *p))
            return false;
        conversions++;
    }
    return conversions == 1;
}

Result read_display_format(const Line &l, Limit &limit)
{
    char fmt[sizeof limit.displayformat];
    set_text(fmt, l.value, DISPLAY_FORMAT_CHARS);
    if (!valid_display_format(fmt)) {
        tfp_printf("%s: Bad display-format: %s\n", l.section, l.value);
        return REJECT;
    }
    std::memcpy(limit.displayformat, fmt, sizeof fmt);
    return ACCEPT;
}

Result read_channel_key(const Line &l, unsigned ch)
{
    Limit &limit = l.m.limits[ch];
    if (same_text_nocase(l.name, "reverse")) {
        set_bit(limit.flags, CH_REVERSE, nonzero(l.value));
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "failsafe")) {
        if (same_text_nocase(l.value, "off")) {
            limit.flags = static_cast<u8>(limit.flags & ~CH_FAILSAFE_EN);
        } else {
            limit.failsafe = clamp_to<s8>(decimal(l.value));
            limit.flags |= CH_FAILSAFE_EN;
        }
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "display-format"))
        return read_display_format(l, limit);
    if (same_text_nocase(l.name, "min")) {
        // The file holds the negative limit: min=-150 for 150.
        limit.min = clamp_to<u8>(-decimal(l.value));
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "template"))
        return read_channel_template(l, ch);
    if (assign_int(&limit, channel_keys, l.section, l.name, l.value))
        return ACCEPT;
    tfp_printf("%s: Unknown key: %s\n", l.section, l.name);
    return REJECT;
}

// What a numbered section's number allows: 0 = reject, 1 = read the key,
// 2 = accept and ignore the line.
enum class Numbered { Bad, Use, Ignore };

struct NumberedSection {
    const char *prefix;
    int count;
    const char *unknown_fmt;  // "%s" = the section name
    const char *too_many_fmt; // "%s", "%d" = section name, count; null: silent
};

constexpr NumberedSection channel_section = {"channel", NUM_OUT_CHANNELS, "Unknown Channel: %s\n",
                                             "%s: Only %d channels are supported\n"};
constexpr NumberedSection virtchan_section = {"virtchan", NUM_VIRT_CHANNELS, "Unknown Virtual Channel: %s\n",
                                              "%s: Only %d virtual channels are supported\n"};
constexpr NumberedSection trim_section = {"trim", NUM_TRIMS, "Unknown Trim: %s\n",
                                          "%s: Only %d trims are supported\n"};
constexpr NumberedSection timer_section = {"timer", NUM_TIMERS, "Unknown Timer: %s\n",
                                           "%s: Only %d timers are supported\n"};
constexpr NumberedSection telemalarm_section = {"telemalarm", NUM_TELEM_ALARMS, "Unknown Telem-alarm: %s\n",
                                                nullptr};

// Reads the section number into `*idx` (from 0).
Numbered numbered(const NumberedSection &s, const char *section, int *idx)
{
    const long long n = section_number(section, s.prefix);
    if (n < 1) {
        tfp_printf(s.unknown_fmt, section);
        return Numbered::Bad;
    }
    if (n > s.count) {
        if (s.too_many_fmt)
            tfp_printf(s.too_many_fmt, section, s.count);
        return Numbered::Ignore;
    }
    *idx = static_cast<int>(n - 1);
    return Numbered::Use;
}

Result read_channel(const Line &l)
{
    int ch = 0;
    switch (numbered(channel_section, l.section, &ch)) {
    case Numbered::Bad: return REJECT;
    case Numbered::Ignore: return ACCEPT;
    case Numbered::Use: break;
    }
    return read_channel_key(l, static_cast<unsigned>(ch));
}

Result read_virtchan(const Line &l)
{
    int v = 0;
    switch (numbered(virtchan_section, l.section, &v)) {
    case Numbered::Bad: return REJECT;
    case Numbered::Ignore: return ACCEPT;
    case Numbered::Use: break;
    }
    if (same_text_nocase(l.name, "template"))
        return read_channel_template(l, static_cast<unsigned>(NUM_OUT_CHANNELS + v));
    if (same_text_nocase(l.name, "name")) {
        set_text(l.m.virtname[v], l.value, VIRT_NAME_CHARS);
        return ACCEPT;
    }
    tfp_printf("%s: Unknown key: %s\n", l.section, l.name);
    return REJECT;
}

// ---- [ppm-in] --------------------------------------------------------------

unsigned ppm_mode(const ModelRecord &m)
{
    return m.num_ppmin >> PPM_MODE_SHIFT;
}

Result read_ppm_count(const Line &l)
{
    long long n = decimal(l.value);
    if (n > MAX_PPM_IN_CHANNELS) {
        tfp_printf("%s: Only %d channels are supported\n", l.section, MAX_PPM_IN_CHANNELS);
        n = MAX_PPM_IN_CHANNELS;
    }
    n = std::max(n, 0LL);
    l.m.num_ppmin = static_cast<u8>((l.m.num_ppmin & ~PPM_COUNT_MASK) | n);
    return ACCEPT;
}

Result read_ppm_mode(const Line &l)
{
    const int mode = find_in(ppm_modes, l.value, MAPPED);
    if (mode >= 0)
        l.m.num_ppmin = static_cast<u8>((l.m.num_ppmin & PPM_COUNT_MASK) | (mode << PPM_MODE_SHIFT));
    return ACCEPT;
}

Result read_ppm_map(const Line &l)
{
    const long long k = decimal(l.name + 3);
    if (k < 1 || k > MAX_PPM_IN_CHANNELS)
        return ACCEPT;
    int v = get_source(l.section, l.value);
    if (ppm_mode(l.m) == PPM_IN_TRAIN1) {
        const bool channel = v >= static_cast<int>(FIRST_CHANNEL_SRC) && v <= static_cast<int>(LAST_CHANNEL_SRC);
        v = channel ? v - static_cast<int>(FIRST_CHANNEL_SRC) : NO_PPM_MAP;
    }
    l.m.ppm_map[k - 1] = static_cast<s8>(v);
    return ACCEPT;
}

Result read_ppm(const Line &l)
{
    if (same_text_nocase(l.name, "num_channels"))
        return read_ppm_count(l);
    if (same_text_nocase(l.name, "mode"))
        return read_ppm_mode(l);
    if (starts_with_nocase(l.name, "map"))
        return read_ppm_map(l);
    if (assign_int(&l.m, ppm_keys, l.section, l.name, l.value))
        return ACCEPT;
    return UNKNOWN;
}

// ---- [trimN] ---------------------------------------------------------------

Result read_trim(const Line &l)
{
    int t = 0;
    switch (numbered(trim_section, l.section, &t)) {
    case Numbered::Bad: return REJECT;
    case Numbered::Ignore: return ACCEPT;
    case Numbered::Use: break;
    }
    Trim &trim = l.m.trims[t];
    if (assign_int(&trim, trim_keys, l.section, l.name, l.value))
        return ACCEPT;
    if (same_text_nocase(l.name, "switch")) {
        const int sw = find_abbrev(l.value);
        if (sw >= 0)
            trim.sw = static_cast<u8>(sw);
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "value")) {
        parse_int_list(l.value, trim.value, NUM_TRIM_ELEMS, 0);
        return ACCEPT;
    }
    tfp_printf("%s: Unknown trim setting: %s\n", l.section, l.name);
    return REJECT;
}

// ---- [swash] ---------------------------------------------------------------

struct SwashInvert {
    const char *key;
    u8 bit;
};
constexpr SwashInvert swash_inverts[] = {{"ele_inv", 1}, {"ail_inv", 2}, {"col_inv", 4}};

const char *swash_name(char *, int i)
{
    return MIXER_SwashType(static_cast<SwashType>(i));
}

Result read_swash(const Line &l)
{
    if (same_text_nocase(l.name, "type")) {
        const int t = find_name(l.value, 0, SWASH_TYPE_LAST, PLAIN, swash_name);
        if (t < 0)
            tfp_printf("%s: Unknown swash_type: %s\n", l.section, l.value);
        else
            l.m.swash_type = static_cast<SwashType>(t);
        return ACCEPT;
    }
    for (const SwashInvert &inv : swash_inverts) {
        if (!same_text_nocase(l.name, inv.key))
            continue;
        if (nonzero(l.value))
            l.m.swash_invert |= inv.bit;
        return ACCEPT;
    }
    if (assign_int(&l.m, swash_keys, l.section, l.name, l.value))
        return ACCEPT;
    return UNKNOWN;
}

// ---- [timerN] --------------------------------------------------------------

Result read_timer(const Line &l)
{
    int t = 0;
    switch (numbered(timer_section, l.section, &t)) {
    case Numbered::Bad: return REJECT;
    case Numbered::Ignore: return ACCEPT;
    case Numbered::Use: break;
    }
    Timer &timer = l.m.timer[t];
    if (same_text_nocase(l.name, "type")) {
        const int type = find_in(timer_types, l.value, PLAIN);
        if (type < 0)
            tfp_printf("%s: Unknown timer type: %s\n", l.section, l.value);
        else
            timer.type = static_cast<TimerType>(type);
        return ACCEPT;
    }
    if (assign_int(&timer, timer_keys, l.section, l.name, l.value))
        return ACCEPT;
    return UNKNOWN;
}

// ---- [telemalarmN] ---------------------------------------------------------

const char *telem_short_name(char *buf, int i)
{
    return TELEMETRY_ShortName(buf, i);
}

Result read_telemalarm(const Line &l)
{
    int a = 0;
    switch (numbered(telemalarm_section, l.section, &a)) {
    case Numbered::Bad: return REJECT;
    case Numbered::Ignore: return ACCEPT;
    case Numbered::Use: break;
    }
    if (same_text_nocase(l.name, "source")) {
        const int id = find_name(l.value, 1, TELEMETRY_GetNumTelemSrc() + 1, PLAIN, telem_short_name);
        if (id < 0) {
            tfp_printf("%s: Unknown telemetry src: %s\n", l.section, l.value);
            return REJECT;
        }
        l.m.telem_alarm[a] = static_cast<u8>(id);
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "above")) {
        set_bit(l.m.telem_flags, static_cast<u8>(1u << a), nonzero(l.value));
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "value")) {
        l.m.telem_alarm_val[a] = clamp_to<s32>(decimal(l.value));
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "threshold")) {
        l.m.telem_alarm_th[a] = clamp_to<u8>(decimal(l.value));
        return ACCEPT;
    }
    return UNKNOWN;
}

// ---- [datalog] -------------------------------------------------------------

const char *rate_name(char *, int i)
{
    return DATALOG_RateString(i);
}

const char *datalog_name(char *buf, int i)
{
    return DATALOG_Source(buf, i);
}

Result read_datalog(const Line &l)
{
    if (same_text_nocase(l.name, "switch")) {
        l.m.datalog.enable = get_source(l.section, l.value);
    } else if (same_text_nocase(l.name, "rate")) {
        const int r = find_name(l.value, 0, DLOG_NUM_RATES, MAPPED, rate_name);
        if (r >= 0)
            l.m.datalog.rate = static_cast<u8>(r);
    } else if (same_text_nocase(l.name, "source")) {
        const int i = find_name(l.value, 0, DLOG_LAST, MAPPED, datalog_name);
        if (i >= 0)
            l.m.datalog.source[i / 8] |= static_cast<u8>(1u << (i % 8));
    }
    return ACCEPT;
}

// ---- [safety] --------------------------------------------------------------

Result read_safety(const Line &l)
{
    const bool is_auto = same_text_nocase(l.name, "auto");
    const int src = is_auto ? 0 : get_source(l.section, l.name);
    const int cond = find_in(safety_conditions, l.value, PLAIN);
    // An inverted source would index past the table.
    if ((!is_auto && src == 0) || (src & INVERTED) || cond < 0)
        return UNKNOWN;
    l.m.safety[src] = static_cast<u8>(cond);
    return ACCEPT;
}

// ---- [voice] ---------------------------------------------------------------

bool usable_clip(long long v)
{
    return v >= CUSTOM_ALARM_ID && v <= MAX_VOICE_POSITION && voice_map[v].duration;
}

// "timer3" and the like: the number 1...count after `prefix`, else 0.
int numbered_key(const char *key, const char *prefix, int count)
{
    if (!starts_with_nocase(key, prefix))
        return 0;
    const char *digit = key + std::strlen(prefix);
    const bool one_digit = *digit >= '1' && *digit <= '9' && !digit[1];
    return one_digit && *digit - '0' <= count ? *digit - '0' : 0;
}

// The knob slot "AUX4_UP", "AUX5_DOWN"..., or null.
CustomVoice *knob_slot(Voice &voice, const char *key)
{
    for (unsigned knob = 0; knob < NUM_AUX_KNOBS; knob++) {
        const char *name = shown_name(FIRST_KNOB_SRC + knob);
        const std::size_t n = std::strlen(name);
        if (!n || !starts_with_nocase(key, name))
            continue;
        if (same_text_nocase(key + n, "_UP"))
            return &voice.aux[2 * knob + 1];
        if (same_text_nocase(key + n, "_DOWN"))
            return &voice.aux[2 * knob];
    }
    return nullptr;
}

// The slot that the key names, or null.
CustomVoice *voice_slot(Voice &voice, const char *key)
{
    for (unsigned src = FIRST_SWITCH_SRC; src <= LAST_SWITCH_SRC; src++) {
        if (same_text_nocase(shown_name(src), key))
            return &voice.switches[src - FIRST_SWITCH_SRC];
    }
    if (CustomVoice *knob = knob_slot(voice, key))
        return knob;
    if (const int t = numbered_key(key, "timer", NUM_TIMERS))
        return &voice.timer[t - 1];
    if (const int a = numbered_key(key, "telemalarm", NUM_TELEM_ALARMS))
        return &voice.telemetry[a - 1];
    const SourceNames &n = source_names();
    for (unsigned src = FIRST_CHANNEL_SRC; src <= LAST_CHANNEL_SRC; src++) {
        if (same_text_nocase(n.real[src], key))
            return &voice.mixer[src - FIRST_CHANNEL_SRC];
    }
    return nullptr;
}

Result read_voice(const Line &l)
{
    const long long v = decimal(l.value);
    if (!usable_clip(v)) {
        tfp_printf("%s: Music %s not found in voice.ini or below ID %d\n", l.section, l.value, CUSTOM_ALARM_ID);
        return REJECT;
    }
    CustomVoice *slot = voice_slot(l.m.voice, l.name);
    if (!slot) {
        tfp_printf("%s: unknown source name '%s'\n", l.section, l.name);
        return REJECT;
    }
    slot->music = static_cast<u16>(v);
    return ACCEPT;
}

// ---- [gui-128x64] ----------------------------------------------------------

constexpr char LAYOUT_SECTION[] = "gui-128x64";
constexpr char LAYOUT_PREFIX[] = "gui-";
constexpr char QUICKPAGE_KEY[] = "quickpage";

const char *page_name(char *, int i)
{
    return PAGE_GetName(i);
}

int read_quickpage(ModelRecord &m, const char *section, const char *name, const char *value)
{
    const long long n = decimal(name + std::strlen(QUICKPAGE_KEY));
    if (n < 1) {
        tfp_printf("%s: Unknown key: %s\n", section, name);
        return REJECT;
    }
    if (n > NUM_QUICKPAGES) {
        tfp_printf("%s: Only %d quickpages are supported\n", section, NUM_QUICKPAGES);
        return ACCEPT;
    }
    const int page = find_name(value, 0, PAGE_GetNumPages(), MAPPED, page_name);
    if (page < 0) {
        tfp_printf("%s: Unknown page '%s' for quickpage%d\n", section, value, static_cast<int>(n));
        return ACCEPT;
    }
    m.pagecfg2.quickpage[n - 1] = static_cast<u8>(page);
    return ACCEPT;
}

int first_free_elem(const ModelRecord &m)
{
    for (int i = 0; i < NUM_ELEMS; i++) {
        if (!ELEM_USED(m.pagecfg2.elem[i]))
            return i;
    }
    return -1;
}

// One layout line as read: its numbers and what follows them.
struct ElemLine {
    unsigned kind;
    s16 vals[LAYOUT_VALUES];
    int count;
    const char *rest;
};

enum class Shape { Ignored, Outside, Stored };

const char *timer_name(char *buf, int i)
{
    return TIMER_Name(buf, i);
}

const char *telem_name(char *buf, int i)
{
    return TELEMETRY_Name(buf, i);
}

// Box source of a name: timers, telemetry values, channels; -1 for a
// source the main page cannot show in a box.
int box_source(const char *name)
{
    const int timer = find_name(name, 0, NUM_TIMERS, MAPPED, timer_name);
    if (timer >= 0)
        return BOX_SRC_FIRST_TIMER + timer;
    const int telem = find_name(name, 1, NUM_TELEM_NAMES + 1, MAPPED, telem_name);
    if (telem >= 0)
        return BOX_SRC_FIRST_TELEMETRY + telem - 1;
    const unsigned src = get_source(LAYOUT_SECTION, name);
    if (src >= FIRST_CHANNEL_SRC && src <= LAST_CHANNEL_SRC)
        return static_cast<int>(src) + BOX_SRC_CHANNEL_OFFSET;
    // Inverted channels and the PPM inputs lie beyond the box sources.
    return src > LAST_CHANNEL_SRC ? -1 : 0;
}

// Bar source of a name: channel 1...26 or 0; -1 beyond the channels.
int bar_source(const char *name)
{
    const unsigned src = get_source(LAYOUT_SECTION, name);
    if (src < BAR_SRC_OFFSET)
        return 0;
    return src <= LAST_CHANNEL_SRC ? static_cast<int>(src - BAR_SRC_OFFSET) : -1;
}

bool byte_value(s16 v)
{
    return v >= 0 && v <= 0xff;
}

Shape place_box(const ElemLine &e, elem &out)
{
    if (e.count != 2 || !*e.rest)
        return Shape::Ignored;
    const int src = box_source(e.rest);
    if (src < 0)
        return Shape::Outside;
    out.src = static_cast<u8>(src);
    return Shape::Stored;
}

Shape place_toggle(const ElemLine &e, elem &out)
{
    if (e.count != LAYOUT_VALUES || *e.rest != ',')
        return Shape::Ignored;
    for (int i = 2; i < LAYOUT_VALUES; i++) {
        if (!byte_value(e.vals[i]))
            return Shape::Outside;
        out.extra[i - 2] = static_cast<u8>(e.vals[i]);
    }
    const int sw = find_abbrev(e.rest + 1);
    out.src = static_cast<u8>(std::max(sw, 0));
    return Shape::Stored;
}

Shape place_bar(const ElemLine &e, elem &out)
{
    if (e.count != 2 || !*e.rest)
        return Shape::Ignored;
    const int src = bar_source(e.rest);
    if (src < 0)
        return Shape::Outside;
    out.src = static_cast<u8>(src);
    return Shape::Stored;
}

Shape place_trim(const ElemLine &e, elem &out)
{
    const s16 trim = e.count > 2 ? e.vals[2] : 0;
    if (trim < 0 || trim > NUM_TRIMS)
        return Shape::Outside;
    out.src = static_cast<u8>(trim);
    return Shape::Stored;
}

Shape place_plain(const ElemLine &e, elem &out)
{
    for (int i = 2; i < e.count; i++) {
        if (!byte_value(e.vals[i]))
            return Shape::Outside;
        out.extra[i - 2] = static_cast<u8>(e.vals[i]);
    }
    return Shape::Stored;
}

Shape place(const ElemLine &e, elem &out)
{
    switch (e.kind) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX: return place_box(e, out);
    case ELEM_TOGGLE: return place_toggle(e, out);
    case ELEM_BAR: return place_bar(e, out);
    case ELEM_VTRIM:
    case ELEM_HTRIM: return place_trim(e, out);
    default: return place_plain(e, out);
    }
}

bool on_screen(s16 x, s16 y)
{
    // (0, 0) would read as the end of the list.
    return x >= 0 && x < LCD_W && y >= 0 && y < LCD_H && (x || y);
}

const char *elem_name(char *, int i)
{
    return GetElemName(i);
}

void read_element(ModelRecord &m, const char *name, const char *value)
{
    const int slot = first_free_elem(m);
    if (slot < 0) {
        tfp_printf("No free element available (max = %d)\n", NUM_ELEMS);
        return;
    }
    const int kind = find_name(name, 0, ELEM_LAST, MAPPED, elem_name);
    if (kind < 0)
        return;
    ElemLine e{static_cast<unsigned>(kind), {}, LAYOUT_VALUES, nullptr};
    e.rest = parse_partial_int_list(value, e.vals, &e.count, 2);
    if (e.count < 2) {
        tfp_printf("Could not parse coordinates from %s=%s\n", name, value);
        return;
    }
    elem out{};
    Shape shape = place(e, out);
    if (shape == Shape::Stored && !on_screen(e.vals[0], e.vals[1]))
        shape = Shape::Outside;
    if (shape == Shape::Outside)
        tfp_printf("Element outside the main page: %s=%s\n", name, value);
    if (shape != Shape::Stored)
        return;
    ELEM_SET_XY(out, e.vals[0], e.vals[1]);
    ELEM_SET_TYPE(out, e.kind);
    m.pagecfg2.elem[slot] = out;
}

// ---- Sections --------------------------------------------------------------

enum class Match : u8 { Exact, Prefix };

struct Section {
    const char *name;
    Match match;
    Result (*read)(const Line &);
};

Result read_layout(const Line &l)
{
    return layout_ini_handler(&l.m, l.section, l.name, l.value) ? ACCEPT : REJECT;
}

// In the order they are tried.
constexpr Section sections[] = {
    {"", Match::Exact, read_top},
    {"radio", Match::Exact, read_radio},
    {"protocol_opts", Match::Exact, read_proto_opts},
    {"mixer", Match::Prefix, read_mixer},
    {"channel", Match::Prefix, read_channel},
    {"virtchan", Match::Prefix, read_virtchan},
    {"ppm-in", Match::Exact, read_ppm},
    {"trim", Match::Prefix, read_trim},
    {"swash", Match::Exact, read_swash},
    {"timer", Match::Prefix, read_timer},
    {"telemalarm", Match::Prefix, read_telemalarm},
    {"datalog", Match::Exact, read_datalog},
    {"safety", Match::Prefix, read_safety},
    {LAYOUT_PREFIX, Match::Prefix, read_layout},
    {"voice", Match::Exact, read_voice},
};

const Section *find_section(const char *name)
{
    for (const Section &s : sections) {
        if (s.match == Match::Exact ? same_text_nocase(name, s.name) : starts_with_nocase(name, s.name))
            return &s;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Writer

// The text goes out in blocks; the atomic file checks the stream at the end.
struct Out {
    FILE *fh;
    std::size_t len;
    char buf[512];
};

void flush(Out &o)
{
    std::fwrite(o.buf, 1, o.len, o.fh);
    o.len = 0;
}

void put_char(Out &o, char c)
{
    if (o.len == sizeof o.buf)
        flush(o);
    o.buf[o.len++] = c;
}

void put_text(Out &o, const char *s)
{
    while (*s)
        put_char(o, *s++);
}

void put_formatted(void *p, char c)
{
    put_char(*static_cast<Out *>(p), c);
}

__attribute__((format(printf, 2, 3))) void put(Out &o, const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    tfp_format(&o, put_formatted, TFP_UNLIMITED, fmt, va);
    va_end(va);
}

void put_key(Out &o, const char *key, const char *value)
{
    put_text(o, key);
    put_char(o, '=');
    put_text(o, value);
    put_char(o, '\n');
}

void put_header(Out &o, const char *name)
{
    put_char(o, '[');
    put_text(o, name);
    put_text(o, "]\n");
}

void put_blank(Out &o)
{
    put_char(o, '\n');
}

// The keys of the table whose fields differ from their defaults.
void write_int(Out &o, const void *record, KeyTable table)
{
    NameBuf buf;
    for (const KeyMap &k : table) {
        const s32 v = field_get(record, k);
        if (k.by_hand || v == k.def)
            continue;
        switch (k.kind) {
        case Kind::SOURCE: put_key(o, k.key, source_name(buf, static_cast<unsigned>(v))); break;
        case Kind::BUTTON: put_key(o, k.key, INPUT_ButtonName(static_cast<unsigned>(v))); break;
        default: put(o, "%s=%d\n", k.key, static_cast<int>(v)); break;
        }
    }
}

void put_name(Out &o, const char *key, NameList list, unsigned idx)
{
    if (const char *name = name_at(list, idx))
        put_key(o, key, name);
}

// ---- Top level, radio, options ---------------------------------------------

void write_top(Out &o, const ModelRecord &m)
{
    char name[sizeof m.name + 1];
    put_key(o, "name", text_of(m.name, name));
    write_int(o, &m, top_keys);
    put_key(o, "mixermode", STDMIXER_ModeName(m.mixer_mode));
    char icon[sizeof m.icon + 1];
    text_of(m.icon, icon);
    if (icon[0] && std::strncmp(icon, ICON_DIR, ICON_DIR_LEN) == 0)
        put_key(o, "icon", icon + ICON_DIR_LEN);
    if (m.type != MODELTYPE_HELI)
        put_name(o, "type", MODEL_TYPE_NAMES, m.type);
}

void write_radio(Out &o, const ModelRecord &m)
{
    put_header(o, "radio");
    put_name(o, "protocol", std::span(ProtocolNames), m.protocol);
    write_int(o, &m, radio_keys);
    put_name(o, "tx_power", tx_powers, m.tx_power);
    put_blank(o);
}

void write_proto_opts(Out &o, const ModelRecord &m)
{
    const char *const *opts = PROTOCOL_GetOptions();
    const int count = PROTOCOL_OptionCount(opts);
    if (!count)
        return;
    put_header(o, "protocol_opts");
    ProtoOption opt{};
    for (int i = 0; i < count && PROTOCOL_GetOption(opts, i, &opt); i++) {
        const s16 v = m.proto_opts[i];
        if (opt.numeric)
            put(o, "%s=%d\n", opt.name, v);
        else if (v >= 0 && v < opt.count)
            put_key(o, opt.name, opt.values[v]);
    }
    put_blank(o);
}

// ---- Mixers and channels ---------------------------------------------------

void write_curve(Out &o, const Curve &curve)
{
    const unsigned type = curve.type & CURVE_TYPE_MASK;
    if (type == CURVE_NONE)
        return;
    put_name(o, "curvetype", curve_types, type);
    Curve c = curve;
    const unsigned n = std::min<unsigned>(CURVE_NumPoints(&c), MAX_POINTS);
    if (n) {
        put_text(o, "points=");
        for (unsigned i = 0; i < n; i++)
            put(o, i ? ",%d" : "%d", curve.points[i]);
        put_blank(o);
    }
    if (curve.type & CURVE_SMOOTH)
        put_key(o, "smooth", "1");
}

void write_one_mixer(Out &o, const Mixer &mix)
{
    NameBuf buf;
    put_header(o, "mixer");
    put_key(o, "src", source_name(buf, mix.src));
    put_key(o, "dest", source_name(buf, mix.dest + FIRST_CHANNEL_SRC));
    write_int(o, &mix, mixer_keys);
    if (!(mix.flags & MIXER_TRIM))
        put_key(o, "usetrim", "0");
    const unsigned mux = mix.flags & MUX_MASK;
    if (mux != MUX_REPLACE)
        put_name(o, "muxtype", mux_types, mux);
    write_curve(o, mix.curve);
}

// Every mixer of `channel`, in slot order; whether there was one.
bool write_mixer(Out &o, const ModelRecord &m, unsigned channel)
{
    bool any = false;
    for (const Mixer &mix : m.mixers) {
        if (!mix.src || mix.dest != channel)
            continue;
        write_one_mixer(o, mix);
        any = true;
    }
    return any;
}

bool differs_from_default(const void *record, KeyTable table)
{
    return std::any_of(table.begin(), table.end(),
                       [record](const KeyMap &k) { return !k.by_hand && field_get(record, k) != k.def; });
}

bool is_default_format(const Limit &limit)
{
    char fmt[sizeof limit.displayformat + 1];
    return std::strcmp(text_of(limit.displayformat, fmt), "%3d%%") == 0;
}

// Whether the channel section would hold a key. (A byte compare with a
// default limit would also catch a kept failsafe value whose flag is off:
// an empty section that reads back as a default limit.)
bool has_channel_keys(const ModelRecord &m, unsigned ch)
{
    const Limit &limit = m.limits[ch];
    return m.templates[ch] || (limit.flags & (CH_REVERSE | CH_FAILSAFE_EN)) ||
           limit.min != DEFAULT_LIMIT_MAGNITUDE || !is_default_format(limit) ||
           differs_from_default(&limit, channel_keys);
}

void write_channel_limit(Out &o, const ModelRecord &m, unsigned ch)
{
    const Limit &limit = m.limits[ch];
    char name[16];
    tfp_snprintf(name, sizeof name, "channel%d", ch + 1);
    put_header(o, name);
    if (limit.flags & CH_REVERSE)
        put_key(o, "reverse", "1");
    write_int(o, &limit, channel_keys);
    if (limit.flags & CH_FAILSAFE_EN)
        put(o, "failsafe=%d\n", limit.failsafe);
    if (limit.min != DEFAULT_LIMIT_MAGNITUDE)
        put(o, "min=%d\n", -static_cast<int>(limit.min));
    char fmt[sizeof limit.displayformat + 1];
    if (!is_default_format(limit))
        put_key(o, "display-format", text_of(limit.displayformat, fmt));
    if (m.templates[ch])
        put_name(o, "template", channel_templates, m.templates[ch]);
}

void write_channels(Out &o, const ModelRecord &m)
{
    for (unsigned ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        const bool header = has_channel_keys(m, ch);
        if (header)
            write_channel_limit(o, m, ch);
        if (write_mixer(o, m, ch) || header)
            put_blank(o);
    }
}

void write_virtchans(Out &o, const ModelRecord &m)
{
    for (unsigned v = 0; v < NUM_VIRT_CHANNELS; v++) {
        const unsigned ch = NUM_OUT_CHANNELS + v;
        char name[sizeof m.virtname[v] + 1];
        text_of(m.virtname[v], name);
        if (m.templates[ch] || name[0]) {
            char header[16];
            tfp_snprintf(header, sizeof header, "virtchan%d", v + 1);
            put_header(o, header);
            if (name[0])
                put_key(o, "name", name);
            if (m.templates[ch])
                put_name(o, "template", channel_templates, m.templates[ch]);
        }
        if (write_mixer(o, m, ch))
            put_blank(o);
    }
}

// ---- The other sections ----------------------------------------------------

void write_ppm(Out &o, const ModelRecord &m)
{
    const unsigned mode = ppm_mode(m);
    if (mode == PPM_IN_OFF)
        return;
    NameBuf buf;
    put_header(o, "ppm-in");
    put_name(o, "mode", ppm_modes, mode);
    put(o, "num_channels=%d\n", m.num_ppmin & PPM_COUNT_MASK);
    const bool mapped = mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2;
    if (mapped)
        put_key(o, "switch", source_name(buf, m.train_sw));
    write_int(o, &m, ppm_keys);
    for (int k = 0; mapped && k < MAX_PPM_IN_CHANNELS; k++) {
        const u8 entry = static_cast<u8>(m.ppm_map[k]);
        if (entry == NO_PPM_MAP)
            continue;
        const unsigned src = mode == PPM_IN_TRAIN1 ? entry + FIRST_CHANNEL_SRC : entry;
        put(o, "map%d=%s\n", k + 1, source_name(buf, src));
    }
    put_blank(o);
}

void write_trims(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    for (int i = 0; i < NUM_TRIMS; i++) {
        const Trim &t = m.trims[i];
        if (!t.src)
            continue;
        put(o, "[trim%d]\n", i + 1);
        const bool stick = t.src >= 1 && t.src <= NUM_STICKS;
        put_key(o, "src", stick ? tx_stick_names[t.src - 1] : source_name(buf, t.src));
        write_int(o, &t, trim_keys);
        if (t.sw)
            put_key(o, "switch", abbrev_name(t.sw));
        if (std::any_of(std::begin(t.value), std::end(t.value), [](s8 v) { return v != 0; }))
            put(o, "value=%d,%d,%d,%d,%d,%d\n", t.value[0], t.value[1], t.value[2], t.value[3], t.value[4],
                t.value[5]);
    }
}

void write_swash(Out &o, const ModelRecord &m)
{
    if (m.swash_type == SWASH_TYPE_NONE)
        return;
    put_header(o, "swash");
    put_key(o, "type", MIXER_SwashType(m.swash_type));
    for (const SwashInvert &inv : swash_inverts) {
        if (m.swash_invert & inv.bit)
            put_key(o, inv.key, "1");
    }
    write_int(o, &m, swash_keys);
}

void write_timers(Out &o, const ModelRecord &m)
{
    for (int i = 0; i < NUM_TIMERS; i++) {
        const Timer &t = m.timer[i];
        if (!t.src && t.type == TIMER_STOPWATCH)
            continue;
        put(o, "[timer%d]\n", i + 1);
        if (t.type != TIMER_STOPWATCH)
            put_name(o, "type", timer_types, t.type);
        write_int(o, &t, timer_keys);
        const bool countdown = t.type == TIMER_COUNTDOWN || t.type == TIMER_COUNTDOWN_PROP;
        if (countdown && t.timer)
            put(o, "time=%d\n", t.timer);
        if (t.type == TIMER_PERMANENT && t.val)
            put(o, "val=%d\n", static_cast<int>(t.val));
    }
}

void write_telemalarms(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        // A value the protocol's family does not name cannot be read back.
        if (!m.telem_alarm[i] || m.telem_alarm[i] > TELEMETRY_GetNumTelemSrc())
            continue;
        put(o, "[telemalarm%d]\n", i + 1);
        put_key(o, "source", TELEMETRY_ShortName(buf, m.telem_alarm[i]));
        if (m.telem_flags & (1u << i))
            put_key(o, "above", "1");
        put(o, "value=%d\n", static_cast<int>(m.telem_alarm_val[i]));
        put(o, "threshold=%d\n", m.telem_alarm_th[i]);
    }
}

void write_datalog(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    put_header(o, "datalog");
    put_key(o, "switch", source_name(buf, m.datalog.enable));
    put_key(o, "rate", DATALOG_RateString(m.datalog.rate));
    for (int i = 0; i < DLOG_LAST; i++) {
        if ((m.datalog.source[i / 8] & (1u << (i % 8))) && *DATALOG_Source(buf, i))
            put_key(o, "source", buf);
    }
}

void write_safety(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    put_header(o, "safety");
    for (unsigned src = 0; src <= LAST_SRC; src++) {
        const char *cond = m.safety[src] ? name_at(safety_conditions, m.safety[src]) : nullptr;
        if (cond)
            put_key(o, src ? source_name(buf, src) : "Auto", cond);
    }
}

void write_element(Out &o, const elem &e)
{
    NameBuf buf;
    const unsigned type = ELEM_TYPE(e);
    const char *kind = GetElemName(static_cast<int>(type));
    const int x = static_cast<int>(ELEM_X(e));
    const int y = static_cast<int>(ELEM_Y(e));
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX: {
        // A telemetry value of another family has no name here.
        const char *name = GetBoxSourceReal(buf, e.src);
        put(o, "%s=%d,%d,%s\n", kind, x, y, *name ? name : "None");
        break;
    }
    case ELEM_TOGGLE: {
        // A source beyond the inputs (the delete marker) is no source.
        const unsigned src = e.src <= LAST_SRC ? e.src : 0;
        const int third = INPUT_NumSwitchPos(src) == 2 ? 0 : e.extra[2];
        put(o, "%s=%d,%d,%d,%d,%d,%s\n", kind, x, y, e.extra[0], e.extra[1], third, abbrev_name(src));
        break;
    }
    case ELEM_BAR: {
        const bool channel = e.src >= 1 && e.src <= NUM_CHANNELS;
        put(o, "%s=%d,%d,%s\n", kind, x, y, channel ? source_name(buf, e.src + BAR_SRC_OFFSET) : "None");
        break;
    }
    case ELEM_VTRIM:
    case ELEM_HTRIM: put(o, "%s=%d,%d,%d\n", kind, x, y, e.src <= NUM_TRIMS ? e.src : 0); break;
    default: put(o, "%s=%d,%d\n", kind, x, y); break;
    }
}

void write_layout(Out &o, const ModelRecord &m)
{
    put_header(o, LAYOUT_SECTION);
    for (const elem &e : m.pagecfg2.elem) {
        if (!ELEM_USED(e) || ELEM_TYPE(e) >= ELEM_LAST)
            break;
        write_element(o, e);
    }
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        const u8 page = m.pagecfg2.quickpage[i];
        const char *name = page ? PAGE_GetName(page) : "";
        if (*name)
            put(o, "quickpage%d=%s\n", i + 1, name);
    }
}

void put_voice(Out &o, const char *key, u16 music)
{
    if (music)
        put(o, "%s=%d\n", key, music);
}

void write_voice(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    char key[NAME_SIZE + 8];
    const Voice &v = m.voice;
    put_header(o, "voice");
    for (unsigned i = 0; i < std::size(v.switches); i++)
        put_voice(o, shown_name(FIRST_SWITCH_SRC + i), v.switches[i].music);
    for (unsigned i = 0; i < std::size(v.aux); i++) {
        tfp_snprintf(key, sizeof key, "%s%s", shown_name(FIRST_KNOB_SRC + i / 2), (i & 1) ? "_UP" : "_DOWN");
        put_voice(o, key, v.aux[i].music);
    }
    for (unsigned i = 0; i < std::size(v.timer); i++) {
        tfp_snprintf(key, sizeof key, "timer%d", i + 1);
        put_voice(o, key, v.timer[i].music);
    }
    for (unsigned i = 0; i < std::size(v.telemetry); i++) {
        tfp_snprintf(key, sizeof key, "telemalarm%d", i + 1);
        put_voice(o, key, v.telemetry[i].music);
    }
    for (unsigned i = 0; i < std::size(v.mixer); i++)
        put_voice(o, source_name(buf, FIRST_CHANNEL_SRC + i), v.mixer[i].music);
}

void write_model(Out &o, const ModelRecord &m)
{
    write_top(o, m);
    write_radio(o, m);
    write_proto_opts(o, m);
    write_channels(o, m);
    write_virtchans(o, m);
    write_ppm(o, m);
    write_trims(o, m);
    write_swash(o, m);
    write_timers(o, m);
    write_telemalarms(o, m);
    write_datalog(o, m);
    write_safety(o, m);
    write_layout(o, m);
    write_voice(o, m);
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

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

u8 get_source(const char *section, const char *value)
{
    const int src = parse_source(value);
    if (src >= 0)
        return static_cast<u8>(src);
    tfp_printf("%s: Could not parse Source %s\n", section, value);
    return 0;
}

u8 get_button(const char *section, const char *value)
{
    for (unsigned i = 0; i < NUM_BUTTON_NAMES; i++) {
        if (same_text_nocase(INPUT_ButtonName(i), value))
            return static_cast<u8>(i);
    }
    tfp_printf("%s: Could not parse Button %s\n", section, value);
    return 0;
}

const char *parse_partial_int_list(const char *ptr, void *vals, int *max_count, int type)
{
    // Far beyond every stored type, far below overflow.
    constexpr long long MAGNITUDE_CAP = 1'000'000'000;
    const int max = *max_count;
    int count = 0;
    bool after_comma = false;
    while (count < max) {
        long long v = 0;
        bool negative = false;
        bool any = false;
        for (; (*ptr >= '0' && *ptr <= '9') || *ptr == '-'; ptr++) {
            any = true;
            if (*ptr == '-')
                negative = true;
            else
                v = std::min(v * 10 + (*ptr - '0'), MAGNITUDE_CAP);
        }
        // An empty value counts between commas and after a trailing one.
        if (!any && *ptr != ',' && !(after_comma && !*ptr))
            break;
        if (negative)
            v = -v;
        switch (type) {
        case 0: static_cast<s8 *>(vals)[count] = static_cast<s8>(std::clamp(v, -127LL, 127LL)); break;
        case 1: static_cast<u8 *>(vals)[count] = static_cast<u8>(std::clamp(v, 0LL, 255LL)); break;
        default: static_cast<s16 *>(vals)[count] = clamp_to<s16>(v); break;
        }
        count++;
        if (*ptr != ',' || count == max)
            break;
        ptr++;
        after_comma = true;
    }
    *max_count = count;
    return ptr;
}

int parse_int_list(const char *ptr, void *vals, int max_count, int type)
{
    parse_partial_int_list(ptr, vals, &max_count, type);
    return max_count;
}

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    CLOCK_ResetWatchdog();
    Line l{*static_cast<ModelRecord *>(user), section, name, value};
    const Section *s = find_section(section);
    if (!s || s->read != read_mixer)
        reader.mixers_full = false;
    const Result r = s ? s->read(l) : UNKNOWN;
    if (r != UNKNOWN)
        return r;
    tfp_printf("Unknown Section: '%s'\n", section);
    return 0;
}

int layout_ini_handler(void *user, const char *section, const char *name, const char *value)
{
    CLOCK_ResetWatchdog();
    ModelRecord &m = *static_cast<ModelRecord *>(user);
    if (!starts_with_nocase(section, LAYOUT_PREFIX))
        return 1;
    if (starts_with_nocase(name, QUICKPAGE_KEY))
        return read_quickpage(m, section, name, value);
    if (same_text_nocase(section, LAYOUT_SECTION))
        read_element(m, name, value);
    return 1;
}

void get_model_file(char *path, u8 model_num)
{
    if (model_num)
        tfp_snprintf(path, MODEL_PATH_SIZE, "models/model%d.ini", model_num);
    else
        tfp_snprintf(path, MODEL_PATH_SIZE, "models/default.ini");
}

int CONFIG_ReadModelFile(const char *path, struct Model *model)
{
    reset_reader();
    build_names();
    const int r = CONFIG_IniParse(path, ini_handler, model);
    reader.mixers_full = false;
    reader.last_mixer = -1;
    return r;
}

int CONFIG_ReadLayoutFile(const char *path, struct Model *model)
{
    build_names();
    return CONFIG_IniParse(path, layout_ini_handler, model);
}

u8 CONFIG_AutoMapRequested()
{
    return reader.auto_map;
}

u8 CONFIG_WriteModelFile(const char *path, const struct Model *model)
{
    AtomicFile af;
    FILE *fh = ATOMIC_Open(&af, path);
    if (!fh) {
        tfp_printf("Couldn't open file: %s\n", path);
        return 0;
    }
    Out o{fh, 0, {}};
    CONFIG_EnableLanguage(0);
    build_names();
    write_model(o, *model);
    flush(o);
    CONFIG_EnableLanguage(1);
    if (!ATOMIC_Commit(&af)) {
        tfp_printf("Couldn't write file: %s\n", path);
        return 0;
    }
    return 1;
}

u8 CONFIG_WriteModel(u8 model_num)
{
    char path[MODEL_PATH_SIZE];
    get_model_file(path, model_num);
    return CONFIG_WriteModelFile(path, &Model);
}
