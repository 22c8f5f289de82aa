#include "planner/plan_figures.h"

#include <cmath>
#include <limits>

#include "common/numeric.h"
#include "planner/plan_counts.h"

namespace swingref {

RestCauseText restCauseText(RestCause cause) noexcept {
  // The planner's ports.
  constexpr int angle = 0, speed = 1, accel = 2, rate = 3, none = -1;
  switch (cause) {
    case RestCause::none:
      return {none, "the inputs plan a swing"};
    case RestCause::rate:
      return {rate, "truncates to no 32-bit number of samples per second"};
    case RestCause::angleNotFinite:
      return {angle, "gives no finite arc"};
    case RestCause::accelNotFinite:
      return {accel, "is not finite"};
    case RestCause::noArc:
      return {angle, "0 leaves no arc to swing"};
    case RestCause::noAccel:
      return {accel, "0 never reaches any speed"};
    case RestCause::noSpeed:
      return {speed, "leaves the clamped ramps no time"};
    case RestCause::countRange:
      return {none, "its sample counts do not fit in 32 bits"};
    case RestCause::breakRange:
      return {none, "its breaks, sums of its counts, do not fit in 32 bits"};
    case RestCause::unknown:
      return {none, "all sixteen values are 0, made from inputs not known here"};
  }
  return {none, "?"};
}

const char* restCauseName(RestCause cause) noexcept {
  switch (cause) {
    case RestCause::none:
      return "";
    case RestCause::rate:
      return "rate";
    case RestCause::angleNotFinite:
      return "angleNotFinite";
    case RestCause::accelNotFinite:
      return "accelNotFinite";
    case RestCause::noArc:
      return "noArc";
    case RestCause::noAccel:
      return "noAccel";
    case RestCause::noSpeed:
      return "noSpeed";
    case RestCause::countRange:
      return "countRange";
    case RestCause::breakRange:
      return "breakRange";
    case RestCause::unknown:
      return "unknown";
  }
  return "?";
}

PlanFigureValue planFigureValue(const PlanFigures& f, size_t field) noexcept {
  auto number = [](double x) { return PlanFigureValue{x, ""}; };
  switch (field) {
    case 0:
      return number(f.periodSamples);
    case 1:
      return number(f.rampSamples);
    case 2:
      return number(f.strokeSamples);
    case 3:
      return number(f.cycleMid);
    case 4:
      return number(f.bStartCount);
    case 5:
      return number(f.arcLength);
    case 6:
      return number(f.accel);
    case 7:
      return number(f.peakSpeed);
    case 8:
      return number(f.clamped ? 1.0 : 0.0);
    case 9:
      return number(f.rest() ? 1.0 : 0.0);
    case 10:
      return number(f.rampTime);
    case 11:
      return number(f.periodSeconds);
    case 12:
      return {0.0, restCauseName(f.restCause)};
    default:
      return number(0.0);
  }
}

namespace {

// The counts the executor reads from a plan, however it was made.
void readCounts(PlanFigures& f, const SwingPlan& plan, double sampleRate) noexcept {
  f.periodSamples = plan.swingBreaks[5];
  f.rampSamples = plan.strokeBreaks[1];
  f.strokeSamples = plan.strokeBreaks[3];
  f.periodSeconds = f.periodSamples / static_cast<double>(toInt32(sampleRate));
  f.cycleMid = cycleMidOf(plan.swingBreaks.data());
  f.bStartCount = bStartCountOf(plan.swingBreaks.data());
}

}  // namespace

PlanFigures planCountFigures(const SwingPlan& plan) noexcept {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  PlanFigures f{nan, nan, nan, nan, false, RestCause::none, 0, 0, 0, 0, 0, 0};
  readCounts(f, plan, 1.0);
  f.periodSeconds = nan;
  bool allZero = true;
  for (double x : plan.swingBreaks) allZero = allZero && x == 0.0;
  for (double x : plan.swingAccels) allZero = allZero && x == 0.0;
  for (double x : plan.strokeBreaks) allZero = allZero && x == 0.0;
  if (allZero) f.restCause = RestCause::unknown;
  return f;
}

PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept {
  PlanFigures f = deriveSwingPlan(swingAngle, speedLimit, rampAccel, sampleRate).figures;
  readCounts(f, plan, sampleRate);
  return f;
}

}  // namespace swingref
