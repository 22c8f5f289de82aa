// A sweep's MAT-file read back as the rows of its CSV, for sweep-merge: its
// provenance from the provenance_* variables, then each row's cells as the
// CSV has them (the numbers are the shortest text of the very doubles, the
// codes their names, the digest and the messages their text), the columns
// read a block at a time so that memory stays bounded whatever the runs. It
// reads the layout swingref sweep writes, uncompressed version 5 in this
// machine's byte order; a file saved again by another program may not be.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sweep/grid.h"
#include "sweep/results_writers.h"

namespace swingref::sweep {

// Whether the file starts as a MAT-file's header does.
bool isMatFile(const std::string& path);

class MatResultsReader {
 public:
  // fail(message) throws the caller's error; it is called for a file that
  // cannot be read or is not a sweep's MAT results.
  MatResultsReader(const std::string& path, std::function<void(const std::string&)> fail);
  ~MatResultsReader();

  const StudyProvenance& provenance() const noexcept { return provenance_; }
  // The study's grid, once it is known from the provenance: fails when the
  // file's variables are not the columns of its study.
  void start(const Grid& grid);
  // The next row's cells; false after the last.
  bool next(std::vector<std::string>& cells);

 private:
  struct Variable {
    uint32_t arrayClass = 0;
    uint64_t rows = 0, columns = 0;
    uint32_t dataType = 0;
    uint64_t dataAt = 0, dataBytes = 0;
  };
  // A block of rows of a matrix: its columns one after another, `rows` each.
  struct Block {
    const Variable* variable = nullptr;
    size_t unit = 0;
    std::vector<char> bytes;
  };

  [[noreturn]] void failWith(const std::string& message) const;
  static bool holds(const Variable& v, uint64_t unit);
  const Variable& variable(const std::string& name) const;
  std::string text(const std::string& name) const;
  std::vector<double> numbers(const std::string& name) const;
  void read(Block& block, uint64_t first, uint64_t rows);
  std::string rowText(const Block& block, uint64_t row, uint64_t rows) const;
  void readAt(void* out, uint64_t size, uint64_t offset) const;

  std::string path_;
  std::function<void(const std::string&)> fail_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::map<std::string, Variable> variables_;
  StudyProvenance provenance_;
  std::vector<GridValue> values_;  // the varied values' kinds
  std::vector<size_t> fields_;     // as resultFields
  std::vector<Block> columns_;     // matColumnNames' order
  Block digest_, errors_;
  bool digested_ = false;
  uint64_t blockFirst_ = 0, inBlock_ = 0;
  uint64_t row_ = 0;
  uint64_t errorBlockRows_ = 0, errorFirst_ = 0, errorsInBlock_ = 0, error_ = 0;
};

}  // namespace swingref::sweep
