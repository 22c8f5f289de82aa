// The layout of a MAT-file of version 5, uncompressed (what MATLAB's and
// Octave's load read): one double column vector per named column, and
// character matrices of fixed width beside them. The row
// count is known before the first row, so every element's size, and where
// each column's values go, is fixed up front and the values can be written in
// place as they come. libmatio writes a version 5 variable only whole, with
// all its values in memory, hence this layout of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swingref::output {

// A variable besides the columns: a character row, or a row of doubles.
struct MatExtra {
  std::string name;
  std::string text;            // when isText; ASCII
  std::vector<double> values;  // otherwise
  bool isText = false;
};

// A character matrix of one row per row, `width` ASCII characters each
// (shorter rows padded with spaces), streamed like the double columns.
struct MatTextColumn {
  std::string name;
  size_t width = 0;
};

// Text as a character array's data: ASCII as its bytes (miUTF8, one a
// character, which every reader takes alike), other text as UTF-16 code units
// (miUINT16, MATLAB's own), the dimensions counting the units either way.
// Ill-formed UTF-8 is taken as U+FFFD.
struct MatChars {
  uint32_t type = 0;        // mat::kMiUtf8 or mat::kMiUInt16
  std::vector<char> bytes;  // in the machine's byte order
  size_t units = 0;         // the characters a reader counts
};
MatChars matChars(std::string_view utf8);
// The UTF-16 form alone, ASCII too.
MatChars matUtf16(std::string_view utf8);

// An array element up to its first value: the matrix tag, its flags, its
// dimensions, its name and the tag of its values, which take valueBytes
// (padded to 8 in the element's size).
std::vector<char> matElementHeader(const std::string& name, uint32_t arrayClass, size_t rows,
                                   size_t columns, uint32_t valueType, uint64_t valueBytes);

// The format's limit for one variable's values: their byte count must fit the
// 31 bits a version 5 reader accepts; for a double column, its rows.
inline constexpr size_t kMatMaxValueBytes = (size_t{1} << 31) - 256;
inline constexpr size_t kMatMaxRows = kMatMaxValueBytes / sizeof(double);

class MatFileLayout {
 public:
  // The names must be valid variable names; rows at most kMatMaxRows. The
  // text columns follow the double columns, and the extras follow both, whole.
  MatFileLayout(std::span<const std::string> names, size_t rows,
                std::span<const MatExtra> extras = {}, std::span<const MatTextColumn> texts = {});

  // Everything but the columns' values: the file's header, each column's
  // element header and each extra, each at its offset.
  struct Piece {
    uint64_t offset;
    std::vector<char> bytes;
  };
  const std::vector<Piece>& pieces() const noexcept { return pieces_; }
  // Where column c's first value goes; its values follow one after another.
  uint64_t valuesAt(size_t c) const noexcept { return valuesAt_[c]; }
  // Where character k of text column t's first row goes; the other rows'
  // follow one after another (the matrix is stored column by column).
  uint64_t textAt(size_t t, size_t k) const noexcept { return textAt_[t] + k * rows_; }
  uint64_t fileSize() const noexcept { return size_; }

 private:
  std::vector<Piece> pieces_;
  std::vector<uint64_t> valuesAt_;
  std::vector<uint64_t> textAt_;
  size_t rows_ = 0;
  uint64_t size_ = 0;
};

}  // namespace swingref::output
