#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/plan_table.h"
#include "output/number_format.h"
#include "planner/plan_figures.h"
#include "planner/swing_plan.h"
#include "sim/model_interface.h"

namespace swingref::cli {
namespace {

bool parseNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end;
}

bool isOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

std::string numberList(std::span<const double> values) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : ",") + output::formatReal(v);
  return text;
}

void printJson(const SwingPlan& plan) {
  const auto vectors = planVectors(plan);
  std::string text;
  for (size_t i = 0; i < vectors.size(); ++i)
    text += std::string(i == 0 ? "{" : ",") + "\"" + std::string(sim::kPlanOutputs[i].name) +
            "\":[" + numberList(vectors[i]) + "]";
  std::cout << text << "}\n";
}

}  // namespace

CLI::App* addPlanCommand(CLI::App& app, PlanOptions& options) {
  CLI::App* plan = app.add_subcommand("plan", "Compute the swing plan of the planner's inputs");
  const char* const names[4] = {"ANGLE", "SPEED", "ACCEL", "RATE"};
  for (size_t i = 0; i < 4; ++i) {
    const sim::ModelInput& input = plannerInput(i);
    plan->add_option(names[i], options.values[i],
                     std::string(input.key) + ", " + std::string(sim::unitNamed(input.unit).words))
        ->type_name("")
        ->required();
  }
  plan->add_flag("--json", options.json, "Print the three vectors as one JSON object");
  plan->footer(R"(Examples:
  swingref plan 30 1 2 100          the typical run's plan, with the figures behind it
  swingref plan --json -30 1 2 100  the three vectors only (negative numbers need no --)

Exit status: 0 done; 1 the output could not be written; 2 bad usage.)");
  return plan;
}

int runPlanCommand(const PlanOptions& options) {
  std::array<double, 4> in{};
  for (size_t i = 0; i < 4; ++i) {
    if (!parseNumber(options.values[i], in[i]))
      throw UsageError(plannerInputName(i) + ": not a number: " + options.values[i]);
  }
  const SwingPlan plan = computeSwingPlan(in[0], in[1], in[2], in[3]);
  if (options.json) {
    printJson(plan);
  } else {
    printPlanTable(plan, in, "");
  }
  return finishStandardOutput();
}

std::vector<std::string> separatePlanNumbers(std::vector<std::string> args) {
  if (args.empty() || args.front() != "plan") return args;
  std::vector<std::string> kept{args.front()}, numbers;
  for (size_t i = 1; i < args.size(); ++i) {
    double ignored;
    const bool negativeNumber =
        args[i].size() > 1 && args[i][0] == '-' && parseNumber(args[i], ignored);
    if (args[i] == "--") {
      numbers.insert(numbers.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    (negativeNumber || !isOption(args[i]) ? numbers : kept).push_back(args[i]);
  }
  if (numbers.empty()) return kept;
  kept.push_back("--");
  kept.insert(kept.end(), numbers.begin(), numbers.end());
  return kept;
}

}  // namespace swingref::cli
