// One whole model step: the scenario signals fed, the planner module, the
// executor module reading the plan from the planner's outputs.
#include <benchmark/benchmark.h>

#include "bench/model_rig.h"
#include "output/run_summary.h"

namespace swingref::bench {
namespace {

void BM_ModelStep(benchmark::State& state) { modelStep(state); }
BENCHMARK(BM_ModelStep);

// The step of a sweep's run: the model step and the summary's observation of
// it. Against BM_ModelStep, the summary's share of a sweep.
void BM_ModelStepSummary(benchmark::State& state) {
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  output::RunSummary summary;
  summary.begin(*model);
  bool ok = true;
  int64_t step = 0;
  for (auto _ : state) {
    ok &= model->step();
    summary.observe(step++);
  }
  summary.finish();
  benchmark::DoNotOptimize(summary.figures().digest);
  if (!ok) state.SkipWithError(model->errorMessage().c_str());
  if (!modelSwinging(*model)) state.SkipWithError("the swing did not last");
}
BENCHMARK(BM_ModelStepSummary);

}  // namespace
}  // namespace swingref::bench
