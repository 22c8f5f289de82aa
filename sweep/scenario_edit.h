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

// What makes a key unusable in any study, before its values are read, or an
// empty string.
std::string keyProblem(const std::string& key);

// What makes a variation unusable in every run of a study over `base`, or an
// empty string: a key no scenario has, a table, a module name (a sweep varies
// numbers), an element the base's array lacks, a step that is not a whole
// number, or a value that the base cannot take whatever the other keys are
// (the step of a signal's point excepted: whether it keeps the points in
// order depends on the points varied beside it). Up to kValuesChecked values
// are each tried alone; of a longer variation, the first and the last.
std::string variationProblem(const toml::table& base, const Variation& variation,
                             const std::string& source);

inline constexpr int64_t kValuesChecked = 10000;

}  // namespace swingref::sweep
