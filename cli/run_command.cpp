#include <memory>

#include "cli/commands.h"
#include "sim/model.h"
#include "sim/scenario.h"
#include "sim/sim_error.h"
#include "sim/trace.h"

namespace swingref::cli {
namespace {

sim::ModulePath modulePathOf(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return sim::defaultModulePath();
  return sim::ModulePath(dirs.begin(), dirs.end());
}

sim::Scenario loadScenario(const std::string& file) {
  if (file.empty()) return sim::parseScenario(sim::defaultScenarioToml(), "<default scenario>");
  return sim::parseScenarioFile(file);
}

}  // namespace

CLI::App* addRunCommand(CLI::App& app, RunOptions& options) {
  CLI::App* run =
      app.add_subcommand("run", "Run a scenario through both blocks and print the trace");
  run->add_option("SCENARIO", options.scenario,
                  "Scenario file (TOML); without it the typical run of angle 30, speed 1, "
                  "acceleration 2 at rate 100");
  run->add_option("-o,--output", options.output, "CSV output file (default: standard output)");
  run->add_flag("--plan", options.plan, "Add the executor's plan inputs to every row");
  run->add_flag("--state", options.state, "Add the executor's IWork and RWork to every row");
  run->add_option("--module-path", options.modulePath,
                  "Directory searched for NAME.mexa64 modules, in order (default: the directory "
                  "of this program)");
  return run;
}

int runRunCommand(const RunOptions& options) {
  sim::Scenario scenario;
  try {
    scenario = loadScenario(options.scenario);
  } catch (const sim::ScenarioError& error) {
    reportError(error.what());
    return kExitUsage;
  }
  try {
    sim::ModelOptions modelOptions;
    modelOptions.modulePath = modulePathOf(options.modulePath);
    const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, modelOptions);
    const auto columns = sim::traceColumns(*model, {options.plan, options.state});
    sim::OutputTarget out(options.output);
    sim::CsvTraceSink sink(out);
    sim::runModel(*model, sink, columns);
  } catch (const sim::SimError& error) {
    reportError(error.what());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace swingref::cli
