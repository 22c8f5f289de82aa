#include <iostream>

#include "cli/commands.h"

namespace swingref::cli {

void reportError(const std::string& message) {
  std::cerr << "swingref: error: " << message << '\n';
}

void reportWarning(const std::string& message) {
  std::cerr << "swingref: warning: " << message << '\n';
}

}  // namespace swingref::cli
