// What both FMI bindings share over the instance core: the handle an
// importer holds, the FMU states it owns, and running a call so that no
// exception leaves the FMU.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fmu/instance.h"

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

// The FMU state calls, the same in both versions but for the parameter's name
// in messages (FMUstate in FMI 2, FMUState in FMI 3). A state is a Snapshot the
// handle owns until it is freed.
struct StateCall {
  Handle& handle;
  Instance& core;
  const char* function;   // the FMI function, for messages
  std::string_view name;  // its state parameter's name
};
Status getState(const StateCall& call, void** state);
Status setState(const StateCall& call, void* state);
Status freeState(const StateCall& call, void** state);
Status serializedStateSize(const StateCall& call, void* state, size_t* size);
Status serializeState(const StateCall& call, void* state, void* bytes, size_t size);
Status deserializeState(const StateCall& call, const void* bytes, size_t size, void** state);

}  // namespace swingref::fmu
