#include "sim/scenario.h"

namespace swingref::sim {

std::string_view defaultScenarioToml() noexcept {
  // examples/default.toml, compiled in by the build so the two never differ.
  return
#include "sim/default_scenario.inc"
      ;
}

}  // namespace swingref::sim
