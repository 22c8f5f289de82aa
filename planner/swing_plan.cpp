#include "planner/swing_plan.h"

#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "planner/plan_figures.h"

namespace swingref {
namespace {

// One count of the plan: roundHalfUp of x before its conversion, a whole
// number (or not finite) kept as the double it is.
double planCount(double x) noexcept { return std::floor(x + 0.5); }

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
  // R: the rate as a whole number of samples per second. Only a truncation
  // to -2^31 can be one that saturated.
  const int32_t wholeRate = toInt32(sampleRate);
  const bool rateFits = wholeRate != INT32_MIN || fitsInt32(sampleRate);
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
  double swingCruise = arcLength + arcLength;
  swingCruise = swingCruise - rampDistance;
  swingCruise = swingCruise / h;
  swingCruise = swingCruise * R;
  double strokeCruise = arcLength - rampDistance;
  strokeCruise = strokeCruise / h;
  strokeCruise = strokeCruise * R;
  const double o = planCount(t * R);
  const double l = planCount(swingCruise);
  const double m = planCount(strokeCruise);

  // The breaks, whole sums of the counts, formed as doubles: while every
  // count has a 32-bit value each sum is a whole number below 2^34 and so
  // exact, in any order. Counts without one fail their own tests below,
  // whatever their sums came to.
  const double oPlusL = o + l;
  const double threeOPlusL = oPlusL + (o + o);
  const double threeOPlusTwoL = threeOPlusL + l;
  const double fourOPlusTwoL = threeOPlusTwoL + o;
  const double oPlusM = o + m;
  const double twoOPlusM = oPlusM + o;

  // A NaN or infinite A, t, h or ramp distance makes t × R or a cruise NaN or
  // infinite, and so a count, which leaves the counts' and the breaks' ranges
  // the only tests. No break is more than four times the sum of the counts'
  // magnitudes, so counts whose magnitudes sum below 2^29 (a NaN sum is not
  // below) fit and so do their breaks; only others are tested one by one.
  const bool small = std::fabs(o) + std::fabs(l) + std::fabs(m) < 0x1p29;
  const bool countsFit = small || (fitsInt32(o) && fitsInt32(l) && fitsInt32(m));
  const bool breaksFit =
      small || (fitsInt32(oPlusL) && fitsInt32(threeOPlusL) && fitsInt32(threeOPlusTwoL) &&
                fitsInt32(fourOPlusTwoL) && fitsInt32(oPlusM) && fitsInt32(twoOPlusM));
  if (!(rateFits && countsFit && breaksFit)) [[unlikely]] {
    if (figures != nullptr)
      figures->restCause = rateFits && countsFit
                               ? RestCause::breakRange
                               : restCauseOf(rateFits, arcLength, std::fabs(rampAccel), t, A, h);
    return restPlan();
  }

  const double minusA = flipSign(A);
  return {{0.0, o, oPlusL, threeOPlusL, threeOPlusTwoL, fourOPlusTwoL},
          {minusA, 0.0, A, 0.0, minusA, 0.0},
          {0.0, o, oPlusM, twoOPlusM}};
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
