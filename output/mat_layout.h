// What a MAT-file's layout claims, checked before libmatio reads it. matio
// allocates whatever a variable's header claims (its elements, its name, the
// cells of a cell array) before it finds the file too short, so a damaged
// header of a few bytes would have it ask for gigabytes.
#pragma once

#include <istream>
#include <string>

namespace swingref::sim {

// Empty when every variable of a version 4 or 5 MAT-file claims no more than
// its file can hold and is numbers or text, else what is wrong ("aPos claims
// more data than the file holds"). A version 7.3 file (HDF5) is left to matio.
std::string matLayoutFault(std::istream& in);

}  // namespace swingref::sim
