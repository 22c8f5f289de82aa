// The variables of a MAT-file as libmatio reads them: the one part of reading
// a MAT-file back that needs libmatio. libmatio brings some forty libraries
// with it (HDF5, and curl with its TLS stack) that the loader would otherwise
// map and relocate at the start of every swingref process; so this part is a
// plugin (see plugin.h), loaded only when a MAT-file is read. Internal to
// output/.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace swingref::output {

struct MatVariable {
  enum class Fault { none, notRealVector, noData, inexactInteger };
  std::string name;
  Fault fault = Fault::none;
  std::vector<double> values;  // when fault is none: the vector's values, exactly
};

// Hands each variable of the file to `each`, in the file's order, until it
// returns false; what `each` throws passes through. False when libmatio
// cannot open the file.
using ReadMatVariables = bool(const char* path,
                              const std::function<bool(MatVariable& variable)>& each);

inline constexpr const char* kMatReaderPlugin = "libswingref_mat_reader.so";
inline constexpr const char* kReadMatVariablesSymbol = "swingrefReadMatVariables";

}  // namespace swingref::output
