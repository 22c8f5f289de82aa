// A scenario as its TOML table, for callers that change keys before the
// scenario is read (a parameter study): the same checks and messages as
// parseScenario, in two halves.
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/scenario.h"

namespace swingref::sim {

// The text's table; ScenarioError for text that is no scenario's or not TOML.
toml::table parseScenarioTable(std::string_view toml, std::string_view sourceName,
                               FaultPlace place = FaultPlace::lineAndColumn);

// The scenario of a table (without its text); ScenarioError as parseScenario throws it.
Scenario readScenarioTable(const toml::table& root, std::string_view sourceName,
                           FaultPlace place = FaultPlace::lineAndColumn);

// A scenario file's text; ScenarioError when it cannot be read or is too large.
std::string readScenarioFileText(const std::filesystem::path& file);

}  // namespace swingref::sim
