// The figures behind a swing plan, worked out again from the planner's inputs
// in the plan's own order of operations, for display.
#pragma once

#include "planner/swing_plan.h"

namespace swingref::cli {

struct PlanFigures {
  double arcLength;
  double rampTime;
  double accel;  // A, after the speed-limit clamp
  double peakSpeed;
  bool clamped;
  double periodSamples;  // swingBreaks[5]
  double periodSeconds;
  int cycleMid;     // half the period, as the executor derives it
  int bStartCount;  // where the executor starts axis B
};

PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept;

}  // namespace swingref::cli
