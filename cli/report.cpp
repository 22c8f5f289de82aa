#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/commands.h"

namespace swingref::cli {

void reportError(const std::string& message) {
  std::cerr << "swingref: error: " << message << '\n';
}

int finishStandardOutput() {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
  reportError(std::string("cannot write standard output") +
              (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
  return kExitFailed;
}

void reportWarning(const std::string& message) {
  std::cerr << "swingref: warning: " << message << '\n';
}

}  // namespace swingref::cli
