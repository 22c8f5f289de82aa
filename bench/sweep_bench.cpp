// A sweep of 1,000 runs of the typical scenario (its stop moved through 1,000
// steps), each run with its summary and no trace, on one worker and on one
// per core the process may use, up to 12: the ratio is the sweep's scaling.
// Beside it the machine's own: 1,000 pieces of bare arithmetic, each about as
// long as a run, shared out the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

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

// The jobs a scaling figure is taken at: the cores this process may use, as
// a sweep's default, up to 12. The scaling is held to 0.8 of that.
int manyJobs() { return std::min(12, sweep::workerCount(0, 1000)); }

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
    ->Arg(manyJobs())
    ->ArgName("jobs")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Chains of multiplies and adds, about a millisecond on a 2 GHz core (a
// typical run takes about as long): no memory, no system call, so that
// nothing but the machine's cores limits their scaling. One chain waits on
// each result (a core's neighbour on the same physical core hardly slows
// it); sixteen keep the core's arithmetic units busy, as a run's code does
// more nearly, and slow down where two busy threads share a physical core.
template <size_t kChains, int kSteps>
double busyPiece(double x) noexcept {
  std::array<double, kChains> chains;
  for (size_t c = 0; c < kChains; ++c) chains[c] = x + static_cast<double>(c);
  for (int i = 0; i < kSteps; ++i)
    for (double& v : chains) v = v * 0.999999 + 1e-7;
  double sum = 0.0;
  for (double v : chains) sum += v;
  return sum;
}

// The sweep's shape without its runs: the pieces taken one by one from a
// shared count by threads started for each sweep, as the workers are.
void BM_SweepFloorBusy1000(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  const bool wide = state.range(1) > 1;
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<double> sums(static_cast<size_t>(jobs), 1.0);
    {
      std::vector<std::jthread> workers;
      for (int w = 0; w < jobs; ++w)
        workers.emplace_back([&, w] {
          double x = 1.0;
          while (next.fetch_add(1, std::memory_order_relaxed) < 1000)
            x = wide ? busyPiece<16, 125'000>(x) : busyPiece<1, 250'000>(x);
          sums[static_cast<size_t>(w)] = x;
        });
    }
    benchmark::DoNotOptimize(sums.data());
  }
}
BENCHMARK(BM_SweepFloorBusy1000)
    ->ArgsProduct({{1, manyJobs()}, {1, 16}})
    ->ArgNames({"jobs", "chains"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace swingref::bench
