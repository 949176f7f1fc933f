// What the model file's reader and writer share: the numbers and limits of
// the format, its value names, and the key maps that both walk, so that
// writing what was read gives the same bytes.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>

#include "common.h"
#include "config/model_record.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/interface.h"

namespace model_file {

// The record type; `Model` alone names the current model.
using ModelRecord = struct Model;

// ---------------------------------------------------------------------------
// Numbers and limits of the file format

inline constexpr unsigned FIRST_KNOB_SRC = INP_AUX4;       // 5
inline constexpr unsigned FIRST_SWITCH_SRC = INP_RUD_DR0;  // 7
inline constexpr unsigned LAST_SWITCH_SRC = INP_FMOD2;     // 20
inline constexpr unsigned NUM_BUTTON_NAMES = 19;           // "None" and buttons 1...18
inline constexpr unsigned BAR_SRC_OFFSET = NUM_INPUTS;     // bar 1 = source 21

inline constexpr u8 DEFAULT_LIMIT_MAGNITUDE = 150;
inline constexpr int MAX_RADIO_CHANNELS = NUM_OUT_CHANNELS;
inline constexpr u8 NO_PPM_MAP = 255;

inline constexpr char LAYOUT_SECTION[] = "gui-128x64";
inline constexpr char LAYOUT_PREFIX[] = "gui-";

// ---------------------------------------------------------------------------
// Value names of the file (matched without regard to case)

inline constexpr const char *const mux_types[] = {"replace", "multiply", "add",   "max",
                                                  "min",     "delay",    "beep", "voice"};
inline constexpr const char *const curve_types[] = {
    "none",     "fixed",  "min/max", "zero/max", "greater-than-0", "less-than-0", "absval", "expo",
    "deadband", "3point", "5point",  "7point",   "9point",         "11point",     "13point",
};
inline constexpr const char *const channel_templates[] = {"none",    "simple",  "expo_dr", "complex",
                                                          "cyclic1", "cyclic2", "cyclic3"};
inline constexpr const char *const ppm_modes[] = {"none", "channel", "stick", "extend"};
inline constexpr const char *const safety_conditions[] = {"none", "min", "zero", "max"};

static_assert(std::size(mux_types) == MUX_LAST);
static_assert(std::size(curve_types) == CURVE_13POINT + 1);
static_assert(std::size(channel_templates) == MIXERTEMPLATE_CYC3 + 1);
static_assert(std::size(ppm_modes) == PPM_IN_SOURCE + 1);
static_assert(std::size(safety_conditions) == SAFE_COUNT);

struct SwashInvert {
    const char *key;
    u8 bit;
};
inline constexpr SwashInvert swash_inverts[] = {
    {"ele_inv", SWASH_INV_ELEVATOR}, {"ail_inv", SWASH_INV_AILERON}, {"col_inv", SWASH_INV_COLLECTIVE}};

// ---------------------------------------------------------------------------
// Numbers and texts

// The standard decimal conversion: leading blanks, a sign, digits; anything
// else ends it, nothing gives 0. Saturates instead of overflowing.
// Kept off LLONG_MIN, so that callers may negate it.
long long decimal(const char *value);
bool nonzero(const char *value);

// Comma-separated integers into `vals`, each clamped to the type (s8 to
// +-127), adding to `*clamped` (when given) one for each value clamped.
// Returns how many were stored.
int parse_int_list(const char *ptr, std::span<s8> vals, int *clamped = nullptr);
int parse_int_list(const char *ptr, std::span<u8> vals, int *clamped = nullptr);
int parse_int_list(const char *ptr, std::span<s16> vals, int *clamped = nullptr);
// The same, leaving in `*stored` how many were stored; returns the first
// character not consumed.
const char *parse_partial_int_list(const char *ptr, std::span<s8> vals, int *stored);
const char *parse_partial_int_list(const char *ptr, std::span<u8> vals, int *stored);
const char *parse_partial_int_list(const char *ptr, std::span<s16> vals, int *stored);

template <typename T>
T clamp_to(long long v)
{
    return static_cast<T>(std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Copies at most `chars` characters and clears the rest of the field, so
// that no stale byte stays behind (the record is compared by its CRC). A
// cut can leave blanks at the end, which no file can hold (the reader trims
// values): they go too, so that a saved name reads back the same.
template <std::size_t N>
void set_text(char (&field)[N], const char *value, std::size_t chars)
{
    static_assert(N > 0);
    std::memset(field, 0, N);
    std::size_t n = std::min({std::strlen(value), chars, N - 1});
    while (n && std::isspace(static_cast<unsigned char>(value[n - 1])))
        --n;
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

inline constexpr KeyMap top_keys[] = {
    {"permanent_timer", offsetof(ModelRecord, permanent_timer), Kind::S32, false, 0, 0},
};
inline constexpr KeyMap radio_keys[] = {
    {"num_channels", offsetof(ModelRecord, num_channels), Kind::U8, false, 0, MAX_RADIO_CHANNELS},
    {"fixed_id", offsetof(ModelRecord, fixed_id), Kind::S32, false, 0, 0},
};
inline constexpr KeyMap mixer_keys[] = {
    {"switch", offsetof(Mixer, sw), Kind::SOURCE, false, 0, 0},
    {"scalar", offsetof(Mixer, scalar), Kind::S8, false, 100, 0},
    {"offset", offsetof(Mixer, offset), Kind::S8, false, 0, 0},
};
inline constexpr KeyMap channel_keys[] = {
    {"safetysw", offsetof(Limit, safetysw), Kind::SOURCE, false, 0, 0},
    {"safetyval", offsetof(Limit, safetyval), Kind::S16, false, 0, 0},
    {"max", offsetof(Limit, max), Kind::U8, false, DEFAULT_LIMIT_MAGNITUDE, 0},
    {"speed", offsetof(Limit, speed), Kind::U8, false, 0, 0},
    {"scalar", offsetof(Limit, servoscale), Kind::U8, false, 100, 0},
    {"scalar-", offsetof(Limit, servoscale_neg), Kind::U8, false, 0, 0},
    {"subtrim", offsetof(Limit, subtrim), Kind::S16, false, 0, 0},
    {"display-scale", offsetof(Limit, displayscale), Kind::S16, false, 100, 0},
};
inline constexpr KeyMap trim_keys[] = {
    {"src", offsetof(Trim, src), Kind::SOURCE, true, 0, 0},
    {"pos", offsetof(Trim, pos), Kind::BUTTON, false, 0, 0},
    {"neg", offsetof(Trim, neg), Kind::BUTTON, false, 0, 0},
    {"step", offsetof(Trim, step), Kind::U8, false, 1, 0},
};
inline constexpr KeyMap swash_keys[] = {
    {"ail_mix", offsetof(ModelRecord, swashmix) + 0, Kind::U8, false, 60, 0},
    {"ele_mix", offsetof(ModelRecord, swashmix) + 1, Kind::U8, false, 60, 0},
    {"col_mix", offsetof(ModelRecord, swashmix) + 2, Kind::U8, false, 60, 0},
};
inline constexpr KeyMap timer_keys[] = {
    {"time", offsetof(Timer, timer), Kind::U16, true, 0, 0},
    {"val", offsetof(Timer, val), Kind::S32, true, 0, 0},
    {"src", offsetof(Timer, src), Kind::SOURCE, false, 0, 0},
    {"resetsrc", offsetof(Timer, resetsrc), Kind::SOURCE, false, 0, 0},
};
// Never omitted (a default no u16 holds): an omitted pulse width would read
// back as the 1500 / 400 that clear_model sets, not as the 0 written.
inline constexpr s32 NEVER_OMITTED = -1;
inline constexpr KeyMap ppm_keys[] = {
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
static_assert(fits<ModelRecord>(top_keys) && fits<ModelRecord>(radio_keys) && fits<ModelRecord>(swash_keys) &&
              fits<ModelRecord>(ppm_keys));
static_assert(fits<Mixer>(mixer_keys) && fits<Limit>(channel_keys) && fits<Trim>(trim_keys) &&
              fits<Timer>(timer_keys));

// The field of `record` that `k` describes, widened.
s32 field_get(const void *record, const KeyMap &k);
// Stores `v`, clamped to the field's type.
void field_set(void *record, const KeyMap &k, long long v);

}  // namespace model_file
