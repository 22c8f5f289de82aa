// The scenario a command is given, and the module path it searches.
#pragma once

#include <string>
#include <vector>

#include "sim/block.h"
#include "sim/scenario.h"

namespace swingref::cli {

// The --module-path directories, or the directory of this program.
sim::ModulePath modulePathOf(const std::vector<std::string>& dirs);

// How messages name the scenario argument: the file, or what stands for it.
std::string scenarioName(const std::string& file);

// A scenario file, "-" for standard input, "" for the default model; its
// warnings go to standard error. ScenarioError when it cannot be used.
sim::Scenario loadScenario(const std::string& file);

}  // namespace swingref::cli
