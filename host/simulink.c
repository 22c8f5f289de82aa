// The gateway of a block module, included once at the end of the block source,
// after its mdl* routines, under the name the platform's own gateway has, so
// that a block source ends with the platform's usual trailer. It is compiled
// as part of the block's C++ translation unit. It defines mexFunction, the
// module's only export.
//
// Two ways in:
//  - From the host, as host_call.h describes. The register request runs the
//    name check, installs the routine table, then mdlInitializeSizes. Any
//    other request sets the error status. Failures the host must not continue
//    from stop with mexErrMsgTxt.
//  - The way MATLAB calls an S-function, [sys,x0,str,ts] = f(t,x,u,flag,p1,...),
//    with plhs holding room for max(nlhs, 1) results. Only flag 0 is served:
//    sys is the sizes vector [continuous states, discrete states, total output
//    width, total input width, 0, any direct feedthrough, sample times], x0 and
//    str are empty and ts holds one [period offset] row per sample time slot.
#pragma once

#ifndef S_FUNCTION_NAME
#error "define S_FUNCTION_NAME before including the gateway"
#endif
#if !defined(S_FUNCTION_LEVEL) || S_FUNCTION_LEVEL != 2
#error "the gateway serves level 2 S-functions only"
#endif

#include <cstring>

#include "host_call.h"
#include "mex.h"
#include "simstruc.h"

#define SWINGREF_GATEWAY_STR_(x) #x
#define SWINGREF_GATEWAY_STR(x) SWINGREF_GATEWAY_STR_(x)

namespace {

constexpr const char* kGatewayName = SWINGREF_GATEWAY_STR(S_FUNCTION_NAME);
constexpr const char* kGatewayInvalidFlag = "Invalid flag encountered in simulink";

[[maybe_unused]] void gatewayZeroCrossings(SimStruct* S) {
  ssSetErrorStatus(S,
                   "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and "
                   "have a mdlZeroCrossings routine");
}

[[maybe_unused]] void gatewayTimeOfNextVarHit(SimStruct* S) {
  ssSetErrorStatus(S,
                   "To have a variable sample time, you must define "
                   "MDL_GET_TIME_OF_NEXT_VAR_HIT and add a mdlGetTimeOfNextVarHit routine");
}

void gatewayInstallRoutines(SimStruct* S) {
  S->routines.mdlInitializeSizes = mdlInitializeSizes;
  S->routines.mdlInitializeSampleTimes = mdlInitializeSampleTimes;
#ifdef MDL_START
  S->routines.mdlStart = mdlStart;
#else
  S->routines.mdlStart = nullptr;
#endif
  S->routines.mdlOutputs = mdlOutputs;
  S->routines.mdlTerminate = mdlTerminate;
#ifdef MDL_ZERO_CROSSINGS
  S->routines.mdlZeroCrossings = mdlZeroCrossings;
#else
  S->routines.mdlZeroCrossings = gatewayZeroCrossings;
#endif
#ifdef MDL_GET_TIME_OF_NEXT_VAR_HIT
  S->routines.mdlGetTimeOfNextVarHit = mdlGetTimeOfNextVarHit;
#else
  S->routines.mdlGetTimeOfNextVarHit = gatewayTimeOfNextVarHit;
#endif
}

bool gatewayIsScalar(const mxArray* array, mxClassID classId) {
  return array != nullptr && mxGetClassID(array) == classId && mxGetNumberOfElements(array) == 1;
}

SimStruct* gatewayHostSimStruct(int nrhs, const mxArray* prhs[]) {
  if (nrhs != kHostCallNrhs || !gatewayIsScalar(prhs[0], mxUINT64_CLASS) ||
      !gatewayIsScalar(prhs[1], mxDOUBLE_CLASS)) {
    mexErrMsgIdAndTxt("swingref:gateway:hostCall", "S-function \"%s\": malformed host call",
                      kGatewayName);
  }
  uint64_t address;
  std::memcpy(&address, mxGetData(prhs[0]), sizeof address);
  auto* S = reinterpret_cast<SimStruct*>(static_cast<uintptr_t>(address));
  if (S == nullptr || S->abiVersion != SWINGREF_SIMSTRUCT_ABI ||
      S->structSize != sizeof(SimStruct)) {
    mexErrMsgIdAndTxt("swingref:gateway:abi",
                      "S-function \"%s\" was built for another SimStruct layout", kGatewayName);
  }
  return S;
}

void gatewayRegister(SimStruct* S) {
  const char* loadedAs = ssGetModelName(S) != nullptr ? ssGetModelName(S) : "";
  if (std::strcmp(loadedAs, kGatewayName) != 0) {
    mexErrMsgIdAndTxt("swingref:gateway:nameMismatch",
                      "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                      "%s\", whereas name of the S-function MEX file is \"%s\". The source needs "
                      "to be updated",
                      kGatewayName, loadedAs);
  }
  gatewayInstallRoutines(S);
  mdlInitializeSizes(S);
}

void gatewayFromHost(int nrhs, const mxArray* prhs[]) {
  SimStruct* S = gatewayHostSimStruct(nrhs, prhs);
  if (mxGetScalar(prhs[1]) == kHostRegisterRequest) {
    gatewayRegister(S);
  } else {
    ssSetErrorStatus(S, kGatewayInvalidFlag);
  }
}

[[noreturn]] void gatewayArgumentError(const char* what) {
  mexErrMsgIdAndTxt("swingref:gateway:arguments", "MEX level2 S-function \"%s\" %s", kGatewayName,
                    what);
}

constexpr int_T kGatewaySampleTimeRoom = 16;

mxArray* gatewayCreate(mwSize m, mwSize n) {
  mxArray* array = mxCreateDoubleMatrix(m, n, mxREAL);
  if (array == nullptr) mexErrMsgTxt("out of memory");
  return array;
}

void gatewayCheckMatlabRegistration(const SimStruct& S) {
  if (S.errorStatus != nullptr) mexErrMsgTxt(S.errorStatus);
  if (S.numSFcnParams != S.sfcnParamsCount) {
    mexErrMsgIdAndTxt("swingref:gateway:parameters",
                      "MEX level2 S-function \"%s\" expects %d parameters but was given %d",
                      kGatewayName, S.numSFcnParams, S.sfcnParamsCount);
  }
  if (S.numInputPorts != S.requestedInputPorts || S.numOutputPorts != S.requestedOutputPorts) {
    gatewayArgumentError("declares more ports than a sizes query can hold");
  }
}

mxArray* gatewaySizesVector(const SimStruct& S) {
  double inputWidth = 0.0, outputWidth = 0.0, feedthrough = 0.0;
  for (int_T k = 0; k < S.numInputPorts; ++k) {
    inputWidth += S.inputPorts[k].width;
    if (S.inputPorts[k].directFeedThrough != 0) feedthrough = 1.0;
  }
  for (int_T k = 0; k < S.numOutputPorts; ++k) outputWidth += S.outputPorts[k].width;
  const double sizes[7] = {
      double(S.numContStates), double(S.numDiscStates), outputWidth, inputWidth, 0.0, feedthrough,
      double(S.numSampleTimes)};
  mxArray* sys = gatewayCreate(7, 1);
  std::memcpy(mxGetPr(sys), sizes, sizeof sizes);
  return sys;
}

mxArray* gatewaySampleTimes(const SimStruct& S) {
  const auto slots = static_cast<mwSize>(S.sampleTimeCapacity);
  mxArray* ts = gatewayCreate(slots, 2);
  for (mwSize i = 0; i < slots; ++i) {
    mxGetPr(ts)[i] = S.sampleTimes[i];
    mxGetPr(ts)[slots + i] = S.offsetTimes[i];
  }
  return ts;
}

void gatewaySizesQuery(int nlhs, mxArray* plhs[], int nrhs) {
  time_T periods[kGatewaySampleTimeRoom] = {};
  time_T offsets[kGatewaySampleTimeRoom] = {};
  SimStruct S = {};
  S.abiVersion = SWINGREF_SIMSTRUCT_ABI;
  S.structSize = sizeof(SimStruct);
  S.modelName = kGatewayName;
  S.path = kGatewayName;
  S.sfcnParamsCount = nrhs - 4;
  S.inputPortCapacity = SWINGREF_SIMSTRUCT_PORT_ROOM;
  S.outputPortCapacity = SWINGREF_SIMSTRUCT_PORT_ROOM;
  gatewayInstallRoutines(&S);
  mdlInitializeSizes(&S);
  gatewayCheckMatlabRegistration(S);
  const int_T slots = S.numSampleTimes > 0 ? S.numSampleTimes : 1;
  if (slots > kGatewaySampleTimeRoom) gatewayArgumentError("declares too many sample times");
  S.sampleTimeCapacity = slots;
  S.sampleTimes = periods;
  S.offsetTimes = offsets;
  mdlInitializeSampleTimes(&S);
  if (S.errorStatus != nullptr) mexErrMsgTxt(S.errorStatus);
  plhs[0] = gatewaySizesVector(S);
  if (nlhs > 1) plhs[1] = gatewayCreate(0, 0);
  if (nlhs > 2) plhs[2] = gatewayCreate(0, 0);
  if (nlhs > 3) plhs[3] = gatewaySampleTimes(S);
}

void gatewayFromMatlab(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 4) gatewayArgumentError("must be called with at least 4 right hand arguments");
  if (nlhs > 4) gatewayArgumentError("must be called with at most 4 left hand arguments");
  if (!gatewayIsScalar(prhs[3], mxDOUBLE_CLASS) || mxGetScalar(prhs[3]) != 0.0) {
    mexErrMsgIdAndTxt("swingref:gateway:flag", "%s", kGatewayInvalidFlag);
  }
  gatewaySizesQuery(nlhs, plhs, nrhs);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[],
                                                                   int nrhs,
                                                                   const mxArray* prhs[]) {
  if (nlhs < 0) {
    gatewayFromHost(nrhs, prhs);
  } else {
    gatewayFromMatlab(nlhs, plhs, nrhs, prhs);
  }
}
