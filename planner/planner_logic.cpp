#include "planner/planner_logic.h"

#include "planner/swing_plan.h"

namespace swingref {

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
  if (!unchanged) {
    const SwingPlan plan = computeSwingPlan(in.swingAngle, in.speedLimit, in.rampAccel, in.sampleRate);
    for (int i = 0; i < 6; ++i) out.swingBreaks[i] = plan.swingBreaks[i];
    for (int i = 0; i < 6; ++i) out.swingAccels[i] = plan.swingAccels[i];
    for (int i = 0; i < 4; ++i) out.strokeBreaks[i] = plan.strokeBreaks[i];
  }
  state.lastSwingAngle() = in.swingAngle;
  state.lastSpeedLimit() = in.speedLimit;
  state.lastRampAccel() = in.rampAccel;
}

}  // namespace swingref
