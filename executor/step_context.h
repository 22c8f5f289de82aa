// What every section of one executor step shares: the inputs, the state
// record, the output ports, R, each axis's a0 taken before any section ran,
// and each axis's sample index k under the step's k rule.
//
// Each branch makes its own context, so that R, a0 and k live in registers,
// and each axis's record is reached from the two work-vector bases at fixed
// offsets, which lets the compiler tell every slot apart.
#pragma once

#include <cstdint>

#include "common/numeric.h"
#include "executor/axis_state.h"
#include "executor/executor_state.h"
#include "executor/executor_step.h"

namespace swingref {

struct StepContext {
  const ExecutorInputs& in;
  ExecutorState st;
  const ExecutorOutputs& out;
  double R;
  // Each count apart from the other: side by side, the compiler reads both
  // counts' slots, and their neighbours, with one wide load, which has to
  // wait for the last step's narrow stores to those slots to reach memory.
  int32_t kA;  // A's count at the start of the step, 0 once a section ends, restarts or resets A
  double a0A;
  int32_t kB;  // the same for B
  double a0B;

  AxisState a() const noexcept { return st.axisA(); }
  AxisState b() const noexcept { return st.axisB(); }
  AxisOutputs outA() const noexcept { return out.axisA(); }
  AxisOutputs outB() const noexcept { return out.axisB(); }

  AxisState axis(AxisId x) const noexcept { return st.axis(x); }
  AxisOutputs outOf(AxisId x) const noexcept { return x == AxisId::a ? outA() : outB(); }
  int32_t& k(AxisId x) noexcept { return x == AxisId::a ? kA : kB; }
  double a0(AxisId x) const noexcept { return x == AxisId::a ? a0A : a0B; }
};

// R, the rate in whole samples per second, as a double. Every velocity and
// position update divides by R. A rate below one sample per second (0,
// negative, or a NaN, which truncates to -2147483648) has no sample period, so
// such a step is frozen: nothing advances, nothing is written, and the block
// carries on where it was once the rate is valid. False for such a rate.
inline bool stepRate(double sampleRate, double& R) noexcept {
  const int32_t wholeRate = toInt32(sampleRate);
  if (wholeRate < 1) return false;
  R = static_cast<double>(wholeRate);
  return true;
}

// The context at the start of a step with rate R, before any section ran.
inline StepContext stepContext(const ExecutorInputs& in, ExecutorState st,
                               const ExecutorOutputs& out, double R) noexcept {
  const AxisState a = st.axisA();
  const AxisState b = st.axisB();
  return {in, st, out, R, a.count, a.accel, b.count, b.accel};
}

}  // namespace swingref
