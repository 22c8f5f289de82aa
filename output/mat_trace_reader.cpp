// MAT-file traces: one real column vector per trace column, of any numeric
// class, beside the provenance variables. The layout is checked first (see
// mat_layout.h), then the MAT-file reader plugin reads each variable through
// libmatio (mat_variables.h).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "output/mat_layout.h"
#include "output/mat_variables.h"
#include "output/plugin.h"
#include "output/trace_readers.h"

namespace swingref::output {
namespace {

std::optional<size_t> checkedLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TraceFileError("cannot read " + path + ": " + std::strerror(errno));
  std::optional<size_t> variables;
  const std::string fault = matLayoutFault(in, &variables);
  if (!fault.empty()) throw TraceFileError(path + ": " + fault);
  return variables;
}

// Loaded at the first MAT-file read and kept; a failed load is tried again
// at the next read.
ReadMatVariables& matReader(const std::string& path) {
  try {
    static auto* const reader =
        reinterpret_cast<ReadMatVariables*>(pluginEntry(kMatReaderPlugin, kReadMatVariablesSymbol));
    return *reader;
  } catch (const std::runtime_error& e) {
    throw TraceFileError(path + ": cannot be read without the MAT-file reader: " + e.what());
  }
}

void checkVariable(const std::string& path, const MatVariable& var) {
  switch (var.fault) {
    case MatVariable::Fault::none:
      return;
    case MatVariable::Fault::notRealVector:
      throw TraceFileError(path + ": " + var.name + " is not a real numeric vector");
    case MatVariable::Fault::noData:
      throw TraceFileError(path + ": " + var.name + " has no data");
    case MatVariable::Fault::inexactInteger:
      throw TraceFileError(path + ": " + var.name +
                           " holds an integer a double cannot hold exactly");
  }
}

}  // namespace

TraceTable readMatTrace(const std::string& path, const ColumnChoice& keep) {
  const std::optional<size_t> variables = checkedLayout(path);
  ReadMatVariables& read = matReader(path);
  TraceTable table;
  std::vector<std::string> names;
  std::optional<size_t> rows;
  size_t count = 0;
  const bool opened = read(path.c_str(), [&](MatVariable& var) {
    ++count;
    if (var.name.starts_with(kProvenancePrefix)) return true;
    checkVariable(path, var);
    const size_t n = var.values.size();
    if (rows && n != *rows) throw TraceFileError(path + ": columns of different lengths");
    rows = n;
    names.push_back(var.name);
    if (var.name == sim::kStepColumn) {
      const StepFault fault = stepFault(var.values);
      if (fault.row != std::string::npos)
        throw TraceFileError(path + ": " + fault.what + " (row " + std::to_string(fault.row + 1) +
                             ")");
    }
    if (!keep || keep(var.name)) {
      table.names.push_back(var.name);
      table.columns.push_back(std::move(var.values));
    }
    return true;
  });
  if (!opened) throw TraceFileError(path + ": cannot be read as a MAT-file");
  if (variables && count != *variables)
    throw TraceFileError(path + ": damaged: only " + std::to_string(count) + " of its " +
                         std::to_string(*variables) + " variables could be read");
  if (names.empty()) throw TraceFileError(path + ": not a trace: no trace columns");
  const std::string fault = namesFault(names);
  if (!fault.empty()) throw TraceFileError(path + ": " + fault);
  return table;
}

}  // namespace swingref::output
