// The FMI 3.0 Co-Simulation interface over the instance core: argument
// checks, value references to slots, and the standard's statuses. Everything
// the model does is in the core.
#include <cstring>
#include <string>
#include <utility>

#include "fmu/binding.h"
#include "fmu/fmi3_api.h"
#include "fmu/variables.h"

using namespace swingref::fmu;

namespace {

fmi3Status status(Status s) { return static_cast<fmi3Status>(s); }

fmi3Status wrongType(fmi3Instance instance, const char* function, const char* type,
                     const fmi3ValueReference vrs[], size_t nvr) {
  return status(swingref::fmu::refuseWrongType(instance, kFmi3, function, type, vrs, nvr));
}

fmi3Status refused(fmi3Instance instance, const char* function, const char* why) {
  return status(swingref::fmu::refuse(instance, function, why));
}

template <class Body>
fmi3Status stateCall(fmi3Instance instance, const char* function, Body&& body) {
  return status(swingref::fmu::stateCall(instance, kFmi3, function, std::forward<Body>(body)));
}

std::filesystem::path utf8Path(const char* text) {
  const std::string s(text);
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

constexpr const char* kNoModelExchange = "this FMU is for Co-Simulation only";
constexpr const char* kNoEventMode = "this FMU has no Event Mode (hasEventMode=\"false\")";
constexpr const char* kNoClocks = "this FMU has no clocks";

fmi3Instance instantiate(fmi3String instanceName, fmi3String token, fmi3String resourcePath,
                         fmi3Boolean loggingOn, fmi3InstanceEnvironment environment,
                         fmi3LogMessageCallback logMessage, const char* refusal) {
  const char* function = "fmi3InstantiateCoSimulation";
  LogFunction log;
  if (logMessage != nullptr) {
    log = [environment, logMessage](Status s, std::string_view category, std::string_view message) {
      const std::string c(category), m(message);
      logMessage(environment, static_cast<fmi3Status>(s), c.c_str(), m.c_str());
    };
  }
  auto say = [&](const std::string& message) {
    if (log) log(Status::error, kLogError, std::string(function) + ": " + message);
    return nullptr;
  };
  try {
    if (refusal != nullptr) return say(refusal);
    if (instanceName == nullptr || instanceName[0] == '\0') return say("instanceName is empty");
    if (token == nullptr || std::strcmp(token, kInstantiationToken) != 0)
      return say(std::string("the instantiation token ") +
                 (token == nullptr ? "(null)" : "\"" + std::string(token) + "\"") +
                 " is not this FMU's " + kInstantiationToken);
    if (resourcePath == nullptr) return say("resourcePath is null; the FMU's modules are there");
    auto core = Instance::create(instanceName, utf8Path(resourcePath), log, loggingOn);
    if (!core) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->core = std::move(core);
    return handle.release();
  } catch (const std::exception& failure) {
    return say(failure.what());
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

const char* fmi3GetVersion(void) { return "3.0"; }

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
  return status(
      setDebugLogging(instance, "fmi3SetDebugLogging", loggingOn, nCategories, categories));
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String instantiationToken,
                                          fmi3String resourcePath, fmi3Boolean,
                                          fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment instanceEnvironment,
                                          fmi3LogMessageCallback logMessage) {
  return instantiate(instanceName, instantiationToken, resourcePath, loggingOn, instanceEnvironment,
                     logMessage, kNoModelExchange);
}

fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath, fmi3Boolean,
    fmi3Boolean loggingOn, fmi3Boolean eventModeUsed, fmi3Boolean, const fmi3ValueReference[],
    size_t nRequiredIntermediateVariables, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback) {
  const char* refusal = nullptr;
  if (eventModeUsed)
    refusal = "eventModeUsed is true, but this FMU has no Event Mode (hasEventMode=\"false\")";
  else if (nRequiredIntermediateVariables > 0)
    refusal = "this FMU has no intermediate variables to require";
  return instantiate(instanceName, instantiationToken, resourcePath, loggingOn, instanceEnvironment,
                     logMessage, refusal);
}

fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath, fmi3Boolean,
    fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback, fmi3LockPreemptionCallback,
    fmi3UnlockPreemptionCallback) {
  return instantiate(instanceName, instantiationToken, resourcePath, loggingOn, instanceEnvironment,
                     logMessage, kNoModelExchange);
}

void fmi3FreeInstance(fmi3Instance instance) {
  if (instance == nullptr) return;
  auto* handle = static_cast<Handle*>(instance);
  try {
    if (handle->core->mode() == Mode::stepping) handle->core->terminate("fmi3FreeInstance");
  } catch (...) {
  }
  delete handle;
}

fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean, fmi3Float64,
                                       fmi3Float64 startTime, fmi3Boolean, fmi3Float64) {
  const char* function = "fmi3EnterInitializationMode";
  return status(guarded(instance, function, [&](Handle&, Instance& core) {
    return core.enterInitialization(function, startTime);
  }));
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
  const char* function = "fmi3ExitInitializationMode";
  return status(guarded(instance, function, [&](Handle&, Instance& core) {
    return core.exitInitialization(function);
  }));
}

fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
  return refused(instance, "fmi3EnterEventMode", kNoEventMode);
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
  const char* function = "fmi3Terminate";
  return status(guarded(instance, function,
                        [&](Handle&, Instance& core) { return core.terminate(function); }));
}

fmi3Status fmi3Reset(fmi3Instance instance) {
  const char* function = "fmi3Reset";
  return status(
      guarded(instance, function, [&](Handle&, Instance& core) { return core.reset(function); }));
}

fmi3Status fmi3GetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float64 values[], size_t nValues) {
  return status(getReals(instance, kFmi3, "fmi3GetFloat64", valueReferences, nValueReferences,
                         values, nValues));
}

fmi3Status fmi3SetFloat64(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float64 values[], size_t nValues) {
  return status(setReals(instance, kFmi3, "fmi3SetFloat64", valueReferences, nValueReferences,
                         values, nValues));
}

#define SWINGREF_WRONG_TYPE(Name, Type)                                                       \
  fmi3Status fmi3Get##Name(fmi3Instance instance, const fmi3ValueReference vrs[], size_t nvr, \
                           Type[], size_t) {                                                  \
    return wrongType(instance, "fmi3Get" #Name, #Name, vrs, nvr);                             \
  }                                                                                           \
  fmi3Status fmi3Set##Name(fmi3Instance instance, const fmi3ValueReference vrs[], size_t nvr, \
                           const Type[], size_t) {                                            \
    return wrongType(instance, "fmi3Set" #Name, #Name, vrs, nvr);                             \
  }

SWINGREF_WRONG_TYPE(Float32, fmi3Float32)
SWINGREF_WRONG_TYPE(Int8, fmi3Int8)
SWINGREF_WRONG_TYPE(UInt8, fmi3UInt8)
SWINGREF_WRONG_TYPE(Int16, fmi3Int16)
SWINGREF_WRONG_TYPE(UInt16, fmi3UInt16)
SWINGREF_WRONG_TYPE(Int32, fmi3Int32)
SWINGREF_WRONG_TYPE(UInt32, fmi3UInt32)
SWINGREF_WRONG_TYPE(Int64, fmi3Int64)
SWINGREF_WRONG_TYPE(UInt64, fmi3UInt64)
SWINGREF_WRONG_TYPE(Boolean, fmi3Boolean)
SWINGREF_WRONG_TYPE(String, fmi3String)
#undef SWINGREF_WRONG_TYPE

fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference vrs[], size_t nvr,
                         size_t[], fmi3Binary[], size_t) {
  return wrongType(instance, "fmi3GetBinary", "Binary", vrs, nvr);
}
fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference vrs[], size_t nvr,
                         const size_t[], const fmi3Binary[], size_t) {
  return wrongType(instance, "fmi3SetBinary", "Binary", vrs, nvr);
}
fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference vrs[], size_t nvr,
                        fmi3Clock[]) {
  return wrongType(instance, "fmi3GetClock", "Clock", vrs, nvr);
}
fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference vrs[], size_t nvr,
                        const fmi3Clock[]) {
  return wrongType(instance, "fmi3SetClock", "Clock", vrs, nvr);
}

fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t*) {
  return refused(instance, "fmi3GetNumberOfVariableDependencies",
                 "this FMU gives no per-element dependencies");
}
fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference, size_t[],
                                       fmi3ValueReference[], size_t[], fmi3DependencyKind[],
                                       size_t) {
  return refused(instance, "fmi3GetVariableDependencies",
                 "this FMU gives no per-element dependencies");
}

fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState* FMUState) {
  return stateCall(instance, "fmi3GetFMUState",
                   [&](const StateCall& call) { return getState(call, FMUState); });
}

fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState FMUState) {
  return stateCall(instance, "fmi3SetFMUState",
                   [&](const StateCall& call) { return setState(call, FMUState); });
}

fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState* FMUState) {
  return stateCall(instance, "fmi3FreeFMUState",
                   [&](const StateCall& call) { return freeState(call, FMUState); });
}

fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState FMUState, size_t* size) {
  return stateCall(instance, "fmi3SerializedFMUStateSize", [&](const StateCall& call) {
    return serializedStateSize(call, FMUState, size);
  });
}

fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState FMUState,
                                 fmi3Byte serializedState[], size_t size) {
  return stateCall(instance, "fmi3SerializeFMUState", [&](const StateCall& call) {
    return serializeState(call, FMUState, serializedState, size);
  });
}

fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte serializedState[],
                                   size_t size, fmi3FMUState* FMUState) {
  return stateCall(instance, "fmi3DeserializeFMUState", [&](const StateCall& call) {
    return deserializeState(call, serializedState, size, FMUState);
  });
}

fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                        const fmi3ValueReference[], size_t, const fmi3Float64[],
                                        size_t, fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetDirectionalDerivative",
                 "this FMU provides no directional derivatives");
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3ValueReference[], size_t, const fmi3Float64[], size_t,
                                    fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetAdjointDerivative", "this FMU provides no adjoint derivatives");
}

fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
  return refused(instance, "fmi3EnterConfigurationMode", "this FMU has no structural parameters");
}
fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
  return refused(instance, "fmi3ExitConfigurationMode", "this FMU has no structural parameters");
}

fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  fmi3Float64[], fmi3IntervalQualifier[]) {
  return refused(instance, "fmi3GetIntervalDecimal", kNoClocks);
}
fmi3Status fmi3GetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   fmi3UInt64[], fmi3UInt64[], fmi3IntervalQualifier[]) {
  return refused(instance, "fmi3GetIntervalFraction", kNoClocks);
}
fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               fmi3Float64[]) {
  return refused(instance, "fmi3GetShiftDecimal", kNoClocks);
}
fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                fmi3UInt64[], fmi3UInt64[]) {
  return refused(instance, "fmi3GetShiftFraction", kNoClocks);
}
fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                  const fmi3Float64[]) {
  return refused(instance, "fmi3SetIntervalDecimal", kNoClocks);
}
fmi3Status fmi3SetIntervalFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                   const fmi3UInt64[], const fmi3UInt64[]) {
  return refused(instance, "fmi3SetIntervalFraction", kNoClocks);
}
fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[], size_t,
                               const fmi3Float64[]) {
  return refused(instance, "fmi3SetShiftDecimal", kNoClocks);
}
fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                const fmi3UInt64[], const fmi3UInt64[]) {
  return refused(instance, "fmi3SetShiftFraction", kNoClocks);
}
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
  return refused(instance, "fmi3EvaluateDiscreteStates", kNoEventMode);
}
fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*,
                                    fmi3Boolean*, fmi3Boolean*, fmi3Float64*) {
  return refused(instance, "fmi3UpdateDiscreteStates", kNoEventMode);
}

fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
  return refused(instance, "fmi3EnterContinuousTimeMode", kNoModelExchange);
}
fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean, fmi3Boolean*,
                                       fmi3Boolean*) {
  return refused(instance, "fmi3CompletedIntegratorStep", kNoModelExchange);
}
fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64) {
  return refused(instance, "fmi3SetTime", kNoModelExchange);
}
fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64[], size_t) {
  return refused(instance, "fmi3SetContinuousStates", kNoModelExchange);
}
fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetContinuousStateDerivatives", kNoModelExchange);
}
fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetEventIndicators", kNoModelExchange);
}
fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetContinuousStates", kNoModelExchange);
}
fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetNominalsOfContinuousStates", kNoModelExchange);
}
fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t*) {
  return refused(instance, "fmi3GetNumberOfEventIndicators", kNoModelExchange);
}
fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t*) {
  return refused(instance, "fmi3GetNumberOfContinuousStates", kNoModelExchange);
}

fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
  return refused(instance, "fmi3EnterStepMode", kNoEventMode);
}

fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int32[], fmi3Float64[], size_t) {
  return refused(instance, "fmi3GetOutputDerivatives",
                 "this FMU provides no output derivatives (maxOutputDerivativeOrder 0)");
}

fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                      fmi3Float64 communicationStepSize, fmi3Boolean,
                      fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                      fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
  const char* function = "fmi3DoStep";
  return status(guarded(instance, function, [&](Handle&, Instance& core) {
    if (eventHandlingNeeded == nullptr || terminateSimulation == nullptr ||
        earlyReturn == nullptr || lastSuccessfulTime == nullptr)
      return core.error(function,
                        "eventHandlingNeeded, terminateSimulation, earlyReturn and "
                        "lastSuccessfulTime must not be null");
    const Status s = core.doStep(function, currentCommunicationPoint, communicationStepSize);
    *eventHandlingNeeded = false;
    *terminateSimulation = false;
    *earlyReturn = false;
    // A whole step reaches the importer's own time; the instance's is at the
    // sample nearest to it.
    *lastSuccessfulTime =
        s == Status::ok ? currentCommunicationPoint + communicationStepSize : core.time();
    return s;
  }));
}

fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference, fmi3Float64) {
  return refused(instance, "fmi3ActivateModelPartition", kNoModelExchange);
}

}  // extern "C"
