// A trace file read back, CSV or MAT-file: the one reader of `swingref diff`,
// `swingref.read_trace` and the plots, so every face takes and refuses the
// same files.
//
// What it takes: a CSV file with LF or CRLF line ends, blanks (spaces, tabs)
// around any field, an optional `#` comment block above its header (the
// provenance of `swingref run --provenance`); a MAT-file (version 4, 5 or
// 7.3) of real column vectors of any numeric class, converted exactly to
// doubles, beside its provenance variables, which are not columns.
//
// What it refuses, as TraceFileError "PATH[:LINE]: what is wrong": a file of
// zero bytes; a line longer than any trace row can be (kMaxTraceLineBytes,
// found before the line is held, so a device or a file that is no text is
// refused in bounded memory); a column with no name or a name given twice; a
// row of another width than the header, or a field that is no number; a MAT
// variable that is not a real numeric vector, columns of different lengths,
// an integer a double cannot hold exactly, a file of which only part could be
// read; a `step` column that is not whole numbers, each above the last.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "executor/executor_state.h"
#include "sim/model_interface.h"

namespace swingref::output {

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

// The widest trace (step, t, 6 outputs, 16 plan inputs and the work vectors;
// trace_columns.cpp checks the count against its columns), each value in at
// most kMaxFieldBytes with its blanks: the shortest text of a double is at
// most 24 characters, and other writers' digits fit too.
inline constexpr size_t kMaxTraceColumns = 2 + 6 + 16 + kExecutorIWorkLength + kExecutorRWorkLength;
inline constexpr size_t kMaxFieldBytes = 64;
inline constexpr size_t kMaxTraceLineBytes = kMaxTraceColumns * kMaxFieldBytes;

// Which columns a caller wants, asked once per name; empty: every column. The
// others are checked as strictly as the kept ones but not held.
using ColumnChoice = std::function<bool(const std::string& name)>;

// A name ending in .mat (any case) is read as a MAT-file, any other as CSV.
TraceTable readTraceFile(const std::string& path, const ColumnChoice& keep = {});

}  // namespace swingref::output
