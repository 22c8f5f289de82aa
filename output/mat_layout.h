// What a MAT-file's layout claims, checked before libmatio reads it. matio
// allocates whatever a variable's header claims (its elements, its name, the
// cells of a cell array) before it finds the file too short, so a damaged
// header of a few bytes would have it ask for gigabytes.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace swingref::output {

// Empty when every variable of a version 4 or 5 MAT-file claims no more than
// its file can hold and is numbers or text, else what is wrong ("aPos claims
// more data than the file holds"). A version 7.3 file (HDF5) is left to matio.
// `variables`, when given, is set to how many variables the file holds (none
// for version 7.3), so a reader can tell whether matio read them all.
std::string matLayoutFault(std::istream& in, std::optional<size_t>* variables = nullptr);

}  // namespace swingref::output
