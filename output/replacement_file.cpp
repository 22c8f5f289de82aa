#include "output/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

std::string reason() { return std::strerror(errno); }

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {
  const std::filesystem::path file(target_);
  const auto dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::string pattern = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0)
    throw SimError("cannot write " + target_ + ": no temporary file can be made in " +
                   dir.string() + ": " + reason());
  temporary_ = pattern;
  struct stat info {};
  const mode_t mode = stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode();
  if (fchmod(fd_, mode) != 0) {
    const std::string message = "cannot set the mode of " + temporary_ + ": " + reason();
    discard();
    throw SimError(message);
  }
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

void ReplacementFile::sync(const std::string& name) {
  if (fsync(fd_) != 0) throw SimError("cannot write " + name + ": " + reason());
}

void ReplacementFile::commit(const std::string& name) {
  sync(name);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw SimError("cannot close " + name + ": " + reason());
  if (rename(temporary_.c_str(), target_.c_str()) != 0)
    throw SimError("cannot rename " + temporary_ + " to " + target_ + ": " + reason());
  temporary_.clear();
}

}  // namespace swingref::sim
