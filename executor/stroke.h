// Lead-in and lead-out strokes and the swing period of one axis, driven by the
// plan latched at the start of a run.
#pragma once

#include <cstdint>

#include "common/numeric.h"
#include "executor/axis_state.h"
#include "planner/plan_counts.h"

namespace swingref {

// The latched plan as the primitives read it, with its two derived counts.
// It is used as latched, unchecked. Breaks that are NaN, negative, huge or out
// of order only change which tests match: conversions saturate to
// -2147483648 and counts wrap, so every path stays defined, and a profile
// whose end count is not ahead ends at its next sample. Accelerations that are
// NaN or infinite reach the outputs as they are, as any input value would.
struct LatchedPlan {
  const double* planBreaks;     // 6: copy of swingBreaks; 1..5 are read
  const double* planAccels;     // 6: copy of swingAccels; 0..4 are read
  const int32_t* strokeCounts;  // 4: strokeBreaks truncated; 1..3 (s1, s2, s3) are read
  int32_t cycleEnd;             // last sample index of a swing period
  int32_t cycleMid;             // the half period, where a swinging axis turns
};

inline double strokeAccel(int32_t k, const LatchedPlan& plan) noexcept {
  const double* g = plan.planAccels;
  if (k < plan.strokeCounts[1]) return flipSign(g[0]);
  if (k < plan.strokeCounts[2]) return g[1];
  if (wrapSub(k, 1) <= plan.strokeCounts[3]) return flipSign(g[2]);
  return 0.0;
}

// The inner breaks of the swing period, b[1] to b[4], read once for both
// axes' samples of a step: as values, they stay in registers between the two.
struct SegmentBreaks {
  double b1, b2, b3, b4;
};

inline SegmentBreaks segmentBreaksOf(const LatchedPlan& plan) noexcept {
  const double* b = plan.planBreaks;
  return {b[1], b[2], b[3], b[4]};
}

// A count that matches no segment (only a plan holding a NaN or breaks out of
// order gets there) has acceleration 0.0: the axis coasts at its velocity.
//
// The result is that of the five tests in turn, each segment from its lower
// break up to its upper one, but each comparison is made once and the two
// long segments, where a swing spends almost all its samples, come first. The
// order does not change the result, since a lower bound that holds is the
// failed upper bound of the segment before (a NaN bound holds neither way):
// once b[1] <= x the first segment is out, and once b[3] <= x the third.
inline double swingAccel(int32_t k, const LatchedPlan& plan, const SegmentBreaks& s) noexcept {
  const double* g = plan.planAccels;
  const double x = static_cast<double>(k);
  auto last = [&] { return s.b4 <= x && wrapSub(k, 1) <= plan.cycleEnd ? g[4] : 0.0; };
  // The first long segment is laid out straight on, the second with one
  // jump there and one back.
  if (s.b1 <= x) [[likely]] {
    if (x < s.b2) [[likely]]
      return g[1];
    if (s.b3 <= x) [[likely]] {
      if (x < s.b4) [[likely]]
        return g[3];
      return last();
    }
    return s.b2 <= x && x < s.b3 ? g[2] : last();
  }
  if (x < s.b1) return g[0];
  // b[1] is a NaN: neither of the first two segments matches.
  if (s.b2 <= x && x < s.b3) return g[2];
  if (s.b3 <= x && x < s.b4) return g[3];
  return last();
}

inline double swingAccel(int32_t k, const LatchedPlan& plan) noexcept {
  return swingAccel(k, plan, segmentBreaksOf(plan));
}

// Returns true when the lead-in ended at this sample.
inline bool leadInSample(const AxisState& axis, const AxisOutputs& out, int32_t k, double a0,
                         double R, const LatchedPlan& plan, bool clearsPosition) noexcept {
  const int32_t s3 = plan.strokeCounts[3];
  const double a = strokeAccel(k, plan);
  AxisMotion m = advanceAxis(axis, out, a0, R);
  if (k == 0) {
    m.vel = 0.0;
    if (clearsPosition) m.pos = 0.0;
  }
  if (k == s3) m.vel = 0.0;
  writeAxis(axis, out, a, m);
  if (k >= s3) {
    axis.count = 0;
    axis.accel = 0.0;
    out.accel = 0.0;
    return true;
  }
  axis.count = wrapIncrement(axis.count);
  return false;
}

// k is the caller's sample index: a lead-out that begins at the half period
// restarts the stroke there and the caller sees k become 0. beginsNow says
// that this is the lead-out's first sample: with the usual plans the half
// period lies beyond the stroke's end and only a first sample can meet it, but
// a plan whose half period falls within the stroke would restart the lead-out
// every time it got there, and it would never end. Returns true when the
// lead-out ended at this sample.
inline bool leadOutSample(const AxisState& axis, const AxisOutputs& out, int32_t& k, double a0,
                          double R, const LatchedPlan& plan, int32_t& fromMid,
                          bool beginsNow) noexcept {
  const int32_t s3 = plan.strokeCounts[3];
  if (beginsNow && k == plan.cycleMid) {
    axis.count = 0;
    k = 0;
    fromMid = 1;
  }
  double a = strokeAccel(k, plan);
  if (fromMid != 1) a = flipSign(a);
  AxisMotion m = advanceAxis(axis, out, a0, R);
  if (k == 0 || k == s3) m.vel = 0.0;
  writeAxis(axis, out, a, m);
  if (k >= s3) {
    axis.count = 0;
    axis.accel = 0.0;
    axis.vel = 0.0;
    axis.pos = 0.0;
    out.accel = 0.0;
    out.vel = 0.0;
    out.pos = 0.0;
    fromMid = 0;
    return true;
  }
  axis.count = wrapIncrement(axis.count);
  return false;
}

// A swing sample whose acceleration a = swingAccel(k, plan) was chosen before.
inline void swingSampleWith(const AxisState& axis, const AxisOutputs& out, int32_t k, double a0,
                            double R, const LatchedPlan& plan, double a) noexcept {
  AxisMotion m = advanceAxis(axis, out, a0, R);
  if (k == plan.cycleMid || k == 0) m.vel = 0.0;
  writeAxis(axis, out, a, m);
  if (k >= plan.cycleEnd)
    axis.count = 0;
  else
    axis.count = wrapIncrement(axis.count);
}

inline void swingSample(const AxisState& axis, const AxisOutputs& out, int32_t k, double a0,
                        double R, const LatchedPlan& plan) noexcept {
  swingSampleWith(axis, out, k, a0, R, plan, swingAccel(k, plan));
}

}  // namespace swingref
