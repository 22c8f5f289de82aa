// Where a run's rows go. A regular file (or a name not yet taken) is written
// to a temporary beside it and renamed over it only once complete, so a failed
// run leaves no file; standard output, devices and pipes are written straight
// through. Every write and the close are checked.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_place.h"
#include "output/replacement_file.h"

namespace swingref::output {

class OutputTarget {
 public:
  using ReadOnly = ReplacementFile::ReadOnly;

  // "" or "-": standard output (see locateOutput). Throws SimError when the
  // target cannot be opened, or is a file this process could not write and
  // readOnly is `refuse`.
  explicit OutputTarget(const std::string& path, ReadOnly readOnly = ReadOnly::refuse)
      : OutputTarget(locateOutput(path), readOnly) {}
  explicit OutputTarget(const OutputPlace& place, ReadOnly readOnly = ReadOnly::refuse);
  ~OutputTarget();  // without commit(): the temporary is removed
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // Buffered; false once any write has failed (error() says why).
  bool write(std::string_view text) noexcept;
  // Room for n bytes (at most kBufferSize) where the next write would go,
  // handing what is buffered to the system first if it is short of room;
  // nullptr once any write has failed. wrote(end) buffers the bytes up to end.
  // The buffer never moves and handing it over leaves its bytes as they were:
  // with 3 n <= kBufferSize, what was written in one room of n is still there,
  // unchanged, while the next room of n is written.
  char* room(size_t n) noexcept {
    if (failedErrno_ != 0 || (n > buffer_.size() - used_ && !flush())) return nullptr;
    return buffer_.data() + used_;
  }
  void wrote(const char* end) noexcept { used_ = static_cast<size_t>(end - buffer_.data()); }
  static constexpr size_t kBufferSize = size_t{1} << 16;
  // Hands what is buffered to the system now; false once any write has failed.
  bool flush() noexcept;
  // Flushes and forces a file's content to the disk, without naming it;
  // throws SimError on failure.
  void complete();
  // Completes (unless done), closes and renames into place; throws SimError
  // on failure.
  void commit();
  std::string error() const;
  // Written in place (a stream, device or pipe) rather than replaced at the end.
  bool inPlace() const noexcept { return !replacement_; }

 private:
  bool writeAll(const char* data, size_t size) noexcept;
  void startWriteback(size_t written) noexcept;
  void release() noexcept;

  std::string name_;
  std::optional<ReplacementFile> replacement_;
  int fd_ = -1;
  bool ownsFd_ = false;  // a device this target opened
  std::vector<char> buffer_;
  size_t used_ = 0;
  int failedErrno_ = 0;  // set by the first failed write
  off_t written_ = 0;    // to the replacement file, and of it handed to the disk
  off_t writtenBack_ = 0;
  bool completed_ = false;
};

}  // namespace swingref::output
