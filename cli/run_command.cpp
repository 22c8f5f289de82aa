#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/column_choice.h"
#include "cli/commands.h"
#include "cli/option_checks.h"
#include "cli/run_outputs.h"
#include "cli/run_provenance.h"
#include "cli/scenario_input.h"
#include "output/event_log.h"
#include "output/output_place.h"
#include "output/output_target.h"
#include "output/progress_meter.h"
#include "output/run_model.h"
#include "output/summary_fields.h"
#include "sim/interrupt.h"
#include "sim/model.h"
#include "sim/model_interface.h"
#include "sim/scenario.h"
#include "sim/sim_error.h"

namespace swingref::cli {
namespace {

// "t,aPos,bPos": the time and both positions, the columns of the path (A, B).
std::string pathColumns() {
  return std::string(sim::kTimeColumn) + "," +
         std::string(sim::outputOf(sim::Axis::a, sim::Quantity::position).name) + "," +
         std::string(sim::outputOf(sim::Axis::b, sim::Quantity::position).name);
}

std::string runFooter() {
  return R"(Examples:
  swingref run > trace.csv                    the default model (examples/default.toml)
  swingref run --events -o /dev/null          only its event timeline, on standard error
  swingref run examples/typical.toml -o typical.mat --columns )" +
         pathColumns() + R"(
  swingref run examples/hold_angle_changes.toml --state --every 10 -o hold.csv

The trace has a row per step (with --every N, of every N-th step and the last):
step, t (s), then acceleration, velocity and position of axes A and B. A file
gets its name only when complete and on the disk; a failed, interrupted or
killed run leaves the file it would replace as it was, and nothing else (Ctrl-C
ends the run by its signal). Through a symbolic link, the file it names is
written, made in that file's directory. No output may be the scenario's file
or another output's. A run whose trace cannot fit the free space of its
file system is refused (--force runs it), and so is an output file this
user could not write, as the shell's > refuses it (--force replaces it). A MAT-file is always version 5,
uncompressed, which MATLAB and Octave load: each column a double column vector
under its CSV name, 8 bytes a value, written as the run goes (the file's whole
size is reserved before the first step; at most 268,435,424 rows).

With --summary the run's figures follow it: plan, peaks, phases, end state,
longest stall, digest. With --limit (or a [limits] table in the scenario) the
first step at which an output exceeds its bound is named, and the status is 3.

Exit status: 0 done; 1 the run failed (a module, a block, or writing the
output); 2 bad usage or a bad scenario (file:line:column: key: what); 3 an
output exceeded a limit (the trace and summary are complete).)";
}

// Opened before the run, so that a bad path fails before any step.
struct EventOutput {
  EventOutput(const std::string& path, output::ReplacementFile::ReadOnly readOnly)
      : target(path, readOnly), log(target) {}
  output::OutputTarget target;
  output::EventLog log;
};

// Whether the trace goes where the progress line would: standard error
// itself, or the same terminal under another descriptor or name. The line
// would be redrawn in the middle of the rows.
bool traceSharesStandardError(const output::OutputPlace& trace) {
  struct stat err {
  }, out{};
  if (fstat(STDERR_FILENO, &err) != 0) return true;
  int found = -1;
  if (trace.kind == output::OutputPlace::Kind::stream) found = fstat(trace.fd, &out);
  if (trace.kind == output::OutputPlace::Kind::device) found = stat(trace.path.c_str(), &out);
  return found == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// A progress line goes to a terminal only, not onto the trace, and not with --quiet.
bool showsProgress(const RunOptions& options) {
  return !options.quiet && isatty(STDERR_FILENO) == 1 &&
         !traceSharesStandardError(output::locateOutput(options.output));
}

// How far a run came, for what an interrupt leaves.
enum class Stage { before, writing, finished };

int run(const RunOptions& options, Stage& stage) {
  const sim::Scenario scenario = loadScenario(options.scenario);
  checkOutputs(options);
  std::vector<output::Limit> limits = chooseLimits(scenario, options.summary.limits);
  const bool watchesLimits = !limits.empty();
  output::RunSummary summary(std::move(limits));
  sim::ModelOptions modelOptions;
  modelOptions.modulePath = modulePathOf(options.modulePath);
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, modelOptions);
  const std::vector<output::TraceColumn> columns = chooseColumns(*model, options);
  checkRoom(options, columns, model->steps());
  TraceOutput trace(options, output::keptRows(model->steps(), options.every),
                    provenanceOf(scenario, scenarioName(options.scenario)));
  stage = Stage::writing;
  std::optional<EventOutput> events;
  if (!options.events.empty()) events.emplace(options.events, readOnlyOf(options));
  std::optional<SummaryOutput> summaryOutput;
  if (!options.summary.path.empty())
    summaryOutput.emplace(options.summary.path, readOnlyOf(options));
  std::optional<output::ProgressMeter> progress;
  if (showsProgress(options)) progress.emplace(STDERR_FILENO, model->steps());
  output::RunControls controls;
  controls.every = options.every;
  controls.events = events ? &events->log : nullptr;
  controls.progress = progress ? &*progress : nullptr;
  // The figures are gathered only for a summary or a limit: nothing else
  // reads them, and they cost a tenth of a run to standard output.
  controls.summary = summaryOutput || watchesLimits ? &summary : nullptr;
  controls.leaveUnnamed = true;
  output::runModel(*model, trace.sink(), columns, controls);
  if (summaryOutput) summaryOutput->write(summary.figures());
  // Every output is complete: only now does any file get its name.
  sim::checkInterrupt();
  trace.sink().finish();
  if (events) events->log.finish();
  if (summaryOutput) summaryOutput->finish();
  if (summary.figures().limitStep < 0) return kExitOk;
  reportError("limit exceeded: " +
              output::describeLimitBreak(summary.figures(), model->sampleRate()));
  return kExitLimit;
}

// What an interrupted run leaves: a file is only ever renamed into place
// complete, but a stream, device or pipe has had the rows as they came.
std::string leftByInterrupt(const RunOptions& options, Stage stage) {
  if (stage == Stage::finished) return " after the run was complete";
  if (stage == Stage::before) return " before the run: nothing was written";
  try {
    const output::OutputPlace trace = output::locateOutput(options.output);
    if (trace.kind != output::OutputPlace::Kind::file)
      return ": the run is incomplete and " + trace.name + " holds a partial trace";
  } catch (const sim::SimError&) {
    // Not an open descriptor: nothing was written to it.
  }
  return ": the run is incomplete and no file was written";
}

}  // namespace

CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
  CLI::App* run =
      app.add_subcommand("run", "Run a scenario through both blocks and write the trace");
  run->add_option("SCENARIO", options.scenario,
                  "Scenario file (TOML), or - for standard input; without it the default model: "
                  "the typical run, a "
                  "reposition, hold angle changes and the return")
      ->type_name("FILE");
  run->add_option("-o,--output", options.output,
                  "Trace file (default: standard output); a .mat name writes a MAT-file")
      ->type_name("FILE")
      ->check(nonEmpty("an empty file name; without -o (or with -o -) the trace goes to "
                       "standard output"));
  run->add_option("--format", options.format, "csv or mat (default: from the -o extension)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "mat"}));
  run->add_flag("--plan", options.plan, "Add the executor's plan inputs to every row");
  run->add_flag("--state", options.state, "Add the executor's IWork and RWork to every row");
  // One value per occurrence, so the option never takes the scenario for a name.
  run->add_option("--columns", options.columns,
                  "Only these columns, in this order, e.g. " + pathColumns() +
                      " (any column of the trace, --plan's and --state's included)")
      ->type_name("NAME,...")
      ->delimiter(',')
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  run->add_option("--every", options.every,
                  "Keep only the rows of steps 0, N, 2N, ... and of the last step")
      ->type_name("N")
      ->check(wholeNumberIn(1, sim::kMaxSteps, "steps"));
  run->add_option("--events", options.events,
                  "Write the event timeline, one line per phase change with step and time, "
                  "to standard error, or with --events=FILE to FILE")
      ->type_name("[=FILE]");
  run->add_flag("-q,--quiet", options.quiet, "No progress line on the terminal");
  run->add_flag("--force", options.force,
                "Run even when the trace cannot fit the free space of its file system, and "
                "replace output files this user could not write (read-only ones)");
  run->add_option("--module-path", options.modulePath,
                  "Directory searched for NAME.mexa64 modules; repeat it for more, searched in "
                  "order (default: the directory of this program)")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"))
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  run->add_flag("--provenance", options.provenance,
                "Start a CSV trace with # lines: the swingref version and commit, the scenario "
                "and its text, the rates and the plan (a MAT-file always has them, as "
                "provenance_* variables)");
  CLI::Option* printDefault = run->add_flag(
      "--print-default", options.printDefault,
      "Write the default scenario as commented TOML, a start for one's own, to standard "
      "output (or -o FILE) and exit");
  addSummaryOptions(*run, options.summary);
  // It runs nothing, so a scenario or an option of a run would be ignored.
  run->parse_complete_callback([run, printDefault] {
    if (printDefault->count() == 0) return;
    for (const CLI::Option* option : run->get_options())
      if (option != printDefault && option->count() > 0 && option->get_name() != "--output")
        throw CLI::ValidationError("--print-default",
                                   "writes the default scenario and runs nothing: it takes -o "
                                   "FILE, not " +
                                       option->get_name());
  });
  run->footer(runFooter());
  return run;
}

// The text runs as the default model does: `swingref run --print-default |
// swingref run -` gives the same trace.
int printDefaultScenario(const std::string& output) {
  output::OutputTarget target(output);
  const bool written =
      target.write(
          "# The default scenario of swingref run; every key is described in "
          "docs/scenario.md.\n"
          "# Left out here, at their defaults: planner.sfunction = \"KELM\",\n"
          "# executor.sfunction = \"RUDA\", " +
          sim::scenarioKeyOf(sim::InputId::plannerRate) + " and " +
          sim::scenarioKeyOf(sim::InputId::executorRate) + " =\n# " +
          std::string(sim::kModelRate.name) +
          ", and executor.plan (a constant plan in place of the planner).\n"
          "# A signal is a number, or [[step, value], ...]: each value holds from its step "
          "on.\n") &&
      target.write(sim::defaultScenarioToml());
  if (!written) throw sim::SimError(target.error());
  target.commit();
  return kExitOk;
}

int runRunCommand(const RunOptions& options) {
  if (options.printDefault)
    return reportedStatus([&] { return printDefaultScenario(options.output); });
  sim::catchInterrupts();
  std::string message;
  Stage stage = Stage::before;
  const int status = commandStatus(message, [&] {
    const int ran = run(options, stage);
    stage = Stage::finished;
    return ran;
  });
  if (const int signal = sim::interruptSignal(); signal != 0) {
    // A reader that has gone away wants no message; the shell reports the others.
    if (signal != SIGPIPE)
      reportError(sim::Interrupted(signal).what() + leftByInterrupt(options, stage));
    sim::endBySignal(signal);
  }
  if (!message.empty()) reportError(message);
  return status;
}

}  // namespace swingref::cli
