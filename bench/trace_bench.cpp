// Writing one trace row of the default 8 columns (step, t and the six
// executor outputs) to /dev/null. The rows hold values of a real swing,
// recorded from the model beforehand, so the formatting sees real numbers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "bench/model_rig.h"
#include "sim/output_target.h"
#include "sim/trace.h"

namespace swingref::bench {
namespace {

using Outputs = std::array<double, 6>;

// A period and a half of both axes' outputs, one entry per step.
std::vector<Outputs> recordSwing(sim::Model& model) {
  std::vector<Outputs> rows(8192);
  for (Outputs& row : rows) {
    model.step();
    std::copy_n(model.outputs().begin(), 6, row.begin());
  }
  return rows;
}

void BM_CsvRow(benchmark::State& state) {
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  const std::vector<Outputs> rows = recordSwing(*model);
  const auto columns = sim::traceColumns(*model, {});
  sim::OutputTarget out("/dev/null");
  sim::CsvTraceSink sink(out);
  if (!sink.begin(columns)) state.SkipWithError("cannot write /dev/null");
  int64_t step = model->lastStep();
  bool ok = true;
  for (auto _ : state) {
    ++step;
    std::copy_n(rows[static_cast<size_t>(step) % rows.size()].begin(), 6, model->outputs().begin());
    ok &= sink.row(step, model->timeOf(step));
  }
  if (!ok) state.SkipWithError(sink.error().c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvRow);

}  // namespace
}  // namespace swingref::bench
