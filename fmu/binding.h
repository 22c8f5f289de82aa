// What both FMI bindings share over the instance core: the handle an
// importer holds, the FMU states it owns, and running a call so that no
// exception leaves the FMU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fmu/instance.h"
#include "fmu/variables.h"

namespace swingref::fmu {

struct Handle {
  std::unique_ptr<Instance> core;
  std::set<Snapshot*> states;  // every FMU state given out and not yet freed
  ~Handle() {
    for (Snapshot* state : states) delete state;
  }
  bool owns(void* state) const { return states.count(static_cast<Snapshot*>(state)) != 0; }
};

// Runs body (returning Status) for the instance behind the importer's
// pointer: an error for a null instance, an error with a message for any
// exception.
template <class Body>
Status guarded(void* instance, std::string_view function, Body&& body) noexcept {
  if (instance == nullptr) return Status::error;
  auto& handle = *static_cast<Handle*>(instance);
  try {
    return body(handle, *handle.core);
  } catch (const std::exception& failure) {
    try {
      return handle.core->error(function, failure.what());
    } catch (...) {
      return Status::error;
    }
  } catch (...) {
    return Status::error;
  }
}

// What differs between the versions in the calls they share: how the
// parameters are named in messages, what the real type is called, and how a
// value reference leads to its slots.
struct Version {
  const char* valueReferences;  // the value references' parameter
  const char* values;           // the values' parameter
  const char* realType;         // the type of every variable
  const char* state;            // the FMU state's parameter
  // The variable of a value reference, nullptr for none; FMI 3 gives each
  // quantity a reference (its values are its slots), FMI 2 each slot (its
  // one value).
  const Quantity* (*variable)(uint32_t vr);
  bool referencesSlots;
};

inline constexpr Version kFmi3{"valueReferences",
                               "values",
                               "Float64",
                               "FMUState",
                               [](uint32_t vr) -> const Quantity* {
                                 return vr < kQuantities.size() ? &kQuantities[vr] : nullptr;
                               },
                               false};
inline constexpr Version kFmi2{"vr",
                               "value",
                               "Real",
                               "FMUstate",
                               [](uint32_t vr) -> const Quantity* {
                                 return vr >= kFirstInput && vr < kSlotCount ? &quantityOf(vr)
                                                                             : nullptr;
                               },
                               true};

// Get and set of the real variables: the references and the count of values
// checked, then the core reads them, or checks and writes all or none.
Status getReals(void* instance, const Version& version, const char* function, const uint32_t vrs[],
                size_t nvr, double values[], size_t nValues) noexcept;
Status setReals(void* instance, const Version& version, const char* function, const uint32_t vrs[],
                size_t nvr, const double values[], size_t nValues) noexcept;
// A get or set of any other type: every variable is real, so it names the first reference.
Status refuseWrongType(void* instance, const Version& version, const char* function,
                       const char* type, const uint32_t vrs[], size_t nvr) noexcept;
// A call this FMU does not take at all: an error saying why.
Status refuse(void* instance, const char* function, const char* why) noexcept;
// The categories of the model description only.
Status setDebugLogging(void* instance, const char* function, bool loggingOn, size_t nCategories,
                       const char* const categories[]) noexcept;

// The FMU state calls, the same in both versions but for the parameter's name
// in messages. A state is a Snapshot the handle owns until it is freed.
struct StateCall {
  Handle& handle;
  Instance& core;
  const char* function;   // the FMI function, for messages
  std::string_view name;  // its state parameter's name
};

template <class Body>
Status stateCall(void* instance, const Version& version, const char* function,
                 Body&& body) noexcept {
  return guarded(instance, function, [&](Handle& handle, Instance& core) {
    return body(StateCall{handle, core, function, version.state});
  });
}

Status getState(const StateCall& call, void** state);
Status setState(const StateCall& call, void* state);
Status freeState(const StateCall& call, void** state);
Status serializedStateSize(const StateCall& call, void* state, size_t* size);
Status serializeState(const StateCall& call, void* state, void* bytes, size_t size);
Status deserializeState(const StateCall& call, const void* bytes, size_t size, void** state);

}  // namespace swingref::fmu
