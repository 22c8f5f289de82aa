// Rest-to-rest trapezoidal moves at acceleration 6 with the acceleration time
// capped at 2/3 s (peak speed 4). Counts are recomputed at every sample from
// moveStart and the target, so a change of R mid-move reshapes the rest of it.
// Every primitive here expects R >= 1; the executor's step guarantees it.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "executor/axis_state.h"

namespace swingref {

inline constexpr double moveAccel = 6.0;
inline constexpr double moveSpeedCap = 4.0;
inline constexpr double accelTimeCap = 0.6666666666666666;

struct TrapezoidCounts {
  double accelTime;       // seconds of each ramp
  int32_t accelCount;     // samples of the speed-up ramp
  int32_t coastEndCount;  // first sample of the slow-down ramp
  int32_t moveEndCount;   // index of the end sample
};

// A distance of exactly 0 would divide 0 by 0 for the coast; it gets counts
// 0, 0, 0 instead, the limit of small distances, so the move ends at its first
// sample with acceleration and velocity 0 and its quarterCount is 0.
inline TrapezoidCounts trapezoidCounts(double D, double R) noexcept {
  double t = std::sqrt(D / moveAccel);
  if (moveSpeedCap < t * moveAccel) t = accelTimeCap;
  const double v = t * moveAccel;
  const int32_t accelCount = roundHalfUp(R * t);
  int32_t coastCount = 0;
  if (D != 0.0) {
    double coast = t * v;
    coast = D - coast;
    coast = coast / v;
    coast = coast * R;
    coastCount = roundHalfUp(coast);
  }
  const int32_t coastEndCount = wrapAdd(coastCount, accelCount);
  return {t, accelCount, coastEndCount, wrapAdd(accelCount, coastEndCount)};
}

inline double trapezoidAccel(int32_t k, const TrapezoidCounts& c) noexcept {
  if (k < c.accelCount) return moveAccel;
  if (k < c.coastEndCount) return 0.0;
  if (wrapSub(k, 1) <= c.moveEndCount) return -moveAccel;
  return 0.0;
}

// A quarter of the move's samples, in integer division toward zero. Rounding
// that whole number half up as a double would give it back unchanged: every
// 32-bit integer plus 0.5 is exact in a double, and its floor is the integer.
constexpr int32_t quarterCount(int32_t moveEndCount) noexcept { return moveEndCount / 4; }

// A move ends at the sample whose index has reached its moveEndCount.
constexpr bool endsMove(int32_t k, int32_t moveEndCount) noexcept { return k >= moveEndCount; }

struct MoveResult {
  bool ended;
  int32_t moveEndCount;
};

inline MoveResult moveSample(const AxisState& axis, const AxisOutputs& out, double target,
                             int32_t k, double a0, double R) noexcept {
  const double d = target - axis.moveStart;
  const TrapezoidCounts counts = trapezoidCounts(std::fabs(d), R);
  double a = trapezoidAccel(k, counts);
  if (0.0 > d) a = flipSign(a);
  writeAxis(axis, out, a, advanceAxis(axis, out, a0, R));
  if (endsMove(k, counts.moveEndCount)) [[unlikely]] {
    axis.count = 0;
    axis.accel = 0.0;
    out.accel = 0.0;
    axis.vel = 0.0;
    out.vel = 0.0;
    axis.moveStart = axis.pos;
    axis.moveDone = 1;
    return {true, counts.moveEndCount};
  }
  axis.count = wrapIncrement(axis.count);
  return {false, counts.moveEndCount};
}

}  // namespace swingref
