// What one executor step changed, read from the record before and after it:
// the event timeline's one source. Every transition is a change of the
// readings of executor_phase.h between the two records; where a completion
// cleared the flags of the moves it finished, the record after the step is
// read as it stood just before (recordBeforeCompletion), so those moves still
// show their end, and a move of one sample its start.
#pragma once

#include <bit>
#include <cstdint>

#include "executor/executor_phase.h"
#include "executor/executor_state.h"

namespace swingref {

enum class RepositionRole : uint8_t { atIdle, first, second };

class PhaseStep {
 public:
  PhaseStep(const ExecutorRecord& before, const ExecutorRecord& after) noexcept
      : before_(before),
        after_(after),
        completion_(completionBetween(before.state(), after.state())),
        view_(recordBeforeCompletion(before.state(), after, completion_)) {}

  // --- The block ---

  Completion completion() const noexcept { return completion_; }
  bool holdReached() const noexcept { return completion_ == Completion::reposition; }
  bool becameIdle() const noexcept { return isIdle(after()) && !isIdle(was()); }
  bool returnStarted() const noexcept {
    return was().returnToZero() == 0 && now().returnToZero() == 1;
  }
  // Compared bit for bit: a NaN target, taken up again at every idle hold
  // step, leaves the slot as it was and is one change, not one per step.
  bool holdAngleChanged() const noexcept {
    return inHoldBranch(was()) && inHoldBranch(after()) &&
           std::bit_cast<uint64_t>(was().latchedAngle()) !=
               std::bit_cast<uint64_t>(after().latchedAngle());
  }
  double latchedAngle() const noexcept { return after().latchedAngle(); }

  // --- Each axis ---

  // A's lead-in begins with the run latched at idle (not with a reposition
  // taken up at the same step), B's when A's count starts it.
  bool leadInBegan(AxisId x) const noexcept {
    if (x == AxisId::b) return !axisRuns(was(), x) && axisRuns(now(), x);
    return !inHoldBranch(was()) && !inHoldBranch(after()) && was().runLatch() != 1 &&
           now().runLatch() == 1 && now().aRepositionTaken() == 0;
  }
  bool swingBegan(AxisId x) const noexcept {
    return was().cycling(x) == 0 && now().cycling(x) == 1;
  }
  bool stopTaken(AxisId x) const noexcept { return axisRuns(was(), x) && !axisRuns(now(), x); }
  // The stop's lead-out runs from -arcLength: it was taken at the half period.
  bool stopFromMid(AxisId x) const noexcept { return now().leadOutFromMid(x) == 1; }
  bool repositionTakenUp(AxisId x) const noexcept {
    return was().repositionTaken(x) == 0 && now().repositionTaken(x) == 1;
  }
  RepositionRole repositionRole(AxisId x) const noexcept {
    if (tookUpAtIdle()) return RepositionRole::atIdle;
    return now().first(x) == 1 ? RepositionRole::first : RepositionRole::second;
  }
  // The second axis of a reposition stops cycling at the hand-over: not the
  // end of a lead-out, since it never ran one.
  bool leadOutEnded(AxisId x) const noexcept {
    return was().cycling(x) == 1 && now().cycling(x) == 0 && !isSecondAxis(was(), x) &&
           !isSecondAxis(now(), x);
  }
  bool moveStarted(AxisId x) const noexcept {
    return was().moveActive(x) == 0 && now().moveActive(x) == 1;
  }
  // A move made due after the moves of the step ran makes its first sample,
  // and shows its start, in the next step.
  bool moveStartsNextStep(AxisId x) const noexcept { return moveDueNotYetRun(now(), x); }
  bool moveEnded(AxisId x) const noexcept {
    return was().moveDone(x) == 0 && now().moveDone(x) == 1;
  }

 private:
  ExecutorState was() const noexcept { return before_.state(); }
  ExecutorState after() const noexcept { return after_.state(); }
  // The record after the step, as it stood before a completion cleared it.
  ExecutorState now() const noexcept { return view_.state(); }

  // Both axes took up the reposition together, from rest.
  bool tookUpAtIdle() const noexcept {
    return was().aRepositionTaken() == 0 && was().bRepositionTaken() == 0 &&
           now().aRepositionTaken() == 1 && now().bRepositionTaken() == 1 && now().aFirst() == 0 &&
           now().bFirst() == 0;
  }

  const ExecutorRecord& before_;
  const ExecutorRecord& after_;
  Completion completion_;
  ExecutorRecord view_;
};

}  // namespace swingref
