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

  std::span<const SignalPoint> points() const noexcept { return points_; }

 private:
  std::vector<SignalPoint> points_;
};

// Reads a signal step after step in constant time; going back restarts it.
// The value and the steps over which it holds are kept, so that a step inside
// them costs two comparisons.
class SignalCursor {
 public:
  SignalCursor() = default;
  explicit SignalCursor(const Signal& signal) noexcept
      : first_(signal.points().data()),
        current_(first_),
        end_(signal.points().data() + signal.points().size()) {}

  double at(int64_t step) noexcept {
    if (step < from_ || step >= until_) seek(step);
    return value_;
  }
  // The steps from() <= step < until() over which the last value read holds.
  int64_t from() const noexcept { return from_; }
  int64_t until() const noexcept { return until_; }

 private:
  void seek(int64_t step) noexcept {
    if (step < current_->step) current_ = first_;
    while (current_ + 1 != end_ && current_[1].step <= step) ++current_;
    from_ = current_ == first_ ? INT64_MIN : current_->step;
    until_ = current_ + 1 == end_ ? INT64_MAX : current_[1].step;
    value_ = current_->value;
  }

  const SignalPoint* first_ = nullptr;
  const SignalPoint* current_ = nullptr;
  const SignalPoint* end_ = nullptr;
  int64_t from_ = 0;   // the value holds for steps from_ <= step < until_;
  int64_t until_ = 0;  // empty until the first seek
  double value_ = 0.0;
};

}  // namespace swingref::sim
