// KELM, the planner block: makes the swing plan whenever the angle, the speed
// limit or the ramp acceleration changes, and otherwise leaves its outputs as
// they are, relying on the host to keep them.
#define S_FUNCTION_NAME KELM
#define S_FUNCTION_LEVEL 2

#include "planner/planner_logic.h"
#include "simstruc.h"

static void mdlInitializeSizes(SimStruct* S) {
  ssSetNumSFcnParams(S, 0);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;

  if (!ssSetNumInputPorts(S, 4)) return;
  for (int_T k = 0; k < 4; ++k) ssSetInputPortWidth(S, k, 1);
  for (int_T k = 0; k < 4; ++k) ssSetInputPortDirectFeedThrough(S, k, 1);

  if (!ssSetNumOutputPorts(S, 3)) return;
  ssSetOutputPortWidth(S, 0, 6);
  ssSetOutputPortWidth(S, 1, 6);
  ssSetOutputPortWidth(S, 2, 4);

  ssSetNumRWork(S, swingref::kPlannerRWorkLength);
  ssSetNumSampleTimes(S, -1);
  ssSetOptions(S, 0x80002U);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, -1.0);
  ssSetOffsetTime(S, 0, 0.0);
}

#define MDL_START
static void mdlStart(SimStruct* S) { swingref::plannerStart({ssGetRWork(S)}); }

static swingref::PlannerInputs inputsOf(SimStruct* S) {
  return {
      *ssGetInputPortRealSignalPtrs(S, 0)[0],
      *ssGetInputPortRealSignalPtrs(S, 1)[0],
      *ssGetInputPortRealSignalPtrs(S, 2)[0],
      *ssGetInputPortRealSignalPtrs(S, 3)[0],
  };
}

// Out of line and reading the inputs again, so that the usual step needs no
// stack frame and looks no output port up.
[[gnu::noinline]] static void remakePlan(SimStruct* S) {
  swingref::writePlan(inputsOf(S),
                      {ssGetOutputPortRealSignal(S, 0), ssGetOutputPortRealSignal(S, 1),
                       ssGetOutputPortRealSignal(S, 2)});
}

// plannerStep, split where the plan is remade.
static void mdlOutputs(SimStruct* S, int_T tid) {
  UNUSED_ARG(tid);
  if (swingref::plannerInputsChanged(inputsOf(S), {ssGetRWork(S)})) [[unlikely]]
    remakePlan(S);
}

static void mdlTerminate(SimStruct* S) { UNUSED_ARG(S); }

#ifdef MATLAB_MEX_FILE
#include "simulink.c"
#else
#include "cg_sfun.h"
#endif
