// The trace as a MAT-file of version 5, uncompressed: each column a double
// column vector of the CSV column's name. The file is laid out for the rows
// the run announced before the first of them, its space reserved, and rows
// are gathered a block at a time and written into their columns' places, so
// memory stays bounded whatever the length of the run. The file appears under
// its name only complete and synced; a stream, device or pipe gets the bytes
// of a finished temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/mat_file.h"
#include "output/mat_text_spool.h"
#include "output/output_target.h"
#include "output/replacement_file.h"
#include "output/trace_sink.h"

namespace swingref::output {

class MatTraceSink final : public TraceSink {
 public:
  // Values gathered before they are written: 16 MiB.
  static constexpr size_t kBlockValues = size_t{1} << 21;

  // Opens the target now (so a bad path fails before the run); `rows` is how
  // many rows the run will give. readOnly as for ReplacementFile.
  MatTraceSink(const std::string& path, int64_t rows,
               ReplacementFile::ReadOnly readOnly = ReplacementFile::ReadOnly::refuse);
  bool begin(const std::vector<TraceColumn>& columns) override;
  bool row(int64_t step, double time) noexcept override;
  void complete() override;
  void finish() override;
  std::string error() const override;
  // Variables written after the columns (the provenance); before begin().
  void setExtras(std::vector<MatExtra> extras) { extras_ = std::move(extras); }
  // Character columns after the numbers: at each row(), `width` characters
  // from each source (a row's text, padded with spaces); before begin().
  void setTextColumns(std::vector<MatTextColumn> columns, std::vector<const char*> sources);
  // A character matrix after every other variable, one row per text given,
  // as wide as the longest; before begin().
  void setTrailingText(std::string name) { trailing_.emplace(std::move(name)); }
  bool addTrailingText(std::string_view utf8) { return trailing_->add(utf8); }

 private:
  // A column's value, from where it is read at each row, to its column's
  // first value in the block; the row's value goes inBlock_ places on.
  template <class Value>
  struct Copy {
    double* to;
    const Value* from;
  };
  // The columns of doubles are copied this many at a time.
  static constexpr size_t kCopyGroup = 8;
  void copyOthers() noexcept;
  [[gnu::noinline]] bool refuseRow() noexcept;
  bool writeAt(const char* data, size_t size, uint64_t offset) noexcept;
  bool writeBlock() noexcept;
  void copyThrough();

  std::string name_;
  std::optional<ReplacementFile> file_;  // beside the target, or a scratch file
  std::optional<OutputTarget> through_;  // set when the target is written in place
  const std::vector<TraceColumn>* columns_ = nullptr;
  std::optional<MatFileLayout> layout_;
  size_t rows_;
  size_t written_ = 0;    // rows in the file
  size_t blockRows_ = 0;  // rows a block holds
  size_t inBlock_ = 0;    // rows gathered in the block
  // The rows the block may hold before it is written: none once the rows
  // announced are all there, or once a write has failed.
  size_t blockRoom_ = 0;
  std::unique_ptr<double[]> block_;  // column after column, blockRows_ each
  // The step and time columns read the row's step and time from here, so
  // that every column of doubles is one copy.
  double step_ = 0.0;
  double time_ = 0.0;
  std::vector<Copy<double>> reals_;
  std::vector<Copy<int32_t>> integers_;
  bool othersInRow_ = false;  // integer or text columns
  std::vector<MatTextColumn> texts_;
  std::vector<const char*> textSources_;
  size_t textChars_ = 0;               // the text columns' widths together
  std::unique_ptr<char[]> textBlock_;  // character after character, blockRows_ each
  std::optional<MatTextSpool> trailing_;
  std::string error_;
  std::vector<MatExtra> extras_;
  int failedErrno_ = 0;
  bool overfull_ = false;  // row() beyond the rows announced
  bool completed_ = false;
};

}  // namespace swingref::output
