// The planner: making the swing plan, and the block logic on a step that
// leaves the plan as it is.
#include <benchmark/benchmark.h>

#include "bench/planner_rig.h"
#include "planner/swing_plan.h"

namespace swingref::bench {
namespace {

// Arguments: angle, speed limit, acceleration, rate. 30, 1, 2, 100 hits the
// speed-limit clamp; 30, 10, 2, 100 does not.
void BM_PlanCompute(benchmark::State& state) {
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
BENCHMARK(BM_PlanCompute)->Args({30, 1, 2, 100})->Args({30, 10, 2, 100});

// The first step makes the plan; every step after it only compares and stores.
void BM_PlannerStepUnchanged(benchmark::State& state) {
  PlannerRig rig;
  rig.step();
  if (rig.outputs()[5] != 5336.0) state.SkipWithError("the first step made no plan");
  for (auto _ : state) {
    rig.step();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlannerStepUnchanged);

}  // namespace
}  // namespace swingref::bench
