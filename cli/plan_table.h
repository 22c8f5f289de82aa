// A swing plan as `swingref plan` prints it: the planner's inputs, the three
// vectors, the figures behind them and what a user should know of the plan.
#pragma once

#include <array>
#include <span>
#include <string>

#include "planner/swing_plan.h"
#include "sim/model_interface.h"

namespace swingref::cli {

// The planner's inputs by port, and their names (their scenario keys).
const sim::ModelInput& plannerInput(size_t port);
std::string plannerInputName(size_t port);

// The plan's vectors, in the interface's order.
std::array<std::span<const double>, 3> planVectors(const SwingPlan& plan);

// One line per figure on standard output, each after `indent`; `in` are the
// planner's inputs in port order.
void printPlanTable(const SwingPlan& plan, const std::array<double, 4>& in,
                    const std::string& indent);

}  // namespace swingref::cli
