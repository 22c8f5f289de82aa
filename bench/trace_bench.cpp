// Writing one trace row of the default 8 columns (step, t and the six
// executor outputs) to /dev/null. The rows hold values of a real swing,
// recorded from the model beforehand, so the formatting sees real numbers.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/model_rig.h"
#include "output/csv_trace_sink.h"
#include "output/mat_file.h"
#include "output/mat_trace_sink.h"
#include "output/number_format.h"
#include "output/output_target.h"
#include "sim/model_interface.h"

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
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  const std::vector<Outputs> rows = recordSwing(*model);
  char line[9 * (output::kNumberChars + 1)];
  int64_t step = 0;
  for (auto _ : state) {
    ++step;
    const Outputs& row = rows[static_cast<size_t>(step) % rows.size()];
    char* out = output::formatInteger(line, step);
    *out++ = ',';
    out = output::formatReal(out, model->timeOf(step));
    for (const double x : row) {
      *out++ = ',';
      out = output::formatReal(out, x);
    }
    *out++ = '\n';
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatRowBare);

// The same rows by bare std::to_chars, every number afresh: the floor a whole
// CSV run's time per row is held against.
void BM_FormatRowToChars(benchmark::State& state) {
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  const std::vector<Outputs> rows = recordSwing(*model);
  char line[9 * (output::kNumberChars + 1)];
  char* const end = line + sizeof line;
  int64_t step = 0;
  for (auto _ : state) {
    ++step;
    const Outputs& row = rows[static_cast<size_t>(step) % rows.size()];
    char* out = std::to_chars(line, end, step).ptr;
    *out++ = ',';
    out = std::to_chars(out, end, model->timeOf(step)).ptr;
    for (const double x : row) {
      *out++ = ',';
      out = std::to_chars(out, end, x).ptr;
    }
    *out++ = '\n';
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatRowToChars);

// The swing's recorded rows through a CSV sink to /dev/null. Drifting, both
// positions move by 10^-9 a step, so that none comes back, as in a motion that
// never returns to where it was: each position's text is made afresh, and none
// is found among the kept ones.
template <bool drifting>
void csvRows(benchmark::State& state) {
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  const std::vector<Outputs> rows = recordSwing(*model);
  const auto columns = output::traceColumns(*model, {});
  output::OutputTarget out("/dev/null");
  output::CsvTraceSink sink(out);
  if (!sink.begin(columns)) state.SkipWithError("cannot write /dev/null");
  int64_t step = 0;
  bool ok = true;
  for (auto _ : state) {
    ++step;
    const Outputs& recorded = rows[static_cast<size_t>(step) % rows.size()];
    std::copy_n(recorded.begin(), 6, model->outputs().begin());
    if constexpr (drifting) {
      const double drift = static_cast<double>(step) * 1e-9;
      for (size_t k = 0; k < recorded.size(); ++k)
        if (sim::kOutputs[k].quantity == sim::Quantity::position) model->outputs()[k] += drift;
    }
    ok &= sink.row(step, model->timeOf(step));
  }
  if (!ok) state.SkipWithError(sink.error().c_str());
  state.SetItemsProcessed(state.iterations());
}

void BM_CsvRow(benchmark::State& state) { csvRows<false>(state); }
BENCHMARK(BM_CsvRow);

void BM_CsvRowDrifting(benchmark::State& state) { csvRows<true>(state); }
BENCHMARK(BM_CsvRowDrifting);

// Rows go into the sink's memory, and the block they fill is written to the
// file at the last of them: a sink is filled with kRows rows and replaced by
// a fresh one, never finished, so no file is left behind.
void BM_MatRow(benchmark::State& state) {
  constexpr int64_t kRows = 1 << 18;
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  const auto columns = output::traceColumns(*model, {});
  const std::string path = (std::filesystem::temp_directory_path() / "swingref-bench.mat").string();
  int64_t step = 0;
  bool ok = true;
  while (ok && state.KeepRunningBatch(kRows)) {
    state.PauseTiming();
    auto sink = std::make_unique<output::MatTraceSink>(path, kRows);
    ok = sink->begin(columns);
    state.ResumeTiming();
    for (int64_t n = 0; n < kRows; ++n, ++step) ok &= sink->row(step, model->timeOf(step));
    state.PauseTiming();
    if (!ok) state.SkipWithError(sink->error().c_str());
    sink.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatRow);

// The data copies of BM_MatRow's rows alone, what its row is held against:
// the step, the time and the six outputs stored by straight-line code in a
// block of the sink's layout, and the block written with one pwrite a column
// at the column's place in an unnamed file laid out and reserved as the
// sink's is.
void BM_FloorMatRowCopies(benchmark::State& state) {
  constexpr int64_t kRows = 1 << 18;
  constexpr size_t kColumns = 2 + sim::kOutputs.size();
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  std::vector<std::string> names;
  for (const output::TraceColumn& column : output::traceColumns(*model, {}))
    names.push_back(column.name);
  const output::MatFileLayout layout(names, kRows);
  const std::string dir = std::filesystem::temp_directory_path().string();
  const double* outputs = model->outputs().data();
  auto block = std::make_unique<double[]>(kRows * kColumns);
  int64_t step = 0;
  bool ok = true;
  while (ok && state.KeepRunningBatch(kRows)) {
    state.PauseTiming();
    const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ok = fd >= 0 && fallocate(fd, 0, 0, static_cast<off_t>(layout.fileSize())) == 0;
    state.ResumeTiming();
    for (int64_t n = 0; n < kRows; ++n, ++step) {
      double* at = block.get() + n;
      at[0] = static_cast<double>(step);
      at[kRows] = model->timeOf(step);
      for (size_t c = 0; c < sim::kOutputs.size(); ++c) at[(2 + c) * kRows] = outputs[c];
    }
    for (size_t c = 0; c < kColumns; ++c) {
      const size_t bytes = kRows * sizeof(double);
      ok &= pwrite(fd, block.get() + c * kRows, bytes, static_cast<off_t>(layout.valuesAt(c))) ==
            static_cast<ssize_t>(bytes);
    }
    state.PauseTiming();
    if (!ok) state.SkipWithError("cannot write an unnamed file in the temporary directory");
    if (fd >= 0) close(fd);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloorMatRowCopies);

}  // namespace
}  // namespace swingref::bench
