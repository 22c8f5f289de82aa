// A scenario: the fixed-step model's rate and length, and the signals and
// module names of its blocks, read from TOML.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model_interface.h"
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

// The most steps a scenario may ask for: every step number up to it is a
// double exactly, as the trace's step column and the time t = step / rate need.
inline constexpr int64_t kMaxSteps = int64_t{1} << 53;

// A bound on |output| for the run summary: `[limits]`, e.g. aVel = 1.2.
struct ScenarioLimit {
  std::string output;
  double bound;
};

// A parameter study over the scenario: `[sweep]`, each entry of vary a
// "KEY=START:STOP:STEP" or "KEY=v1,v2,..." as on the sweep command line.
struct SweepTable {
  std::vector<std::string> vary;
  bool zip = false;  // paired lists instead of the grid
};

struct Scenario {
  double sampleRate = 0.0;  // as sim/input_rules.h takes it; the step is 1 / sampleRate s
  int64_t steps = 0;
  std::optional<PlannerScenario> planner;  // absent exactly when executor.plan is given
  ExecutorScenario executor;
  // What the reader accepted but a user would want to know ("KEY: what"),
  // one line each: signal points no step reaches, a block rate that changes.
  std::vector<std::string> warnings;
  std::string text;                   // the TOML it was read from, for the outputs' provenance
  std::vector<ScenarioLimit> limits;  // in key order
  SweepTable sweep;
};

// The scenario's signal of a model input; nullptr for a planner input of a
// model without a planner block.
inline Signal* inputSignal(Scenario& scenario, InputId input) noexcept {
  PlannerScenario* planner = scenario.planner ? &*scenario.planner : nullptr;
  ExecutorScenario& executor = scenario.executor;
  switch (input) {
    case InputId::swingAngle:
      return planner != nullptr ? &planner->swingAngle : nullptr;
    case InputId::speedLimit:
      return planner != nullptr ? &planner->speedLimit : nullptr;
    case InputId::rampAccel:
      return planner != nullptr ? &planner->rampAccel : nullptr;
    case InputId::plannerRate:
      return planner != nullptr ? &planner->sampleRate : nullptr;
    case InputId::runCmd:
      return &executor.runCmd;
    case InputId::repositionCmd:
      return &executor.repositionCmd;
    case InputId::targetAngle:
      return &executor.targetAngle;
    case InputId::executorRate:
      return &executor.sampleRate;
  }
  return nullptr;
}

inline const Signal* inputSignal(const Scenario& scenario, InputId input) noexcept {
  return inputSignal(const_cast<Scenario&>(scenario), input);
}

// How messages place a fault: at the text's line and column, or by key alone
// for text the user never saw (written from a Python dict).
enum class FaultPlace { lineAndColumn, keyOnly };

// Both throw ScenarioError as "SOURCE:LINE:COLUMN: KEY: what is wrong" (or
// "SOURCE: KEY: what is wrong" by key alone). Text larger than
// kMaxScenarioBytes is refused before it is read or parsed.
Scenario parseScenarioFile(const std::filesystem::path& file);
Scenario parseScenario(std::string_view toml, std::string_view sourceName = "<scenario>",
                       FaultPlace place = FaultPlace::lineAndColumn);

// Every key the reader takes, dotted from the top: "steps", "planner.swingAngle",
// "executor.plan.swingBreaks", ... (tables included).
std::vector<std::string> scenarioKeys();

// A scenario's text from a stream (standard input), refused when larger
// than a scenario can be; ScenarioError naming `sourceName`.
std::string readScenarioText(std::istream& in, std::string_view sourceName);
// The same from a descriptor (standard input, a FIFO), waiting for its input
// in a way an interrupt ends (see waitForInput).
std::string readScenarioText(int fd, std::string_view sourceName);

// The default model, the text of examples/default.toml: the typical run
// (angle 30, speed limit 1, acceleration 2 at rate 100, run command 1 from
// step 0 and 0 from step 3000), then a reposition to 60 degrees, hold angle
// changes to 120 and -120, the release and the return; 9000 steps.
std::string_view defaultScenarioToml() noexcept;

}  // namespace swingref::sim
