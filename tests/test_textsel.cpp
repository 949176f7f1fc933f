// The stepping rule every selector value follows.
#include <gtest/gtest.h>

#include <climits>

#include "gui/gui.h"

namespace {

struct StepCase {
    s32 value, min, max;
    s8 dir;
    u32 shortstep, longstep;
    s32 expect;
    u8 changed;
};

std::ostream &operator<<(std::ostream &os, const StepCase &c)
{
    return os << "value " << c.value << " in " << c.min << "..." << c.max << " dir " << int{c.dir} << " steps "
              << c.shortstep << "/" << c.longstep;
}

class TextSelectHelper : public testing::TestWithParam<StepCase> {};

TEST_P(TextSelectHelper, StepsClampsAndRounds)
{
    const StepCase &c = GetParam();
    u8 changed = 0xAA;
    EXPECT_EQ(GUI_TextSelectHelper(c.value, c.min, c.max, c.dir, c.shortstep, c.longstep, &changed), c.expect);
    EXPECT_EQ(changed, c.changed);
    // The report is optional.
    EXPECT_EQ(GUI_TextSelectHelper(c.value, c.min, c.max, c.dir, c.shortstep, c.longstep, nullptr), c.expect);
}

INSTANTIATE_TEST_SUITE_P(
    TextSel, TextSelectHelper,
    testing::Values(
        // A step past the end is clamped.
        StepCase{95, 0, 100, 1, 10, 10, 100, 1},
        // No step, but the value is rounded to the short step.
        StepCase{47, 0, 100, 0, 5, 5, 45, 1},
        StepCase{47, 0, 100, 0, 1, 1, 47, 0},
        StepCase{47, 0, 100, 1, 5, 5, 50, 1},
        // At an end nothing moves.
        StepCase{0, 0, 100, -1, 1, 1, 0, 0},
        StepCase{100, 0, 100, 1, 1, 1, 100, 0},
        StepCase{100, 0, 100, 2, 1, 10, 100, 0},
        // A held button takes the long step, whatever the size of dir.
        StepCase{50, 0, 100, 2, 1, 10, 60, 1},
        StepCase{50, 0, 100, -2, 1, 10, 40, 1},
        StepCase{50, 0, 100, 127, 1, 10, 60, 1},
        StepCase{50, 0, 100, -128, 1, 10, 40, 1},
        StepCase{95, 0, 100, 2, 1, 10, 100, 1},
        StepCase{5, 0, 100, -2, 1, 10, 0, 1},
        StepCase{50, 0, 100, 1, 1, 10, 51, 1},
        // An end that is no multiple of the step stays reachable and is
        // kept; rounding never leaves the range.
        StepCase{125, 0, 127, 1, 5, 5, 127, 1},
        StepCase{127, 0, 127, 0, 5, 5, 127, 0},
        StepCase{127, 0, 127, -1, 5, 5, 120, 1},
        StepCase{128, 0, 129, 0, 10, 10, 129, 1},
        // Negative values round like positive ones, mirrored.
        StepCase{-47, -100, 100, 0, 5, 5, -45, 1},
        StepCase{-48, -100, 100, 0, 5, 5, -50, 1},
        StepCase{-100, -100, 100, 1, 10, 10, -90, 1},
        StepCase{-5, -100, 100, 1, 10, 10, 10, 1},
        // Steps as large as their type cannot overflow.
        StepCase{INT32_MAX - 1, 0, INT32_MAX, 2, 1, UINT32_MAX, INT32_MAX, 1},
        StepCase{INT32_MIN + 1, INT32_MIN, 0, -2, 1, UINT32_MAX, INT32_MIN, 1},
        StepCase{0, INT32_MIN, INT32_MAX, 1, UINT32_MAX, 1, INT32_MAX, 1},
        // A value outside the range is brought into it.
        StepCase{200, 0, 100, 0, 1, 1, 100, 1},
        StepCase{-3, 0, 100, 0, 1, 1, 0, 1},
        // A zero step does not move.
        StepCase{50, 0, 100, 1, 0, 0, 50, 0},
        // A reversed range answers its minimum.
        StepCase{5, 10, 0, 1, 1, 1, 10, 1}));

}  // namespace
