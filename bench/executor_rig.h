// The executor benchmarks' bodies, for any benchmark state: the executor
// logic in three phases, each reached from start-up by the commands of a
// usual run and kept for as long as the benchmark steps. bench/
// executor_bench.cpp times them; instruction_counts counts the same steps.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "executor/executor_phase.h"
#include "planner/swing_plan.h"
#include "tests/executor_harness.h"

namespace swingref::bench {

using ExecutorRig = testing::ExecutorHarness;
using testing::typicalPlan;

inline bool bothSwinging(const ExecutorRig& r) noexcept {
  const ExecutorState st = r.state();
  return axisPhase(st, AxisId::a) == AxisPhase::swing &&
         axisPhase(st, AxisId::b) == AxisPhase::swing;
}

inline bool holdIdle(const ExecutorRig& r) noexcept { return holdIsIdle(r.state()); }

// Both hold moves will run at the next step.
inline bool bothMoving(const ExecutorRig& r) noexcept {
  const ExecutorState st = r.state();
  return st.holdMode() == 1 && st.returnToZero() == 0 && st.aMoveActive() == 1 &&
         st.bMoveActive() == 1 && st.axisA().moveDone == 0 && st.axisB().moveDone == 0;
}

// With runCmd held at 1 the swing lasts for good.
template <class State>
void executorSwing(State& state) {
  ExecutorRig rig(typicalPlan());
  rig.runCmd = 1.0;
  rig.stepUntil(bothSwinging);
  for (auto _ : state) {
    rig.step();
    benchmark::ClobberMemory();
  }
  if (!bothSwinging(rig)) state.SkipWithError("the swing did not last");
}

inline void reachHold(ExecutorRig& rig, double angle) {
  rig.repositionCmd = 1.0;
  rig.targetAngle = angle;
  rig.stepUntil(holdIdle);
}

template <class State>
void executorHoldIdle(State& state) {
  ExecutorRig rig(typicalPlan());
  reachHold(rig, 60.0);
  for (auto _ : state) {
    rig.step();
    benchmark::ClobberMemory();
  }
  if (!holdIdle(rig)) state.SkipWithError("the hold did not last");
}

// Steps from here to the end of the stretch in which both hold moves run,
// counted on a copy so that the timed steps are the executor's alone.
inline int64_t bothMovingSteps(const ExecutorRig& rig) {
  ExecutorRig probe(rig);
  int64_t steps = 0;
  for (; bothMoving(probe); ++steps) probe.step();
  return steps;
}

// Starts the next angle change and steps to where both of its moves run.
inline void startBothMoves(ExecutorRig& rig, double& nextAngle) {
  rig.stepUntil(holdIdle);
  rig.targetAngle = nextAngle;
  nextAngle = 90.0 - nextAngle;
  rig.stepUntil(bothMoving);
}

// In hold the angle alternates between 0 and 90 degrees, so each axis in turn
// moves the full radius. Only the steps in which both axes move are timed, by
// Clock, and the time is reported per step.
template <class Clock = std::chrono::steady_clock, class State>
void executorMove(State& state) {
  ExecutorRig rig(typicalPlan());
  reachHold(rig, 0.0);
  double nextAngle = 90.0;
  startBothMoves(rig, nextAngle);
  int64_t steps = bothMovingSteps(rig);
  while (steps > 0 && state.KeepRunningBatch(steps)) {
    const auto begin = Clock::now();
    for (int64_t n = 0; n < steps; ++n) {
      rig.step();
      benchmark::ClobberMemory();
    }
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    startBothMoves(rig, nextAngle);
    steps = bothMovingSteps(rig);
  }
  if (steps == 0) state.SkipWithError("the moves did not overlap");
}

}  // namespace swingref::bench
