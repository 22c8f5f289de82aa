#include "cli/plan_table.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "output/number_format.h"
#include "planner/plan_figures.h"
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

// "swingAngle 0 leaves no arc to swing": the cause after the input it concerns.
std::string restCauseWords(RestCause cause) {
  const RestCauseText text = restCauseText(cause);
  if (text.port < 0) return text.words;
  return inputName(static_cast<size_t>(text.port)) + " " + text.words;
}

std::string numberRow(std::span<const double> values) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : "  ") + output::formatReal(v);
  return text;
}

void printLine(const std::string& indent, const char* label, const std::string& value) {
  std::printf("%s%-14s%s\n", indent.c_str(), label, value.c_str());
}

// The period in seconds means something only at a rate of 1 sample/s or more.
std::string periodText(const PlanFigures& f, double rate) {
  const std::string samples = output::formatReal(f.periodSamples) + " samples";
  if (f.rest() || !(std::trunc(rate) >= 1.0)) return samples;
  return samples + ", " + output::formatReal(f.periodSeconds) + " s";
}

// What a user should know of a plan: a rate with a fraction is planned at
// its truncation, and a plan that cannot move the axes says why.
std::vector<std::string> planNotes(const PlanFigures& f, const std::array<double, 4>& in) {
  std::vector<std::string> notes;
  const double rate = in[3];
  const double whole = std::trunc(rate);
  if (f.restCause != RestCause::rate && whole != rate && whole >= 1.0)
    notes.push_back(inputName(3) + " " + output::formatReal(rate) + " is taken as " +
                    output::formatReal(whole) + ", truncated toward zero as the blocks take it");
  if (f.rest())
    notes.push_back("rest plan: all sixteen values 0, since " + restCauseWords(f.restCause));
  else if (!(whole >= 1.0))
    notes.push_back("no motion: " + inputName(3) + " " + output::formatReal(rate) +
                    " truncates to " + std::to_string(static_cast<long long>(whole)) +
                    ", below 1 sample per second, at which the executor does not step");
  return notes;
}

}  // namespace

const sim::ModelInput& plannerInput(size_t port) { return *plannerInputs().at(port); }

std::string plannerInputName(size_t port) { return inputName(port); }

std::array<std::span<const double>, 3> planVectors(const SwingPlan& plan) {
  return {plan.swingBreaks, plan.swingAccels, plan.strokeBreaks};
}

void printPlanTable(const SwingPlan& plan, const std::array<double, 4>& in,
                    const std::string& indent) {
  const PlanFigures f = planFigures(plan, in[0], in[1], in[2], in[3]);
  for (size_t i = 0; i < in.size(); ++i)
    printLine(indent, inputName(i).c_str(), output::formatReal(in[i]));
  const auto vectors = planVectors(plan);
  for (size_t i = 0; i < vectors.size(); ++i)
    printLine(indent, std::string(sim::kPlanOutputs[i].name).c_str(), numberRow(vectors[i]));
  printLine(indent, "arcLength", output::formatReal(f.arcLength));
  printLine(indent, "rampTime", output::formatReal(f.rampTime));
  printLine(indent, "A", output::formatReal(f.accel));
  printLine(indent, "peakSpeed", output::formatReal(f.peakSpeed));
  printLine(indent, "period", periodText(f, in[3]));
  printLine(indent, "cycleMid", std::to_string(f.cycleMid));
  printLine(indent, "bStartCount", std::to_string(f.bStartCount));
  printLine(indent, "clamped", f.clamped ? "yes" : "no");
  for (const std::string& note : planNotes(f, in)) printLine(indent, "note", note);
}

}  // namespace swingref::cli
