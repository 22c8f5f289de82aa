// Repositioning and hold, as the running branch and the step call them; the
// sections themselves are in reposition.cpp.
#pragma once

#include "executor/executor_state.h"
#include "executor/executor_step.h"
#include "executor/step_context.h"

namespace swingref {

// An axis at a cycle boundary takes up the reposition, as first axis when the
// other has not, or as second, going straight into its move from where it stands.
void takeUpReposition(StepContext& s, AxisId x) noexcept;

// The sections of the running branch once a reposition is taken up, in order:
// a resting axis takes up the other's reposition, the hand-over, the moves to
// the circle, and hold once both moves are done.
void repositionSections(StepContext& s) noexcept;

// The hold branch: taking up commands, the moves of an angle change (how they
// follow it, at the top of reposition.cpp), completion, return to zero.
void holdBranch(const ExecutorInputs& in, ExecutorState st, const ExecutorOutputs& out) noexcept;

}  // namespace swingref
