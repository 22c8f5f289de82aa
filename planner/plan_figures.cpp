#include "planner/plan_figures.h"

#include "common/numeric.h"
#include "planner/plan_counts.h"

namespace swingref {

const char* restCauseText(RestCause cause) noexcept {
  switch (cause) {
    case RestCause::none:
      return "the inputs plan a swing";
    case RestCause::rate:
      return "sampleRate truncates to no 32-bit number of samples per second";
    case RestCause::angleNotFinite:
      return "swingAngle gives no finite arc";
    case RestCause::accelNotFinite:
      return "rampAccel is not finite";
    case RestCause::noArc:
      return "swingAngle 0 leaves no arc to swing";
    case RestCause::noAccel:
      return "rampAccel 0 never reaches any speed";
    case RestCause::noSpeed:
      return "speedLimit leaves the clamped ramps no time";
    case RestCause::countRange:
      return "its sample counts do not fit in 32 bits";
    case RestCause::breakRange:
      return "its breaks, sums of its counts, do not fit in 32 bits";
  }
  return "?";
}

PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept {
  PlanFigures f = deriveSwingPlan(swingAngle, speedLimit, rampAccel, sampleRate).figures;
  f.periodSamples = plan.swingBreaks[5];
  f.rampSamples = plan.strokeBreaks[1];
  f.strokeSamples = plan.strokeBreaks[3];
  f.periodSeconds = f.periodSamples / static_cast<double>(toInt32(sampleRate));
  f.cycleMid = cycleMidOf(plan.swingBreaks.data());
  f.bStartCount = bStartCountOf(plan.swingBreaks.data());
  return f;
}

}  // namespace swingref
