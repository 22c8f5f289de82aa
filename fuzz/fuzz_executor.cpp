// The executor stepped through thousands of samples under arbitrary plans and
// arbitrary command and rate sequences. Besides the sanitizers' checks, every
// step must keep the flags 0 or 1, a step at a rate below 1 must change
// nothing at all, and for finite valid inputs (plans from computeSwingPlan,
// finite commands) no state or output may become NaN or infinite and releasing
// both commands must bring the block back to idle within the settle bound.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "common/numeric.h"
#include "executor/executor_state.h"
#include "fuzz/fuzz_common.h"
#include "planner/swing_plan.h"
#include "tests/executor_harness.h"
#include "tests/settle_bound.h"

using namespace swingref;
using namespace swingref::fuzz;
using swingref::testing::allFinite;
using swingref::testing::ExecutorHarness;
using swingref::testing::isIdle;

namespace {

constexpr int kMaxSteps = 1 << 14;
constexpr double kMaxSettleSteps = 1 << 18;

constexpr double kRunCmds[] = {0.0, 1.0, 0.0, 1.0, -0.0, 2.0, -1.0, 0.5, 0.9999, 1.5, 1e12};
constexpr double kRepositionCmds[] = {0.0, 1.0, 0.0, 1.0, -0.0, 0.5, 2.0, 1.0000000000000002};
constexpr double kAngles[] = {0.0, -0.0, 30.0, 45.0, 60.0, 90.0, 120.0, -120.0, 180.0, 360.0, 1e6};
constexpr double kRates[] = {1.0, 2.0, 10.0, 20.0, 50.0, 99.9, 100.0, 100.5, 1000.0};
constexpr double kFrozenRates[] = {0.0, 0.5, -5.0};

// Angle, speed limit, acceleration and rate of the worked plans.
constexpr double kWorkedPlans[][4] = {{30, 1, 2, 100},  {30, 5, 2, 100}, {30, 100, 2, 100},
                                      {10, 0.5, 1, 50}, {30, 1, 8, 20},  {30, 0.1, 5.5, 100},
                                      {1, 4, 6, 1000},  {90, 20, 50, 10}};

constexpr int kFlagSlots[] = {
    iwork::aRepositionTaken, iwork::runLatch,         iwork::aCycling,
    iwork::bCycling,         iwork::bStarted,         iwork::aLeadOutFromMid,
    iwork::bLeadOutFromMid,  iwork::bRepositionTaken, iwork::holdMode,
    iwork::returnToZero,     iwork::aMoveDone,        iwork::bMoveDone,
    iwork::aFirst,           iwork::bFirst,           iwork::aMoveActive,
    iwork::bMoveActive};

double validRate(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return pick(p, kFrozenRates);
    case 1:
    case 2:
      return static_cast<double>(p.ConsumeIntegralInRange<int>(1, 1000));
    default:
      return pick(p, kRates);
  }
}

// A plan from computeSwingPlan with sensible inputs, its period kept short
// enough for a fuzz run.
SwingPlan validPlan(FuzzedDataProvider& p) {
  if (p.ConsumeBool()) {
    const auto& w = kWorkedPlans[p.ConsumeIntegralInRange<size_t>(0, std::size(kWorkedPlans) - 1)];
    return computeSwingPlan(w[0], w[1], w[2], w[3]);
  }
  const double angle = p.ConsumeFloatingPointInRange(-180.0, 180.0);
  const double speed = p.ConsumeFloatingPointInRange(0.05, 20.0);
  const double accel = p.ConsumeFloatingPointInRange(0.1, 50.0);
  const double rate = p.ConsumeBool() ? pick(p, kRates)
                                      : static_cast<double>(p.ConsumeIntegralInRange<int>(1, 1000));
  const SwingPlan plan = computeSwingPlan(angle, speed, accel, rate);
  if (plan.swingBreaks[5] > 20000.0) return computeSwingPlan(30, 1, 2, 100);
  return plan;
}

SwingPlan anyPlan(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return computeSwingPlan(anyDouble(p), anyDouble(p), anyDouble(p), anyDouble(p));
    case 1: {
      SwingPlan plan = validPlan(p);
      const int corrupted = p.ConsumeIntegralInRange<int>(1, 4);
      for (int i = 0; i < corrupted; ++i) {
        const int slot = p.ConsumeIntegralInRange<int>(0, 15);
        const double x = anyDouble(p);
        if (slot < 6)
          plan.swingBreaks[slot] = x;
        else if (slot < 12)
          plan.swingAccels[slot - 6] = x;
        else
          plan.strokeBreaks[slot - 12] = x;
      }
      return plan;
    }
    default: {
      SwingPlan plan;
      for (double& x : plan.swingBreaks) x = anyDouble(p);
      for (double& x : plan.swingAccels) x = anyDouble(p);
      for (double& x : plan.strokeBreaks) x = anyDouble(p);
      return plan;
    }
  }
}

void checkedStep(ExecutorHarness& h, bool valid) {
  const bool frozen = toInt32(h.sampleRate) < 1;
  const auto iw = h.iw;
  const auto rw = h.rw;
  const auto y = h.y;
  h.step();
  for (int slot : kFlagSlots) SWINGREF_FUZZ_CHECK(h.iw[slot] == 0 || h.iw[slot] == 1);
  if (frozen) {
    SWINGREF_FUZZ_CHECK(std::memcmp(&iw, &h.iw, sizeof iw) == 0);
    SWINGREF_FUZZ_CHECK(std::memcmp(&rw, &h.rw, sizeof rw) == 0);
    SWINGREF_FUZZ_CHECK(std::memcmp(&y, &h.y, sizeof y) == 0);
  }
  if (valid) SWINGREF_FUZZ_CHECK(allFinite(h));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  const bool valid = p.ConsumeBool();
  ExecutorHarness h(valid ? validPlan(p) : anyPlan(p));
  int total = 0;
  while (p.remaining_bytes() > 0 && total < kMaxSteps) {
    const int steps = p.ConsumeIntegralInRange<int>(1, 2048);
    if (valid) {
      h.runCmd = pick(p, kRunCmds);
      h.repositionCmd = pick(p, kRepositionCmds);
      h.targetAngle =
          p.ConsumeBool() ? pick(p, kAngles) : p.ConsumeFloatingPointInRange(-720.0, 720.0);
      h.sampleRate = validRate(p);
    } else {
      h.runCmd = anyDouble(p);
      h.repositionCmd = anyDouble(p);
      h.targetAngle = anyDouble(p);
      h.sampleRate = p.ConsumeBool() ? anyDouble(p) : pick(p, kRates);
    }
    if (p.ConsumeIntegralInRange<int>(0, 7) == 0) h.plan = valid ? validPlan(p) : anyPlan(p);
    for (int n = 0; n < steps && total < kMaxSteps; ++n, ++total) checkedStep(h, valid);
  }
  if (!valid) return 0;

  // Release both commands at a constant valid rate.
  h.runCmd = 0.0;
  h.repositionCmd = 0.0;
  h.sampleRate = static_cast<double>(1 + (total % 7) * 33);
  // Histories at rates far from the plan's can leave positions so far out
  // that the moves back take millions of samples; those are left to the
  // liveness tests' scale and skipped here to keep the fuzzer fast.
  const double bound = testing::settleBound(h, h.sampleRate).total();
  if (bound > kMaxSettleSteps) return 0;
  for (double n = 0; !isIdle(h); n += 1) {
    if (n > bound) fail("not idle within the settle bound");
    checkedStep(h, true);
  }
  return 0;
}
