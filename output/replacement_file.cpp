#include "output/replacement_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

std::string reason(int error = errno) { return std::strerror(error); }

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What a file system or kernel without O_TMPFILE answers (older kernels see
// only the O_DIRECTORY within it).
bool refusesUnnamed(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Six letters or digits, unpredictable, so that a name another user has
// placed in the directory is met only by chance (and then another is drawn).
std::string randomSuffix(int attempt) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) * 2654435761u ^
           static_cast<uint64_t>(getpid()) << 32 ^ static_cast<uint64_t>(attempt);
  }
  std::string suffix;
  for (int i = 0; i < 6; ++i, bits /= sizeof kLetters - 1)
    suffix += kLetters[bits % (sizeof kLetters - 1)];
  return suffix;
}

constexpr int kNameAttempts = 100;

}  // namespace

ReplacementFile::ReplacementFile(std::string target, Naming naming) : target_(std::move(target)) {
  const std::filesystem::path file(target_);
  leaf_ = file.filename().string();
  const std::string dir = file.has_parent_path() ? file.parent_path().string() : ".";
  dirFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0)
    throw SimError("cannot write " + target_ + ": cannot open " + dir + ": " + reason());
  if (naming == Naming::named || !openUnnamed(dir)) openNamed(dir);
  struct stat info {};
  const mode_t mode = stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode();
  if (fchmod(fd_, mode) != 0) {
    const std::string message = "cannot set the mode of the new " + target_ + ": " + reason();
    discard();
    throw SimError(message);
  }
}

// False where the file system refuses unnamed files, or where their
// /proc/self/fd entry (by which they are linked and reopened) is missing.
bool ReplacementFile::openUnnamed(const std::string& dir) {
  fd_ = openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    const int error = errno;
    if (refusesUnnamed(error)) return false;
    discard();
    throw SimError("cannot write " + target_ + ": no new file can be made in " + dir + ": " +
                   reason(error));
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  if (access(path_.c_str(), F_OK) == 0) return true;
  close(fd_);
  fd_ = -1;
  path_.clear();
  return false;
}

void ReplacementFile::openNamed(const std::string& dir) {
  std::string pattern = (std::filesystem::path(dir) / ("." + leaf_ + ".XXXXXX")).string();
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    discard();
    throw SimError("cannot write " + target_ + ": no temporary file can be made in " + dir + ": " +
                   reason(error));
  }
  path_ = pattern;
  temporary_ = std::filesystem::path(pattern).filename().string();
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlinkat(dirFd_, temporary_.c_str(), 0);
  temporary_.clear();
  if (dirFd_ >= 0) close(dirFd_);
  dirFd_ = -1;
}

void ReplacementFile::sync(const std::string& name) {
  if (fsync(fd_) != 0) throw SimError("cannot write " + name + ": " + reason());
}

void ReplacementFile::commit(const std::string& name) {
  try {
    sync(name);
    if (temporary_.empty()) {
      linkInPlace(name);
    } else if (renameat(dirFd_, temporary_.c_str(), dirFd_, leaf_.c_str()) != 0) {
      throw SimError("cannot rename " + path_ + " to " + target_ + ": " + reason());
    }
    temporary_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw SimError("cannot close " + name + ": " + reason());
    syncDirectory(name);
  } catch (...) {
    discard();
    throw;
  }
  discard();
}

// A link cannot replace a name, so a file already there is replaced by
// renaming a fresh hidden link over it; only between those two calls is a
// second name for the new file visible.
void ReplacementFile::linkInPlace(const std::string& name) {
  if (linkat(AT_FDCWD, path_.c_str(), dirFd_, leaf_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) throw SimError("cannot write " + name + ": cannot link it: " + reason());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string hidden = "." + leaf_ + "." + randomSuffix(attempt);
    if (linkat(AT_FDCWD, path_.c_str(), dirFd_, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      throw SimError("cannot write " + name + ": cannot link it: " + reason());
    }
    if (renameat(dirFd_, hidden.c_str(), dirFd_, leaf_.c_str()) == 0) return;
    const int error = errno;
    unlinkat(dirFd_, hidden.c_str(), 0);
    throw SimError("cannot write " + name + ": cannot replace it: " + reason(error));
  }
  throw SimError("cannot write " + name + ": no free hidden name for it in its directory");
}

void ReplacementFile::syncDirectory(const std::string& name) {
  if (fsync(dirFd_) != 0)
    throw SimError("cannot write " + name + ": its directory cannot be synced: " + reason());
}

}  // namespace swingref::sim
