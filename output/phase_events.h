// The executor's phase changes, read from its state slots after each step and
// never from its positions: lead-in, swing, stop, lead-out, reposition, moves,
// hold, return and idle, as the block itself records them.
#pragma once

#include <cstdint>
#include <span>

#include "executor/executor_state.h"

namespace swingref::output {

// The executor's record after a step; the timeline compares it with the one before.
using PhaseSlots = ExecutorRecord;

// The executor's IWork and RWork, at least as long as the executor's own.
PhaseSlots readPhaseSlots(std::span<const int32_t> iwork, std::span<const double> rwork) noexcept;

enum class PhaseEvent : uint8_t {
  leadIn,
  swing,
  stopAtPlusArc,   // the lead-out runs from +arcLength
  stopAtMinusArc,  // the lead-out runs from -arcLength (taken at the half period)
  leadOutEnded,
  repositionAtIdle,
  repositionFirst,
  repositionSecond,
  moveStart,
  moveEnd,
  holdReached,
  holdAngleChange,
  returnStarted,
  idle,
};

struct PhaseChange {
  PhaseEvent event;
  char axis;     // 'A' or 'B'; 0 for the block's own events
  double angle;  // the latched target angle, for the events that take one
  // The change takes effect from the next step: a move made due after the
  // moves of one step ran makes its first sample in the next.
  bool fromNextStep = false;
};

// Enough for every change one step can make.
inline constexpr int kMaxPhaseChanges = 24;

// The changes from `before` to `after` (one step apart), in the order a reader
// follows them: the block's commands taken up, then axis A's, then axis B's,
// then the state the block has reached. Writes into out; returns how many.
int phaseChanges(const PhaseSlots& before, const PhaseSlots& after, PhaseChange* out) noexcept;

// "lead-in", "stop taken at +arcLength", ...
const char* phaseEventText(PhaseEvent event) noexcept;
bool phaseEventHasAngle(PhaseEvent event) noexcept;

}  // namespace swingref::output
