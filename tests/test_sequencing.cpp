// The executor's sequencing, driven directly on its logic: the run timeline,
// the reposition and hold timeline, the further cases, and the stuck states
// that the block must always leave.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string_view>

#include "executor/executor_phase.h"
#include "executor/executor_state.h"
#include "executor/reposition.h"
#include "executor/running_branch.h"
#include "tests/bits.h"
#include "tests/executor_harness.h"
#include "tests/phase_assertions.h"

namespace swingref {
namespace {

using testing::atHoldIdle;
using testing::atIdle;
using testing::ExecutorHarness;
using testing::inHoldIdle;
using testing::isIdle;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const SwingPlan kTypical = testing::typicalPlan();

// Steps the harness through steps [from, to), setting commands per step first.
void run(ExecutorHarness& h, int from, int to, const std::function<void(int)>& commands,
         const std::function<void(int)>& check = nullptr) {
  for (int n = from; n < to; ++n) {
    commands(n);
    h.step();
    if (check) check(n);
  }
}

TEST(Sequencing, StartUpWithoutCommandsWritesNothing) {
  ExecutorHarness h(kTypical);
  h.y = {9, 9, 9, 9, 9, 9};
  for (int n = 0; n < 50; ++n) h.step();
  for (double y : h.y) EXPECT_EQ(y, 9.0);
  for (int32_t v : h.iw) EXPECT_EQ(v, 0);
  for (double v : h.rw) EXPECT_BITS(v, 0.0);
}

// One value a timeline expects after a step: an output or a slot by its name,
// bit for bit unless a tolerance is given. "idle" and "holdIdle" are the
// executor's own predicates, 1 when they hold.
struct Checkpoint {
  int step;
  const char* column;
  double value;
  double tolerance = 0.0;
};

double columnOf(const ExecutorHarness& h, std::string_view name) {
  static constexpr const char* kOutputs[6] = {"aAcc", "aVel", "aPos", "bAcc", "bVel", "bPos"};
  for (int i = 0; i < 6; ++i)
    if (name == kOutputs[i]) return h.y[i];
  if (name == "idle") return isIdle(h);
  if (name == "holdIdle") return inHoldIdle(h);
  for (const SlotName& slot : kIWorkSlotNames)
    if (name == slot.name) return h.i(slot.first);
  for (const SlotName& slot : kRWorkSlotNames)
    if (name == slot.name) return h.r(slot.first);
  ADD_FAILURE() << "no column " << name;
  return kNaN;
}

// Runs steps [0, steps) and checks every checkpoint at its step; a failure
// names the step and the column.
void checkTimeline(ExecutorHarness& h, int steps, const std::function<void(int)>& commands,
                   std::span<const Checkpoint> timeline) {
  const Checkpoint* next = timeline.data();
  const Checkpoint* end = next + timeline.size();
  run(h, 0, steps, commands, [&](int n) {
    for (; next != end && next->step == n; ++next) {
      const double got = columnOf(h, next->column);
      if (next->tolerance > 0.0)
        EXPECT_NEAR(got, next->value, next->tolerance) << "step " << n << ", " << next->column;
      else
        EXPECT_BITS(got, next->value) << "step " << n << ", " << next->column;
    }
  });
  EXPECT_EQ(next, end) << "checkpoints beyond the run";
}

TEST(Sequencing, TypicalRunTimeline) {
  ExecutorHarness h(kTypical);
  const Checkpoint timeline[] = {
      {0, "aAcc", 2.0},  // A's lead-in begins
      {0, "aVel", 0.0},      {0, "aPos", 0.0},
      {0, "bStarted", 0},    {1333, "bStarted", 0},
      {1334, "bStarted", 1},  // B's lead-in begins during A's
      {1334, "bAcc", 2.0},   {1334, "bPos", 0.0},
      {1334, "aCycling", 0}, {1359, "aAcc", -2.0},  // A's first swing sample
      {1359, "aVel", 0.0},   {1359, "aPos", 13.09, 5e-3},
      {1359, "aCycling", 1}, {2693, "bCycling", 1},  // B's first swing sample
      {2693, "bAcc", -2.0},  {2693, "bPos", 13.09, 5e-3},
      {4027, "runLatch", 0},  // A at its half period takes the stop; lead-out forwards
      {4027, "aAcc", 2.0},   {4027, "aLeadOutFromMid", 1},
      {5360, "bStarted", 1}, {5361, "bStarted", 0},  // B follows at its own half period
      {5361, "bAcc", 2.0},   {5361, "aCycling", 1},
      {5385, "aCycling", 1}, {5386, "aCycling", 0},  // A's lead-out ends at rest at 0
      {5386, "aAcc", 0.0},   {5386, "aVel", 0.0},
      {5386, "aPos", 0.0},   {6719, "bCycling", 1},
      {6720, "bCycling", 0}, {6720, "bPos", 0.0},
      {6720, "idle", 1},
  };
  checkTimeline(
      h, 6722, [&](int n) { h.runCmd = n < 3000 ? 1 : 0; }, timeline);
  // Idle again: the next runCmd 1 starts a new lead-in at once.
  h.runCmd = 1;
  h.step();
  EXPECT_BITS(h.aAcc(), 2.0);
  EXPECT_EQ(h.i(iwork::runLatch), 1);
}

TEST(Sequencing, RepositionAndHoldTimeline) {
  ExecutorHarness h(kTypical);
  const Checkpoint timeline[] = {
      {0, "aMoveActive", 1},
      {0, "bMoveActive", 1},
      {0, "latchedAngle", 60.0},
      {159, "bMoveDone", 0},
      {160, "bMoveDone", 1},
      {227, "holdMode", 0},
      {228, "holdMode", 1},
      {228, "aPos", 6.4722, 1e-9},
      {228, "bPos", 3.7386, 1e-9},
      {400, "bFirst", 1},  // B goes first
      {400, "aMoveActive", 0},
      {462, "aMoveActive", 0},
      {463, "aMoveActive", 1},  // B produced its quarter-count sample 63
      {463, "aCount", 0},
      {464, "aCount", 1},
      {652, "bMoveActive", 1},
      {653, "holdIdle", 1},
      {800, "bFirst", 1},
      {804, "aMoveActive", 1},
      {804, "aCount", 0},
      {805, "aCount", 1},
      {1200, "returnToZero", 1},
      {1200, "aCount", 1},
      {1200, "bCount", 1},
      {1427, "holdMode", 1},
      {1428, "holdMode", 0},
      {1428, "aPos", -0.062399999999999858},  // -0.0624, where the move started
      {1428, "aMoveStart", -0.062399999999999858},
      {1428, "bPos", 0.038400000000000288},  // 0.0384
      {1428, "idle", 1},
  };
  checkTimeline(
      h, 1430,
      [&](int n) {
        h.repositionCmd = n < 1200 ? 1.0 : 0.0;
        h.targetAngle = n < 400 ? 60 : n < 800 ? 120 : -120;
      },
      timeline);
}

TEST(Sequencing, StopAtThePeriodStartRunsTheLeadOutBackwards) {
  // runCmd falls after A's half period, so A takes the stop at k = 0 (step 6696) at +13.09.
  ExecutorHarness h(kTypical);
  run(h, 0, 6697, [&](int n) { h.runCmd = n < 5000 ? 1 : 0; });
  EXPECT_EQ(h.i(iwork::runLatch), 0);
  EXPECT_EQ(h.i(iwork::aLeadOutFromMid), 0);
  EXPECT_BITS(h.aAcc(), -2.0);
}

TEST(Sequencing, StopIsSeenOnlyAtABoundary) {
  ExecutorHarness h(kTypical);
  // A zero between boundaries is never seen.
  run(h, 0, 4100, [&](int n) { h.runCmd = (n >= 2000 && n < 2100) ? 0 : 1; });
  EXPECT_EQ(h.i(iwork::runLatch), 1);
  EXPECT_EQ(h.i(iwork::bStarted), 1);
  // A zero present at A's boundary (step 6696) is latched; B stops at its next
  // boundary (8030) though runCmd is back at 1.
  run(h, 4100, 8031, [&](int n) { h.runCmd = n == 6696 ? 0 : 1; });
  EXPECT_EQ(h.i(iwork::runLatch), 0);
  EXPECT_EQ(h.i(iwork::bStarted), 0);
  EXPECT_EQ(h.i(iwork::bLeadOutFromMid), 0);  // B at its period start, +13.09
  EXPECT_BITS(h.bAcc(), -2.0);
}

TEST(Sequencing, StopAtTheFirstBoundaryLetsBFinishItsLeadIn) {
  ExecutorHarness h(kTypical);
  run(h, 0, 1359, [&](int) { h.runCmd = 1; });
  int aEnded = -1, bEnded = -1, bSwingStart = -1;
  run(
      h, 1359, 5000, [&](int) { h.runCmd = 0; },
      [&](int n) {
        if (n == 1359) {
          EXPECT_BITS(h.aAcc(), -2.0);  // lead-out at once, backwards
        }
        if (aEnded < 0 && h.i(iwork::aCycling) == 0) aEnded = n;
        if (bSwingStart < 0 && h.i(iwork::bCycling) == 1) bSwingStart = n;
        if (bEnded < 0 && bSwingStart >= 0 && h.i(iwork::bCycling) == 0) bEnded = n;
      });
  EXPECT_EQ(aEnded, 2718);
  EXPECT_EQ(bSwingStart, 2693);
  EXPECT_EQ(bEnded, 2693 + 1359);
  EXPECT_TRUE(atIdle(h));
}

TEST(Sequencing, RunAndRepositionTogetherAtIdle) {
  ExecutorHarness h(kTypical);
  h.runCmd = 1;
  h.repositionCmd = 1.0;
  h.targetAngle = 60;
  h.step();
  EXPECT_EQ(h.i(iwork::aCycling), 0);
  EXPECT_EQ(h.i(iwork::aMoveActive), 1);
  EXPECT_EQ(h.i(iwork::bMoveActive), 1);
  EXPECT_BITS(h.aAcc(), 6.0);  // move, not lead-in
  EXPECT_BITS(h.bAcc(), 6.0);
  EXPECT_BITS(h.r(rwork::planBreaks + 5), 0.0);  // no plan latched
}

TEST(Sequencing, RepositionDuringTheSwing) {
  for (double runAfter : {1.0, 0.0}) {
    SCOPED_TRACE(runAfter);
    ExecutorHarness h(kTypical);
    int holdAt = -1;
    run(
        h, 0, 7000,
        [&](int n) {
          h.runCmd = n < 3000 ? 1 : runAfter;
          h.repositionCmd = n < 3000 ? 0.0 : 1.0;
          h.targetAngle = 45;
        },
        [&](int n) {
          if (n == 4027) {  // A first at its half period: lead-out
            EXPECT_EQ(h.i(iwork::aFirst), 1);
            EXPECT_BITS(h.aAcc(), 2.0);
          }
          if (n == 5361) {  // B second, straight into its move from -13.09
            EXPECT_EQ(h.i(iwork::bRepositionTaken), 1);
            EXPECT_EQ(h.i(iwork::bFirst), 0);
            EXPECT_EQ(h.i(iwork::bMoveActive), 1);
            EXPECT_BITS(h.bAcc(), 6.0);
            EXPECT_NEAR(h.r(rwork::bMoveStart), -13.09, 5e-3);
          }
          if (n == 5386) {  // A's lead-out ends and its move starts from 0 in the same step
            EXPECT_EQ(h.i(iwork::aMoveActive), 1);
            EXPECT_BITS(h.aAcc(), 6.0);
          }
          if (holdAt < 0 && h.i(iwork::holdMode) == 1) holdAt = n;
        });
    ASSERT_GT(holdAt, 5386);
    EXPECT_NEAR(h.aPos(), 7.4 * std::sin(45 / 360.0 * 2 * 3.14159265358979), 0.1);
    EXPECT_NEAR(h.bPos(), 7.4 * std::cos(45 / 360.0 * 2 * 3.14159265358979), 0.1);
  }
}

TEST(Sequencing, PlanChangeDuringARunWaitsForTheNextLeadIn) {
  ExecutorHarness h(kTypical);
  run(h, 0, 10, [&](int) { h.runCmd = 1; });
  h.plan = computeSwingPlan(45, 2, 3, 100);
  run(h, 10, 7000, [&](int n) { h.runCmd = n < 3000 ? 1 : 0; });
  EXPECT_BITS(h.r(rwork::planBreaks + 5), 5336.0);
  EXPECT_TRUE(atIdle(h));
  h.runCmd = 1;
  h.step();
  EXPECT_BITS(h.r(rwork::planBreaks + 5), h.plan.swingBreaks[5]);
}

TEST(Sequencing, ZeroAngleRepositionMovesOnlyB) {
  ExecutorHarness h(kTypical);
  h.repositionCmd = 1.0;
  h.step();
  EXPECT_EQ(h.i(iwork::aMoveDone), 1);  // nothing to cover: ends at its first sample
  EXPECT_BITS(h.aAcc(), 0.0);
  EXPECT_BITS(h.aVel(), 0.0);
  for (int n = 1; n < 300; ++n) h.step();
  EXPECT_TRUE(atHoldIdle(h));
  EXPECT_BITS(h.aPos(), 0.0);
  EXPECT_NEAR(h.bPos(), 7.4, 0.05);
}

TEST(Sequencing, HoldFollowsWToMinusWWithShortMoves) {
  ExecutorHarness h(kTypical);
  h.repositionCmd = 1.0;
  h.targetAngle = 60;
  for (int n = 0; n < 300; ++n) h.step();
  ASSERT_TRUE(atHoldIdle(h));
  h.targetAngle = -60;
  int steps = 0;
  do {
    h.step();
    ++steps;
  } while (!inHoldIdle(h) && steps < 1000);
  EXPECT_LT(steps, 40);
  EXPECT_BITS(h.r(rwork::latchedAngle), -60.0);
}

TEST(Sequencing, ReleaseDuringAHoldMoveWaitsForTheChange) {
  ExecutorHarness h(kTypical);
  h.repositionCmd = 1.0;
  h.targetAngle = 60;
  for (int n = 0; n < 300; ++n) h.step();
  h.targetAngle = 120;
  h.step();
  h.repositionCmd = 0.0;
  int returnAt = -1;
  for (int n = 0; n < 1000 && returnAt < 0; ++n) {
    h.step();
    if (h.i(iwork::returnToZero) == 1) returnAt = n;
    if (returnAt < 0) {
      EXPECT_EQ(h.i(iwork::holdMode), 1);
    }
  }
  EXPECT_GT(returnAt, 200);
}

TEST(Sequencing, NaNTargetInHoldStartsNothingAndKeepsReading) {
  ExecutorHarness h(kTypical);
  h.repositionCmd = 1.0;
  h.targetAngle = 60;
  for (int n = 0; n < 300; ++n) h.step();
  h.targetAngle = kNaN;
  for (int n = 0; n < 10; ++n) h.step();
  EXPECT_TRUE(atHoldIdle(h));
  h.repositionCmd = 0.0;
  for (int n = 0; n < 300; ++n) h.step();
  EXPECT_TRUE(atIdle(h));
}

TEST(Sequencing, RateBelowOneFreezesTheStep) {
  ExecutorHarness h(kTypical);
  h.runCmd = 1;
  for (int n = 0; n < 100; ++n) h.step();
  const auto iw = h.iw;
  const auto rw = h.rw;
  const auto y = h.y;
  for (double rate : {0.0, 0.5, -100.0, kNaN}) {
    h.sampleRate = rate;
    h.step();
  }
  EXPECT_EQ(h.iw, iw);
  for (int i = 0; i < kExecutorRWorkLength; ++i) EXPECT_BITS(h.rw[i], rw[i]);
  for (int i = 0; i < 6; ++i) EXPECT_BITS(h.y[i], y[i]);
  h.sampleRate = 100;
  h.step();
  EXPECT_EQ(h.i(iwork::aCount), 101);
}

// --- States the plain rules would never leave -------------------------------

// Runs with both commands released until the block is idle or in hold with no
// move; returns the step count, or -1 when it never gets there.
int settle(ExecutorHarness& h, int limit) {
  for (int n = 0; n < limit; ++n) {
    if (isIdle(h) || inHoldIdle(h)) return n;
    h.step();
  }
  return -1;
}

TEST(StuckStates, RunCommandOtherThanZeroOrOneStartsNothingAndLocksNothing) {
  for (double cmd : {2.0, -1.0, kNaN, 1e12}) {
    SCOPED_TRACE(cmd);
    ExecutorHarness h(kTypical);
    h.runCmd = cmd;
    for (int n = 0; n < 20; ++n) h.step();
    EXPECT_TRUE(atIdle(h));
    EXPECT_EQ(h.i(iwork::aCount), 0);
    h.runCmd = 1;
    h.step();
    EXPECT_BITS(h.aAcc(), 2.0);  // the block read its command again
  }
}

TEST(StuckStates, RepositionTakenUpByBOnlyIsCompletedByA) {
  // B takes the reposition at its half period (5361); it is gone by A's next boundary.
  for (double runAfter : {1.0, 0.0}) {
    SCOPED_TRACE(runAfter);
    ExecutorHarness h(kTypical);
    run(h, 0, 5362, [&](int n) {
      h.runCmd = 1;
      h.repositionCmd = n == 5361 ? 1.0 : 0.0;
      h.targetAngle = 30;
    });
    ASSERT_EQ(h.i(iwork::bFirst), 1);
    ASSERT_EQ(h.i(iwork::aRepositionTaken), 0);
    h.runCmd = runAfter;
    h.repositionCmd = 0.0;
    ASSERT_GE(settle(h, 20000), 0);
    EXPECT_TRUE(atHoldIdle(h));
    EXPECT_BITS(h.r(rwork::latchedAngle), 30.0);
  }
}

TEST(StuckStates, RepositionTakenUpByAOnlyIsCompletedByB) {
  ExecutorHarness h(kTypical);
  run(h, 0, 4028, [&](int n) {
    h.runCmd = 1;
    h.repositionCmd = n == 4027 ? 1.0 : 0.0;
  });
  ASSERT_EQ(h.i(iwork::aFirst), 1);
  h.repositionCmd = 0.0;
  ASSERT_GE(settle(h, 20000), 0);
  EXPECT_TRUE(atHoldIdle(h));
}

TEST(StuckStates, RepositionRaisedDuringAStopIsCompleted) {
  // A takes the stop at 4027; the reposition reaches B's next boundary only.
  ExecutorHarness h(kTypical);
  run(h, 0, 5362, [&](int n) {
    h.runCmd = n < 4000 ? 1 : 0;
    h.repositionCmd = n == 5361 ? 1.0 : 0.0;
  });
  ASSERT_EQ(h.i(iwork::bFirst), 1);
  h.repositionCmd = 0.0;
  ASSERT_GE(settle(h, 20000), 0);
  EXPECT_TRUE(atHoldIdle(h));
  // And from hold the release brings the block back to idle.
  h.repositionCmd = 0.0;
  h.step();
  ASSERT_GE(settle(h, 20000), 0);
  EXPECT_TRUE(atIdle(h));
}

TEST(StuckStates, BHalfAPeriodBehindStillStops) {
  // One-sample ramps: bStartCount (5) is not below s3 (5), so B's boundaries
  // fall one sample before A's and its next one after A's lead-out has ended.
  SwingPlan p;
  p.swingBreaks = {0, 1, 9, 11, 19, 20};
  p.swingAccels = {-1, 0, 1, 0, -1, 0};
  p.strokeBreaks = {0, 1, 4, 5};
  ExecutorHarness h(p);
  run(h, 0, 21, [&](int) { h.runCmd = 1; });
  ASSERT_EQ(h.i(iwork::bCycling), 1);
  h.runCmd = 0;
  ASSERT_GE(settle(h, 200), 0);
  EXPECT_TRUE(atIdle(h));
  EXPECT_EQ(h.i(iwork::bStarted), 0);
}

TEST(StuckStates, HoldChangeWhoseFirstAxisHasNowhereToGo) {
  // At rate 20 the reposition to 0 leaves B below 7.4, so going back to 0
  // after a NaN angle makes A first, with a move of exactly zero distance.
  ExecutorHarness h(kTypical);
  h.sampleRate = 20;
  h.repositionCmd = 1.0;
  for (int n = 0; n < 100; ++n) h.step();
  ASSERT_TRUE(atHoldIdle(h));
  ASSERT_LE(h.r(rwork::bMoveStart), 7.4);
  h.targetAngle = kNaN;
  h.step();
  h.targetAngle = 0.0;
  h.step();
  EXPECT_EQ(h.i(iwork::aFirst), 1);
  EXPECT_EQ(h.i(iwork::bMoveActive), 1);  // B started after A's single sample
  ASSERT_GE(settle(h, 1000), 0);
  EXPECT_TRUE(atHoldIdle(h));
}

TEST(StuckStates, RateDropDuringAStaggeredHoldMoveStillStartsTheSecondAxis) {
  ExecutorHarness h(kTypical);
  h.repositionCmd = 1.0;
  h.targetAngle = 60;
  for (int n = 0; n < 300; ++n) h.step();
  h.targetAngle = 120;  // B first, quarter count 63 at rate 100
  for (int n = 0; n < 20; ++n) h.step();
  ASSERT_EQ(h.i(iwork::aMoveActive), 0);
  h.sampleRate = 10;  // B's counts shrink: quarter count 6, already passed
  ASSERT_GE(settle(h, 2000), 0);
  EXPECT_TRUE(atHoldIdle(h));
  EXPECT_NEAR(h.aPos(), 7.4 * std::sin(120 / 360.0 * 2 * 3.14159265358979), 0.5);
}

TEST(StuckStates, GarbagePlansNeverLockTheBlock) {
  const double bad[] = {kNaN, -5.0, 1e300, -1e300};
  for (double x : bad) {
    SCOPED_TRACE(x);
    SwingPlan p = kTypical;
    p.swingBreaks[1] = x;
    p.swingBreaks[5] = x;
    p.strokeBreaks[3] = x;
    ExecutorHarness h(p);
    h.runCmd = 1;
    for (int n = 0; n < 3000; ++n) h.step();
    for (double y : h.y) EXPECT_TRUE(std::isfinite(y));
    h.runCmd = 0;
    ASSERT_GE(settle(h, 200000), 0);
    h.repositionCmd = 1.0;
    h.targetAngle = 60;
    h.step();
    ASSERT_GE(settle(h, 200000), 0);
    EXPECT_TRUE(atHoldIdle(h));
  }
}

// --- The shortcuts: the steady swing and the still hold step take their own
// way through executorStep; each must leave what its branch would. ---

// The same slots and outputs, bit for bit.
bool sameAs(const ExecutorHarness& a, const ExecutorHarness& b) {
  return a.iw == b.iw && std::memcmp(a.rw.data(), b.rw.data(), sizeof a.rw) == 0 &&
         std::memcmp(a.y.data(), b.y.data(), sizeof a.y) == 0;
}

// Values that tell every slot and output apart, the velocity output apart
// from the velocity slot (the position integrates the output).
void fillMotion(ExecutorHarness& w) {
  for (int i = rwork::aAccel; i <= rwork::bPos; ++i) w.rw[i] = 0.25 * i - 3.0;
  for (int i = 0; i < 6; ++i) w.y[i] = 0.125 * i + 0.5;
}

TEST(Shortcuts, SteadySwingStepIsTheRunningBranchs) {
  constexpr double kBig = 2147483648.0;  // 2^31
  const double lastBreaks[] = {5336, 5335, 5336.5, 5335.5, 2,        2.5,        3,    3.999, 1.5,
                               1,    0,    -3,     kNaN,   kBig - 1, kBig - 0.5, kBig, 1e300};
  struct Inner {
    double b1, b2, b3, b4;
  };
  const Inner inners[] = {{50, 2618, 2718, 5286},
                          {2618, 50, 5286, 2718},
                          {kNaN, 2618, 2718, 5286},
                          {50, kNaN, 2718, kNaN},
                          {1, 1, 1, 1}};
  const double rates[] = {100, 1, 0.5, kNaN};
  int fast = 0;
  for (double b5 : lastBreaks) {
    for (const Inner& b : inners) {
      ExecutorHarness base(kTypical);
      base.plan.swingBreaks[1] = b.b1;
      base.plan.swingBreaks[2] = b.b2;
      base.plan.swingBreaks[3] = b.b3;
      base.plan.swingBreaks[4] = b.b4;
      base.plan.swingBreaks[5] = b5;
      ExecutorState st = base.state();
      for (int i = 0; i < 6; ++i) st.planBreaks()[i] = base.plan.swingBreaks[i];
      for (int i = 0; i < 6; ++i) st.planAccels()[i] = 0.5 + i;  // every segment apart
      for (int i = 0; i < 4; ++i) st.strokeCounts()[i] = toInt32(base.plan.strokeBreaks[i]);
      st.runLatch() = st.aCycling() = st.bCycling() = st.bStarted() = 1;
      fillMotion(base);
      base.runCmd = 1.0;
      const int32_t end = cycleEndOf(st.planBreaks());
      const int32_t mid = cycleMidOf(st.planBreaks());
      // Around the half period and the end, which wrap for the plans without one.
      const int32_t counts[] = {0,
                                1,
                                2,
                                wrapSub(mid, 1),
                                mid,
                                wrapAdd(mid, 1),
                                wrapSub(end, 1),
                                end,
                                wrapAdd(end, 1),
                                -1,
                                INT32_MIN,
                                INT32_MAX,
                                50,
                                2617,
                                2618,
                                5286,
                                5287};
      for (int32_t kA : counts) {
        for (int32_t kB : {kA, int32_t{2}, mid, wrapSub(end, 1)}) {
          for (double rate : rates) {
            SCOPED_TRACE(::testing::Message() << "b5 " << b5 << " b1 " << b.b1 << " kA " << kA
                                              << " kB " << kB << " rate " << rate);
            ExecutorHarness want(base);
            want.iw[iwork::aCount] = kA;
            want.iw[iwork::bCount] = kB;
            want.sampleRate = rate;
            ExecutorHarness got(want);
            fast += isSteadySwing(got.state());
            got.step();
            double R;
            if (stepRate(rate, R)) runningBranch(want.inputs(), want.state(), want.outputs(), R);
            EXPECT_TRUE(sameAs(got, want));
          }
        }
      }
    }
  }
  EXPECT_GT(fast, 1000);  // the shortcut was taken, not only the branch
}

TEST(Shortcuts, StillHoldStepIsTheHoldBranchs) {
  // The latched angle and the target: the same, another, the same NaN, a
  // NaN of other bits, the other zero, a NaN target.
  const std::array<double, 2> angles[] = {{60, 60},      {60, 61},    {kNaN, kNaN},
                                          {kNaN, -kNaN}, {0.0, -0.0}, {60, kNaN}};
  const double commands[] = {1, 0, -0.0, kNaN, 0.5};
  const std::array<int32_t, 2> pairs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  int still = 0;
  for (int32_t returning : {0, 1}) {
    for (const auto& done : pairs) {
      for (const auto& active : pairs) {
        for (const auto& [latched, target] : angles) {
          for (double command : commands) {
            SCOPED_TRACE(::testing::Message()
                         << "return " << returning << " done " << done[0] << done[1] << " active "
                         << active[0] << active[1] << " latched " << latched << " target " << target
                         << " command " << command);
            ExecutorHarness want(kTypical);
            ExecutorState st = want.state();
            fillMotion(want);
            st.holdMode() = 1;
            st.returnToZero() = returning;
            st.axisA().moveDone = done[0];
            st.axisB().moveDone = done[1];
            st.aMoveActive() = active[0];
            st.bMoveActive() = active[1];
            st.latchedAngle() = latched;
            want.targetAngle = target;
            want.repositionCmd = command;
            want.sampleRate = 100;
            ExecutorHarness got(want);
            still += holdStepIsStill(got.inputs(), got.state());
            got.step();
            holdBranch(want.inputs(), want.state(), want.outputs());
            EXPECT_TRUE(sameAs(got, want));
          }
        }
      }
    }
  }
  EXPECT_GT(still, 0);
}

}  // namespace
}  // namespace swingref
