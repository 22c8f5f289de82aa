#include "sim/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

constexpr size_t kBufferSize = 1 << 16;

std::string reason() { return std::strerror(errno); }

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputTarget::OutputTarget(const std::string& path)
    : name_(path.empty() || path == "-" ? "standard output" : path), buffer_(kBufferSize) {
  if (path.empty() || path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw SimError("cannot open " + path + ": " + reason());
    ownsFd_ = true;
    return;
  }
  // Through a symbolic link the file it names is replaced, not the link.
  std::error_code ignored;
  const auto resolved = std::filesystem::canonical(path, ignored);
  target_ = ignored ? path : resolved.string();
  openReplacement();
}

void OutputTarget::openReplacement() {
  const std::filesystem::path target(target_);
  const auto dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw SimError("cannot create a temporary beside " + target_ + ": " + reason());
  ownsFd_ = true;
  temporary_ = pattern;
  struct stat info {};
  const mode_t mode = stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode();
  if (fchmod(fd_, mode) != 0) {
    const std::string message = "cannot set the mode of " + temporary_ + ": " + reason();
    discard();
    throw SimError(message);
  }
}

OutputTarget::~OutputTarget() { discard(); }

std::string OutputTarget::error() const {
  if (failedErrno_ == 0) return {};
  return "cannot write " + name_ + ": " + std::strerror(failedErrno_);
}

void OutputTarget::discard() noexcept {
  if (ownsFd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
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
  const size_t size = used_;
  used_ = 0;
  return writeAll(buffer_.data(), size);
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

void OutputTarget::commit() {
  if (failedErrno_ != 0 || !flush()) throw SimError(error());
  if (!temporary_.empty() && fsync(fd_) != 0)
    throw SimError("cannot write " + name_ + ": " + reason());
  if (ownsFd_) {
    const int fd = fd_;
    fd_ = -1;
    ownsFd_ = false;
    if (close(fd) != 0) throw SimError("cannot close " + name_ + ": " + reason());
  }
  if (!temporary_.empty()) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
      throw SimError("cannot rename " + temporary_ + " to " + target_ + ": " + reason());
    temporary_.clear();
  }
}

}  // namespace swingref::sim
