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

// Stores the angle, speed limit and acceleration as received and says
// whether any differs from the previous step's (exact comparison: +0.0
// equals -0.0 and a NaN never equals, so a NaN input remakes every step);
// the rate alone never does. Three comparisons and three stores, inline, so
// that a block's usual step is these in its own routine and nothing else.
inline bool plannerInputsChanged(const PlannerInputs& in, PlannerState state) noexcept {
  const bool unchanged = in.swingAngle == state.lastSwingAngle() &&
                         in.speedLimit == state.lastSpeedLimit() &&
                         in.rampAccel == state.lastRampAccel();
  state.lastSwingAngle() = in.swingAngle;
  state.lastSpeedLimit() = in.speedLimit;
  state.lastRampAccel() = in.rampAccel;
  return !unchanged;
}

// Makes the plan of the inputs and writes all three outputs.
void writePlan(PlannerInputs in, const PlannerOutputs& out) noexcept;

// One step: the plan remade and written only when plannerInputsChanged.
inline void plannerStep(const PlannerInputs& in, PlannerState state,
                        const PlannerOutputs& out) noexcept {
  if (plannerInputsChanged(in, state)) [[unlikely]]
    writePlan(in, out);
}

}  // namespace swingref
