#include "output/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::output {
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

// Who made a hidden temporary, written into its name, so that a later run can
// tell one whose process is gone: the boot, the process's pid namespace, its
// pid and its start time (a pid is reused, a pid and start time within one
// boot are not).
struct Maker {
  std::string boot;  // the kernel's boot id, hex digits only
  uint64_t pidNamespace = 0;
  uint64_t pid = 0;
  uint64_t start = 0;  // clock ticks after the boot; 0: not known
  bool operator==(const Maker&) const = default;
};

constexpr std::string_view kMark = ".swingref-";

std::string bootId() {
  std::string id;
  std::ifstream("/proc/sys/kernel/random/boot_id") >> id;
  std::erase(id, '-');
  return id.empty() ? std::string("0") : id.substr(0, 32);
}

uint64_t pidNamespace() {
  struct stat info {};
  return stat("/proc/self/ns/pid", &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

// Field 22 of /proc/PID/stat, after the command name in parentheses (which
// may itself hold spaces and parentheses).
uint64_t startTimeOf(uint64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest = std::string_view(text).substr(close + 1);
  for (int field = 2; field < 22; ++field) {
    const size_t space = rest.find(' ', 1);
    if (space == std::string_view::npos) return 0;
    rest.remove_prefix(space);
  }
  uint64_t start = 0;
  const std::string_view digits = rest.substr(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), start);
  return start;
}

// The boot and namespace once; the pid each time, as a forked child has its own.
Maker thisProcess() {
  static const std::string boot = bootId();
  static const uint64_t space = pidNamespace();
  const auto pid = static_cast<uint64_t>(getpid());
  return {boot, space, pid, startTimeOf(pid)};
}

// .LEAF.swingref-BOOT-NAMESPACE-PID-START-RANDOM, the leaf cut short where
// the whole would pass the longest name a directory takes.
std::string temporaryName(const std::string& leaf, int attempt) {
  const Maker m = thisProcess();
  const std::string mark = std::string(kMark) + m.boot + "-" + std::to_string(m.pidNamespace) +
                           "-" + std::to_string(m.pid) + "-" + std::to_string(m.start) + "-" +
                           randomSuffix(attempt);
  const size_t room = NAME_MAX - 1 - mark.size();
  return "." + leaf.substr(0, room) + mark;
}

bool parseNumber(std::string_view text, uint64_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The maker of a name temporaryName() gave, or nothing for any other name.
std::optional<Maker> makerOf(std::string_view name) {
  const size_t at = name.rfind(kMark);
  if (name.empty() || name[0] != '.' || at == std::string_view::npos || at == 0) return {};
  std::string_view rest = name.substr(at + kMark.size());
  std::string_view parts[5];
  for (int i = 0; i < 5; ++i) {
    const size_t dash = i < 4 ? rest.find('-') : rest.size();
    if (dash == std::string_view::npos) return {};
    parts[i] = rest.substr(0, dash);
    rest.remove_prefix(std::min(rest.size(), dash + 1));
  }
  Maker maker{std::string(parts[0])};
  if (parts[0].empty() ||
      parts[0].find_first_not_of("0123456789abcdef") != std::string_view::npos ||
      !parseNumber(parts[1], maker.pidNamespace) || !parseNumber(parts[2], maker.pid) ||
      !parseNumber(parts[3], maker.start) || parts[4].size() != 6)
    return {};
  return maker;
}

// Gone for sure: made before this boot, or in this pid namespace by a pid
// that is no longer there or now belongs to a process started at another
// time. A process in another namespace cannot be looked up: its files stay.
bool goneFor(const Maker& maker) {
  const Maker self = thisProcess();
  if (maker.boot != self.boot) return self.boot != "0" && maker.boot != "0";
  if (maker.pidNamespace != self.pidNamespace || maker.pid == 0 || maker.pid > INT_MAX)
    return false;
  if (kill(static_cast<pid_t>(maker.pid), 0) != 0 && errno == ESRCH) return true;
  const uint64_t start = startTimeOf(maker.pid);
  return maker.start != 0 && start != 0 && start != maker.start;
}

// Removes the hidden temporaries of runs that were killed before they could
// (regular files of this user, named by temporaryName, whose maker is gone),
// once per directory and process: a sweep writes thousands of files into one.
void removeStaleTemporaries(int dirFd) {
  struct stat dirInfo {};
  if (fstat(dirFd, &dirInfo) != 0) return;
  static std::mutex lock;
  static std::set<std::pair<dev_t, ino_t>> cleaned;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (!cleaned.emplace(dirInfo.st_dev, dirInfo.st_ino).second) return;
  }
  const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::optional<Maker> maker = makerOf(entry->d_name);
    if (maker && goneFor(*maker)) stale.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : stale) {
    struct stat info {};
    if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid())
      unlinkat(dirFd, name.c_str(), 0);
  }
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, Naming naming, ReadOnly readOnly)
    : target_(std::move(target)) {
  const std::filesystem::path file(target_);
  leaf_ = file.filename().string();
  const std::string dir = file.has_parent_path() ? file.parent_path().string() : ".";
  struct stat info {};
  const bool exists = stat(target_.c_str(), &info) == 0;
  // As the shell's > and cp do, by the rights of this process.
  if (exists && readOnly == ReadOnly::refuse &&
      faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
    throw sim::SimError("cannot write " + sim::shownName(target_) + ": " + reason() +
                        " (it is not writable for this user; make it writable or remove it first)");
  dirFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0)
    throw sim::SimError("cannot write " + sim::shownName(target_) + ": cannot open " +
                        sim::shownName(dir) + ": " + reason());
  removeStaleTemporaries(dirFd_);
  if (naming == Naming::named || !openUnnamed(dir)) openNamed(dir);
  const mode_t mode = exists ? (info.st_mode & 07777) : newFileMode();
  if (fchmod(fd_, mode) != 0) {
    const std::string message =
        "cannot set the mode of the new " + sim::shownName(target_) + ": " + reason();
    discard();
    throw sim::SimError(message);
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
    throw sim::SimError("cannot write " + sim::shownName(target_) +
                        ": no new file can be made in " + sim::shownName(dir) + ": " +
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
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = temporaryName(leaf_, attempt);
    fd_ = openat(dirFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temporary_ = name;
      path_ = (std::filesystem::path(dir) / name).string();
      return;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  discard();
  throw sim::SimError("cannot write " + sim::shownName(target_) +
                      ": no temporary file can be made in " + sim::shownName(dir) + ": " +
                      reason(error));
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
  if (fsync(fd_) != 0) throw sim::SimError("cannot write " + name + ": " + reason());
}

void ReplacementFile::commit(const std::string& name) {
  try {
    sync(name);
    if (temporary_.empty()) {
      linkInPlace(name);
    } else if (renameat(dirFd_, temporary_.c_str(), dirFd_, leaf_.c_str()) != 0) {
      throw sim::SimError("cannot rename " + sim::shownName(path_) + " to " +
                          sim::shownName(target_) + ": " + reason());
    }
    temporary_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw sim::SimError("cannot close " + name + ": " + reason());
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
  if (errno != EEXIST)
    throw sim::SimError("cannot write " + name + ": cannot link it: " + reason());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string hidden = temporaryName(leaf_, attempt);
    if (linkat(AT_FDCWD, path_.c_str(), dirFd_, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      throw sim::SimError("cannot write " + name + ": cannot link it: " + reason());
    }
    if (renameat(dirFd_, hidden.c_str(), dirFd_, leaf_.c_str()) == 0) return;
    const int error = errno;
    unlinkat(dirFd_, hidden.c_str(), 0);
    throw sim::SimError("cannot write " + name + ": cannot replace it: " + reason(error));
  }
  throw sim::SimError("cannot write " + name + ": no free hidden name for it in its directory");
}

void ReplacementFile::syncDirectory(const std::string& name) {
  if (fsync(dirFd_) != 0)
    throw sim::SimError("cannot write " + name + ": its directory cannot be synced: " + reason());
}

}  // namespace swingref::output
