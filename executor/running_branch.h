// The running branch of an executor step: idle take-up, lead-ins, cycles,
// then the reposition sections.
#pragma once

#include "executor/executor_state.h"
#include "executor/executor_step.h"
#include "executor/reposition.h"
#include "executor/stroke.h"

namespace swingref {

// The steady swing, the block's usual step: both axes swinging, nothing
// taken up, no moves done, neither axis at a cycle boundary. Every section
// of the running branch but cycleA's and cycleB's swing samples would find
// nothing to do: no axis is idle or due a lead-in, the commands are read only
// at a boundary, and no reposition section has anything pending. Such a step
// makes those two samples here and returns true, without the branch's call.
inline bool steadySwingStep(const ExecutorState& st, const ExecutorOutputs& out,
                            double R) noexcept {
  const AxisState a = st.axisA();
  const AxisState b = st.axisB();
  const LatchedPlan plan = st.plan();
  const bool steady = st.aCycling() == 1 && st.bCycling() == 1 && st.runLatch() == 1 &&
                      st.bStarted() == 1 && !repositionPending(st) && a.count != 0 &&
                      a.count != plan.cycleMid && b.count != 0 && b.count != plan.cycleMid;
  if (!steady) return false;
  // B's a0 is taken before A's sample, as the step context takes both.
  const double a0A = a.accel;
  const double a0B = b.accel;
  swingSample(a, out.axisA(), a.count, a0A, R, plan);
  swingSample(b, out.axisB(), b.count, a0B, R, plan);
  return true;
}

void runningBranch(const ExecutorInputs& in, ExecutorState st, const ExecutorOutputs& out,
                   double R) noexcept;

}  // namespace swingref
