// Where a run's rows go. A regular file (or a name not yet taken) is written
// to a temporary beside it and renamed over it only once complete, so a failed
// run leaves no file; standard output, devices and pipes are written straight
// through. Every write and the close are checked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace swingref::sim {

class OutputTarget {
 public:
  // "" or "-": standard output. Throws SimError when the target cannot be opened.
  explicit OutputTarget(const std::string& path);
  ~OutputTarget();  // without commit(): the temporary is removed
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // Buffered; false once any write has failed (error() says why).
  bool write(std::string_view text) noexcept;
  // Flushes, closes and renames into place; throws SimError on failure.
  void commit();
  std::string error() const;
  const std::string& name() const noexcept { return name_; }

 private:
  bool flush() noexcept;
  bool writeAll(const char* data, size_t size) noexcept;
  void openReplacement();
  void discard() noexcept;

  std::string name_;
  std::string target_;     // the path renamed onto; empty when written straight through
  std::string temporary_;  // the temporary beside target_
  int fd_ = -1;
  bool ownsFd_ = false;
  std::vector<char> buffer_;
  size_t used_ = 0;
  int failedErrno_ = 0;  // set by the first failed write
};

}  // namespace swingref::sim
