// The figures behind a swing plan, the one type every face shows them by (the
// plan command, the run summary, Python): the planner's own intermediates,
// why a plan is the rest plan, and the counts the executor derives from it.
#pragma once

#include <array>
#include <cstddef>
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
  unknown,         // all sixteen values 0, read without the inputs they were made from
};

// Why, in words that follow the name of the planner input they concern
// (its port; -1 for none), which the face names as the model's interface
// does: port 3, "truncates to no 32-bit number of samples per second".
struct RestCauseText {
  int port;
  const char* words;
};
RestCauseText restCauseText(RestCause cause) noexcept;
// "rate", "noArc", ...: the cause as a name; "" for none.
const char* restCauseName(RestCause cause) noexcept;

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

// The figures by name, the one list every face shows them by, in its order:
// the run summary (its lines, TOML, JSON, a sweep's columns), the Python
// Plan and summary. A face that shows a figure takes its name from here.
enum class PlanFigureKind : uint8_t { integer, real, flag, text };
struct PlanFigureField {
  const char* name;
  PlanFigureKind kind;
};
inline constexpr std::array<PlanFigureField, 13> kPlanFigureFields = {{
    {"periodSamples", PlanFigureKind::real},
    {"rampSamples", PlanFigureKind::real},
    {"strokeSamples", PlanFigureKind::real},
    {"cycleMid", PlanFigureKind::integer},
    {"bStartCount", PlanFigureKind::integer},
    {"arcLength", PlanFigureKind::real},
    {"accel", PlanFigureKind::real},
    {"peakSpeed", PlanFigureKind::real},
    {"clamped", PlanFigureKind::flag},
    {"restPlan", PlanFigureKind::flag},
    {"rampTime", PlanFigureKind::real},
    {"periodSeconds", PlanFigureKind::real},
    {"restCause", PlanFigureKind::text},
}};

// Field i of kPlanFigureFields: a number (integers and flags as whole
// numbers, flags 0 or 1) or, for text, a name.
struct PlanFigureValue {
  double number;
  const char* text;
};
PlanFigureValue planFigureValue(const PlanFigures& figures, size_t field) noexcept;

// Figures of a plan read without the inputs it was made from (a trace's plan
// columns): the counts from the plan, the planner's intermediates and the
// period in seconds NaN, and the rest plan told by its sixteen zeros.
PlanFigures planCountFigures(const SwingPlan& plan) noexcept;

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
