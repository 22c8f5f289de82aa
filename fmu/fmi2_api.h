// The FMI 2.0 C interface as this FMU speaks it: the platform types, the
// callback structure and the common and Co-Simulation functions, declared in
// this project from the text of the FMI 2.0.5 standard (sections 2.1 and 4).
// No header of the standard is copied. An FMU that is a shared library
// exports the functions under their plain names.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define SWINGREF_FMI2_EXPORT __declspec(dllexport)
#else
#define SWINGREF_FMI2_EXPORT __attribute__((visibility("default")))
#endif

// Platform types (2.1.2), the "default" types platform.
typedef void* fmi2Component;
typedef void* fmi2ComponentEnvironment;
typedef void* fmi2FMUstate;
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
typedef int fmi2Integer;
typedef int fmi2Boolean;
typedef char fmi2Char;
typedef const fmi2Char* fmi2String;
typedef char fmi2Byte;

#define fmi2True 1
#define fmi2False 0

typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;
typedef enum {
  fmi2DoStepStatus,
  fmi2PendingStatus,
  fmi2LastSuccessfulTime,
  fmi2Terminated
} fmi2StatusKind;

// Callbacks (2.1.5). The logger's message is a printf format.
typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment componentEnvironment,
                                   fmi2String instanceName, fmi2Status status,
                                   fmi2String category, fmi2String message, ...);
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
typedef void (*fmi2CallbackFreeMemory)(void* obj);
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment componentEnvironment,
                                 fmi2Status status);

typedef struct {
  const fmi2CallbackLogger logger;
  const fmi2CallbackAllocateMemory allocateMemory;
  const fmi2CallbackFreeMemory freeMemory;
  const fmi2StepFinished stepFinished;
  const fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

// Common functions (2.1).
SWINGREF_FMI2_EXPORT const char* fmi2GetTypesPlatform(void);
SWINGREF_FMI2_EXPORT const char* fmi2GetVersion(void);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn,
                                                    size_t nCategories,
                                                    const fmi2String categories[]);
SWINGREF_FMI2_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType,
                                                   fmi2String fmuGUID,
                                                   fmi2String fmuResourceLocation,
                                                   const fmi2CallbackFunctions* functions,
                                                   fmi2Boolean visible, fmi2Boolean loggingOn);
SWINGREF_FMI2_EXPORT void fmi2FreeInstance(fmi2Component c);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined,
                                                    fmi2Real tolerance, fmi2Real startTime,
                                                    fmi2Boolean stopTimeDefined,
                                                    fmi2Real stopTime);
SWINGREF_FMI2_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c);
SWINGREF_FMI2_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c);
SWINGREF_FMI2_EXPORT fmi2Status fmi2Terminate(fmi2Component c);
SWINGREF_FMI2_EXPORT fmi2Status fmi2Reset(fmi2Component c);

SWINGREF_FMI2_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[],
                                            size_t nvr, fmi2Real value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                               size_t nvr, fmi2Integer value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                               size_t nvr, fmi2Boolean value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[],
                                              size_t nvr, fmi2String value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[],
                                            size_t nvr, const fmi2Real value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                               size_t nvr, const fmi2Integer value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                               size_t nvr, const fmi2Boolean value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[],
                                              size_t nvr, const fmi2String value[]);

SWINGREF_FMI2_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate* FMUstate);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate);
SWINGREF_FMI2_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate* FMUstate);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate,
                                                           size_t* size);
SWINGREF_FMI2_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate,
                                                      fmi2Byte serializedState[], size_t size);
SWINGREF_FMI2_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c,
                                                        const fmi2Byte serializedState[],
                                                        size_t size, fmi2FMUstate* FMUstate);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetDirectionalDerivative(
    fmi2Component c, const fmi2ValueReference vUnknown_ref[], size_t nUnknown,
    const fmi2ValueReference vKnown_ref[], size_t nKnown, const fmi2Real dvKnown[],
    fmi2Real dvUnknown[]);

// Co-Simulation (4.2).
SWINGREF_FMI2_EXPORT fmi2Status fmi2SetRealInputDerivatives(fmi2Component c,
                                                            const fmi2ValueReference vr[],
                                                            size_t nvr,
                                                            const fmi2Integer order[],
                                                            const fmi2Real value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c,
                                                             const fmi2ValueReference vr[],
                                                             size_t nvr,
                                                             const fmi2Integer order[],
                                                             fmi2Real value[]);
SWINGREF_FMI2_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                                           fmi2Real communicationStepSize,
                                           fmi2Boolean noSetFMUStatePriorToCurrentPoint);
SWINGREF_FMI2_EXPORT fmi2Status fmi2CancelStep(fmi2Component c);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s,
                                              fmi2Status* value);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s,
                                                  fmi2Real* value);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s,
                                                     fmi2Integer* value);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s,
                                                     fmi2Boolean* value);
SWINGREF_FMI2_EXPORT fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s,
                                                    fmi2String* value);

#ifdef __cplusplus
}
#endif
