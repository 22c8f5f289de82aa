#include "cli/sweep_command.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "cli/preview.h"
#include "output/build_identity.h"
#include "output/output_place.h"
#include "output/progress_meter.h"
#include "sim/interrupt.h"
#include "sim/model_interface.h"
#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/grid.h"
#include "sweep/results_merge.h"
#include "sweep/results_writers.h"
#include "sweep/study.h"
#include "sweep/study_file.h"
#include "sweep/sweep_runner.h"

namespace swingref::cli {
namespace {

// The runs a dry run lists, and how long it times the first one for.
constexpr int64_t kPreviewRuns = 5;
constexpr int kTimedRepetitions = 50;
constexpr double kTimedSeconds = 0.2;

std::string sweepFooter() {
  const std::string angle = sim::scenarioKeyOf(sim::InputId::swingAngle);
  const std::string speed = sim::scenarioKeyOf(sim::InputId::speedLimit);
  const std::string run = sim::scenarioKeyOf(sim::InputId::runCmd);
  const std::string runKey(sim::inputOf(sim::InputId::runCmd).key);
  return R"(Examples:
  swingref sweep examples/sweep_stop_timing.toml -o stop_timing.csv
  swingref sweep examples/sweep_envelope.toml --dry-run     its runs, and how long they take
  swingref sweep examples/typical.toml --vary )" +
         angle + R"(=10:90:10 \
      --vary )" +
         speed + R"(=0.5,1,1.5 -o envelope.mat
  swingref sweep examples/typical.toml --zip --vary )" +
         angle + R"(=20,30 \
      --vary )" +
         run + R"([1][0]=2000,3000 -o pairs.csv

KEY is any key of the scenario file, a signal's point included:
)" + run +
         "[1][0] is the step of " + runKey + R"('s second [step, value] point,
)" + run +
         R"([1][1] its value. The grid is every combination, the first
--vary slowest; --zip pairs the lists instead. A [sweep] table in the base
(vary = ["KEY=...", ...], zip = true) gives the same; --vary replaces its entry
for the same key (one --vary per key). At most 1000000 runs without --force.
Every key, value and module is checked before the first run: a key no
scenario has, a module name, a value the base cannot take or a module that
cannot be loaded stops the sweep at once, naming the --vary option or the
[sweep] entry (FILE:LINE:COLUMN). The step of a signal's point is checked
in each run, since whether the points stay in order depends on the others.

One row per run: the varied values, the run summary of `swingref run
--summary` (-1 for a step that never came), and the run's error, if it failed;
a failed run does not stop the sweep. A varied summary figure (steps) is not
repeated. With limits, limitExceeded marks the runs that broke one; each run
is judged by its own [limits] (a varied limits.OUTPUT too) under --limit.
--traces DIR first removes the run-NNNNNN.csv files an earlier study left.

Rows go to FILE.partial as they come (so a killed sweep loses at most the
last few); FILE gets them, complete, at the end. Ctrl-C
stops between runs and commits the rows done to a CSV FILE, ending in a line
"# incomplete: N of M runs" (a MAT-file is then not written and FILE.partial
keeps the rows). --resume takes up either and runs only the missing runs;
the file it finishes is byte for byte that of an uninterrupted study. Every
results file starts with its provenance (CSV: # lines, which pandas skips
with comment="#"; MAT: provenance_* variables). --part K/N runs the K-th of
N contiguous slices of the grid; `swingref sweep-merge` joins the parts.

Exit status: 0 done (failed runs are rows); 1 the results could not be
written, a module could not be loaded, or every run failed; 2 bad usage, a
bad base scenario or a bad variation; 3 a run exceeded a limit.)";
}

// Counts the runs that broke a limit, failed or warned, as they are written.
class RowCount final : public sweep::ResultsWriter {
 public:
  explicit RowCount(sweep::ResultsWriter& out) : out_(out) {}
  void begin(const sweep::Grid& grid) override { out_.begin(grid); }
  void row(std::span<const sweep::GridValue> values, const sweep::RunOutcome& outcome) override {
    if (outcome.error.empty() && outcome.figures.limitStep >= 0) ++broken_;
    if (!outcome.error.empty() && failed_++ == 0) firstError_ = outcome.error;
    if (!outcome.warning.empty() && warned_++ == 0) firstWarning_ = outcome.warning;
    out_.row(values, outcome);
  }
  void finish(int64_t done, int64_t planned) override { out_.finish(done, planned); }

  int64_t broken_ = 0;
  int64_t failed_ = 0;
  int64_t warned_ = 0;
  std::string firstError_;
  std::string firstWarning_;

 private:
  sweep::ResultsWriter& out_;
};

struct SweepOutcome {
  int64_t done = 0;
  int64_t planned = 0;
  int64_t broken = 0;
  int64_t failed = 0;
  int64_t warned = 0;
  std::string firstError;
  std::string firstWarning;
  bool wroteFile = false;
  bool journal = false;  // the rows done are in the journal, for --resume
};

// The run whose trace `file` would be, if it names one in dir: a file of
// the form run-NNNNNN.csv there.
std::optional<int64_t> traceIndexOf(const std::string& file, const std::string& dir) {
  const std::string name = std::filesystem::path(file).filename().string();
  if (!name.starts_with("run-") || !name.ends_with(".csv") || name.size() > 30) return {};
  const std::string digits = name.substr(4, name.size() - 8);
  int64_t index = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || index < 0) return {};
  if (!output::sameFile(file, sweep::tracePath(dir, index))) return {};
  return index;
}

// Neither the results nor any run's trace may replace the base or each other.
void checkOutputs(const SweepCommandOptions& options, int64_t runs) {
  const output::OutputPlace results = output::locateOutput(options.output);
  const bool file = results.kind == output::OutputPlace::Kind::file;
  if (file && output::sameFile(options.base, results.path))
    throw UsageError("-o " + results.name +
                     " is the base scenario: writing the results there would replace it");
  if (options.traces.empty()) return;
  for (const auto& [what, path] : {std::pair{"the base scenario", options.base},
                                   {"the results", file ? results.path : std::string()}}) {
    const std::optional<int64_t> index =
        path.empty() ? std::nullopt : traceIndexOf(path, options.traces);
    if (index && *index < runs)
      throw UsageError("--traces " + options.traces + ": the trace of run " +
                       std::to_string(*index) + " would replace " + what + ", " + path);
    if (index)  // the traces an earlier study left there are removed
      throw UsageError("--traces " + options.traces + ": " + what + ", " + path +
                       ", has the name of an earlier study's trace, which the sweep removes");
  }
}

sweep::StudyRequest studyRequest(const SweepCommandOptions& options) {
  sweep::StudyRequest request;
  request.baseText = sim::readScenarioFileText(options.base);
  request.baseSource = options.base;
  request.vary = options.vary;
  request.zip = options.zip;
  request.force = options.force;
  request.modulePath = options.modulePath;
  request.jobs = options.jobs;
  return request;
}

// The study as check shows a scenario, and the time it will take at the pace
// of its first run, which is run (and nothing written).
int dryRun(const SweepCommandOptions& options) {
  sweep::StudyRequest request = studyRequest(options);
  request.force = true;  // a study too large to run unforced is still shown
  const sweep::Study study = sweep::prepareStudy(request);
  const std::vector<output::Limit> limits = chooseLimits(study.scenario, options.summary.limits);
  for (const std::string& warning : study.scenario.warnings) reportWarning(warning);
  const sweep::Grid& grid = study.grid;
  std::printf("%s: ok: the base of %lld runs\n", options.base.c_str(),
              static_cast<long long>(grid.runs()));
  printScenarioPreview(study.scenario, study.scenario.warnings.size());
  printStudyPreview(study, kPreviewRuns);
  sweep::SweepOptions run;
  run.modulePath = study.modulePath;
  run.loaded = study.modules;
  run.limitsOf = [&](const sim::Scenario& scenario) {
    return chooseLimits(scenario, options.summary.limits);
  };
  std::vector<sweep::GridValue> values;
  grid.valuesOf(0, values);
  // A short run is timed over several repetitions, for a steadier pace.
  const auto start = std::chrono::steady_clock::now();
  sweep::RunOutcome first;
  double seconds = 0.0;
  int repetitions = 0;
  while (repetitions < kTimedRepetitions && seconds < kTimedSeconds) {
    first = sweep::runOne(study.base, grid.variations(), values, run, 0);
    ++repetitions;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  seconds /= repetitions;
  if (!first.error.empty()) std::printf("run 0 fails: %s\n", first.error.c_str());
  const int workers = sweep::workerCount(options.jobs, grid.runs());
  const std::string forced = grid.runs() > sweep::kMaxRunsUnforced && !options.force
                                 ? " (more than " + std::to_string(sweep::kMaxRunsUnforced) +
                                       " runs: the sweep needs --force)"
                                 : "";
  std::printf(
      "time: run 0 takes %s (%lld steps); the %lld runs on %d worker%s take about %s at "
      "that pace%s\n",
      durationText(seconds).c_str(), static_cast<long long>(first.figures.steps),
      static_cast<long long>(grid.runs()), workers, workers == 1 ? "" : "s",
      durationText(seconds * static_cast<double>(grid.runs()) / workers).c_str(), forced.c_str());
  return finishStandardOutput();
}

SweepOutcome sweepOnce(const SweepCommandOptions& options) {
  const sweep::StudyRequest request = studyRequest(options);
  const auto [part, parts] =
      options.part.empty() ? std::pair{1, 1} : sweep::parsePart(options.part, "--part");
  const sweep::Study study = sweep::prepareStudy(request);
  const sweep::Grid& grid = study.grid;
  chooseLimits(study.scenario, options.summary.limits);  // a bad --limit before any run
  const sweep::StudyProvenance provenance = sweep::provenanceOf(
      study, std::string(output::programVersion()), std::string(output::programCommit()),
      options.summary.limits, part, parts);
  if (!options.traces.empty() && !std::filesystem::is_directory(options.traces))
    throw UsageError("--traces " + options.traces + ": not a directory");
  checkOutputs(options, grid.runs());
  const sweep::ResultsFormat format = sweep::resultsFormatOf(options.output);
  if (format == sweep::ResultsFormat::mat &&
      output::locateOutput(options.output).kind != output::OutputPlace::Kind::file &&
      isatty(STDOUT_FILENO))
    throw UsageError("a MAT-file is not for a terminal: give -o FILE.mat");
  std::unique_ptr<sweep::ResultsWriter> writer;
  sweep::StudyFile* file = nullptr;
  if (output::locateOutput(options.output).kind == output::OutputPlace::Kind::file) {
    auto study_file = std::make_unique<sweep::StudyFile>(options.output, format, provenance, grid,
                                                         options.resume);
    file = study_file.get();
    writer = std::move(study_file);
    if (file->replacedJournal())
      reportWarning(sweep::journalPath(options.output) +
                    ", the rows of an interrupted study, was started afresh (--resume takes "
                    "them up)");
  } else if (options.resume) {
    throw UsageError("--resume takes up the rows of -o FILE: give the results file");
  } else {
    writer = sweep::makeResultsWriter(options.output, format, provenance);
  }
  const int64_t resumed = file != nullptr ? file->resumed() : 0;
  if (options.resume)
    std::fprintf(stderr,
                 "swingref: --resume: %lld of %lld runs were done; running the other %lld\n",
                 static_cast<long long>(resumed), static_cast<long long>(provenance.runCount),
                 static_cast<long long>(provenance.runCount - resumed));
  sweep::SweepOptions run;
  run.firstRun = provenance.firstRun + resumed;
  run.runCount = provenance.runCount - resumed;
  run.jobs = options.jobs;
  run.tracesDir = options.traces;
  run.modulePath = study.modulePath;
  run.loaded = study.modules;
  // Each run's own [limits] (a varied one too) under the command line's.
  run.limitsOf = [&](const sim::Scenario& scenario) {
    return chooseLimits(scenario, options.summary.limits);
  };
  std::optional<output::ProgressMeter> progress;
  if (!options.quiet && isatty(STDERR_FILENO) == 1)
    progress.emplace(STDERR_FILENO, provenance.runCount, output::ProgressMeter::kRuns);
  run.progress = [&](int64_t done) {
    if (progress && done > 0) progress->tick(resumed + done - 1);
  };
  // The parts of a study may share one directory of traces, and a resumed
  // study keeps the traces of its runs done.
  if (!options.traces.empty() && parts == 1 && resumed == 0) sweep::clearTraces(options.traces);
  RowCount counted(*writer);
  SweepOutcome outcome;
  outcome.planned = provenance.runCount;
  outcome.done = resumed + sweep::runSweep(study.base, grid, run, counted);
  if (progress) progress->hide();
  outcome.broken = counted.broken_ + (file != nullptr ? file->resumedBroken() : 0);
  outcome.failed = counted.failed_ + (file != nullptr ? file->resumedFailed() : 0);
  outcome.warned = counted.warned_;
  outcome.firstError = counted.firstError_;
  outcome.firstWarning = counted.firstWarning_;
  outcome.wroteFile = outcome.done == outcome.planned || format == sweep::ResultsFormat::csv;
  outcome.journal = file != nullptr && !outcome.wroteFile;
  return outcome;
}

std::string nameOf(const std::string& output) {
  return output.empty() || output == "-" ? "standard output" : output;
}

}  // namespace

CLI::App* addSweepCommand(CLI::App& app, SweepCommandOptions& options) {
  CLI::App* sweep = app.add_subcommand(
      "sweep", "Run every variation of a scenario and write one summary row per run");
  sweep->add_option("BASE", options.base, "The base scenario (TOML)")
      ->type_name("FILE")
      ->required();
  sweep
      ->add_option("--vary", options.vary,
                   "KEY=START:STOP:STEP or KEY=v1,v2,...; repeat it for more keys")
      ->type_name("KEY=VALUES")
      ->allow_extra_args(false);
  sweep->add_flag("--zip", options.zip, "Pair the lists (all of one length) instead of the grid");
  sweep->add_flag("--dry-run", options.dryRun,
                  "Check the study and show it as swingref check does, with its size and first "
                  "runs; time its first run and say how long the study will take; write nothing");
  sweep
      ->add_option("-j,--jobs", options.jobs,
                   "Worker threads, 1 to 1024 (default: one per CPU this process may use; never "
                   "more than the CPUs or the runs)")
      ->type_name("N")
      ->check(wholeNumberIn(1, sweep::kMaxJobs, "worker threads"));
  sweep
      ->add_option("-o,--output", options.output,
                   "Results file (default: standard output, CSV); a .mat name writes a MAT-file")
      ->type_name("FILE")
      ->check(nonEmpty("an empty file name; without -o (or with -o -) the results go to "
                       "standard output"));
  sweep
      ->add_option("--traces", options.traces,
                   "Also write each run's trace to DIR/run-NNNNNN.csv (NNNNNN the row's index)")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name; without --traces no traces are written"));
  sweep->add_flag("--force", options.force, "Run a sweep of more than 1000000 runs");
  sweep->add_flag("-q,--quiet", options.quiet, "No progress line on the terminal");
  sweep
      ->add_option("--module-path", options.modulePath,
                   "Directory searched for NAME.mexa64 modules; repeat it for more")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"))
      ->allow_extra_args(false);
  sweep
      ->add_option("--part", options.part,
                   "Run only the K-th of N contiguous slices of the grid, in grid order "
                   "(sweep-merge joins the N parts, CSV or MAT-files)")
      ->type_name("K/N");
  sweep->add_flag(
      "--resume", options.resume,
      "Take up the rows an interrupted or killed sweep into -o FILE left (FILE.partial, "
      "or FILE marked incomplete) and run only the missing runs");
  addLimitOption(*sweep, options.summary);
  sweep->footer(sweepFooter());
  return sweep;
}

CLI::App* addSweepMergeCommand(CLI::App& app, SweepMergeOptions& options) {
  CLI::App* merge = app.add_subcommand(
      "sweep-merge", "Join the parts of a study (sweep --part K/N) into the study's results");
  merge->add_option("PARTS", options.parts, "The parts' results, CSV or MAT-files, in any order")
      ->type_name("FILE")
      ->required();
  merge
      ->add_option("-o,--output", options.output,
                   "Results file (default: standard output, CSV); a .mat name writes a MAT-file")
      ->type_name("FILE");
  merge->footer(R"(Examples:
  swingref sweep study.toml --part 1/3 -o part1.csv      (on three machines, K = 1, 2, 3)
  swingref sweep-merge part1.csv part2.csv part3.csv -o study.mat

The result is byte for byte what the whole study would have written, CSV or
MAT-file. Every part must be of the same study (its provenance lines, but
for its runs and the name of its base, the same) and complete; together the
parts hold every run once. Parts of any N may be mixed (1/2 with 3/4 and 4/4),
and so may CSV and MAT-file parts (a MAT-file as swingref sweep writes it).

Exit status: 0 done; 1 the results could not be written; 2 bad usage, or
parts that are not of one study, overlap, leave runs out or are incomplete.)");
  return merge;
}

int runSweepMergeCommand(const SweepMergeOptions& options) {
  const output::OutputPlace out = output::locateOutput(options.output);
  for (const std::string& part : options.parts)
    if (out.kind == output::OutputPlace::Kind::file && output::sameFile(part, out.path))
      throw UsageError("-o " + out.name + " is the part " + part +
                       ": writing the results there would replace it");
  const sweep::ResultsFormat format = sweep::resultsFormatOf(options.output);
  if (format == sweep::ResultsFormat::mat && out.kind != output::OutputPlace::Kind::file &&
      isatty(STDOUT_FILENO))
    throw UsageError("a MAT-file is not for a terminal: give -o FILE.mat");
  sweep::mergeResults(options.parts, options.output, format);
  return kExitOk;
}

int runSweepCommand(const SweepCommandOptions& options) {
  if (options.dryRun) return reportedStatus([&] { return dryRun(options); });
  sim::catchInterrupts();
  SweepOutcome outcome;
  std::string message;
  const int status = commandStatus(message, [&] {
    outcome = sweepOnce(options);
    return kExitOk;
  });
  if (const int signal = sim::interruptSignal(); signal != 0) {
    if (signal != SIGPIPE) {
      const std::string what = outcome.done > 0 && outcome.wroteFile
                                   ? ": the results of the first " + std::to_string(outcome.done) +
                                         " of " + std::to_string(outcome.planned) +
                                         " runs were written to " + nameOf(options.output) +
                                         ", marked incomplete"
                                   : ": the sweep is incomplete and no results were written";
      const std::string resume =
          outcome.done > 0 && !options.output.empty() && options.output != "-"
              ? "; swingref sweep ... --resume continues it"
              : "";
      reportError(sim::Interrupted(signal).what() + what + resume);
    }
    sim::endBySignal(signal);
  }
  if (!message.empty()) {
    reportError(message);
    return status;
  }
  if (outcome.warned > 0)
    reportWarning(std::to_string(outcome.warned) + " of " + std::to_string(outcome.planned) +
                  " runs: " + outcome.firstWarning + (outcome.warned > 1 ? " (the first)" : ""));
  if (outcome.failed > 0 && outcome.failed == outcome.done) {
    reportError("every run failed; the first: " + outcome.firstError);
    return kExitFailed;
  }
  if (outcome.failed > 0)
    std::fprintf(stderr, "swingref: %lld of %lld runs failed; their rows give the error\n",
                 static_cast<long long>(outcome.failed), static_cast<long long>(outcome.planned));
  if (outcome.broken == 0) return kExitOk;
  std::fprintf(stderr, "swingref: %lld of %lld runs exceeded a limit (limitExceeded)\n",
               static_cast<long long>(outcome.broken), static_cast<long long>(outcome.planned));
  return kExitLimit;
}

}  // namespace swingref::cli
