#include "output/mat_trace_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "output/mat_file.h"
#include "sim/interrupt.h"
#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

// A temporary for a target that is not replaced: in the system's temporary directory.
std::string scratchBeside() {
  return (std::filesystem::temp_directory_path() / "swingref-trace.mat").string();
}

}  // namespace

MatTraceSink::MatTraceSink(const std::string& path, int64_t rows)
    : rows_(static_cast<size_t>(rows < 0 ? 0 : rows)) {
  const OutputPlace place = locateOutput(path);
  name_ = place.name;
  if (place.kind == OutputPlace::Kind::file) {
    file_.emplace(place.path);
  } else {
    through_.emplace(place);
    file_.emplace(scratchBeside());
  }
}

bool MatTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  if (rows_ > kMatMaxRows) {
    error_ = "cannot write " + name_ + ": a MAT-file version 5 column holds at most " +
             std::to_string(kMatMaxRows) + " values and this trace has " + std::to_string(rows_) +
             " rows (keep fewer with --every, or write CSV)";
    return false;
  }
  const size_t count = rows_ * columns.size();
  values_.reset(new (std::nothrow) double[count == 0 ? 1 : count]);
  if (!values_) {
    error_ = "cannot write " + name_ + ": no memory for " + std::to_string(count) + " values (" +
             std::to_string(count / (1 << 20) * sizeof(double)) +
             " MiB; keep fewer rows or columns)";
    return false;
  }
  return true;
}

bool MatTraceSink::row(int64_t step, double time) noexcept {
  if (written_ == rows_) {
    overfull_ = true;
    return false;
  }
  double* out = values_.get() + written_;
  for (const TraceColumn& column : *columns_) {
    *out = columnValue(column, step, time);
    out += rows_;
  }
  ++written_;
  return true;
}

std::string MatTraceSink::error() const {
  if (overfull_) return "cannot write " + name_ + ": more rows than the run announced";
  return error_;
}

void MatTraceSink::finish() {
  std::vector<MatColumn> columns;
  for (size_t c = 0; c < columns_->size(); ++c)
    columns.push_back({(*columns_)[c].name, values_.get() + c * rows_});
  // Each column is as long as the rows given, though rows_ apart in memory.
  const size_t rows = written_;
  writeMatFile(file_->path(), columns, rows, extras_, rows > kCompressAboveRows, name_);
  file_->sync(name_);
  verifyMatFile(file_->path(), columns, rows, extras_, name_);
  checkInterrupt();
  if (through_) {
    copyThrough();
  } else {
    file_->commit(name_);
  }
}

void MatTraceSink::copyThrough() {
  const int fd = file_->fd();
  if (lseek(fd, 0, SEEK_SET) != 0)
    throw SimError("cannot read " + file_->path() + ": " + std::strerror(errno));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SimError("cannot read " + file_->path() + ": " + std::strerror(errno));
    if (n == 0) break;
    if (!through_->write({buffer, static_cast<size_t>(n)})) throw SimError(through_->error());
  }
  through_->commit();
}

}  // namespace swingref::sim
