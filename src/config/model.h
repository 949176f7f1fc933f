// The current model: the one record that a model file is read into and
// written from. Change detection takes a CRC over its bytes, so the record is
// cleared to zero bytes (padding included) before defaults are set.
#pragma once

#include "common.h"
#include "protocol/protocols.h"

enum ModelType : u32 {
    MODELTYPE_HELI = 0,
    MODELTYPE_PLANE = 1,
    MODELTYPE_MULTI = 2,
};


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

// Low seven bits: the curve type; bit 0x80: smoothed.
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

inline constexpr u8 CH_REVERSE = 1;
inline constexpr u8 CH_FAILSAFE_EN = 2;

struct Curve {
    CurveType type;
    s8 points[MAX_POINTS];
};

struct Mixer {
    Curve curve;
    u8 src;  // bit 0x80: inverted
    u8 dest;
    u8 sw;
    s8 scalar;
    s8 offset;
    u8 flags;  // low four bits MuxType, 0x10 trim applies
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

struct Model {
    u32 fixed_id;
    ModelType type;
    Protocols protocol;
    s16 proto_opts[NUM_PROTO_OPTS];
    u8 num_channels;
    u8 num_ppmin;  // low six bits count, top two bits PPMInMode
    u16 ppmin_centerpw;
    u16 ppmin_deltapw;
    u8 train_sw;
    TxPower tx_power;
    SwashType swash_type;
    u8 swash_invert;  // 1 elevator, 2 aileron, 4 collective
    u8 swashmix[3];
    char name[24];
    char icon[24];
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

// Sets the record to the defaults a model file is read over. With `full`
// everything is cleared first; without, only what a template replaces.
void clear_model(u8 full);
// Cleared record, nothing loaded or saved yet.
void CONFIG_ResetModelState();

// ---- The current model and its slot -----------------------------------------

inline constexpr int MAX_MODEL_SLOTS = 255;

// Makes slot `model_num` the current model (0: "models/default.ini"). A
// missing or damaged file leaves defaults plus what could be read. Always 1.
u8 CONFIG_ReadModel(u8 model_num);
// 1 when the record differs from what was last loaded or saved.
u8 CONFIG_IsModelChanged();
// Saves the current model to its slot if it changed. 0 when the write
// failed: the model still counts as changed and the next save tries again.
u8 CONFIG_SaveModelIfNeeded();
// The default model in place of the current one, keeping the slot; written
// to that slot at the next save point.
void CONFIG_ResetModel();
u8 CONFIG_GetCurrentModel();
// Saves the current model if needed, then loads slot `slot` with the radio
// stopped around it and the mixer started again. 0, with nothing changed,
// when the save failed.
u8 CONFIG_SwitchModel(u8 slot);
// Writes the current model to slot `slot` and makes that slot current. 0,
// with the current model and slot untouched, when the write failed.
u8 CONFIG_CopyModel(u8 slot);
// Slots 1, 2, ... whose files exist without a gap (at most MAX_MODEL_SLOTS).
int CONFIG_ModelSlotCount();

// Applies "template/" + `filename` over the mixers, channel templates, trims
// and swash of the current model. 1 on success; 0, with the model as it was,
// when the file is missing or has a bad line.
u8 CONFIG_ReadTemplate(const char *filename);
// The template of standard mixer mode, applied with all mixers and limits
// cleared first (only when the file is there; as it was on failure).
inline constexpr char STANDARD_TEMPLATE[] = "heli_std.ini";
u8 CONFIG_ReadStandardTemplate();
// The same for the `template_num`-th (from 1) ".ini" file of "template".
u8 CONFIG_ReadTemplateByIndex(u8 template_num);
// Replaces the main-page layout and quick pages by those of `filename` (a
// path: a layout or a model file). 0 when it could not be read.
u8 CONFIG_ReadLayout(const char *filename);

inline constexpr int ICON_PATH_SIZE = 24;  // the size of Model.icon
inline constexpr char ICON_DIR[] = "modelico/";
// By ModelType; also the model file's words.
inline constexpr const char *MODEL_TYPE_NAMES[] = {"heli", "plane", "multi"};
// The default icon of a model type.
const char *CONFIG_GetIcon(enum ModelType type);
// The model's own icon if its file exists, "media/noicon.bmp" if it does not,
// the type's default icon when the model has none.
const char *CONFIG_GetCurrentIcon();
// `name` (ICON_PATH_SIZE bytes) = "modelico/" + `value`, cut to fit, the
// rest of the field zeroed.
void CONFIG_ParseIconName(char *name, const char *value);
// "heli", "plane", "multi"; anything else is reported and reads as heli.
enum ModelType CONFIG_ParseModelType(const char *value);
