// A character matrix whose rows come one at a time and whose width is known
// only once the last has come (a sweep's error messages): the rows wait in an
// unnamed temporary file, so that memory stays bounded whatever their number,
// and the matrix is written whole at the end, one row per text, padded with
// spaces. No temporary is made while no row has come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace swingref::output {

class MatTextSpool {
 public:
  // Writes `size` bytes at `offset` of the MAT-file; false when it cannot.
  using WriteAt = std::function<bool(const char* data, size_t size, uint64_t offset)>;

  explicit MatTextSpool(std::string name) : name_(std::move(name)) {}

  // The matrix's next row; false when the temporary cannot take it.
  bool add(std::string_view utf8);
  int64_t rows() const noexcept { return rows_; }

  // The matrix's whole element from `offset` on; false when the temporary
  // cannot be read back, the matrix is too large for the format, or `write`
  // fails (error() is empty then).
  bool write(uint64_t offset, const WriteAt& write);
  std::string error() const;

 private:
  struct Closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };

  std::string name_;
  std::unique_ptr<std::FILE, Closer> file_;
  int64_t rows_ = 0;
  bool ascii_ = true;
  size_t longestAscii_ = 0;
  size_t longestUtf16_ = 0;
  int failedErrno_ = 0;
  bool tooLarge_ = false;
};

}  // namespace swingref::output
