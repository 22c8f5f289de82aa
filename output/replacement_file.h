// A new file made in the directory of the one it is to replace, put in its
// place only when committed; until then the old file, if any, stays as it was,
// and a replacement never committed leaves nothing behind.
//
// The new file is made unnamed (O_TMPFILE) wherever the file system allows,
// so that not even a kill or a power cut can leave a temporary in the
// directory; elsewhere it is a hidden named temporary, removed unless
// committed. Committing forces the content to the disk before the file gets
// its name and the directory after, so that after a crash the name holds
// either the old content or the whole new one.
//
// A hidden name (the named temporary, or the second name an unnamed file
// has for a moment while it replaces a file) says which process made it:
// .LEAF.swingref-BOOT-NAMESPACE-PID-START-RANDOM. A run killed while one
// exists leaves it; the next replacement in that directory removes every
// such file of this user whose process is gone, and nothing else.
//
// A file that this process could not write (a trace its owner made
// read-only) is not replaced unless asked, as the shell's > and cp refuse it.
#pragma once

#include <string>

namespace swingref::output {

class ReplacementFile {
 public:
  enum class Naming { unnamedWherePossible, named };
  enum class ReadOnly { refuse, replace };

  // An empty file in target's directory, with the mode target has (or a new
  // file would get); `named` forces the named temporary that file systems
  // without unnamed files get. Throws SimError when it cannot be made, or
  // when target is there and not writable and readOnly is `refuse`.
  explicit ReplacementFile(std::string target, Naming naming = Naming::unnamedWherePossible,
                           ReadOnly readOnly = ReadOnly::refuse);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  int fd() const noexcept { return fd_; }
  // A path that opens this same file, for writers that take a name rather
  // than a descriptor; for an unnamed file, its /proc/self/fd entry.
  const std::string& path() const noexcept { return path_; }
  const std::string& target() const noexcept { return target_; }
  // Whether the file was made unnamed rather than as a named temporary.
  bool unnamed() const noexcept { return temporary_.empty() && fd_ >= 0; }

  // Forces the content to the disk, so that a write the system deferred and
  // then failed is seen; throws SimError naming `name`.
  void sync(const std::string& name);
  // Syncs the file, puts it in the target's place, closes it and syncs the
  // directory. Throws SimError naming `name`, and has then removed the new
  // file unless it was already in place (only the directory's sync failed).
  void commit(const std::string& name);

 private:
  bool openUnnamed(const std::string& dir);
  void openNamed(const std::string& dir);
  void linkInPlace(const std::string& name);
  void syncDirectory(const std::string& name);
  void discard() noexcept;

  std::string target_;
  std::string leaf_;       // the target's name within its directory
  std::string temporary_;  // a named temporary's name within the directory
  std::string path_;
  int dirFd_ = -1;
  int fd_ = -1;
};

}  // namespace swingref::output
