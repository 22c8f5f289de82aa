#include "output/phase_events.h"

#include <algorithm>
#include <bit>

#include "executor/executor_phase.h"

namespace swingref::sim {
namespace {

constexpr AxisId kAxes[] = {AxisId::a, AxisId::b};

// The second axis of a reposition stops cycling at the hand-over: not the end
// of a lead-out, since it never ran one.
bool isSecond(const ExecutorState& st, AxisId x) noexcept {
  return st.repositionTaken(x) == 1 && st.first(x) == 0;
}

bool enteredHold(const ExecutorState& before, const ExecutorState& after) noexcept {
  return before.holdMode() == 0 && after.holdMode() == 1;
}

bool leftHold(const ExecutorState& before, const ExecutorState& after) noexcept {
  return before.holdMode() == 1 && after.holdMode() == 0;
}

bool holdChangeDone(const ExecutorState& before, const ExecutorState& after) noexcept {
  return before.holdMode() == 1 && after.holdMode() == 1 && before.returnToZero() == 0 &&
         (before.aMoveActive() == 1 || before.bMoveActive() == 1) && after.aMoveActive() == 0 &&
         after.bMoveActive() == 0;
}

// A completion clears, in the step it happens, the flags of the moves that
// have just ended; the slots as they stood just before it, so those moves
// show their end (and, for a move of one sample, their start).
PhaseSlots beforeCompletion(const ExecutorState& before, const PhaseSlots& afterRecord) noexcept {
  PhaseSlots view = afterRecord;
  const ExecutorState after = afterRecord.state();
  const bool hold = enteredHold(before, after);
  if (!hold && !leftHold(before, after) && !holdChangeDone(before, after)) return view;
  const ExecutorState v = view.state();
  for (const AxisId x : kAxes) {
    v.moveActive(x) = 1;
    v.moveDone(x) = 1;
  }
  if (hold) {
    for (const AxisId x : kAxes) {
      v.repositionTaken(x) = 1;
      v.first(x) = before.first(x);
    }
    v.runLatch() = before.runLatch();
    v.bStarted() = before.bStarted();
  }
  if (leftHold(before, after)) v.returnToZero() = 1;
  return view;
}

class ChangeList {
 public:
  explicit ChangeList(PhaseChange* out) noexcept : out_(out) {}
  void add(bool happened, PhaseEvent event, char axis = 0, double angle = 0.0,
           bool fromNextStep = false) noexcept {
    if (happened && count_ < kMaxPhaseChanges) out_[count_++] = {event, axis, angle, fromNextStep};
  }
  int count() const noexcept { return count_; }

 private:
  PhaseChange* out_;
  int count_ = 0;
};

struct AxisStep {
  AxisId x;
  const ExecutorState& was;
  const ExecutorState& now;
  bool leadInBegan;
  bool stopTaken;
  bool repositionAtIdle;
  bool staggered;  // in hold, away from the return: the second axis starts a step late
  double angle;
};

void axisChanges(const AxisStep& s, ChangeList& list) noexcept {
  const AxisId x = s.x;
  const char name = x == AxisId::a ? 'A' : 'B';
  list.add(s.leadInBegan, PhaseEvent::leadIn, name);
  list.add(s.was.cycling(x) == 0 && s.now.cycling(x) == 1, PhaseEvent::swing, name);
  if (s.stopTaken)
    list.add(true,
             s.now.leadOutFromMid(x) == 1 ? PhaseEvent::stopAtMinusArc : PhaseEvent::stopAtPlusArc,
             name);
  if (s.was.repositionTaken(x) == 0 && s.now.repositionTaken(x) == 1) {
    const PhaseEvent kind = s.repositionAtIdle    ? PhaseEvent::repositionAtIdle
                            : s.now.first(x) == 1 ? PhaseEvent::repositionFirst
                                                  : PhaseEvent::repositionSecond;
    list.add(true, kind, name, s.angle);
  }
  list.add(
      s.was.cycling(x) == 1 && s.now.cycling(x) == 0 && !isSecond(s.was, x) && !isSecond(s.now, x),
      PhaseEvent::leadOutEnded, name);
  list.add(s.was.moveActive(x) == 0 && s.now.moveActive(x) == 1, PhaseEvent::moveStart, name, 0.0,
           s.staggered && s.now.first(x) == 0);
  list.add(s.was.moveDone(x) == 0 && s.now.moveDone(x) == 1, PhaseEvent::moveEnd, name);
}

bool tookUpAtIdle(const ExecutorState& before, const ExecutorState& view) noexcept {
  return before.aRepositionTaken() == 0 && before.bRepositionTaken() == 0 &&
         view.aRepositionTaken() == 1 && view.bRepositionTaken() == 1 && view.aFirst() == 0 &&
         view.bFirst() == 0;
}

}  // namespace

PhaseSlots readPhaseSlots(std::span<const int32_t> iw, std::span<const double> rw) noexcept {
  PhaseSlots s;
  std::copy_n(iw.begin(), s.iw.size(), s.iw.begin());
  std::copy_n(rw.begin(), s.rw.size(), s.rw.begin());
  return s;
}

int phaseChanges(const PhaseSlots& beforeRecord, const PhaseSlots& afterRecord,
                 PhaseChange* out) noexcept {
  const ExecutorState before = beforeRecord.state();
  const ExecutorState after = afterRecord.state();
  const PhaseSlots viewRecord = beforeCompletion(before, afterRecord);
  const ExecutorState view = viewRecord.state();
  const bool atIdle = tookUpAtIdle(before, view);
  const double angle = after.latchedAngle();
  ChangeList list(out);
  list.add(before.returnToZero() == 0 && view.returnToZero() == 1, PhaseEvent::returnStarted);
  // Compared bit for bit: a NaN target, taken up again at every idle hold
  // step, leaves the slot as it was and is one change, not one per step.
  list.add(before.holdMode() == 1 && after.holdMode() == 1 &&
               std::bit_cast<uint64_t>(before.latchedAngle()) != std::bit_cast<uint64_t>(angle),
           PhaseEvent::holdAngleChange, 0, angle);
  const bool running = before.holdMode() == 0 && after.holdMode() == 0;
  const bool staggered =
      before.holdMode() == 1 && after.holdMode() == 1 && view.returnToZero() == 0;
  axisChanges(
      {AxisId::a, before, view,
       running && before.runLatch() != 1 && view.runLatch() == 1 && view.aRepositionTaken() == 0,
       before.runLatch() == 1 && view.runLatch() == 0, atIdle, staggered, angle},
      list);
  axisChanges({AxisId::b, before, view, before.bStarted() == 0 && view.bStarted() == 1,
               before.bStarted() == 1 && view.bStarted() == 0, atIdle, staggered, angle},
              list);
  list.add(enteredHold(before, after), PhaseEvent::holdReached, 0, angle);
  list.add(isIdle(after) && !isIdle(before), PhaseEvent::idle);
  return list.count();
}

const char* phaseEventText(PhaseEvent event) noexcept {
  switch (event) {
    case PhaseEvent::leadIn:
      return "lead-in";
    case PhaseEvent::swing:
      return "swing";
    case PhaseEvent::stopAtPlusArc:
      return "stop taken at +arcLength";
    case PhaseEvent::stopAtMinusArc:
      return "stop taken at -arcLength";
    case PhaseEvent::leadOutEnded:
      return "lead-out ended";
    case PhaseEvent::repositionAtIdle:
      return "reposition taken at idle";
    case PhaseEvent::repositionFirst:
      return "reposition taken first";
    case PhaseEvent::repositionSecond:
      return "reposition taken second";
    case PhaseEvent::moveStart:
      return "move start";
    case PhaseEvent::moveEnd:
      return "move end";
    case PhaseEvent::holdReached:
      return "hold reached";
    case PhaseEvent::holdAngleChange:
      return "hold angle change";
    case PhaseEvent::returnStarted:
      return "return started";
    case PhaseEvent::idle:
      return "idle";
  }
  return "?";
}

bool phaseEventHasAngle(PhaseEvent event) noexcept {
  switch (event) {
    case PhaseEvent::repositionAtIdle:
    case PhaseEvent::repositionFirst:
    case PhaseEvent::repositionSecond:
    case PhaseEvent::holdReached:
    case PhaseEvent::holdAngleChange:
      return true;
    default:
      return false;
  }
}

}  // namespace swingref::sim
