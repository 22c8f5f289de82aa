// The executor logic in three phases (bench/executor_rig.h).
#include <benchmark/benchmark.h>

#include "bench/executor_rig.h"

namespace swingref::bench {
namespace {

void BM_ExecutorSwing(benchmark::State& state) { executorSwing(state); }
BENCHMARK(BM_ExecutorSwing);

void BM_ExecutorHoldIdle(benchmark::State& state) { executorHoldIdle(state); }
BENCHMARK(BM_ExecutorHoldIdle);

void BM_ExecutorMove(benchmark::State& state) { executorMove(state); }
BENCHMARK(BM_ExecutorMove)->UseManualTime();

}  // namespace
}  // namespace swingref::bench
