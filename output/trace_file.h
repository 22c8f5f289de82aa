// A trace file read back, CSV or MAT-file, as `swingref run` writes them: for
// comparing two runs. A `#` comment block at the top of a CSV file and the
// provenance variables of a MAT-file are not columns and are skipped.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace swingref::sim {

class TraceFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TraceTable {
  std::vector<std::string> names;
  std::vector<std::vector<double>> columns;  // one per name, all the same length
  size_t rows() const noexcept { return columns.empty() ? 0 : columns.front().size(); }
};

// The prefix of every provenance variable in a MAT-file.
inline constexpr const char* kProvenancePrefix = "provenance_";

// A name ending in .mat (any case) is read as a MAT-file, any other as CSV.
// TraceFileError as "PATH[:LINE]: what is wrong".
TraceTable readTraceFile(const std::string& path);

}  // namespace swingref::sim
