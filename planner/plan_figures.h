// The figures behind a swing plan, the one type every face shows them by (the
// plan command, the run summary, Python): the planner's own intermediates,
// why a plan is the rest plan, and the counts the executor derives from it.
#pragma once

#include <cstdint>

#include "planner/swing_plan.h"

namespace swingref {

// Why the inputs gave the rest plan, the first cause the planner meets.
enum class RestCause : uint8_t {
  none,            // a plan
  rate,            // sampleRate truncates to no 32-bit whole number
  angleNotFinite,  // swingAngle NaN or infinite (or its arc overflows)
  accelNotFinite,  // rampAccel NaN or infinite
  noArc,           // swingAngle 0: the cruise counts are 0/0
  noAccel,         // rampAccel 0: the ramp time is infinite
  noSpeed,         // the clamp with speedLimit 0 (or one so small a ramp takes no time)
  countRange,      // a count has no 32-bit value
  breakRange,      // a break, a sum of counts, has no 32-bit value
};

// "sampleRate truncates to no 32-bit number of samples per second", ...
const char* restCauseText(RestCause cause) noexcept;

struct PlanFigures {
  // As computeSwingPlan forms them (0 where it stopped before forming one).
  double arcLength;  // |swingAngle| degrees on radius 25: stroke length, half the excursion
  double rampTime;   // seconds of one ramp, after the clamp
  double accel;      // A, after the clamp
  double peakSpeed;  // speed at the end of a ramp
  bool clamped;      // the speed limit shortened the ramps
  RestCause restCause;
  // Read from the plan, as the executor reads it.
  double periodSamples;  // swingBreaks[5]
  double rampSamples;    // strokeBreaks[1]
  double strokeSamples;  // strokeBreaks[3]
  double periodSeconds;  // periodSamples at the truncated rate
  int32_t cycleMid;      // half the period, where a stop is taken up
  int32_t bStartCount;   // A's count at which the executor starts axis B

  bool rest() const noexcept { return restCause != RestCause::none; }
};

struct PlannedSwing {
  SwingPlan plan;
  PlanFigures figures;
};

// The plan of the inputs, bit for bit computeSwingPlan's, with its figures.
PlannedSwing deriveSwingPlan(double swingAngle, double speedLimit, double rampAccel,
                             double sampleRate) noexcept;

// The figures of `plan` as made from the inputs (the plan the executor holds
// may be an older one: its counts are read from it).
PlanFigures planFigures(const SwingPlan& plan, double swingAngle, double speedLimit,
                        double rampAccel, double sampleRate) noexcept;

}  // namespace swingref
