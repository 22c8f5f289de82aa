// A scenario: the fixed-step model's rate and length, and the signals and
// module names of its blocks, read from TOML.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sim/signal.h"

namespace swingref::sim {

struct PlannerScenario {
  std::string sfunction = "KELM";
  Signal swingAngle;
  Signal speedLimit;
  Signal rampAccel;
  Signal sampleRate;
};

// A constant plan on the executor's plan inputs, standing in for the planner.
struct ConstantPlan {
  std::array<double, 6> swingBreaks{};
  std::array<double, 6> swingAccels{};
  std::array<double, 4> strokeBreaks{};
};

struct ExecutorScenario {
  std::string sfunction = "RUDA";
  Signal runCmd;
  Signal repositionCmd;
  Signal targetAngle;
  Signal sampleRate;
  std::optional<ConstantPlan> plan;
};

struct Scenario {
  double sampleRate = 0.0;  // the model's fixed step is 1 / sampleRate seconds
  int64_t steps = 0;
  std::optional<PlannerScenario> planner;  // absent exactly when executor.plan is given
  ExecutorScenario executor;
};

// Both throw ScenarioError as "SOURCE:LINE:COLUMN: KEY: what is wrong".
Scenario parseScenarioFile(const std::filesystem::path& file);
Scenario parseScenario(std::string_view toml, std::string_view sourceName = "<scenario>");

// The default model, the text of examples/default.toml: the typical run
// (angle 30, speed limit 1, acceleration 2 at rate 100, run command 1 from
// step 0 and 0 from step 3000), then a reposition to 60 degrees, hold angle
// changes to 120 and -120, the release and the return; 9000 steps.
std::string_view defaultScenarioToml() noexcept;

}  // namespace swingref::sim
