// The planner logic with its work vector, ports and inputs, wired once as the
// host wires them, so a benchmark step is the logic alone.
#pragma once

#include <array>

#include "planner/planner_logic.h"

namespace swingref::bench {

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
