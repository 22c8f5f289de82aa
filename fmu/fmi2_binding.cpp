// The FMI 2.0 Co-Simulation interface over the instance core: argument
// checks, value references to slots (an FMI 2 value reference is the slot
// itself), the resource URI, and the standard's statuses. Everything the
// model does is in the core.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "fmu/binding.h"
#include "fmu/fmi2_api.h"
#include "fmu/variables.h"

using namespace swingref::fmu;

namespace {

fmi2Status status(Status s) { return static_cast<fmi2Status>(s); }

fmi2Status wrongType(fmi2Component c, const char* function, const char* type,
                     const fmi2ValueReference vr[], size_t nvr) {
  return status(swingref::fmu::refuseWrongType(c, kFmi2, function, type, vr, nvr));
}

fmi2Status refused(fmi2Component c, const char* function, const char* why) {
  return status(swingref::fmu::refuse(c, function, why));
}

template <class Body>
fmi2Status stateCall(fmi2Component c, const char* function, Body&& body) {
  return status(swingref::fmu::stateCall(c, kFmi2, function, std::forward<Body>(body)));
}

// FMI 2 passes the resource folder as a file URI: file:///path, file:/path or
// file://localhost/path, percent-encoded. On Windows the path starts with a
// drive letter (file:///C:/...). Empty when it is no such URI.
std::filesystem::path resourceFolder(const char* uri) {
  std::string s(uri);
  if (s.rfind("file:", 0) != 0) return {};
  s.erase(0, 5);
  if (s.rfind("//", 0) == 0) {
    s.erase(0, 2);
    const size_t slash = s.find('/');
    if (slash == std::string::npos) return {};
    const std::string host = s.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    s.erase(0, slash);
  }
  std::string decoded;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      decoded += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += s[i];
    }
  }
#ifdef _WIN32
  if (decoded.size() >= 3 && decoded[0] == '/' && decoded[2] == ':') decoded.erase(0, 1);
#endif
  return std::filesystem::path(std::u8string(decoded.begin(), decoded.end()));
}

// FMI 2's start time arrives in fmi2SetupExperiment, before initialization.
struct Fmi2Handle : Handle {
  double startTime = 0.0;
};

}  // namespace

extern "C" {

const char* fmi2GetTypesPlatform(void) { return "default"; }
const char* fmi2GetVersion(void) { return "2.0"; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
  return status(
      setDebugLogging(c, "fmi2SetDebugLogging", loggingOn != fmi2False, nCategories, categories));
}

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean,
                              fmi2Boolean loggingOn) {
  const char* function = "fmi2Instantiate";
  if (functions == nullptr) return nullptr;
  LogFunction log;
  const std::string name = instanceName != nullptr ? instanceName : "";
  if (functions->logger != nullptr) {
    const fmi2CallbackLogger logger = functions->logger;
    const fmi2ComponentEnvironment environment = functions->componentEnvironment;
    log = [logger, environment, name](Status s, std::string_view category,
                                      std::string_view message) {
      const std::string k(category), m(message);
      logger(environment, name.c_str(), static_cast<fmi2Status>(s), k.c_str(), "%s", m.c_str());
    };
  }
  auto say = [&](const std::string& message) -> fmi2Component {
    if (log) log(Status::error, kLogError, std::string(function) + ": " + message);
    return nullptr;
  };
  try {
    if (name.empty()) return say("instanceName is empty");
    if (fmuType != fmi2CoSimulation) return say("this FMU is for Co-Simulation only");
    if (fmuGUID == nullptr || std::strcmp(fmuGUID, kInstantiationToken) != 0)
      return say(std::string("the GUID ") +
                 (fmuGUID == nullptr ? "(null)" : "\"" + std::string(fmuGUID) + "\"") +
                 " is not this FMU's " + kInstantiationToken);
    if (fmuResourceLocation == nullptr)
      return say("fmuResourceLocation is null; the FMU's modules are there");
    const std::filesystem::path resources = resourceFolder(fmuResourceLocation);
    if (resources.empty())
      return say(std::string("fmuResourceLocation \"") + fmuResourceLocation +
                 "\" is not a file URI of a local folder");
    auto core = Instance::create(name, resources, log, loggingOn != fmi2False);
    if (!core) return nullptr;
    auto handle = std::make_unique<Fmi2Handle>();
    handle->core = std::move(core);
    return static_cast<Handle*>(handle.release());
  } catch (const std::exception& failure) {
    return say(failure.what());
  } catch (...) {
    return nullptr;
  }
}

void fmi2FreeInstance(fmi2Component c) {
  if (c == nullptr) return;
  auto* handle = static_cast<Fmi2Handle*>(static_cast<Handle*>(c));
  try {
    if (handle->core->mode() == Mode::stepping) handle->core->terminate("fmi2FreeInstance");
  } catch (...) {
  }
  delete handle;
}

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime,
                               fmi2Boolean, fmi2Real) {
  const char* function = "fmi2SetupExperiment";
  return status(guarded(c, function, [&](Handle& handle, Instance& core) {
    if (const Status s = core.allow(Call::setupExperiment, function); s != Status::ok) return s;
    if (!std::isfinite(startTime)) return core.error(function, "the start time must be finite");
    static_cast<Fmi2Handle&>(handle).startTime = startTime;
    return Status::ok;
  }));
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
  const char* function = "fmi2EnterInitializationMode";
  return status(guarded(c, function, [&](Handle& handle, Instance& core) {
    return core.enterInitialization(function, static_cast<Fmi2Handle&>(handle).startTime);
  }));
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
  const char* function = "fmi2ExitInitializationMode";
  return status(guarded(
      c, function, [&](Handle&, Instance& core) { return core.exitInitialization(function); }));
}

fmi2Status fmi2Terminate(fmi2Component c) {
  const char* function = "fmi2Terminate";
  return status(
      guarded(c, function, [&](Handle&, Instance& core) { return core.terminate(function); }));
}

fmi2Status fmi2Reset(fmi2Component c) {
  const char* function = "fmi2Reset";
  return status(guarded(c, function, [&](Handle& handle, Instance& core) {
    static_cast<Fmi2Handle&>(handle).startTime = 0.0;
    return core.reset(function);
  }));
}

// FMI 2 has one value per reference.
fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
  return status(getReals(c, kFmi2, "fmi2GetReal", vr, nvr, value, nvr));
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
  return status(setReals(c, kFmi2, "fmi2SetReal", vr, nvr, value, nvr));
}

fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Integer[]) {
  return wrongType(c, "fmi2GetInteger", "Integer", vr, nvr);
}
fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          fmi2Boolean[]) {
  return wrongType(c, "fmi2GetBoolean", "Boolean", vr, nvr);
}
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String[]) {
  return wrongType(c, "fmi2GetString", "String", vr, nvr);
}
fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Integer[]) {
  return wrongType(c, "fmi2SetInteger", "Integer", vr, nvr);
}
fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                          const fmi2Boolean[]) {
  return wrongType(c, "fmi2SetBoolean", "Boolean", vr, nvr);
}
fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         const fmi2String[]) {
  return wrongType(c, "fmi2SetString", "String", vr, nvr);
}

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
  return stateCall(c, "fmi2GetFMUstate",
                   [&](const StateCall& call) { return getState(call, FMUstate); });
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
  return stateCall(c, "fmi2SetFMUstate",
                   [&](const StateCall& call) { return setState(call, FMUstate); });
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate) {
  return stateCall(c, "fmi2FreeFMUstate",
                   [&](const StateCall& call) { return freeState(call, FMUstate); });
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t* size) {
  return stateCall(c, "fmi2SerializedFMUstateSize", [&](const StateCall& call) {
    return serializedStateSize(call, FMUstate, size);
  });
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                 size_t size) {
  return stateCall(c, "fmi2SerializeFMUstate", [&](const StateCall& call) {
    return serializeState(call, FMUstate, serializedState, size);
  });
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate* FMUstate) {
  return stateCall(c, "fmi2DeSerializeFMUstate", [&](const StateCall& call) {
    return deserializeState(call, serializedState, size, FMUstate);
  });
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2ValueReference[], size_t, const fmi2Real[],
                                        fmi2Real[]) {
  return refused(c, "fmi2GetDirectionalDerivative", "this FMU provides no directional derivatives");
}

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                       const fmi2Integer[], const fmi2Real[]) {
  return refused(c, "fmi2SetRealInputDerivatives",
                 "this FMU does not interpolate inputs (canInterpolateInputs is false)");
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference[], size_t,
                                        const fmi2Integer[], fmi2Real[]) {
  return refused(c, "fmi2GetRealOutputDerivatives",
                 "this FMU provides no output derivatives (maxOutputDerivativeOrder 0)");
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize, fmi2Boolean) {
  const char* function = "fmi2DoStep";
  return status(guarded(c, function, [&](Handle&, Instance& core) {
    return core.doStep(function, currentCommunicationPoint, communicationStepSize);
  }));
}

fmi2Status fmi2CancelStep(fmi2Component c) {
  return refused(c, "fmi2CancelStep", "this FMU never returns fmi2Pending");
}

fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind, fmi2Status* value) {
  const char* function = "fmi2GetStatus";
  return status(guarded(c, function, [&](Handle&, Instance& core) {
    if (value == nullptr) return core.error(function, "value is null");
    return Status::discard;  // no asynchronous step: no status to give
  }));
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real* value) {
  const char* function = "fmi2GetRealStatus";
  return status(guarded(c, function, [&](Handle&, Instance& core) {
    if (value == nullptr) return core.error(function, "value is null");
    if (s != fmi2LastSuccessfulTime) return Status::discard;
    *value = core.time();
    return Status::ok;
  }));
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind, fmi2Integer* value) {
  const char* function = "fmi2GetIntegerStatus";
  return status(guarded(c, function, [&](Handle&, Instance& core) {
    if (value == nullptr) return core.error(function, "value is null");
    return Status::discard;
  }));
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean* value) {
  const char* function = "fmi2GetBooleanStatus";
  return status(guarded(c, function, [&](Handle&, Instance& core) {
    if (value == nullptr) return core.error(function, "value is null");
    if (s != fmi2Terminated) return Status::discard;
    *value = fmi2False;  // the FMU never asks to end the simulation
    return Status::ok;
  }));
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind, fmi2String* value) {
  const char* function = "fmi2GetStringStatus";
  return status(guarded(c, function, [&](Handle&, Instance& core) {
    if (value == nullptr) return core.error(function, "value is null");
    return Status::discard;
  }));
}

}  // extern "C"
