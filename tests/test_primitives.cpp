/*
 * Steps the executor's motion primitives one sample at a time and checks what they publish:
 * trapezoid moves, the lead-in, the steady swing and the lead-out. AxisFixture holds the slots a
 * primitive reads and writes, so the count, acceleration, speed and position left by one call feed
 * the next. PlanFixture turns a plan from computeSwingPlan into the latched form the stroke
 * functions take. Many results are compared bit for bit, which tells -0 from +0, while some
 * integrated positions get a tolerance. The last two tests check a function against a second way
 * of computing the same result over many inputs.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "executor/axis_state.h"
#include "executor/executor_phase.h"
#include "executor/stroke.h"
#include "executor/trapezoid.h"
#include "planner/swing_plan.h"
#include "tests/bits.h"

namespace swingref {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One axis with its slots and outputs, stepped one primitive per sample.
struct AxisFixture {
  int32_t count = 0, moveDone = 0, fromMid = 0;
  double accel = 0, vel = 0, pos = 0, moveStart = 0;
  double outAccel = 0, outVel = 0, outPos = 0;
  // Both bind to the fields above, which is how a test sees a primitive's effect in f.count or
  // f.outPos. A copied fixture would still write to the original's fields, so pass it by
  // reference.
  AxisState state{count, accel, vel, pos, moveStart, moveDone};
  AxisOutputs out{outAccel, outVel, outPos};

  struct Sample {
    double a, v, p;
  };
  Sample published() const { return {outAccel, outVel, outPos}; }
};

// The latched plan of the typical run 30, 1, 2, 100.
struct PlanFixture {
  SwingPlan p = computeSwingPlan(30, 1, 2, 100);
  std::array<int32_t, 4> strokeCounts{};
  // The result is built from pointers into p and strokeCounts, so the fixture must outlive it.
  // Stroke breaks are converted to integer counts here; swing breaks stay doubles.
  LatchedPlan view() {
    for (int i = 0; i < 4; ++i) strokeCounts[i] = toInt32(p.strokeBreaks[i]);
    return {p.swingBreaks.data(), p.swingAccels.data(), strokeCounts.data(),
            cycleEndOf(p.swingBreaks.data()), cycleMidOf(p.swingBreaks.data())};
  }
};

// The ramp time is sqrt(D / 6) up to a cap of 2/3 s, where the speed reaches 4. For 7.4 at rate
// 100 the two capped ramps cover 8/3, and the other 4.7333 at speed 4 takes 1.1833 s, or 118
// samples, so the counts are 67, 67 + 118 = 185 and 185 + 67 = 252.
TEST(Trapezoid, CountsForDistances) {
  struct Case {
    double D, R, accelTime;
    int32_t accelCount, coastEnd, moveEnd;
  } cases[] = {
      {0.3, 10, 0.22360679774997896, 2, 2, 4},
      {7.4, 100, 0.6666666666666666, 67, 185, 252},
      {2.7, 100, 0.6666666666666666, 67, 68, 135},  // just above 8/3: capped
      {1.0, 100, 0.408248290463863, 41, 41, 82},
      {0.05, 100, 0.09128709291752768, 9, 9, 18},
      {19.5, 10, 0.6666666666666666, 7, 49, 56},
      {1e-9, 100, std::sqrt(1e-9 / 6.0), 0, 0, 0},
      {0.0, 100, 0.0, 0, 0, 0},  // no 0/0: the move ends at its first sample
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.D);
    const TrapezoidCounts t = trapezoidCounts(c.D, c.R);
    EXPECT_BITS(t.accelTime, c.accelTime);
    EXPECT_EQ(t.accelCount, c.accelCount);
    EXPECT_EQ(t.coastEndCount, c.coastEnd);
    EXPECT_EQ(t.moveEndCount, c.moveEnd);
  }
}

// The quotient is cut toward zero, not floored: -7 / 4 = -1.75 gives -1.
TEST(Trapezoid, QuarterCount) {
  EXPECT_EQ(quarterCount(253), 63);
  EXPECT_EQ(quarterCount(16), 4);
  EXPECT_EQ(quarterCount(3), 0);
  EXPECT_EQ(quarterCount(0), 0);
  EXPECT_EQ(quarterCount(-7), -1);
}

// Returns the published samples with the end sample included, so a move has moveEndCount + 1 of
// them. The guard bounds a move that never reports its end, which then fails the callers' size
// checks.
std::vector<AxisFixture::Sample> runMove(AxisFixture& f, double target, double R) {
  std::vector<AxisFixture::Sample> out;
  for (int guard = 0; guard < 100000; ++guard) {
    const double a0 = f.accel;
    const MoveResult r = moveSample(f.state, f.out, target, f.count, a0, R);
    out.push_back(f.published());
    if (r.ended) break;
  }
  return out;
}

// Speed and position at a sample come from the acceleration and speed of the sample before. The
// ramp of 2.236 samples rounds to 2, so the move covers 6 x 0.2 x 0.2 = 0.24 and not the 0.3 asked
// for.
TEST(Trapezoid, ShortMoveAtRate10PublishesTheListedSamples) {
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    AxisFixture f;
    const auto s = runMove(f, sign * 0.3, 10);
    const AxisFixture::Sample want[] = {
        {6, 0, 0}, {6, 0.6, 0}, {-6, 1.2, 0.06}, {-6, 0.6, 0.18}, {0, 0, 0.24}};
    ASSERT_EQ(s.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k);
      // Integrated zeros and the end sample's cleared values are +0 in either direction.
      auto signedValue = [&](double w) { return w == 0.0 ? 0.0 : sign * w; };
      EXPECT_BITS(s[k].a, k == 4 ? 0.0 : sign * want[k].a);
      EXPECT_BITS(s[k].v, signedValue(want[k].v));
      EXPECT_BITS(s[k].p, signedValue(want[k].p));
    }
    // The next start is the position really reached, 0.24, not the target.
    EXPECT_BITS(f.moveStart, sign * 0.24);
    EXPECT_EQ(f.moveDone, 1);
    EXPECT_EQ(f.count, 0);
  }
}

TEST(Trapezoid, NegativeMoveCoastsWithNegativeZero) {
  AxisFixture f;
  const auto s = runMove(f, -7.4, 100);
  ASSERT_EQ(s.size(), 253u);
  EXPECT_BITS(s[66].a, -6.0);
  EXPECT_BITS(s[67].a, -0.0);
  EXPECT_BITS(s[184].a, -0.0);
  EXPECT_BITS(s[185].a, 6.0);
  // The peak speed is accelCount x 6 / R, not 6 x t.
  EXPECT_DOUBLE_EQ(s[68].v, -4.02);
}

TEST(Trapezoid, TinyAndZeroMovesEndAtTheirFirstSample) {
  for (double target : {1e-9, 0.0, -0.0}) {
    SCOPED_TRACE(target);
    AxisFixture f;
    const auto s = runMove(f, target, 100);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_BITS(s[0].a, 0.0);
    EXPECT_BITS(s[0].v, 0.0);
    EXPECT_FALSE(std::isnan(s[0].p));
    EXPECT_EQ(f.moveDone, 1);
  }
}

// The counts follow the rate passed with the sample, so the count of 100 is suddenly far past the
// end. The end test must therefore accept a count beyond moveEndCount, not just one equal to it.
TEST(Trapezoid, RateChangeMidMoveReshapesTheRest) {
  AxisFixture f;
  for (int k = 0; k < 100; ++k) moveSample(f.state, f.out, 7.4, f.count, f.accel, 100);
  // At rate 10 the move is only 26 samples long: the next sample ends it.
  const MoveResult r = moveSample(f.state, f.out, 7.4, f.count, f.accel, 10);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.moveEndCount, trapezoidCounts(7.4, 10).moveEndCount);
}

// Ramping at 2 for 50 samples gives a speed of 1, and 1309 samples from the start of one ramp to
// the start of the other make 13.09, the arc of 30 degrees at radius 25.
TEST(Stroke, LeadInOfTheTypicalPlan) {
  PlanFixture pf;
  const LatchedPlan plan = pf.view();
  AxisFixture f;
  f.pos = 5.0;  // axis A's lead-in starts from 0 wherever it stood
  for (int32_t k = 0; k <= 1359; ++k) {
    const double a0 = f.accel;
    const bool ended = leadInSample(f.state, f.out, f.count, a0, 100, plan, true);
    const double want = k < 50 ? 2.0 : k < 1309 ? 0.0 : k <= 1358 ? -2.0 : 2.0;
    // The end sample publishes 0 instead of a segment's acceleration; that is checked after the
    // loop.
    if (k < 1359) {
      EXPECT_BITS(f.outAccel, want) << k;
    }
    EXPECT_EQ(ended, k == 1359);
  }
  EXPECT_BITS(f.outAccel, 0.0);
  EXPECT_BITS(f.outVel, 0.0);
  EXPECT_NEAR(f.outPos, 13.09, 1e-9);
  EXPECT_EQ(f.count, 0);
}

TEST(Stroke, OnlyAxisALeadInClearsThePosition) {
  PlanFixture pf;
  const LatchedPlan plan = pf.view();
  for (bool clears : {true, false}) {
    AxisFixture f;
    f.pos = -3.5;
    leadInSample(f.state, f.out, 0, 0.0, 100, plan, clears);
    EXPECT_BITS(f.outPos, clears ? 0.0 : -3.5);
  }
}

// From rest at +13.09 the swing reaches -13.09 at the half period, sample 2668, where the speed
// passes through zero in the middle of the +2 segment, and is back at the top at 5336.
TEST(Stroke, SwingSegmentsOfTheTypicalPlan) {
  PlanFixture pf;
  const LatchedPlan plan = pf.view();
  ASSERT_EQ(plan.cycleEnd, 5336);
  ASSERT_EQ(plan.cycleMid, 2668);
  AxisFixture f;
  f.pos = 13.089969389957458;
  double lowest = 0;
  for (int32_t k = 0; k <= 5336; ++k) {
    const double want = k < 50 ? -2.0 : k < 2618 ? 0.0 : k < 2718 ? 2.0 : k < 5286 ? 0.0 : -2.0;
    EXPECT_BITS(swingAccel(k, plan), want) << k;
    swingSample(f.state, f.out, f.count, f.accel, 100, plan);
    if (k == 0 || k == 2668) {
      EXPECT_BITS(f.outVel, 0.0) << k;
    }
    if (k == 2668) lowest = f.outPos;
  }
  EXPECT_EQ(f.count, 0);  // a period has cycleEnd + 1 samples
  EXPECT_NEAR(lowest, -13.09, 1e-3);
  EXPECT_NEAR(f.outPos, 13.09, 1e-3);
}

// A lead-out may start at rest at either end of the swing. From the half period the accelerations
// are mirrored, and fromMid carries that choice through the stroke until the end sample clears it.
TEST(Stroke, LeadOutFromEitherBoundaryEndsAtZero) {
  PlanFixture pf;
  const LatchedPlan plan = pf.view();
  struct Case {
    int32_t startK;
    double startPos, firstAccel;
  } cases[] = {{0, 13.09, -2.0}, {2668, -13.09, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startK);
    AxisFixture f;
    f.count = c.startK;
    f.pos = c.startPos;
    int samples = 0;
    for (;;) {
      // A copy, because the call may reset k to 0, which is checked below.
      int32_t k = f.count;
      const double a0 = f.accel;
      const bool ended = leadOutSample(f.state, f.out, k, a0, 100, plan, f.fromMid, samples == 0);
      if (samples == 0) {
        EXPECT_BITS(f.outAccel, c.firstAccel);
        EXPECT_EQ(k, 0);  // a lead-out from the half period restarts at sample 0
      }
      ++samples;
      if (ended) break;
    }
    EXPECT_EQ(samples, 1360);
    EXPECT_BITS(f.outAccel, 0.0);
    EXPECT_BITS(f.outVel, 0.0);
    EXPECT_BITS(f.outPos, 0.0);
    EXPECT_BITS(f.pos, 0.0);
    EXPECT_EQ(f.fromMid, 0);
  }
}

TEST(Stroke, LeadOutEndsWhenTheHalfPeriodFallsWithinTheStroke) {
  // A tiny swing at a high rate: period 0, 0, 1, 1, 2, 2 and stroke 0, 0, 1, 1,
  // so the half period (1) is also the stroke's last sample.
  const SwingPlan p = computeSwingPlan(0.000634867324, 0.5, 10000, 1000);
  std::array<int32_t, 4> strokeCounts{};
  for (int i = 0; i < 4; ++i) strokeCounts[i] = toInt32(p.strokeBreaks[i]);
  const LatchedPlan plan{p.swingBreaks.data(), p.swingAccels.data(), strokeCounts.data(),
                         cycleEndOf(p.swingBreaks.data()), cycleMidOf(p.swingBreaks.data())};
  // The case depends on this overlap. Count 1 must restart the stroke when it is the first sample
  // but end it when it is the second, so only the first-sample flag separates the two.
  ASSERT_EQ(plan.cycleMid, strokeCounts[3]);
  for (int32_t startK : {0, plan.cycleMid}) {
    SCOPED_TRACE(startK);
    AxisFixture f;
    f.count = startK;
    int samples = 0;
    bool ended = false;
    while (!ended && samples < 10) {
      int32_t k = f.count;
      ended = leadOutSample(f.state, f.out, k, f.accel, 1000, plan, f.fromMid, samples == 0);
      ++samples;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(samples, 2);
  }
}

// Comparisons with NaN are false, so a NaN break just makes its segment tests fail, and an
// acceleration must still come out as a number.
TEST(Stroke, GarbagePlanGivesDefinedAccelerations) {
  double breaks[6] = {0, kNaN, 5, 3, -4, 2};
  double accels[6] = {-1, 0, 1, 0, -1, 0};
  int32_t strokes[4] = {0, INT32_MIN, INT32_MIN, INT32_MIN};
  const LatchedPlan plan{breaks, accels, strokes, cycleEndOf(breaks), cycleMidOf(breaks)};
  for (int32_t k : {0, 1, 4, 7, INT32_MAX, INT32_MIN}) {
    const double a = swingAccel(k, plan);
    EXPECT_FALSE(std::isnan(a)) << k;
    EXPECT_FALSE(std::isnan(strokeAccel(k, plan))) << k;
  }
  // Out-of-order breaks that match no segment coast.
  EXPECT_BITS(swingAccel(6, plan), 0.0);
}

// The steady swing's half period, from the end count alone, against the
// rounding of the last break, wherever that is at least 2: around every
// power of two (where adding 0.5 may round) and at a spread of fractions.
TEST(Stroke, HalfPeriodOfALongPeriodFromItsEndCount) {
  std::vector<double> lasts;
  for (int e = 1; e <= 31; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double x : {p - 1, p - 0.5, p, p + 0.5})
      for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, INFINITY)}) lasts.push_back(y);
  }
  // The fixed seed gives the same values on each run. The top 53 bits become a fraction below 1,
  // which spreads the breaks from 2 up to 2^31.
  uint64_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    lasts.push_back(2.0 + static_cast<double>(seed >> 11) * 0x1p-53 * 2147483646.0);
  }
  int checked = 0;
  for (double last : lasts) {
    const double breaks[6] = {0, 0, 0, 0, 0, last};
    const int32_t end = cycleEndOf(breaks);
    // The formula is only meant for end counts of at least 2; the loop over powers of two also
    // yields breaks near 1.
    if (end < 2) continue;
    ++checked;
    EXPECT_EQ(cycleMidOfLongPeriod(end), cycleMidOf(breaks)) << testing::describe(last);
  }
  // Keeps the test from passing because nearly everything was skipped.
  EXPECT_GT(checked, 100000);
}

// The swing's segment search against its rule, the five tests made in turn,
// for breaks in every order, equal, infinite or NaN, and counts on, between
// and beyond them: the search makes its comparisons in another order.
TEST(Stroke, SwingAccelIsTheFirstSegmentTestThatHolds) {
  // The order matters when breaks are out of order: with b1 = 5, b2 = 2 and b3 = 7, count 3 meets
  // both the first and the third test, and the first wins.
  auto inTurn = [](int32_t k, const double* b, const double* g, int32_t cycleEnd) {
    const double x = static_cast<double>(k);
    if (x < b[1]) return g[0];
    if (b[1] <= x && x < b[2]) return g[1];
    if (b[2] <= x && x < b[3]) return g[2];
    if (b[3] <= x && x < b[4]) return g[3];
    // One count past cycleEnd still belongs to the last segment: with cycleEnd 5, count 6 gives
    // g[4] and count 7 gives 0.
    if (b[4] <= x && wrapSub(k, 1) <= cycleEnd) return g[4];
    return 0.0;
  };
  const double values[] = {kNaN, -INFINITY, 2, 4.5, 5, 7, INFINITY};
  // The values all differ and none is 0, so a wrong segment or a wrong fall-through shows. The 99
  // is never a right answer.
  const double accels[6] = {-1, 10, 1, 20, -2, 99};
  const int32_t strokes[4] = {};
  int differ = 0;
  for (double b1 : values)
    for (double b2 : values)
      for (double b3 : values)
        for (double b4 : values)
          for (int32_t cycleEnd : {-3, 5, 8}) {
            const double breaks[6] = {0, b1, b2, b3, b4, 0};
            const LatchedPlan plan{breaks, accels, strokes, cycleEnd, 0};
            for (int32_t k : {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, INT32_MAX}) {
              const double want = inTurn(k, breaks, accels, cycleEnd);
              // The increment runs only on a mismatch, so differ counts them all while just the
              // first five are printed.
              if (std::bit_cast<uint64_t>(swingAccel(k, plan)) != std::bit_cast<uint64_t>(want) &&
                  ++differ <= 5)
                ADD_FAILURE() << "k " << k << ", breaks " << b1 << " " << b2 << " " << b3 << " "
                              << b4 << ", cycleEnd " << cycleEnd;
            }
          }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace swingref
