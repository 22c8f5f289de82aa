// The running branch of an executor step: idle take-up, lead-ins, cycles,
// then the reposition sections.
#pragma once

#include "executor/executor_phase.h"
#include "executor/executor_state.h"
#include "executor/executor_step.h"
#include "executor/step_context.h"
#include "executor/stroke.h"

namespace swingref {

// The steady swing (isSteadySwing), the block's usual step, needs only the
// two swing samples: such a step at a valid rate makes them here and returns
// true, before the branches are chosen. Of the inputs it reads the rate alone,
// so the block's routine takes it here before it looks any other input up; by
// reference, so that executorStep reads its rate only once the state is steady.
// `out` is ExecutorOutputs or any view with its axisA() and axisB(): the block's
// routine passes one that looks each output port up only where it is written,
// so that six port pointers are not held in registers across the search.
template <class Outputs>
inline bool steadySwingStep(const double& sampleRate, const ExecutorState& st,
                            const Outputs& out) noexcept {
  double R;
  if (!isSteadySwing(st) || !stepRate(sampleRate, R)) return false;
  const AxisState a = st.axisA();
  const AxisState b = st.axisB();
  const LatchedPlan plan = st.plan();
  // B's a0 is taken before A's sample, as the step context takes both. Both
  // accelerations are chosen before either axis writes, so that the plan is
  // read once: after a write to a port, which may be any slot, it is read again.
  const int32_t kA = a.count;
  const int32_t kB = b.count;
  const double a0A = a.accel;
  const double a0B = b.accel;
  const SegmentBreaks breaks = segmentBreaksOf(plan);
  const double accelA = swingAccel(kA, plan, breaks);
  const double accelB = swingAccel(kB, plan, breaks);
  // Neither count is at a boundary or at its period's end: the velocity is
  // not cleared, and each count just advances. Each slot and port is stored
  // even where it already holds its value (the acceleration, and the velocity
  // while coasting): a test of its old bits takes the issue slot that the
  // store takes, and needs the value in an integer register where the
  // division needs it in an SSE one, which costs GCC 8 instructions a step
  // more. This step is bound by the operations it issues, not by its stores.
  writeAxis(a, out.axisA(), accelA, advanceAxis(a, out.axisA(), a0A, R));
  a.count = wrapIncrement(kA);
  writeAxis(b, out.axisB(), accelB, advanceAxis(b, out.axisB(), a0B, R));
  b.count = wrapIncrement(kB);
  return true;
}

void runningBranch(const ExecutorInputs& in, ExecutorState st, const ExecutorOutputs& out,
                   double R) noexcept;

}  // namespace swingref
