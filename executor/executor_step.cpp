#include "executor/executor_step.h"

#include "common/numeric.h"
#include "executor/step_context.h"

namespace swingref {

void executorStart(ExecutorState state) noexcept {
  for (int i = 0; i < kExecutorIWorkLength; ++i) state.iworkData()[i] = 0;
  for (int i = 0; i < kExecutorRWorkLength; ++i) state.rworkData()[i] = 0.0;
}

void executorStep(const ExecutorInputs& in, ExecutorState state,
                  const ExecutorOutputs& out) noexcept {
  // Every velocity and position update divides by R. A rate below one sample
  // per second (0, negative, or a NaN, which truncates to -2147483648) has no
  // sample period, so such a step is frozen: nothing advances, nothing is
  // written, and the block carries on where it was once the rate is valid.
  const int32_t wholeRate = toInt32(in.sampleRate);
  if (wholeRate < 1) return;

  const double R = static_cast<double>(wholeRate);
  if (state.holdMode() == 0)
    runningBranch(in, state, out, R);
  else
    holdBranch(in, state, out, R);
}

}  // namespace swingref
