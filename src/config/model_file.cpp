/*
 * Reads a model ini file into a ModelRecord. CONFIG_ReadModelFile resets the shared `reader` state
 * and starts the parse, which hands each line to ini_handler; that picks a row of `sections` by
 * section name and calls its reader. Readers handle keys that need code of their own and pass
 * plain numbers to a key table through assign_int. Line order matters: `src` opens a mixer before
 * its other keys, and the protocol comes before its options. Parts of `reader` outlive the parse,
 * so that the automap request and the dropped mixers can be asked for until
 * CONFIG_ForgetModelFileRead.
 */
#include "config/model_file.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>

#include "config/ini.h"
#include "config/model_format.h"
#include "config/model_names.h"
#include "config/voice.h"
#include "datalog.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "std_mixer.h"
#include "target.h"
#include "telemetry.h"
#include "util.h"

namespace model_file {

namespace {

constexpr int MODEL_NAME_CHARS = 22;
constexpr int VIRT_NAME_CHARS = 9;
constexpr int DISPLAY_FORMAT_CHARS = 15;
// The last index of voice_map; usable_clip tests against it before it reads the table.
constexpr int MAX_VOICE_POSITION = MAX_VOICEMAP_ENTRIES - 1;
constexpr MixerMode mixer_modes[] = {MIXER_ADVANCED, MIXER_STANDARD};

// The number after a section's prefix, as the standard conversion reads it.
long long section_number(const char *section, const char *prefix)
{
    // The section must already have matched the prefix, or the pointer would run past a shorter
    // name. "channel12" with prefix "channel" leaves "12".
    return decimal(section + std::strlen(prefix));
}

// First row whose key matches, case ignored; null lets the caller try other keys.
const KeyMap *find_key(KeyTable table, const char *name)
{
    for (const KeyMap &k : table) {
        if (same_text_nocase(k.key, name))
            return &k;
    }
    return nullptr;
}

// Turns the text into a number by the key's kind. Sources and buttons leave through their own
// parsers, so the channel limit below applies to plain numbers only.
long long key_value(const KeyMap &k, const char *section, const char *value)
{
    switch (k.kind) {
    case Kind::SOURCE: return get_source(section, value);
    case Kind::BUTTON: return get_button(section, value);
    default: break;
    }
    long long v = decimal(value);
    // A max_channels of 0 means no limit. Only the upper end is tested here: a negative number
    // goes on to assign_int, which fits it to the field's type.
    if (k.max_channels && v > k.max_channels) {
        tfp_printf("%s: Only %d channels are supported\n", section, k.max_channels);
        v = k.max_channels;
    }
    return v;
}

// Stores the key's value when the table has the key.
// A number the field cannot hold is stored at the end it passed, and said.
template <typename T>
T clamp_said(long long v, const char *section, const char *name, const char *value)
{
    // For an s8 field "200" becomes 127, and the difference from the number read is what triggers
    // the message.
    const T stored = clamp_to<T>(v);
    if (stored != v)
        tfp_printf("%s: %s out of range: %s, using %d\n", section, name, value, static_cast<int>(stored));
    return stored;
}

// False means only that the table lacks the key; a value out of range still counts as stored.
// `record` is untyped, so the compiler cannot check that it is the struct the table describes: the
// caller must pair them.
bool assign_int(void *record, KeyTable table, const char *section, const char *name, const char *value)
{
    const KeyMap *k = find_key(table, name);
    if (!k)
        return false;
    long long v = key_value(*k, section, value);
    switch (k->kind) {
    case Kind::S8: v = clamp_said<s8>(v, section, name, value); break;
    case Kind::U8: v = clamp_said<u8>(v, section, name, value); break;
    case Kind::S16: v = clamp_said<s16>(v, section, name, value); break;
    case Kind::U16: v = clamp_said<u16>(v, section, name, value); break;
    // 4000000000 does not fit an s32 but passes without a message, as the unsigned reading of the
    // same 32 bits; -1 passes as the signed one.
    case Kind::S32:
        // Either reading of the bits is taken; beyond both is said.
        if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
            tfp_printf("%s: %s out of range: %s, using %s\n", section, name, value,
                       v < 0 ? "-2147483648" : "4294967295");
        break;
    default: break;  // sources and buttons say their own
    }
    field_set(record, *k, v);
    return true;
}

// ---------------------------------------------------------------------------
// Reader

enum Result : int {
    // ini_handler returns REJECT and ACCEPT to the parser as they are, so their values must stay 0
    // and 1. UNKNOWN never gets that far: it is reported and turned into 0.
    REJECT = 0,
    ACCEPT = 1,
    UNKNOWN = 2,  // falls through to the end of the section chain
};

// What a reader needs for one line. It is built anew for each call of ini_handler and borrows the
// texts passed to it, so a reader must copy or convert what it wants to keep.
struct Line {
    ModelRecord &m;
    const char *section;
    const char *name;
    const char *value;
};

// A key that a key table cannot express: text, a choice by name, or one with a side effect.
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
    // The line that started each mixer of this file, 0 for none.
    int mixer_line[NUM_MIXERS];
    // The line that last set each PPM map entry, 0 for none.
    int ppm_map_line[MAX_PPM_IN_CHANNELS];
};
// One instance for the whole module, so only one model file can be read at a time; a second read
// started within the first would wipe its state.
Reader reader = {0, false, -1, {}, {}};

// The mixer index starts at -1 because 0 is a real slot. Line numbers can use 0 for "none".
void reset_reader()
{
    reader = {0, false, -1, {}, {}};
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
    // A handler wins over a key map row of the same name, and its REJECT is final: the key map is
    // not tried after it.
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

// Accepts the key and stores nothing. Without this row it would end as UNKNOWN and the line would
// be refused.
Result read_template(const Line &)
{
    return ACCEPT;
}

// The value is appended to ICON_DIR, so it is checked first. A refused name leaves the icon that
// the record already had.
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

// The key's presence counts, whatever its value. The record is not touched; the request waits in
// `reader` for CONFIG_AutoMapRequested.
Result read_automap(const Line &)
{
    reader.auto_map = 1;
    return ACCEPT;
}

// A name that fits no mode leaves the mode unchanged, and the line is still accepted without a
// message.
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
    // An unknown protocol is reported but accepted: the earlier protocol stays and the line does
    // not count as bad.
    const int p = find_in(std::span(ProtocolNames), l.value, PLAIN);
    if (p < 0) {
        tfp_printf("Unknown protocol: %s\n", l.value);
        return ACCEPT;
    }
    // PROTOCOL_Load is not told the protocol, so the field is set before the call. A
    // [protocol_opts] section placed ahead of this line would be matched against the options of
    // the protocol loaded earlier.
    l.m.protocol = static_cast<Protocols>(p);
    // Its options are needed for [protocol_opts].
    PROTOCOL_Load(1);
    return ACCEPT;
}

Result read_tx_power(const Line &l)
{
    const int p = find_in(RADIO_TX_POWER_VAL, l.value, PLAIN);
    if (p < 0) {
        tfp_printf("Unknown Tx power: %s\n", l.value);
        return ACCEPT;
    }
    l.m.tx_power = static_cast<TxPower>(p);
    return ACCEPT;
}

constexpr KeyHandler radio_handlers[] = {{"protocol", read_protocol}, {"tx_power", read_tx_power}};

// Turns UNKNOWN into REJECT with a message of its own, so that ini_handler does not report this
// known section as unknown.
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
    // A range may be declared with its larger end first, hence the sorting. With start 10 and end
    // -10, lo is -10 and hi is 10, so "25" is stored as 10.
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

// An option is stored at its position in the protocol's option list, so the same index in
// `proto_opts` means something else under another protocol.
Result read_proto_opts(const Line &l)
{
    const char *const *opts = PROTOCOL_GetOptions();
    const int count = PROTOCOL_OptionCount(opts);
    // A protocol without options accepts these lines and drops them.
    if (!count)
        return ACCEPT;
    ProtoOption opt{};
    int idx = 0;
    // Ends early on a match, with `opt` describing it. Entries that cannot be fetched are passed
    // over, and reaching `count` means that no option has this name.
    for (; idx < count; idx++) {
        if (PROTOCOL_GetOption(opts, idx, &opt) && matches(opt.name, l.name, MAPPED))
            break;
    }
    if (idx == count)
        return REJECT;
    if (opt.numeric) {
        // The declared range can be wider than the field, so the number is fitted to s16 as well,
        // this time without a message.
        l.m.proto_opts[idx] = clamp_to<s16>(option_value(opt, l.value));
        return ACCEPT;
    }
    // For an option with named values the index is stored, not the text: with values A, B and C,
    // "C" is stored as 2.
    const int v = find_in(NameList(opt.values, static_cast<std::size_t>(opt.count)), l.value, MAPPED);
    if (v < 0) {
        tfp_printf("Unknown protocol option '%s' for '%s'\n", l.value, l.name);
        return ACCEPT;
    }
    l.m.proto_opts[idx] = static_cast<s16>(v);
    return ACCEPT;
}

// A list of numbers, where a number the field cannot hold is stored at the
// end it passed, and said.
template <typename Array>
void read_int_list(const Line &l, Array &vals)
{
    // One message covers the whole line, however many of its numbers were clamped.
    int clamped = 0;
    parse_int_list(l.value, std::span(vals), &clamped);
    if (clamped)
        tfp_printf("%s: %s out of range: %s, using the nearest\n", l.section, l.name, l.value);
}

// ---- [mixer] ---------------------------------------------------------------

int first_free_mixer(const ModelRecord &m)
{
    // A source of 0 marks a free slot. Mixers are filled from the front, so the first free slot
    // also tells how many were started; NUM_MIXERS means full.
    for (int i = 0; i < NUM_MIXERS; i++) {
        if (!m.mixers[i].src)
            return i;
    }
    return NUM_MIXERS;
}

// The last started mixer (the slot before the first free one), -1 for none.
int current_mixer(const ModelRecord &m)
{
    // The hint saves a scan for each key. Hint 2 holds if slot 2 is in use and slot 3 is free, or
    // if 2 is the last slot. It is tested against the record each time, so a stale hint costs a
    // scan and not a wrong mixer.
    const int hint = reader.last_mixer;
    const bool hint_holds =
        hint >= 0 && hint < NUM_MIXERS && m.mixers[hint].src && (hint + 1 == NUM_MIXERS || !m.mixers[hint + 1].src);
    if (hint_holds)
        return hint;
    // First free slot 3 gives mixer 2; first free slot 0 gives -1, which read_mixer refuses.
    reader.last_mixer = first_free_mixer(m) - 1;
    return reader.last_mixer;
}

// The `src` key opens a new mixer, not the section header: the handler sees only a section name
// with each line and could not tell two [mixer] sections in a row apart.
Result start_mixer(const Line &l)
{
    const int slot = first_free_mixer(l.m);
    if (slot == NUM_MIXERS) {
        tfp_printf("%s: Only %d mixers are supported\n", l.section, NUM_MIXERS);
        // The line is accepted, so mixers beyond the limit do not count as bad lines. The flag
        // makes read_mixer skip the keys that follow.
        reader.mixers_full = true;
        return ACCEPT;
    }
    l.m.mixers[slot].src = get_source(l.section, l.value);
    if (l.m.mixers[slot].src) {
        reader.last_mixer = slot;
        // Kept for CONFIG_ReportDroppedMixers, which names the line if the mixer is dropped later.
        reader.mixer_line[slot] = CONFIG_IniLine();
    }
    return ACCEPT;
}

// `dest` indexes the channel arrays: only channels are destinations.
Result read_dest(const Line &l, Mixer &mix)
{
    // A negative result is text that names no source. It is refused here, and `dest` keeps its
    // earlier value.
    const int src = parse_source(l.value);
    if (src < 0) {
        tfp_printf("%s: Could not parse Source %s\n", l.section, l.value);
        return REJECT;
    }
    if (src < static_cast<int>(FIRST_CHANNEL_SRC) || src > static_cast<int>(LAST_CHANNEL_SRC)) {
        tfp_printf("%s: Not a channel: %s\n", l.section, l.value);
        return REJECT;
    }
    // Destinations count from 0: FIRST_CHANNEL_SRC + 2 is stored as 2. CONFIG_ReportDroppedMixers
    // adds the base again to get the name.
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
    MIXER_SET_MUX(mix, static_cast<unsigned>(t));
    return ACCEPT;
}

Result read_curvetype(const Line &l, Mixer &mix)
{
    const int t = find_in(curve_types, l.value, PLAIN);
    if (t < 0) {
        tfp_printf("%s: Unknown Curve type: %s\n", l.section, l.value);
        return ACCEPT;
    }
    // The type shares its field with the smooth flag. Only the bits under the mask are replaced,
    // so `smooth` and `curvetype` may come in either order.
    mix.curve.type = static_cast<CurveType>((mix.curve.type & ~CURVE_TYPE_MASK) | static_cast<u32>(t));
    return ACCEPT;
}

void set_bit(u8 &bits, u8 mask, bool on)
{
    // Other bits are kept: with bits 0101 and mask 0100, off gives 0001. The cast is needed
    // because the operators work on int.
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
        read_int_list(l, mix.curve.points);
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

// Three cases in this order: `src` opens a mixer, keys of a refused mixer are swallowed, and the
// rest go to the last mixer in use. The last one is found from the record and not from the file,
// so mixers left in the record before the read would receive keys that come ahead of the first
// `src`. With none in use such keys are refused.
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
    // `channel` indexes outputs first and virtual channels after them, so the first virtual
    // channel has index NUM_OUT_CHANNELS. The callers have checked its range.
    const int t = find_in(channel_templates, l.value, PLAIN);
    if (t < 0) {
        tfp_printf("%s: Unknown template: %s\n", l.section, l.value);
        return ACCEPT;
    }
    l.m.templates[channel] = static_cast<u8>(t);
    return ACCEPT;
}

// Cut first: what is stored is what must be safe.
Result read_display_format(const Line &l, Limit &limit)
{
    // Worked out in a copy of the field's own size, so a refused format leaves the stored one as
    // it was.
    char fmt[sizeof limit.displayformat];
    set_text(fmt, l.value, DISPLAY_FORMAT_CHARS);
    if (!MIXER_DisplayFormatIsSafe(fmt)) {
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
        // "off" clears only the enable bit and keeps the stored position. A number always enables,
        // so failsafe=0 is a failsafe at 0 and not the same as "off".
        if (same_text_nocase(l.value, "off")) {
            limit.flags = static_cast<u8>(limit.flags & ~CH_FAILSAFE_EN);
        } else {
            limit.failsafe = clamp_said<s8>(decimal(l.value), l.section, l.name, l.value);
            limit.flags |= CH_FAILSAFE_EN;
        }
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "display-format"))
        return read_display_format(l, limit);
    if (same_text_nocase(l.name, "min")) {
        // The file holds the negative limit: min=-150 for 150.
        const long long magnitude = -decimal(l.value);
        // "-150" is stored as 150. "-300" gives 300, is stored as 255 and reported as -255; a
        // positive "20" gives -20 and is stored as 0.
        limit.min = clamp_to<u8>(magnitude);
        if (limit.min != magnitude)
            tfp_printf("%s: %s out of range: %s, using %d\n", l.section, l.name, l.value, -limit.min);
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

// The prefix must match the name of the row in `sections` that leads here, because the digits are
// looked for right after it.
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
    // "channel3" gives index 2. A number below 1 is refused, while one above the count is ignored
    // without making the line bad. `*idx` is written only when the result is Use.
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
    // Virtual channels share the templates array with the outputs and lie behind them; their names
    // have an array of their own, indexed from 0.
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

Result read_ppm_count(const Line &l)
{
    // Count and mode are packed into one field, so this replaces the count and puts the mode back;
    // read_ppm_mode does the reverse. The count is brought into 0...MAX_PPM_IN_CHANNELS first,
    // since a negative one would turn huge when made unsigned: -3 is stored as 0.
    long long n = decimal(l.value);
    if (n > MAX_PPM_IN_CHANNELS) {
        tfp_printf("%s: Only %d channels are supported\n", l.section, MAX_PPM_IN_CHANNELS);
        n = MAX_PPM_IN_CHANNELS;
    }
    n = std::max(n, 0LL);
    l.m.num_ppmin = PPMIN_PACK(PPMIN_MODE(l.m.num_ppmin), static_cast<unsigned>(n));
    return ACCEPT;
}

Result read_ppm_mode(const Line &l)
{
    const int mode = find_in(ppm_modes, l.value, MAPPED);
    if (mode >= 0)
        l.m.num_ppmin = PPMIN_PACK(static_cast<unsigned>(mode), PPMIN_COUNT(l.m.num_ppmin));
    return ACCEPT;
}

Result read_ppm_map(const Line &l)
{
    // "map3" gives 3 and sets entry 2. A number out of range is accepted and ignored.
    const long long k = decimal(l.name + 3);
    if (k < 1 || k > MAX_PPM_IN_CHANNELS)
        return ACCEPT;
    int v = get_source(l.section, l.value);
    // What an entry holds depends on the mode read so far: a channel index from 0 in
    // PPM_IN_TRAIN1, a source number otherwise. A `mode` line after the map lines does not convert
    // them; drop_unnamed_ppm_map deals with what is left over.
    if (PPMIN_MODE(l.m.num_ppmin) == PPM_IN_TRAIN1) {
        const bool channel = v >= static_cast<int>(FIRST_CHANNEL_SRC) && v <= static_cast<int>(LAST_CHANNEL_SRC);
        v = channel ? v - static_cast<int>(FIRST_CHANNEL_SRC) : NO_PPM_MAP;
    }
    l.m.ppm_map[k - 1] = static_cast<s8>(v);
    reader.ppm_map_line[k - 1] = CONFIG_IniLine();
    return ACCEPT;
}

// An entry kept from a line read in another mode ("stick" takes any
// source) may be no channel once the file ends in "channel" mode: the
// writer could not name it, so it goes, and the line that set it is said.
void drop_unnamed_ppm_map(const char *path, ModelRecord &m)
{
    // In the other modes an entry is a source number, which needs no such check.
    if (PPMIN_MODE(m.num_ppmin) != PPM_IN_TRAIN1)
        return;
    constexpr unsigned last_channel = LAST_CHANNEL_SRC - FIRST_CHANNEL_SRC;
    for (int k = 0; k < MAX_PPM_IN_CHANNELS; k++) {
        // The entries are stored signed. Read as u8, a stored -1 is 255 and cannot slip under the
        // channel limit.
        const u8 entry = static_cast<u8>(m.ppm_map[k]);
        if (entry == NO_PPM_MAP || entry <= last_channel)
            continue;
        m.ppm_map[k] = static_cast<s8>(NO_PPM_MAP);
        tfp_printf("%s: ppm-in map%d dropped: not a channel\n", path, k + 1);
        // With no line noted, the entry was in the record before this file was read, so there is
        // nothing to point at.
        if (reader.ppm_map_line[k])
            CONFIG_IniNoteLine(reader.ppm_map_line[k]);
    }
}

Result read_ppm(const Line &l)
{
    if (same_text_nocase(l.name, "num_channels"))
        return read_ppm_count(l);
    if (same_text_nocase(l.name, "mode"))
        return read_ppm_mode(l);
    // Tested by prefix ahead of the key table, so a key there that began with "map" would never be
    // reached.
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
        // A switch name that is not found leaves the trim's switch as it was, without a message.
        const int sw = find_abbrev(l.value);
        if (sw >= 0)
            trim.sw = static_cast<u8>(sw);
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "value")) {
        read_int_list(l, trim.value);
        return ACCEPT;
    }
    tfp_printf("%s: Unknown trim setting: %s\n", l.section, l.name);
    return REJECT;
}

// ---- [swash] ---------------------------------------------------------------

const char *swash_name(char *, int i)
{
    // Adapter with the signature that find_name calls. The buffer is for names that must be
    // composed, as in telem_short_name; here it is not needed.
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
        // Only sets the bit. A zero leaves it as it stood before the line, so the record has to
        // start from its defaults.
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
        // An unknown type is reported but accepted, and the timer keeps its earlier type.
        const int type = find_in(TIMER_TYPE_NAMES, l.value, PLAIN);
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
        // Telemetry sources are numbered from 1, so the search starts there and its end is moved
        // up by one to take in the last. An unknown source is refused and the alarm keeps its
        // earlier one.
        const int id = find_name(l.value, 1, TELEMETRY_GetNumTelemSrc() + 1, PLAIN, telem_short_name);
        if (id < 0) {
            tfp_printf("%s: Unknown telemetry src: %s\n", l.section, l.value);
            return REJECT;
        }
        l.m.telem_alarm[a] = static_cast<u8>(id);
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "above")) {
        // All alarms share one flags field with a bit for each, so setting one must leave the
        // others alone.
        set_bit(l.m.telem_flags, TELEM_ALARM_FLAG(static_cast<unsigned>(a)), nonzero(l.value));
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "value")) {
        l.m.telem_alarm_val[a] = clamp_said<s32>(decimal(l.value), l.section, l.name, l.value);
        return ACCEPT;
    }
    if (same_text_nocase(l.name, "threshold")) {
        l.m.telem_alarm_th[a] = clamp_said<u8>(decimal(l.value), l.section, l.name, l.value);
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

// Accepts every line, also unknown keys and names that are not found. Each `source` line adds one
// item to the logged set, so the key can be repeated.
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
            DATALOG_SET_LOGGED(l.m.datalog, static_cast<unsigned>(i), true);
    }
    return ACCEPT;
}

// ---- [safety] --------------------------------------------------------------

Result read_safety(const Line &l)
{
    // Here the key names the source and the value its condition. Entry 0 belongs to "auto", which
    // is why another name that reads as source 0 is refused below: it would overwrite that entry.
    const bool is_auto = same_text_nocase(l.name, "auto");
    const int src = is_auto ? 0 : get_source(l.section, l.name);
    const int cond = find_in(safety_conditions, l.value, PLAIN);
    // An inverted source would index past the table.
    if ((!is_auto && src == 0) || SRC_IS_INVERTED(static_cast<unsigned>(src)) || cond < 0)
        return UNKNOWN;
    l.m.safety[src] = static_cast<u8>(cond);
    return ACCEPT;
}

// ---- [voice] ---------------------------------------------------------------

bool usable_clip(long long v)
{
    // The range tests must come first, as they guard the table index. A clip with a duration of 0
    // counts as absent.
    return v >= CUSTOM_ALARM_ID && v <= MAX_VOICE_POSITION && voice_map[v].duration;
}

// "timer3" and the like: the number 1...count after `prefix`, else 0.
int numbered_key(const char *key, const char *prefix, int count)
{
    if (!starts_with_nocase(key, prefix))
        return 0;
    const char *digit = key + std::strlen(prefix);
    // Exactly one digit is taken. With a count of 4, "timer3" gives 3, while "timer0", "timer5"
    // and "timer12" give 0.
    const bool one_digit = *digit >= '1' && *digit <= '9' && !digit[1];
    return one_digit && *digit - '0' <= count ? *digit - '0' : 0;
}

// The knob slot "AUX4_UP", "AUX5_DOWN"..., or null.
CustomVoice *knob_slot(Voice &voice, const char *key)
{
    // Each knob has two slots, down at 2 * knob and up at the one after it: knob 1 up is aux[3].
    for (unsigned knob = 0; knob < NUM_AUX_KNOBS; knob++) {
        const char *name = shown_name(FIRST_KNOB_SRC + knob);
        const std::size_t n = std::strlen(name);
        // An empty name would match the start of every key, so such a knob is skipped.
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
    // The groups are tried in turn and the first match wins: switches, knobs, timers, alarms, then
    // channels.
    for (unsigned src = FIRST_SWITCH_SRC; src <= LAST_SWITCH_SRC; src++) {
        if (same_text_nocase(shown_name(src), key))
            return &voice.switches[src - FIRST_SWITCH_SRC];
    }
    if (CustomVoice *knob = knob_slot(voice, key))
        return knob;
    // numbered_key counts from 1 and returns 0 for no match, so its result serves as the condition
    // and is reduced by one for the index.
    if (const int t = numbered_key(key, "timer", NUM_TIMERS))
        return &voice.timer[t - 1];
    if (const int a = numbered_key(key, "telemalarm", NUM_TELEM_ALARMS))
        return &voice.telemetry[a - 1];
    NameBuf buf;
    for (unsigned src = FIRST_CHANNEL_SRC; src <= LAST_CHANNEL_SRC; src++) {
        if (same_text_nocase(source_name(buf, src), key))
            return &voice.mixer[src - FIRST_CHANNEL_SRC];
    }
    return nullptr;
}

Result read_voice(const Line &l)
{
    // The clip is checked before the slot is looked up, and both before anything is written, so a
    // refused line leaves the voice settings alone.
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

// ---- Sections --------------------------------------------------------------

enum class Match : u8 { Exact, Prefix };

// How a section name is matched and who reads its lines. With Prefix the rest of the name is free,
// and the reader gets the whole name to take the number from it.
struct Section {
    const char *name;
    Match match;
    Result (*read)(const Line &);
};

Result read_layout(const Line &l)
{
    // Whatever nonzero value comes back is made ACCEPT, so it can never be taken for UNKNOWN,
    // which is 2.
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

// The first match wins, so a Prefix row hides later rows whose names begin with its own.
const Section *find_section(const char *name)
{
    for (const Section &s : sections) {
        if (s.match == Match::Exact ? same_text_nocase(name, s.name) : starts_with_nocase(name, s.name))
            return &s;
    }
    return nullptr;
}

}  // namespace

int ini_handler(void *user, const char *section, const char *name, const char *value)
{
    // Done for each line, so that reading a long file does not let the watchdog run out.
    CLOCK_ResetWatchdog();
    Line l{*static_cast<ModelRecord *>(user), section, name, value};
    const Section *s = find_section(section);
    // Compares the reader and not the name: from [mixer1] to [mixer2] a refusal still holds, and a
    // line of another section ends it.
    if (!s || s->read != read_mixer)
        reader.mixers_full = false;
    const Result r = s ? s->read(l) : UNKNOWN;
    if (r != UNKNOWN)
        return r;
    // Also reached when a known section had no use for the key, as read_ppm and read_swash return
    // UNKNOWN for that.
    tfp_printf("Unknown Section: '%s'\n", section);
    return 0;
}

// `path` must have room for MODEL_PATH_SIZE bytes. Slot 7 gives "models/model7.ini".
void get_model_file(char *path, u8 model_num)
{
    if (model_num)
        tfp_snprintf(path, MODEL_PATH_SIZE, "models/model%d.ini", model_num);
    else
        tfp_snprintf(path, MODEL_PATH_SIZE, "models/default.ini");
}

}  // namespace model_file

// Does not clear the record: what the file leaves out keeps its value, so the caller sets the
// defaults first. The parser's result is returned unchanged.
int CONFIG_ReadModelFile(const char *path, struct Model *model)
{
    using namespace model_file;
    reset_reader();
    build_names();
    const int r = CONFIG_IniParse(path, ini_handler, model);
    // Has to wait for the end of the file, because a late `mode` line can change what the entries
    // mean. It runs whatever the parse returned, since lines already read stay in the record.
    drop_unnamed_ppm_map(path, *model);
    // Only the state used while parsing is reset. The automap request and the line numbers stay
    // for the calls that follow.
    reader.mixers_full = false;
    reader.last_mixer = -1;
    return r;
}

// Answers for the last file read; 0 again after CONFIG_ForgetModelFileRead.
u8 CONFIG_AutoMapRequested()
{
    return model_file::reader.auto_map;
}

// Call it after the read and while the mixers are still in the slots they were read into, since
// `mixer_line` is indexed by slot. Mixers that did not come from the file have no line and are
// passed over.
void CONFIG_ReportDroppedMixers(const struct Model *model)
{
    using namespace model_file;
    const ModelRecord &m = *model;
    // Two buffers, because both names are used in the same print call and one would overwrite the
    // other.
    NameBuf src;
    NameBuf dest;
    for (int i = 0; i < NUM_MIXERS; i++) {
        const Mixer &mix = m.mixers[i];
        if (!reader.mixer_line[i] || !mix.src || MIXER_KeptByCompaction(&m, &mix))
            continue;
        if (mix.dest >= NUM_CHANNELS)
            continue;  // the reader gives channels only
        const char *channel = source_name(dest, mix.dest + FIRST_CHANNEL_SRC);
        tfp_printf("Mixer %s -> %s dropped: %s has template %s\n", source_name(src, mix.src), channel, channel,
                   name_at(channel_templates, m.templates[mix.dest]));
        CONFIG_IniNoteLine(reader.mixer_line[i]);
    }
}

// From here on no automap is requested and no mixer of the file can be reported as dropped.
void CONFIG_ForgetModelFileRead()
{
    model_file::reset_reader();
}

// `name` must have room for ICON_PATH_SIZE bytes. A null value leaves just ICON_DIR, and a longer
// path is cut to fit.
void CONFIG_ParseIconName(char *name, const char *value)
{
    // Zeros after the text: the record's CRC sees the whole field.
    std::memset(name, 0, ICON_PATH_SIZE);
    tfp_snprintf(name, ICON_PATH_SIZE, "%s%s", ICON_DIR, value ? value : "");
    // A cut can end in blanks, which no file holds (values are trimmed):
    // saved, the name would read back shorter.
    for (std::size_t n = std::strlen(name); n && std::isspace(static_cast<unsigned char>(name[n - 1])); --n)
        name[n - 1] = '\0';
}
