// A new file made beside the one it is to replace, renamed over it only when
// committed; until then the old file, if any, stays as it was, and a
// replacement never committed is removed.
#pragma once

#include <string>

namespace swingref::sim {

class ReplacementFile {
 public:
  // An empty temporary in target's directory, with the mode target has (or a
  // new file would get). Throws SimError when it cannot be made.
  explicit ReplacementFile(std::string target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  int fd() const noexcept { return fd_; }
  const std::string& path() const noexcept { return temporary_; }
  const std::string& target() const noexcept { return target_; }

  // Forces the content to the disk, so that a write the system deferred and
  // then failed is seen; throws SimError naming `name`.
  void sync(const std::string& name);
  // Syncs, closes and renames onto the target; throws SimError naming `name`.
  void commit(const std::string& name);

 private:
  void discard() noexcept;

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace swingref::sim
