// An input signal of a scenario: a value per step, piecewise constant.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace swingref::sim {

struct SignalPoint {
  int64_t step;
  double value;
};

// Each point's value holds from its step until the next point's; the first
// point is at step 0, steps strictly increase.
class Signal {
 public:
  Signal(double constant = 0.0) : points_{{0, constant}} {}  // NOLINT: a number is a signal
  explicit Signal(std::vector<SignalPoint> points) : points_(std::move(points)) {}

  double at(int64_t step) const noexcept;
  std::span<const SignalPoint> points() const noexcept { return points_; }

 private:
  std::vector<SignalPoint> points_;
};

// Reads a signal step after step in constant time; going back restarts it.
class SignalCursor {
 public:
  SignalCursor() = default;
  explicit SignalCursor(const Signal& signal) noexcept
      : first_(signal.points().data()),
        current_(first_),
        end_(signal.points().data() + signal.points().size()) {}

  double at(int64_t step) noexcept {
    if (step < current_->step) current_ = first_;
    while (current_ + 1 != end_ && current_[1].step <= step) ++current_;
    return current_->value;
  }

 private:
  const SignalPoint* first_ = nullptr;
  const SignalPoint* current_ = nullptr;
  const SignalPoint* end_ = nullptr;
};

}  // namespace swingref::sim
