#include "output/mat_trace_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "sim/interrupt.h"
#include "sim/sim_error.h"

namespace swingref::output {
namespace {

// A temporary for a target that is not replaced: in the system's temporary directory.
std::string scratchBeside() {
  return (std::filesystem::temp_directory_path() / "swingref-trace.mat").string();
}

}  // namespace

MatTraceSink::MatTraceSink(const std::string& path, int64_t rows,
                           ReplacementFile::ReadOnly readOnly)
    : rows_(static_cast<size_t>(rows < 0 ? 0 : rows)) {
  const OutputPlace place = locateOutput(path);
  name_ = place.name;
  if (place.kind == OutputPlace::Kind::file) {
    file_.emplace(place.path, ReplacementFile::Naming::unnamedWherePossible, readOnly);
  } else {
    through_.emplace(place);
    // Never committed: whatever has the scratch file's name stays as it is.
    file_.emplace(scratchBeside(), ReplacementFile::Naming::unnamedWherePossible,
                  ReplacementFile::ReadOnly::replace);
  }
}

bool MatTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  size_t widest = sizeof(double);
  for (const MatTextColumn& text : texts_) widest = std::max(widest, text.width);
  if (rows_ > kMatMaxValueBytes / widest) {
    error_ = "cannot write " + name_ + ": a MAT-file version 5 column holds at most " +
             std::to_string(kMatMaxValueBytes / widest) + " values and this trace has " +
             std::to_string(rows_) + " rows (keep fewer with --every, or write CSV)";
    return false;
  }
  std::vector<std::string> names;
  for (const TraceColumn& column : columns) names.push_back(column.name);
  layout_.emplace(names, rows_, extras_, texts_);
  // Reserving the whole file now reports a full disk before the run rather
  // than after it; where the file system cannot reserve, the writes still report it.
  int reserved;
  do {
    reserved = fallocate(file_->fd(), 0, 0, static_cast<off_t>(layout_->fileSize()));
  } while (reserved != 0 && errno == EINTR);
  if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    failedErrno_ = errno;
    return false;
  }
  for (const MatFileLayout::Piece& piece : layout_->pieces())
    if (!writeAt(piece.bytes.data(), piece.bytes.size(), piece.offset)) return false;
  // A row's characters take an eighth of a value's room each.
  const size_t rowValues = columns.size() + (textChars_ + 7) / 8;
  blockRows_ = std::clamp<size_t>(kBlockValues / std::max<size_t>(rowValues, 1), 1,
                                  std::max<size_t>(rows_, 1));
  block_ = std::make_unique<double[]>(blockRows_ * columns.size());
  textBlock_ = std::make_unique<char[]>(blockRows_ * textChars_);
  reals_.clear();
  integers_.clear();
  double* to = block_.get();
  for (const TraceColumn& column : columns) {
    bindColumn(column, &step_, &time_, [&]<class Value>(const Value* from) {
      if constexpr (std::is_same_v<Value, double>)
        reals_.push_back({to, from});
      else
        integers_.push_back({to, from});
    });
    to += blockRows_;
  }
  // Repeating the last copy stores the same value in the same place again,
  // and lets each row copy whole groups with no count left over to test.
  while (!reals_.empty() && reals_.size() % kCopyGroup != 0) reals_.push_back(reals_.back());
  othersInRow_ = !integers_.empty() || textChars_ != 0;
  blockRoom_ = std::min(blockRows_, rows_);
  return true;
}

void MatTraceSink::setTextColumns(std::vector<MatTextColumn> columns,
                                  std::vector<const char*> sources) {
  texts_ = std::move(columns);
  textSources_ = std::move(sources);
  textChars_ = 0;
  for (const MatTextColumn& text : texts_) textChars_ += text.width;
}

// Each column's value as columnValue() reads it, the integers made doubles.
bool MatTraceSink::row(int64_t step, double time) noexcept {
  if (inBlock_ >= blockRoom_) return refuseRow();
  step_ = static_cast<double>(step);
  time_ = time;
  const Copy<double>* const end = reals_.data() + reals_.size();
  for (const Copy<double>* group = reals_.data(); group != end; group += kCopyGroup)
    for (size_t k = 0; k < kCopyGroup; ++k) group[k].to[inBlock_] = *group[k].from;
  if (othersInRow_) copyOthers();
  return ++inBlock_ < blockRows_ || writeBlock();
}

void MatTraceSink::copyOthers() noexcept {
#pragma GCC unroll 8
  for (const Copy<int32_t>& copy : integers_) copy.to[inBlock_] = static_cast<double>(*copy.from);
  char* text = textBlock_.get() + inBlock_;
  for (size_t t = 0; t < texts_.size(); ++t)
    for (size_t k = 0; k < texts_[t].width; ++k, text += blockRows_) *text = textSources_[t][k];
}

// A row beyond the rows announced, or after a block could not be written.
bool MatTraceSink::refuseRow() noexcept {
  if (failedErrno_ == 0) overfull_ = true;
  return false;
}

bool MatTraceSink::writeBlock() noexcept {
  blockRoom_ = 0;
  for (size_t c = 0; c < columns_->size(); ++c) {
    const char* values = reinterpret_cast<const char*>(block_.get() + c * blockRows_);
    if (!writeAt(values, inBlock_ * sizeof(double),
                 layout_->valuesAt(c) + written_ * sizeof(double)))
      return false;
  }
  const char* text = textBlock_.get();
  for (size_t t = 0; t < texts_.size(); ++t)
    for (size_t k = 0; k < texts_[t].width; ++k, text += blockRows_)
      if (!writeAt(text, inBlock_, layout_->textAt(t, k) + written_)) return false;
  written_ += inBlock_;
  inBlock_ = 0;
  blockRoom_ = std::min(blockRows_, rows_ - written_);
  return true;
}

bool MatTraceSink::writeAt(const char* data, size_t size, uint64_t offset) noexcept {
  if (failedErrno_ != 0) return false;
  while (size > 0) {
    const ssize_t n = pwrite(file_->fd(), data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failedErrno_ = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

std::string MatTraceSink::error() const {
  if (trailing_ && !trailing_->error().empty())
    return "cannot write " + name_ + ": " + trailing_->error();
  if (overfull_) return "cannot write " + name_ + ": more rows than the run announced";
  if (failedErrno_ != 0) return "cannot write " + name_ + ": " + std::strerror(failedErrno_);
  return error_;
}

void MatTraceSink::complete() {
  if (completed_) return;
  if (!writeBlock()) throw sim::SimError(error());
  // The columns' sizes were fixed by the rows announced; a short run would
  // leave a file whose columns end in values never given.
  if (written_ != rows_)
    throw sim::SimError("cannot write " + name_ + ": the run gave " + std::to_string(written_) +
                        " of the " + std::to_string(rows_) + " rows it announced");
  if (trailing_ && !trailing_->write(layout_->fileSize(),
                                     [this](const char* data, size_t size, uint64_t offset) {
                                       return writeAt(data, size, offset);
                                     }))
    throw sim::SimError(error());
  file_->sync(name_);
  sim::checkInterrupt();
  // A stream cannot wait for the other outputs: it has the bytes now.
  if (through_) copyThrough();
  completed_ = true;
}

void MatTraceSink::finish() {
  complete();
  if (!through_) file_->commit(name_);
}

void MatTraceSink::copyThrough() {
  const int fd = file_->fd();
  if (lseek(fd, 0, SEEK_SET) != 0)
    throw sim::SimError("cannot read " + file_->path() + ": " + std::strerror(errno));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sim::SimError("cannot read " + file_->path() + ": " + std::strerror(errno));
    if (n == 0) break;
    if (!through_->write({buffer, static_cast<size_t>(n)})) throw sim::SimError(through_->error());
  }
  through_->commit();
}

}  // namespace swingref::output
