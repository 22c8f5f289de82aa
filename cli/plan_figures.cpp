#include "cli/plan_figures.h"

#include <cmath>

#include "common/numeric.h"

namespace swingref::cli {

PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept {
  PlanFigures f{};
  double arcLength = std::fabs(swingAngle) * kPi;
  arcLength = arcLength * 25.0;
  f.arcLength = arcLength / 180.0;
  const double v = std::fabs(speedLimit);
  f.accel = std::fabs(rampAccel);
  f.rampTime = std::sqrt(f.arcLength / f.accel);
  f.clamped = f.rampTime * f.accel > v;
  if (f.clamped) {
    f.rampTime = v / f.accel;
    f.accel = v / f.rampTime;
  }
  f.peakSpeed = f.accel * f.rampTime;
  const double R = static_cast<double>(toInt32(sampleRate));
  f.periodSamples = plan.swingBreaks[5];
  f.periodSeconds = f.periodSamples / R;
  f.cycleMid = roundHalfUp(plan.swingBreaks[5] * 0.5);
  const double b1 = plan.swingBreaks[1];
  f.bStartCount = roundHalfUp(b1 + (plan.swingBreaks[2] - b1) * 0.5);
  return f;
}

}  // namespace swingref::cli
