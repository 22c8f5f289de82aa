#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "cli/scenario_input.h"
#include "output/number_format.h"
#include "sim/model.h"
#include "sim/scenario_table.h"
#include "sim/sim_error.h"
#include "sweep/study.h"

namespace swingref::cli {
namespace {

void printSummary(const CheckOptions& options, const sim::Scenario& s) {
  const std::string blocks =
      s.planner ? "planner " + s.planner->sfunction + ", executor " + s.executor.sfunction
                : "executor " + s.executor.sfunction + " on a constant plan";
  std::printf("%s: ok: %lld steps at %s samples/s (%s s); %s\n",
              scenarioName(options.scenario).c_str(), static_cast<long long>(s.steps),
              sim::formatReal(s.sampleRate).c_str(),
              sim::formatReal(static_cast<double>(s.steps) / s.sampleRate).c_str(), blocks.c_str());
}

}  // namespace

CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options) {
  CLI::App* check =
      app.add_subcommand("check", "Read a scenario and load its blocks, without running it");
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
  try {
    sweep::checkSweepTable(sim::parseScenarioTable(scenario.text, name), scenario, name);
  } catch (const sweep::GridError& error) {
    throw UsageError(error.what());  // a [sweep] entry no study could run
  }
  sim::ModelOptions modelOptions;
  modelOptions.modulePath = modulePathOf(options.modulePath);
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, modelOptions);
  printSummary(options, scenario);
  return finishStandardOutput();
}

}  // namespace swingref::cli
