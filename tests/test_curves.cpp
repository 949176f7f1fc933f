/*
 * Checks the curve evaluation, which maps an input in hundredths of a percent (10000 is 100 %)
 * through a type and a few signed percent points, and the curves' names and point counts.
 * Hand-worked tables come first. Sweeps then run repeatable pseudo-random point sets over the
 * input range and check properties such as monotony, bounds and passing through the points. After
 * that the point curves are compared unit by unit with written-out formulas, which are themselves
 * held to some of the hand-worked values first. The name tests at the end also load a small
 * language file to see which names are translated and how a long one is cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/tx.h"
#include "curves.h"
#include "harness.h"

namespace {

// A u32 copy of the flag, so that it can stand beside 0u in a braced list, whose elements must all
// have one type.
constexpr u32 SMOOTH = CURVE_SMOOTH;

// The type may carry the SMOOTH flag. Points not listed stay 0 because the curve starts zeroed, so
// {CURVE_EXPO, {-40}} has a second point of 0. The list must not be longer than the points array,
// since nothing checks it here.
Curve make_curve(u32 type, std::initializer_list<int> points)
{
    Curve c{};
    c.type = static_cast<CurveType>(type);
    int i = 0;
    for (int p : points)
        c.points[i++] = static_cast<s8>(p);
    return c;
}

s32 eval(u32 type, std::initializer_list<int> points, s32 x)
{
    Curve c = make_curve(type, points);
    return CURVE_Evaluate(x, &c);
}

// An initializer_list does not own its numbers, so a case is good only while the braces it was
// written in live: through a check_cases call, or for the scope of a local array.
struct EvalCase {
    u32 type;
    std::initializer_list<int> points;
    s32 x;
    s32 expected;
};

// A template because the hand-written cases hold initializer lists and the sweeps hold vectors.
// Each number is followed by a space, which is why the messages go on with "at" and no space
// before it.
template <typename Points>
std::string describe(const Points &points)
{
    std::string s;
    for (int p : points)
        s += std::to_string(p) + " ";
    return s;
}

void check_cases(std::initializer_list<EvalCase> cases)
{
    // EXPECT rather than ASSERT, so one wrong row does not hide the ones after it.
    for (const EvalCase &c : cases) {
        EXPECT_EQ(eval(c.type, c.points, c.x), c.expected)
            << "type " << c.type << " points " << describe(c.points) << "at " << c.x;
    }
}

// Expected values below are worked out by hand from the curve rules, with
// every division truncating toward zero.

TEST(CurveEvaluate, NonePassesAnythingAndOthersClampTheInput)
{
    // CURVE_NONE is the one type here that lets values past ±10000 through. CURVE_FIXED ignores
    // the input, so its unset point plays no part and even −10000 gives 10000.
    check_cases({
        {CURVE_NONE, {}, 15000, 15000},
        {CURVE_NONE, {}, -32000, -32000},
        {CURVE_NONE, {}, 1234, 1234},
        {CURVE_FIXED, {}, 15000, 10000},
        {CURVE_FIXED, {}, -10000, 10000},
        {CURVE_MIN_MAX, {0}, 15000, 10000},
        {CURVE_MIN_MAX, {0}, -15000, -10000},
        {CURVE_GT_ZERO, {0}, 15000, 10000},
        {CURVE_LT_ZERO, {0}, -15000, -10000},
        {CURVE_ABSVAL, {0}, -15000, 10000},
        {CURVE_EXPO, {100, 100}, 15000, 10000},
        {CURVE_EXPO, {-100, -100}, -15000, -10000},
        {CURVE_DEADBAND, {100, 100}, 15000, 10000},
        {CURVE_3POINT, {-100, 0, 100}, 15000, 10000},
        {CURVE_3POINT | SMOOTH, {-100, 0, 100}, -15000, -10000},
    });
    // Relies on the type values being consecutive from CURVE_FIXED to CURVE_13POINT. Thirteen
    // points fill the largest curve and the smaller ones use the first few. Comparing 15000 with
    // 10000 needs no expected value, so it holds for every type and shape.
    for (u32 type = CURVE_FIXED; type <= CURVE_13POINT; type++) {
        for (u32 flags : {0u, SMOOTH}) {
            Curve c = make_curve(type | flags, {30, -60, 90, -20, 10, 40, -70, 80, 0, 50, -10, 20, 60});
            EXPECT_EQ(CURVE_Evaluate(15000, &c), CURVE_Evaluate(10000, &c)) << (type | flags);
            EXPECT_EQ(CURVE_Evaluate(-15000, &c), CURVE_Evaluate(-10000, &c)) << (type | flags);
        }
    }
}

TEST(CurveEvaluate, SwitchOverCurvesChangeAtTheirPoint)
{
    // A point is in percent and the input in hundredths of it, so point 50 switches at 5000. An
    // input equal to the point already counts as above it: 4999 gives −10000 and 5000 gives 10000.
    check_cases({
        {CURVE_MIN_MAX, {0}, -1, -10000},
        {CURVE_MIN_MAX, {0}, 0, 10000},
        {CURVE_MIN_MAX, {50}, 4999, -10000},
        {CURVE_MIN_MAX, {50}, 5000, 10000},
        {CURVE_ZERO_MAX, {0}, -1, 0},
        {CURVE_ZERO_MAX, {0}, 0, 10000},
        {CURVE_ZERO_MAX, {-20}, -2001, 0},
        {CURVE_ZERO_MAX, {-20}, -2000, 10000},
    });
}

TEST(CurveEvaluate, RampsAndVeeFollowTheirPoint)
{
    // Each ramp is stretched over the distance from the point to the end of the range. For "> 0"
    // with point 20, input 3000 gives (3000 − 2000) * 10000 / 8000 = 1250. With the point at the
    // end of the range the ramp has no width, and the expected output there is 0.
    check_cases({
        // "> 0": a ramp from 0 at the point to +10000.
        {CURVE_GT_ZERO, {100}, -10000, 0},
        {CURVE_GT_ZERO, {100}, 0, 0},
        {CURVE_GT_ZERO, {100}, 10000, 0},
        {CURVE_GT_ZERO, {0}, -5000, 0},
        {CURVE_GT_ZERO, {0}, 5000, 5000},
        {CURVE_GT_ZERO, {20}, 1999, 0},
        {CURVE_GT_ZERO, {20}, 2000, 0},
        {CURVE_GT_ZERO, {20}, 3000, 1250},
        {CURVE_GT_ZERO, {20}, 6000, 5000},
        {CURVE_GT_ZERO, {-50}, 0, 3333},
        // "< 0": a ramp from −10000 to 0 at the point.
        {CURVE_LT_ZERO, {-100}, -10000, 0},
        {CURVE_LT_ZERO, {-100}, 0, 0},
        {CURVE_LT_ZERO, {-100}, 10000, 0},
        {CURVE_LT_ZERO, {0}, -5000, -5000},
        {CURVE_LT_ZERO, {0}, 5000, 0},
        {CURVE_LT_ZERO, {20}, -10000, -10000},
        {CURVE_LT_ZERO, {20}, -4000, -5000},
        {CURVE_LT_ZERO, {20}, 2001, 0},
        {CURVE_LT_ZERO, {-50}, -6000, -2000},
        {CURVE_LT_ZERO, {-50}, -7001, -4002},
        // ABSVAL: 0 at the point, +10000 at both ends.
        {CURVE_ABSVAL, {0}, -5000, 5000},
        {CURVE_ABSVAL, {0}, 5000, 5000},
        {CURVE_ABSVAL, {0}, 0, 0},
        {CURVE_ABSVAL, {50}, 0, 3333},
        {CURVE_ABSVAL, {50}, 7500, 5000},
        {CURVE_ABSVAL, {50}, 10000, 10000},
        {CURVE_ABSVAL, {50}, -10000, 10000},
        {CURVE_ABSVAL, {100}, 10000, 0},
        {CURVE_ABSVAL, {100}, 0, 5000},
        {CURVE_ABSVAL, {-100}, -10000, 0},
        {CURVE_ABSVAL, {-100}, 0, 5000},
    });
}

TEST(CurveEvaluate, ExpoShapesEachSideOnItsOwn)
{
    // The first point shapes positive inputs, the second negative ones. 100 is a pure cube: half
    // of full input gives an eighth, 1250. Negative values mirror the cube from the far end, so
    // 5000 gives 10000 − 1250 = 8750. Values between blend with the straight line: at 50, (5000 +
    // 1250) / 2 = 3125. For −50 at −3000, the distance to the end is 7000 with cube 3430, the
    // blend is 5215, and 10000 − 5215 leaves 4785 with the sign put back.
    check_cases({
        {CURVE_EXPO, {100, 100}, 5000, 1250},
        {CURVE_EXPO, {100, 100}, -5000, -1250},
        {CURVE_EXPO, {100, 100}, 10000, 10000},
        {CURVE_EXPO, {100, 100}, -10000, -10000},
        {CURVE_EXPO, {100, 100}, 0, 0},
        {CURVE_EXPO, {-100, -100}, 5000, 8750},
        {CURVE_EXPO, {-100, -100}, -5000, -8750},
        {CURVE_EXPO, {-100, -100}, 10000, 10000},
        {CURVE_EXPO, {-100, -100}, -10000, -10000},
        {CURVE_EXPO, {-100, -100}, 0, 0},
        {CURVE_EXPO, {50, 0}, 5000, 3125},
        {CURVE_EXPO, {50, 0}, -5000, -5000},
        {CURVE_EXPO, {0, -50}, 3000, 3000},
        {CURVE_EXPO, {0, -50}, -3000, -4785},
    });
}

TEST(CurveEvaluate, ExpoBeyondHundredActsAsHundred)
{
    // A file can hold ±127; the unsigned blend would wrap for those.
    check_cases({
        {CURVE_EXPO, {127, 127}, 5000, 1250},
        {CURVE_EXPO, {127, 127}, -5000, -1250},
        {CURVE_EXPO, {-128, -128}, 5000, 8750},
        {CURVE_EXPO, {-128, -128}, -5000, -8750},
        {CURVE_EXPO, {101, -101}, 10000, 10000},
        {CURVE_EXPO, {101, -101}, -10000, -10000},
    });
}

TEST(CurveEvaluate, DeadbandIsZeroInsideAndStretchesTheRest)
{
    // Band widths are in tenths of a percent, so 100 means 1000 units; the first point is for
    // positive inputs and the second for negative ones. What lies outside the band is stretched to
    // reach the full range: (5500 − 1000) * 10000 / 9000 = 5000.
    check_cases({
        {CURVE_DEADBAND, {100, 100}, 999, 0},
        {CURVE_DEADBAND, {100, 100}, 1000, 0},
        {CURVE_DEADBAND, {100, 100}, 5500, 5000},
        {CURVE_DEADBAND, {100, 100}, -999, 0},
        {CURVE_DEADBAND, {100, 100}, -5500, -5000},
        {CURVE_DEADBAND, {100, 100}, -10000, -10000},
        {CURVE_DEADBAND, {0, 0}, 1234, 1234},
        {CURVE_DEADBAND, {0, 0}, -1234, -1234},
        {CURVE_DEADBAND, {100, 0}, -5500, -5500},
        {CURVE_DEADBAND, {0, 100}, 5500, 5500},
        // The points are unsigned: −1 in the file is a band of 25.5 %.
        {CURVE_DEADBAND, {-1, -1}, 2549, 0},
        {CURVE_DEADBAND, {-1, -1}, 2550, 0},
        {CURVE_DEADBAND, {-1, -1}, 6275, 5000},
        {CURVE_DEADBAND, {-1, -1}, 10000, 10000},
        {CURVE_DEADBAND, {-1, -1}, -10000, -10000},
        {CURVE_DEADBAND, {-128, 0}, 10000, 10000},
    });
}

TEST(CurveEvaluate, PointCurvesInterpolateInWholePercent)
{
    // The division truncates the distance from the left end of a segment, so the two signs are not
    // mirror images. 4567 gives 0 + 45 = 45 %, while −4567 is 5433 above −10000 and gives −100 +
    // 54 = −46 %.
    check_cases({
        {CURVE_3POINT, {-100, 0, 100}, 4567, 4500},
        {CURVE_3POINT, {-100, 0, 100}, -4567, -4600},
        {CURVE_3POINT, {-100, 0, 100}, 0, 0},
        {CURVE_3POINT, {0, 100, 0}, 5000, 5000},
        {CURVE_3POINT, {0, 100, 0}, -5000, 5000},
        {CURVE_5POINT, {0, 10, 20, 80, 100}, -5000, 1000},
        {CURVE_5POINT, {0, 10, 20, 80, 100}, 2500, 5000},
        {CURVE_5POINT, {0, 10, 20, 80, 100}, -10000, 0},
        // Seven points: segments end at −6600, −3300, 0, 3300, 6600, 9900.
        {CURVE_7POINT, {-100, -60, -30, 0, 30, 60, 80}, -5000, -4600},
        {CURVE_7POINT, {-100, -60, -30, 0, 30, 60, 80}, 9900, 8000},
        {CURVE_7POINT, {-100, -60, -30, 0, 30, 60, 80}, 9950, 8000},
        {CURVE_7POINT, {-100, -60, -30, 0, 30, 60, 80}, 10000, 8000},
        {CURVE_9POINT, {-100, -100, -100, -100, 0, 100, 100, 100, 100}, 1250, 5000},
        {CURVE_11POINT, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}, 9000, 5000},
        // Thirteen points: the segment around −50 runs from −1600 to 0,
        // because −4 truncates to 0.
        {CURVE_13POINT, {-60, -50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60}, -50, -100},
        {CURVE_13POINT, {-60, -50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60}, -800, -500},
        {CURVE_13POINT, {-60, -50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60}, 9950, 6000},
    });
}

TEST(CurveEvaluate, SmoothedPointCurvesFollowTheSpline)
{
    // Compare the first row with the plain curve above, which gives 4500: the spline is not held
    // to whole percent, only to steps of 1/1024 of a segment.
    check_cases({
        {CURVE_3POINT | SMOOTH, {-100, 0, 100}, 4567, 4560},
        {CURVE_3POINT | SMOOTH, {-100, 0, 100}, 0, 0},
        {CURVE_3POINT | SMOOTH, {-100, 0, 100}, 10000, 10000},
        {CURVE_3POINT | SMOOTH, {-100, 0, 100}, -10000, -10000},
        // A flat neighbour makes the inner tangent flat.
        {CURVE_3POINT | SMOOTH, {0, 0, 100}, 5000, 3750},
        {CURVE_3POINT | SMOOTH, {0, 0, 100}, -5000, 0},
        // The inner tangent is limited to three times the shallow secant,
        // whichever side that is on.
        {CURVE_3POINT | SMOOTH, {0, 10, 100}, 5000, 4748},
        {CURVE_3POINT | SMOOTH, {0, 90, 100}, -5000, 5251},
        // The last segment of seven runs from 6665 to exactly 10000.
        {CURVE_7POINT | SMOOTH, {-100, -60, -30, 0, 30, 60, 80}, 9950, 7970},
        {CURVE_7POINT | SMOOTH, {-100, -60, -30, 0, 30, 60, 80}, 10000, 8000},
        {CURVE_7POINT | SMOOTH, {-100, -60, -30, 0, 30, 60, 80}, 1666, 1500},
    });
}

// The shape is symmetric, yet 500 and −500 give 9804 and 9814. The position t is counted from the
// left end of each segment, 102 and 921 out of 1024, and the truncations fall differently.
TEST(CurveEvaluate, SmoothedTurningPointStaysFlat)
{
    // Rising to a point and falling again: the curve leaves the top with zero
    // slope and never overshoots it, also when the two sides differ.
    check_cases({
        {CURVE_5POINT | SMOOTH, {-100, 0, 100, 0, -100}, 0, 10000},
        {CURVE_5POINT | SMOOTH, {-100, 0, 100, 0, -100}, 100, 10000},
        {CURVE_5POINT | SMOOTH, {-100, 0, 100, 0, -100}, 500, 9804},
        {CURVE_5POINT | SMOOTH, {-100, 0, 100, 0, -100}, -500, 9814},
        {CURVE_3POINT | SMOOTH, {0, 100, 60}, 0, 10000},
        {CURVE_3POINT | SMOOTH, {0, 100, 60}, 1000, 9912},
        {CURVE_3POINT | SMOOTH, {0, 100, 60}, -1000, 9814},
    });
    for (auto points : {std::initializer_list<int>{-100, 0, 100, 0, -100}, {0, 100, 60}}) {
        Curve c = make_curve(points.size() == 5 ? CURVE_5POINT | SMOOTH : CURVE_3POINT | SMOOTH, points);
        // Every single input is tried, as an overshoot could be only a few units wide. ASSERT
        // stops at the first one instead of reporting thousands.
        for (s32 x = -10000; x <= 10000; x++)
            ASSERT_LE(CURVE_Evaluate(x, &c), 10000) << points.size() << " points at " << x;
    }
}

TEST(CurveEvaluate, SmoothFlagMeansNothingForOtherTypes)
{
    // These are all the types below the point curves. Two points are enough to fill any of them,
    // and the inputs run past ±10000 to cover the clamping as well.
    for (u32 type = CURVE_NONE; type <= CURVE_DEADBAND; type++) {
        Curve plain = make_curve(type, {40, -30});
        Curve smooth = make_curve(type | SMOOTH, {40, -30});
        for (s32 x = -12000; x <= 12000; x += 250)
            ASSERT_EQ(CURVE_Evaluate(x, &smooth), CURVE_Evaluate(x, &plain)) << type << " at " << x;
    }
}

TEST(CurveEvaluate, UnknownTypePassesTheValueOn)
{
    // An unknown type behaves like CURVE_NONE: the value comes back unclamped, even at ±15000, and
    // the points are ignored.
    for (u32 type : {15u, 16u, 0x7fu, 0x8fu, 0xffu}) {
        Curve c = make_curve(type, {100, 100, 100});
        for (s32 x : {-15000, -10000, -1, 0, 4567, 10000, 15000})
            EXPECT_EQ(CURVE_Evaluate(x, &c), x) << type;
    }
}

// Point sets from a fixed-seed generator, so every run sweeps the same ones.
class PointSets {
public:
    explicit PointSets(u32 seed) : state_(seed) {}
    // Both ends are included, and hi must not be below lo. The unsigned arithmetic wraps by
    // design. The result is taken from the upper 16 bits because the low bits of such a generator
    // repeat after very few steps. Each call advances the state, so an extra draw anywhere changes
    // all sets drawn after it.
    int next(int lo, int hi)
    {
        state_ = state_ * 1103515245u + 12345u;
        return lo + static_cast<int>((state_ >> 16) % static_cast<u32>(hi - lo + 1));
    }
    std::vector<int> any(int n, int lo, int hi)
    {
        // Ends of the range are the likeliest to show an overshoot.
        std::vector<int> v(n);
        for (int &p : v) {
            // One point in four is put at lo and one in four at hi; the other half are drawn from
            // the whole range, at the cost of a second draw.
            const int pick = next(0, 3);
            p = pick == 0 ? lo : pick == 1 ? hi : next(lo, hi);
        }
        return v;
    }
    // Because any() favours the ends, the sorted set often begins and ends with flat runs.
    std::vector<int> monotone(int n, int lo, int hi)
    {
        std::vector<int> v = any(n, lo, hi);
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    u32 state_;
};

Curve from_vector(u32 type, const std::vector<int> &points)
{
    Curve c{};
    c.type = static_cast<CurveType>(type);
    for (size_t i = 0; i < points.size(); i++)
        c.points[i] = static_cast<s8>(points[i]);
    return c;
}

// Maps the consecutive types of the point curves to 3, 5, … 13 points. It is valid only for those
// types, and the SMOOTH flag must not be in the value.
constexpr int point_count(u32 type) { return static_cast<int>(2 * type - 15); }

// Monotone point sets of every size, rising, with the steep-next-to-flat
// shapes where the tangent limit acts.
std::vector<std::vector<int>> monotone_sets(u32 type, PointSets &gen)
{
    const int n = point_count(type);
    std::vector<std::vector<int>> sets;
    // All points at −100 except the last, so a flat stretch meets the steepest possible rise
    // within ±100.
    std::vector<int> step_up(n, -100);
    step_up[n - 1] = 100;
    sets.push_back(step_up);
    // For seven points the jump is 200 / 4 = 50, giving −100, −99, −50, −49, 0, 1 and 50; the last
    // is then raised to 100, which keeps the set rising.
    std::vector<int> stairs(n);  // pairs of nearly equal points, jumps between
    for (int i = 0; i < n; i++)
        stairs[i] = -100 + (i / 2) * (200 / ((n + 1) / 2)) + i % 2;
    stairs[n - 1] = 100;
    sets.push_back(stairs);
    sets.push_back(std::vector<int>(n, 37));
    // Twelve sets within ±100 and four over everything an s8 can hold.
    for (int k = 0; k < 12; k++)
        sets.push_back(gen.monotone(n, -100, 100));
    for (int k = 0; k < 4; k++)
        sets.push_back(gen.monotone(n, -128, 127));
    return sets;
}

// The most the output ever falls back below what it reached before, with
// the input rising over the whole range; `direction` −1 for falling points.
s32 largest_setback(u32 type, const std::vector<int> &points, int direction)
{
    Curve c = from_vector(type, points);
    // Multiplying by the direction turns a falling curve into a rising one, so a single comparison
    // serves both. The output is measured against the highest value so far, not the previous one,
    // so small drops in a row add up: 100, 95, 90 is a setback of 10.
    s32 best = CURVE_Evaluate(-10000, &c) * direction;
    s32 setback = 0;
    for (s32 x = -9999; x <= 10000; x++) {
        const s32 y = CURVE_Evaluate(x, &c) * direction;
        setback = std::max(setback, best - y);
        best = std::max(best, y);
    }
    return setback;
}

TEST(CurveSweep, SmoothedCurvesThroughMonotonePointsDoNotTurnBack)
{
    // The spline rounds t² and t³ to 1/1024 separately, which can set the
    // output back by a few tens of units for a step; a tangent that is not
    // limited would turn the curve back by over a thousand.
    constexpr s32 ROUNDING = 50;
    PointSets gen(12345);
    for (u32 type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        for (const std::vector<int> &rising : monotone_sets(type, gen)) {
            // The same points reversed fall instead of rise, which sends the tangents through
            // their negative case.
            const std::vector<int> falling(rising.rbegin(), rising.rend());
            EXPECT_LE(largest_setback(type | SMOOTH, rising, 1), ROUNDING) << describe(rising);
            EXPECT_LE(largest_setback(type | SMOOTH, falling, -1), ROUNDING) << describe(falling);
        }
    }
}

// No tolerance is needed here: a truncated rising product never falls, and neighbouring segments
// meet at the same rounded position with the same point value.
TEST(CurveSweep, PlainPointCurvesThroughMonotonePointsAreMonotone)
{
    PointSets gen(54321);
    for (u32 type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        for (const std::vector<int> &rising : monotone_sets(type, gen)) {
            const std::vector<int> falling(rising.rbegin(), rising.rend());
            EXPECT_EQ(largest_setback(type, rising, 1), 0) << describe(rising);
            EXPECT_EQ(largest_setback(type, falling, -1), 0) << describe(falling);
        }
    }
}

TEST(CurveSweep, SmoothedSegmentsStayBetweenTheirPoints)
{
    // Whatever the points, a segment keeps to the range of its two ends. The
    // point spacing is taken in whole percent (16 for 16.67), so a limited
    // tangent can come out a little over three times its secant: allow 0.1 %.
    constexpr s32 ROUNDING = 10;
    PointSets gen(4242);
    for (u32 type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        const int n = point_count(type);
        // With seven points the step is 3333 and six steps end at 9998, so the last segment also
        // takes the final 2 units. That is what the limit to n − 2 below is for: at 10000, 19999 /
        // 3333 = 6 becomes 5.
        const s32 step = 20000 / (n - 1);
        for (int k = 0; k < 40; k++) {
            const std::vector<int> pts = k < 30 ? gen.any(n, -100, 100) : gen.any(n, -128, 127);
            Curve c = from_vector(type | SMOOTH, pts);
            for (s32 x = -10000; x <= 10000; x++) {
                // -1 / step truncates to segment 0 for x = −10000.
                const int seg = std::min((x + 10000 - 1) / step, n - 2);
                const s32 lo = std::min(pts[seg], pts[seg + 1]) * 100 - ROUNDING;
                const s32 hi = std::max(pts[seg], pts[seg + 1]) * 100 + ROUNDING;
                const s32 y = CURVE_Evaluate(x, &c);
                ASSERT_TRUE(y >= lo && y <= hi) << describe(pts) << "at " << x << ": " << y;
            }
        }
    }
}

TEST(CurveSweep, SmoothedCurvesPassThroughTheirPoints)
{
    PointSets gen(777);
    for (u32 type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        const int n = point_count(type);
        const s32 step = 20000 / (n - 1);
        for (int k = 0; k < 10; k++) {
            const std::vector<int> pts = gen.any(n, -128, 127);
            Curve c = from_vector(type | SMOOTH, pts);
            for (int i = 0; i < n; i++) {
                // The last point sits at exactly 10000, not at step * (n − 1), which falls short
                // when the division leaves a remainder. At a segment's ends one point has the full
                // weight of 1024 and all other terms vanish, so equality is exact, also for
                // −12800.
                const s32 x = i == n - 1 ? 10000 : step * i - 10000;
                EXPECT_EQ(CURVE_Evaluate(x, &c), pts[i] * 100) << describe(pts) << "point " << i;
            }
        }
    }
}

// For points on a straight line the t² and t³ terms cancel and only the rounding of t remains. One
// step of t is 10000 / 1024, just under 10 units: 4567 gives t = 467 and so 4560.
TEST(CurveSweep, SmoothedIdentityStaysNearTheInput)
{
    Curve c = make_curve(CURVE_3POINT | SMOOTH, {-100, 0, 100});
    for (s32 x = -10000; x <= 10000; x++)
        ASSERT_LE(std::abs(CURVE_Evaluate(x, &c) - x), 10) << x;
}

TEST(CurveSweep, UnsmoothedOutputStaysInRange)
{
    // Within ±100 % for points in −100…100; with the ±127 a file can hold,
    // only the point curves go further, to the points themselves.
    PointSets gen(999);
    for (int k = 0; k < 40; k++) {
        const bool wide = k >= 30;
        // MAX_POINTS values are drawn so that the same set can serve every type, each reading as
        // many as it needs.
        const std::vector<int> pts = wide ? gen.any(MAX_POINTS, -128, 127) : gen.any(MAX_POINTS, -100, 100);
        for (u32 type = CURVE_FIXED; type <= CURVE_13POINT; type++) {
            // 12800 is the magnitude of the lowest s8, −128, in hundredths of a percent.
            const s32 bound = wide && type >= CURVE_3POINT ? 12800 : 10000;
            Curve c = from_vector(type, pts);
            for (s32 x = -15000; x <= 15000; x += 7) {
                const s32 y = CURVE_Evaluate(x, &c);
                ASSERT_LE(std::abs(y), bound) << "type " << type << " points " << describe(pts) << "at " << x;
            }
        }
    }
}

// The percent value is truncated to a whole number before it is scaled by 100, so no plain point
// curve can give anything between.
TEST(CurveSweep, PlainPointCurvesMoveInWholePercent)
{
    PointSets gen(99);
    for (u32 type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        Curve c = from_vector(type, gen.any(point_count(type), -128, 127));
        for (s32 x = -10000; x <= 10000; x += 13)
            ASSERT_EQ(CURVE_Evaluate(x, &c) % 100, 0) << type << " at " << x;
    }
}

// ---- The point curves against their formulas ------------------------------

// The formulas as they are written, step by step in 32-bit arithmetic, to
// hold the evaluation to the unit.
namespace reference {

// Expects x within ±10000: a smaller value would match no segment and come out as the last point.
// An x on a joint is taken by the segment to its left, which yields the joint's point exactly.
s32 interpolate(const s8 *points, int n, s32 x)
{
    const s32 step = 20000 / (n - 1);
    for (int i = 0; i < n - 1; i++) {
        // Both ends are cut to whole percent toward zero. With seven points the second position is
        // 3333 − 10000 = −6667, which becomes −6600.
        const s32 pos1 = ((step * i - 10000) / 100) * 100;
        const s32 pos2 = ((step * i - 10000 + step) / 100) * 100;
        if (pos1 <= x && x <= pos2)
            return (points[i] + (x - pos1) * (points[i + 1] - points[i]) / (pos2 - pos1)) * 100;
    }
    // Reached when the rounded end of the last segment lies below 10000, such as 9900 with seven
    // points; the output then holds the last point.
    return points[n - 1] * 100;
}

// Slope of the curve at point j, in output percent per input percent, scaled by 1024. The spacing
// delta is in whole percent, 33 for seven points. The end points have one neighbour, so they take
// that secant as it is.
s32 compute_tangent(const s8 *points, int n, int j)
{
    const s32 delta = 200 / (n - 1);
    if (j == 0)
        return (points[1] - points[0]) * 1024 / delta;
    if (j == n - 1)
        return (points[n - 1] - points[n - 2]) * 1024 / delta;
    const s32 d0 = (points[j] - points[j - 1]) * 1024 / delta;
    const s32 d1 = (points[j + 1] - points[j]) * 1024 / delta;
    // A flat side or a change of direction gives a flat tangent, which keeps the curve from
    // overshooting the point. It also keeps zero out of the divisions below.
    if (d0 == 0 || d1 == 0 || (d0 < 0) != (d1 < 0))
        return 0;
    // The mean of both secants, limited to three times the shallower one; 3072 is 3 in 1/1024. For
    // {0, 10, 100}, d0 = 102 and d1 = 921 give m = 511; 511 * 1024 / 102 = 5130 is over the limit,
    // so m becomes 306.
    s32 m = (d0 + d1) / 2;
    if (m * 1024 / d0 > 3072)
        m = 3 * d0;
    else if (m * 1024 / d1 > 3072)
        m = 3 * d1;
    return m;
}

// Expects x within ±10000, as otherwise the loop ends without a segment and the reads of point i +
// 1 would pass the last point.
s32 hermite_spline(const s8 *points, int n, s32 x)
{
    const s32 step = 20000 / (n - 1);
    int i = 0;
    s32 x0 = -10000;
    s32 x1 = -10000;
    for (; i < n - 1; i++) {
        x0 = step * i - 10000;
        // The last segment is stretched to end at exactly 10000, so its h can be larger than step.
        x1 = i == n - 2 ? 10000 : x0 + step;
        if (x0 <= x && x <= x1)
            break;
    }
    const s32 m0 = compute_tangent(points, n, i);
    const s32 m1 = compute_tangent(points, n, i + 1);
    const s32 h = x1 - x0;
    // The position within the segment runs from 0 to 1024. Each power is truncated on its own, and
    // these roundings must stay in this order for the result to match to the unit.
    const s32 t = (x - x0) * 1024 / h;
    const s32 t2 = t * t / 1024;
    const s32 t3 = t2 * t / 1024;
    const s32 h00 = 2 * t3 - 3 * t2 + 1024;
    const s32 h10 = t3 - 2 * t2 + t;
    const s32 h01 = 3 * t2 - 2 * t3;
    const s32 h11 = t3 - t2;
    // For {0, 10, 100} at 5000, t = 512 and the tangents are 306 and 921: 512000 + 380000 −
    // 1150000 + 5120000 = 4862000, and / 1024 gives 4748. Each tangent term is divided by 1024
    // before it is multiplied by h, because the full product can exceed 32 bits: 2611 * 151 *
    // 10000 for a rise from −128 to 127 over one half of a three-point curve.
    return (points[i] * 100 * h00 + (m0 * h10 / 1024) * h + (m1 * h11 / 1024) * h + points[i + 1] * 100 * h01) /
           1024;
}

s32 point_curve(const Curve &c, s32 xval)
{
    // CURVE_TYPE takes the SMOOTH flag off first, which this count depends on. The clamp below
    // provides the input range both formulas need.
    const int n = 2 * static_cast<int>(CURVE_TYPE(&c)) - 15;
    const s32 x = std::clamp(xval, -10000, 10000);
    return (c.type & SMOOTH) ? hermite_spline(c.points, n, x) : interpolate(c.points, n, x);
}

}  // namespace reference

TEST(CurveReference, HandWorkedValuesHoldForTheFormulas)
{
    // The written-out formulas give the hand-worked values above, so a
    // fault in them cannot hide one in the evaluation.
    const EvalCase cases[] = {
        {CURVE_3POINT, {-100, 0, 100}, 4567, 4500},
        {CURVE_7POINT, {-100, -60, -30, 0, 30, 60, 80}, 9950, 8000},
        {CURVE_13POINT, {-60, -50, -40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60}, -50, -100},
        {CURVE_3POINT | SMOOTH, {-100, 0, 100}, 4567, 4560},
        {CURVE_3POINT | SMOOTH, {0, 10, 100}, 5000, 4748},
        {CURVE_3POINT | SMOOTH, {0, 90, 100}, -5000, 5251},
        {CURVE_5POINT | SMOOTH, {-100, 0, 100, 0, -100}, 500, 9804},
        {CURVE_7POINT | SMOOTH, {-100, -60, -30, 0, 30, 60, 80}, 9950, 7970},
    };
    for (const EvalCase &c : cases)
        EXPECT_EQ(reference::point_curve(make_curve(c.type, c.points), c.x), c.expected) << c.type << " at " << c.x;
}

TEST(CurveReference, PointCurvesEqualTheirFormulasToTheUnit)
{
    // Random points over the whole range a file can hold, with the shapes
    // that take each branch of the tangents: flat, turning, steep next to
    // shallow. Inputs run past both ends; each curve takes every seventh,
    // from an offset of its own, and the segment ends with their neighbours.
    PointSets gen(20240611);
    for (u32 type = CURVE_3POINT; type <= CURVE_13POINT; type++) {
        const int n = point_count(type);
        const s32 step = 20000 / (n - 1);
        for (u32 flags : {0u, SMOOTH}) {
            for (int k = 0; k < 120; k++) {
                std::vector<int> pts;
                switch (k % 4) {
                case 0: pts = gen.any(n, -127, 127); break;
                case 1: pts = gen.any(n, -128, 127); break;
                case 2: pts = gen.monotone(n, -127, 127); break;
                default:  // few distinct values: flat runs and turning points
                    pts = gen.any(n, -2, 2);
                    // Values from −2 to 2 times 1 to 63 stay within ±126 and so fit an s8. Zeros
                    // stay zero, which keeps the flat runs.
                    for (int &p : pts)
                        p *= gen.next(1, 63);
                    break;
                }
                const Curve c = from_vector(type | flags, pts);
                // The reference reads c while CURVE_Evaluate gets a copy of its own, so the
                // expected values always come from the points as drawn.
                Curve evaluated = c;
                // ASSERT_EQ only leaves the lambda, so each call is wrapped in
                // ASSERT_NO_FATAL_FAILURE to end the test at the first mismatch.
                auto check = [&](s32 x) {
                    const s32 expected = reference::point_curve(c, x);
                    ASSERT_EQ(CURVE_Evaluate(x, &evaluated), expected)
                        << "type " << type << (flags ? " smooth" : "") << " points " << describe(pts) << "at " << x;
                };
                // The offset k % 7 lets seven curves in a row cover every input between them. As 4
                // and 7 share no factor, each kind of point set meets each offset.
                for (s32 x = -12000 + k % 7; x <= 12000; x += 7)
                    ASSERT_NO_FATAL_FAILURE(check(x));
                // The smoothed curves change segment at the exact end and the plain ones at the
                // end cut to whole percent, for example −6667 and −6600, so both are probed with
                // their neighbours.
                for (int i = 0; i < n; i++) {
                    for (s32 near : {-101, -100, -99, -1, 0, 1, 99, 100, 101}) {
                        const s32 end = step * i - 10000;
                        ASSERT_NO_FATAL_FAILURE(check(end + near));
                        ASSERT_NO_FATAL_FAILURE(check((end / 100) * 100 + near));
                    }
                }
                // The extreme integers show that the input is clamped before any subtraction,
                // which would overflow.
                for (s32 x : {INT_MIN, -10001, 10001, INT_MAX})
                    ASSERT_NO_FATAL_FAILURE(check(x));
            }
        }
    }
}

struct NameCase {
    u32 type;
    const char *name;
    unsigned points;
};

TEST(CurveNames, EveryTypeHasItsNameAndPointCount)
{
    // The SMOOTH flag changes neither name nor point count. "EXPO 25" carries the first of the two
    // points set below, and the unknown types report no points.
    const NameCase cases[] = {
        {CURVE_NONE, "1-to-1", 0},     {CURVE_FIXED, "Fixed", 0},
        {CURVE_MIN_MAX, "Min/Max", 1}, {CURVE_ZERO_MAX, "Zero/Max", 1},
        {CURVE_GT_ZERO, "> 0", 1},     {CURVE_LT_ZERO, "< 0", 1},
        {CURVE_ABSVAL, "ABSVAL", 1},   {CURVE_EXPO, "EXPO 25", 2},
        {CURVE_DEADBAND, "Deadband", 2}, {CURVE_3POINT, "3 Point", 3},
        {CURVE_5POINT, "5 Point", 5},  {CURVE_7POINT, "7 Point", 7},
        {CURVE_9POINT, "9 Point", 9},  {CURVE_11POINT, "11 Point", 11},
        {CURVE_13POINT, "13 Point", 13}, {CURVE_13POINT | SMOOTH, "13 Point", 13},
        {CURVE_3POINT | SMOOTH, "3 Point", 3}, {CURVE_EXPO | SMOOTH, "EXPO 25", 2},
        {15, "Unknown", 0},            {0x7f, "Unknown", 0},
        {0x8f, "Unknown", 0},          {0xff, "Unknown", 0},
    };
    for (const NameCase &c : cases) {
        Curve curve = make_curve(c.type, {25, -40});
        char buf[CURVE_NAME_SIZE] = {};
        EXPECT_STREQ(CURVE_GetName(buf, &curve), c.name) << c.type;
        EXPECT_EQ(CURVE_NumPoints(&curve), c.points) << c.type;
    }
}

TEST(CurveNames, ExpoNameShowsThePositiveSide)
{
    // The name shows the stored value as it is, even −128 and 127, which the evaluation treats as
    // ±100. The second point, 50, never appears. The result must be the caller's buffer, as the
    // text is formatted into it.
    for (int p : {0, -100, 100, -128, 127}) {
        Curve curve = make_curve(CURVE_EXPO, {p, 50});
        char buf[CURVE_NAME_SIZE];
        const char *name = CURVE_GetName(buf, &curve);
        EXPECT_EQ(name, buf);
        EXPECT_EQ(std::string(name), "EXPO " + std::to_string(p));
    }
}

// Names in a language of its own, loaded from a scratch directory.
class CurveNamesTranslated : public Headless {
protected:
    // Makes the scratch directory the working directory, so that the file load() writes under
    // language/ is found by its relative path.
    void SetUp() override
    {
        Headless::SetUp();
        std::filesystem::current_path(dir_.path());
    }
    // The text is a first line followed by pairs: a line with a colon and the built-in name, then
    // its translation. It has to be on disk before CONFIG_ReadLang runs.
    void load(const std::string &text)
    {
        dir_.write("language/lang_x.txt", text);
        capture_console([] { CONFIG_ReadLang(1); });
    }

private:
    TempDir dir_;
};

TEST_F(CurveNamesTranslated, NamesGoThroughTheLanguageExceptTheSigns)
{
    load("X\n:1-to-1\nEins\n:3 Point\nDrei\n:EXPO %d\nExpo %d!\n:> 0\nPositiv\n:< 0\nNegativ\n"
         ":Unknown\nUnbekannt\n");
    struct Case {
        u32 type;
        const char *name;
    };
    // The file translates both signs, yet "> 0" and "< 0" must come back unchanged. "Fixed" has no
    // entry and keeps its built-in name, and the EXPO translation serves as the format for the
    // point.
    const Case cases[] = {
        {CURVE_NONE, "Eins"},   {CURVE_3POINT, "Drei"}, {CURVE_EXPO, "Expo -40!"}, {CURVE_GT_ZERO, "> 0"},
        {CURVE_LT_ZERO, "< 0"}, {40, "Unbekannt"},      {CURVE_FIXED, "Fixed"},
    };
    for (const Case &c : cases) {
        Curve curve = make_curve(c.type, {-40});
        char buf[CURVE_NAME_SIZE];
        EXPECT_STREQ(CURVE_GetName(buf, &curve), c.name) << c.type;
    }
}

TEST_F(CurveNamesTranslated, LongExpoTranslationIsCutToTheBuffer)
{
    load("X\n:EXPO %d\nExpo-Kurve %d Prozent\n");
    Curve curve = make_curve(CURVE_EXPO, {-100});
    // The 8 bytes past CURVE_NAME_SIZE are filled with '#' to show any write beyond the size the
    // function may use. The kept text has 19 characters, which with the terminating zero fill the
    // 20 bytes.
    char buf[CURVE_NAME_SIZE + 8];
    std::memset(buf, '#', sizeof buf);
    const char *name = CURVE_GetName(buf, &curve);
    EXPECT_EQ(name, buf);
    EXPECT_STREQ(name, "Expo-Kurve -100 Pro");
    for (size_t i = CURVE_NAME_SIZE; i < sizeof buf; i++)
        EXPECT_EQ(buf[i], '#') << i;
}

}  // namespace
