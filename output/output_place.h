// Where an output path leads. Standard streams, under any of their names, are
// the descriptors this process already holds and are written in place, as are
// devices and pipes; anything else is a regular file (or a name not yet
// taken), which is replaced only once its new content is complete.
#pragma once

#include <string>

namespace swingref::output {

struct OutputPlace {
  enum class Kind { stream, device, file };
  Kind kind;
  int fd = -1;       // stream: the descriptor to write
  std::string path;  // device: the path to open; file: the file to replace (see fileBehind)
  std::string name;  // how messages name it
};

// "" and "-" are standard output; so are /dev/stdout, /dev/fd/1 and
// /proc/self/fd/1 (and likewise for every descriptor). Throws SimError when a
// named descriptor is not open.
OutputPlace locateOutput(const std::string& path);

// The file that writing `path` replaces: where `path` is a symbolic link,
// dangling or not, the file it names (through every link in turn), so that
// the link stays and its file is replaced in that file's own directory; the
// directory made canonical. Throws SimError for a loop of links.
std::string fileBehind(const std::string& path);

// Whether two paths name the same file: the same device and inode where both
// exist, the same file behind them (fileBehind) where neither does.
bool sameFile(const std::string& a, const std::string& b);

// Whether two outputs would overwrite each other: the same descriptor or the
// same regular file (sameFile).
bool sameOutput(const OutputPlace& a, const OutputPlace& b);

// Whether a path names a MAT-file: its extension is .mat in any case.
bool hasMatExtension(const std::string& path);

}  // namespace swingref::output
