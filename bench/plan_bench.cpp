// The planner: making the swing plan, and the block logic on a step that
// leaves the plan as it is.
#include <benchmark/benchmark.h>

#include "bench/planner_rig.h"

namespace swingref::bench {
namespace {

void BM_PlanCompute(benchmark::State& state) { planCompute(state); }
BENCHMARK(BM_PlanCompute)->Args({30, 1, 2, 100})->Args({30, 10, 2, 100});

void BM_PlannerStepUnchanged(benchmark::State& state) { plannerStepUnchanged(state); }
BENCHMARK(BM_PlannerStepUnchanged);

}  // namespace
}  // namespace swingref::bench
