#include "planner/planner_logic.h"

#include "planner/swing_plan.h"

namespace swingref {

// Out of line: the usual step, with unchanged inputs, then needs no stack frame.
void writePlan(PlannerInputs in, const PlannerOutputs& out) noexcept {
  const SwingPlan plan =
      computeSwingPlan(in.swingAngle, in.speedLimit, in.rampAccel, in.sampleRate);
  for (int i = 0; i < 6; ++i) out.swingBreaks[i] = plan.swingBreaks[i];
  for (int i = 0; i < 6; ++i) out.swingAccels[i] = plan.swingAccels[i];
  for (int i = 0; i < 4; ++i) out.strokeBreaks[i] = plan.strokeBreaks[i];
}

void plannerStart(PlannerState state) noexcept {
  state.lastSwingAngle() = 0.0;
  state.lastSpeedLimit() = 0.0;
  state.lastRampAccel() = 0.0;
}

}  // namespace swingref
