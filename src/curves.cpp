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
// −10000, `delta` the same spacing in whole percent (truncated), `ends` the
// plain curve's segment ends, truncated toward zero to whole percent.
struct PointGrid {
    s32 n;
    s32 step;
    s32 delta;
    std::array<s32, MAX_POINTS> ends;
};

constexpr PointGrid make_grid(unsigned type)
{
    PointGrid g{};
    g.n = static_cast<s32>(point_count(type));
    g.step = 2 * FULL / (g.n - 1);
    g.delta = 200 / (g.n - 1);
    for (s32 i = 0; i < g.n; i++)
        g.ends[i] = ((g.step * i - FULL) / 100) * 100;
    return g;
}

constexpr std::array<PointGrid, CURVE_13POINT - CURVE_3POINT + 1> grids = {
    make_grid(CURVE_3POINT),  make_grid(CURVE_5POINT),  make_grid(CURVE_7POINT),
    make_grid(CURVE_9POINT), make_grid(CURVE_11POINT), make_grid(CURVE_13POINT),
};
static_assert(grids[2].ends[6] == 9900 && grids[5].ends[6] == 0 && grids[5].delta == 16);

const PointGrid &grid_of(const Curve *curve) { return grids[CURVE_TYPE(curve) - CURVE_3POINT]; }

// Works in whole percent: the output moves in steps of 100 units.
s32 interpolate(const Curve *curve, s32 value)
{
    const PointGrid &g = grid_of(curve);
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

// Slope of segment `from`, 1024 = one percent of output per percent of input.
s32 secant(const Curve *curve, s32 delta, s32 from)
{
    return (percent(curve, from + 1) - percent(curve, from)) * ONE / delta;
}

// Slope at an inner point from the secants before (d0) and after (d1) it.
s32 compute_tangent(s32 d0, s32 d1)
{
    // A turning point, or a flat neighbour, stays flat. |d| ≤ 16320, so the
    // product fits.
    if (d0 * d1 <= 0)
        return 0;
    const s32 m = (d0 + d1) / 2;
    // At most three times either secant keeps monotone points monotone.
    if (m * ONE / d0 > 3 * ONE)
        return 3 * d0;
    if (m * ONE / d1 > 3 * ONE)
        return 3 * d1;
    return m;
}

s32 hermite_spline(const Curve *curve, s32 value)
{
    const PointGrid &g = grid_of(curve);
    // The first segment whose end is at or past the value.
    const s32 offset = value + FULL;
    const s32 i = offset == 0 ? 0 : std::min((offset - 1) / g.step, g.n - 2);
    const bool last = i == g.n - 2;
    const s32 x0 = g.step * i - FULL;
    // The last segment takes up what the truncated step leaves.
    const s32 h = last ? FULL - x0 : g.step;
    // The end points take the slope of their only segment.
    const s32 d = secant(curve, g.delta, i);
    const s32 m0 = i == 0 ? d : compute_tangent(secant(curve, g.delta, i - 1), d);
    const s32 m1 = last ? d : compute_tangent(d, secant(curve, g.delta, i + 1));

    const s32 t = (value - x0) * ONE / h;
    const s32 t2 = t * t / ONE;
    const s32 t3 = t2 * t / ONE;
    const s32 h00 = 2 * t3 - 3 * t2 + ONE;
    const s32 h10 = t3 - 2 * t2 + t;
    const s32 h01 = 3 * t2 - 2 * t3;
    const s32 h11 = t3 - t2;
    return (percent(curve, i) * 100 * h00 + (m0 * h10 / ONE) * h + (m1 * h11 / ONE) * h +
            percent(curve, i + 1) * 100 * h01) /
           ONE;
}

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

}  // namespace

s32 CURVE_Evaluate(s32 xval, struct Curve *curve)
{
    const unsigned type = CURVE_TYPE(curve);
    // An unknown type (a newer or damaged file) has no shape to apply, so it
    // passes the value on like "1-to-1".
    if (type == CURVE_NONE || type > CURVE_13POINT)
        return xval;
    const s32 x = std::clamp(xval, -FULL, FULL);
    const s32 p = percent(curve, 0) * 100;
    switch (type) {
    case CURVE_FIXED: return FULL;
    case CURVE_MIN_MAX: return x < p ? -FULL : FULL;
    case CURVE_ZERO_MAX: return x < p ? 0 : FULL;
    case CURVE_GT_ZERO: return gt_zero(x, p);
    case CURVE_LT_ZERO: return lt_zero(x, p);
    case CURVE_ABSVAL: return absval(x, p);
    case CURVE_EXPO: return expo(curve, x);
    case CURVE_DEADBAND: return deadband(curve, x);
    default: return CURVE_SMOOTHING(curve) ? hermite_spline(curve, x) : interpolate(curve, x);
    }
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
