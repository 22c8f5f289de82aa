#include "planner/planner_logic.h"

#include "planner/swing_plan.h"

namespace swingref {
namespace {

// Kept out of line: the usual step, with unchanged inputs, then needs no stack
// frame and does only its three comparisons and three stores.
[[gnu::noinline]] void writePlan(const PlannerInputs& in, const PlannerOutputs& out) noexcept {
  const SwingPlan plan =
      computeSwingPlan(in.swingAngle, in.speedLimit, in.rampAccel, in.sampleRate);
  for (int i = 0; i < 6; ++i) out.swingBreaks[i] = plan.swingBreaks[i];
  for (int i = 0; i < 6; ++i) out.swingAccels[i] = plan.swingAccels[i];
  for (int i = 0; i < 4; ++i) out.strokeBreaks[i] = plan.strokeBreaks[i];
}

}  // namespace

void plannerStart(PlannerState state) noexcept {
  state.lastSwingAngle() = 0.0;
  state.lastSpeedLimit() = 0.0;
  state.lastRampAccel() = 0.0;
}

void plannerStep(const PlannerInputs& in, PlannerState state, const PlannerOutputs& out) noexcept {
  // Exact equality: +0.0 equals -0.0 and a NaN never equals, so a NaN input remakes every step.
  const bool unchanged = in.swingAngle == state.lastSwingAngle() &&
                         in.speedLimit == state.lastSpeedLimit() &&
                         in.rampAccel == state.lastRampAccel();
  state.lastSwingAngle() = in.swingAngle;
  state.lastSpeedLimit() = in.speedLimit;
  state.lastRampAccel() = in.rampAccel;
  if (!unchanged) writePlan(in, out);
}

}  // namespace swingref
