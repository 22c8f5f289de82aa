// The planner logic with its work vector, ports and inputs, wired once as the
// host wires them, so a benchmark step is the logic alone; and the planner
// benchmarks' bodies, for any benchmark state: bench/plan_bench.cpp times
// them and instruction_counts counts the same iterations.
#pragma once

#include <benchmark/benchmark.h>

#include <array>

#include "planner/planner_logic.h"
#include "planner/swing_plan.h"

namespace swingref::bench {

class PlannerRig {
 public:
  PlannerRig() { plannerStart(state()); }
  PlannerInputs& inputs() noexcept { return in_; }
  void step() noexcept { plannerStep(in_, state(), out_); }
  PlannerState state() noexcept { return {rw_.data()}; }
  const std::array<double, 16>& outputs() const noexcept { return y_; }

 private:
  PlannerInputs in_{30.0, 1.0, 2.0, 100.0};
  std::array<double, kPlannerRWorkLength> rw_{};
  std::array<double, 16> y_{};
  PlannerOutputs out_{y_.data(), y_.data() + 6, y_.data() + 12};
};

// Arguments: angle, speed limit, acceleration, rate. 30, 1, 2, 100 hits the
// speed-limit clamp; 30, 10, 2, 100 does not.
template <class State>
void planCompute(State& state) {
  double angle = static_cast<double>(state.range(0));
  double speed = static_cast<double>(state.range(1));
  double accel = static_cast<double>(state.range(2));
  double rate = static_cast<double>(state.range(3));
  for (auto _ : state) {
    benchmark::DoNotOptimize(angle);
    benchmark::DoNotOptimize(speed);
    benchmark::DoNotOptimize(accel);
    benchmark::DoNotOptimize(rate);
    SwingPlan plan = computeSwingPlan(angle, speed, accel, rate);
    benchmark::DoNotOptimize(plan);
  }
}
// The first step makes the plan; every step after it only compares and stores.
template <class State>
void plannerStepUnchanged(State& state) {
  PlannerRig rig;
  rig.step();
  if (rig.outputs()[5] != 5336.0) state.SkipWithError("the first step made no plan");
  for (auto _ : state) {
    rig.step();
    benchmark::ClobberMemory();
  }
}

}  // namespace swingref::bench
