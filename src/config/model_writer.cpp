/*
 * Turns a model record into INI text, section by section in a fixed order, and puts it on disk
 * through an atomic file. The section writers share one block buffer, which empties into the
 * stream when full and once more at the end. Plain fields go out through key tables that skip
 * defaults; keys needing a condition or a conversion are written by hand beside them. Translation
 * is switched off and the source-name cache built before the first section, since the names
 * written come from there.
 */
#include "config/model_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "config/language.h"
#include "config/model_file.h"
#include "config/model_format.h"
#include "config/model_names.h"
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
#include "util.h"

namespace {

using namespace model_file;

// sizeof counts the terminating zero, so one is taken off: "modelico/" gives 9.
constexpr std::size_t ICON_DIR_LEN = sizeof ICON_DIR - 1;

// The text goes out in blocks; the atomic file checks the stream at the end.
struct Out {
    FILE *fh;
    // Bytes waiting in buf, from 0 to 512; a full buffer may wait until the next character
    // arrives.
    std::size_t len;
    char buf[512];
};

// put_char empties only a full buffer, so the last partial block needs a call of its own after the
// final section.
void flush(Out &o)
{
    std::fwrite(o.buf, 1, o.len, o.fh);
    o.len = 0;
}

void put_char(Out &o, char c)
{
    // Making room before the store keeps the index below 512.
    if (o.len == sizeof o.buf)
        flush(o);
    o.buf[o.len++] = c;
}

void put_text(Out &o, const char *s)
{
    while (*s)
        put_char(o, *s++);
}

// Adapter for tfp_format, which hands back the Out passed to it as an untyped pointer.
void put_formatted(void *p, char c)
{
    put_char(*static_cast<Out *>(p), c);
}

// Formats straight into the block buffer, so a line has no length limit of its own. The attribute
// lets the compiler check the arguments against the format.
__attribute__((format(printf, 2, 3))) void put(Out &o, const char *fmt, ...)
{
    va_list va;
    va_start(va, fmt);
    tfp_format(&o, put_formatted, TFP_UNLIMITED, fmt, va);
    va_end(va);
}

// The value goes out as it stands, with no quoting or escaping.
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
    // Reused for each key: a source name may live here, so it is put out before the next one is
    // formatted.
    NameBuf buf;
    for (const KeyMap &k : table) {
        const s32 v = field_get(record, k);
        // The section's own writer handles by_hand keys. A default is left out, so a missing key
        // has to read back as that default.
        if (k.by_hand || v == k.def)
            continue;
        switch (k.kind) {
        case Kind::SOURCE: put_key(o, k.key, source_name(buf, static_cast<unsigned>(v))); break;
        case Kind::BUTTON: put_key(o, k.key, INPUT_ButtonName(static_cast<unsigned>(v))); break;
        default: put(o, "%s=%d\n", k.key, static_cast<int>(v)); break;
        }
    }
}

// An index the list does not have drops the whole key instead of writing it with an empty value.
void put_name(Out &o, const char *key, NameList list, unsigned idx)
{
    if (const char *name = name_at(list, idx))
        put_key(o, key, name);
}

// ---- Top level, radio, options ---------------------------------------------

void write_top(Out &o, const ModelRecord &m)
{
    // One byte more than the field, leaving room for a terminator when the text fills all 24
    // bytes.
    char name[sizeof m.name + 1];
    put_key(o, "name", text_of(m.name, name));
    write_int(o, &m, top_keys);
    put_key(o, "mixermode", STDMIXER_ModeName(m.mixer_mode));
    char icon[sizeof m.icon + 1];
    text_of(m.icon, icon);
    // Only an icon inside ICON_DIR is written, and without the directory: "modelico/a.bmp" becomes
    // "icon=a.bmp".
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
    put_name(o, "tx_power", RADIO_TX_POWER_VAL, m.tx_power);
    put_blank(o);
}

void write_proto_opts(Out &o, const ModelRecord &m)
{
    // The options come from the loaded protocol, not from m.protocol, so the two have to agree for
    // the names to fit the values.
    const char *const *opts = PROTOCOL_GetOptions();
    const int count = PROTOCOL_OptionCount(opts);
    if (!count)
        return;
    put_header(o, "protocol_opts");
    ProtoOption opt{};
    for (int i = 0; i < count && PROTOCOL_GetOption(opts, i, &opt); i++) {
        const s16 v = m.proto_opts[i];
        // A numeric option holds the number itself; any other holds an index into its value names,
        // and an index outside them is left out.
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
    // The smooth bit shares this field and is masked off first: 0x89 is type 9, CURVE_3POINT, with
    // smoothing. CURVE_NONE writes nothing, not even the smooth key.
    const unsigned type = CURVE_TYPE(&curve);
    if (type == CURVE_NONE)
        return;
    put_name(o, "curvetype", curve_types, type);
    Curve c = curve;
    // The cap keeps the loop below inside points, whatever count comes back.
    const unsigned n = std::min<unsigned>(CURVE_NumPoints(&c), MAX_POINTS);
    if (n) {
        put_text(o, "points=");
        for (unsigned i = 0; i < n; i++)
            put(o, i ? ",%d" : "%d", curve.points[i]);
        // Ends the points line; it does not leave an empty one.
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
    // dest counts channels from 0, so 0 becomes source 21, the first output channel.
    put_key(o, "dest", source_name(buf, mix.dest + FIRST_CHANNEL_SRC));
    write_int(o, &mix, mixer_keys);
    // Written only when the trim is off; a mixer without the key uses it.
    if (!(mix.flags & MIXER_TRIM))
        put_key(o, "usetrim", "0");
    const unsigned mux = MIXER_MUX(mix);
    if (mux != MUX_REPLACE)
        put_name(o, "muxtype", mux_types, mux);
    write_curve(o, mix.curve);
}

// Every mixer of `channel`, in slot order; whether there was one.
bool write_mixer(Out &o, const ModelRecord &m, unsigned channel)
{
    bool any = false;
    for (const Mixer &mix : m.mixers) {
        // Source 0 marks a free slot. Slots of one channel need not be adjacent, so the whole
        // array is searched for each channel.
        if (!mix.src || mix.dest != channel)
            continue;
        write_one_mixer(o, mix);
        any = true;
    }
    return any;
}

// Applies the same test as write_int, telling in advance whether it would print a key; the two
// must change together.
bool differs_from_default(const void *record, KeyTable table)
{
    return std::any_of(table.begin(), table.end(),
                       [record](const KeyMap &k) { return !k.by_hand && field_get(record, k) != k.def; });
}

bool is_default_format(const Limit &limit)
{
    char fmt[sizeof limit.displayformat + 1];
    // Compares the text itself, so the default is the five characters %3d%%, both percent signs
    // included.
    return std::strcmp(text_of(limit.displayformat, fmt), "%3d%%") == 0;
}

// Whether the channel section would hold a key. (A byte compare with a
// default limit would also catch a kept failsafe value whose flag is off:
// an empty section that reads back as a default limit.)
bool has_channel_keys(const ModelRecord &m, unsigned ch)
{
    const Limit &limit = m.limits[ch];
    // Each test stands for a key that write_channel_limit can write. A new key there needs its
    // test here, or a channel differing only in that key gets no section.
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
    // The flag decides, not the value, so a failsafe of 0 is written too.
    if (limit.flags & CH_FAILSAFE_EN)
        put(o, "failsafe=%d\n", limit.failsafe);
    // The record keeps the lower limit as a magnitude and the file has it signed: 120, when not
    // the default, becomes "min=-120".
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
        // One blank line closes the channel's group, whether it holds a limit section, mixers or
        // both. A channel with neither leaves no trace.
        if (write_mixer(o, m, ch) || header)
            put_blank(o);
    }
}

void write_virtchans(Out &o, const ModelRecord &m)
{
    for (unsigned v = 0; v < NUM_VIRT_CHANNELS; v++) {
        // Virtual channels are numbered on from the output channels, so the first is 16 both in
        // templates and in a mixer's dest.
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
    // The mode sits in the top two bits and the count in the low six: 0x48 is mode 1,
    // PPM_IN_TRAIN1, with 8 channels.
    const unsigned mode = PPMIN_MODE(m.num_ppmin);
    if (mode == PPM_IN_OFF)
        return;
    NameBuf buf;
    put_header(o, "ppm-in");
    put_name(o, "mode", ppm_modes, mode);
    put(o, "num_channels=%d\n", PPMIN_COUNT(m.num_ppmin));
    // Only the two trainer modes have a switch and a channel map.
    const bool mapped = mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2;
    if (mapped)
        put_key(o, "switch", source_name(buf, m.train_sw));
    write_int(o, &m, ppm_keys);
    for (int k = 0; mapped && k < MAX_PPM_IN_CHANNELS; k++) {
        // Read as an unsigned byte, so that a negative map entry is not sign-extended in the
        // compare or the sum below.
        const u8 entry = static_cast<u8>(m.ppm_map[k]);
        if (entry == NO_PPM_MAP)
            continue;
        // PPM_IN_TRAIN1 maps to output channels counted from 0, so entry 2 becomes source 23;
        // PPM_IN_TRAIN2 entries already are source numbers.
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
        // Stick sources start at 1, so source 1 takes tx_stick_names[0]; other sources go by their
        // usual name.
        const bool stick = t.src >= 1 && t.src <= NUM_STICKS;
        put_key(o, "src", stick ? tx_stick_names[t.src - 1] : source_name(buf, t.src));
        write_int(o, &t, trim_keys);
        if (t.sw)
            put_key(o, "switch", abbrev_name(t.sw));
        // All six values go out together as soon as one is nonzero, which keeps their positions.
        if (std::any_of(std::begin(t.value), std::end(t.value), [](s8 v) { return v != 0; }))
            put(o, "value=%d,%d,%d,%d,%d,%d\n", t.value[0], t.value[1], t.value[2], t.value[3], t.value[4],
                t.value[5]);
    }
}

void write_swash(Out &o, const ModelRecord &m)
{
    // Without a swash type the whole section is left out, invert bits included.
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
        // A stopwatch without a source counts as an unused timer.
        if (!t.src && t.type == TIMER_STOPWATCH)
            continue;
        put(o, "[timer%d]\n", i + 1);
        if (t.type != TIMER_STOPWATCH)
            put_name(o, "type", TIMER_TYPE_NAMES, t.type);
        write_int(o, &t, timer_keys);
        const bool countdown = t.type == TIMER_COUNTDOWN || t.type == TIMER_COUNTDOWN_PROP;
        // The time belongs to the countdown types and val to the permanent one; for other types
        // neither is written.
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
        // Bit i belongs to alarm i + 1, so the third alarm tests 4.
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
        // The order matters: DATALOG_Source fills buf only for a logged item, and put_key then
        // reads it. The key repeats, once per logged item with a name.
        if (DATALOG_IS_LOGGED(m.datalog, static_cast<unsigned>(i)) && *DATALOG_Source(buf, i))
            put_key(o, "source", buf);
    }
}

void write_safety(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    put_header(o, "safety");
    // Starts at 0, which has no source name and is written as "Auto".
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
        // A switch with two positions has no use for a third value, so 0 is written whatever the
        // record holds.
        const int third = INPUT_NumSwitchPos(src) == 2 ? 0 : e.extra[2];
        put(o, "%s=%d,%d,%d,%d,%d,%s\n", kind, x, y, e.extra[0], e.extra[1], third, abbrev_name(src));
        break;
    }
    case ELEM_BAR: {
        // A bar stores a channel number from 1; BAR_SRC_OFFSET turns it into a source number for
        // the name lookup. Anything out of range becomes "None".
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
        // The first unused or unknown element ends the list, so used elements must stand together
        // at the front of the array.
        if (!ELEM_USED(e) || ELEM_TYPE(e) >= ELEM_LAST)
            break;
        write_element(o, e);
    }
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        const u8 page = m.pagecfg2.quickpage[i];
        const char *name = page ? PAGE_GetName(page) : "";
        // An empty quick page is skipped but the key keeps its slot number, so gaps survive.
        if (*name)
            put(o, "quickpage%d=%s\n", i + 1, name);
    }
}

// Music number 0 means none and leaves the key out.
void put_voice(Out &o, const char *key, u16 music)
{
    if (music)
        put(o, "%s=%d\n", key, music);
}

void write_voice(Out &o, const ModelRecord &m)
{
    NameBuf buf;
    // A name takes at most 39 characters plus its terminator; the extra 8 bytes hold the longest
    // suffix, "_DOWN".
    char key[NAME_SIZE + 8];
    const Voice &v = m.voice;
    put_header(o, "voice");
    for (unsigned i = 0; i < std::size(v.switches); i++)
        put_voice(o, shown_name(FIRST_SWITCH_SRC + i), v.switches[i].music);
    for (unsigned i = 0; i < std::size(v.aux); i++) {
        // Each knob has two entries, down then up: i = 3 is the second knob's "_UP".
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

// write_top must stay first: its keys have no section header and would otherwise fall into the
// section before them.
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

u8 CONFIG_WriteModelFile(const char *path, const struct Model *model)
{
    AtomicFile af;
    FILE *fh = ATOMIC_Open(&af, path);
    if (!fh) {
        tfp_printf("Couldn't open file: %s\n", path);
        return 0;
    }
    Out o{fh, 0, {}};
    // Must come before build_names, or the cache would hold translated names. The failed open
    // above returns earlier, so from here to the second call nothing may leave without turning the
    // language back on.
    CONFIG_EnableLanguage(0);
    model_file::build_names();
    write_model(o, *model);
    // Has to precede the commit, or the last block of text would be missing from the file.
    flush(o);
    CONFIG_EnableLanguage(1);
    if (!ATOMIC_Commit(&af)) {
        tfp_printf("Couldn't write file: %s\n", path);
        return 0;
    }
    return 1;
}

// Saves the global Model, whichever slot it was loaded from, to the file of the slot given.
u8 CONFIG_WriteModel(u8 model_num)
{
    char path[model_file::MODEL_PATH_SIZE];
    model_file::get_model_file(path, model_num);
    return CONFIG_WriteModelFile(path, &Model);
}
