// Running a parameter study: every run of the grid through the model with its
// summary and no trace (unless asked), on all cores, each run's row handed to
// the results in grid order. A run that fails gives a row with its error.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "output/run_summary.h"
#include "sim/model.h"
#include "sim/module.h"
#include "sweep/grid.h"

namespace swingref::sweep {

struct RunOutcome {
  bool done = false;  // false: stopped by an interrupt before it ended
  output::RunFigures figures;
  std::string error;    // set when the run failed: its scenario or its model
  std::string warning;  // the first of the run's scenario warnings, if any
};

// Where the rows go, in grid order.
class ResultsWriter {
 public:
  virtual ~ResultsWriter() = default;
  virtual void begin(const Grid& grid) = 0;
  virtual void row(std::span<const GridValue> values, const RunOutcome& outcome) = 0;
  // After the last row: `done` of `planned` runs (fewer when interrupted).
  virtual void finish(int64_t done, int64_t planned) = 0;
};

struct SweepBase {
  toml::table table;   // the base scenario
  std::string source;  // its name in messages
};

struct SweepOptions {
  int jobs = 0;           // worker threads; 0: one per core
  std::string tracesDir;  // a CSV trace per run, DIR/run-NNNNNN.csv; empty: none
  sim::ModulePath modulePath = sim::defaultModulePath();
  std::vector<output::Limit> limits;
  // When set, each run's limits from its own scenario (a varied [limits]
  // entry included); otherwise `limits` for every run. Called on the workers.
  std::function<std::vector<output::Limit>(const sim::Scenario&)> limitsOf;
  // Asked on the calling thread while it waits for a row (every 0.1 s at
  // most); true stops the sweep after the runs under way.
  std::function<bool()> stopRequested;
  std::function<void(int64_t done)> progress;  // after each row, on the calling thread
  // The runs first <= run < first + count of the grid (count -1: to its end),
  // so that a study can be split between machines row for row.
  int64_t firstRun = 0;
  int64_t runCount = -1;
  // Modules loaded for every run; runSweep loads the base's when empty.
  std::vector<sim::LoadedModule> loaded;
};

// Where the trace of run `index` goes: DIR/run-NNNNNN.csv.
std::string tracePath(const std::string& dir, int64_t index);

// The workers for `runs` runs: `requested` (0: any number), but never more
// than the runs or the CPUs this process may use (its affinity, so taskset
// and container limits are honoured): more threads than CPUs only share them.
int workerCount(int requested, int64_t runs);

// Removes the traces an earlier study left in `dir` (run-NNNNNN.csv, the
// names this runner gives, and nothing else), so that a directory holds only
// the traces of the study written into it. SimError when one cannot go.
void clearTraces(const std::string& dir);

// One run of the base with the variations' keys set to `values`; `index`
// names its trace file. Never throws for a bad run: the outcome says why.
RunOutcome runOne(const SweepBase& base, const std::vector<Variation>& variations,
                  std::span<const GridValue> values, const SweepOptions& options, int64_t index);

// Every run of the grid, rows written in order. Returns the runs done: all of
// them unless stopped (an interrupt or stopRequested), when the rows written
// are the first ones in grid order.
int64_t runSweep(const SweepBase& base, const Grid& grid, const SweepOptions& options,
                 ResultsWriter& out);

}  // namespace swingref::sweep
