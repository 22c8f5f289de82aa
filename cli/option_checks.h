// Checks of option values whose messages say, in words, the value given and
// the values the option takes (CLI11 puts the option's name in front), and
// of names that must not be empty.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace swingref::cli {

// A whole number from min to max; `noun` says what is counted ("steps").
CLI::Validator wholeNumberIn(int64_t min, int64_t max, const std::string& noun);

// A finite number, 0 or more: a tolerance.
CLI::Validator finiteNonNegative();

// A name that is not empty: `-o ''` would otherwise mean standard output and
// `--traces ''` no traces. `message` says what an empty one is taken for.
CLI::Validator nonEmpty(const std::string& message);

}  // namespace swingref::cli
