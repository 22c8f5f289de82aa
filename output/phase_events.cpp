#include "output/phase_events.h"

#include <bit>

#include "executor/executor_state.h"

namespace swingref::sim {
namespace {

using Axis = AxisPhaseSlots;

bool isIdle(const PhaseSlots& s) noexcept {
  return s.holdMode == 0 && s.a.cycling == 0 && s.b.cycling == 0 && s.runLatch == 0 &&
         s.a.repositionTaken == 0 && s.b.repositionTaken == 0;
}

// The second axis of a reposition stops cycling at the hand-over: not the end
// of a lead-out, since it never ran one.
bool isSecond(const Axis& axis) noexcept { return axis.repositionTaken == 1 && axis.first == 0; }

bool enteredHold(const PhaseSlots& before, const PhaseSlots& after) noexcept {
  return before.holdMode == 0 && after.holdMode == 1;
}

bool leftHold(const PhaseSlots& before, const PhaseSlots& after) noexcept {
  return before.holdMode == 1 && after.holdMode == 0;
}

bool holdChangeDone(const PhaseSlots& before, const PhaseSlots& after) noexcept {
  return before.holdMode == 1 && after.holdMode == 1 && before.returnToZero == 0 &&
         (before.a.moveActive == 1 || before.b.moveActive == 1) && after.a.moveActive == 0 &&
         after.b.moveActive == 0;
}

// A completion clears, in the step it happens, the flags of the moves that
// have just ended; the slots as they stood just before it, so those moves
// show their end (and, for a move of one sample, their start).
PhaseSlots beforeCompletion(const PhaseSlots& before, const PhaseSlots& after) noexcept {
  PhaseSlots view = after;
  const bool hold = enteredHold(before, after);
  if (!hold && !leftHold(before, after) && !holdChangeDone(before, after)) return view;
  for (Axis* axis : {&view.a, &view.b}) {
    axis->moveActive = 1;
    axis->moveDone = 1;
  }
  if (hold) {
    view.a.repositionTaken = view.b.repositionTaken = 1;
    view.a.first = before.a.first;
    view.b.first = before.b.first;
    view.runLatch = before.runLatch;
    view.bStarted = before.bStarted;
  }
  if (leftHold(before, after)) view.returnToZero = 1;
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
  char name;
  const Axis& was;
  const Axis& now;
  bool leadInBegan;
  bool stopTaken;
  bool repositionAtIdle;
  bool staggered;  // in hold, away from the return: the second axis starts a step late
  double angle;
};

void axisChanges(const AxisStep& s, ChangeList& list) noexcept {
  list.add(s.leadInBegan, PhaseEvent::leadIn, s.name);
  list.add(s.was.cycling == 0 && s.now.cycling == 1, PhaseEvent::swing, s.name);
  if (s.stopTaken)
    list.add(true,
             s.now.leadOutFromMid == 1 ? PhaseEvent::stopAtMinusArc : PhaseEvent::stopAtPlusArc,
             s.name);
  if (s.was.repositionTaken == 0 && s.now.repositionTaken == 1) {
    const PhaseEvent kind = s.repositionAtIdle ? PhaseEvent::repositionAtIdle
                            : s.now.first == 1 ? PhaseEvent::repositionFirst
                                               : PhaseEvent::repositionSecond;
    list.add(true, kind, s.name, s.angle);
  }
  list.add(s.was.cycling == 1 && s.now.cycling == 0 && !isSecond(s.was) && !isSecond(s.now),
           PhaseEvent::leadOutEnded, s.name);
  list.add(s.was.moveActive == 0 && s.now.moveActive == 1, PhaseEvent::moveStart, s.name, 0.0,
           s.staggered && s.now.first == 0);
  list.add(s.was.moveDone == 0 && s.now.moveDone == 1, PhaseEvent::moveEnd, s.name);
}

bool tookUpAtIdle(const PhaseSlots& before, const PhaseSlots& view) noexcept {
  return before.a.repositionTaken == 0 && before.b.repositionTaken == 0 &&
         view.a.repositionTaken == 1 && view.b.repositionTaken == 1 && view.a.first == 0 &&
         view.b.first == 0;
}

}  // namespace

PhaseSlots readPhaseSlots(std::span<const int32_t> iw, std::span<const double> rw) noexcept {
  PhaseSlots s{};
  s.a = {iw[iwork::aCycling],    iw[iwork::aRepositionTaken], iw[iwork::aFirst],
         iw[iwork::aMoveActive], iw[iwork::aMoveDone],        iw[iwork::aLeadOutFromMid]};
  s.b = {iw[iwork::bCycling],    iw[iwork::bRepositionTaken], iw[iwork::bFirst],
         iw[iwork::bMoveActive], iw[iwork::bMoveDone],        iw[iwork::bLeadOutFromMid]};
  s.runLatch = iw[iwork::runLatch];
  s.bStarted = iw[iwork::bStarted];
  s.holdMode = iw[iwork::holdMode];
  s.returnToZero = iw[iwork::returnToZero];
  s.latchedAngle = rw[rwork::latchedAngle];
  return s;
}

int phaseChanges(const PhaseSlots& before, const PhaseSlots& after, PhaseChange* out) noexcept {
  const PhaseSlots view = beforeCompletion(before, after);
  const bool atIdle = tookUpAtIdle(before, view);
  const double angle = after.latchedAngle;
  ChangeList list(out);
  list.add(before.returnToZero == 0 && view.returnToZero == 1, PhaseEvent::returnStarted);
  // Compared bit for bit: a NaN target, taken up again at every idle hold
  // step, leaves the slot as it was and is one change, not one per step.
  list.add(before.holdMode == 1 && after.holdMode == 1 &&
               std::bit_cast<uint64_t>(before.latchedAngle) != std::bit_cast<uint64_t>(angle),
           PhaseEvent::holdAngleChange, 0, angle);
  const bool running = before.holdMode == 0 && after.holdMode == 0;
  const bool staggered = before.holdMode == 1 && after.holdMode == 1 && view.returnToZero == 0;
  axisChanges({'A', before.a, view.a,
               running && before.runLatch != 1 && view.runLatch == 1 && view.a.repositionTaken == 0,
               before.runLatch == 1 && view.runLatch == 0, atIdle, staggered, angle},
              list);
  axisChanges({'B', before.b, view.b, before.bStarted == 0 && view.bStarted == 1,
               before.bStarted == 1 && view.bStarted == 0, atIdle, staggered, angle},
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
