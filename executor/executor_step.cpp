#include "executor/executor_step.h"

namespace swingref {

void executorStart(ExecutorState state) noexcept {
  for (int i = 0; i < kExecutorIWorkLength; ++i) state.iworkData()[i] = 0;
  for (int i = 0; i < kExecutorRWorkLength; ++i) state.rworkData()[i] = 0.0;
}

void executorStep(const ExecutorInputs&, ExecutorState, const ExecutorOutputs&) noexcept {}

}  // namespace swingref
