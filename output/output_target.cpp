#include "output/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/sim_error.h"

namespace swingref::output {

OutputTarget::OutputTarget(const OutputPlace& place, ReadOnly readOnly)
    : name_(place.name), buffer_(kBufferSize) {
  switch (place.kind) {
    case OutputPlace::Kind::stream:
      fd_ = place.fd;
      break;
    case OutputPlace::Kind::device:
      fd_ = open(place.path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw sim::SimError("cannot open " + place.name + ": " + std::strerror(errno));
      ownsFd_ = true;
      break;
    case OutputPlace::Kind::file:
      replacement_.emplace(place.path, ReplacementFile::Naming::unnamedWherePossible, readOnly);
      fd_ = replacement_->fd();
      break;
  }
}

OutputTarget::~OutputTarget() { release(); }

void OutputTarget::release() noexcept {
  if (ownsFd_ && fd_ >= 0) close(fd_);
  ownsFd_ = false;
  fd_ = -1;
  replacement_.reset();
}

std::string OutputTarget::error() const {
  if (failedErrno_ == 0) return {};
  return "cannot write " + name_ + ": " + std::strerror(failedErrno_);
}

bool OutputTarget::write(std::string_view text) noexcept {
  if (failedErrno_ != 0) return false;
  if (text.size() > buffer_.size() - used_ && !flush()) return false;
  if (text.size() > buffer_.size()) return writeAll(text.data(), text.size());
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
  return true;
}

bool OutputTarget::flush() noexcept {
  if (failedErrno_ != 0) return false;
  const size_t size = used_;
  used_ = 0;
  if (!writeAll(buffer_.data(), size)) return false;
  if (replacement_) startWriteback(size);
  return true;
}

// The file is synced before it is named; the disk writes what is already
// handed over while the rest is still being made, so that the sync at the end
// waits for the last part only. Only a start: whether it fails or not, the
// sync is what says whether the file is on the disk.
void OutputTarget::startWriteback(size_t written) noexcept {
  constexpr off_t kWritebackBytes = off_t{8} << 20;
  written_ += static_cast<off_t>(written);
  if (written_ - writtenBack_ < kWritebackBytes) return;
  sync_file_range(fd_, writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
  writtenBack_ = written_;
}

bool OutputTarget::writeAll(const char* data, size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failedErrno_ = written < 0 ? errno : EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void OutputTarget::complete() {
  if (completed_) return;
  if (!flush()) throw sim::SimError(error());
  if (replacement_) replacement_->sync(name_);
  completed_ = true;
}

void OutputTarget::commit() {
  complete();
  if (replacement_) {
    replacement_->commit(name_);
    replacement_.reset();
    fd_ = -1;
    return;
  }
  if (ownsFd_) {
    const int fd = fd_;
    fd_ = -1;
    ownsFd_ = false;
    if (close(fd) != 0) throw sim::SimError("cannot close " + name_ + ": " + std::strerror(errno));
  }
}

}  // namespace swingref::output
