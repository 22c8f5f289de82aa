// The search of the module path, the same on every platform; loading a found
// module is module.cpp's (module_windows.cpp's on Windows).
#include <string>
#include <system_error>

#include "sim/module.h"
#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::sim {

std::filesystem::path findModule(std::string_view sfunction,
                                 std::span<const std::filesystem::path> dirs) {
  const std::string fileName = std::string(sfunction) + std::string(kModuleSuffix);
  std::string searched;
  for (const auto& dir : dirs) {
    const auto candidate = dir / fileName;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
    searched += (searched.empty() ? "" : ", ") + dir.string();
  }
  // The name comes from a scenario or a caller and may be anything.
  throw SimError("no module " + shownName(fileName) + " for S-function \"" + shown(sfunction) +
                 "\" on the module path (" + (searched.empty() ? "empty" : searched) + ")");
}

}  // namespace swingref::sim
