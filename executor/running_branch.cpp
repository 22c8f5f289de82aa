// The running branch: a run command drives A and then B through a lead-in into
// the swing, B a quarter period behind A; a stop or a reposition is taken up at
// a cycle boundary (k = 0 or k = cycleMid) and each axis leaves by a lead-out or
// straight into its move to the circle point.
//
// Beyond the plain rules, these situations could leave the block still for
// good; they are mended without touching any sample of a run whose commands
// follow the usual protocol (runCmd 0 or 1, repositionCmd held at 1.0 until
// hold, no reposition raised during a stop):
//  - a runCmd that truncates to neither 0 nor 1 latches as 0, so it starts no
//    run and the block stays idle, reading its commands at every step;
//  - a reposition taken up by one axis is pending for the other, which takes
//    it up at its next cycle boundary even if repositionCmd has left 1.0 (the
//    resting case is in reposition.cpp);
//  - B checks its cycle boundaries whether or not A is still cycling, so a B
//    that lags A by half a period still sees the stop A took up;
//  - a lead-out restarts at the half period only at its first sample, so a
//    plan whose half period falls within the stroke cannot restart it forever
//    (leadOutSample in stroke.h).
#include "executor/running_branch.h"

#include <cstdint>

#include "common/numeric.h"
#include "executor/executor_phase.h"
#include "executor/reposition.h"
#include "executor/step_context.h"
#include "executor/stroke.h"

namespace swingref {
namespace {

void idleTakeUp(StepContext& s) noexcept {
  if (!runningIsIdle(s.st)) return;
  const int32_t run = toInt32(s.in.runCmd);
  s.st.runLatch() = run == 1 ? 1 : 0;
  if (s.in.repositionCmd == 1.0) {
    s.st.latchedAngle() = s.in.targetAngle;
    s.st.aRepositionTaken() = 1;
    s.st.bRepositionTaken() = 1;
    s.st.aMoveActive() = 1;
    s.st.bMoveActive() = 1;
  }
}

void latchPlan(StepContext& s) noexcept {
  for (int i = 0; i < 6; ++i) s.st.planBreaks()[i] = *s.in.swingBreaks[i];
  for (int i = 0; i < 6; ++i) s.st.planAccels()[i] = *s.in.swingAccels[i];
  for (int i = 0; i < 4; ++i) s.st.strokeCounts()[i] = toInt32(*s.in.strokeBreaks[i]);
}

void leadInA(StepContext& s) noexcept {
  ExecutorState& st = s.st;
  if (!leadInDueA(st)) return;
  if (s.kA == 0) latchPlan(s);
  if (leadInSample(s.a(), s.outA(), s.kA, s.a0A, s.R, st.plan(), true)) {
    st.aCycling() = 1;
    s.kA = 0;
  }
}

void startAndLeadInB(StepContext& s, const LatchedPlan& plan) noexcept {
  ExecutorState& st = s.st;
  if (!leadInDueB(st)) return;
  if (s.kA == bStartCountOf(plan.planBreaks)) st.bStarted() = 1;
  if (st.bStarted() == 1 && leadInSample(s.b(), s.outB(), s.kB, s.a0B, s.R, plan, false)) {
    st.bCycling() = 1;
    s.kB = 0;
  }
}

void cycleA(StepContext& s, const LatchedPlan& plan) noexcept {
  ExecutorState& st = s.st;
  if (st.aCycling() != 1) return;
  // A lead-out begins in the step in which a swinging axis takes up a stop or a reposition.
  const bool swinging = st.aRepositionTaken() == 0 && st.runLatch() == 1;
  if (s.kA == 0 || s.kA == plan.cycleMid) {
    if (s.in.runCmd == 0.0) st.runLatch() = 0;
    if (s.in.repositionCmd == 1.0) {
      st.latchedAngle() = s.in.targetAngle;
      takeUpReposition(s, AxisId::a);
    } else if (st.aRepositionTaken() == 0 && st.bRepositionTaken() == 1) {
      takeUpReposition(s, AxisId::a);  // B's reposition is pending for A
    }
  }
  bool ended = false;
  if (st.aRepositionTaken() == 1) {
    if (st.aFirst() == 1)
      ended =
          leadOutSample(s.a(), s.outA(), s.kA, s.a0A, s.R, plan, st.aLeadOutFromMid(), swinging);
  } else if (st.runLatch() == 0) {
    ended = leadOutSample(s.a(), s.outA(), s.kA, s.a0A, s.R, plan, st.aLeadOutFromMid(), swinging);
  } else {
    swingSample(s.a(), s.outA(), s.kA, s.a0A, s.R, plan);
  }
  if (ended) {
    st.aCycling() = 0;
    s.kA = 0;
  }
}

void cycleB(StepContext& s, const LatchedPlan& plan) noexcept {
  ExecutorState& st = s.st;
  if (st.bCycling() != 1) return;
  const bool swinging = st.bRepositionTaken() == 0 && st.bStarted() == 1;
  if ((s.kB == 0 || s.kB == plan.cycleMid) && st.bRepositionTaken() == 0) {
    if (st.runLatch() == 0) st.bStarted() = 0;  // B follows the stop A took up
    if (s.in.repositionCmd == 1.0) {
      st.latchedAngle() = s.in.targetAngle;
      takeUpReposition(s, AxisId::b);
    } else if (st.aRepositionTaken() == 1) {
      takeUpReposition(s, AxisId::b);  // A's reposition is pending for B
    }
  }
  bool ended = false;
  if (st.bRepositionTaken() == 1) {
    if (st.bFirst() == 1)
      ended =
          leadOutSample(s.b(), s.outB(), s.kB, s.a0B, s.R, plan, st.bLeadOutFromMid(), swinging);
  } else if (st.bStarted() == 0) {
    ended = leadOutSample(s.b(), s.outB(), s.kB, s.a0B, s.R, plan, st.bLeadOutFromMid(), swinging);
  } else {
    swingSample(s.b(), s.outB(), s.kB, s.a0B, s.R, plan);
  }
  if (ended) {
    st.bCycling() = 0;
    s.kB = 0;
  }
}

}  // namespace

SWINGREF_FLOOR_CLONES void runningBranch(const ExecutorInputs& in, ExecutorState st,
                                         const ExecutorOutputs& out, double R) noexcept {
  StepContext s = stepContext(in, st, out, R);
  idleTakeUp(s);
  leadInA(s);
  // Derived after the lead-in so that a plan latched in this step is used at once.
  const LatchedPlan plan = s.st.plan();
  startAndLeadInB(s, plan);
  cycleA(s, plan);
  cycleB(s, plan);
  // Out of line, and only where a reposition section has something to do, so
  // that a swing step keeps its context in registers.
  if (repositionPending(s.st)) repositionSections(s);
}

}  // namespace swingref
