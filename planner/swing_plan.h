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

// Pure and total. Inputs whose arithmetic leaves the finite or 32-bit range
// (angle 0, acceleration 0, NaN or infinite values, |rate| >= 2^31, counts or
// sums of counts beyond 32 bits) give the rest plan: all sixteen values +0.0.
// The executor runs a rest plan as a stroke and a period of one sample each
// with zero acceleration, so an axis driven by it stands still and stays
// responsive to its commands at every sample.
SwingPlan computeSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                           double sampleRate) noexcept;

// The intermediate quantities of a plan, as computeSwingPlan forms them.
struct SwingPlanFigures {
  double arcLength;  // |swingAngle| degrees on radius 25: stroke length, half the excursion
  double rampTime;   // seconds of one ramp, after the clamp
  double rampAccel;  // A, after the clamp
  double peakSpeed;  // speed at the end of a ramp
  bool clamped;      // the speed limit shortened the ramps
  bool rest;         // the inputs gave the rest plan
};

struct SwingPlanDerivation {
  SwingPlan plan;
  SwingPlanFigures figures;
};

SwingPlanDerivation deriveSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                                    double sampleRate) noexcept;

// The rest plan described above.
inline constexpr SwingPlan restPlan() noexcept { return SwingPlan{}; }

}  // namespace swingref
