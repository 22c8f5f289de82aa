// What every section of one executor step shares: the inputs, the state
// record, both axes with their outputs, R, each axis's a0 taken before any
// section ran, and each axis's sample index k under the step's k rule.
#pragma once

#include <cstdint>

#include "executor/axis_state.h"
#include "executor/executor_state.h"
#include "executor/executor_step.h"

namespace swingref {

struct StepContext {
  const ExecutorInputs& in;
  ExecutorState st;
  AxisState a;
  AxisState b;
  AxisOutputs outA;
  AxisOutputs outB;
  double R;
  double a0A;
  double a0B;
  int32_t kA;  // A's count at the start of the step, 0 once a section ends, restarts or resets A
  int32_t kB;  // the same for B
};

// The running branch: idle take-up, lead-ins, cycles, hand-over, moves, completion.
void runningBranch(StepContext& s) noexcept;

// The hold branch: taking up commands, staggered moves, completion, return to zero.
void holdBranch(StepContext& s) noexcept;

// Axis targets on the circle of radius 7.4 for the latched angle W in degrees.
double circleTargetA(double latchedAngle) noexcept;
double circleTargetB(double latchedAngle) noexcept;

}  // namespace swingref
