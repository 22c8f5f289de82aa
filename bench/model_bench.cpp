// One whole model step: the scenario signals fed, the planner module, the
// plan copied to the executor's inputs, the executor module.
#include <benchmark/benchmark.h>

#include "bench/model_rig.h"

namespace swingref::bench {
namespace {

void BM_ModelStep(benchmark::State& state) {
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  bool ok = true;
  for (auto _ : state) ok &= model->step();
  if (!ok) state.SkipWithError(model->errorMessage().c_str());
  if (!modelSwinging(*model)) state.SkipWithError("the swing did not last");
}
BENCHMARK(BM_ModelStep);

}  // namespace
}  // namespace swingref::bench
