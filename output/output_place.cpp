#include "output/output_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::output {
namespace {

// As the kernel's limit on the links one path may pass through.
constexpr int kMaxLinks = 40;

std::optional<int> descriptorNumber(std::string_view text) {
  int fd = -1;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, fd);
  if (error != std::errc() || ptr != end || fd < 0) return std::nullopt;
  return fd;
}

// The descriptor a standard-stream name stands for. These names are links into
// the process's own descriptor table: opening one anew would reach the file
// behind the descriptor and, for a regular file, replace it instead of writing
// where the descriptor stands.
std::optional<int> streamDescriptor(std::string_view path) {
  if (path.empty() || path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"})
    if (path.starts_with(prefix)) return descriptorNumber(path.substr(prefix.size()));
  return std::nullopt;
}

std::string streamName(const std::string& path) {
  if (path.empty() || path == "-" || path == "/dev/stdout") return "standard output";
  if (path == "/dev/stderr") return "standard error";
  return sim::shownName(path);
}

}  // namespace

OutputPlace locateOutput(const std::string& path) {
  if (const std::optional<int> fd = streamDescriptor(path)) {
    if (fcntl(*fd, F_GETFL) < 0)
      throw sim::SimError("cannot write " + sim::shownName(path) + ": not an open descriptor");
    return {OutputPlace::Kind::stream, *fd, {}, streamName(path)};
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return {OutputPlace::Kind::device, -1, path, sim::shownName(path)};
  return {OutputPlace::Kind::file, -1, fileBehind(path), sim::shownName(path)};
}

// As open(2) with O_CREAT follows a symbolic link, dangling or not: to the
// name it holds, read relative to the link's own directory.
std::string fileBehind(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path file(path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) {
      const fs::path dir = fs::canonical(file.has_parent_path() ? file.parent_path() : ".", error);
      // A directory that is not there: opening the file says so.
      return error ? file.string() : (dir / file.filename()).string();
    }
    const fs::path target = fs::read_symlink(file, error);
    if (error) return file.string();
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  throw sim::SimError("cannot write " + sim::shownName(path) + ": " + std::strerror(ELOOP));
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat x {
  }, y{};
  const bool hasA = stat(a.c_str(), &x) == 0;
  const bool hasB = stat(b.c_str(), &y) == 0;
  if (hasA && hasB) return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
  if (hasA || hasB) return false;
  return fileBehind(a) == fileBehind(b);
}

bool sameOutput(const OutputPlace& a, const OutputPlace& b) {
  using Kind = OutputPlace::Kind;
  if (a.kind == Kind::stream && b.kind == Kind::stream) return a.fd == b.fd;
  if (a.kind != Kind::file || b.kind != Kind::file) return false;
  return sameFile(a.path, b.path);
}

bool hasMatExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mat";
}

}  // namespace swingref::output
