#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "output/number_format.h"
#include "planner/plan_figures.h"
#include "planner/swing_plan.h"
#include "sim/model_interface.h"

namespace swingref::cli {
namespace {

// The planner's inputs in port order, named by their scenario keys.
std::array<const sim::ModelInput*, 4> plannerInputs() {
  std::array<const sim::ModelInput*, 4> inputs{};
  for (const sim::ModelInput& input : sim::kInputs)
    if (input.block == sim::BlockRole::planner) inputs.at(static_cast<size_t>(input.port)) = &input;
  return inputs;
}

std::string inputName(size_t i) { return std::string(plannerInputs()[i]->key); }

// The plan's vectors, kPlanOutputs' order.
std::array<std::span<const double>, 3> planVectors(const SwingPlan& plan) {
  return {plan.swingBreaks, plan.swingAccels, plan.strokeBreaks};
}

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
  for (double v : values) text += (text.empty() ? "" : ",") + sim::formatReal(v);
  return text;
}

std::string numberRow(std::span<const double> values) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : "  ") + sim::formatReal(v);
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

void printLine(const char* label, const std::string& value) {
  std::printf("%-14s%s\n", label, value.c_str());
}

// The period in seconds means something only at a rate of 1 sample/s or more.
std::string periodText(const PlanFigures& f, double rate) {
  const std::string samples = sim::formatReal(f.periodSamples) + " samples";
  if (f.rest() || !(std::trunc(rate) >= 1.0)) return samples;
  return samples + ", " + sim::formatReal(f.periodSeconds) + " s";
}

// What a user should know of a plan: a rate with a fraction is planned at
// its truncation, and a plan that cannot move the axes says why.
std::vector<std::string> planNotes(const PlanFigures& f, const std::array<double, 4>& in) {
  std::vector<std::string> notes;
  const double rate = in[3];
  const double whole = std::trunc(rate);
  if (f.restCause != RestCause::rate && whole != rate && whole >= 1.0)
    notes.push_back(inputName(3) + " " + sim::formatReal(rate) + " is taken as " +
                    sim::formatReal(whole) + ", truncated toward zero as the blocks take it");
  if (f.rest())
    notes.push_back(std::string("rest plan: all sixteen values 0, since ") +
                    restCauseText(f.restCause));
  else if (!(whole >= 1.0))
    notes.push_back("no motion: " + inputName(3) + " " + sim::formatReal(rate) + " truncates to " +
                    std::to_string(static_cast<long long>(whole)) +
                    ", below 1 sample per second, at which the executor does not step");
  return notes;
}

void printTable(const SwingPlan& plan, const std::array<double, 4>& in) {
  const PlanFigures f = planFigures(plan, in[0], in[1], in[2], in[3]);
  for (size_t i = 0; i < in.size(); ++i) printLine(inputName(i).c_str(), sim::formatReal(in[i]));
  const auto vectors = planVectors(plan);
  for (size_t i = 0; i < vectors.size(); ++i)
    printLine(std::string(sim::kPlanOutputs[i].name).c_str(), numberRow(vectors[i]));
  printLine("arcLength", sim::formatReal(f.arcLength));
  printLine("rampTime", sim::formatReal(f.rampTime));
  printLine("A", sim::formatReal(f.accel));
  printLine("peakSpeed", sim::formatReal(f.peakSpeed));
  printLine("period", periodText(f, in[3]));
  printLine("cycleMid", std::to_string(f.cycleMid));
  printLine("bStartCount", std::to_string(f.bStartCount));
  printLine("clamped", f.clamped ? "yes" : "no");
  for (const std::string& note : planNotes(f, in)) printLine("note", note);
}

}  // namespace

CLI::App* addPlanCommand(CLI::App& app, PlanOptions& options) {
  CLI::App* plan = app.add_subcommand("plan", "Compute the swing plan of the planner's inputs");
  const char* const names[4] = {"ANGLE", "SPEED", "ACCEL", "RATE"};
  for (size_t i = 0; i < 4; ++i) {
    const sim::ModelInput& input = *plannerInputs()[i];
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
      throw UsageError(inputName(i) + ": not a number: " + options.values[i]);
  }
  const SwingPlan plan = computeSwingPlan(in[0], in[1], in[2], in[3]);
  if (options.json) {
    printJson(plan);
  } else {
    printTable(plan, in);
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
