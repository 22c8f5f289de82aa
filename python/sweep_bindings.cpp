// The run summary and the parameter study for the Python package: the same
// figures, rows and runner as `swingref run --summary` and `swingref sweep`.
// Sweeps run in threads of their own with the GIL released; a range of the
// grid's runs can be run alone, which is how a Dask cluster shares a study.
#include "python/sweep_bindings.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "executor/executor_state.h"
#include "output/build_identity.h"
#include "output/run_model.h"
#include "output/run_summary.h"
#include "output/summary_fields.h"
#include "sim/model.h"
#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/grid.h"
#include "sweep/results_writers.h"
#include "sweep/study.h"
#include "sweep/study_file.h"
#include "sweep/sweep_runner.h"

namespace py = pybind11;

namespace swingref::python {
namespace {

std::string version() { return std::string(output::programVersion()); }
std::string commit() { return std::string(output::programCommit()); }

// Parses the texts in order and throws at the first one parseLimit gives an error for, so a caller
// gets either the whole list or a ScenarioError that quotes the text at fault. An empty input
// gives an empty list.
std::vector<output::Limit> limitsOf(const std::vector<std::string>& texts) {
  std::vector<output::Limit> limits;
  for (const std::string& text : texts) {
    const output::ParsedLimit parsed = output::parseLimit(text);
    if (!parsed.error.empty()) throw sim::ScenarioError("limit " + text + ": " + parsed.error);
    limits.push_back(parsed.limit);
  }
  return limits;
}

// The scenario's [limits] with the given ones on top, as the command line
// chooses them.
std::vector<output::Limit> limitsOf(const sim::Scenario& scenario,
                                    const std::vector<std::string>& texts) {
  // The inner call passes one argument, so it picks the overload above, which parses and may
  // throw. The merge therefore starts only once the given texts have parsed.
  return output::limitsOnTop(scenario.limits, limitsOf(texts));
}

// The cell's kind says which member holds the value: integer serves both integers and flags, real
// the floating-point figures, text a character buffer. A flag leaves here as an int, and
// figuresDict turns it into a bool afterwards.
py::object cellObject(const output::SummaryCell& cell) {
  switch (cell.kind) {
    case output::FieldKind::integer:
    case output::FieldKind::flag:
      return py::int_(cell.integer);
    case output::FieldKind::real:
      return py::float_(cell.real);
    case output::FieldKind::text:
      // py::str reads from the pointer up to a terminating zero, so the text in the buffer must
      // end with one.
      return py::str(cell.text.data());
  }
  return py::none();
}

// A summary as the JSON summary has it: a flag is a bool, and a text that
// names nothing (no limit broken) is None, as in a sweep's table.
py::dict figuresDict(const output::RunFigures& figures) {
  // The cells stand in the order of summaryFields(), so index i below pairs a value with its name.
  // Changing one order without the other would put figures under wrong keys.
  std::array<output::SummaryCell, output::kSummaryFieldCount> cells;
  output::summaryCells(figures, cells);
  py::dict out;
  for (size_t i = 0; i < cells.size(); ++i) {
    const output::SummaryCell& cell = cells[i];
    py::object value = cellObject(cell);
    // The two lines here replace what cellObject gave: an integer of 1 in a flag cell becomes
    // True, and a text whose first character is zero becomes None rather than an empty string.
    if (cell.kind == output::FieldKind::flag) value = py::bool_(cell.integer != 0);
    if (cell.kind == output::FieldKind::text && cell.text[0] == 0) value = py::none();
    out[py::str(output::summaryFields()[i].name)] = value;
  }
  return out;
}

// The summary of a recorded trace: its outputs (rows x 6), the executor's
// IWork and RWork (rows x slots), the step of each row (a trace kept every
// N-th step is not one row per step; none: row r is step r) and, when
// recorded, the plan inputs of its first row.
py::dict summarizeTrace(
    py::array_t<double, py::array::c_style | py::array::forcecast> outputs,
    py::array_t<int32_t, py::array::c_style | py::array::forcecast> iwork,
    py::array_t<double, py::array::c_style | py::array::forcecast> rwork,
    std::optional<py::array_t<int64_t, py::array::c_style | py::array::forcecast>> steps,
    std::optional<std::vector<double>> plan, double sampleRate,
    const std::vector<std::string>& limits) {
  const py::ssize_t rows = outputs.shape(0);
  // The work arrays may have more columns than the executor's lengths, since the loop below copies
  // just the leading slots. Fewer columns are refused, because copy_n would then read past the end
  // of a row.
  if (outputs.ndim() != 2 || outputs.shape(1) != 6 || iwork.ndim() != 2 || rwork.ndim() != 2 ||
      iwork.shape(0) != rows || rwork.shape(0) != rows || iwork.shape(1) < kExecutorIWorkLength ||
      rwork.shape(1) < kExecutorRWorkLength)
    throw sim::SimError("summary: the trace needs the six outputs and the executor's state");
  // The steps are optional, but when given they must form one dimension with an entry for each
  // output row, because the loops below index them by row number.
  if (steps && (steps->ndim() != 1 || steps->shape(0) != rows))
    throw sim::SimError("summary: the trace's step column has another length than its outputs");
  // Steps must rise strictly. Steps 0, 10, 20 pass, while 0, 10, 10 stop at r = 2 with an error
  // naming row 2. Without steps the condition is false at once and the loop does nothing.
  for (py::ssize_t r = 1; steps && r < rows; ++r)
    if (steps->at(r) <= steps->at(r - 1))
      throw sim::SimError("summary: the trace's steps must rise from row to row (row " +
                          std::to_string(r) + ")");
  // No scenario comes with a recorded trace, so the limits are just the given ones. The summary is
  // driven in a fixed order: begin, the plan figures, one record per row, then finish before its
  // figures are read.
  output::RunSummary summary(limitsOf(limits));
  summary.begin(sampleRate);
  // Plan figures are set when exactly 16 values are given, the length of the fixed-size span. With
  // no plan, or one of another length, this step is passed over and the rest of the summary goes
  // on.
  if (plan && plan->size() == 16)
    output::setPlanFigures(summary.figures(), std::span<const double, 16>(plan->data(), 16),
                           nullptr);
  ExecutorRecord record;
  for (py::ssize_t r = 0; r < rows; ++r) {
    // The array types ask for C order and a cast to the element type, so the values of one row lie
    // side by side and can be copied from the address of its first slot. The one record is
    // refilled for each row.
    std::copy_n(iwork.data(r, 0), kExecutorIWorkLength, record.iw.begin());
    std::copy_n(rwork.data(r, 0), kExecutorRWorkLength, record.rw.begin());
    // The step number comes from the steps column when there is one, otherwise from the row index.
    // With steps 0, 10, 20, row 2 is recorded as step 20; without them it is recorded as step 2.
    summary.record(steps ? steps->at(r) : r, std::span<const double, 6>(outputs.data(r, 0), 6),
                   record.state());
  }
  summary.finish();
  return figuresDict(summary.figures());
}

// Builds the model from the scenario text, runs it with a sink that keeps no trace, and lets the
// summary attached through the controls gather the figures. The given limits go on top of the
// scenario's own, unlike in summarizeTrace.
py::dict summarizeScenario(const std::string& text, const std::string& source,
                           const std::vector<std::string>& limits,
                           const std::vector<std::string>& modulePath) {
  const sim::Scenario scenario = sim::parseScenario(text, source);
  sim::ModelOptions options;
  options.modulePath = sim::ModulePath(modulePath.begin(), modulePath.end());
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, options);
  output::RunSummary summary(limitsOf(scenario, limits));
  output::NullTraceSink none;
  output::RunControls controls;
  controls.summary = &summary;
  {
    // The run works on C++ objects alone, so other Python threads can proceed meanwhile. The inner
    // scope takes the GIL back at its end, also when runModel throws, and figuresDict needs it
    // because it creates Python objects.
    py::gil_scoped_release release;
    output::runModel(*model, none, {}, controls);
  }
  return figuresDict(summary.figures());
}

// Rows kept column by column until the sweep returns, each figure in a column
// of its own type (8 bytes a number, a text's 24 bytes only for the text
// fields), room for the planned rows taken at once: a study of 10^5 runs
// keeps 40 MB, not the 220 MB of whole summary cells grown row by row, whose
// first touch a first sweep in a process would pay for.
class ColumnCollector final : public sweep::ResultsWriter {
 public:
  // A negative plan counts as zero, because the cast to size_t would otherwise turn -1 into a huge
  // number to reserve.
  explicit ColumnCollector(int64_t planned)
      : planned_(static_cast<size_t>(std::max<int64_t>(planned, 0))) {}

  // Lays out the columns for one sweep and must run before the first row. It does not reset
  // errors_, warned_ or firstWarning_, so a collector serves a single sweep.
  void begin(const sweep::Grid& grid) override {
    values_.assign(grid.variations().size(), {});
    for (auto& column : values_) column.reserve(planned_);
    integerKey_.clear();
    for (const sweep::Variation& v : grid.variations()) integerKey_.push_back(v.integers());
    fields_ = sweep::resultFields(grid);
    numbers_.assign(fields_.size(), {});
    texts_.assign(fields_.size(), {});
    // For each field one of numbers_[j] and texts_[j] is given room and filled, and the other
    // stays empty. Both are indexed by j, the position in fields_, not by the position in the full
    // list of summary fields.
    for (size_t j = 0; j < fields_.size(); ++j) {
      if (kindOf(j) == output::FieldKind::text)
        texts_[j].reserve(planned_);
      else
        numbers_[j].reserve(planned_);
    }
    errors_.reserve(planned_);
  }
  // Adds exactly one entry to every column in use, for a failed run too, so that index r means the
  // same run in the keys, the figures and errors_. Skipping a push for a failed run would shift
  // the later rows of that column.
  void row(std::span<const sweep::GridValue> values, const sweep::RunOutcome& outcome) override {
    for (size_t i = 0; i < values.size(); ++i) values_[i].push_back(values[i].number);
    output::summaryCells(outcome.figures, cells_);
    for (size_t j = 0; j < fields_.size(); ++j) {
      // fields_[j] leads from the study's j-th field to its place among the cells of the whole
      // summary. The kind found there must agree with kindOf(j), which chose the storage in begin
      // and chooses how take reads it.
      const output::SummaryCell& cell = cells_[fields_[j]];
      switch (cell.kind) {
        case output::FieldKind::text:
          texts_[j].push_back(cell.text);
          break;
        case output::FieldKind::real:
          numbers_[j].push_back(Number{.real = cell.real});
          break;
        case output::FieldKind::integer:
        case output::FieldKind::flag:
          numbers_[j].push_back(Number{.integer = cell.integer});
          break;
      }
    }
    errors_.push_back(outcome.error);
    // The count rises for each run with a warning, but the text is stored just when the count was
    // still 0. Three warnings thus give a count of 3 and the text of the first one received.
    if (!outcome.warning.empty() && warned_++ == 0) firstWarning_ = outcome.warning;
  }
  void finish(int64_t, int64_t) override {}

  // Column name -> values, in the order of the CSV's columns. Numbers as NumPy arrays (int64, or
  // float64 with NaN where a run failed), texts as lists; pandas takes the arrays without a Python
  // object per value.
  py::dict take(const sweep::Grid& grid) const {
    py::dict out;
    // errors_ grows by one for each row received, so its size is the number of runs really
    // collected. After an interrupt this can be less than the planned count, and the arrays then
    // have the shorter length.
    const size_t rows = errors_.size();
    for (size_t i = 0; i < values_.size(); ++i) {
      const py::str key(grid.variations()[i].key);
      if (integerKey_[i]) {
        py::array_t<int64_t> column(static_cast<py::ssize_t>(rows));
        auto* data = column.mutable_data();
        // Grid values are kept as doubles for every key. For a key with integer values they are
        // cast back here, which is exact for magnitudes up to 2^53.
        for (size_t r = 0; r < rows; ++r) data[r] = static_cast<int64_t>(values_[i][r]);
        out[key] = column;
      } else {
        // With no base object given, py::array_t copies the values into memory of its own, so the
        // array remains valid after the collector is gone.
        out[key] = py::array_t<double>(static_cast<py::ssize_t>(rows), values_[i].data());
      }
    }
    // An int64 array cannot hold NaN, so one failed run moves every integer and flag column to
    // float64. Values 4, 5, 7 stay int64 when all runs succeed; if the second run fails they
    // become 4.0, NaN, 7.0.
    const bool anyFailed = std::any_of(errors_.begin(), errors_.end(),
                                       [](const std::string& e) { return !e.empty(); });
    for (size_t j = 0; j < fields_.size(); ++j) {
      const py::str name(output::summaryFields()[fields_[j]].name);
      const output::FieldKind kind = kindOf(j);
      if (kind == output::FieldKind::text) {
        py::list column(rows);
        for (size_t r = 0; r < rows; ++r) {
          // Two cases give None: the run failed, whatever its text cell holds, or the text is
          // empty. The errors column tells the two apart.
          const bool missing = !errors_[r].empty() || texts_[j][r][0] == 0;
          column[r] = missing ? py::none() : py::object(py::str(texts_[j][r].data()));
        }
        out[name] = column;
      } else if (kind == output::FieldKind::real || anyFailed) {
        py::array_t<double> column(static_cast<py::ssize_t>(rows));
        auto* data = column.mutable_data();
        for (size_t r = 0; r < rows; ++r) {
          const Number n = numbers_[j][r];
          // The error is tested first, so a failed run's stored number is never used. For the
          // others the field's kind selects the union member that row() wrote.
          data[r] = !errors_[r].empty()               ? std::numeric_limits<double>::quiet_NaN()
                    : kind == output::FieldKind::real ? n.real
                                                      : static_cast<double>(n.integer);
        }
        out[name] = column;
      } else {
        py::array_t<int64_t> column(static_cast<py::ssize_t>(rows));
        auto* data = column.mutable_data();
        for (size_t r = 0; r < rows; ++r) data[r] = numbers_[j][r].integer;
        out[name] = column;
      }
    }
    py::list errors(rows);
    for (size_t r = 0; r < rows; ++r)
      errors[r] = errors_[r].empty() ? py::object(py::none()) : py::str(errors_[r]);
    out["error"] = errors;
    return out;
  }
  int64_t warned() const noexcept { return warned_; }
  const std::string& firstWarning() const noexcept { return firstWarning_; }

 private:
  // The union carries no tag of its own: which member is live follows from the field's kind.
  // Reading real for an integer or flag field would reinterpret the bits instead of converting the
  // number.
  union Number {
    double real;
    int64_t integer;
  };
  output::FieldKind kindOf(size_t j) const noexcept {
    return output::summaryFields()[fields_[j]].kind;
  }

  size_t planned_;
  std::vector<std::vector<double>> values_;
  std::vector<bool> integerKey_;
  std::vector<size_t> fields_;
  std::array<output::SummaryCell, output::kSummaryFieldCount> cells_;
  std::vector<std::vector<Number>> numbers_;                             // per field, if a number
  std::vector<std::vector<decltype(output::SummaryCell::text)>> texts_;  // per field, if a text
  std::vector<std::string> errors_;
  int64_t warned_ = 0;
  std::string firstWarning_;
};

// A study from Python is given by sweep()'s arguments.
const sweep::StudyWords kPythonWords = {"vary", "give vary={KEY: VALUES} or a [sweep] table",
                                        "zip=True", "force=True"};

// Turns the Python arguments into a prepared study, for sweepRuns, sweepLines, sweepToFile and
// sweepCheck alike, so a local sweep and its check go through the same preparation.
sweep::Study studyOf(const std::string& text, const std::string& source,
                     const std::vector<std::string>& vary, bool zip, int jobs,
                     const std::vector<std::string>& limits,
                     const std::vector<std::string>& modulePath, bool force) {
  sweep::StudyRequest request;
  request.baseText = text;
  request.baseSource = source;
  request.vary = vary;
  request.words = kPythonWords;
  request.zip = zip;
  request.force = force;
  request.modulePath = modulePath;
  request.jobs = jobs;
  sweep::Study study = sweep::prepareStudy(request);
  // The result is dropped on purpose; the call is made for the ScenarioError it throws on a limit
  // that does not parse.
  limitsOf(study.scenario, limits);  // a bad limit before any run
  return study;
}

py::dict provenanceDict(const sweep::StudyProvenance& p) {
  py::dict out;
  out["version"] = p.version;
  out["commit"] = p.commit;
  out["base"] = p.basePath;
  out["base_text"] = p.baseText;
  out["vary"] = p.vary;
  out["zip"] = p.zip;
  out["limits"] = p.limits;
  out["runs"] = p.runs;
  out["first_run"] = p.firstRun;
  out["run_count"] = p.runCount;
  out["part"] = py::make_tuple(p.part, p.parts);
  return out;
}

// The study's provenance for its part-th of `parts`.
py::dict sweepProvenance(const std::string& text, const std::string& source,
                         const std::vector<std::string>& vary, bool zip,
                         const std::vector<std::string>& limits, int part, int parts) {
  sweep::StudyRequest request;
  request.baseText = text;
  request.baseSource = source;
  request.vary = vary;
  request.words = kPythonWords;
  request.zip = zip;
  // Provenance is worked out without running anything, so the modules are not loaded, and force is
  // set here rather than taken from the caller.
  request.force = true;
  request.loadModules = false;
  // Parts count from 1: of 4 parts, 1 to 4 are accepted, while 0/4 and 5/4 raise a GridError,
  // which Python sees as SweepError. The check comes before the study is prepared.
  if (parts < 1 || part < 1 || part > parts)
    throw sweep::GridError("part " + std::to_string(part) + "/" + std::to_string(parts) +
                           ": must be K/N, the K-th of N parts (1 <= K <= N)");
  return provenanceDict(
      sweep::provenanceOf(sweep::prepareStudy(request), version(), commit(), limits, part, parts));
}

// The runs first..first+count-1 of the grid (count -1: all), as columns,
// with the count of runs that warned and the first warning.
py::tuple sweepRuns(const std::string& text, const std::string& source,
                    const std::vector<std::string>& vary, bool zip, int jobs,
                    const std::vector<std::string>& limits,
                    const std::vector<std::string>& modulePath, int64_t first, int64_t count,
                    bool force, py::object progress) {
  const sweep::Study study = studyOf(text, source, vary, zip, jobs, limits, modulePath, force);
  sweep::SweepOptions options;
  options.jobs = jobs;
  options.modulePath = study.modulePath;
  options.loaded = study.modules;
  // This callback and the ones below capture locals by reference, which holds because runSweep is
  // called, and returns, while this function's frame is alive. It parses plain C++ strings and so
  // needs no GIL.
  options.limitsOf = [&](const sim::Scenario& scenario) { return limitsOf(scenario, limits); };
  options.firstRun = first;
  options.runCount = count;
  bool interrupted = false;
  options.stopRequested = [&] {
    // The sweep runs with the GIL released, so it must be taken before any Python call.
    // PyErr_CheckSignals runs pending signal handlers and returns non-zero if one raised, as
    // Ctrl-C does by default.
    py::gil_scoped_acquire gil;
    interrupted = PyErr_CheckSignals() != 0;
    return interrupted;
  };
  auto shown = std::chrono::steady_clock::now();
  if (!progress.is_none())
    options.progress = [&](int64_t done) {
      const auto now = std::chrono::steady_clock::now();
      // Lets through at most one call per 100 ms, counted from before the sweep starts, and
      // returns before the GIL is taken, so frequent reports stay cheap. The final count can fall
      // inside the pause and go unreported.
      if (now - shown < std::chrono::milliseconds(100)) return;
      shown = now;
      py::gil_scoped_acquire gil;
      progress(done);
    };
  // Works out how many rows to make room for; the sweep itself gets first and count unchanged.
  // With 10 runs and first 7, 3 are left: a count of 5 then plans 3 rows, and so does a count of
  // -1.
  const int64_t left = std::max<int64_t>(study.grid.runs() - std::max<int64_t>(first, 0), 0);
  ColumnCollector rows(count < 0 ? left : std::min(count, left));
  {
    py::gil_scoped_release release;
    sweep::runSweep(study.base, study.grid, options, rows);
  }
  if (interrupted) PyErr_Clear();  // the caller raises, with the rows done
  return py::make_tuple(rows.take(study.grid), rows.warned(), rows.firstWarning(), interrupted);
}

// The rows as CSV lines, for the writer of a file the rows go to.
class LineCollector final : public sweep::ResultsWriter {
 public:
  void begin(const sweep::Grid& grid) override { fields_ = sweep::resultFields(grid); }
  // Appends the run's CSV record to text and updates the tallies. A run counts as broken when it
  // finished without error and its limitStep is 0 or more, so failed and broken never overlap.
  void row(std::span<const sweep::GridValue> values, const sweep::RunOutcome& outcome) override {
    sweep::resultCells(values, outcome, fields_, cells_);
    sweep::appendCsvRecord(cells_, text);
    ++rows;
    if (!outcome.error.empty() && failed++ == 0) firstError = outcome.error;
    if (outcome.error.empty() && outcome.figures.limitStep >= 0) ++broken;
    if (!outcome.warning.empty() && warned++ == 0) firstWarning = outcome.warning;
  }
  void finish(int64_t, int64_t) override {}

  std::string text;
  int64_t rows = 0, failed = 0, broken = 0, warned = 0;
  std::string firstError, firstWarning;

 private:
  std::vector<size_t> fields_;
  std::vector<std::string> cells_;
};

py::dict countsOf(const LineCollector& rows) {
  py::dict out;
  out["rows"] = rows.rows;
  out["failed"] = rows.failed;
  out["broken"] = rows.broken;
  out["warned"] = rows.warned;
  out["first_error"] = rows.firstError;
  out["first_warning"] = rows.firstWarning;
  return out;
}

// One task of a cluster's study written to a file: its runs as CSV lines.
py::tuple sweepLines(const std::string& text, const std::string& source,
                     const std::vector<std::string>& vary, bool zip,
                     const std::vector<std::string>& limits,
                     const std::vector<std::string>& modulePath, int64_t first, int64_t count) {
  // A task runs with a single job and with force set. It returns the lines as bytes together with
  // the tallies; writing them to a file is left to the caller.
  const sweep::Study study = studyOf(text, source, vary, zip, 1, limits, modulePath, true);
  sweep::SweepOptions options;
  options.jobs = 1;
  options.modulePath = study.modulePath;
  options.loaded = study.modules;
  options.limitsOf = [&](const sim::Scenario& scenario) { return limitsOf(scenario, limits); };
  options.firstRun = first;
  options.runCount = count;
  LineCollector rows;
  {
    py::gil_scoped_release release;
    sweep::runSweep(study.base, study.grid, options, rows);
  }
  return py::make_tuple(py::bytes(rows.text), countsOf(rows));
}

// A study's results file, its rows written in grid order as they are given.
class StudyWriter {
 public:
  // The steps build on one another: the study gives the provenance, and the file needs both the
  // provenance and the grid. The optionals let these members be filled in the constructor body. No
  // runs happen here, so modules are not loaded.
  StudyWriter(const std::string& text, const std::string& source,
              const std::vector<std::string>& vary, bool zip,
              const std::vector<std::string>& limits, bool force, int part, int parts,
              const std::string& output, bool resume) {
    sweep::StudyRequest request;
    request.baseText = text;
    request.baseSource = source;
    request.vary = vary;
    request.words = kPythonWords;
    request.zip = zip;
    request.force = force;
    request.loadModules = false;
    study_.emplace(sweep::prepareStudy(request));
    provenance_ = sweep::provenanceOf(*study_, version(), commit(), limits, part, parts);
    file_.emplace(output, sweep::resultsFormatOf(output), provenance_, study_->grid, resume);
  }
  int64_t resumed() const { return file_->resumed(); }
  int64_t firstRun() const { return provenance_.firstRun; }
  int64_t runCount() const { return provenance_.runCount; }
  int64_t resumedFailed() const { return file_->resumedFailed(); }
  int64_t resumedBroken() const { return file_->resumedBroken(); }
  py::dict provenance() const { return provenanceDict(provenance_); }
  // The caller states how many rows the text holds; nothing here counts them. The pair suits what
  // sweep_lines returns: its bytes and the "rows" entry of its counts.
  void lines(const py::bytes& text, int64_t rows) { file_->lines(std::string(text), rows); }
  void finish() { file_->finish(0, 0); }

 private:
  std::optional<sweep::Study> study_;
  sweep::StudyProvenance provenance_;
  // Declared last, so it is destroyed before the study and the provenance it was opened with.
  std::optional<sweep::StudyFile> file_;
};

// A local study into a file: the rows in grid order through the journal.
py::dict sweepToFile(const std::string& text, const std::string& source,
                     const std::vector<std::string>& vary, bool zip, int jobs,
                     const std::vector<std::string>& limits,
                     const std::vector<std::string>& modulePath, bool force, int part, int parts,
                     const std::string& output, bool resume, py::object progress) {
  const sweep::Study study = studyOf(text, source, vary, zip, jobs, limits, modulePath, force);
  const sweep::StudyProvenance provenance =
      sweep::provenanceOf(study, version(), commit(), limits, part, parts);
  sweep::StudyFile file(output, sweep::resultsFormatOf(output), provenance, study.grid, resume);
  const int64_t resumed = file.resumed();
  sweep::SweepOptions options;
  options.jobs = jobs;
  options.modulePath = study.modulePath;
  options.loaded = study.modules;
  options.limitsOf = [&](const sim::Scenario& scenario) { return limitsOf(scenario, limits); };
  // Continues after the rows the file already has. For a part of 50 runs starting at run 100 with
  // 20 resumed, the sweep starts at run 120 and has 30 left.
  options.firstRun = provenance.firstRun + resumed;
  options.runCount = provenance.runCount - resumed;
  bool interrupted = false;
  options.stopRequested = [&] {
    py::gil_scoped_acquire gil;
    interrupted = PyErr_CheckSignals() != 0;
    // The exception is cleared where it arises, while the GIL is held, and the interrupt is
    // reported through the "interrupted" entry. The caller thus still gets the counts of the rows
    // done.
    if (interrupted) PyErr_Clear();
    return interrupted;
  };
  auto shown = std::chrono::steady_clock::now();
  if (!progress.is_none())
    options.progress = [&](int64_t done) {
      const auto now = std::chrono::steady_clock::now();
      // The pause is skipped once done reaches the number of runs left, so the last report gets
      // through. Resumed rows are added: with 20 resumed and 30 run, the final call says 50.
      if (now - shown < std::chrono::milliseconds(100) && done < options.runCount) return;
      shown = now;
      py::gil_scoped_acquire gil;
      progress(resumed + done);
    };
  // Sits between the sweep and the file: it tallies each outcome by the same rules as
  // LineCollector and passes every call on unchanged. It holds a reference, so the file must
  // outlive it.
  struct Counted final : sweep::ResultsWriter {
    explicit Counted(sweep::ResultsWriter& out_) : out(out_) {}
    void begin(const sweep::Grid& grid) override { out.begin(grid); }
    void row(std::span<const sweep::GridValue> values, const sweep::RunOutcome& o) override {
      if (!o.error.empty() && failed++ == 0) firstError = o.error;
      if (o.error.empty() && o.figures.limitStep >= 0) ++broken;
      if (!o.warning.empty() && warned++ == 0) firstWarning = o.warning;
      out.row(values, o);
    }
    void finish(int64_t done, int64_t planned) override { out.finish(done, planned); }
    sweep::ResultsWriter& out;
    int64_t failed = 0, broken = 0, warned = 0;
    std::string firstError, firstWarning;
  } counted(file);
  int64_t done = 0;
  {
    py::gil_scoped_release release;
    done = sweep::runSweep(study.base, study.grid, options, counted);
  }
  py::dict out;
  out["done"] = resumed + done;
  out["planned"] = provenance.runCount;
  out["resumed"] = resumed;
  // Failed and broken runs include those of the resumed rows, to match "done", which includes them
  // too. The warning count and the first messages cover this call's runs alone.
  out["failed"] = counted.failed + file.resumedFailed();
  out["broken"] = counted.broken + file.resumedBroken();
  out["warned"] = counted.warned;
  out["first_error"] = counted.firstError;
  out["first_warning"] = counted.firstWarning;
  out["interrupted"] = interrupted;
  out["provenance"] = provenanceDict(provenance);
  return out;
}

// The study checked as a local sweep checks it; its number of runs.
int64_t sweepCheck(const std::string& text, const std::string& source,
                   const std::vector<std::string>& vary, bool zip, int jobs,
                   const std::vector<std::string>& limits,
                   const std::vector<std::string>& modulePath, bool force) {
  // Prepares the study and parses the limits but starts no run. Faults found on the way are thrown
  // just as sweepRuns or sweepToFile would throw them.
  return studyOf(text, source, vary, zip, jobs, limits, modulePath, force).grid.runs();
}

}  // namespace

void addSweepBindings(py::module_& m) {
  // The Python exception derives from ValueError, so callers can catch either. It is registered
  // before the functions that can raise it.
  py::register_exception<sweep::GridError>(m, "SweepError", PyExc_ValueError);
  py::list fields;
  for (const output::SummaryField& field : output::summaryFields())
    fields.append(py::str(field.name));
  m.attr("SUMMARY_FIELDS") = py::tuple(fields);
  py::list peaks;
  for (size_t i = 0; i < sim::kOutputCount; ++i) peaks.append(py::str(output::peakField(i).name));
  m.attr("PEAK_FIELDS") = py::tuple(peaks);  // OUTPUT_NAMES' order
  m.def("summarize_trace", &summarizeTrace, py::arg("outputs"), py::arg("iwork"), py::arg("rwork"),
        py::arg("steps"), py::arg("plan"), py::arg("sample_rate"), py::arg("limits"));
  m.def("summarize_scenario", &summarizeScenario, py::arg("text"), py::arg("source"),
        py::arg("limits"), py::arg("module_path"));
  // Progress defaults to None here, which leaves the callback unset; sweep_to_file has no such
  // default and needs the argument passed, even if it is None.
  m.def("sweep_runs", &sweepRuns, py::arg("text"), py::arg("source"), py::arg("vary"),
        py::arg("zip"), py::arg("jobs"), py::arg("limits"), py::arg("module_path"),
        py::arg("first"), py::arg("count"), py::arg("force"), py::arg("progress") = py::none());
  m.def("sweep_check", &sweepCheck, py::arg("text"), py::arg("source"), py::arg("vary"),
        py::arg("zip"), py::arg("jobs"), py::arg("limits"), py::arg("module_path"),
        py::arg("force"));
  m.attr("SWEEP_MAX_JOBS") = sweep::kMaxJobs;
  m.def("sweep_provenance", &sweepProvenance, py::arg("text"), py::arg("source"), py::arg("vary"),
        py::arg("zip"), py::arg("limits"), py::arg("part"), py::arg("parts"));
  m.attr("__version__") = version();
  m.attr("COMMIT") = commit();
  m.def("sweep_lines", &sweepLines, py::arg("text"), py::arg("source"), py::arg("vary"),
        py::arg("zip"), py::arg("limits"), py::arg("module_path"), py::arg("first"),
        py::arg("count"));
  m.def("sweep_to_file", &sweepToFile, py::arg("text"), py::arg("source"), py::arg("vary"),
        py::arg("zip"), py::arg("jobs"), py::arg("limits"), py::arg("module_path"),
        py::arg("force"), py::arg("part"), py::arg("parts"), py::arg("output"), py::arg("resume"),
        py::arg("progress"));
  // The argument names follow the constructor's parameter order, since pybind11 pairs them by
  // position. The bound methods run with the GIL held, so calls to lines from several Python
  // threads do not overlap.
  py::class_<StudyWriter>(m, "StudyWriter")
      .def(py::init<const std::string&, const std::string&, const std::vector<std::string>&, bool,
                    const std::vector<std::string>&, bool, int, int, const std::string&, bool>(),
           py::arg("text"), py::arg("source"), py::arg("vary"), py::arg("zip"), py::arg("limits"),
           py::arg("force"), py::arg("part"), py::arg("parts"), py::arg("output"),
           py::arg("resume"))
      .def_property_readonly("resumed", &StudyWriter::resumed)
      .def_property_readonly("first_run", &StudyWriter::firstRun)
      .def_property_readonly("run_count", &StudyWriter::runCount)
      .def_property_readonly("resumed_failed", &StudyWriter::resumedFailed)
      .def_property_readonly("resumed_broken", &StudyWriter::resumedBroken)
      .def_property_readonly("provenance", &StudyWriter::provenance)
      .def("lines", &StudyWriter::lines, py::arg("text"), py::arg("rows"))
      .def("finish", &StudyWriter::finish);
}

}  // namespace swingref::python
