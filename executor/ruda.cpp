// RUDA, the executor block: drives axes A and B one sample per call from the
// latched swing plan and its four command inputs. All of its memory is the
// state record over IWork and RWork.
#define S_FUNCTION_NAME RUDA
#define S_FUNCTION_LEVEL 2

#include "executor/executor_phase.h"
#include "executor/executor_step.h"
#include "executor/running_branch.h"
#include "simstruc.h"

// The input ports, in the order ExecutorInputs holds them.
enum InputPort : int_T {
  swingBreaksPort,
  swingAccelsPort,
  strokeBreaksPort,
  runCmdPort,
  repositionCmdPort,
  targetAnglePort,
  sampleRatePort,
  inputPortCount
};

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 0);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;

  if (!ssSetNumInputPorts(S, inputPortCount)) return;
  const int_T inputWidths[inputPortCount] = {6, 6, 4, 1, 1, 1, 1};
  for (int_T k = 0; k < inputPortCount; ++k) ssSetInputPortWidth(S, k, inputWidths[k]);
  for (int_T k = 0; k < inputPortCount; ++k) ssSetInputPortDirectFeedThrough(S, k, 1);

  if (!ssSetNumOutputPorts(S, 6)) return;
  for (int_T k = 0; k < 6; ++k) ssSetOutputPortWidth(S, k, 1);

  ssSetNumIWork(S, swingref::kExecutorIWorkLength);
  ssSetNumRWork(S, swingref::kExecutorRWorkLength);
  ssSetNumSampleTimes(S, -1);
  ssSetOptions(S, 0x80002U);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, -1.0);
  ssSetOffsetTime(S, 0, 0.0);
}

static swingref::ExecutorState stateOf(SimStruct* S) {
  return swingref::ExecutorState(ssGetIWork(S), ssGetRWork(S));
}

#define MDL_START
static void mdlStart(SimStruct* S) { swingref::executorStart(stateOf(S)); }

static swingref::ExecutorInputs inputsOf(SimStruct* S) {
  // The plan ports stay as element pointers: the plan is read only when latched.
  return {
      ssGetInputPortRealSignalPtrs(S, swingBreaksPort),
      ssGetInputPortRealSignalPtrs(S, swingAccelsPort),
      ssGetInputPortRealSignalPtrs(S, strokeBreaksPort),
      *ssGetInputPortRealSignalPtrs(S, runCmdPort)[0],
      *ssGetInputPortRealSignalPtrs(S, repositionCmdPort)[0],
      *ssGetInputPortRealSignalPtrs(S, targetAnglePort)[0],
      *ssGetInputPortRealSignalPtrs(S, sampleRatePort)[0],
  };
}

static swingref::ExecutorOutputs outputsOf(SimStruct* S) {
  return {{ssGetOutputPortRealSignal(S, 0), ssGetOutputPortRealSignal(S, 1),
           ssGetOutputPortRealSignal(S, 2), ssGetOutputPortRealSignal(S, 3),
           ssGetOutputPortRealSignal(S, 4), ssGetOutputPortRealSignal(S, 5)}};
}

// The output ports as the steady swing writes them: each looked up where the
// sample is written, so that the routine needs no register it must save.
struct PortOutputs {
  SimStruct* S;
  swingref::AxisOutputs axisA() const noexcept {
    return {*ssGetOutputPortRealSignal(S, 0), *ssGetOutputPortRealSignal(S, 1),
            *ssGetOutputPortRealSignal(S, 2)};
  }
  swingref::AxisOutputs axisB() const noexcept {
    return {*ssGetOutputPortRealSignal(S, 3), *ssGetOutputPortRealSignal(S, 4),
            *ssGetOutputPortRealSignal(S, 5)};
  }
};

// The branches, with the views of every port.
[[gnu::noinline]] static void branchStep(SimStruct* S) {
  swingref::executorBranchStep(inputsOf(S), stateOf(S), outputsOf(S));
}

// Everything but the steady swing: a still hold step reads its two commands
// alone, and needs no stack frame; any other takes the branches.
[[gnu::noinline]] static void otherStep(SimStruct* S) {
  if (swingref::holdStepIsStill(*ssGetInputPortRealSignalPtrs(S, repositionCmdPort)[0],
                                *ssGetInputPortRealSignalPtrs(S, targetAnglePort)[0], stateOf(S)))
    return;
  branchStep(S);
}

// executorStep, with its shortcuts taken here, the steady swing, the block's
// usual step, first: it reads the rate alone, so the other inputs are looked
// up only for the other steps. It rounds nothing, so the routine is not
// cloned, and the host calls it directly rather than through the loader's
// choice.
static void mdlOutputs(SimStruct* S, int_T tid) {
  UNUSED_ARG(tid);
  const double sampleRate = *ssGetInputPortRealSignalPtrs(S, sampleRatePort)[0];
  if (swingref::steadySwingStep(sampleRate, stateOf(S), PortOutputs{S})) [[likely]]
    return;
  otherStep(S);
}

static void mdlTerminate(SimStruct* S) { UNUSED_ARG(S); }

#ifdef MATLAB_MEX_FILE
#include "simulink.c"
#else
#include "cg_sfun.h"
#endif
