// The S-function interface shared by block modules and the host application.
//
// A block source defines S_FUNCTION_NAME and S_FUNCTION_LEVEL, includes this
// header as "simstruc.h", writes its mdl* routines against the macros below
// and ends with the platform's usual trailer, which includes the gateway
// "simulink.c" when MATLAB_MEX_FILE is defined (as every module build here
// defines it). The SimStruct is a plain struct laid out
// identically in the host and in every module: the host owns it and everything
// it points to; the block only reads and writes through the accessors.
#pragma once

#include <cstddef>
#include <cstdint>

typedef double real_T;
typedef double time_T;
typedef int int_T;
typedef unsigned int uint_T;
typedef int32_t int32_T;
typedef uint32_t uint32_T;
typedef bool boolean_T;
typedef char char_T;
typedef const real_T* const* InputRealPtrsType;

struct SimStruct_tag;
typedef struct SimStruct_tag SimStruct;

// Bumped whenever the layout below changes; the gateway refuses a host built
// against another layout instead of reading through mismatched offsets.
#define SWINGREF_SIMSTRUCT_ABI 3U

// The most ports of each kind a host can grant: the port tables are held in
// the SimStruct itself, so that a per-sample port accessor reads its port's
// entry at a fixed offset from the block's SimStruct pointer, with no table
// pointer loaded first.
#define SWINGREF_SIMSTRUCT_PORT_ROOM 64

// The most elements of an input port: its element pointers are held in the
// SimStruct too, so that an input element is read with two loads from the
// block's SimStruct pointer (its pointer, then its value) rather than three.
#define SWINGREF_SIMSTRUCT_ELEMENT_ROOM 16
#define SWINGREF_SIMSTRUCT_TEXT_(n) #n
#define SWINGREF_SIMSTRUCT_TEXT(n) SWINGREF_SIMSTRUCT_TEXT_(n)

typedef struct {
  int_T width;
  int_T directFeedThrough;
  // One per element, set by the host after registration.
  const real_T* signalPtrs[SWINGREF_SIMSTRUCT_ELEMENT_ROOM];
} ssInputPortInfo;

typedef struct {
  int_T width;
  real_T* signal;  // width contiguous doubles, set by the host after registration
} ssOutputPortInfo;

typedef struct {
  void (*mdlInitializeSizes)(SimStruct* S);
  void (*mdlInitializeSampleTimes)(SimStruct* S);
  void (*mdlStart)(SimStruct* S);
  void (*mdlOutputs)(SimStruct* S, int_T tid);
  void (*mdlTerminate)(SimStruct* S);
  void (*mdlZeroCrossings)(SimStruct* S);
  void (*mdlGetTimeOfNextVarHit)(SimStruct* S);
} ssRoutineTable;

struct SimStruct_tag {
  // Written by the host before registration.
  uint32_T abiVersion;       // SWINGREF_SIMSTRUCT_ABI
  uint32_T structSize;       // sizeof(SimStruct) as the host sees it
  const char_T* modelName;   // the S-function name the host loaded the module under
  const char_T* path;        // the block's path in the model
  int_T sfcnParamsCount;     // dialog parameters the host supplies
  int_T inputPortCapacity;   // most input ports the host accepts, up to the room
  int_T outputPortCapacity;  // most output ports the host accepts, up to the room
  int_T sampleTimeCapacity;  // entries of sampleTimes/offsetTimes once allocated
  time_T* sampleTimes;
  time_T* offsetTimes;

  // Written by the block during registration; the host's defaults are 0.
  int_T numSFcnParams;
  int_T requestedInputPorts;   // last count asked of ssSetNumInputPorts, granted or not
  int_T requestedOutputPorts;  // likewise for ssSetNumOutputPorts
  int_T numInputPorts;
  int_T numOutputPorts;
  int_T numContStates;
  int_T numDiscStates;
  int_T numRWork;
  int_T numIWork;
  int_T numPWork;
  int_T numSampleTimes;
  uint_T options;

  // Work vectors, allocated by the host from the registered lengths.
  real_T* rwork;
  int_T* iwork;
  void** pwork;

  // Set by the block or the gateway; the host checks it after every call.
  const char_T* errorStatus;

  // Installed by the gateway.
  ssRoutineTable routines;

  // The first inputPortCapacity and outputPortCapacity entries are the host's to grant.
  ssInputPortInfo inputPorts[SWINGREF_SIMSTRUCT_PORT_ROOM];
  ssOutputPortInfo outputPorts[SWINGREF_SIMSTRUCT_PORT_ROOM];
};

// Registration limits a port index to the declared ports; a bad index marks
// the error instead of writing beyond the host's tables.
inline bool ssCheckPortIndex_(SimStruct* S, int_T port, int_T count) {
  if (port >= 0 && port < count) return true;
  S->errorStatus = "port index out of range";
  return false;
}

inline void ssSetNumSFcnParams(SimStruct* S, int_T n) { S->numSFcnParams = n; }
inline int_T ssGetNumSFcnParams(const SimStruct* S) { return S->numSFcnParams; }
inline int_T ssGetSFcnParamsCount(const SimStruct* S) { return S->sfcnParamsCount; }

// Port counts are requests the host may refuse: false when it does. No
// capacity a host states takes a block beyond the room.
inline boolean_T ssSetNumInputPorts(SimStruct* S, int_T n) {
  S->requestedInputPorts = n;
  if (n < 0 || n > S->inputPortCapacity || n > SWINGREF_SIMSTRUCT_PORT_ROOM) return false;
  S->numInputPorts = n;
  for (int_T k = 0; k < n; ++k) S->inputPorts[k] = ssInputPortInfo{0, 0, {}};
  return true;
}
inline boolean_T ssSetNumOutputPorts(SimStruct* S, int_T n) {
  S->requestedOutputPorts = n;
  if (n < 0 || n > S->outputPortCapacity || n > SWINGREF_SIMSTRUCT_PORT_ROOM) return false;
  S->numOutputPorts = n;
  for (int_T k = 0; k < n; ++k) S->outputPorts[k] = ssOutputPortInfo{0, nullptr};
  return true;
}
inline int_T ssGetNumInputPorts(const SimStruct* S) { return S->numInputPorts; }
inline int_T ssGetNumOutputPorts(const SimStruct* S) { return S->numOutputPorts; }

// A width beyond the element room marks the error too, as the host could
// not hold the port's element pointers.
inline void ssSetInputPortWidth(SimStruct* S, int_T port, int_T width) {
  if (!ssCheckPortIndex_(S, port, S->numInputPorts)) return;
  if (width > SWINGREF_SIMSTRUCT_ELEMENT_ROOM) {
    S->errorStatus = "input port wider than the host's room of " SWINGREF_SIMSTRUCT_TEXT(
        SWINGREF_SIMSTRUCT_ELEMENT_ROOM) " elements";
    return;
  }
  S->inputPorts[port].width = width;
}
inline void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T port, int_T dft) {
  if (ssCheckPortIndex_(S, port, S->numInputPorts)) S->inputPorts[port].directFeedThrough = dft;
}
inline void ssSetOutputPortWidth(SimStruct* S, int_T port, int_T width) {
  if (ssCheckPortIndex_(S, port, S->numOutputPorts)) S->outputPorts[port].width = width;
}
inline int_T ssGetInputPortWidth(const SimStruct* S, int_T port) {
  return S->inputPorts[port].width;
}
inline int_T ssGetOutputPortWidth(const SimStruct* S, int_T port) {
  return S->outputPorts[port].width;
}

inline void ssSetNumContStates(SimStruct* S, int_T n) { S->numContStates = n; }
inline void ssSetNumDiscStates(SimStruct* S, int_T n) { S->numDiscStates = n; }
inline void ssSetNumRWork(SimStruct* S, int_T n) { S->numRWork = n; }
inline void ssSetNumIWork(SimStruct* S, int_T n) { S->numIWork = n; }
inline void ssSetNumPWork(SimStruct* S, int_T n) { S->numPWork = n; }
inline void ssSetNumSampleTimes(SimStruct* S, int_T n) { S->numSampleTimes = n; }
inline void ssSetOptions(SimStruct* S, uint_T options) { S->options = options; }
inline int_T ssGetNumRWork(const SimStruct* S) { return S->numRWork; }
inline int_T ssGetNumIWork(const SimStruct* S) { return S->numIWork; }
inline int_T ssGetNumPWork(const SimStruct* S) { return S->numPWork; }

inline void ssSetSampleTime(SimStruct* S, int_T slot, time_T period) {
  if (ssCheckPortIndex_(S, slot, S->sampleTimeCapacity)) S->sampleTimes[slot] = period;
}
inline void ssSetOffsetTime(SimStruct* S, int_T slot, time_T offset) {
  if (ssCheckPortIndex_(S, slot, S->sampleTimeCapacity)) S->offsetTimes[slot] = offset;
}

// The per-sample accessors do no checking: a block reads only its declared ports.
inline InputRealPtrsType ssGetInputPortRealSignalPtrs(const SimStruct* S, int_T port) {
  return S->inputPorts[port].signalPtrs;
}
inline real_T* ssGetOutputPortRealSignal(const SimStruct* S, int_T port) {
  return S->outputPorts[port].signal;
}
inline real_T* ssGetRWork(const SimStruct* S) { return S->rwork; }
inline int_T* ssGetIWork(const SimStruct* S) { return S->iwork; }
inline void** ssGetPWork(const SimStruct* S) { return S->pwork; }

inline void ssSetErrorStatus(SimStruct* S, const char_T* message) { S->errorStatus = message; }
inline const char_T* ssGetErrorStatus(const SimStruct* S) { return S->errorStatus; }
inline const char_T* ssGetModelName(const SimStruct* S) { return S->modelName; }
inline const char_T* ssGetPath(const SimStruct* S) { return S->path; }

#define UNUSED_ARG(arg) ((void)(arg))
