// The variables of the FMU, one table for both FMI versions, their bindings
// and the model description generator, made from the model's interface
// (sim/model_interface.h).
//
// Every value the FMU exposes is a slot of the instance core. A
// quantity is a named run of slots: a scalar, or one of the three plan
// vectors. FMI 3 gives each quantity one value reference (its index in
// kQuantities) and the vectors are arrays; FMI 2 has scalars only and gives
// each slot its own value reference (the slot number), naming the vector
// elements "swingBreaks[0]" and so on. FMI 2 has no variable for time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/model_interface.h"

namespace swingref::fmu {

// The inputs the FMU exposes: every input of the model's interface but the
// blocks' rates, which follow the parameter sampleRate (the model's rate).
inline constexpr size_t kFmuInputCount = [] {
  size_t n = 0;
  for (const sim::ModelInput& input : sim::kInputs) n += input.rule != sim::InputRule::blockRate;
  return n;
}();
inline constexpr std::array<sim::InputId, kFmuInputCount> kFmuInputs = [] {
  std::array<sim::InputId, kFmuInputCount> ids{};
  size_t n = 0;
  for (const sim::ModelInput& input : sim::kInputs)
    if (input.rule != sim::InputRule::blockRate) ids[n++] = input.id;
  return ids;
}();

// The slots of an instance: time, the inputs, the parameter, the executor's
// outputs, the plan values.
enum Slot : uint32_t {
  kTime = 0,
  kFirstInput = 1,
  kSampleRate = kFirstInput + kFmuInputCount,
  kFirstOutput,
  kPlanFirst = kFirstOutput + sim::kOutputCount,  // the plan vectors, kPlanOutputs' order
  kSlotCount = kPlanFirst + sim::kPlanLength,
};

enum class Causality { independent, input, parameter, output };
enum class Variability { continuous, discrete, fixed };

// What in the model's interface a quantity is.
enum class Origin : uint8_t { time, input, modelRate, output, plan };

struct Quantity {
  std::string_view name;
  uint32_t firstSlot = 0;
  uint32_t length = 1;  // 1 for a scalar
  Causality causality = Causality::output;
  Variability variability = Variability::discrete;
  std::string_view unit;  // a name from sim::kUnitDefinitions, or empty
  double start = 0.0;     // inputs and the parameter
  Origin origin = Origin::time;
  size_t index = 0;  // into sim::kInputs, kOutputs or kPlanOutputs
};

inline constexpr double kDefaultSampleRate = 100.0;

// Time, the inputs, the parameter, the outputs, the plan vectors.
inline constexpr size_t kQuantityCount =
    2 + kFmuInputCount + sim::kOutputCount + sim::kPlanOutputs.size();

inline constexpr std::array<Quantity, kQuantityCount> kQuantities = [] {
  std::array<Quantity, kQuantityCount> q{};
  size_t n = 0;
  q[n++] = {"time", kTime, 1, Causality::independent, Variability::continuous, "s"};
  for (size_t i = 0; i < kFmuInputCount; ++i) {
    const sim::ModelInput& input = sim::inputOf(kFmuInputs[i]);
    q[n++] = {input.name,
              static_cast<uint32_t>(kFirstInput + i),
              1,
              Causality::input,
              Variability::discrete,
              input.unit,
              0.0,
              Origin::input,
              static_cast<size_t>(input.id)};
  }
  q[n++] = {sim::kModelRate.name, kSampleRate,        1,
            Causality::parameter, Variability::fixed, sim::kModelRate.unit,
            kDefaultSampleRate,   Origin::modelRate};
  for (size_t i = 0; i < sim::kOutputCount; ++i)
    q[n++] = {sim::kOutputs[i].name,
              static_cast<uint32_t>(kFirstOutput + i),
              1,
              Causality::output,
              Variability::discrete,
              sim::kOutputs[i].unit,
              0.0,
              Origin::output,
              i};
  uint32_t slot = kPlanFirst;
  for (size_t i = 0; i < sim::kPlanOutputs.size(); ++i) {
    const sim::PlanOutput& plan = sim::kPlanOutputs[i];
    q[n++] = {plan.name,
              slot,
              static_cast<uint32_t>(plan.width),
              Causality::output,
              Variability::discrete,
              plan.unit,
              0.0,
              Origin::plan,
              i};
    slot += static_cast<uint32_t>(plan.width);
  }
  return q;
}();

// The quantity a slot belongs to.
inline const Quantity& quantityOf(uint32_t slot) noexcept {
  for (const Quantity& q : kQuantities)
    if (slot >= q.firstSlot && slot < q.firstSlot + q.length) return q;
  return kQuantities[0];
}

// The instantiation token (FMI 3) and GUID (FMI 2): changes with the
// variables or their meaning.
inline constexpr const char* kInstantiationToken = "{6f1d3c2a-5b7e-4e0a-9c41-73776e677201}";
inline constexpr const char* kModelName = "swingref";
inline constexpr const char* kFmi3ModelIdentifier = "swingref_fmi3";
inline constexpr const char* kFmi2ModelIdentifier = "swingref_fmi2";

}  // namespace swingref::fmu
