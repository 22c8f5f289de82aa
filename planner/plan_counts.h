// The counts the executor derives from a plan's swingBreaks, in one place for
// the executor, the plan figures and the event timeline.
#pragma once

#include <cstdint>

#include "common/numeric.h"

namespace swingref {

// The last sample index of a swing period.
inline int32_t cycleEndOf(const double* swingBreaks) noexcept { return toInt32(swingBreaks[5]); }

// The half period, where a swinging axis turns.
inline int32_t cycleMidOf(const double* swingBreaks) noexcept {
  return roundHalfUp(swingBreaks[5] * 0.5);
}

// A quarter of the swing period: A's count at which axis B is started.
inline int32_t bStartCountOf(const double* swingBreaks) noexcept {
  double x = swingBreaks[2] - swingBreaks[1];
  x = x * 0.5;
  x = swingBreaks[1] + x;
  return roundHalfUp(x);
}

}  // namespace swingref
