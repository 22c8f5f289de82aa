#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/commands.h"
#include "sim/shown_text.h"

namespace swingref::cli {
namespace {

// A message is a line or two; what is beyond this is an echo gone wrong.
constexpr size_t kMessageBytes = 4096;

}  // namespace

// Whatever a message quotes, it stays one line of text on the terminal.
void reportError(const std::string& message) {
  std::cerr << "swingref: error: " << sim::shown(message, kMessageBytes) << '\n';
}

int finishStandardOutput() {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
  reportError(std::string("cannot write standard output") +
              (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
  return kExitFailed;
}

void reportWarning(const std::string& message) {
  std::cerr << "swingref: warning: " << sim::shown(message, kMessageBytes) << '\n';
}

}  // namespace swingref::cli
