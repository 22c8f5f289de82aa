// Writing one trace row of the default 8 columns (step, t and the six
// executor outputs) to /dev/null. The rows hold values of a real swing,
// recorded from the model beforehand, so the formatting sees real numbers.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "bench/model_rig.h"
#include "bench/trace_rig.h"
#include "output/number_format.h"

namespace swingref::bench {
namespace {

// The swing's values one by one: std::to_chars, which formatReal used to be,
// against formatReal, which takes Dragonbox's digits where the text is fixed.
std::vector<double> swingValues() {
  const auto model = swingingModel();
  std::vector<double> values;
  if (!model) return values;
  int64_t step = 0;
  for (const Outputs& row : recordSwing(*model)) {
    values.push_back(model->timeOf(++step));
    values.insert(values.end(), row.begin(), row.end());
  }
  return values;
}

template <class Format>
void formatValues(benchmark::State& state, Format&& format) {
  const std::vector<double> values = swingValues();
  if (values.empty()) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  char text[output::kNumberChars];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format(text, values[i]));
    benchmark::ClobberMemory();
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NumberToChars(benchmark::State& state) {
  formatValues(state, [](char* out, double x) {
    return std::to_chars(out, out + output::kNumberChars, x).ptr;
  });
}
BENCHMARK(BM_NumberToChars);

void BM_NumberFormatReal(benchmark::State& state) {
  formatValues(state, [](char* out, double x) { return output::formatReal(out, x); });
}
BENCHMARK(BM_NumberFormatReal);

// The bare formatting of a row, every column formatted afresh into memory:
// what the CSV sink and a whole CSV run are held against.
void BM_FormatRowBare(benchmark::State& state) {
  formatRows(
      state, [](char* out, char*, int64_t step) { return output::formatInteger(out, step); },
      [](char* out, char*, double x) { return output::formatReal(out, x); });
}
BENCHMARK(BM_FormatRowBare);

void BM_FormatRowToChars(benchmark::State& state) { formatRowToChars(state); }
BENCHMARK(BM_FormatRowToChars);

void BM_CsvRow(benchmark::State& state) { csvRows<false>(state); }
BENCHMARK(BM_CsvRow);

void BM_CsvRowDrifting(benchmark::State& state) { csvRows<true>(state); }
BENCHMARK(BM_CsvRowDrifting);

void BM_MatRow(benchmark::State& state) { matRow(state); }
BENCHMARK(BM_MatRow);

void BM_FloorMatRowCopies(benchmark::State& state) { floorMatRowCopies(state); }
BENCHMARK(BM_FloorMatRowCopies);

}  // namespace
}  // namespace swingref::bench
