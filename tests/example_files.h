// The repository's examples as the tests take them: one example's path, every
// example, and the typical scenario read from its file.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "sim/scenario.h"

namespace swingref::testing {

inline std::filesystem::path examplesDir() {
  return std::filesystem::path(SWINGREF_SOURCE_DIR) / "examples";
}

// An example's file by its name ("typical.toml").
inline std::filesystem::path example(std::string_view name) { return examplesDir() / name; }

// Every example scenario, in name order.
inline std::vector<std::filesystem::path> exampleScenarios() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(examplesDir()))
    if (entry.path().extension() == ".toml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The typical run: examples/typical.toml as the scenario reader reads it.
inline sim::Scenario typicalScenario() { return sim::parseScenarioFile(example("typical.toml")); }

}  // namespace swingref::testing
