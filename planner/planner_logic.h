// The planner block's own logic on plain views of its ports and work vector,
// free of the host so it can be tested and embedded without one.
#pragma once

namespace swingref {

inline constexpr int kPlannerRWorkLength = 3;

struct PlannerInputs {
  double swingAngle;
  double speedLimit;
  double rampAccel;
  double sampleRate;
};

// The three output ports, 6, 6 and 4 contiguous doubles.
struct PlannerOutputs {
  double* swingBreaks;
  double* swingAccels;
  double* strokeBreaks;
};

// RWork slots 0..2: the compared inputs as received at the previous step.
struct PlannerState {
  double* rwork;
  double& lastSwingAngle() const noexcept { return rwork[0]; }
  double& lastSpeedLimit() const noexcept { return rwork[1]; }
  double& lastRampAccel() const noexcept { return rwork[2]; }
};

void plannerStart(PlannerState state) noexcept;

// Remakes and writes the plan only when the angle, speed limit or acceleration
// differs from the previous step (exact comparison); the rate alone never does.
void plannerStep(const PlannerInputs& in, PlannerState state, const PlannerOutputs& out) noexcept;

}  // namespace swingref
