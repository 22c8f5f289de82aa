// Assertions on where the executor is, which say, when they fail, the phase
// each axis is in and the branch the block runs instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "executor/executor_phase.h"
#include "executor/executor_state.h"

namespace swingref::testing {

// "A swing, B lead-out, running branch", as the event timeline names phases.
inline std::string phaseText(const ExecutorRecord& record) {
  const ExecutorState st = record.state();
  const auto phase = [&](AxisId x) {
    return std::string(kAxisPhaseNames[static_cast<int>(axisPhase(st, x))]);
  };
  const char* branch = !inHoldBranch(st)        ? "running branch"
                       : st.returnToZero() == 1 ? "returning from hold"
                                                : "hold";
  return "A " + phase(AxisId::a) + ", B " + phase(AxisId::b) + ", " + branch;
}

// Idle in the running branch: the block reads runCmd and repositionCmd anew.
inline ::testing::AssertionResult atIdle(const ExecutorRecord& record) {
  if (isIdle(record.state())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not idle: " << phaseText(record);
}

// In hold with no move running or due: the block reads its commands anew.
inline ::testing::AssertionResult atHoldIdle(const ExecutorRecord& record) {
  if (holdIsIdle(record.state())) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not idle in hold: " << phaseText(record);
}

}  // namespace swingref::testing
