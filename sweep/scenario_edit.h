// Setting one key of a scenario's TOML table to a sweep value, before the
// scenario is read: any key the scenario file has or may have, and the step or
// value of a signal's point (executor.runCmd[1][0] is the step at which the
// run command's second point starts).
#pragma once

#include <toml++/toml.h>

#include <string>

#include "sweep/grid.h"

namespace swingref::sweep {

// Sets `key` in root, making the tables on its way when they are missing.
// Returns an empty string, or what is wrong with the key for this scenario.
std::string setScenarioKey(toml::table& root, const std::string& key, const GridValue& value);

}  // namespace swingref::sweep
