#include "curves.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "config/language.h"

namespace {

constexpr s32 FULL = 10000;   // ±100 % in engine units
constexpr s32 ONE = 1024;     // 1.0 in the spline's fixed point
constexpr s32 MAX_EXPO = 100;

constexpr const char *const curve_names[] = {
    "1-to-1", "Fixed", "Min/Max", "Zero/Max", "> 0", "< 0", "ABSVAL", "EXPO %d",
    "Deadband", "3 Point", "5 Point", "7 Point", "9 Point", "11 Point", "13 Point",
};
static_assert(std::size(curve_names) == CURVE_13POINT + 1);

constexpr bool is_point_curve(unsigned type) { return type >= CURVE_3POINT && type <= CURVE_13POINT; }

// 3 points for type 9 up to 13 for type 14.
constexpr unsigned point_count(unsigned type) { return 2 * type - 15; }
static_assert(point_count(CURVE_3POINT) == 3 && point_count(CURVE_13POINT) == MAX_POINTS);

s32 percent(const Curve *curve, s32 i) { return curve->points[i]; }

s32 clamped(s32 x) { return std::clamp(x, -FULL, FULL); }

// x ≤ 10000 and k ≤ 100 keep every unsigned term in range.
u32 expou(u32 x, u16 k)
{
    return (k * ((x * x / 10000) * x / 10000) + (100 - k) * x + 50) / 100;
}

s32 expo(const Curve *curve, s32 value)
{
    // A file may hold up to ±127, which would wrap (100 − k) in expou.
    const s32 k = std::clamp<s32>(percent(curve, value >= 0 ? 0 : 1), -MAX_EXPO, MAX_EXPO);
    if (k == 0)
        return value;
    const u32 a = static_cast<u32>(value < 0 ? -value : value);
    const s32 y = k > 0 ? static_cast<s32>(expou(a, static_cast<u16>(k)))
                        : FULL - static_cast<s32>(expou(FULL - a, static_cast<u16>(-k)));
    return value < 0 ? -y : y;
}

// k ≤ 255 tenths of a percent keeps 1000 − k ≥ 745, so the division is safe.
s32 deadband(const Curve *curve, s32 value)
{
    const s32 k = static_cast<u8>(curve->points[value >= 0 ? 0 : 1]);
    if (k == 0)
        return value;
    const s32 a = value < 0 ? -value : value;
    if (a < 10 * k)
        return 0;
    const s32 y = 1000 * (a - 10 * k) / (1000 - k);
    return value < 0 ? -y : y;
}

// Where the points of an n-point curve sit: evenly `step` apart from
// −10000; `ends` the plain curve's segment ends, truncated toward zero to
// whole percent.
struct PointGrid {
    s32 n;
    s32 step;
    std::array<s32, MAX_POINTS> ends;
};

constexpr PointGrid make_grid(unsigned type)
{
    PointGrid g{};
    g.n = static_cast<s32>(point_count(type));
    g.step = 2 * FULL / (g.n - 1);
    for (s32 i = 0; i < g.n; i++)
        g.ends[i] = ((g.step * i - FULL) / 100) * 100;
    return g;
}

template <unsigned Type>
constexpr PointGrid grid = make_grid(Type);
static_assert(grid<CURVE_7POINT>.ends[6] == 9900 && grid<CURVE_13POINT>.ends[6] == 0);

// Works in whole percent: the output moves in steps of 100 units.
template <unsigned Type>
s32 interpolate(const Curve *curve, s32 value)
{
    const PointGrid &g = grid<Type>;
    // The ends lie within 100 of the even steps, which are over 1600 apart,
    // so the segment found by dividing is at most one off. A value on an end
    // belongs to the segment before it.
    s32 i = std::min((value + FULL) / g.step, g.n - 2);
    if (i > 0 && value <= g.ends[i])
        i--;
    else if (value > g.ends[i + 1])
        i++;
    // Truncation can end the last segment short of +100 %.
    if (i == g.n - 1)
        return percent(curve, i) * 100;
    const s32 pos1 = g.ends[i];
    const s32 pos2 = g.ends[i + 1];
    const s32 p1 = percent(curve, i);
    const s32 p2 = percent(curve, i + 1);
    return (p1 + (value - pos1) * (p2 - p1) / (pos2 - pos1)) * 100;
}

// The cubic Hermite weights at each t, 1024 = 1.0, with t² and t³
// truncated to 1/1024 in turn: a look-up costs less than working them out.
// h00 = 1024 − h01 is not kept; h10 ≥ 0 ≥ h11 everywhere, both under 256
// in size (checked below).
struct HermiteWeights {
    u16 h01;
    u8 h10;
    u8 minus_h11;
};

constexpr auto hermite_weights = [] {
    std::array<HermiteWeights, ONE + 1> w{};
    for (s32 t = 0; t <= ONE; t++) {
        const s32 t2 = t * t / ONE;
        const s32 t3 = t2 * t / ONE;
        w[t] = {static_cast<u16>(3 * t2 - 2 * t3), static_cast<u8>(t3 - 2 * t2 + t), static_cast<u8>(t2 - t3)};
    }
    return w;
}();

constexpr bool hermite_weights_fit()
{
    for (s32 t = 0; t <= ONE; t++) {
        const s32 t2 = t * t / ONE;
        const s32 t3 = t2 * t / ONE;
        const HermiteWeights &w = hermite_weights[t];
        if (w.h01 != 3 * t2 - 2 * t3 || w.h10 != t3 - 2 * t2 + t || w.minus_h11 != t2 - t3)
            return false;
    }
    return true;
}
static_assert(hermite_weights_fit());

// The smoothed curve of one point count, its grid made of constants.
// Quantities that cannot be negative are unsigned, so that dividing them by
// a power of two is a shift.
template <unsigned Type>
struct Spline {
    static constexpr s32 N = static_cast<s32>(point_count(Type));
    static constexpr u32 STEP = 2 * FULL / (N - 1);
    static constexpr u32 LAST = N - 2;
    // The last segment takes up what the truncated step leaves.
    static constexpr u32 LAST_H = 2 * FULL - STEP * LAST;
    // The point spacing in whole percent, truncated (16 for 16.67).
    static constexpr u32 DELTA = 200 / (N - 1);

    // Slope of a segment rising by `rise` percent, 1024 = one percent of
    // output per percent of input; 0 for one that does not rise.
    static u32 secant(s32 rise)
    {
        if (rise <= 0)
            return 0;
        // rise ≤ 255, so with a spacing that divides 1024 the product needs
        // no division.
        if constexpr (ONE % DELTA == 0)
            return static_cast<u32>(rise) * (ONE / DELTA);
        return static_cast<u32>(rise) * ONE / DELTA;
    }

    // Slope at an inner point between the segment evaluated, taken as
    // rising with secant d > 0, and a neighbour rising by `rise`.
    static u32 compute_tangent(u32 d, s32 rise)
    {
        // A turning point, or a flat neighbour, stays flat.
        const u32 dn = secant(rise);
        if (dn == 0)
            return 0;
        const u32 m = (d + dn) / 2;
        // At most three times either secant keeps monotone points monotone:
        // with m, d > 0, m·1024/d > 3072 exactly when m·1024 ≥ 3073·d. As
        // 2m ≤ d + dn, that can hold only for the smaller secant.
        const u32 shallow = std::min(d, dn);
        return m * ONE >= (3 * ONE + 1) * shallow ? 3 * shallow : m;
    }

    static s32 hermite_spline(const s8 *p, s32 value)
    {
        // At −10000 and beyond t = 0 on the first segment, at +10000 and
        // beyond t = 1024 on the last: the end points.
        if (value <= -FULL)
            return p[0] * 100;
        if (value >= FULL)
            return p[N - 1] * 100;
        // The first segment whose end is at or past the value.
        const u32 offset = static_cast<u32>(value + FULL);
        const u32 i = std::min((offset - 1) / STEP, LAST);
        const bool last = i == LAST;

        // Mirroring the points mirrors every slope and term to the unit, as
        // each division truncates toward zero: the slopes are worked out for
        // the segment rising, where they are ≥ 0, and mirrored back.
        const s32 p0 = p[i];
        const s32 p1 = p[i + 1];
        // A flat segment has flat tangents at both ends.
        if (p1 == p0)
            return p0 * 100;
        const s32 dir = p1 < p0 ? -1 : 1;
        const s32 rise = dir * (p1 - p0);
        const u32 d = secant(rise);
        // The end points take the slope of their only segment.
        const u32 m0 = i == 0 ? d : compute_tangent(d, dir * (p0 - p[i - 1]));
        const u32 m1 = last ? d : compute_tangent(d, dir * (p[i + 2] - p1));

        // 0 < value − x0 ≤ h, so 0 < t ≤ 1024.
        const u32 from_x0 = offset - STEP * i;
        const u32 h = last ? LAST_H : STEP;
        const u32 t = last ? from_x0 * ONE / LAST_H : from_x0 * ONE / STEP;
        const HermiteWeights &w = hermite_weights[t];
        const u32 h10 = w.h10;
        const u32 minus_h11 = w.minus_h11;
        const s32 h01 = w.h01;
        // h00 = 1024 − h01, so p0·h00 + p1·h01 = p0·1024 + (p1 − p0)·h01.
        const s32 rising = static_cast<s32>(100 * h01) * rise + static_cast<s32>((m0 * h10 / ONE) * h) -
                           static_cast<s32>((m1 * minus_h11 / ONE) * h);
        return (p0 * 100 * ONE + dir * rising) / ONE;
    }
};

s32 gt_zero(s32 x, s32 p)
{
    if (FULL - p <= 0 || x < p)
        return 0;
    return (x - p) * FULL / (FULL - p);
}

s32 lt_zero(s32 x, s32 p)
{
    if (-FULL - p >= 0 || x > p)
        return 0;
    return (x - p) * FULL / (FULL + p);
}

s32 absval(s32 x, s32 p)
{
    if (x < p)
        return -FULL - p >= 0 ? 0 : (p - x) * FULL / (FULL + p);
    return FULL - p <= 0 ? 0 : (x - p) * FULL / (FULL - p);
}

// One evaluator per value of the type's low byte (the type and the smooth
// flag), so that the mixer pass reaches a curve through a single jump.
using Evaluator = s32 (*)(s32 xval, const Curve *curve);

s32 pass_on(s32 xval, const Curve *) { return xval; }
s32 fixed(s32, const Curve *) { return FULL; }
s32 min_max(s32 xval, const Curve *curve) { return clamped(xval) < percent(curve, 0) * 100 ? -FULL : FULL; }
s32 zero_max(s32 xval, const Curve *curve) { return clamped(xval) < percent(curve, 0) * 100 ? 0 : FULL; }
s32 gt_zero_curve(s32 xval, const Curve *curve) { return gt_zero(clamped(xval), percent(curve, 0) * 100); }
s32 lt_zero_curve(s32 xval, const Curve *curve) { return lt_zero(clamped(xval), percent(curve, 0) * 100); }
s32 absval_curve(s32 xval, const Curve *curve) { return absval(clamped(xval), percent(curve, 0) * 100); }
s32 expo_curve(s32 xval, const Curve *curve) { return expo(curve, clamped(xval)); }
s32 deadband_curve(s32 xval, const Curve *curve) { return deadband(curve, clamped(xval)); }

template <unsigned Type>
s32 straight_curve(s32 xval, const Curve *curve) { return interpolate<Type>(curve, clamped(xval)); }

// The spline takes any input: beyond ±10000 it gives the end points, as
// the clamp would.
template <unsigned Type>
s32 smooth_curve(s32 xval, const Curve *curve) { return Spline<Type>::hermite_spline(curve->points, xval); }

template <unsigned Type>
constexpr Evaluator point_curve(bool smooth)
{
    return smooth ? smooth_curve<Type> : straight_curve<Type>;
}

constexpr Evaluator evaluator(unsigned type, bool smooth)
{
    switch (type) {
    case CURVE_FIXED: return fixed;
    case CURVE_MIN_MAX: return min_max;
    case CURVE_ZERO_MAX: return zero_max;
    case CURVE_GT_ZERO: return gt_zero_curve;
    case CURVE_LT_ZERO: return lt_zero_curve;
    case CURVE_ABSVAL: return absval_curve;
    case CURVE_EXPO: return expo_curve;
    case CURVE_DEADBAND: return deadband_curve;
    case CURVE_3POINT: return point_curve<CURVE_3POINT>(smooth);
    case CURVE_5POINT: return point_curve<CURVE_5POINT>(smooth);
    case CURVE_7POINT: return point_curve<CURVE_7POINT>(smooth);
    case CURVE_9POINT: return point_curve<CURVE_9POINT>(smooth);
    case CURVE_11POINT: return point_curve<CURVE_11POINT>(smooth);
    case CURVE_13POINT: return point_curve<CURVE_13POINT>(smooth);
    // An unknown type (a newer or damaged file) has no shape to apply, so
    // it passes the value on like "1-to-1", unclamped.
    default: return pass_on;
    }
}

constexpr auto evaluators = [] {
    std::array<Evaluator, 256> table{};
    for (u32 b = 0; b < table.size(); b++)
        table[b] = evaluator(b & CURVE_TYPE_MASK, (b & CURVE_SMOOTH) != 0);
    return table;
}();

}  // namespace

s32 CURVE_Evaluate(s32 xval, struct Curve *curve)
{
    return evaluators[curve->type & 0xff](xval, curve);
}

const char *CURVE_GetName(char *str, struct Curve *curve)
{
    const unsigned type = CURVE_TYPE(curve);
    if (type > CURVE_13POINT)
        return _tr("Unknown");
    if (type == CURVE_GT_ZERO || type == CURVE_LT_ZERO)
        return curve_names[type];
    if (type == CURVE_EXPO) {
        tfp_snprintf(str, CURVE_NAME_SIZE, _tr(curve_names[type]), curve->points[0]);
        return str;
    }
    return _tr(curve_names[type]);
}

unsigned CURVE_NumPoints(struct Curve *curve)
{
    const unsigned type = CURVE_TYPE(curve);
    if (is_point_curve(type))
        return point_count(type);
    if (type >= CURVE_MIN_MAX && type <= CURVE_ABSVAL)
        return 1;
    if (type == CURVE_EXPO || type == CURVE_DEADBAND)
        return 2;
    return 0;
}
