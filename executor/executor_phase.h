// The one reading of the executor's state record: the predicates its sections
// test and the phase each axis is in, for the branches, the event timeline,
// the tests and the Python package alike.
#pragma once

#include <cstdint>

#include "executor/executor_state.h"

namespace swingref {

// The running branch with nothing latched, taken up or cycling: the block
// reads runCmd and repositionCmd anew at every such step.
inline bool runningIsIdle(const ExecutorState& st) noexcept {
  return st.aCycling() == 0 && st.runLatch() == 0 && st.bCycling() == 0 &&
         st.aRepositionTaken() == 0 && st.bRepositionTaken() == 0;
}

// The block at rest in the running branch.
inline bool isIdle(const ExecutorState& st) noexcept {
  return st.holdMode() == 0 && runningIsIdle(st);
}

// In hold with no move running or due: the block reads its commands anew.
inline bool holdIsIdle(const ExecutorState& st) noexcept {
  return st.holdMode() == 1 && st.aMoveActive() == 0 && st.bMoveActive() == 0;
}

// A runs its lead-in: a run is latched, A neither cycles nor has taken up a
// reposition, and B is not still cycling from an earlier run.
inline bool leadInDueA(const ExecutorState& st) noexcept {
  return st.aCycling() == 0 && st.runLatch() == 1 && st.aRepositionTaken() == 0 &&
         st.bCycling() == 0;
}

// B waits for its start count or runs its lead-in.
inline bool leadInDueB(const ExecutorState& st) noexcept {
  return st.bCycling() == 0 && st.bRepositionTaken() == 0 &&
         (st.runLatch() == 1 || st.bStarted() == 1);
}

// Whether an axis still swings: A while the run is latched, B while it is started.
inline bool axisRuns(const ExecutorState& st, AxisId x) noexcept {
  return (x == AxisId::a ? st.runLatch() : st.bStarted()) == 1;
}

enum class AxisPhase : int8_t { idle, leadIn, swing, leadOut, move, hold, returning };

inline constexpr const char* kAxisPhaseNames[] = {"idle", "lead-in", "swing", "lead-out",
                                                  "move", "hold",    "return"};

// What the axis did in the step that left the record as it is. `move` is a
// move to a circle point (repositioning, or an angle change in hold) not yet
// ended, `returning` the move back to 0 on release, `hold` an axis standing
// on its circle point (in hold, or waiting for the other axis's move). The
// sample that ends a lead-in already counts as swing. A move made due at the
// end of a step (the second axis of a change in hold) has not moved yet, so
// an axis moves only once its count has advanced.
inline AxisPhase axisPhase(const ExecutorState& st, AxisId x) noexcept {
  const AxisState axis = st.axis(x);
  const bool moving = st.moveActive(x) == 1 && axis.moveDone == 0 && axis.count != 0;
  if (st.holdMode() == 1) {
    if (st.returnToZero() == 1) return moving ? AxisPhase::returning : AxisPhase::idle;
    return moving ? AxisPhase::move : AxisPhase::hold;
  }
  if (moving) return AxisPhase::move;
  if (st.moveActive(x) == 1 && axis.moveDone == 1) return AxisPhase::hold;
  const bool taken = st.repositionTaken(x) == 1;
  if (st.cycling(x) == 1) return taken || !axisRuns(st, x) ? AxisPhase::leadOut : AxisPhase::swing;
  const bool leadingIn =
      x == AxisId::a ? st.runLatch() == 1 && st.bCycling() == 0 : st.bStarted() == 1;
  return leadingIn && !taken ? AxisPhase::leadIn : AxisPhase::idle;
}

}  // namespace swingref
