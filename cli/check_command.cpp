#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "cli/preview.h"
#include "cli/scenario_input.h"
#include "output/number_format.h"
#include "sim/model.h"
#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/study.h"

namespace swingref::cli {
namespace {

// The runs of a [sweep] study listed by check.
constexpr int64_t kShownRuns = 5;

void printSummary(const CheckOptions& options, const sim::Scenario& s) {
  const std::string blocks =
      s.planner ? "planner " + s.planner->sfunction + ", executor " + s.executor.sfunction
                : "executor " + s.executor.sfunction + " on a constant plan";
  std::printf(
      "%s: ok: %lld steps at %s samples/s (%s s); %s\n", scenarioName(options.scenario).c_str(),
      static_cast<long long>(s.steps), output::formatReal(s.sampleRate).c_str(),
      output::formatReal(static_cast<double>(s.steps) / s.sampleRate).c_str(), blocks.c_str());
}

}  // namespace

CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options) {
  CLI::App* check =
      app.add_subcommand("check",
                         "Read a scenario, load its blocks and show what it will do, without "
                         "running it");
  check->add_option("SCENARIO", options.scenario, "Scenario file (TOML), or - for standard input")
      ->type_name("")
      ->required();
  check
      ->add_option("--module-path", options.modulePath,
                   "Directory searched for the modules; repeat it for more, searched in order "
                   "(default: the directory of this program)")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"))
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  check->footer(R"(Examples:
  swingref check examples/typical.toml
  swingref run --print-default | swingref check -

After the line "FILE: ok: ..." comes what the run will do: its length in
steps and seconds, the plan at step 0 with the figures `swingref plan` gives,
each input's value and the steps at which it changes, the limits and the
number of warnings; with a [sweep] table, the study's size, its variations
and its first runs (`swingref sweep --dry-run` also times one).

Every key is described in docs/scenario.md; a [sweep] table's entries are
checked as `swingref sweep` checks them. Warnings (signal points no step
reaches, a block rate that changes) go to standard error.

Exit status: 0 the scenario can be run; 1 a module cannot be loaded or refuses
registration; 2 bad usage or a bad scenario.)");
  return check;
}

int runCheckCommand(const CheckOptions& options) {
  const sim::Scenario scenario = loadScenario(options.scenario);
  const std::string name = scenarioName(options.scenario);
  sweep::checkSweepTable(sim::parseScenarioTable(scenario.text, name), scenario, name);
  sim::ModelOptions modelOptions;
  modelOptions.modulePath = modulePathOf(options.modulePath);
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, modelOptions);
  printSummary(options, scenario);
  printScenarioPreview(scenario, scenario.warnings.size());
  if (!scenario.sweep.vary.empty()) {
    sweep::StudyRequest request;
    request.baseText = scenario.text;
    request.baseSource = name;
    request.loadModules = false;  // loaded above
    request.force = true;         // a study too large to run unforced is still shown
    printStudyPreview(sweep::prepareStudy(request), kShownRuns);
  }
  return finishStandardOutput();
}

}  // namespace swingref::cli
