// Repositioning and hold: each axis leaves the swing (or its rest) for a
// trapezoidal move onto the circle point of the latched angle W; once both
// moves are done the block holds there, follows angle changes with staggered
// moves (the first axis alone until it has produced the sample at its move's
// quarter count, then both), and returns both axes to 0 together when
// repositionCmd falls to 0.0.
//
// Beyond the plain rules, two situations could leave the block still for
// good; they are mended without touching any sample of a run whose commands
// follow the usual protocol:
//  - a reposition taken up by one axis is pending for the other: the other
//    takes it up at its next cycle boundary even if repositionCmd has left 1.0
//    (running_branch.cpp), or at once if it rests (restingTakeUp), so both
//    moves always come and hold is reached;
//  - the second axis of a staggered change is started at the latest in the
//    step after the first axis's move ends. Normally the first axis produces
//    its quarter-count sample before that and nothing changes; but a change of
//    R during the move can shrink its counts below the current sample, and a
//    first axis that has nowhere to go ends at its first sample, and neither
//    may leave the second axis unstarted and hold stalled for good.
#include "executor/reposition.h"

#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "executor/executor_phase.h"
#include "executor/trapezoid.h"

namespace swingref {

inline constexpr double circleRadius = 7.4;

double circleTargetA(double latchedAngle) noexcept {
  double x = std::fabs(latchedAngle) / 360.0;
  x = x + x;
  x = x * kPi;
  return std::sin(x) * circleRadius;
}

double circleTargetB(double latchedAngle) noexcept {
  double x = latchedAngle / 360.0;
  x = x + x;
  x = x * kPi;
  return std::cos(x) * circleRadius;
}

void takeUpReposition(StepContext& s, AxisId x) noexcept {
  ExecutorState& st = s.st;
  st.repositionTaken(x) = 1;
  if (st.repositionTaken(otherAxis(x)) == 0) {
    st.first(x) = 1;
  } else {
    const AxisState axis = s.axis(x);
    axis.count = 0;
    s.k(x) = 0;
    axis.moveStart = axis.pos;
  }
}

namespace {

// --- Moves ---

enum class MoveTarget { circle, zero };

struct AxisMove {
  bool ran = false;
  bool ended = false;
  int32_t moveEndCount = 0;
};

// One sample of the axis's move if it is running or due and not yet ended.
AxisMove driveMove(StepContext& s, AxisId x, MoveTarget target) noexcept {
  const AxisState axis = s.axis(x);
  if (!(s.st.moveActive(x) == 1 && axis.moveDone == 0)) return {};
  const double w = s.st.latchedAngle();
  const double to = target == MoveTarget::zero ? 0.0
                    : x == AxisId::a           ? circleTargetA(w)
                                               : circleTargetB(w);
  const MoveResult r = moveSample(axis, s.outOf(x), to, s.k(x), s.a0(x), s.R);
  if (r.ended) s.k(x) = 0;
  return {true, r.ended, r.moveEndCount};
}

struct Moves {
  AxisMove a;
  AxisMove b;
};

// A's move before B's: B's sample sees what A's changed.
Moves driveMoves(StepContext& s, MoveTarget target) noexcept {
  Moves m;
  m.a = driveMove(s, AxisId::a, target);
  m.b = driveMove(s, AxisId::b, target);
  return m;
}

// --- Reposition from the running branch ---

// A resting axis (not cycling, not in or due for its lead-in) takes up the
// reposition the other axis has taken, as second axis.
void restingTakeUp(StepContext& s) noexcept {
  ExecutorState& st = s.st;
  if (st.aRepositionTaken() == 0 && st.bRepositionTaken() == 1 && st.aCycling() == 0 &&
      st.runLatch() == 0)
    takeUpReposition(s, AxisId::a);
  if (st.bRepositionTaken() == 0 && st.aRepositionTaken() == 1 && st.bCycling() == 0 &&
      st.bStarted() == 0)
    takeUpReposition(s, AxisId::b);
}

void handOver(StepContext& s) noexcept {
  ExecutorState& st = s.st;
  if (!(st.aCycling() == 1 && st.bCycling() == 1)) {
    if (st.aFirst() == 0) st.aCycling() = 0;
    if (st.bFirst() == 0) st.bCycling() = 0;
  }
  if (st.aFirst() == 0) {
    st.aMoveActive() = 1;
    if (st.bFirst() == 1 && st.bCycling() == 0) st.bMoveActive() = 1;
  }
  if (st.bFirst() == 0) {
    st.bMoveActive() = 1;
    if (st.aFirst() == 1 && st.aCycling() == 0) st.aMoveActive() = 1;
  }
}

void completeRepositioning(StepContext& s) noexcept {
  if (bothMovesDone(s.st)) completeReposition(s.st);
}

// --- Hold ---

// Which axis moves first: A when B's new target lies beyond B's position as
// seen from 0 on the same side, otherwise B. A NaN on either side starts nothing.
void startAngleChange(ExecutorState& st, double bPosition, double bTarget) noexcept {
  const bool aFirst = bPosition >= 0.0 ? bTarget >= bPosition : bPosition > bTarget;
  const bool bFirst = bPosition >= 0.0 ? bPosition > bTarget : bTarget >= bPosition;
  if (aFirst) {
    st.aFirst() = 1;
    st.aMoveActive() = 1;
  } else if (bFirst) {
    st.bFirst() = 1;
    st.bMoveActive() = 1;
  }
}

void takeUpHoldCommand(StepContext& s, HoldCommand command) noexcept {
  ExecutorState& st = s.st;
  if (command == HoldCommand::returnToZero) {
    st.returnToZero() = 1;
    st.aMoveActive() = 1;
    st.bMoveActive() = 1;
  } else if (command == HoldCommand::angleChange) {
    st.latchedAngle() = s.in.targetAngle;
    startAngleChange(st, s.b().moveStart, circleTargetB(st.latchedAngle()));
  }
}

// The first axis's move makes the second due once it has produced the sample
// at its quarter count, or at the latest when it ends.
void startSecondAxis(StepContext& s, const Moves& m) noexcept {
  ExecutorState& st = s.st;
  if (st.bMoveActive() == 1 && st.aFirst() == 0) {
    if (m.b.ran && (s.kB == quarterCount(m.b.moveEndCount) || m.b.ended)) st.aMoveActive() = 1;
  } else if (st.aMoveActive() == 1 && st.bFirst() == 0) {
    if (m.a.ran && (s.kA == quarterCount(m.a.moveEndCount) || m.a.ended)) st.bMoveActive() = 1;
  }
}

void returnToZero(StepContext& s) noexcept {
  driveMoves(s, MoveTarget::zero);
  if (bothMovesDone(s.st)) completeReturn(s.st);
}

// Out of line, so that the still hold step needs no frame, and cloned with
// the branches: a move sample rounds five times, and the baseline has no
// floor instruction. Flattened, so that neither axis's move is called out of
// line with its context on the stack.
[[gnu::noinline]] SWINGREF_FLOOR_CLONES void holdSections(const ExecutorInputs& in,
                                                          ExecutorState st,
                                                          const ExecutorOutputs& out, double R,
                                                          HoldCommand command) noexcept {
  StepContext s = stepContext(in, st, out, R);
  takeUpHoldCommand(s, command);
  if (s.st.returnToZero() == 1) {
    returnToZero(s);
    return;
  }
  const Moves m = driveMoves(s, MoveTarget::circle);
  startSecondAxis(s, m);
  if (bothMovesDone(s.st)) completeHoldChange(s.st);
}

}  // namespace

SWINGREF_FLOOR_CLONES void repositionSections(StepContext& s) noexcept {
  restingTakeUp(s);
  if (s.st.aRepositionTaken() == 1 && s.st.bRepositionTaken() == 1) {
    handOver(s);
    driveMoves(s, MoveTarget::circle);
  }
  completeRepositioning(s);
}

// A still hold step does not get here (executorStep returns first).
SWINGREF_FLOOR_CLONES void holdBranch(const ExecutorInputs& in, ExecutorState st,
                                      const ExecutorOutputs& out) noexcept {
  const HoldCommand command = holdCommand(in, st);
  double R;
  if (stepRate(in.sampleRate, R)) holdSections(in, st, out, R, command);
}

}  // namespace swingref
