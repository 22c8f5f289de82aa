// The trace as a MAT-file: each column a double column vector of the CSV
// column's name. Rows are kept in memory, 8 bytes a value, and the file is
// written at the end, compressed when large; it appears under its name only
// complete and read back. A stream, device or pipe gets the bytes of a
// finished temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/mat_file.h"
#include "output/output_target.h"
#include "output/replacement_file.h"
#include "output/trace_sink.h"

namespace swingref::sim {

class MatTraceSink final : public TraceSink {
 public:
  // Compressed beyond this many rows.
  static constexpr size_t kCompressAboveRows = 100000;

  // Opens the target now (so a bad path fails before the run); `rows` is how
  // many rows the run will give.
  MatTraceSink(const std::string& path, int64_t rows);
  bool begin(const std::vector<TraceColumn>& columns) override;
  bool row(int64_t step, double time) noexcept override;
  void finish() override;
  std::string error() const override;
  // Variables written after the columns (the provenance).
  void setExtras(std::vector<MatExtra> extras) { extras_ = std::move(extras); }

 private:
  void copyThrough();

  std::string name_;
  std::optional<ReplacementFile> file_;  // beside the target, or a scratch file
  std::optional<OutputTarget> through_;  // set when the target is written in place
  const std::vector<TraceColumn>* columns_ = nullptr;
  size_t rows_;
  size_t written_ = 0;
  std::unique_ptr<double[]> values_;  // column after column, rows_ each
  std::string error_;
  std::vector<MatExtra> extras_;
  bool overfull_ = false;  // row() beyond the rows announced
};

}  // namespace swingref::sim
