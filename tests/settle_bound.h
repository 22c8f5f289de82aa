// How many samples the executor may take, with runCmd 0 and repositionCmd 0
// held at a constant rate R >= 1, to come back to idle from whatever state a
// history left it in. The bound is read off the state at the moment the
// commands are released and is used by the liveness tests and the executor
// fuzz target alike.
//
// Notation: L = s3 + 1 samples of a stroke, E = cycleEnd and W = E + 1 samples
// of a swing period, M = cycleMid, gmax the largest |planAccels[0..4]|, all of
// the latched plan, which cannot change while runCmd is 0 (only A's lead-in
// latches it). A move of distance D ends at its sample moveEndCount, and
//   moveEndCount <= 2 * roundHalfUp(R * t) + roundHalfUp((D - t*v) / v * R)
//                <= 2 * (2R/3 + 1/2) + max(0, (D - 8/3) R / 4) + 1/2 + 1
//                <= N(D) = R * (4/3 + D/4) + 3,
// since t <= 2/3 (the cap), and below the cap D - t*v is zero but for
// rounding, so its coast is at most one sample; a NaN distance (NaN angle)
// has no 32-bit counts and ends at its first sample.
//
// 1. Cycling. Each axis in a lead-in reaches its end, a cycle boundary (k = 0
//    of its first swing sample), within L samples; a swinging axis reaches its
//    next boundary (k = M or, after E, k = 0) within W. So A takes the stop at
//    its first boundary, within C = max(L, W). B takes it up at its first
//    boundary after that, within C more, and B cannot be started afresh once
//    runLatch is 0. A reposition already taken up by one axis is taken up by
//    the other at its next boundary, or at once if it rests. Every lead-out
//    then lasts L samples. All stroke and swing motion has ended by
//    T1 = 2C + L + 2.
// 2. Speeds and positions while cycling: the velocity changes by a / R per
//    sample, and a is non-zero only on the samples of the ramps: Nacc =
//    b1 + (b3 - b2) + (E + 1 - b4) of a period plus s1 + (s3 + 1 - s2) of a
//    stroke (b = planBreaks, s = strokeCounts). Lead-ins, lead-outs and the
//    swing force the velocity to 0 at least once per period and stroke, so
//    with V0 and P0 the largest speed and position present at release,
//    V1 = V0 + Nacc * gmax / R bounds every speed up to T1, and, since the
//    position integrates the velocity output, P1 = P0 + T1 * V1 / R every
//    position (resets to 0 only lower them).
// 3. Moves to the circle (running branch): the first axis moves from its
//    untouched moveStart, the second from where it took up the reposition, to
//    a target of magnitude <= 7.4, so D <= max(|moveStart|, P1) + 7.4. Both
//    run together; each lasts at most N(D) + 1 samples, after which the block
//    enters hold. A move starts with the speed it had (at most V1 plus one a0
//    of at most gmax / R) and adds at most accelCount * 6 / R <= 4 + 3 / R, so
//    it carries its axis at most reach(D) = (N(D) + 1) * (V + 4 + 3/R) / R.
// 4. A change of angle under way in hold: its two moves, at worst one after
//    the other, the second started at the latest the sample after the first
//    ends: N(D1) + N(D2) + 3, distances and speeds read from the state at
//    release.
// 5. The return to zero starts at the first hold sample with no move active
//    and moves each axis over at most the largest position reached, Z, in
//    N(Z) + 1 samples; its last sample makes the block idle.
// The sum of the stages, plus a sample for each hand-over between them, is the
// bound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "executor/executor_state.h"
#include "executor/stroke.h"
#include "tests/executor_harness.h"

namespace swingref::testing {

inline double moveEndBound(double D, double R) {
  if (!std::isfinite(D)) return 0.0;
  return R * (4.0 / 3.0 + D / 4.0) + 3.0;
}

inline double moveReachBound(double D, double R, double startSpeed) {
  return (moveEndBound(D, R) + 1.0) * (startSpeed + 4.0 + 3.0 / R) / R;
}

inline double finiteOr0(double x) { return std::isfinite(x) ? std::fabs(x) : 0.0; }

inline double circleTargetMagnitudeBound(double latchedAngle) {
  return std::isfinite(latchedAngle) ? 7.4 : 0.0;
}

struct SettleBound {
  double cycling = 0;        // stage 1
  double movesToCircle = 0;  // stage 3
  double holdChange = 0;     // stage 4
  double ret = 0;            // stage 5
  double total() const { return cycling + movesToCircle + holdChange + ret + 4.0; }
};

inline SettleBound settleBound(const ExecutorHarness& h, double R) {
  using namespace swingref::iwork;
  using namespace swingref::rwork;
  SettleBound b;
  const double s3 = static_cast<double>(h.iw[strokeCounts + 3]);
  const double E = static_cast<double>(toInt32(h.rw[planBreaks + 5]));
  const double L = std::max(s3, 0.0) + 1.0;
  const double W = std::max(E, 0.0) + 1.0;
  double gmax = 0.0;
  for (int i = 0; i < 5; ++i) gmax = std::max(gmax, finiteOr0(h.rw[planAccels + i]));

  const double V0 =
      std::max({finiteOr0(h.rw[aVel]), finiteOr0(h.rw[bVel]), finiteOr0(h.y[1]), finiteOr0(h.y[4]),
                finiteOr0(h.rw[aAccel]) / R, finiteOr0(h.rw[bAccel]) / R});
  const double P0 = std::max(
      {finiteOr0(h.rw[aPos]), finiteOr0(h.rw[bPos]), finiteOr0(h.y[2]), finiteOr0(h.y[5])});
  const double msA = finiteOr0(h.rw[aMoveStart]);
  const double msB = finiteOr0(h.rw[bMoveStart]);
  const double target = circleTargetMagnitudeBound(h.rw[latchedAngle]);

  double reached = std::max({P0, msA, msB});
  if (h.iw[holdMode] == 0) {
    const double C = std::max(L, W);
    b.cycling = 2.0 * C + L + 2.0;
    const double* pb = &h.rw[planBreaks];
    const int32_t* sc = &h.iw[strokeCounts];
    const double nAcc = std::max(0.0, pb[1]) + std::max(0.0, pb[3] - pb[2]) +
                        std::max(0.0, E + 1.0 - pb[4]) + std::max(0, sc[1]) +
                        std::max(0.0, static_cast<double>(sc[3]) + 1.0 - sc[2]);
    const double V1 = V0 + nAcc * gmax / R;
    const double P1 = P0 + b.cycling * V1 / R;
    const double D = std::max({msA, msB, P1}) + target;
    const double V = V1 + gmax / R;
    b.movesToCircle = moveEndBound(D, R) + 1.0;
    reached = std::max(reached, P1 + moveReachBound(D, R, V));
  } else if (h.iw[returnToZero] == 0) {
    const double D = std::max(msA, msB) + target;
    const double V = V0 + 6.0 / R;
    b.holdChange = 2.0 * moveEndBound(D, R) + 3.0;
    reached = std::max(reached, P0 + moveReachBound(D, R, V));
  }
  b.ret = moveEndBound(reached, R) + 1.0;
  return b;
}

}  // namespace swingref::testing
