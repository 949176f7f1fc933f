#include "timer.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "config/language.h"
#include "config/tx.h"
#include "config/voice.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "protocol/interface.h"
#include "target.h"

namespace {

constexpr s64 MINUTE_MS = 60000;
constexpr s64 ON_ABOVE = -9000;      // a source below this (a switch at -100 %) is off
constexpr s32 IDLE_BELOW = 1000;     // a stick this near its centre, or a throttle moved less, is idle
constexpr u32 INACTIVITY_REPEAT_MS = 10000;

struct TimerState {
    u8 timer_state[NUM_TIMERS];  // running
    s32 timer_val[NUM_TIMERS];   // ms
    s32 last_time[NUM_TIMERS];   // clock at the last count
};
TimerState timers;

struct Inactivity {
    u32 timer;     // deadline in ms; 0 not armed
    u32 throttle;  // the throttle's last absolute reading
};
Inactivity inactivity;

bool exists(u8 timer)
{
    return timer < NUM_TIMERS;
}

bool proportional(TimerType type)
{
    return type == TIMER_STOPWATCH_PROP || type == TIMER_COUNTDOWN_PROP;
}

s32 now_ms()
{
    return static_cast<s32>(CLOCK_getms());
}

// A timer's value stays within s32 however long it counts.
s32 clamp_value(s64 v)
{
    return static_cast<s32>(std::clamp<s64>(v, std::numeric_limits<s32>::min(), std::numeric_limits<s32>::max()));
}

// Inputs as the mixer read them, channels with their safety switch applied.
s64 source_value(u8 src)
{
    const unsigned s = src & ~SRC_INVERTED;
    const s64 v = s <= NUM_INPUTS ? s64{MIXER_GetInputs()[s]} : s64{MIXER_GetChannel(s - FIRST_CHANNEL_SRC, APPLY_SAFETY)};
    return (src & SRC_INVERTED) ? -v : v;
}

bool source_on(u8 src)
{
    return source_value(src) > ON_ABOVE;
}

// The speed of a proportional timer in percent: the source's distance from
// its centre.
s64 rate_of(u8 src)
{
    const s64 v = source_value(src);
    return std::min<s64>((v < 0 ? -v : v) / 100, 100);
}

// An announcement starts early by the length of the clip that leads it.
s64 clip_length(u16 id)
{
    return id < MAX_VOICEMAP_ENTRIES ? voice_map[id].duration : 0;
}

// Whether the step between `value` and `value - delta` passed `point`.
bool passed_down(s64 value, s64 delta, s64 point)
{
    return point < value && value - delta <= point;
}

// Minutes 1...6, then 7, 9, then every 5 from 11: the next point at or
// above `value`. The step depends on the value alone.
s64 announcement_point(s64 value)
{
    constexpr s64 FIRST = MINUTE_MS;
    if (value <= FIRST)
        return FIRST;
    const s64 step = value < 6 * MINUTE_MS ? MINUTE_MS : value < 10 * MINUTE_MS ? 2 * MINUTE_MS : 5 * MINUTE_MS;
    return FIRST + step * ((value - FIRST + step - 1) / step);
}

void count_stopwatch(u8 i, s64 delta)
{
    const s64 value = s64{timers.timer_val[i]} + delta;
    timers.timer_val[i] = clamp_value(value);
    const u16 alarm = MUSIC_GetTimerAlarm(static_cast<u16>(MUSIC_ALARM1 + i));
    const s64 clip = clip_length(alarm);
    // Without a clip the point stays at or above the value: no announcement.
    const s64 point = announcement_point(value) - clip;
    if (passed_down(value, delta, point))
        MUSIC_PlayValue(alarm, clamp_value((value + clip) / 1000), VOICE_UNIT_TIME, 0);
}

void count_down(u8 i, s64 delta)
{
    const s64 value = timers.timer_val[i];
    const u16 alarm = MUSIC_GetTimerAlarm(static_cast<u16>(MUSIC_ALARM1 + i));
    const CountDownTimerSettings &cfg = Transmitter.countdown_timer_settings;
    const s64 pre_time = cfg.prealert_time;
    const s64 pre_interval = cfg.prealert_interval;
    if (pre_time && pre_interval && pre_interval < value && value < pre_time + 1000) {
        // A second (and the clip) above each multiple of the interval, so
        // that the number spoken is the time left.
        const s64 clip = clip_length(MUSIC_TIMER_WARNING);
        const s64 point = pre_interval * (value / pre_interval) + clip + 1000;
        if (passed_down(value, delta, point))
            MUSIC_PlayValue(MUSIC_TIMER_WARNING, clamp_value((value - clip - 1000) / 1000),
                                         VOICE_UNIT_TIME, 0);
    }
    const s64 up_interval = cfg.timeup_interval;
    if (value < 0 && up_interval) {
        const s64 clip = clip_length(alarm);
        const s64 point = up_interval * ((value - up_interval) / up_interval) + clip;
        if (passed_down(value, delta, point))
            MUSIC_PlayValue(alarm, clamp_value(1 - (value - clip) / 1000), VOICE_UNIT_TIME, 0);
    }
    if (0 <= value && value < delta)
        MUSIC_Play(alarm);
    timers.timer_val[i] = clamp_value(value - delta);
}

void count_permanent(u8 i, s64 delta)
{
    s64 value = s64{timers.timer_val[i]} + delta;
    if (value > TIMER_PERMANENT_MAX)
        value = 0;
    timers.timer_val[i] = clamp_value(value);
    Model.timer[i].val = static_cast<u32>(timers.timer_val[i]);
}

void update_timer(u8 i, s32 t)
{
    const Timer &cfg = Model.timer[i];
    const bool prop = proportional(cfg.type);
    s64 rate = 0;
    if (cfg.src) {
        if (prop) {
            rate = rate_of(cfg.src);
        } else {
            const u8 on = source_on(cfg.src) ? 1 : 0;
            if (on != timers.timer_state[i]) {
                timers.timer_state[i] = on;
                if (on)
                    timers.last_time[i] = t;
            }
        }
    }
    if (timers.timer_state[i]) {
        s64 delta = s64{t} - timers.last_time[i];
        if (prop)
            delta = delta * rate / 100;
        switch (cfg.type) {
        case TIMER_STOPWATCH:
        case TIMER_STOPWATCH_PROP: count_stopwatch(i, delta); break;
        case TIMER_COUNTDOWN:
        case TIMER_COUNTDOWN_PROP: count_down(i, delta); break;
        case TIMER_PERMANENT: count_permanent(i, delta); break;
        default: break;
        }
        timers.last_time[i] = t;
    }
    if (cfg.resetsrc && source_on(cfg.resetsrc))
        TIMER_Reset(i);
}

s64 abs_input(int input)
{
    const s64 v = CHAN_ReadInput(input);
    return v < 0 ? -v : v;
}

}  // namespace

const char *TIMER_Name(char *str, int timer)
{
    if (timer < 0 || timer >= NUM_TIMERS)
        str[0] = 0;
    else
        tfp_snprintf(str, TIMER_NAME_SIZE, "%s%d", _tr("Timer"), timer + 1);
    return str;
}

const char *TIMER_TypeName(int type)
{
    if (type < 0 || type >= int{TIMER_LAST})
        return "";
    return _tr(TIMER_TYPE_NAMES[static_cast<std::size_t>(type)]);
}

void TIMER_Init()
{
    for (u8 i = 0; i < NUM_TIMERS; i++)
        TIMER_Reset(i);
}

void TIMER_Update()
{
    // The time spent waiting is counted at the next update of a running timer.
    if (PROTOCOL_WaitingForSafe())
        return;
    if (Transmitter.power_alarm)
        TIMER_Power();
    const s32 t = now_ms();
    for (u8 i = 0; i < NUM_TIMERS; i++)
        update_timer(i, t);
}

void TIMER_StartStop(u8 timer)
{
    if (!exists(timer) || proportional(Model.timer[timer].type))
        return;
    timers.timer_state[timer] = timers.timer_state[timer] ? 0 : 1;
    if (timers.timer_state[timer])
        timers.last_time[timer] = now_ms();
}

void TIMER_Reset(u8 timer)
{
    if (!exists(timer))
        return;
    const Timer &cfg = Model.timer[timer];
    if (proportional(cfg.type)) {
        timers.timer_state[timer] = 1;
        timers.last_time[timer] = now_ms();
    } else {
        timers.timer_state[timer] = 0;
    }
    switch (cfg.type) {
    case TIMER_COUNTDOWN:
    case TIMER_COUNTDOWN_PROP: timers.timer_val[timer] = s32{cfg.timer} * 1000; break;
    case TIMER_PERMANENT: timers.timer_val[timer] = static_cast<s32>(cfg.val); break;
    default: timers.timer_val[timer] = 0; break;
    }
}

s32 TIMER_GetValue(u8 timer)
{
    return exists(timer) ? timers.timer_val[timer] : 0;
}

u8 TIMER_SetValue(u8 timer, s32 value)
{
    if (!exists(timer) || Model.timer[timer].type != TIMER_PERMANENT)
        return 0;
    timers.timer_val[timer] = value;
    return 1;
}

const char *TIMER_SetString(char *str, s32 ms)
{
    const char *sign = ms < 0 ? "-" : "";
    const s64 magnitude = ms < 0 ? -s64{ms} : s64{ms};
    const int seconds = static_cast<int>(magnitude / 1000);
    const int h = seconds / 3600;
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    if (h)
        tfp_snprintf(str, TIMER_STRING_SIZE, "%s%02d:%02d:%02d", sign, h, m, s);
    else
        tfp_snprintf(str, TIMER_STRING_SIZE, "%s%02d:%02d", sign, m, s);
    return str;
}

void TIMER_Power()
{
    const u32 now = CLOCK_getms();
    const u32 idle_time = u32{Transmitter.power_alarm} * static_cast<u32>(MINUTE_MS);
    if (!inactivity.timer)
        inactivity.timer = now + idle_time;
    // In modes 2 and 4 the throttle is on the stick the hardware reads as
    // the elevator.
    const bool throttle_on_elevator = Transmitter.mode == MODE_2 || Transmitter.mode == MODE_4;
    const u32 throttle = static_cast<u32>(abs_input(throttle_on_elevator ? INP_ELEVATOR : INP_THROTTLE));
    const s64 centred = abs_input(throttle_on_elevator ? INP_THROTTLE : INP_ELEVATOR);
    const s64 throttle_moved = s64{throttle} - inactivity.throttle;
    const bool idle = centred < IDLE_BELOW && abs_input(INP_AILERON) < IDLE_BELOW &&
                      abs_input(INP_RUDDER) < IDLE_BELOW && throttle_moved < IDLE_BELOW &&
                      -throttle_moved < IDLE_BELOW && !ScanButtons();
    if (!idle) {
        inactivity.timer = now + idle_time;
    } else if (now >= inactivity.timer) {
        inactivity.timer = now + INACTIVITY_REPEAT_MS;
        MUSIC_Play(MUSIC_INACTIVITY_ALARM);
    }
    inactivity.throttle = throttle;
}

void TIMER_ResetState()
{
    timers = {};
    inactivity = {};
}
