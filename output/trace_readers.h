// The two formats of readTraceFile and the rules they share. Internal to
// output/.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "output/trace_file.h"

namespace swingref::output {

TraceTable readCsvTrace(const std::string& path, const ColumnChoice& keep);
TraceTable readMatTrace(const std::string& path, const ColumnChoice& keep);

// What is wrong with a trace's column names (one without a name, a name given
// twice), or empty.
std::string namesFault(const std::vector<std::string>& names);

// Where the `step` column first breaks its rule (whole numbers, each above the
// last), with what is wrong; row is npos when it holds.
struct StepFault {
  size_t row;
  std::string what;
};
StepFault stepFault(const std::vector<double>& steps);

}  // namespace swingref::output
