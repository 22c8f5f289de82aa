// The running branch of an executor step: idle take-up, lead-ins, cycles,
// then the reposition sections.
#pragma once

#include "executor/executor_state.h"
#include "executor/executor_step.h"

namespace swingref {

void runningBranch(const ExecutorInputs& in, ExecutorState st, const ExecutorOutputs& out,
                   double R) noexcept;

}  // namespace swingref
