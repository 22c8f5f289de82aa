// Where an output path leads. Standard streams, under any of their names, are
// the descriptors this process already holds and are written in place, as are
// devices and pipes; anything else is a regular file (or a name not yet
// taken), which is replaced only once its new content is complete.
#pragma once

#include <string>

namespace swingref::sim {

struct OutputPlace {
  enum class Kind { stream, device, file };
  Kind kind;
  int fd = -1;       // stream: the descriptor to write
  std::string path;  // device: the path to open; file: the file to replace, symlinks resolved
  std::string name;  // how messages name it
};

// "" and "-" are standard output; so are /dev/stdout, /dev/fd/1 and
// /proc/self/fd/1 (and likewise for every descriptor). Throws SimError when a
// named descriptor is not open.
OutputPlace locateOutput(const std::string& path);

// Whether two outputs would overwrite each other: the same descriptor or the
// same regular file.
bool sameOutput(const OutputPlace& a, const OutputPlace& b);

// Whether a path names a MAT-file: its extension is .mat in any case.
bool hasMatExtension(const std::string& path);

}  // namespace swingref::sim
