// The swing plan: segment boundaries, in whole samples, and accelerations of a
// five-segment swing period and the boundaries of a one-way stroke.
#pragma once

#include <array>

namespace swingref {

struct SwingPlan {
  std::array<double, 6>
      swingBreaks{};  // 0, o, o+l, 3o+l, 3o+2l, 4o+2l: segment starts, then period length
  std::array<double, 6> swingAccels{};   // -A, 0, A, 0, -A, 0: one acceleration per swing segment
  std::array<double, 4> strokeBreaks{};  // 0, o, o+m, 2o+m: ramp end, cruise end, stroke length
};

// Pure and total. Inputs with no finite 32-bit plan give the rest plan, all
// sixteen values +0.0: a rate whose truncation toward zero has no 32-bit
// value (2^31 or more, -2^31 - 1 or less, NaN), angle 0, acceleration 0, NaN
// or infinite angles and accelerations, the speed limit 0 under the clamp,
// and counts or sums of counts beyond 32 bits (deriveSwingPlan in
// plan_figures.h says which). A rate of -2^31 itself truncates to a 32-bit
// value and plans as any other. The executor runs a rest plan as a stroke and
// a period of one sample each with zero acceleration, so an axis driven by it
// stands still and stays responsive to its commands at every sample.
SwingPlan computeSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                           double sampleRate) noexcept;

// The rest plan described above.
inline constexpr SwingPlan restPlan() noexcept { return SwingPlan{}; }

}  // namespace swingref
