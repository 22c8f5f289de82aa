#include "planner/plan_figures.h"

#include "common/numeric.h"
#include "planner/plan_counts.h"

namespace swingref {

PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept {
  const SwingPlanFigures d = deriveSwingPlan(swingAngle, speedLimit, rampAccel, sampleRate).figures;
  PlanFigures f{};
  f.arcLength = d.arcLength;
  f.rampTime = d.rampTime;
  f.accel = d.rampAccel;
  f.peakSpeed = d.peakSpeed;
  f.clamped = d.clamped;
  f.rest = d.rest;
  f.periodSamples = plan.swingBreaks[5];
  f.periodSeconds = f.periodSamples / static_cast<double>(toInt32(sampleRate));
  f.cycleMid = cycleMidOf(plan.swingBreaks.data());
  f.bStartCount = bStartCountOf(plan.swingBreaks.data());
  return f;
}

}  // namespace swingref
