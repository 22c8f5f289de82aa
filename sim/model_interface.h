// The model's interface, in one table: every input a run is fed (its name,
// the block and port it reaches, its key in a scenario, its unit, what it
// means, how its values are judged), the model's rate, every output and the
// plan between the blocks, the names of the trace's columns, and the
// executor's work-vector slots. The scenario reader, the model, the trace,
// the summary, the FMU, the Python package and the documentation's key list
// take their names from here; nothing else spells them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "executor/executor_state.h"

namespace swingref::sim {

enum class BlockRole : uint8_t { planner, executor };

// The block's name in a model: its scenario table and its block path.
constexpr std::string_view blockName(BlockRole block) noexcept {
  return block == BlockRole::planner ? "planner" : "executor";
}

// How an input's values are judged (sim/input_rules.h): every value reaches
// the block; these say which ones the user hears of.
enum class InputRule : uint8_t {
  signal,     // any number; a NaN warns
  blockRate,  // any number, by default the model's rate; warns when its truncation is not that rate
};

// The units of the inputs and outputs. The SI exponents are those of the
// base unit (the FMU's BaseUnit) with its factor; the mechanism's length
// unit has no SI base.
struct Unit {
  std::string_view name;
  std::string_view words;  // as a reader is told it
  bool hasBase;
  int m, s, rad;
  double factor;
};

inline constexpr std::array<Unit, 8> kUnitDefinitions = {{
    {"1", "", true, 0, 0, 0, 1.0},  // dimensionless: the commands
    {"s", "s", true, 0, 1, 0, 1.0},
    {"1/s", "samples/s", true, 0, -1, 0, 1.0},
    {"deg", "degrees", true, 0, 0, 1, 0.017453292519943295},
    {"lu", "length units", false, 0, 0, 0, 1.0},
    {"lu/s", "length units/s", false, 0, 0, 0, 1.0},
    {"lu/s2", "length units/s^2", false, 0, 0, 0, 1.0},
    {"sample", "samples", false, 0, 0, 0, 1.0},
}};

enum class InputId : uint8_t {
  swingAngle,
  speedLimit,
  rampAccel,
  plannerRate,
  runCmd,
  repositionCmd,
  targetAngle,
  executorRate,
};

struct ModelInput {
  InputId id;
  std::string_view name;  // how a caller names it: Python's Model.step, the FMU
  BlockRole block;
  int port;
  std::string_view key;   // in the block's scenario table
  std::string_view unit;  // a name of kUnitDefinitions
  std::string_view description;
  InputRule rule;
};

inline constexpr std::array<ModelInput, 8> kInputs = {{
    {InputId::swingAngle, "swingAngle", BlockRole::planner, 0, "swingAngle", "deg",
     "the swing angle", InputRule::signal},
    {InputId::speedLimit, "speedLimit", BlockRole::planner, 1, "speedLimit", "lu/s",
     "the speed limit", InputRule::signal},
    {InputId::rampAccel, "rampAccel", BlockRole::planner, 2, "rampAccel", "lu/s2",
     "the ramp acceleration", InputRule::signal},
    {InputId::plannerRate, "plannerSampleRate", BlockRole::planner, 3, "sampleRate", "1/s",
     "the rate the planner is given", InputRule::blockRate},
    {InputId::runCmd, "runCmd", BlockRole::executor, 3, "runCmd", "1",
     "the run command (1 runs, 0 stops)", InputRule::signal},
    {InputId::repositionCmd, "repositionCmd", BlockRole::executor, 4, "repositionCmd", "1",
     "the reposition command (1.0 repositions, 0.0 releases)", InputRule::signal},
    {InputId::targetAngle, "targetAngle", BlockRole::executor, 5, "targetAngle", "deg",
     "the angle of the circle point to reposition onto", InputRule::signal},
    {InputId::executorRate, "executorSampleRate", BlockRole::executor, 6, "sampleRate", "1/s",
     "the rate the executor is given", InputRule::blockRate},
}};

inline constexpr size_t kInputCount = kInputs.size();

// The table is in id order, so that inputOf is an index.
static_assert([] {
  for (size_t i = 0; i < kInputs.size(); ++i)
    if (static_cast<size_t>(kInputs[i].id) != i) return false;
  return true;
}());

constexpr const ModelInput& inputOf(InputId id) noexcept {
  return kInputs[static_cast<size_t>(id)];
}

// The model's own rate: the step is 1 / rate seconds, and each block rate
// follows it unless a scenario says otherwise. A whole number from kMinRate
// to kMaxRate (sim/input_rules.h): the blocks take the rate as a 32-bit
// integer.
struct ModelRate {
  std::string_view name;  // a scenario's top-level key, the FMU's parameter
  std::string_view unit;
  std::string_view description;
  double min;
  double max;
};

inline constexpr ModelRate kModelRate = {"sampleRate", "1/s", "samples per second", 1.0,
                                         2147483647.0};

// The executor's outputs, in the order of its output ports and of the trace.
enum class Axis : uint8_t { a, b };
enum class Quantity : uint8_t { acceleration, velocity, position };

struct ModelOutput {
  std::string_view name;
  Axis axis;
  Quantity quantity;
  std::string_view unit;
  std::string_view description;
};

inline constexpr std::array<ModelOutput, 6> kOutputs = {{
    {"aAcc", Axis::a, Quantity::acceleration, "lu/s2", "axis A acceleration"},
    {"aVel", Axis::a, Quantity::velocity, "lu/s", "axis A velocity"},
    {"aPos", Axis::a, Quantity::position, "lu", "axis A position"},
    {"bAcc", Axis::b, Quantity::acceleration, "lu/s2", "axis B acceleration"},
    {"bVel", Axis::b, Quantity::velocity, "lu/s", "axis B velocity"},
    {"bPos", Axis::b, Quantity::position, "lu", "axis B position"},
}};

inline constexpr size_t kOutputCount = kOutputs.size();

// The output of that axis and quantity.
constexpr const ModelOutput& outputOf(Axis axis, Quantity quantity) noexcept {
  for (const ModelOutput& output : kOutputs)
    if (output.axis == axis && output.quantity == quantity) return output;
  return kOutputs[0];
}

// The plan: planner output i feeds executor input i, one vector each.
struct PlanOutput {
  std::string_view name;
  int width;
  std::string_view unit;
  std::string_view description;
};

inline constexpr std::array<PlanOutput, 3> kPlanOutputs = {{
    {"swingBreaks", 6, "sample",
     "the starts of the five swing segments and the period, in samples"},
    {"swingAccels", 6, "lu/s2", "the acceleration of each swing segment"},
    {"strokeBreaks", 4, "sample",
     "start, end of ramp, end of constant speed, end of the stroke, in samples"},
}};

inline constexpr size_t kPlanLength = [] {
  size_t n = 0;
  for (const PlanOutput& p : kPlanOutputs) n += static_cast<size_t>(p.width);
  return n;
}();

// The trace's columns: the step, its time, the outputs by name, a plan
// element as its vector's name and index ("swingBreaks0"), a work-vector
// slot as the prefix and its index ("iw0", "rw20").
inline constexpr std::string_view kStepColumn = "step";
inline constexpr std::string_view kTimeColumn = "t";
inline constexpr std::string_view kIWorkColumnPrefix = "iw";
inline constexpr std::string_view kRWorkColumnPrefix = "rw";

// The executor's work-vector slots by name live beside its slot enums.
inline constexpr const auto& kIWorkSlots = kIWorkSlotNames;
inline constexpr const auto& kRWorkSlots = kRWorkSlotNames;

// The unit of that name (kUnitDefinitions holds every unit the table names).
constexpr const Unit& unitNamed(std::string_view name) noexcept {
  for (const Unit& unit : kUnitDefinitions)
    if (unit.name == name) return unit;
  return kUnitDefinitions[0];
}

// Every unit the table names is defined.
static_assert([] {
  auto defined = [](std::string_view name) {
    for (const Unit& unit : kUnitDefinitions)
      if (unit.name == name) return true;
    return false;
  };
  bool all = defined(kModelRate.unit);
  for (const ModelInput& input : kInputs) all = all && defined(input.unit);
  for (const ModelOutput& output : kOutputs) all = all && defined(output.unit);
  for (const PlanOutput& plan : kPlanOutputs) all = all && defined(plan.unit);
  return all;
}());

// The input of that name, or none.
std::optional<InputId> inputNamed(std::string_view name) noexcept;
// The output index of that name, or none.
std::optional<size_t> outputNamed(std::string_view name) noexcept;
// "aAcc, aVel, aPos, bAcc, bVel or bPos" (with `last` = "or"), for messages.
std::string outputNameList(std::string_view last);
std::string inputNameList(std::string_view last);
// The dotted scenario key of an input: "planner.swingAngle".
std::string scenarioKeyOf(const ModelInput& input);
std::string scenarioKeyOf(InputId id);
// The column names of the plan's elements and of the work-vector slots.
std::string planColumnName(size_t element);
std::string workColumnName(std::string_view prefix, size_t slot);

}  // namespace swingref::sim
