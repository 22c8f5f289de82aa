// MAT-file traces: one real column vector per trace column, of any numeric
// class, beside the provenance variables. The layout is checked first (see
// mat_layout.h), then libmatio reads each variable.
#include <matio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>

#include "output/mat_layout.h"
#include "output/trace_readers.h"

namespace swingref::output {
namespace {

struct MatCloser {
  void operator()(mat_t* mat) const noexcept { Mat_Close(mat); }
};
struct VarFreer {
  void operator()(matvar_t* var) const noexcept { Mat_VarFree(var); }
};

bool isVector(const matvar_t& var) {
  return var.isComplex == 0 && var.rank == 2 && var.dims != nullptr &&
         (var.dims[1] == 1 || var.dims[0] == 1) && var.class_type != MAT_C_CHAR;
}

// Every value a double holds exactly; false at the first 64-bit integer
// beyond 2^53 in magnitude.
template <class T>
bool convert(const void* data, size_t n, std::vector<double>& out) {
  const T* values = static_cast<const T*>(data);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
      constexpr T kExact = T{1} << 53;
      if (values[i] > kExact || (std::is_signed_v<T> && values[i] < -kExact)) return false;
    }
    out[i] = static_cast<double>(values[i]);
  }
  return true;
}

// The column's values as doubles; nullopt for data of no numeric type.
std::optional<bool> convertData(const matvar_t& var, size_t n, std::vector<double>& out) {
  switch (var.data_type) {
    case MAT_T_DOUBLE:
      return convert<double>(var.data, n, out);
    case MAT_T_SINGLE:
      return convert<float>(var.data, n, out);
    case MAT_T_INT8:
      return convert<int8_t>(var.data, n, out);
    case MAT_T_UINT8:
      return convert<uint8_t>(var.data, n, out);
    case MAT_T_INT16:
      return convert<int16_t>(var.data, n, out);
    case MAT_T_UINT16:
      return convert<uint16_t>(var.data, n, out);
    case MAT_T_INT32:
      return convert<int32_t>(var.data, n, out);
    case MAT_T_UINT32:
      return convert<uint32_t>(var.data, n, out);
    case MAT_T_INT64:
      return convert<int64_t>(var.data, n, out);
    case MAT_T_UINT64:
      return convert<uint64_t>(var.data, n, out);
    default:
      return std::nullopt;
  }
}

std::optional<size_t> checkedLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TraceFileError("cannot read " + path + ": " + std::strerror(errno));
  std::optional<size_t> variables;
  const std::string fault = matLayoutFault(in, &variables);
  if (!fault.empty()) throw TraceFileError(path + ": " + fault);
  return variables;
}

}  // namespace

TraceTable readMatTrace(const std::string& path, const ColumnChoice& keep) {
  const std::optional<size_t> variables = checkedLayout(path);
  std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  if (!mat) throw TraceFileError(path + ": cannot be read as a MAT-file");
  TraceTable table;
  std::vector<std::string> names;
  std::optional<size_t> rows;
  size_t read = 0;
  std::vector<double> values;
  while (std::unique_ptr<matvar_t, VarFreer> var{Mat_VarReadNext(mat.get())}) {
    ++read;
    const std::string name = var->name != nullptr ? var->name : "";
    if (name.starts_with(kProvenancePrefix)) continue;
    if (!isVector(*var)) throw TraceFileError(path + ": " + name + " is not a real numeric vector");
    const size_t n = var->dims[0] * var->dims[1];
    if (n > 0 && (var->data == nullptr || var->data_size <= 0 ||
                  var->nbytes / static_cast<size_t>(var->data_size) < n))
      throw TraceFileError(path + ": " + name + " has no data");
    const std::optional<bool> exact = convertData(*var, n, values);
    if (!exact) throw TraceFileError(path + ": " + name + " is not a real numeric vector");
    if (!*exact)
      throw TraceFileError(path + ": " + name + " holds an integer a double cannot hold exactly");
    if (rows && n != *rows) throw TraceFileError(path + ": columns of different lengths");
    rows = n;
    names.push_back(name);
    if (name == sim::kStepColumn) {
      const StepFault fault = stepFault(values);
      if (fault.row != std::string::npos)
        throw TraceFileError(path + ": " + fault.what + " (row " + std::to_string(fault.row + 1) +
                             ")");
    }
    if (!keep || keep(name)) {
      table.names.push_back(name);
      table.columns.push_back(std::move(values));
      values = {};
    }
  }
  if (variables && read != *variables)
    throw TraceFileError(path + ": damaged: only " + std::to_string(read) + " of its " +
                         std::to_string(*variables) + " variables could be read");
  if (names.empty()) throw TraceFileError(path + ": not a trace: no trace columns");
  const std::string fault = namesFault(names);
  if (!fault.empty()) throw TraceFileError(path + ": " + fault);
  return table;
}

}  // namespace swingref::output
