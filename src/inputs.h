// Sources: the numbering and names of every readable value, the buttons'
// names and the stick-mode mapping.
#pragma once

#include "common.h"

enum {
    INP_NONE = 0,
    INP_AILERON,
    INP_ELEVATOR,
    INP_THROTTLE,
    INP_RUDDER,
    INP_AUX4,
    INP_AUX5,
    INP_RUD_DR0,
    INP_RUD_DR1,
    INP_ELE_DR0,
    INP_ELE_DR1,
    INP_AIL_DR0,
    INP_AIL_DR1,
    INP_GEAR0,
    INP_GEAR1,
    INP_MIX0,
    INP_MIX1,
    INP_MIX2,
    INP_FMOD0,
    INP_FMOD1,
    INP_FMOD2,
    INP_LAST,
};

// Every name function writes at most this many bytes, terminator included.
inline constexpr int SOURCE_NAME_SIZE = 24;

// Physical sticks 1...4.
extern const char *const tx_stick_names[NUM_STICKS];

const char *INPUT_SourceName(char *str, unsigned src);
const char *INPUT_SourceNameReal(char *str, unsigned src);
const char *INPUT_SourceNameAbbrevSwitch(char *str, unsigned src);
const char *INPUT_SourceNameAbbrevSwitchReal(char *str, unsigned src);
const char *INPUT_ButtonName(unsigned button);
// -1, 0 and sw itself for a source that is no switch position (an inverted
// one included).
int INPUT_SwitchPos(unsigned src);
int INPUT_NumSwitchPos(unsigned src);
int INPUT_GetFirstSwitch(int sw);
int INPUT_SelectSource(int src, int dir, u8 *changed);
int INPUT_SelectAbbrevSource(int src, int dir);
int INPUT_GetAbbrevSource(int origval, int newval, int dir);
int INPUT_SelectInput(int src, int new_source, u8 *changed);
// Names that stand for a switch position when read from files.
const char *INPUT_MapSourceName(unsigned idx, unsigned *val);
// Watches the inputs once per main-loop pass.
void INPUT_CheckChanges();
// Forgets what the input watch has seen (between tests).
void INPUT_ResetWatch();
// Logical input -> physical stick under the stick mode (its own inverse).
unsigned MIXER_MapChannel(unsigned channel);
