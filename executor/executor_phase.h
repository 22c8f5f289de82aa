// The one reading of the executor's state record: the predicates its sections
// test, the completions that clear a finished reposition, hold change or
// return, and the phase each axis is in, for the branches, the event timeline
// (through phase_transitions.h), the summaries, the tests and the Python
// package alike. A change of what a slot means is made here, once.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "executor/executor_state.h"
#include "executor/executor_step.h"

namespace swingref {

// --- The running branch ---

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

// The hold branch runs the step: in hold, or returning from it.
inline bool inHoldBranch(const ExecutorState& st) noexcept { return st.holdMode() != 0; }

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

// An axis that took up the reposition after the other: it goes straight into
// its move at the hand-over, without a lead-out.
inline bool isSecondAxis(const ExecutorState& st, AxisId x) noexcept {
  return st.repositionTaken(x) == 1 && st.first(x) == 0;
}

inline bool bothMovesDone(const ExecutorState& st) noexcept {
  return st.axisA().moveDone == 1 && st.axisB().moveDone == 1;
}

// Whether a reposition section of the running branch would act: each needs a
// reposition taken up by an axis, or both moves done.
inline bool repositionPending(const ExecutorState& st) noexcept {
  return (st.aRepositionTaken() | st.bRepositionTaken()) != 0 || bothMovesDone(st);
}

// Two neighbouring IWork slots as one value, to test both in one go.
inline uint64_t slotPair(const ExecutorState& st, int first) noexcept {
  uint64_t v;
  std::memcpy(&v, st.iworkData() + first, sizeof v);
  return v;
}

// Two neighbouring IWork slots compared with their values in one go.
inline bool slotPairIs(const ExecutorState& st, int first, int32_t v0, int32_t v1) noexcept {
  const int32_t want[2] = {v0, v1};
  return std::memcmp(st.iworkData() + first, want, sizeof want) == 0;
}

// Both axes' moves are running or due (or ended and not yet completed).
inline bool bothMovesActive(const ExecutorState& st) noexcept {
  static_assert(iwork::bMoveActive == iwork::aMoveActive + 1);
  return slotPairIs(st, iwork::aMoveActive, 1, 1);
}

// The half period of a plan whose cycleEnd is at least 2, from cycleEnd
// alone: swingBreaks[5] then lies in [2, 2^31), where halving it is exact and
// adding 0.5 rounds only when the sum reaches the next power of two, which is
// then the floor of both the rounded and the exact sum; so cycleMid is
// floor((swingBreaks[5] + 1) / 2), which is floor((cycleEnd + 1) / 2), the
// sum taken unsigned so that a cycleEnd of 2^31 - 1 does not overflow.
constexpr int32_t cycleMidOfLongPeriod(int32_t cycleEnd) noexcept {
  return static_cast<int32_t>((static_cast<uint32_t>(cycleEnd) + 1) >> 1);
}

// The steady swing, the block's usual step: in the running branch, both axes
// swinging, nothing taken up, no moves done, and each count within its period
// (1 to cycleEnd - 1) but off the half period: neither axis at a cycle
// boundary (count 0 or cycleMid) or at its period's last sample. Every
// section of the running branch but the two swing samples would find nothing
// to do: no axis is idle or due a lead-in, the commands are read only at a
// boundary, no reposition section has anything pending, and each count just
// advances by one. A count within its period makes cycleEnd at least 2,
// where cycleMidOfLongPeriod holds; a count outside it (only a record not
// made by the block has one below 0) takes the running branch, as a boundary
// does. The five flags that must be 0 are read in two neighbouring pairs and
// one, and tested in one go, first, so that a hold step leaves at once.
inline bool isSteadySwing(const ExecutorState& st) noexcept {
  static_assert(iwork::holdMode == iwork::bRepositionTaken + 1 &&
                iwork::aCycling == iwork::runLatch + 1 && iwork::bStarted == iwork::bCycling + 1 &&
                iwork::bMoveDone == iwork::aMoveDone + 1);
  const uint64_t zeros = slotPair(st, iwork::bRepositionTaken) | slotPair(st, iwork::aMoveDone) |
                         static_cast<uint32_t>(st.aRepositionTaken());
  if (zeros != 0) return false;
  if (!(slotPairIs(st, iwork::runLatch, 1, 1) && slotPairIs(st, iwork::bCycling, 1, 1)))
    return false;
  const int32_t cycleEnd = cycleEndOf(st.planBreaks());
  const int32_t cycleMid = cycleMidOfLongPeriod(cycleEnd);
  const int32_t kA = st.axisA().count;
  const int32_t kB = st.axisB().count;
  // One test and jump each, not merged: each is almost always false.
  if (kA < 1) [[unlikely]]
    return false;
  if (kA >= cycleEnd) [[unlikely]]
    return false;
  if (kA == cycleMid) [[unlikely]]
    return false;
  if (kB < 1) [[unlikely]]
    return false;
  if (kB >= cycleEnd) [[unlikely]]
    return false;
  return kB != cycleMid;
}

// --- The hold branch ---

// In hold with no move running or due: the block reads its commands anew.
inline bool holdIsIdle(const ExecutorState& st) noexcept {
  return st.holdMode() == 1 && st.aMoveActive() == 0 && st.bMoveActive() == 0;
}

enum class HoldCommand { none, returnToZero, angleChange };

// Commands are read only while no move is running or due (both flags 0).
inline HoldCommand holdCommand(const ExecutorInputs& in, const ExecutorState& st) noexcept {
  if (slotPair(st, iwork::aMoveActive) != 0) return HoldCommand::none;
  if (in.repositionCmd == 0.0) return HoldCommand::returnToZero;
  if (!(in.targetAngle == st.latchedAngle())) return HoldCommand::angleChange;
  return HoldCommand::none;
}

// In hold and not returning, neither axis's move running or due, and neither
// ended: the record a hold change's or a return's completion leaves, in which
// the sections of a hold step would find nothing to move or complete. Both
// done with no move running would be a completion pending, and one done
// alone comes from no step of the block; either is left to the hold branch.
// The flags are read in three neighbouring pairs: 0 together when still.
inline uint64_t holdActivity(const ExecutorState& st) noexcept {
  static_assert(iwork::returnToZero == iwork::holdMode + 1 &&
                iwork::bMoveDone == iwork::aMoveDone + 1 &&
                iwork::bMoveActive == iwork::aMoveActive + 1);
  const uint64_t holdNotReturning = slotPair(st, iwork::holdMode) ^ 1;
  return holdNotReturning | slotPair(st, iwork::aMoveDone) | slotPair(st, iwork::aMoveActive);
}
inline bool holdIsStill(const ExecutorState& st) noexcept { return holdActivity(st) == 0; }

// A hold step that has nothing to do: holdIsStill, repositionCmd not 0.0 (of
// either sign), so no return, and targetAngle bit for bit the latched angle,
// so that holdCommand finds no change or, for a NaN, which equals nothing,
// takes up the angle the slot already holds, which starts no move. The
// commands are compared as bits, one integer test each where a floating
// compare takes a second jump to tell a NaN apart, and the target's test
// joins the flags'. A target of the other zero than the one latched is equal
// in other bits: it is left to the hold branch, which finds no command in it
// either. The commands are taken by reference, so that a block looks up
// their ports but reads no other input for such a step.
inline bool holdStepIsStill(const double& repositionCmd, const double& targetAngle,
                            const ExecutorState& st) noexcept {
  const uint64_t targetMoved =
      std::bit_cast<uint64_t>(targetAngle) ^ std::bit_cast<uint64_t>(st.latchedAngle());
  return (holdActivity(st) | targetMoved) == 0 &&
         (std::bit_cast<uint64_t>(repositionCmd) << 1) != 0;
}
inline bool holdStepIsStill(const ExecutorInputs& in, const ExecutorState& st) noexcept {
  return holdStepIsStill(in.repositionCmd, in.targetAngle, st);
}

// A move made due at the end of a step, after the moves ran, makes its first
// sample in the next: until then its count has not advanced from 0 and it has
// not ended.
inline bool moveDueNotYetRun(const ExecutorState& st, AxisId x) noexcept {
  const AxisState axis = st.axis(x);
  return st.moveActive(x) == 1 && axis.moveDone == 0 && axis.count == 0;
}

// --- Completions ---
//
// A step in which both moves are done completes the reposition (running
// branch: the block enters hold), the hold change, or the return (the block
// leaves hold). The completion clears the flags of the moves in that same
// step, so a reader comparing the record before and after the step would miss
// those moves' ends; each completion's writes are therefore one table, which
// the executor applies and the event timeline reads back.

enum class Completion : uint8_t { none, reposition, holdChange, returnToZero };

// One slot a completion writes: the value it writes, and the value the slot
// holds when the completion happens (kAsBefore: whatever the step before left).
struct CompletionWrite {
  int slot;
  int32_t value;
  int32_t held;
};
inline constexpr int32_t kAsBefore = -1;

template <size_t N, size_t M>
constexpr std::array<CompletionWrite, N + M> joinWrites(
    const std::array<CompletionWrite, N>& a, const std::array<CompletionWrite, M>& b) noexcept {
  std::array<CompletionWrite, N + M> out{};
  for (size_t i = 0; i < N; ++i) out[i] = a[i];
  for (size_t i = 0; i < M; ++i) out[N + i] = b[i];
  return out;
}

// The flags of both finished moves, cleared by every completion.
inline constexpr std::array<CompletionWrite, 4> kMovesCleared = {{
    {iwork::aMoveDone, 0, 1},
    {iwork::bMoveDone, 0, 1},
    {iwork::aMoveActive, 0, 1},
    {iwork::bMoveActive, 0, 1},
}};

// The roles of the axes in a reposition or a hold change. Both axes had
// taken up a reposition that completes, or no move would have run; in hold
// none is taken up.
constexpr std::array<CompletionWrite, 4> rolesCleared(int32_t repositionTakenHeld) noexcept {
  return {{
      {iwork::aFirst, 0, kAsBefore},
      {iwork::bFirst, 0, kAsBefore},
      {iwork::aRepositionTaken, 0, repositionTakenHeld},
      {iwork::bRepositionTaken, 0, repositionTakenHeld},
  }};
}

// The running branch's completion also ends the run and enters hold.
inline constexpr auto kRepositionCompleted =
    joinWrites(joinWrites(kMovesCleared, rolesCleared(1)), std::array<CompletionWrite, 3>{{
                                                               {iwork::runLatch, 0, kAsBefore},
                                                               {iwork::bStarted, 0, kAsBefore},
                                                               {iwork::holdMode, 1, 0},
                                                           }});

inline constexpr auto kHoldChangeCompleted = joinWrites(kMovesCleared, rolesCleared(kAsBefore));

// The return leaves hold; it has no roles.
inline constexpr auto kReturnCompleted = joinWrites(kMovesCleared, std::array<CompletionWrite, 2>{{
                                                                       {iwork::returnToZero, 0, 1},
                                                                       {iwork::holdMode, 0, 1},
                                                                   }});

template <size_t N>
inline void applyCompletion(ExecutorState st,
                            const std::array<CompletionWrite, N>& writes) noexcept {
  for (const CompletionWrite& w : writes) st.iworkData()[w.slot] = w.value;
}

// Each completion happens when both moves are done; the caller checks that.
inline void completeReposition(ExecutorState st) noexcept {
  applyCompletion(st, kRepositionCompleted);
}
inline void completeHoldChange(ExecutorState st) noexcept {
  applyCompletion(st, kHoldChangeCompleted);
}
inline void completeReturn(ExecutorState st) noexcept { applyCompletion(st, kReturnCompleted); }

// Which completion, if any, the step from `before` to `after` made. The
// reposition's and the return's change holdMode; a hold change's is the only
// way the move flags of hold all fall back to 0 away from the return.
inline Completion completionBetween(const ExecutorState& before,
                                    const ExecutorState& after) noexcept {
  if (before.holdMode() == 0 && after.holdMode() == 1) return Completion::reposition;
  if (before.holdMode() == 1 && after.holdMode() == 0) return Completion::returnToZero;
  if (before.holdMode() == 1 && after.holdMode() == 1 && before.returnToZero() == 0 &&
      (before.aMoveActive() == 1 || before.bMoveActive() == 1) && after.aMoveActive() == 0 &&
      after.bMoveActive() == 0)
    return Completion::holdChange;
  return Completion::none;
}

// The record `after` with the flags of `completion` as they stood just before
// it cleared them: the moves show their end (and a move of one sample its start).
inline ExecutorRecord recordBeforeCompletion(const ExecutorState& before,
                                             const ExecutorRecord& after,
                                             Completion completion) noexcept {
  ExecutorRecord view = after;
  auto undo = [&](const auto& writes) {
    for (const CompletionWrite& w : writes)
      view.iw[static_cast<size_t>(w.slot)] =
          w.held == kAsBefore ? before.iworkData()[w.slot] : w.held;
  };
  switch (completion) {
    case Completion::reposition:
      undo(kRepositionCompleted);
      break;
    case Completion::holdChange:
      undo(kHoldChangeCompleted);
      break;
    case Completion::returnToZero:
      undo(kReturnCompleted);
      break;
    case Completion::none:
      break;
  }
  return view;
}

// --- Phases ---

enum class AxisPhase : int8_t { idle, leadIn, swing, leadOut, move, hold, returning };

inline constexpr const char* kAxisPhaseNames[] = {"idle", "lead-in", "swing", "lead-out",
                                                  "move", "hold",    "return"};

// What the axis did in the step that left the record as it is. `move` is a
// move to a circle point (repositioning, or an angle change in hold) not yet
// ended, `returning` the move back to 0 on release, `hold` an axis standing
// on its circle point (in hold, or waiting for the other axis's move). The
// sample that ends a lead-in already counts as swing. A move made due at the
// end of a step has not moved yet (moveDueNotYetRun).
inline AxisPhase axisPhase(const ExecutorState& st, AxisId x) noexcept {
  const AxisState axis = st.axis(x);
  const bool moving = st.moveActive(x) == 1 && axis.moveDone == 0 && !moveDueNotYetRun(st, x);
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

// The running branch with no move running, due or ended: each axis idles,
// leads in, swings or leads out, and none moves or holds. With a still hold
// (holdIsStill, both axes hold), what a reader of every step finds in the
// usual record without reading each axis's phase.
inline bool runningWithoutMoves(const ExecutorState& st) noexcept {
  return st.holdMode() == 0 && slotPair(st, iwork::aMoveActive) == 0;
}

}  // namespace swingref
