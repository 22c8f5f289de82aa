#include "output/phase_events.h"

#include <algorithm>

#include "executor/phase_transitions.h"

namespace swingref::output {
namespace {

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

PhaseEvent repositionEvent(RepositionRole role) noexcept {
  switch (role) {
    case RepositionRole::atIdle:
      return PhaseEvent::repositionAtIdle;
    case RepositionRole::first:
      return PhaseEvent::repositionFirst;
    case RepositionRole::second:
      break;
  }
  return PhaseEvent::repositionSecond;
}

void axisChanges(const PhaseStep& s, AxisId x, ChangeList& list) noexcept {
  const char name = x == AxisId::a ? 'A' : 'B';
  list.add(s.leadInBegan(x), PhaseEvent::leadIn, name);
  list.add(s.swingBegan(x), PhaseEvent::swing, name);
  list.add(s.stopTaken(x),
           s.stopFromMid(x) ? PhaseEvent::stopAtMinusArc : PhaseEvent::stopAtPlusArc, name);
  list.add(s.repositionTakenUp(x), repositionEvent(s.repositionRole(x)), name, s.latchedAngle());
  list.add(s.leadOutEnded(x), PhaseEvent::leadOutEnded, name);
  list.add(s.moveStarted(x), PhaseEvent::moveStart, name, 0.0, s.moveStartsNextStep(x));
  list.add(s.moveEnded(x), PhaseEvent::moveEnd, name);
}

}  // namespace

PhaseSlots readPhaseSlots(std::span<const int32_t> iw, std::span<const double> rw) noexcept {
  PhaseSlots s;
  std::copy_n(iw.begin(), s.iw.size(), s.iw.begin());
  std::copy_n(rw.begin(), s.rw.size(), s.rw.begin());
  return s;
}

int phaseChanges(const PhaseSlots& before, const PhaseSlots& after, PhaseChange* out) noexcept {
  const PhaseStep s(before, after);
  ChangeList list(out);
  list.add(s.returnStarted(), PhaseEvent::returnStarted);
  list.add(s.holdAngleChanged(), PhaseEvent::holdAngleChange, 0, s.latchedAngle());
  axisChanges(s, AxisId::a, list);
  axisChanges(s, AxisId::b, list);
  list.add(s.holdReached(), PhaseEvent::holdReached, 0, s.latchedAngle());
  list.add(s.becameIdle(), PhaseEvent::idle);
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

}  // namespace swingref::output
