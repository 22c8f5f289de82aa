#include "output/trace_file.h"

#include <matio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "output/mat_layout.h"
#include "output/output_place.h"

namespace swingref::sim {
namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    out.push_back(line.substr(start, comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// from_chars reads the shortest round-trip text back to the very double, and
// nan, inf and -inf as the writer spells them.
bool parseReal(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end;
}

TraceTable readCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TraceFileError("cannot read " + path + ": " + std::strerror(errno));
  if (std::filesystem::is_directory(path))
    throw TraceFileError(path + ": a directory, not a trace");
  std::string line;
  size_t number = 0;
  bool hasHeader = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.starts_with("#")) {
      hasHeader = true;
      break;
    }
  }
  if (!hasHeader || line.empty()) throw TraceFileError(path + ": empty, not a trace");
  TraceTable table;
  for (std::string_view name : fields(line)) table.names.emplace_back(name);
  table.columns.resize(table.names.size());
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string_view> row = fields(line);
    if (row.size() != table.names.size())
      throw TraceFileError(path + ":" + std::to_string(number) + ": " + std::to_string(row.size()) +
                           " values, the header has " + std::to_string(table.names.size()) +
                           " columns");
    for (size_t c = 0; c < row.size(); ++c) {
      double value = 0.0;
      if (!parseReal(row[c], value))
        throw TraceFileError(path + ":" + std::to_string(number) +
                             ": not a number: " + std::string(row[c]));
      table.columns[c].push_back(value);
    }
  }
  if (in.bad()) throw TraceFileError("cannot read " + path);
  return table;
}

struct MatCloser {
  void operator()(mat_t* mat) const noexcept { Mat_Close(mat); }
};
struct VarFreer {
  void operator()(matvar_t* var) const noexcept { Mat_VarFree(var); }
};

bool isColumn(const matvar_t& var) {
  return var.class_type == MAT_C_DOUBLE && var.isComplex == 0 && var.rank == 2 &&
         (var.dims[1] == 1 || var.dims[0] == 1);
}

TraceTable readMat(const std::string& path) {
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TraceFileError("cannot read " + path + ": " + std::strerror(errno));
    const std::string fault = matLayoutFault(in);
    if (!fault.empty()) throw TraceFileError(path + ": " + fault);
  }
  std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  if (!mat) throw TraceFileError(path + ": cannot be read as a MAT-file");
  TraceTable table;
  while (std::unique_ptr<matvar_t, VarFreer> var{Mat_VarReadNext(mat.get())}) {
    const std::string name = var->name != nullptr ? var->name : "";
    if (name.starts_with(kProvenancePrefix)) continue;
    if (!isColumn(*var))
      throw TraceFileError(path + ": " + name + " is not a double column vector");
    const size_t rows = var->dims[0] * var->dims[1];
    const double* values = static_cast<const double*>(var->data);
    if (rows > 0 && values == nullptr) throw TraceFileError(path + ": " + name + " has no data");
    if (!table.columns.empty() && rows != table.rows())
      throw TraceFileError(path + ": columns of different lengths");
    table.names.push_back(name);
    table.columns.emplace_back(values, values + rows);
  }
  if (table.names.empty()) throw TraceFileError(path + ": no trace columns");
  return table;
}

}  // namespace

TraceTable readTraceFile(const std::string& path) {
  return hasMatExtension(path) ? readMat(path) : readCsv(path);
}

}  // namespace swingref::sim
