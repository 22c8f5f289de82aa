// Angles for the hold scenarios of scripts/determinism, and what the C
// library's sin and cos make of them: the circle targets as the executor
// computes them and the move counts from its trapezoid code. The script checks
// these counts against the move ends of the executor's own runs.
//
//   hold_angles candidates   every whole degree in [-360, 360], and both sides
//                            of every step of a move count of either axis
//                            (speed-up ramp or coast, from rest at 100 samples
//                            per second) over [0, 90]: adjacent doubles whose
//                            counts differ by one, where a one-ulp change of
//                            sin or cos moves a count
//   hold_angles fine         every hundredth of a degree in [-360, 360]
//   hold_angles targets      for each angle read: the angle, the bits of both
//                            circle targets, the four counts of the moves to
//                            them and the index of each move's end sample; run
//                            under two sin/cos paths, a differing target shows
//                            the paths differ there, a differing count the
//                            rounding rule the difference crosses
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/numeric.h"
#include "executor/trapezoid.h"

namespace {

constexpr double kRate = 100.0;

// The executor's circle point for angle W, operation for operation (its own
// functions are internal to it; the move ends checked by the script keep
// these in step with them).
double circleTargetA(double w) noexcept {
  double x = std::fabs(w) / 360.0;
  x = x + x;
  x = x * swingref::kPi;
  return std::sin(x) * 7.4;
}

double circleTargetB(double w) noexcept {
  double x = w / 360.0;
  x = x + x;
  x = x * swingref::kPi;
  return std::cos(x) * 7.4;
}

using Target = double (*)(double) noexcept;
using Count = int32_t (*)(const swingref::TrapezoidCounts&);

int32_t accelCount(const swingref::TrapezoidCounts& c) { return c.accelCount; }
int32_t coastCount(const swingref::TrapezoidCounts& c) { return c.coastEndCount - c.accelCount; }

int32_t countAt(double w, Target target, Count count) {
  return count(swingref::trapezoidCounts(std::fabs(target(w)), kRate));
}

void print(double w) { std::printf("%.17g\n", w); }

// The adjacent pair of non-negative doubles in [lo, hi] where the count
// reaches c or falls below it, by bisection over their bit patterns (ordered
// as the values are).
void printStep(double lo, double hi, int32_t c, Target target, Count count) {
  const bool atLo = countAt(lo, target, count) >= c;
  if (atLo == (countAt(hi, target, count) >= c)) return;  // no such step in range
  uint64_t a = std::bit_cast<uint64_t>(lo);
  uint64_t b = std::bit_cast<uint64_t>(hi);
  while (b - a > 1) {
    const uint64_t mid = a + (b - a) / 2;
    if ((countAt(std::bit_cast<double>(mid), target, count) >= c) == atLo)
      a = mid;
    else
      b = mid;
  }
  print(std::bit_cast<double>(a));
  print(std::bit_cast<double>(b));
}

void candidates() {
  for (int w = -360; w <= 360; ++w) print(w);
  for (Target target : {&circleTargetA, &circleTargetB})
    for (Count count : {&accelCount, &coastCount})
      for (int32_t c = 1; c <= 200; ++c) printStep(0.0, 90.0, c, target, count);
}

void fine() {
  for (int k = -36000; k <= 36000; ++k) print(k / 100.0);
}

void targets() {
  double w = 0;
  while (std::scanf("%lf", &w) == 1) {
    const double a = circleTargetA(w);
    const double b = circleTargetB(w);
    const auto ca = swingref::trapezoidCounts(std::fabs(a), kRate);
    const auto cb = swingref::trapezoidCounts(std::fabs(b), kRate);
    std::printf("%.17g %016" PRIx64 " %016" PRIx64 " %d %d %d %d %d %d\n", w,
                std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b), accelCount(ca),
                coastCount(ca), accelCount(cb), coastCount(cb), ca.moveEndCount, cb.moveEndCount);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc == 2 ? argv[1] : "";
  if (std::strcmp(mode, "candidates") == 0) {
    candidates();
  } else if (std::strcmp(mode, "fine") == 0) {
    fine();
  } else if (std::strcmp(mode, "targets") == 0) {
    targets();
  } else {
    std::fprintf(stderr, "usage: hold_angles candidates|fine|targets\n");
    return 2;
  }
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
