// The trace sinks' benchmark bodies, for any benchmark state: rows of a real
// swing, recorded from the model beforehand, through the CSV and MAT sinks,
// and the floors they are held against. bench/trace_bench.cpp times them and
// instruction_counts counts the same rows.
#pragma once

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

using Outputs = std::array<double, 6>;

// The rows of a MAT benchmark's sink, or block, before it is replaced.
inline constexpr int64_t kMatBatchRows = 1 << 18;

// A period and a half of both axes' outputs, one entry per step.
// Out of line, as the benchmarks have always had it: inlined, the rows' count
// would be known where they are read, and the timed loops would change.
[[gnu::noinline]] inline std::vector<Outputs> recordSwing(sim::Model& model) {
  std::vector<Outputs> rows(8192);
  for (Outputs& row : rows) {
    model.step();
    std::copy_n(model.outputs().begin(), 6, row.begin());
  }
  return rows;
}

// The recorded rows formatted into memory, every number afresh by
// formatInteger(out, end, step) and formatReal(out, end, x), no sink.
template <class State, class FormatInteger, class FormatReal>
void formatRows(State& state, FormatInteger&& formatInteger, FormatReal&& formatReal) {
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
    char* out = formatInteger(line, end, step);
    *out++ = ',';
    out = formatReal(out, end, model->timeOf(step));
    for (const double x : row) {
      *out++ = ',';
      out = formatReal(out, end, x);
    }
    *out++ = '\n';
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The same rows by bare std::to_chars: the floor a whole CSV run's time per
// row is held against.
template <class State>
void formatRowToChars(State& state) {
  const auto toChars = [](char* out, char* end, auto x) { return std::to_chars(out, end, x).ptr; };
  formatRows(state, toChars, toChars);
}

// The swing's recorded rows through a CSV sink to /dev/null. Drifting, both
// positions move by 10^-9 a step, so that none comes back, as in a motion that
// never returns to where it was: each position's text is made afresh, and none
// is found among the kept ones.
template <bool drifting, class State>
void csvRows(State& state) {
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

// Rows go into the sink's memory, and the block they fill is written to the
// file at the last of them: a sink is filled with kRows rows and replaced by
// a fresh one, never finished, so no file is left behind.
template <class State>
void matRow(State& state) {
  constexpr int64_t kRows = kMatBatchRows;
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

// The data copies of matRow's rows alone, what its row is held against:
// the step, the time and the six outputs stored by straight-line code in a
// block of the sink's layout, and the block written with one pwrite a column
// at the column's place in an unnamed file laid out and reserved as the
// sink's is.
template <class State>
void floorMatRowCopies(State& state) {
  constexpr int64_t kRows = kMatBatchRows;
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

}  // namespace swingref::bench
