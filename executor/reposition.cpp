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

#include <atomic>
#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "executor/executor_phase.h"
#include "executor/trapezoid.h"

namespace swingref {

namespace {

inline constexpr double circleRadius = 7.4;

// The axes' points on the circle of radius 7.4 for the latched angle W in degrees.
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

}  // namespace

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

// The axis's move is running or due and has not yet ended.
bool moveRuns(const ExecutorState& st, AxisId x) noexcept {
  return st.moveActive(x) == 1 && st.axis(x).moveDone == 0;
}

// What an axis's move did in this step: whether it ran, the index of the
// sample it produced, and its end sample's index.
struct AxisMove {
  bool ran = false;
  int32_t k = 0;
  int32_t moveEndCount = 0;
};

// An axis's move in this step: whether it runs (moveRuns, read once, before
// the targets' library calls), and where it goes.
struct MoveTarget {
  bool runs;
  double to;
};

// One sample of the axis's move, if it runs.
AxisMove driveMove(StepContext& s, AxisId x, MoveTarget t) noexcept {
  if (!t.runs) return {};
  const int32_t k = s.k(x);
  const MoveResult r = moveSample(s.axis(x), s.outOf(x), t.to, k, s.a0(x), s.R);
  if (r.ended) s.k(x) = 0;
  return {true, k, r.moveEndCount};
}

struct Moves {
  AxisMove a;
  AxisMove b;
};

struct MoveTargets {
  MoveTarget a;
  MoveTarget b;
};

// A's move before B's: B's sample sees what A's changed.
Moves driveMoves(StepContext& s, MoveTargets t) noexcept {
  Moves m;
  m.a = driveMove(s, AxisId::a, t.a);
  m.b = driveMove(s, AxisId::b, t.b);
  return m;
}

// The circle points of the axes whose moves run (0 for the others).
MoveTargets circleTargets(const ExecutorState& st) noexcept {
  const bool runsA = moveRuns(st, AxisId::a);
  const bool runsB = moveRuns(st, AxisId::b);
  const double a = runsA ? circleTargetA(st.latchedAngle()) : 0.0;
  // B's target reads the latched angle again after A's library call, rather
  // than keep it on the stack across the call.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const double b = runsB ? circleTargetB(st.latchedAngle()) : 0.0;
  return {{runsA, a}, {runsB, b}};
}

// The moves back to 0.
MoveTargets zeroTargets(const ExecutorState& st) noexcept {
  return {{moveRuns(st, AxisId::a), 0.0}, {moveRuns(st, AxisId::b), 0.0}};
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

void takeUpHoldCommand(const ExecutorInputs& in, ExecutorState st, HoldCommand command) noexcept {
  if (command == HoldCommand::returnToZero) {
    st.returnToZero() = 1;
    st.aMoveActive() = 1;
    st.bMoveActive() = 1;
  } else if (command == HoldCommand::angleChange) {
    st.latchedAngle() = in.targetAngle;
    startAngleChange(st, st.axisB().moveStart, circleTargetB(st.latchedAngle()));
  }
}

// The first axis's move makes the second due once the sample it produced in
// this step is the one at its quarter count, or at the latest its end sample.
bool passedQuarter(const AxisMove& m) noexcept {
  return m.ran && (m.k == quarterCount(m.moveEndCount) || endsMove(m.k, m.moveEndCount));
}

void startSecondAxis(const StepContext& s, const Moves& m) noexcept {
  ExecutorState st = s.st;
  // Once both are due, no axis is left to start and no quarter count is formed.
  if (bothMovesActive(st)) return;
  if (st.bMoveActive() == 1 && st.aFirst() == 0) {
    if (st.aMoveActive() == 0 && passedQuarter(m.b)) st.aMoveActive() = 1;
  } else if (st.aMoveActive() == 1 && st.bFirst() == 0) {
    if (st.bMoveActive() == 0 && passedQuarter(m.a)) st.bMoveActive() = 1;
  }
}

// Sections 4 to 6, towards the targets the step took before.
void holdMoves(const ExecutorInputs& in, ExecutorState st, const ExecutorOutputs& out, double R,
               MoveTargets t) noexcept {
  StepContext s = stepContext(in, st, out, R);
  startSecondAxis(s, driveMoves(s, t));
  if (bothMovesDone(st)) completeHoldChange(st);
}

// Section 7, out of line: the return is rare.
[[gnu::noinline]] SWINGREF_FLOOR_CLONES void returnToZero(const ExecutorInputs& in,
                                                          ExecutorState st,
                                                          const ExecutorOutputs& out,
                                                          double R) noexcept {
  StepContext s = stepContext(in, st, out, R);
  driveMoves(s, zeroTargets(st));
  if (bothMovesDone(st)) completeReturn(st);
}

}  // namespace

SWINGREF_FLOOR_CLONES void repositionSections(StepContext& s) noexcept {
  restingTakeUp(s);
  if (s.st.aRepositionTaken() == 1 && s.st.bRepositionTaken() == 1) {
    handOver(s);
    driveMoves(s, circleTargets(s.st));
  }
  completeRepositioning(s);
}

// A still hold step does not get here (executorStep returns first). The
// targets are taken before the samples (their latchedAngle is the one the
// command left, and no sample writes it), so that none of the samples'
// values has to be kept across the library's sine and cosine; and each
// move's context is made after the command is taken up, which writes no
// count or acceleration, so it holds each axis's k and a0 as the step began.
SWINGREF_FLOOR_CLONES void holdBranch(const ExecutorInputs& in, ExecutorState st,
                                      const ExecutorOutputs& out) noexcept {
  const HoldCommand command = holdCommand(in, st);
  double R;
  if (!stepRate(in.sampleRate, R)) return;
  takeUpHoldCommand(in, st, command);
  if (st.returnToZero() == 1) {
    returnToZero(in, st, out, R);
  } else {
    const MoveTargets t = circleTargets(st);
    // The samples read the record only after the targets' library calls,
    // rather than before, with every value they read then kept across them.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    holdMoves(in, st, out, R, t);
  }
}

}  // namespace swingref
