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

std::string vrText(uint32_t vr) { return "value reference " + std::to_string(vr); }

// The slots of the references in order, once the arrays and the count of
// values are checked.
Status slotsOf(Instance& core, const Version& version, const char* function, const uint32_t vrs[],
               size_t nvr, const void* values, size_t nValues, std::vector<uint32_t>& slots) {
  if (nvr > 0 && vrs == nullptr)
    return core.error(function, text(version.valueReferences, " is null"));
  if (nValues > 0 && values == nullptr)
    return core.error(function, text(version.values, " is null"));
  slots.clear();
  for (size_t i = 0; i < nvr; ++i) {
    const Quantity* q = version.variable(vrs[i]);
    if (q == nullptr)
      return core.error(function, vrText(vrs[i]) + " is not a variable of this FMU");
    if (version.referencesSlots) {
      slots.push_back(vrs[i]);
    } else {
      for (uint32_t j = 0; j < q->length; ++j) slots.push_back(q->firstSlot + j);
    }
  }
  if (slots.size() != nValues)
    return core.error(function, std::string("nValues is ") + std::to_string(nValues) + " but the " +
                                    std::to_string(nvr) + " variables have " +
                                    std::to_string(slots.size()) + " values");
  return Status::ok;
}

}  // namespace

Status getReals(void* instance, const Version& version, const char* function, const uint32_t vrs[],
                size_t nvr, double values[], size_t nValues) noexcept {
  return guarded(instance, function, [&](Handle&, Instance& core) {
    std::vector<uint32_t> slots;
    const Status s = slotsOf(core, version, function, vrs, nvr, values, nValues, slots);
    return s == Status::ok ? core.getValues(function, slots, values) : s;
  });
}

Status setReals(void* instance, const Version& version, const char* function, const uint32_t vrs[],
                size_t nvr, const double values[], size_t nValues) noexcept {
  return guarded(instance, function, [&](Handle&, Instance& core) {
    std::vector<uint32_t> slots;
    const Status s = slotsOf(core, version, function, vrs, nvr, values, nValues, slots);
    return s == Status::ok ? core.setValues(function, slots, values) : s;
  });
}

Status refuseWrongType(void* instance, const Version& version, const char* function,
                       const char* type, const uint32_t vrs[], size_t nvr) noexcept {
  return guarded(instance, function, [&](Handle&, Instance& core) {
    if (nvr == 0) return Status::ok;
    if (vrs == nullptr) return core.error(function, text(version.valueReferences, " is null"));
    const Quantity* q = version.variable(vrs[0]);
    if (q == nullptr)
      return core.error(function, vrText(vrs[0]) + " is not a variable of this FMU");
    return core.error(function, std::string(q->name) + " (" + vrText(vrs[0]) + ") is a " +
                                    version.realType + " variable, not " + type);
  });
}

Status refuse(void* instance, const char* function, const char* why) noexcept {
  return guarded(instance, function,
                 [&](Handle&, Instance& core) { return core.error(function, why); });
}

Status setDebugLogging(void* instance, const char* function, bool loggingOn, size_t nCategories,
                       const char* const categories[]) noexcept {
  return guarded(instance, function, [&](Handle&, Instance& core) {
    if (nCategories > 0 && categories == nullptr) return core.error(function, "categories is null");
    for (size_t i = 0; i < nCategories; ++i) {
      const char* c = categories[i];
      if (c == nullptr || (std::strcmp(c, kLogError) != 0 && std::strcmp(c, kLogWarning) != 0 &&
                           std::strcmp(c, kLogCalls) != 0))
        return core.error(function,
                          std::string("unknown log category ") + (c == nullptr ? "(null)" : c));
    }
    core.setDebugLogging(loggingOn);
    return Status::ok;
  });
}

Status getState(const StateCall& call, void** state) {
  if (state == nullptr) return call.core.error(call.function, text(call.name, " is null"));
  if (const Status s = call.core.allow(Call::getState, call.function); s != Status::ok) return s;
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
