// The floors' bodies, for any benchmark state: reference floors, not the
// blocks. bench/floor_bench.cpp times them and instruction_counts counts the
// same iterations. A body that bench/floor_bench.cpp compiles with
// SWINGREF_FLOOR_CLONES is compiled so by both.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "common/numeric.h"
#include "planner/swing_plan.h"

namespace swingref::bench {

struct FloorAxis {
  int32_t k;
  int32_t accelEnd, coastEnd, moveEnd;
  double accel = 0.0, vel = 0.0, pos = 0.0, outVel = 0.0;

  void sample(double R, double* out) noexcept {
    const double a = k < accelEnd ? 6.0 : k < coastEnd ? 0.0 : k <= moveEnd ? -6.0 : 0.0;
    vel = accel / R + vel;
    pos = outVel / R + pos;
    out[0] = a;
    out[1] = outVel = vel;
    out[2] = pos;
    accel = a;
    k = k >= moveEnd ? 0 : k + 1;
  }
};

template <class State>
void floorSwingArithmetic(State& state) {
  FloorAxis a{0, 67, 161, 228}, b{10, 67, 93, 160};
  std::array<double, 6> out{};
  double R = 100.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(R);
    a.sample(R, out.data());
    b.sample(R, out.data() + 3);
    benchmark::DoNotOptimize(out);
  }
}

template <class State>
void floorMoveArithmetic(State& state) {
  FloorAxis a{0, 67, 161, 228}, b{10, 67, 93, 160};
  std::array<double, 10> out{};
  double R = 100.0, distance = 6.4, angle = 1.0471975511965976;
  for (auto _ : state) {
    benchmark::DoNotOptimize(R);
    benchmark::DoNotOptimize(distance);
    benchmark::DoNotOptimize(angle);
    out[6] = std::sqrt(distance / 6.0);
    out[7] = std::sin(angle);
    a.sample(R, out.data());
    out[8] = std::sqrt(distance / 6.0 + 0.1);
    out[9] = std::sin(angle + 0.5);
    b.sample(R, out.data() + 3);
    benchmark::DoNotOptimize(out);
  }
}

// Every floating operation a hold-move sample makes for one axis, in its
// order and without any of its checks: the circle target (a division and a
// sine or cosine), the trapezoid counts (a division, a square root, a
// division and three roundings) and the integration (two divisions).
// Inlined into the bodies below, which are compiled as the hold move is
// (SWINGREF_FLOOR_CLONES, common/numeric.h): where the CPU has SSE4.1 its
// floors are the one instruction the move's are, not the baseline's emulation.
inline double moveSampleArithmetic(double angle, double start, double R, double a0, double outVel,
                                   FloorAxis& axis, bool cosine) noexcept {
  double x = (cosine ? angle : std::fabs(angle)) / 360.0;
  x = x + x;
  x = x * 3.14159265358979;
  const double target = (cosine ? std::cos(x) : std::sin(x)) * 7.4;
  const double D = std::fabs(target - start);
  double t = std::sqrt(D / 6.0);
  if (4.0 < t * 6.0) t = 0.6666666666666666;
  const double v = t * 6.0;
  const double accelCount = std::floor(R * t + 0.5);
  double coast = t * v;
  coast = D - coast;
  coast = coast / v;
  coast = coast * R;
  const double coastCount = std::floor(coast + 0.5);
  axis.vel = a0 / R + axis.vel;
  axis.pos = outVel / R + axis.pos;
  const double quarter = std::floor(static_cast<double>(axis.k / 4) + 0.5);
  return accelCount + coastCount + quarter;
}

// Both axes' samples at 60 degrees, or, between0And90, with the angles of
// BM_ExecutorMove, whose moves go between 0 and 90 degrees, a stretch of
// samples at each: sin and cos take other paths there than at 60, and the
// executor's move is judged against that one.
template <bool between0And90, class State>
void floorMoveSamples(State& state) {
  FloorAxis a{0, 67, 161, 228}, b{10, 67, 93, 160};
  double R = 100.0, angle = between0And90 ? 90.0 : 60.0, start = 0.0001;
  [[maybe_unused]] uint32_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(R);
    benchmark::DoNotOptimize(angle);
    benchmark::DoNotOptimize(start);
    double counts[2] = {moveSampleArithmetic(angle, start, R, a.accel, a.vel, a, false),
                        moveSampleArithmetic(angle, start, R, b.accel, b.vel, b, true)};
    benchmark::DoNotOptimize(counts);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    if constexpr (between0And90)
      if ((++n & 255) == 0) angle = 90.0 - angle;
  }
}

// A plan's four inputs, from a benchmark's arguments.
template <class State>
std::array<double, 4> planInputs(const State& state) {
  return {static_cast<double>(state.range(0)), static_cast<double>(state.range(1)),
          static_cast<double>(state.range(2)), static_cast<double>(state.range(3))};
}

// Each value as if read and changed anew, so that no iteration's work is kept from the last.
template <typename... T>
[[gnu::always_inline]] inline void hide(T&... values) {
  (benchmark::DoNotOptimize(values), ...);
}

// The operations of a swing plan up to its three counts, each rounded in turn
// as the plan makes them: a chain of five divisions and a square root that no
// reordering may shorten. A is the acceleration after the clamp.
[[gnu::always_inline]] inline void planArithmetic(double angle, double speed, double accel,
                                                  double rate, double (&counts)[3],
                                                  double& A) noexcept {
  double arc = std::fabs(angle) * 3.14159265358979;
  arc = arc * 25.0;
  arc = arc / 180.0;
  A = std::fabs(accel);
  double t = std::sqrt(arc / A);
  if (t * A > speed) {
    t = speed / A;
    A = speed / t;
  }
  const double h = A * t;
  const double ramp = t * h;
  double swing = arc + arc;
  swing = swing - ramp;
  swing = swing / h;
  swing = swing * rate;
  double stroke = arc - ramp;
  stroke = stroke / h;
  stroke = stroke * rate;
  counts[0] = std::floor(t * rate + 0.5);
  counts[1] = std::floor(swing + 0.5);
  counts[2] = std::floor(stroke + 0.5);
}

// Those operations alone, without any of the plan's checks. Compiled as the
// plan is (SWINGREF_FLOOR_CLONES, common/numeric.h): where the CPU has SSE4.1
// its three floors are the one instruction the plan's are, not the baseline's
// emulation of a floor.
template <class State>
void floorPlanArithmetic(State& state) {
  auto [angle, speed, accel, rate] = planInputs(state);
  for (auto _ : state) {
    hide(angle, speed, accel, rate);
    double counts[3], A;
    planArithmetic(angle, speed, accel, rate, counts, A);
    benchmark::DoNotOptimize(counts);
  }
}

// A reference beside it, not the floor of a target: the same operations, and
// with them the rest of what a plan must produce (the speed limit's
// magnitude, the break sums, the sixteen values stored in a plan's layout),
// still without the plan's checks, its rate conversion and its call. What a
// plan costs over this is what those cost.
template <class State>
void floorPlanAssembled(State& state) {
  auto [angle, speed, accel, rate] = planInputs(state);
  SwingPlan plan;
  for (auto _ : state) {
    hide(angle, speed, accel, rate);
    double counts[3], A;
    planArithmetic(angle, std::fabs(speed), accel, rate, counts, A);
    const auto [o, l, m] = counts;
    const double oPlusL = o + l;
    const double threeOPlusL = oPlusL + (o + o);
    const double threeOPlusTwoL = threeOPlusL + l;
    const double oPlusM = o + m;
    const double minusA = flipSign(A);
    plan.swingBreaks = {0.0, o, oPlusL, threeOPlusL, threeOPlusTwoL, threeOPlusTwoL + o};
    plan.swingAccels = {minusA, 0.0, A, 0.0, minusA, 0.0};
    plan.strokeBreaks = {0.0, o, oPlusM, oPlusM + o};
    benchmark::DoNotOptimize(plan);
  }
}

}  // namespace swingref::bench
