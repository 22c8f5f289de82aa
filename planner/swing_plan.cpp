#include "planner/swing_plan.h"

#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "planner/plan_figures.h"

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

// The first reason, in the order the plan is formed, why a plan that failed
// has no finite 32-bit counts: the rate, then each input's own quantity, then
// what the clamp left, then the counts.
RestCause restCauseOf(bool rateFits, double arcLength, double rampAccel, double t, double A,
                      double h) noexcept {
  if (!rateFits) return RestCause::rate;
  if (!std::isfinite(arcLength)) return RestCause::angleNotFinite;
  if (!std::isfinite(rampAccel)) return RestCause::accelNotFinite;
  if (arcLength == 0.0) return RestCause::noArc;
  if (rampAccel == 0.0) return RestCause::noAccel;
  if (!std::isfinite(t) || !std::isfinite(A) || t == 0.0 || h == 0.0) return RestCause::noSpeed;
  return RestCause::countRange;
}

// The plan, each quantity formed in the order written. figures, when given,
// receives the intermediates; without it this is the planner's own
// per-change path and writes nothing else.
inline SwingPlan makePlan(double swingAngle, double speedLimit, double rampAccel, double sampleRate,
                          PlanFigures* figures) noexcept {
  if (figures != nullptr) *figures = {};
  // R: the rate as a whole number of samples per second.
  const bool rateFits = fitsInt32(sampleRate);
  const int32_t wholeRate = toInt32(sampleRate);
  const double R = static_cast<double>(wholeRate);

  // arcLength: |swingAngle| degrees of arc on radius 25, each operation rounded in turn.
  double arcLength = std::fabs(swingAngle) * kPi;
  arcLength = arcLength * 25.0;
  arcLength = arcLength / 180.0;

  // v, A: the speed limit and the ramp acceleration as magnitudes.
  const double v = std::fabs(speedLimit);
  double A = std::fabs(rampAccel);

  // t: the ramp time of a triangular stroke, before the clamp.
  double t = std::sqrt(arcLength / A);

  // The speed-limit clamp: a ramp that would pass v ends at v, and A becomes the quotient itself.
  const bool clamped = t * A > v;
  if (clamped) {
    t = v / A;
    A = v / t;
  }

  // h: the speed at the end of a ramp; rampDistance: the distance a ramp covers.
  const double h = A * t;
  const double rampDistance = t * h;
  if (figures != nullptr) {
    figures->arcLength = arcLength;
    figures->rampTime = t;
    figures->accel = A;
    figures->peakSpeed = h;
    figures->clamped = clamped;
  }

  // o, l, m: the samples of a ramp, of the swing's cruise between the turns
  // (twice the arc less a ramp distance, at h), and of the stroke's cruise.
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
    if (figures != nullptr)
      figures->restCause = restCauseOf(rateFits, arcLength, std::fabs(rampAccel), t, A, h);
    return restPlan();
  }

  // The breaks: every one is a whole sum of counts; sums beyond 32 bits give the rest plan.
  const int64_t swingSums[6] = {0, o, o + l, 3 * o + l, 3 * o + 2 * l, 4 * o + 2 * l};
  const int64_t strokeSums[4] = {0, o, o + m, 2 * o + m};
  bool sumsFit = true;
  for (int64_t x : swingSums) sumsFit = sumsFit && sumFitsInt32(x);
  for (int64_t x : strokeSums) sumsFit = sumsFit && sumFitsInt32(x);
  if (!sumsFit) {
    if (figures != nullptr) figures->restCause = RestCause::breakRange;
    return restPlan();
  }

  const double minusA = flipSign(A);
  auto d = [](int64_t x) { return static_cast<double>(x); };
  return {{d(swingSums[0]), d(swingSums[1]), d(swingSums[2]), d(swingSums[3]), d(swingSums[4]),
           d(swingSums[5])},
          {minusA, 0.0, A, 0.0, minusA, 0.0},
          {d(strokeSums[0]), d(strokeSums[1]), d(strokeSums[2]), d(strokeSums[3])}};
}

}  // namespace

SWINGREF_FLOOR_CLONES SwingPlan computeSwingPlan(double swingAngle, double speedLimit,
                                                 double rampAccel, double sampleRate) noexcept {
  return makePlan(swingAngle, speedLimit, rampAccel, sampleRate, nullptr);
}

PlannedSwing deriveSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                             double sampleRate) noexcept {
  PlannedSwing d;
  d.plan = makePlan(swingAngle, speedLimit, rampAccel, sampleRate, &d.figures);
  return d;
}

}  // namespace swingref
