// The layout of a MAT-file of version 5, uncompressed (what MATLAB's and
// Octave's load read): one double column vector per named column. The row
// count is known before the first row, so every element's size, and where
// each column's values go, is fixed up front and the values can be written in
// place as they come. libmatio writes a version 5 variable only whole, with
// all its values in memory, hence this layout of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swingref::output {

// A variable besides the columns: a character row, or a row of doubles.
struct MatExtra {
  std::string name;
  std::string text;            // when isText; ASCII
  std::vector<double> values;  // otherwise
  bool isText = false;
};

// The format's limit for a double column: its byte count must fit the 31 bits
// a version 5 reader accepts for one variable.
inline constexpr size_t kMatMaxRows = ((size_t{1} << 31) - 256) / sizeof(double);

class MatFileLayout {
 public:
  // The names must be valid variable names; rows at most kMatMaxRows. The
  // extras follow the columns, whole.
  MatFileLayout(std::span<const std::string> names, size_t rows,
                std::span<const MatExtra> extras = {});

  // Everything but the columns' values: the file's header, each column's
  // element header and each extra, each at its offset.
  struct Piece {
    uint64_t offset;
    std::vector<char> bytes;
  };
  const std::vector<Piece>& pieces() const noexcept { return pieces_; }
  // Where column c's first value goes; its values follow one after another.
  uint64_t valuesAt(size_t c) const noexcept { return valuesAt_[c]; }
  uint64_t fileSize() const noexcept { return size_; }

 private:
  std::vector<Piece> pieces_;
  std::vector<uint64_t> valuesAt_;
  uint64_t size_ = 0;
};

}  // namespace swingref::output
