#include "executor/executor_step.h"

#include <atomic>

#include "executor/executor_phase.h"
#include "executor/reposition.h"
#include "executor/running_branch.h"
#include "executor/step_context.h"

namespace swingref {

void executorStart(ExecutorState state) noexcept {
  for (int i = 0; i < kExecutorIWorkLength; ++i) state.iworkData()[i] = 0;
  for (int i = 0; i < kExecutorRWorkLength; ++i) state.rworkData()[i] = 0.0;
}

// The steady swing, the usual step, is tried first, and a still hold step,
// which does nothing whatever the rate, next; each returns without a call.
// The hold branch checks the rate itself. Neither shortcut rounds, so the
// step is not cloned (only the branches are) and is called directly, not
// through the loader's choice.
void executorStep(const ExecutorInputs& in, ExecutorState state,
                  const ExecutorOutputs& out) noexcept {
  if (steadySwingStep(in.sampleRate, state, out)) return;
  // The still test reads the flags the steady test read again, rather than
  // have them kept in a register on the steady swing's way.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (holdStepIsStill(in, state)) return;
  executorBranchStep(in, state, out);
}

void executorBranchStep(const ExecutorInputs& in, ExecutorState state,
                        const ExecutorOutputs& out) noexcept {
  if (inHoldBranch(state)) {
    holdBranch(in, state, out);
    return;
  }
  double R;
  if (stepRate(in.sampleRate, R)) runningBranch(in, state, out, R);
}

}  // namespace swingref
