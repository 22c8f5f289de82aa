#include "sim/signal.h"

#include <algorithm>

namespace swingref::sim {

double Signal::at(int64_t step) const noexcept {
  const auto after = std::upper_bound(points_.begin(), points_.end(), step,
                                      [](int64_t s, const SignalPoint& p) { return s < p.step; });
  return after == points_.begin() ? points_.front().value : std::prev(after)->value;
}

}  // namespace swingref::sim
