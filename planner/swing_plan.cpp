#include "planner/swing_plan.h"

#include <cmath>
#include <cstdint>

#include "common/numeric.h"

namespace swingref {
namespace {

// One count of the plan: roundHalfUp of x, or false when x has no 32-bit value.
bool planCount(double x, int64_t& count) noexcept {
  const double floored = std::floor(x + 0.5);
  if (!fitsInt32(floored)) return false;
  count = toInt32(floored);
  return true;
}

bool sumFitsInt32(int64_t x) noexcept { return x >= INT32_MIN && x <= INT32_MAX; }

}  // namespace

SwingPlan computeSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                           double sampleRate) noexcept {
  return deriveSwingPlan(swingAngle, speedLimit, rampAccel, sampleRate).plan;
}

SwingPlanDerivation deriveSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                                    double sampleRate) noexcept {
  SwingPlanDerivation d{restPlan(), {0.0, 0.0, 0.0, 0.0, false, true}};
  SwingPlanFigures& f = d.figures;
  // Step 1: the rate as a whole number of samples per second.
  const bool rateFits = fitsInt32(sampleRate);
  const int32_t wholeRate = toInt32(sampleRate);
  const double R = static_cast<double>(wholeRate);

  // Step 2: arc of |swingAngle| degrees on radius 25, each operation rounded in turn.
  double arcLength = std::fabs(swingAngle) * kPi;
  arcLength = arcLength * 25.0;
  arcLength = arcLength / 180.0;

  // Step 3.
  const double v = std::fabs(speedLimit);
  double A = std::fabs(rampAccel);

  // Step 4: unclamped ramp time of a triangular stroke.
  double t = std::sqrt(arcLength / A);

  // Step 5: the speed-limit clamp; A becomes the quotient itself.
  f.clamped = t * A > v;
  if (f.clamped) {
    t = v / A;
    A = v / t;
  }

  // Step 6.
  const double h = A * t;
  const double rampDistance = t * h;
  f.arcLength = arcLength;
  f.rampTime = t;
  f.rampAccel = A;
  f.peakSpeed = h;

  // Steps 7 to 9.
  int64_t o = 0, l = 0, m = 0;
  double swingCruise = arcLength + arcLength;
  swingCruise = swingCruise - rampDistance;
  swingCruise = swingCruise / h;
  swingCruise = swingCruise * R;
  double strokeCruise = arcLength - rampDistance;
  strokeCruise = strokeCruise / h;
  strokeCruise = strokeCruise * R;
  if (!rateFits || !std::isfinite(A) || !std::isfinite(t) || !std::isfinite(h) ||
      !std::isfinite(rampDistance) || !std::isfinite(swingCruise) || !std::isfinite(strokeCruise) ||
      !planCount(t * R, o) || !planCount(swingCruise, l) || !planCount(strokeCruise, m)) {
    return d;
  }

  // Step 10: every break is a whole sum of counts; refuse sums beyond 32 bits.
  const int64_t swingSums[6] = {0, o, o + l, 3 * o + l, 3 * o + 2 * l, 4 * o + 2 * l};
  const int64_t strokeSums[4] = {0, o, o + m, 2 * o + m};
  for (int64_t s : swingSums)
    if (!sumFitsInt32(s)) return d;
  for (int64_t s : strokeSums)
    if (!sumFitsInt32(s)) return d;

  SwingPlan& plan = d.plan;
  for (int i = 0; i < 6; ++i) plan.swingBreaks[i] = static_cast<double>(swingSums[i]);
  for (int i = 0; i < 4; ++i) plan.strokeBreaks[i] = static_cast<double>(strokeSums[i]);
  const double minusA = flipSign(A);
  plan.swingAccels = {minusA, 0.0, A, 0.0, minusA, 0.0};
  f.rest = false;
  return d;
}

}  // namespace swingref
