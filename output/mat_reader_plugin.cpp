// The MAT-file reader plugin (see mat_variables.h): libmatio's reading of
// each variable, and its data converted to doubles.
#include <matio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include "output/mat_variables.h"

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

MatVariable::Fault readValues(const matvar_t& var, std::vector<double>& values) {
  using Fault = MatVariable::Fault;
  if (!isVector(var)) return Fault::notRealVector;
  const size_t n = var.dims[0] * var.dims[1];
  if (n > 0 && (var.data == nullptr || var.data_size <= 0 ||
                var.nbytes / static_cast<size_t>(var.data_size) < n))
    return Fault::noData;
  const std::optional<bool> exact = convertData(var, n, values);
  if (!exact) return Fault::notRealVector;
  return *exact ? Fault::none : Fault::inexactInteger;
}

}  // namespace
}  // namespace swingref::output

extern "C" [[gnu::visibility("default")]] bool swingrefReadMatVariables(
    const char* path, const std::function<bool(swingref::output::MatVariable&)>& each) {
  using namespace swingref::output;
  static_assert(std::is_same_v<decltype(swingrefReadMatVariables), ReadMatVariables>);
  std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(path, MAT_ACC_RDONLY));
  if (!mat) return false;
  MatVariable variable;
  while (std::unique_ptr<matvar_t, VarFreer> var{Mat_VarReadNext(mat.get())}) {
    variable.name = var->name != nullptr ? var->name : "";
    variable.values.clear();
    // The provenance variables are text: not real vectors here, and skipped by name by the caller.
    variable.fault = readValues(*var, variable.values);
    if (!each(variable)) break;
  }
  return true;
}
