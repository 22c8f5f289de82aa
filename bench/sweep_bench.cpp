// A sweep of 1,000 runs of the typical scenario (its stop moved through 1,000
// steps), each run with its summary and no trace, on one worker and on one
// per core the process may use, up to 12: the ratio is the sweep's scaling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "sim/module.h"
#include "sim/scenario_table.h"
#include "sweep/sweep_runner.h"

namespace swingref::bench {
namespace {

constexpr const char* kTypical = R"(sampleRate = 100
steps = 7000
[planner]
swingAngle = 30
speedLimit = 1
rampAccel = 2
[executor]
runCmd = [[0, 1], [3000, 0]]
)";

class CountRows final : public sweep::ResultsWriter {
 public:
  void begin(const sweep::Grid&) override {}
  void row(std::span<const sweep::GridValue>, const sweep::RunOutcome& o) override {
    failed += o.error.empty() ? 0 : 1;
  }
  void finish(int64_t, int64_t) override {}
  int64_t failed = 0;
};

void BM_Sweep1000(benchmark::State& state) {
  const sweep::SweepBase base{sim::parseScenarioTable(kTypical, "typical"), "typical"};
  const sweep::Grid grid({sweep::parseVariation("executor.runCmd[1][0]=2000:2999:1")}, false);
  sweep::SweepOptions options;
  options.jobs = static_cast<int>(state.range(0));
  CountRows rows;
  for (auto _ : state) sweep::runSweep(base, grid, options, rows);
  if (rows.failed > 0) state.SkipWithError("runs failed");
  state.counters["runs/s"] =
      benchmark::Counter(static_cast<double>(grid.runs()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sweep1000)
    ->Arg(1)
    // The cores this process may use, as a sweep's default, up to 12: the
    // scaling is held to 0.8 of that.
    ->Arg(std::min(12, sweep::workerCount(0, 1000)))
    ->ArgName("jobs")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace swingref::bench
