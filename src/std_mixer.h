// Standard mixer mode: a fixed helicopter-style layout over the mixers.
#pragma once

#include "common.h"
#include "config/model_record.h"  // MixerMode

// The functions that have a switch of their own; indexes of
// MappedSimpleChannels.switches.
enum FunctionSwitch : u8 {
    SWITCHFUNC_FLYMODE = 0,
    SWITCHFUNC_HOLD,
    SWITCHFUNC_GYROSENSE,
    SWITCHFUNC_DREXP_AIL,
    SWITCHFUNC_DREXP_ELE,
    SWITCHFUNC_DREXP_RUD,
    SWITCHFUNC_LAST,  // 6
};

// Which channel (0...25, as Mixer.dest) carries which function.
struct MappedSimpleChannels {
    u8 aile;  // dual rate/expo of the aileron: virtual channel 1
    u8 elev;  // dual rate/expo of the elevator: virtual channel 2
    u8 throttle;
    u8 rudd;
    u8 pitch;  // collective: virtual channel 3
    u8 gear;   // gyro gain
    u8 aux2;   // gyro gain
    u8 actual_aile;  // the output channels of the swash for the protocol
    u8 actual_elev;
    u8 switches[SWITCHFUNC_LAST];  // source numbers, one per function
};

extern struct MappedSimpleChannels mapped_std_channels;

// Sets up the layout after a model or template is read (standard mode only).
void STDMIXER_Preset();
// Reads the function switches back from the mixers.
void STDMIXER_InitSwitches();
// Rewrites every function's mixers for the assigned switches.
void STDMIXER_SaveSwitches();
// Rewrites the mixers of channel `dest` for the switch of `switch_type`: one
// mixer per position, the first unconditional. `thold_sw`: position 0 of the
// hold switch, or 0 for none. The pitch channel (and any channel given a
// hold switch) keeps its throttle-hold mixer last, active while the hold
// switch is away from position 0; with no hold switch that mixer keeps the
// switch it has.
void save_switch(int dest, FunctionSwitch switch_type, int thold_sw);
// Whether the current mixers fit the layout (nonzero) or not (0).
unsigned STDMIXER_ValidateTraditionModel();
// Moves throttle, swash outputs, safety switch and timers to the channels
// of the current protocol's channel order.
void STDMIXER_SetChannelOrderByProtocol();
// The layout as at power-on (between tests).
void STDMIXER_Reset();

// "Advanced" for MIXER_ADVANCED, "Standard" for any other mode (translated);
// also the keyword of the model file.
const char *STDMIXER_ModeName(int mode);
