// The variables of the FMU, one table for both FMI versions, their bindings
// and the model description generator.
//
// Every value the FMU exposes is a slot of the instance core (slot.h). A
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

namespace swingref::fmu {

// The slots of an instance: time, the six inputs, the parameter, the six
// executor outputs, the sixteen plan values.
enum Slot : uint32_t {
  kTime = 0,
  kSwingAngle,
  kSpeedLimit,
  kRampAccel,
  kRunCmd,
  kRepositionCmd,
  kTargetAngle,
  kSampleRate,
  kAAcc,
  kAVel,
  kAPos,
  kBAcc,
  kBVel,
  kBPos,
  kPlanFirst,  // swingBreaks[0..5], swingAccels[0..5], strokeBreaks[0..3]
  kSlotCount = kPlanFirst + 16,
};

enum class Causality { independent, input, parameter, output };
enum class Variability { continuous, discrete, fixed };

struct Quantity {
  std::string_view name;
  uint32_t firstSlot;
  uint32_t length;  // 1 for a scalar
  Causality causality;
  Variability variability;
  std::string_view unit;  // a name from kUnits, or empty
  double start;           // inputs and the parameter
  std::string_view description;
};

struct Unit {
  std::string_view name;
  // SI exponents of the base unit (FMI's BaseUnit), and its factor; the
  // mechanism's length unit has no SI base and is given none.
  bool hasBase;
  int m, s, rad;
  double factor;
};

inline constexpr double kDefaultSampleRate = 100.0;

inline constexpr std::array<Unit, 8> kUnits = {{
    {"1", true, 0, 0, 0, 1.0},  // dimensionless: the commands
    {"s", true, 0, 1, 0, 1.0},
    {"1/s", true, 0, -1, 0, 1.0},
    {"deg", true, 0, 0, 1, 0.017453292519943295},
    {"lu", false, 0, 0, 0, 1.0},
    {"lu/s", false, 0, 0, 0, 1.0},
    {"lu/s2", false, 0, 0, 0, 1.0},
    {"sample", false, 0, 0, 0, 1.0},
}};

inline constexpr std::array<Quantity, 17> kQuantities = {{
    {"time", kTime, 1, Causality::independent, Variability::continuous, "s", 0.0,
     "Simulation time: the start time plus the model steps done over sampleRate"},
    {"swingAngle", kSwingAngle, 1, Causality::input, Variability::discrete, "deg", 0.0,
     "Planner input 0: the swing angle"},
    {"speedLimit", kSpeedLimit, 1, Causality::input, Variability::discrete, "lu/s", 0.0,
     "Planner input 1: the speed limit"},
    {"rampAccel", kRampAccel, 1, Causality::input, Variability::discrete, "lu/s2", 0.0,
     "Planner input 2: the ramp acceleration"},
    {"runCmd", kRunCmd, 1, Causality::input, Variability::discrete, "1", 0.0,
     "Executor input 3: the run command (1 runs, 0 stops)"},
    {"repositionCmd", kRepositionCmd, 1, Causality::input, Variability::discrete, "1", 0.0,
     "Executor input 4: the reposition command (1.0 repositions, 0.0 releases)"},
    {"targetAngle", kTargetAngle, 1, Causality::input, Variability::discrete, "deg", 0.0,
     "Executor input 5: the angle of the circle point to reposition onto"},
    {"sampleRate", kSampleRate, 1, Causality::parameter, Variability::fixed, "1/s",
     kDefaultSampleRate,
     "Samples per second, fed to planner input 3 and executor input 6; one model step is "
     "1/sampleRate seconds"},
    {"aAcc", kAAcc, 1, Causality::output, Variability::discrete, "lu/s2", 0.0,
     "Executor output 0: axis A acceleration"},
    {"aVel", kAVel, 1, Causality::output, Variability::discrete, "lu/s", 0.0,
     "Executor output 1: axis A velocity"},
    {"aPos", kAPos, 1, Causality::output, Variability::discrete, "lu", 0.0,
     "Executor output 2: axis A position"},
    {"bAcc", kBAcc, 1, Causality::output, Variability::discrete, "lu/s2", 0.0,
     "Executor output 3: axis B acceleration"},
    {"bVel", kBVel, 1, Causality::output, Variability::discrete, "lu/s", 0.0,
     "Executor output 4: axis B velocity"},
    {"bPos", kBPos, 1, Causality::output, Variability::discrete, "lu", 0.0,
     "Executor output 5: axis B position"},
    {"swingBreaks", kPlanFirst, 6, Causality::output, Variability::discrete, "sample", 0.0,
     "Planner output 0 as the executor reads it: the starts of the five swing segments and "
     "the period, in samples"},
    {"swingAccels", kPlanFirst + 6, 6, Causality::output, Variability::discrete, "lu/s2", 0.0,
     "Planner output 1 as the executor reads it: the acceleration of each swing segment"},
    {"strokeBreaks", kPlanFirst + 12, 4, Causality::output, Variability::discrete, "sample", 0.0,
     "Planner output 2 as the executor reads it: start, end of ramp, end of constant speed, "
     "end of the stroke, in samples"},
}};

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
