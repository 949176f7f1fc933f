/*
 * Turns button events into changes of the trim values in Model.trims, and reads those values back
 * scaled for use as offsets. MIXER_RegisterTrimButtons installs MIXER_UpdateTrim as the one button
 * callback; it goes through the trims and either steps a value with a beep or sets it like a
 * switch with a voice clip. Reading and writing both choose the element through active_index, so a
 * move lands on the value that applies at the current switch position. The button mask is computed
 * at registration, so it has to be registered again after a trim's buttons change.
 */
#include "trims.h"

#include <algorithm>
#include <cstdlib>

#include "buttons.h"
#include "config/tx.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "target.h"

namespace {

constexpr int TRIM_MAX = 100;       // trim units either side of centre
constexpr u8 MAX_TENTHS_STEP = 9;   // steps 1...9: a unit is step tenths of a percent
constexpr u8 FIRST_LARGE_STEP = 100;
constexpr u8 MAX_PLAIN_STEP = 190;  // largest step that is no switch mode
constexpr int LARGE_STEP_OFFSET = 90;
constexpr int SHORT_BASE = 1;
constexpr int LONG_BASE = 9;        // units per held-button repeat

constexpr s8 SWITCH_ON = 100;
constexpr s8 SWITCH_OFF = -100;
constexpr s8 SWITCH_CENTRE = 0;

constexpr unsigned BEEP_MS = 100;
constexpr u32 BEEP_GAP_MS = 150;
constexpr unsigned CENTRE_FREQ = 3951;
constexpr unsigned AWAY_FREQ = 1300;
constexpr unsigned TOWARDS_FREQ = 1000;
constexpr unsigned DISTANCE_BASE_FREQ = 1000;
constexpr unsigned DISTANCE_FREQ_PER_UNIT = 10;
constexpr int DISTANCE_BEEP_MOVE = 9;  // moves this large beep their distance from centre
constexpr unsigned VOLUME_SCALE = 10;

struct TrimState {
    // The button code is given the address of this member, so it is unregistered before it is
    // registered again or cleared.
    buttonAction_t button_action;
    u32 last_trim_music_time;
    // Handed out for a trim number out of range, so callers always get a byte.
    s8 spare;
};
TrimState state;

bool is_switch_mode(u8 step)
{
    return step >= TRIM_ONOFF && step <= TRIM_3POS;
}

// A file may hold any step: those above the switch modes move like the
// largest plain step.
u8 plain_step(u8 step)
{
    return step > TRIM_3POS ? MAX_PLAIN_STEP : step;
}

// A stored button number outside 1...18 stands for no button.
u32 button_bit(u8 button)
{
    return button < BUT_LAST ? BUTTON_Bit(button) : 0;
}

unsigned mapped_src(const Trim &trim)
{
    return trim.src <= NUM_STICKS ? MIXER_MapChannel(trim.src) : trim.src;
}

// The trim that applies to `src`, or -1. Unused trims have source 0.
int first_trim_of(unsigned src)
{
    if (src == 0)
        return -1;
    // The lowest index wins when several trims share a source.
    for (int i = 0; i < NUM_TRIMS; i++) {
        if (mapped_src(Model.trims[i]) == src)
            return i;
    }
    return -1;
}

// The switch test on the sources as the last pass left them.
bool source_on(unsigned src)
{
    unsigned s = src & SRC_MASK;
    if (s == 0 || s >= static_cast<unsigned>(NUM_SOURCES))
        return false;
    // A source at exactly 0 is off, inverted or not.
    s32 value = raw[s];
    return (src & SRC_INVERTED) ? value < 0 : value > 0;
}

// How many values `sw` selects: the positions from `sw` to the end of its
// switch (a source that is no switch position is a switch of one).
unsigned selectable_positions(unsigned sw)
{
    // With three positions and `sw` at position 1, 3 - 1 = 2 values can be selected. The upper
    // bound keeps the index inside Trim::value.
    int pos = INPUT_SwitchPos(sw);
    if (pos < 0)
        return 1;
    return static_cast<unsigned>(std::clamp(INPUT_NumSwitchPos(sw) - pos, 1, NUM_TRIM_ELEMS));
}

// The first position that is on gives the index; no switch, or no position on, gives 0. The
// inversion flag is taken off before `j` is added and put back for each test, so the addition
// changes only the source number.
unsigned active_index(const Trim &trim)
{
    unsigned base = trim.sw & SRC_MASK;
    if (base == 0)
        return 0;
    unsigned count = selectable_positions(base);
    for (unsigned j = 0; j < count; j++) {
        if (source_on((base + j) | (trim.sw & SRC_INVERTED)))
            return j;
    }
    return 0;
}

// Trim units for one event. Steps up to 10 move by the base alone, 1 for a press and 9 for a
// repeat. Step 25 moves 25 * 1 / 10 = 2 or 25 * 9 / 10 = 22. From 100 on the base no longer
// counts: 100 moves 10 and 190 moves 100, the whole way from centre to limit.
int move_size(u8 step, int base)
{
    if (step >= FIRST_LARGE_STEP)
        return step - LARGE_STEP_OFFSET;
    if (step > 10)
        return step * base / 10;
    return base;
}

void beep(unsigned freq)
{
    SOUND_SetFrequency(freq, Transmitter.volume * VOLUME_SCALE);
    SOUND_StartWithoutVibrating(BEEP_MS, nullptr);
}

// Reaching the centre beeps even within the gap and does not restart it. After a large move to 50
// the frequency is 50 * 10 + 1000 = 1500; small moves only tell away from centre and towards it
// apart.
void beep_for_move(int value, int move)
{
    if (value == 0) {
        beep(CENTRE_FREQ);
        return;
    }
    u32 now = CLOCK_getms();
    // The unsigned difference stays right when the millisecond clock wraps.
    if (now - state.last_trim_music_time <= BEEP_GAP_MS)
        return;
    state.last_trim_music_time = now;
    if (std::abs(move) >= DISTANCE_BEEP_MOVE)
        beep(static_cast<unsigned>(std::abs(value)) * DISTANCE_FREQ_PER_UNIT + DISTANCE_BASE_FREQ);
    else
        beep((move > 0) == (value > 0) ? AWAY_FREQ : TOWARDS_FREQ);
}

// The sum is made in int, since it can exceed s8 before it is limited. From 5 a move of -9 stops
// at 0 instead of -4, and from 95 a move of 9 stops at 100. Starting at 0, either direction is
// open.
void move_trim(unsigned i, int move, bool long_press)
{
    s8 *value = MIXER_GetTrim(i);
    int v = *value;
    int t = v + move;
    bool end = true;
    if ((v > 0 && t <= 0) || (v < 0 && t >= 0))
        t = 0;  // never across the centre in one move
    else if (t > TRIM_MAX)
        t = TRIM_MAX;
    else if (t < -TRIM_MAX)
        t = -TRIM_MAX;
    else
        end = false;
    *value = static_cast<s8>(t);
    // Landing on the centre counts as a stop, landing exactly on a limit does not: there the next
    // repeat is the one that is cut back.
    if (end && long_press)
        BUTTON_InterruptLongPress();
    beep_for_move(t, move);
}

void _trim_music_play(unsigned trim_idx, bool is_neg, bool on_state)
{
    const Trim &trim = Model.trims[trim_idx];
    u8 button = is_neg ? trim.neg : trim.pos;
    // Tested before `button - 1` is used as an index, so that a trim without a button does not
    // reach the voice table.
    if (!button_bit(button))
        return;
    const ButtonVoice &voice = Model.voice.buttons[button - 1];
    u16 clip = on_state ? voice.on : voice.off;
    if (clip)
        MUSIC_Play(clip);
}

// Long presses carry neither flag and change nothing. On/off takes its state from the button used,
// while toggle ignores which one it was. Momentary is on while either button is held, and
// three-position returns to centre on release.
void _trim_as_switch(unsigned flags, unsigned i, bool is_neg)
{
    s8 *value = MIXER_GetTrim(i);
    bool press = flags & BUTTON_PRESS;
    bool release = flags & BUTTON_RELEASE;
    switch (Model.trims[i].step) {
    case TRIM_ONOFF:
        if (!press)
            return;
        *value = is_neg ? SWITCH_OFF : SWITCH_ON;
        // Each button plays its own "on" clip here, also the one that sets the trim to off.
        _trim_music_play(i, is_neg, true);
        break;
    case TRIM_TOGGLE:
        // Anything but off turns off, so a trim still at 0 goes to -100 on its first press.
        if (!press)
            return;
        *value = *value == SWITCH_OFF ? SWITCH_ON : SWITCH_OFF;
        _trim_music_play(i, is_neg, *value != SWITCH_OFF);
        break;
    case TRIM_MOMENTARY:
        if (!press && !release)
            return;
        *value = press ? SWITCH_ON : SWITCH_OFF;
        _trim_music_play(i, is_neg, press);
        break;
    case TRIM_3POS:
        if (!press && !release)
            return;
        *value = !press ? SWITCH_CENTRE : is_neg ? SWITCH_OFF : SWITCH_ON;
        _trim_music_play(i, is_neg, press);
        break;
    default: break;
    }
}

}  // namespace

// The pointer leads into the model, to the value for the switch position at the time of the call.
// Fetch it again for each use, as the position may have changed.
s8 *MIXER_GetTrim(unsigned i)
{
    if (i >= static_cast<unsigned>(NUM_TRIMS)) {
        // Cleared on each call, so a value written through an earlier pointer is not read back.
        state.spare = 0;
        return &state.spare;
    }
    Trim &trim = Model.trims[i];
    return &trim.value[active_index(trim)];
}

// In hundredths of a percent. A value of 40 gives 40 * 5 * 10 = 2000 at step 5 and 40 * 100 = 4000
// from step 10 on; step 0 gives 0.
s32 MIXER_GetTrimValue(int i)
{
    if (i < 0 || i >= NUM_TRIMS)
        return 0;
    const Trim &trim = Model.trims[i];
    const s32 value = trim.value[active_index(trim)];
    return trim.step <= MAX_TENTHS_STEP ? value * trim.step * 10 : value * 100;
}

s32 get_trim(unsigned src)
{
    int i = first_trim_of(src);
    return i < 0 ? 0 : MIXER_GetTrimValue(i);
}

unsigned MIXER_SourceHasTrim(unsigned src)
{
    return first_trim_of(src) >= 0;
}

void MIXER_RegisterTrimButtons()
{
    BUTTON_UnregisterCallback(&state.button_action);
    u32 buttons = 0;
    for (const Trim &trim : Model.trims)
        buttons |= button_bit(trim.pos) | button_bit(trim.neg);
    BUTTON_RegisterCallback(&state.button_action, buttons, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS,
                            MIXER_UpdateTrim, nullptr);
}

// One button may serve several trims, and each of them is handled. If an event holds both buttons
// of a trim, the negative one wins.
unsigned MIXER_UpdateTrim(u32 buttons, unsigned flags, void * /*data*/)
{
    bool long_press = flags & BUTTON_LONGPRESS;
    int base = long_press ? LONG_BASE : SHORT_BASE;
    for (unsigned i = 0; i < static_cast<unsigned>(NUM_TRIMS); i++) {
        const Trim &trim = Model.trims[i];
        bool down;
        if (buttons & button_bit(trim.neg))
            down = true;
        else if (buttons & button_bit(trim.pos))
            down = false;
        else
            continue;
        if (is_switch_mode(trim.step)) {
            _trim_as_switch(flags, i, down);
            continue;
        }
        // The press has already moved the trim; only the switch modes act on a release.
        if (flags & BUTTON_RELEASE)
            continue;
        int move = move_size(plain_step(trim.step), base);
        move_trim(i, down ? -move : move, long_press);
    }
    return 1;
}

void TRIMS_Reset()
{
    // Done before the assignment below, which overwrites the registered action.
    BUTTON_UnregisterCallback(&state.button_action);
    state = TrimState{};
}
