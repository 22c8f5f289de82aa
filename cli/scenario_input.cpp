#include "cli/scenario_input.h"

#include <unistd.h>

#include <iostream>

#include "cli/commands.h"

namespace swingref::cli {
namespace {

constexpr const char* kDefaultName = "<default model>";
constexpr const char* kStandardInputName = "<standard input>";

sim::Scenario readScenario(const std::string& file) {
  if (file.empty()) return sim::parseScenario(sim::defaultScenarioToml(), kDefaultName);
  if (file == "-")
    return sim::parseScenario(sim::readScenarioText(STDIN_FILENO, kStandardInputName),
                              kStandardInputName);
  return sim::parseScenarioFile(file);
}

}  // namespace

std::string scenarioName(const std::string& file) {
  if (file.empty()) return kDefaultName;
  return file == "-" ? kStandardInputName : file;
}

sim::ModulePath modulePathOf(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return sim::defaultModulePath();
  return sim::ModulePath(dirs.begin(), dirs.end());
}

sim::Scenario loadScenario(const std::string& file) {
  sim::Scenario scenario = readScenario(file);
  for (const std::string& warning : scenario.warnings)
    reportWarning(warning);  // placed as a fault is: FILE:LINE:COLUMN: KEY: what
  return scenario;
}

}  // namespace swingref::cli
