#include "curves.h"

#include <algorithm>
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

s32 percent(const Curve *curve, unsigned i) { return curve->points[i]; }

// Unsigned on purpose: x ≤ 10000 and k ≤ 100 keep every term within 32 bits.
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

// Works in whole percent: the output moves in steps of 100 units.
s32 interpolate(const Curve *curve, s32 value)
{
    const s32 n = static_cast<s32>(point_count(CURVE_TYPE(curve)));
    const s32 step = 2 * FULL / (n - 1);
    for (s32 i = 0; i < n - 1; i++) {
        const s32 pos1 = ((step * i - FULL) / 100) * 100;
        const s32 pos2 = ((step * i - FULL + step) / 100) * 100;
        if (value >= pos1 && value <= pos2) {
            const s32 p1 = percent(curve, i);
            const s32 p2 = percent(curve, i + 1);
            return (p1 + (value - pos1) * (p2 - p1) / (pos2 - pos1)) * 100;
        }
    }
    // Truncation can end the last segment short of +100 %.
    return percent(curve, n - 1) * 100;
}

// Slope at point i, 1024 = one percent of output per percent of input.
s32 compute_tangent(const Curve *curve, s32 num_points, s32 i)
{
    const s32 delta = 200 / (num_points - 1);
    const auto secant = [&](s32 from) {
        return (percent(curve, from + 1) - percent(curve, from)) * ONE / delta;
    };
    if (i == 0)
        return secant(0);
    if (i == num_points - 1)
        return secant(num_points - 2);
    const s32 d0 = secant(i - 1);
    const s32 d1 = secant(i);
    // A turning point, or a flat neighbour, stays flat.
    if (d0 == 0 || d1 == 0 || (d0 > 0) != (d1 > 0))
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
    const s32 n = static_cast<s32>(point_count(CURVE_TYPE(curve)));
    const s32 step = 2 * FULL / (n - 1);
    s32 i = 0;
    while (i < n - 2 && value > step * i - FULL + step)
        i++;
    const s32 x0 = step * i - FULL;
    // The last segment takes up what the truncated step leaves.
    const s32 x1 = i == n - 2 ? FULL : x0 + step;
    const s32 h = x1 - x0;
    const s32 m0 = compute_tangent(curve, n, i);
    const s32 m1 = compute_tangent(curve, n, i + 1);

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
