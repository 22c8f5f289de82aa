// MAT-files of version 5 (what MATLAB's and Octave's load read), one double
// column vector per named column, written with libmatio. The library leaves
// some of its own writes unchecked, so a file is read back in full before it
// counts as written.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace swingref::sim {

struct MatColumn {
  std::string name;  // a valid variable name
  const double* values;
};

// A variable besides the columns: a character row, or a row of doubles.
struct MatExtra {
  std::string name;
  std::string text;            // when isText
  std::vector<double> values;  // otherwise
  bool isText = false;
};

// The format's limit for a double column: its byte count must fit the 31 bits
// a version 5 reader accepts for one variable.
inline constexpr size_t kMatMaxRows = ((size_t{1} << 31) - 256) / sizeof(double);

// Writes the columns, `rows` values each, to the file at path (created or
// truncated). Throws SimError naming `name` when the library reports a failure.
// The extras follow the columns.
void writeMatFile(const std::string& path, std::span<const MatColumn> columns, size_t rows,
                  std::span<const MatExtra> extras, bool compress, const std::string& name);

// Throws SimError naming `name` unless the file holds exactly these columns,
// in this order, with these values bit for bit, then the extras, by name.
void verifyMatFile(const std::string& path, std::span<const MatColumn> columns, size_t rows,
                   std::span<const MatExtra> extras, const std::string& name);

}  // namespace swingref::sim
