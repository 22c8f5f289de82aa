#include "cli/commands.h"

namespace swingref::cli {

std::vector<std::string> attachEventsDefault(std::vector<std::string> args) {
  if (args.empty() || args.front() != "run") return args;
  for (std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--events" || arg == "--events=") arg = "--events=/dev/stderr";
  }
  return args;
}

}  // namespace swingref::cli
