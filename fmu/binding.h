// What both FMI bindings share over the instance core: the handle an
// importer holds, the FMU states it owns, and running a call so that no
// exception leaves the FMU.
#pragma once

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

}  // namespace swingref::fmu
