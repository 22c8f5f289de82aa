// Reference floors, not the blocks (bench/floor_rig.h): the bare arithmetic
// of one trapezoid sample for two axes (a counter compared with three counts,
// vel += a/R, pos += vlast/R, the three outputs stored), without and with one
// sqrt and one sin per axis; and the floating operations of a swing plan
// alone, in their order, without any of the plan's checks. The executor and
// plan benchmarks are judged against these. Beside the plan's, a reference
// that also assembles the plan, judged against nothing.
#include <benchmark/benchmark.h>

#include "bench/floor_rig.h"
#include "common/numeric.h"

namespace swingref::bench {
namespace {

void BM_FloorSwingArithmetic(benchmark::State& state) { floorSwingArithmetic(state); }
BENCHMARK(BM_FloorSwingArithmetic);

void BM_FloorMoveArithmetic(benchmark::State& state) { floorMoveArithmetic(state); }
BENCHMARK(BM_FloorMoveArithmetic);

SWINGREF_FLOOR_CLONES void BM_FloorMoveSampleArithmetic(benchmark::State& state) {
  floorMoveSamples<false>(state);
}
BENCHMARK(BM_FloorMoveSampleArithmetic);

SWINGREF_FLOOR_CLONES void BM_FloorMoveSampleArithmetic0And90(benchmark::State& state) {
  floorMoveSamples<true>(state);
}
BENCHMARK(BM_FloorMoveSampleArithmetic0And90);

SWINGREF_FLOOR_CLONES void BM_FloorPlanArithmetic(benchmark::State& state) {
  floorPlanArithmetic(state);
}
BENCHMARK(BM_FloorPlanArithmetic)->Args({30, 1, 2, 100})->Args({30, 10, 2, 100});

SWINGREF_FLOOR_CLONES void BM_FloorPlanAssembled(benchmark::State& state) {
  floorPlanAssembled(state);
}
BENCHMARK(BM_FloorPlanAssembled)->Args({30, 1, 2, 100})->Args({30, 10, 2, 100});

}  // namespace
}  // namespace swingref::bench
