// The plan computation on four arbitrary doubles: total, and every plan it
// gives is either the rest plan or assembled from three whole 32-bit counts
// and one finite acceleration exactly as the layout prescribes.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/numeric.h"
#include "fuzz/fuzz_common.h"
#include "planner/swing_plan.h"

using namespace swingref;
using namespace swingref::fuzz;

namespace {

bool samePlan(const SwingPlan& a, const SwingPlan& b) {
  for (int i = 0; i < 6; ++i)
    if (!sameBits(a.swingBreaks[i], b.swingBreaks[i]) ||
        !sameBits(a.swingAccels[i], b.swingAccels[i]))
      return false;
  for (int i = 0; i < 4; ++i)
    if (!sameBits(a.strokeBreaks[i], b.strokeBreaks[i])) return false;
  return true;
}

bool isWhole32(double x) { return std::isfinite(x) && x == std::floor(x) && fitsInt32(x); }

void checkShape(const SwingPlan& p) {
  if (samePlan(p, restPlan())) return;
  const double o = p.swingBreaks[1];
  const double l = p.swingBreaks[2] - o;
  const double m = p.strokeBreaks[2] - o;
  for (double x : p.swingBreaks) SWINGREF_FUZZ_CHECK(isWhole32(x));
  for (double x : p.strokeBreaks) SWINGREF_FUZZ_CHECK(isWhole32(x));
  // Whole numbers far below 2^53: these sums are exact.
  SWINGREF_FUZZ_CHECK(sameBits(p.swingBreaks[0], 0.0) && sameBits(p.strokeBreaks[0], 0.0));
  SWINGREF_FUZZ_CHECK(p.swingBreaks[3] == 3 * o + l);
  SWINGREF_FUZZ_CHECK(p.swingBreaks[4] == 3 * o + 2 * l);
  SWINGREF_FUZZ_CHECK(p.swingBreaks[5] == 4 * o + 2 * l);
  SWINGREF_FUZZ_CHECK(p.strokeBreaks[3] == 2 * o + m);
  const double A = p.swingAccels[2];
  SWINGREF_FUZZ_CHECK(std::isfinite(A) && !std::signbit(A));
  SWINGREF_FUZZ_CHECK(sameBits(p.swingAccels[0], flipSign(A)) &&
                      sameBits(p.swingAccels[4], flipSign(A)));
  SWINGREF_FUZZ_CHECK(sameBits(p.swingAccels[1], 0.0) && sameBits(p.swingAccels[3], 0.0) &&
                      sameBits(p.swingAccels[5], 0.0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider p(data, size);
  const double angle = anyDouble(p);
  const double speed = anyDouble(p);
  const double accel = anyDouble(p);
  const double rate = anyDouble(p);

  const SwingPlan plan = computeSwingPlan(angle, speed, accel, rate);
  checkShape(plan);
  SWINGREF_FUZZ_CHECK(samePlan(plan, computeSwingPlan(angle, speed, accel, rate)));

  // Signs of the magnitudes are dropped and only the truncated rate counts.
  SWINGREF_FUZZ_CHECK(
      samePlan(plan, computeSwingPlan(flipSign(angle), flipSign(speed), flipSign(accel), rate)));
  if (std::isfinite(rate) && fitsInt32(rate))
    SWINGREF_FUZZ_CHECK(samePlan(plan, computeSwingPlan(angle, speed, accel, std::trunc(rate))));

  // With a positive rate the ramps never have a negative length. Subnormal
  // inputs can make the stroke's cruise count negative (the sum
  // arcLength - t * h loses its digits); the executor copes with that, so it
  // is not asserted against.
  if (toInt32(rate) >= 1) SWINGREF_FUZZ_CHECK(plan.swingBreaks[1] >= 0.0);
  return 0;
}
