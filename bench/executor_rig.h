// The executor and planner logic with their work vectors, ports and inputs,
// wired once as the host wires them, so a benchmark step is the logic alone.
#pragma once

#include <array>
#include <cstdint>

#include "executor/executor_state.h"
#include "executor/executor_step.h"
#include "planner/planner_logic.h"
#include "planner/swing_plan.h"

namespace swingref::bench {

class ExecutorRig {
 public:
  explicit ExecutorRig(const SwingPlan& plan) : plan_(plan) {
    for (int i = 0; i < 6; ++i) breaks_[i] = &plan_.swingBreaks[i];
    for (int i = 0; i < 6; ++i) accels_[i] = &plan_.swingAccels[i];
    for (int i = 0; i < 4; ++i) strokes_[i] = &plan_.strokeBreaks[i];
    for (int i = 0; i < 6; ++i) out_.y[i] = &y_[i];
    executorStart(state());
  }
  ExecutorRig(const ExecutorRig&) = delete;
  ExecutorRig& operator=(const ExecutorRig&) = delete;

  // The commands on inputs 3..6; they hold until changed.
  ExecutorInputs& inputs() noexcept { return in_; }
  void step() noexcept { executorStep(in_, state(), out_); }
  template <class Until>
  void stepUntil(Until reached) noexcept {
    while (!reached(*this)) step();
  }

  // Takes over another rig's memory, outputs and commands (the plans must agree).
  void copyFrom(const ExecutorRig& other) noexcept {
    iw_ = other.iw_;
    rw_ = other.rw_;
    y_ = other.y_;
    in_.runCmd = other.in_.runCmd;
    in_.repositionCmd = other.in_.repositionCmd;
    in_.targetAngle = other.in_.targetAngle;
    in_.sampleRate = other.in_.sampleRate;
  }

  // Read-only views of the state, to tell which phase the block is in.
  ExecutorState state() noexcept { return ExecutorState(iw_.data(), rw_.data()); }
  int32_t slot(int i) const noexcept { return iw_[static_cast<size_t>(i)]; }

 private:
  SwingPlan plan_;
  std::array<const double*, 6> breaks_{};
  std::array<const double*, 6> accels_{};
  std::array<const double*, 4> strokes_{};
  ExecutorInputs in_{breaks_.data(), accels_.data(), strokes_.data(), 0.0, 0.0, 0.0, 100.0};
  std::array<int32_t, kExecutorIWorkLength> iw_{};
  std::array<double, kExecutorRWorkLength> rw_{};
  std::array<double, 6> y_{};
  ExecutorOutputs out_{};
};

// Phases, as the slots mark them.
inline bool bothSwinging(const ExecutorRig& r) noexcept {
  return r.slot(iwork::holdMode) == 0 && r.slot(iwork::runLatch) == 1 &&
         r.slot(iwork::aCycling) == 1 && r.slot(iwork::bCycling) == 1 &&
         r.slot(iwork::bStarted) == 1 && r.slot(iwork::aRepositionTaken) == 0 &&
         r.slot(iwork::bRepositionTaken) == 0;
}

inline bool holdIdle(const ExecutorRig& r) noexcept {
  return r.slot(iwork::holdMode) == 1 && r.slot(iwork::returnToZero) == 0 &&
         r.slot(iwork::aMoveActive) == 0 && r.slot(iwork::bMoveActive) == 0;
}

// Both hold moves will run at the next step.
inline bool bothMoving(const ExecutorRig& r) noexcept {
  return r.slot(iwork::holdMode) == 1 && r.slot(iwork::returnToZero) == 0 &&
         r.slot(iwork::aMoveActive) == 1 && r.slot(iwork::bMoveActive) == 1 &&
         r.slot(iwork::aMoveDone) == 0 && r.slot(iwork::bMoveDone) == 0;
}

class PlannerRig {
 public:
  PlannerRig() { plannerStart(state()); }
  PlannerInputs& inputs() noexcept { return in_; }
  void step() noexcept { plannerStep(in_, state(), out_); }
  PlannerState state() noexcept { return {rw_.data()}; }
  const std::array<double, 16>& outputs() const noexcept { return y_; }

 private:
  PlannerInputs in_{30.0, 1.0, 2.0, 100.0};
  std::array<double, kPlannerRWorkLength> rw_{};
  std::array<double, 16> y_{};
  PlannerOutputs out_{y_.data(), y_.data() + 6, y_.data() + 12};
};

}  // namespace swingref::bench
