#include "executor/executor_step.h"

#include "executor/executor_phase.h"
#include "executor/reposition.h"
#include "executor/running_branch.h"
#include "executor/step_context.h"

namespace swingref {

void executorStart(ExecutorState state) noexcept {
  for (int i = 0; i < kExecutorIWorkLength; ++i) state.iworkData()[i] = 0;
  for (int i = 0; i < kExecutorRWorkLength; ++i) state.rworkData()[i] = 0.0;
}

// The steady swing, the usual step, is tried before the branches are told
// apart; its first test already fails in hold. A still hold step does nothing,
// whatever the rate, and returns here, without a call; the hold branch checks
// the rate itself.
SWINGREF_FLOOR_CLONES void executorStep(const ExecutorInputs& in, ExecutorState state,
                                        const ExecutorOutputs& out) noexcept {
  if (steadySwingStep(in.sampleRate, state, out)) return;
  if (inHoldBranch(state)) {
    if (!holdStepIsStill(in, state)) holdBranch(in, state, out);
    return;
  }
  double R;
  if (stepRate(in.sampleRate, R)) runningBranch(in, state, out, R);
}

}  // namespace swingref
