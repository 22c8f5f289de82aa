// The figures behind a swing plan, for display: the plan's own intermediates
// and the counts the executor derives from it.
#pragma once

#include "planner/swing_plan.h"

namespace swingref {

struct PlanFigures {
  double arcLength;
  double rampTime;
  double accel;  // A, after the speed-limit clamp
  double peakSpeed;
  bool clamped;
  bool rest;             // the inputs gave the rest plan
  double periodSamples;  // swingBreaks[5]
  double periodSeconds;
  int cycleMid;     // half the period, as the executor derives it
  int bStartCount;  // where the executor starts axis B
};

PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept;

}  // namespace swingref
