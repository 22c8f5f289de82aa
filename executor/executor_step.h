// The executor block's per-step logic on plain views of its ports and work
// vectors, free of the host so it can be tested and embedded without one.
#pragma once

#include "executor/axis_state.h"
#include "executor/executor_state.h"

namespace swingref {

struct ExecutorInputs {
  // Inputs 0..2 stay element pointers: the plan is read only when it is latched.
  const double* const* swingBreaks;   // input 0: 6 element pointers
  const double* const* swingAccels;   // input 1: 6 element pointers
  const double* const* strokeBreaks;  // input 2: 4 element pointers
  double runCmd;                      // input 3
  double repositionCmd;               // input 4
  double targetAngle;                 // input 5
  double sampleRate;                  // input 6
};

// Output ports 0..5, each one double: A accel, vel, pos; B accel, vel, pos.
struct ExecutorOutputs {
  double* y[6];
  AxisOutputs axisA() const noexcept { return {*y[0], *y[1], *y[2]}; }
  AxisOutputs axisB() const noexcept { return {*y[3], *y[4], *y[5]}; }
};

// Zeroes every slot: both axes at rest at 0, no plan, idle.
void executorStart(ExecutorState state) noexcept;

// One sample.
void executorStep(const ExecutorInputs& in, ExecutorState state,
                  const ExecutorOutputs& out) noexcept;

// One sample that is neither a steady swing nor a still hold step: the hold
// branch or the running branch. For a caller that has tried both shortcuts
// itself (the block's routine, which reads the inputs each one needs alone).
void executorBranchStep(const ExecutorInputs& in, ExecutorState state,
                        const ExecutorOutputs& out) noexcept;

}  // namespace swingref
