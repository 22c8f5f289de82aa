// A progress line for long runs on a terminal: steps done, rate and time
// left, redrawn in place a few times a second once the run has lasted about a
// second. Cheap per step: the clock is read only every few thousand steps.
#pragma once

#include <chrono>
#include <cstdint>

namespace swingref::output {

class ProgressMeter {
 public:
  // What is counted: steps of a run, checked every few thousand, or the runs
  // of a sweep, checked at each tick.
  struct Unit {
    const char* name;
    int64_t ticksPerCheck;
  };
  static constexpr Unit kSteps{"step", 1 << 14};
  static constexpr Unit kRuns{"run", 1};

  ProgressMeter(int fd, int64_t totalSteps, Unit unit = kSteps) noexcept;
  ~ProgressMeter() { hide(); }
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // After each step.
  void tick(int64_t step) noexcept {
    if (--countdown_ <= 0) check(step);
  }
  // Takes the line away (before other text goes to the terminal, and at the end).
  void hide() noexcept;
  // After the last step: says the output is being written, once the run has
  // lasted long enough to show the line.
  void finishing() noexcept;

 private:
  using Clock = std::chrono::steady_clock;
  void check(int64_t step) noexcept;
  void draw(int64_t done, double seconds) noexcept;

  int fd_;
  int64_t total_;
  Unit unit_;
  int64_t countdown_;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
  bool shown_ = false;
};

}  // namespace swingref::output
