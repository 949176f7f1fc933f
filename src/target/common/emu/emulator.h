// The emulated transmitter as a front end sees it: everything the window,
// the script runner and the tests may do to the hardware, and read back.
// None of them writes the emulated controls' fields or reads firmware
// globals; a rule about the controls lives here, once.
//
// The firmware's side of the hardware is src/target.h; this is the other
// side, the one a user's hands and eyes are on.
#pragma once

#include "target/common/platform_only.h"

#include "common.h"
#include "target.h"

// ---- Power-on state ------------------------------------------------------------

// The emulated hardware and every firmware module as at power-on, the
// window not yet open: no button held, controls at 0, supply 9000 mV,
// clock and bus idle. Between tests; the face stays installed.
void EMU_Reset();
// The window was created (LCD_Init): the controls zero-filled, the start
// positions of the sticks due at the firmware's first watchdog reset.
void EMU_WindowCreated();

// ---- Controls -------------------------------------------------------------------

// Button `button` (BUT_TRIM_LV_NEG ... BUT_EXIT) down or up. A press let go
// before the firmware scanned the buttons still reads as pressed at the
// next scan, so no tap is lost.
void EMU_SetButton(unsigned button, bool down);
// The whole set at once, bit n-1 for button n (0: every button up).
void EMU_SetButtons(u32 buttons);
u32 EMU_Buttons();

// The physical sticks and knobs: the first six in the order the hardware
// reads them (inputs 1...6, the sticks named as in mode 1), then the four
// knobs no input reads.
enum EmuStick : u8 {
    EMU_RIGHT_H = 0,
    EMU_LEFT_V,
    EMU_RIGHT_V,
    EMU_LEFT_H,
    EMU_AUX4,
    EMU_AUX5,
    EMU_AUX2,
    EMU_AUX3,
    EMU_AUX6,
    EMU_AUX7,
    EMU_STICK_COUNT,
};
// Each holds a value of -10000...10000 (+-100 %), anything between. Keys
// move them by key positions 0...10, 2000 apart: 0 is -100 %, 5 the centre,
// 10 +100 %.
inline constexpr s32 EMU_STICK_LIMIT = 10000;
inline constexpr s32 EMU_STICK_STEP = 2000;
inline constexpr int EMU_STICK_MAX = 10;
inline constexpr int EMU_STICK_CENTRE = 5;
// Sets the value, held to -10000...10000.
void EMU_SetStickValue(EmuStick stick, s32 value);
s32 EMU_StickValue(EmuStick stick);
// Sets the value of key position 0...10 (held to that range).
void EMU_SetStick(EmuStick stick, int position);
// The key position nearest to the value (a value halfway between two takes
// the upper one).
int EMU_Stick(EmuStick stick);
// `steps` key positions on from the nearest one, held to 0...10: what a
// key press does.
void EMU_StepStick(EmuStick stick, int steps);
// The nearest position of -100...100 percent.
int EMU_StickPosition(int percent);
// The physical stick that logical input 1...4 (INP_AILERON ... INP_RUDDER)
// is on under the current stick mode; AUX4 and AUX5 (5, 6) are their own
// knobs. EMU_STICK_COUNT for any other input.
EmuStick EMU_StickOfInput(int input);
// True for the axes that a real transmitter's springs bring back to the
// centre: every stick axis but the throttle of the current stick mode.
// Knobs stay where they are put.
bool EMU_StickSelfCentres(EmuStick stick);

// A stick or knob by the name scripts and files give it: 0...5 are the
// logical inputs AIL, ELE, THR, RUD, AUX4, AUX5 (placed by the stick mode),
// 6...9 the physical sticks RIGHT_H, LEFT_V, RIGHT_V, LEFT_H.
inline constexpr int EMU_CONTROL_COUNT = 10;
inline constexpr char EMU_CONTROL_NAMES[] = "AIL, ELE, THR, RUD, AUX4, AUX5, RIGHT_H, LEFT_V, RIGHT_V, LEFT_H";
// The control of `name` (any case), or -1.
int EMU_ControlByName(const char *name);
const char *EMU_ControlName(int control);
// The stick or knob the control moves under the current stick mode.
EmuStick EMU_ControlStick(int control);

// The two gimbals as the window draws them, each a square pad.
enum EmuPad : u8 { EMU_PAD_LEFT = 0, EMU_PAD_RIGHT, EMU_PAD_COUNT };
// The pad's horizontal and vertical stick.
EmuStick EMU_PadStick(EmuPad pad, bool vertical);
// The value of a point `offset` pixels from the pad's first edge (left,
// or top for `vertical`) of a pad `length` pixels wide: -10000 at the
// left and at the bottom, +10000 at the right and at the top, held there
// outside the pad.
s32 EMU_PadValue(int offset, int length, bool vertical);
// The mouse holds the pad at (x, y), pixels from its top left corner.
void EMU_DragPad(EmuPad pad, int x, int y, int length);
// The mouse lets go: the self-centring axes go back to the centre, the
// throttle stays where it is.
void EMU_ReleasePad(EmuPad pad);

enum EmuSwitch : u8 {
    EMU_SW_RUD_DR = 0,
    EMU_SW_ELE_DR,
    EMU_SW_AIL_DR,
    EMU_SW_GEAR,
    EMU_SW_MIX,
    EMU_SW_FMOD,
    EMU_SW_HOLD,  // no input reads HOLD and TRN
    EMU_SW_TRN,
    EMU_SWITCH_COUNT,
};
// Switches count 0...5 and read as the counter modulo their positions
// (2 or 3), so stepping through 0...5 visits each position in turn.
inline constexpr int EMU_SWITCH_STEPS = 6;
// The positions a switch reads as: 2, or 3 for MIX and FMODE (HOLD and TRN,
// which no input reads, count as two).
int EMU_SwitchPositions(EmuSwitch sw);
// The position the switch is in: the counter modulo its positions.
int EMU_SwitchPosition(EmuSwitch sw);
// Sets the counter, held to 0...5. AIL DR also moves the DR lever.
void EMU_SetSwitch(EmuSwitch sw, int counter);
int EMU_Switch(EmuSwitch sw);
// The next counter, cyclically (what a key press does).
void EMU_StepSwitch(EmuSwitch sw);

// The power switch. Turned off, the firmware saves and ends at its next pass.
void EMU_SetPowerSwitch(bool on);
bool EMU_PowerSwitchOn();
// The supply voltage PWR_ReadVoltage reports (mV); 9000 until set.
inline constexpr unsigned EMU_START_SUPPLY_MV = 9000;
void EMU_SetVoltage(unsigned mv);
// Mouse over the LCD area (window pixels, 256x128); mapped through the
// touch calibration.
void EMU_SetMouse(int down, int x, int y);

// The speaker: muted, the buzzer plays silence and no voice clip starts;
// what the firmware asks for is still recorded. Off after the reset.
void EMU_SetSoundMuted(bool muted);
bool EMU_SoundMuted();

// ---- Telemetry ----------------------------------------------------------------

// Value `id` of the telemetry store as a receiver would report it, in the
// store's units, marked updated.
// False, with nothing changed, for an id the current family does not have.
bool EMU_InjectTelemetry(int id, s32 value);

// ---- What the transmitter shows and sends ---------------------------------------

// The value the firmware reads from input 1...20 (0 for any other).
s32 EMU_Input(int input);
// Output channel 0...NUM_OUT_CHANNELS-1 (0 for any other), +-10000 for +-100 %.
s32 EMU_Channel(int channel);
// The value of source 0...NUM_SOURCES-1 as the last mixer pass left it.
s32 EMU_Source(int source);
// True when the LCD pixel (x, y) is set.
bool EMU_LcdPixel(unsigned x, unsigned y);
// The LCD as 128 x 64 RGB triples, row-major: pixel (x, y) at
// (y * 128 + x) * 3, each byte LCD_PIXEL_SET (black) or LCD_PIXEL_CLEAR (grey).
const u8 *EMU_LcdImage();
inline constexpr u8 LCD_PIXEL_SET = 0;
inline constexpr u8 LCD_PIXEL_CLEAR = 170;
// True when the LCD was drawn on since it was last shown, which it now is.
bool EMU_TakeLcdChanged();
// False while the firmware bars storage writes (the emulator still writes).
bool EMU_FlashWritesEnabled();

// ---- Clock --------------------------------------------------------------------

// Emulated milliseconds since start. The headless face runs the clock with
// HEADLESS_Advance; the window's runs in real time.
u32 EMU_Now();
// The tick has flagged the main flow's 100 ms work and it has not run yet.
bool EMU_SlowWorkDue();
// Any work flagged by the tick (5 ms or 100 ms) that the main flow has not
// taken yet.
bool EMU_WorkDue();

// ---- Voice player ----------------------------------------------------------------

// A clip the firmware asked the voice player for: when, which, how loud
// (the player's volume factor, 32786 for full).
struct EmuVoiceClip {
    u32 ms;
    u16 clip;
    u32 factor;
    bool operator==(const EmuVoiceClip &) const = default;
};
inline constexpr int EMU_VOICE_CLIPS_KEPT = 64;
// The clips asked for since the reset. The headless face only records them;
// the window's plays them too.
int EMU_VoiceClipCount();
// The i-th of them, from 0; the first EMU_VOICE_CLIPS_KEPT are kept ({} for
// any other).
EmuVoiceClip EMU_VoiceClip(int i);
