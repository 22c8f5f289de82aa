// Which FMI call the instance takes in which of its modes: one table for both
// versions, looked up by the core before it does anything, so that a call in
// the wrong state is refused alike by FMI 3 and FMI 2, with one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace swingref::fmu {

enum class Mode {
  instantiated,    // after instantiate and reset
  initialization,  // between enter and exit of initialization
  stepping,        // FMI 3 Step Mode, FMI 2 stepComplete
  terminated,
  failed,  // a block stopped the model; only reset and free remain
};

// The calls whose mode matters; the others (logging, the serialized state's
// bytes, free) are taken in any mode.
enum class Call {
  setupExperiment,
  enterInitialization,
  exitInitialization,
  doStep,
  terminate,
  reset,
  getValues,
  setInput,
  setParameter,
  getState,
  setState,
};

constexpr uint32_t modeBit(Mode mode) { return uint32_t{1} << static_cast<uint32_t>(mode); }

inline constexpr uint32_t kAnyMode = modeBit(Mode::instantiated) | modeBit(Mode::initialization) |
                                     modeBit(Mode::stepping) | modeBit(Mode::terminated) |
                                     modeBit(Mode::failed);

struct CallRule {
  Call call;
  uint32_t modes;         // the modes the call is taken in
  std::string_view when;  // how a refusal says where it is taken
};

inline constexpr CallRule kCallRules[] = {
    {Call::setupExperiment, modeBit(Mode::instantiated), "only after instantiation or reset"},
    {Call::enterInitialization, modeBit(Mode::instantiated), "only after instantiation or reset"},
    {Call::exitInitialization, modeBit(Mode::initialization), "only in Initialization Mode"},
    {Call::doStep, modeBit(Mode::stepping), "only after initialization"},
    {Call::terminate, modeBit(Mode::stepping), "only after initialization"},
    {Call::reset, kAnyMode, ""},
    {Call::getValues,
     modeBit(Mode::initialization) | modeBit(Mode::stepping) | modeBit(Mode::terminated),
     "only from Initialization Mode on"},
    {Call::setInput,
     modeBit(Mode::instantiated) | modeBit(Mode::initialization) | modeBit(Mode::stepping),
     "only before termination"},
    {Call::setParameter, modeBit(Mode::instantiated) | modeBit(Mode::initialization),
     "only before the end of initialization"},
    {Call::getState, kAnyMode & ~modeBit(Mode::failed), "reset first"},
    {Call::setState, kAnyMode & ~modeBit(Mode::failed), "reset first"},
};

constexpr const CallRule& ruleOf(Call call) {
  for (const CallRule& rule : kCallRules)
    if (rule.call == call) return rule;
  return kCallRules[0];
}

constexpr bool allowedIn(Call call, Mode mode) { return (ruleOf(call).modes & modeBit(mode)) != 0; }

// Every call has its rule, in the order of the enumeration.
static_assert([] {
  for (size_t i = 0; i < std::size(kCallRules); ++i)
    if (static_cast<size_t>(kCallRules[i].call) != i) return false;
  return std::size(kCallRules) == static_cast<size_t>(Call::setState) + 1;
}());

}  // namespace swingref::fmu
