// The hold branch: the axes stand on the circle point of the latched angle,
// follow angle changes with staggered moves (the first axis alone until it has
// produced the sample at its move's quarter count, then both), and return to 0
// together when repositionCmd falls to 0.0.
//
// The second axis of a staggered change is started at the latest in the step
// after the first axis's move ends. Normally the first axis produces its
// quarter-count sample before that and nothing changes; but a change of R
// during the move can shrink its counts below the current sample, and a
// first axis that has nowhere to go ends at its first sample, and neither may
// leave the second axis unstarted and hold stalled for good.
#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "executor/step_context.h"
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

namespace {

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

enum class HoldCommand { none, returnToZero, angleChange };

// Commands are read only while no move is running or due (both flags 0).
HoldCommand holdCommand(const ExecutorInputs& in, const ExecutorState& st) noexcept {
  if ((st.aMoveActive() | st.bMoveActive()) != 0) return HoldCommand::none;
  if (in.repositionCmd == 0.0) return HoldCommand::returnToZero;
  if (!(in.targetAngle == st.latchedAngle())) return HoldCommand::angleChange;
  return HoldCommand::none;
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

struct HoldMoves {
  bool aRan = false;
  bool aEnded = false;
  int32_t qA = 0;
  bool bRan = false;
  bool bEnded = false;
  int32_t qB = 0;
};

HoldMoves holdMovesToCircle(StepContext& s) noexcept {
  ExecutorState& st = s.st;
  HoldMoves m;
  if (st.aMoveActive() == 1 && s.a().moveDone == 0) {
    const MoveResult r =
        moveSample(s.a(), s.outA(), circleTargetA(st.latchedAngle()), s.kA, s.a0A, s.R);
    m.aRan = true;
    m.aEnded = r.ended;
    m.qA = quarterCount(r.moveEndCount);
    if (r.ended) s.kA = 0;
  }
  if (st.bMoveActive() == 1 && s.b().moveDone == 0) {
    const MoveResult r =
        moveSample(s.b(), s.outB(), circleTargetB(st.latchedAngle()), s.kB, s.a0B, s.R);
    m.bRan = true;
    m.bEnded = r.ended;
    m.qB = quarterCount(r.moveEndCount);
    if (r.ended) s.kB = 0;
  }
  return m;
}

void startSecondAxis(StepContext& s, const HoldMoves& m) noexcept {
  ExecutorState& st = s.st;
  if (st.bMoveActive() == 1 && st.aFirst() == 0) {
    if (m.bRan && (s.kB == m.qB || m.bEnded)) st.aMoveActive() = 1;
  } else if (st.aMoveActive() == 1 && st.bFirst() == 0) {
    if (m.aRan && (s.kA == m.qA || m.aEnded)) st.bMoveActive() = 1;
  }
}

void completeHoldChange(StepContext& s) noexcept {
  if (bothMovesDone(s)) clearCompletedMoves(s);
}

void returnToZero(StepContext& s) noexcept {
  ExecutorState& st = s.st;
  if (st.aMoveActive() == 1 && s.a().moveDone == 0)
    moveSample(s.a(), s.outA(), 0.0, s.kA, s.a0A, s.R);
  if (st.bMoveActive() == 1 && s.b().moveDone == 0)
    moveSample(s.b(), s.outB(), 0.0, s.kB, s.a0B, s.R);
  if (bothMovesDone(s)) {
    st.holdMode() = 0;
    st.returnToZero() = 0;
    st.aMoveActive() = 0;
    st.bMoveActive() = 0;
    s.a().moveDone = 0;
    s.b().moveDone = 0;
  }
}

// Not returning, neither axis's move running or due, no completion pending:
// without a command to take up, the sections of a hold step would do nothing.
bool holdIsStill(const ExecutorState& st) noexcept {
  return st.returnToZero() == 0 && st.aMoveActive() == 0 && st.bMoveActive() == 0 &&
         !(st.axisA().moveDone == 1 && st.axisB().moveDone == 1);
}

[[gnu::noinline]] void holdSections(const ExecutorInputs& in, ExecutorState st,
                                    const ExecutorOutputs& out, double R,
                                    HoldCommand command) noexcept {
  StepContext s = stepContext(in, st, out, R);
  takeUpHoldCommand(s, command);
  if (s.st.returnToZero() == 1) {
    returnToZero(s);
    return;
  }
  const HoldMoves m = holdMovesToCircle(s);
  startSecondAxis(s, m);
  completeHoldChange(s);
}

}  // namespace

// The usual step of a hold, with nothing to take up or move, returns at once;
// the sections run out of line, so that this step needs no stack frame.
void holdBranch(const ExecutorInputs& in, ExecutorState st, const ExecutorOutputs& out) noexcept {
  const HoldCommand command = holdCommand(in, st);
  if (command == HoldCommand::none && holdIsStill(st)) return;
  double R;
  if (stepRate(in.sampleRate, R)) holdSections(in, st, out, R, command);
}

}  // namespace swingref
