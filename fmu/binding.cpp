#include "fmu/binding.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace swingref::fmu {
namespace {

std::string text(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

Snapshot& snapshotOf(void* state) { return *static_cast<Snapshot*>(state); }

// A state the importer passes in for the FMU to fill: null, or one of this instance's.
bool mayFill(const StateCall& call, void* state) {
  return state == nullptr || call.handle.owns(state);
}

Status keep(const StateCall& call, Snapshot value, void** state) {
  if (*state != nullptr) {
    snapshotOf(*state) = std::move(value);
    return Status::ok;
  }
  auto owned = std::make_unique<Snapshot>(std::move(value));
  call.handle.states.insert(owned.get());
  *state = owned.release();
  return Status::ok;
}

}  // namespace

Status getState(const StateCall& call, void** state) {
  if (state == nullptr) return call.core.error(call.function, text(call.name, " is null"));
  if (call.core.mode() == Mode::failed)
    return call.core.error(call.function, "not allowed in the error state");
  if (!mayFill(call, *state))
    return call.core.error(
        call.function, text("*", text(call.name, " is neither null nor a state of this instance")));
  return keep(call, call.core.snapshot(), state);
}

Status setState(const StateCall& call, void* state) {
  if (!call.handle.owns(state))
    return call.core.error(call.function, text(call.name, " is not a state of this instance"));
  return call.core.restore(call.function, snapshotOf(state));
}

Status freeState(const StateCall& call, void** state) {
  if (state == nullptr) return call.core.error(call.function, text(call.name, " is null"));
  if (*state == nullptr) return Status::ok;
  if (!call.handle.owns(*state))
    return call.core.error(call.function,
                           text("*", text(call.name, " is not a state of this instance")));
  call.handle.states.erase(static_cast<Snapshot*>(*state));
  delete static_cast<Snapshot*>(*state);
  *state = nullptr;
  return Status::ok;
}

Status serializedStateSize(const StateCall& call, void* state, size_t* size) {
  if (size == nullptr) return call.core.error(call.function, "size is null");
  if (!call.handle.owns(state))
    return call.core.error(call.function, text(call.name, " is not a state of this instance"));
  *size = Instance::serialize(snapshotOf(state)).size();
  return Status::ok;
}

Status serializeState(const StateCall& call, void* state, void* bytes, size_t size) {
  if (!call.handle.owns(state))
    return call.core.error(call.function, text(call.name, " is not a state of this instance"));
  const std::vector<uint8_t> serialized = Instance::serialize(snapshotOf(state));
  if (size != serialized.size())
    return call.core.error(call.function, "size is " + std::to_string(size) + ", the state takes " +
                                              std::to_string(serialized.size()) + " bytes");
  if (bytes == nullptr) return call.core.error(call.function, "serializedState is null");
  std::memcpy(bytes, serialized.data(), serialized.size());
  return Status::ok;
}

Status deserializeState(const StateCall& call, const void* bytes, size_t size, void** state) {
  if (state == nullptr) return call.core.error(call.function, text(call.name, " is null"));
  if (bytes == nullptr && size > 0)
    return call.core.error(call.function, "serializedState is null");
  if (!mayFill(call, *state))
    return call.core.error(
        call.function, text("*", text(call.name, " is neither null nor a state of this instance")));
  Snapshot value;
  if (!call.core.deserialize({static_cast<const uint8_t*>(bytes), size}, value))
    return call.core.error(call.function, "the bytes are not a serialized state of this FMU");
  return keep(call, std::move(value), state);
}

}  // namespace swingref::fmu
