// The model record: the one copy of the current model's persistent data,
// its parts, and the bit layout of its packed fields. Change detection takes
// a CRC over its bytes, so the record is cleared to zero bytes (padding
// included) before defaults are set.
#pragma once

#include <iterator>

#include "common.h"
#include "protocol/protocols.h"

enum ModelType : u32 {
    MODELTYPE_HELI = 0,
    MODELTYPE_PLANE = 1,
    MODELTYPE_MULTI = 2,
};

// By ModelType; also the model file's words.
inline constexpr const char *MODEL_TYPE_NAMES[] = {"heli", "plane", "multi"};
static_assert(std::size(MODEL_TYPE_NAMES) == MODELTYPE_MULTI + 1);

enum PPMInMode : u8 {
    PPM_IN_OFF = 0,
    PPM_IN_TRAIN1 = 1,
    PPM_IN_TRAIN2 = 2,
    PPM_IN_SOURCE = 3,
};

enum TxPower : u32 {
    TXPOWER_100uW = 0,
    TXPOWER_300uW,
    TXPOWER_1mW,
    TXPOWER_3mW,
    TXPOWER_10mW,
    TXPOWER_30mW,
    TXPOWER_100mW,
    TXPOWER_150mW = 7,
    TXPOWER_LAST = 8,
};

// By TxPower: the display names and the model file's words.
inline constexpr const char *RADIO_TX_POWER_VAL[TXPOWER_LAST] = {"100uW", "300uW", "1mW",   "3mW",
                                                                 "10mW",  "30mW",  "100mW", "150mW"};

enum SwashType : u32 {
    SWASH_TYPE_NONE = 0,
    SWASH_TYPE_120,
    SWASH_TYPE_120X,
    SWASH_TYPE_140,
    SWASH_TYPE_90 = 4,
};

enum TemplateType : u8 {
    MIXERTEMPLATE_NONE = 0,
    MIXERTEMPLATE_SIMPLE,
    MIXERTEMPLATE_EXPO_DR,
    MIXERTEMPLATE_COMPLEX,
    MIXERTEMPLATE_CYC1,
    MIXERTEMPLATE_CYC2,
    MIXERTEMPLATE_CYC3 = 6,
};

enum MixerMode : u32 {
    MIXER_ADVANCED = 1,
    MIXER_STANDARD = 2,
};

// Curve.type holds one in CURVE_TYPE_MASK, beside the CURVE_SMOOTH bit.
enum CurveType : u32 {
    CURVE_NONE = 0,
    CURVE_FIXED,
    CURVE_MIN_MAX,
    CURVE_ZERO_MAX,
    CURVE_GT_ZERO,
    CURVE_LT_ZERO,
    CURVE_ABSVAL,
    CURVE_EXPO,
    CURVE_DEADBAND,
    CURVE_3POINT,
    CURVE_5POINT,
    CURVE_7POINT,
    CURVE_9POINT,
    CURVE_11POINT,
    CURVE_13POINT = 14,
};

enum MuxType : u8 {
    MUX_REPLACE = 0,
    MUX_MULTIPLY,
    MUX_ADD,
    MUX_MAX,
    MUX_MIN,
    MUX_DELAY,
    MUX_BEEP,
    MUX_VOICE = 7,
};

enum TimerType : u32 {
    TIMER_STOPWATCH = 0,
    TIMER_STOPWATCH_PROP,
    TIMER_COUNTDOWN,
    TIMER_COUNTDOWN_PROP,
    TIMER_PERMANENT = 4,
    TIMER_LAST = 5,
};

// By TimerType: the model file's words, translated for display.
inline constexpr const char *TIMER_TYPE_NAMES[TIMER_LAST] = {"stopwatch", "stop-prop", "countdown", "cntdn-prop",
                                                             "permanent"};

inline constexpr u8 CH_REVERSE = 1;
inline constexpr u8 CH_FAILSAFE_EN = 2;

struct Curve {
    CurveType type;
    s8 points[MAX_POINTS];
};

struct Mixer {
    Curve curve;
    u8 src;  // a source number: SRC_INVERTED and the number
    u8 dest;
    u8 sw;
    s8 scalar;
    s8 offset;
    u8 flags;  // MUX_MASK: MuxType; MIXER_TRIM
};

struct Limit {
    u8 flags;
    u8 safetysw;
    s16 safetyval;
    u8 max;
    u8 min;
    u8 servoscale;
    u8 servoscale_neg;
    s8 failsafe;
    u8 speed;
    s16 subtrim;
    s16 displayscale;
    char displayformat[16];
};

struct Trim {
    u8 src;
    u8 pos;
    u8 neg;
    u8 step;
    u8 sw;
    s8 value[NUM_TRIM_ELEMS];
};

struct Timer {
    u8 src;
    u8 resetsrc;
    u16 timer;  // seconds
    u32 val;
    TimerType type;
};

struct elem {
    u8 blob[3];  // packed position and kind
    u8 src;
    u8 extra[3];
};

struct PageCfg2 {
    struct elem elem[NUM_ELEMS];
    u8 quickpage[NUM_QUICKPAGES];
};

struct datalog {
    u8 enable;  // switch source, 0 = none
    u8 rate;
    u8 source[NUM_DATALOG_BYTES];
};

struct CustomVoice {
    u16 music;
};

struct ButtonVoice {
    u16 on;
    u16 off;
    u16 music;
};

struct Voice {
    CustomVoice switches[14];
    CustomVoice telemetry[NUM_TELEM_ALARMS];
    CustomVoice timer[NUM_TIMERS];
    CustomVoice mixer[NUM_CHANNELS];
    ButtonVoice buttons[18];
    CustomVoice aux[4];
};

inline constexpr int ICON_PATH_SIZE = 24;  // the size of Model.icon
inline constexpr char ICON_DIR[] = "modelico/";  // where Model.icon points

struct Model {
    u32 fixed_id;
    ModelType type;
    Protocols protocol;
    s16 proto_opts[NUM_PROTO_OPTS];
    u8 num_channels;
    u8 num_ppmin;  // PPMIN_COUNT and PPMIN_MODE
    u16 ppmin_centerpw;
    u16 ppmin_deltapw;
    u8 train_sw;
    TxPower tx_power;
    SwashType swash_type;
    u8 swash_invert;  // SWASH_INV_... bits
    u8 swashmix[3];
    char name[24];
    char icon[ICON_PATH_SIZE];
    char virtname[NUM_VIRT_CHANNELS][10];
    u8 templates[NUM_CHANNELS];
    u8 safety[NUM_SOURCES];
    u8 telem_alarm[NUM_TELEM_ALARMS];
    s32 telem_alarm_val[NUM_TELEM_ALARMS];
    u8 telem_alarm_th[NUM_TELEM_ALARMS];
    u8 telem_flags;
    MixerMode mixer_mode;
    s8 ppm_map[MAX_PPM_IN_CHANNELS];
    u32 permanent_timer;
    struct Trim trims[NUM_TRIMS];
    struct Mixer mixers[NUM_MIXERS];
    struct Limit limits[NUM_OUT_CHANNELS];
    struct Timer timer[NUM_TIMERS];
    struct PageCfg2 pagecfg2;
    struct datalog datalog;
    struct Voice voice;
};

// The CRC of a saved model depends on this layout.
static_assert(sizeof(Curve) == 20);
static_assert(sizeof(Mixer) == 28);
static_assert(sizeof(Limit) == 30);
static_assert(sizeof(Trim) == 11);
static_assert(sizeof(Timer) == 12);

extern struct Model Model;

// ---- The packed fields ------------------------------------------------------

// Source numbers: 0 none, then the inputs, the output channels, the virtual
// channels and the PPM inputs.
inline constexpr unsigned FIRST_CHANNEL_SRC = NUM_INPUTS + 1;                     // 21
inline constexpr unsigned FIRST_VIRT_SRC = FIRST_CHANNEL_SRC + NUM_OUT_CHANNELS;  // 37
inline constexpr unsigned FIRST_PPM_SRC = FIRST_VIRT_SRC + NUM_VIRT_CHANNELS;     // 47
inline constexpr unsigned LAST_CHANNEL_SRC = FIRST_PPM_SRC - 1;                   // 46
inline constexpr unsigned LAST_SRC = NUM_SOURCES - 1;                             // 54
static_assert(LAST_SRC == FIRST_PPM_SRC + MAX_PPM_IN_CHANNELS - 1);

// A source number byte (Mixer.src and .sw, Trim.src and .sw, Limit.safetysw,
// train_sw, ...): the number in the low seven bits, the top bit negates it.
inline constexpr u8 SRC_INVERTED = 0x80;
inline constexpr u8 SRC_MASK = 0x7f;
constexpr unsigned SRC_NUM(unsigned src) { return src & SRC_MASK; }
constexpr bool SRC_IS_INVERTED(unsigned src) { return (src & SRC_INVERTED) != 0; }

// Mixer.flags: the combine type in the low four bits, and whether the
// source's trim is added.
inline constexpr u8 MUX_MASK = 0x0f;
inline constexpr u8 MIXER_TRIM = 0x10;
constexpr unsigned MIXER_MUX(const struct Mixer &m) { return m.flags & MUX_MASK; }
constexpr void MIXER_SET_MUX(struct Mixer &m, unsigned mux)
{
    m.flags = static_cast<u8>((m.flags & ~MUX_MASK) | (mux & MUX_MASK));
}

// Curve.type: the CurveType in the low seven bits, the top one smooths.
inline constexpr u32 CURVE_TYPE_MASK = 0x7f;
inline constexpr u32 CURVE_SMOOTH = 0x80;
constexpr unsigned CURVE_TYPE(const struct Curve *curve) { return curve->type & CURVE_TYPE_MASK; }
constexpr bool CURVE_SMOOTHING(const struct Curve *curve) { return (curve->type & CURVE_SMOOTH) != 0; }

// Model.num_ppmin: the PPM input channel count in the low six bits, the
// PPMInMode in the top two.
inline constexpr u8 PPMIN_COUNT_MASK = 0x3f;
inline constexpr int PPMIN_MODE_SHIFT = 6;
constexpr unsigned PPMIN_COUNT(u8 num_ppmin) { return num_ppmin & PPMIN_COUNT_MASK; }
constexpr PPMInMode PPMIN_MODE(u8 num_ppmin) { return static_cast<PPMInMode>(num_ppmin >> PPMIN_MODE_SHIFT); }
constexpr u8 PPMIN_PACK(unsigned mode, unsigned count)
{
    return static_cast<u8>(mode << PPMIN_MODE_SHIFT | (count & PPMIN_COUNT_MASK));
}

// Model.swash_invert
inline constexpr u8 SWASH_INV_ELEVATOR = 1;
inline constexpr u8 SWASH_INV_AILERON = 2;
inline constexpr u8 SWASH_INV_COLLECTIVE = 4;

// Model.telem_flags: one bit per telemetry alarm.
constexpr u8 TELEM_ALARM_FLAG(unsigned alarm) { return static_cast<u8>(1u << alarm); }

// datalog.source: one bit per log item, item i at bit i % 8 of byte i / 8.
// DATALOG_BIT reads a copy of it (a data log's header).
constexpr bool DATALOG_BIT(const u8 *source, unsigned item)
{
    return (source[item / 8] >> (item % 8)) & 1;
}
constexpr bool DATALOG_IS_LOGGED(const struct datalog &log, unsigned item)
{
    return DATALOG_BIT(log.source, item);
}
constexpr void DATALOG_SET_LOGGED(struct datalog &log, unsigned item, bool on)
{
    const u8 bit = static_cast<u8>(1u << (item % 8));
    log.source[item / 8] = static_cast<u8>(on ? log.source[item / 8] | bit : log.source[item / 8] & ~bit);
}
