// The planner block's own logic on plain views of its ports and work vector,
// free of the host so it can be tested and embedded without one.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// With SSE2 the angle and the speed limit, in neighbouring slots, are
// compared as one pair by the same unordered inequality, and the three
// results meet in one branch: a branch per comparison, two where a NaN is
// told apart, would be most of the step.
inline bool plannerInputsChanged(const PlannerInputs& in, PlannerState state) noexcept {
#if defined(__SSE2__)
  const __m128d angleAndSpeed = _mm_set_pd(in.speedLimit, in.swingAngle);
  const __m128d accel = _mm_load_sd(&in.rampAccel);
  const __m128d changed =
      _mm_or_pd(_mm_cmpneq_pd(_mm_loadu_pd(&state.lastSwingAngle()), angleAndSpeed),
                _mm_cmpneq_pd(_mm_load_sd(&state.lastRampAccel()), accel));
  _mm_storeu_pd(&state.lastSwingAngle(), angleAndSpeed);
  _mm_store_sd(&state.lastRampAccel(), accel);
  return _mm_movemask_pd(changed) != 0;
#else
  const bool unchanged = in.swingAngle == state.lastSwingAngle() &&
                         in.speedLimit == state.lastSpeedLimit() &&
                         in.rampAccel == state.lastRampAccel();
  state.lastSwingAngle() = in.swingAngle;
  state.lastSpeedLimit() = in.speedLimit;
  state.lastRampAccel() = in.rampAccel;
  return !unchanged;
#endif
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
