#include "omitted.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "config/model_format.h"
#include "curves.h"
#include "inputs.h"
#include "pages/128x64x1/main_layout.h"

namespace fuzz {

namespace {

// As clear_model leaves them.
constexpr u8 CLEARED_SWASH_MIX = 60;
constexpr u16 CLEARED_CENTER_PW = 1500;
constexpr u16 CLEARED_DELTA_PW = 400;
constexpr u8 CLEARED_TRIM_STEP = 1;

// Curves: no type, nothing written (not even smoothing); else the points
// the type uses.
void curve(Curve &c)
{
    if (CURVE_TYPE(&c) == CURVE_NONE) {
        c = Curve{};
        return;
    }
    const unsigned used = std::min<unsigned>(CURVE_NumPoints(&c), MAX_POINTS);
    std::fill(std::begin(c.points) + used, std::end(c.points), 0);
}

// Channels: a failsafe value with the failsafe off.
void limit(Limit &l)
{
    if (!(l.flags & CH_FAILSAFE_EN))
        l.failsafe = 0;
}

// Trims: none without a source.
void trim(Trim &t)
{
    if (t.src)
        return;
    t = Trim{};
    t.step = CLEARED_TRIM_STEP;
}

// Timers: none without source and type; the time only for countdowns, the
// value only for a permanent timer.
void timer(Timer &t)
{
    if (!t.src && !t.type) {
        t = Timer{};
        return;
    }
    if (t.type != TIMER_COUNTDOWN && t.type != TIMER_COUNTDOWN_PROP)
        t.timer = 0;
    if (t.type != TIMER_PERMANENT)
        t.val = 0;
}

// Swash: nothing without a type.
void swash(struct Model &m)
{
    if (m.swash_type != SWASH_TYPE_NONE)
        return;
    m.swash_invert = 0;
    std::fill(std::begin(m.swashmix), std::end(m.swashmix), CLEARED_SWASH_MIX);
}

// Telemetry alarms: none without a source.
void alarms(struct Model &m)
{
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (m.telem_alarm[i])
            continue;
        m.telem_flags = static_cast<u8>(m.telem_flags & ~(1u << i));
        m.telem_alarm_val[i] = 0;
        m.telem_alarm_th[i] = 0;
    }
}

// PPM input: nothing while off; the switch and the map only for the two
// trainer modes.
void ppm(struct Model &m)
{
    const unsigned mode = PPMIN_MODE(m.num_ppmin);
    if (mode == PPM_IN_TRAIN1 || mode == PPM_IN_TRAIN2)
        return;
    m.train_sw = 0;
    std::fill(std::begin(m.ppm_map), std::end(m.ppm_map), static_cast<s8>(model_file::NO_PPM_MAP));
    if (mode != PPM_IN_OFF)
        return;
    m.num_ppmin = 0;
    m.ppmin_centerpw = CLEARED_CENTER_PW;
    m.ppmin_deltapw = CLEARED_DELTA_PW;
}

}  // namespace

void ForgetWhatTheLayoutOmits(struct PageCfg2 &layout)
{
    for (elem &e : layout.elem) {
        if (!ELEM_USED(e) || ELEM_TYPE(e) >= ELEM_LAST)
            break;
        switch (ELEM_TYPE(e)) {
        case ELEM_TOGGLE:
            // The third icon of a two-position switch.
            if (INPUT_NumSwitchPos(e.src <= LAST_SRC ? e.src : 0) == 2)
                e.extra[2] = 0;
            break;
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
        case ELEM_BAR:
        case ELEM_VTRIM:
        case ELEM_HTRIM: break;
        default:
            // Numbers after the position of the other kinds.
            std::fill(std::begin(e.extra), std::end(e.extra), 0);
            break;
        }
    }
}

void ForgetWhatTheModelFileOmits(struct Model &m)
{
    for (Mixer &mix : m.mixers)
        curve(mix.curve);
    for (Limit &l : m.limits)
        limit(l);
    for (Trim &t : m.trims)
        trim(t);
    for (Timer &t : m.timer)
        timer(t);
    swash(m);
    alarms(m);
    ppm(m);
    ForgetWhatTheLayoutOmits(m.pagecfg2);
}

}  // namespace fuzz
