#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "planner/plan_figures.h"
#include "planner/swing_plan.h"
#include "tests/bits.h"

namespace swingref {
namespace {

using swingref::testing::sameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct PlanCase {
  const char* name;
  double angle, speed, accel, rate;
  std::array<double, 6> swingBreaks;
  double A;
  std::array<double, 4> strokeBreaks;
};

void expectPlan(const SwingPlan& got, const PlanCase& c) {
  SCOPED_TRACE(c.name);
  for (int i = 0; i < 6; ++i) EXPECT_BITS(got.swingBreaks[i], c.swingBreaks[i]) << "swingBreaks " << i;
  const double minusA = -c.A;
  const std::array<double, 6> accels = {minusA, 0.0, c.A, 0.0, minusA, 0.0};
  for (int i = 0; i < 6; ++i) EXPECT_BITS(got.swingAccels[i], accels[i]) << "swingAccels " << i;
  for (int i = 0; i < 4; ++i) EXPECT_BITS(got.strokeBreaks[i], c.strokeBreaks[i]) << "strokeBreaks " << i;
}

const PlanCase kPlanCases[] = {
    // The worked examples.
    {"30,1,2,100", 30, 1, 2, 100, {0, 50, 2618, 2718, 5286, 5336}, 2, {0, 50, 1309, 1359}},
    {"30,5,2,100", 30, 5, 2, 100, {0, 250, 524, 1024, 1298, 1548}, 2, {0, 250, 262, 512}},
    {"30,100,2,100 unclamped", 30, 100, 2, 100, {0, 256, 512, 1024, 1280, 1536}, 2, {0, 256, 256, 512}},
    {"45,2,3,1000", 45, 2, 3, 1000, {0, 667, 19635, 20969, 39937, 40604}, 3, {0, 667, 9818, 10485}},
    {"1,4,6,1000 unclamped", 1, 4, 6, 1000, {0, 270, 540, 1080, 1350, 1620}, 6, {0, 270, 270, 540}},
    {"10,0.5,1,50", 10, 0.5, 1, 50, {0, 25, 873, 923, 1771, 1796}, 1, {0, 25, 436, 461}},
    // Exact half goes up: t x R = 12.5 gives o = 13.
    {"30,1,8,100 half up", 30, 1, 8, 100, {0, 13, 2618, 2644, 5249, 5262}, 8, {0, 13, 1309, 1322}},
    // Clamp boundary: equal to the unclamped peak speed does not clamp, the next double below does.
    {"speed at peak", 30, 5.116633539732439, 2, 100, {0, 256, 512, 1024, 1280, 1536}, 2, {0, 256, 256, 512}},
    {"speed below peak", 30, 5.1166335397324385, 2, 100, {0, 256, 512, 1024, 1280, 1536}, 2, {0, 256, 256, 512}},
    // The clamp recomputes A as a quotient, one bit off 5.5.
    {"30,0.1,5.5,100", 30, 0.1, 5.5, 100, {0, 2, 26180, 26184, 52362, 52364}, 5.499999999999999, {0, 2, 13090, 13092}},
    // Signs dropped, rate truncated.
    {"-30,-1,-2,100.9", -30, -1, -2, 100.9, {0, 50, 2618, 2718, 5286, 5336}, 2, {0, 50, 1309, 1359}},
    // |rate| below 1: every break 0, the accelerations stay.
    {"rate 0.9", 30, 1, 2, 0.9, {0, 0, 0, 0, 0, 0}, 2, {0, 0, 0, 0}},
    {"rate 0", 30, 1, 2, 0, {0, 0, 0, 0, 0, 0}, 2, {0, 0, 0, 0}},
    {"rate -0.5", 30, 1, 2, -0.5, {0, 0, 0, 0, 0, 0}, 2, {0, 0, 0, 0}},
    // A negative rate runs through the same steps: o = -12 (-12.5 goes up), l = -2605, m = -1296.
    {"rate -100", 30, 1, 8, -100, {0, -12, -2617, -2641, -5246, -5258}, 8, {0, -12, -1308, -1320}},
};

TEST(SwingPlan, WorkedExamplesAndEdgeCasesBitForBit) {
  for (const PlanCase& c : kPlanCases) expectPlan(computeSwingPlan(c.angle, c.speed, c.accel, c.rate), c);
}

TEST(SwingPlan, HalfSampleRampAtRate20RoundsUp) {
  // t = 0.125 and t x R = 2.5.
  EXPECT_EQ(computeSwingPlan(30, 1, 8, 20).swingBreaks[1], 3.0);
}

TEST(SwingPlan, ZeroAccelerationIsPublishedAsPositiveZero) {
  const SwingPlan p = computeSwingPlan(30, 1, 2, 100);
  EXPECT_BITS(p.swingAccels[1], 0.0);
  EXPECT_BITS(p.swingAccels[3], 0.0);
  EXPECT_BITS(p.swingAccels[5], 0.0);
}

// Inputs whose arithmetic has no finite or 32-bit result give the rest plan.
// Each case fails for the cause it names: the planner reports the first it
// meets, and the other inputs would plan (the rate cases swing 1e-18 degrees,
// whose counts fit at any rate).
TEST(SwingPlan, DegenerateInputsGiveTheRestPlan) {
  struct Case {
    const char* name;
    double angle, speed, accel, rate;
    RestCause cause;
  } cases[] = {
      {"angle 0 (0/0 in the cruise counts)", 0, 1, 2, 100, RestCause::noArc},
      {"angle -0", -0.0, 1, 2, 100, RestCause::noArc},
      {"acceleration 0 (infinite ramp time)", 30, 1, 0, 100, RestCause::noAccel},
      {"speed 0 with the clamp (A = 0/0)", 30, 0, 2, 100, RestCause::noSpeed},
      {"NaN angle", kNaN, 1, 2, 100, RestCause::angleNotFinite},
      {"angle whose arc overflows", 1e308, 1, 2, 100, RestCause::angleNotFinite},
      {"NaN acceleration", 30, 1, kNaN, 100, RestCause::accelNotFinite},
      {"NaN rate", 1e-18, 1, 1, kNaN, RestCause::rate},
      {"infinite angle", kInf, 1, 2, 100, RestCause::angleNotFinite},
      {"infinite acceleration", 30, 1, kInf, 100, RestCause::accelNotFinite},
      {"rate 2^31", 1e-18, 1, 1, 2147483648.0, RestCause::rate},
      {"rate -2^31 - 1", 1e-18, 1, 1, -2147483649.0, RestCause::rate},
      {"rate infinite", 1e-18, 1, 1, -kInf, RestCause::rate},
      {"cruise count beyond 32 bits", 30, 1e-9, 2, 100, RestCause::countRange},
      {"counts fit but the period sum does not", 30, 1.745e-6, 2, 100, RestCause::breakRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SwingPlan p = computeSwingPlan(c.angle, c.speed, c.accel, c.rate);
    for (double x : p.swingBreaks) EXPECT_BITS(x, 0.0);
    for (double x : p.swingAccels) EXPECT_BITS(x, 0.0);
    for (double x : p.strokeBreaks) EXPECT_BITS(x, 0.0);
    const PlannedSwing d = deriveSwingPlan(c.angle, c.speed, c.accel, c.rate);
    EXPECT_EQ(d.figures.restCause, c.cause) << restCauseName(d.figures.restCause);
    EXPECT_EQ(d.plan.swingBreaks, p.swingBreaks);
  }
}

// Every rate that truncates to a 32-bit value plans: 2^31 - 1, and -2^31
// with what lies above it down to -2^31 - 1 (exclusive), at the negative rate
// the truncation gives.
TEST(SwingPlan, LargestRatesStillPlanWhenTheCountsFit) {
  const SwingPlan p = computeSwingPlan(0.001, 1e9, 1e12, 2147483647.0);
  EXPECT_GT(p.swingBreaks[5], 0.0);
  EXPECT_LE(p.swingBreaks[5], 2147483647.0);
  for (double rate : {-2147483648.0, -2147483648.9}) {
    SCOPED_TRACE(rate);
    const PlannedSwing d = deriveSwingPlan(1e-18, 1, 1, rate);
    EXPECT_EQ(d.figures.restCause, RestCause::none);
    EXPECT_EQ(d.plan.swingBreaks, (std::array<double, 6>{0, -1, -2, -4, -5, -6}));
  }
}

// Counts near the top of the range, where each break is tested on its own:
// with speed limit, acceleration and rate 1 the clamp gives t = A = h = 1, so
// o = 1 and l = 2 x arcLength - 1 (rounded), and the period 4 + 2l is the
// largest break. A period of 2^31 - 2 plans; one of 2^31 is out of range.
TEST(SwingPlan, PeriodAtTheTopOfTheRangePlansAndOnePastItDoesNot) {
  const double arcPerDegree = 3.14159265358979 * 25.0 / 180.0;
  for (double l : {1073741821.0, 1073741822.0}) {
    SCOPED_TRACE(l);
    const double angle = (l + 1.2) / 2.0 / arcPerDegree;
    const PlannedSwing d = deriveSwingPlan(angle, 1, 1, 1);
    const bool fits = 4.0 + 2.0 * l <= 2147483647.0;
    EXPECT_EQ(d.figures.restCause, fits ? RestCause::none : RestCause::breakRange);
    if (fits) {
      EXPECT_EQ(d.plan.swingBreaks, (std::array<double, 6>{0, 1, 1 + l, 3 + l, 3 + 2 * l, 4 + 2 * l}));
    }
    EXPECT_EQ(computeSwingPlan(angle, 1, 1, 1).swingBreaks, d.plan.swingBreaks);
  }
}

TEST(SwingPlan, InfiniteOrNaNSpeedLimitNeverClamps) {
  for (double speed : {kInf, kNaN}) {
    expectPlan(computeSwingPlan(30, speed, 2, 100),
               {"no clamp", 30, speed, 2, 100, {0, 256, 512, 1024, 1280, 1536}, 2, {0, 256, 256, 512}});
  }
}

}  // namespace
}  // namespace swingref
