// The mixer pass: sources through the model's mixers and curves into the
// output and virtual channels, then the channel limits.
#pragma once

#include "common.h"
#include "config/model_record.h"

enum LimitMask : unsigned {
    APPLY_REVERSE = 1,
    APPLY_LIMITS = 2,
    APPLY_SAFETY = 4,
    APPLY_SUBTRIM = 8,
    APPLY_SCALAR = 16,
    APPLY_SPEED = 128,
    APPLY_ALL = 255,
};

inline constexpr u8 MUX_LAST = 8;
inline constexpr int SWASH_TYPE_LAST = 5;

// The value of every source, indexed by source number.
extern volatile s32 raw[NUM_SOURCES];
// Output channel values, +-10000 for +-100 %, up to the travel limits.
extern volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_Init();
// MIXER_Init, and no sound queued, no trims of a pass kept.
void MIXER_Reset();
void MIXER_CalcChannels();
void MIXER_UpdateRawInputs();
void MIXER_EvalMixers(volatile s32 *raw);
void MIXER_ApplyMixer(struct Mixer *mixer, volatile s32 *raw, s32 *orig_value);
s32 MIXER_CreateCyclicOutput(volatile s32 *raw, unsigned cycnum);
s32 MIXER_GetChannel(unsigned channel, enum LimitMask flags);
s32 MIXER_ApplyLimits(unsigned channel, struct Limit *limit, volatile s32 *raw, volatile s32 *previous,
                      enum LimitMask flags);
int MIXER_GetSourceVal(int idx, u32 opts);
int MIXER_SourceAsBoolean(unsigned src);
volatile s32 *MIXER_GetInputs();
int MIXER_GetCachedInputs(s32 *cache, unsigned threshold);
struct Mixer *MIXER_GetAllMixers();
struct Trim *MIXER_GetAllTrims();
int MIXER_GetMixers(int ch, struct Mixer *mixers, int count);
int MIXER_SetMixers(struct Mixer *mixers, int count);
void MIXER_InitMixer(struct Mixer *mixer, unsigned ch);
struct Limit *MIXER_GetLimit(int ch);
void MIXER_SetLimit(int ch, struct Limit *limit);
void MIXER_SetDefaultLimit(struct Limit *limit);
enum TemplateType MIXER_GetTemplate(int ch);
void MIXER_SetTemplate(int ch, enum TemplateType value);
const char *MIXER_TemplateName(enum TemplateType t);
const char *MIXER_SwashType(enum SwashType t);
s16 MIXER_GetChannelDisplayScale(unsigned channel);
char *MIXER_GetChannelDisplayFormat(unsigned channel);
// Whether a channel's display format is safe to fill with its value: at
// most one int conversion (d, u, x, X, c) no wider than 99, no "%s", "%n"
// or "l". Conversions the formatter prints nothing for, flags it does not
// know and a text without any conversion are harmless.
bool MIXER_DisplayFormatIsSafe(const char *fmt);
// Whether MIXER_SetMixers keeps a mixer of `model` when it compacts the
// list: its channel's template is neither None nor a cyclic one (the swash
// mixer makes those outputs).
bool MIXER_KeptByCompaction(const struct Model *model, const struct Mixer *mixer);
// Plays, in the main flow, the sounds that mixers asked for in the tick.
void MIXER_PlayQueuedSounds();
