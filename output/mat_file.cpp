#include "output/mat_file.h"

#include <matio.h>

#include <cstring>
#include <memory>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

constexpr const char* kHeader = "MATLAB 5.0 MAT-file, created by swingref";

// The library reports through a log function; its last message becomes part
// of ours instead of going to standard error on its own.
std::string& lastLibraryMessage() {
  static std::string message;
  return message;
}

extern "C" void keepLibraryMessage(int, char* message) {
  lastLibraryMessage() = message != nullptr ? message : "";
}

void captureLibraryMessages() {
  lastLibraryMessage().clear();
  Mat_LogInitFunc("swingref", keepLibraryMessage);
}

[[noreturn]] void fail(const std::string& name, const std::string& what) {
  const std::string& detail = lastLibraryMessage();
  throw SimError("cannot write " + name + ": " + what +
                 (detail.empty() ? "" : " (" + detail + ")"));
}

struct MatCloser {
  void operator()(mat_t* mat) const noexcept { Mat_Close(mat); }
};
struct VarFreer {
  void operator()(matvar_t* var) const noexcept { Mat_VarFree(var); }
};
using MatFile = std::unique_ptr<mat_t, MatCloser>;
using MatVar = std::unique_ptr<matvar_t, VarFreer>;

bool holds(const matvar_t& var, const MatColumn& column, size_t rows) {
  if (var.name == nullptr || column.name != var.name) return false;
  if (var.class_type != MAT_C_DOUBLE || var.isComplex != 0 || var.rank != 2) return false;
  if (var.dims[0] != rows || var.dims[1] != 1) return false;
  return rows == 0 ||
         (var.data != nullptr && std::memcmp(var.data, column.values, rows * sizeof(double)) == 0);
}

MatVar extraVariable(const MatExtra& extra) {
  if (extra.isText) {
    size_t dims[2] = {1, extra.text.size()};
    return MatVar(Mat_VarCreate(extra.name.c_str(), MAT_C_CHAR, MAT_T_UINT8, 2, dims,
                                const_cast<char*>(extra.text.data()), MAT_F_DONT_COPY_DATA));
  }
  size_t dims[2] = {1, extra.values.size()};
  return MatVar(Mat_VarCreate(extra.name.c_str(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                              const_cast<double*>(extra.values.data()), MAT_F_DONT_COPY_DATA));
}

}  // namespace

void writeMatFile(const std::string& path, std::span<const MatColumn> columns, size_t rows,
                  std::span<const MatExtra> extras, bool compress, const std::string& name) {
  captureLibraryMessages();
  MatFile mat(Mat_CreateVer(path.c_str(), kHeader, MAT_FT_MAT5));
  if (!mat) fail(name, "the MAT-file cannot be created");
  const matio_compression compression = compress ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE;
  for (const MatColumn& column : columns) {
    size_t dims[2] = {rows, 1};
    MatVar var(Mat_VarCreate(column.name.c_str(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                             const_cast<double*>(column.values), MAT_F_DONT_COPY_DATA));
    if (!var) fail(name, "column " + column.name + " cannot be made");
    if (Mat_VarWrite(mat.get(), var.get(), compression) != 0)
      fail(name, "column " + column.name + " cannot be written");
  }
  for (const MatExtra& extra : extras) {
    MatVar var = extraVariable(extra);
    if (!var) fail(name, "variable " + extra.name + " cannot be made");
    if (Mat_VarWrite(mat.get(), var.get(), compression) != 0)
      fail(name, "variable " + extra.name + " cannot be written");
  }
  if (Mat_Close(mat.release()) != 0) fail(name, "the MAT-file cannot be closed");
}

void verifyMatFile(const std::string& path, std::span<const MatColumn> columns, size_t rows,
                   std::span<const MatExtra> extras, const std::string& name) {
  captureLibraryMessages();
  MatFile mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  if (!mat) fail(name, "the written MAT-file cannot be read back");
  for (const MatColumn& column : columns) {
    MatVar var(Mat_VarReadNext(mat.get()));
    if (!var || !holds(*var, column, rows))
      fail(name, "column " + column.name + " does not read back as written");
  }
  for (const MatExtra& extra : extras) {
    MatVar var(Mat_VarReadNextInfo(mat.get()));
    if (!var || var->name == nullptr || extra.name != var->name)
      fail(name, "variable " + extra.name + " does not read back as written");
  }
  if (MatVar extra{Mat_VarReadNextInfo(mat.get())}) fail(name, "the MAT-file reads back longer");
}

}  // namespace swingref::sim
