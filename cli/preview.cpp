#include "cli/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/plan_table.h"
#include "output/number_format.h"
#include "planner/swing_plan.h"
#include "sim/model_interface.h"

namespace swingref::cli {
namespace {

// Signals with more points are shown by their first ones and their last.
constexpr size_t kShownPoints = 6;

std::string secondsAt(int64_t step, double rate) {
  return output::formatReal(static_cast<double>(step) / rate) + " s";
}

std::string pointText(const sim::SignalPoint& point, const sim::Scenario& s) {
  std::string text = output::formatReal(point.value) + " from step " + std::to_string(point.step);
  if (point.step > 0) text += " (" + secondsAt(point.step, s.sampleRate) + ")";
  if (point.step >= s.steps) text += ", never reached";
  return text;
}

// "30", or "1 from step 0; 0 from step 3000 (30 s)".
std::string signalText(const sim::Signal& signal, const sim::Scenario& s) {
  const auto points = signal.points();
  if (points.size() == 1) return output::formatReal(points[0].value);
  std::string text;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == kShownPoints && points.size() > kShownPoints + 1) {
      text += "; ... " + std::to_string(points.size() - kShownPoints - 1) + " more; " +
              pointText(points.back(), s);
      break;
    }
    text += (i == 0 ? "" : "; ") + pointText(points[i], s);
  }
  return text;
}

void printPlanAtStepZero(const sim::Scenario& s) {
  if (s.executor.plan) {
    const sim::ConstantPlan& plan = *s.executor.plan;
    std::printf("the constant plan ([executor.plan]):\n");
    const std::array<std::span<const double>, 3> vectors = {plan.swingBreaks, plan.swingAccels,
                                                            plan.strokeBreaks};
    for (size_t i = 0; i < vectors.size(); ++i) {
      std::string row;
      for (double v : vectors[i]) row += (row.empty() ? "" : "  ") + output::formatReal(v);
      std::printf("  %-14s%s\n", std::string(sim::kPlanOutputs[i].name).c_str(), row.c_str());
    }
    return;
  }
  std::array<double, 4> in{};
  for (size_t port = 0; port < in.size(); ++port)
    in[port] = sim::inputSignal(s, plannerInput(port).id)->points()[0].value;
  std::printf("the plan at step 0 (the planner remakes it when an input changes):\n");
  printPlanTable(computeSwingPlan(in[0], in[1], in[2], in[3]), in, "  ");
}

}  // namespace

void printScenarioPreview(const sim::Scenario& s, size_t warnings) {
  std::printf("length: %lld steps, 0 to %lld, of 1/%s s: %s\n", static_cast<long long>(s.steps),
              static_cast<long long>(std::max<int64_t>(s.steps - 1, 0)),
              output::formatReal(s.sampleRate).c_str(),
              durationText(static_cast<double>(s.steps) / s.sampleRate).c_str());
  printPlanAtStepZero(s);
  std::printf("inputs (each value holds from its step on):\n");
  size_t width = 0;
  for (const sim::ModelInput& input : sim::kInputs)
    if (sim::inputSignal(s, input.id) != nullptr)
      width = std::max(width, sim::scenarioKeyOf(input).size());
  for (const sim::ModelInput& input : sim::kInputs) {
    const sim::Signal* signal = sim::inputSignal(s, input.id);
    if (signal == nullptr) continue;  // no planner block
    std::printf("  %-*s  %s\n", static_cast<int>(width), sim::scenarioKeyOf(input).c_str(),
                signalText(*signal, s).c_str());
  }
  std::string limits;
  for (const sim::ScenarioLimit& limit : s.limits)
    limits += (limits.empty() ? "" : ", ") + limit.output + " " + output::formatReal(limit.bound);
  std::printf("limits: %s\n", limits.empty() ? "none" : limits.c_str());
  std::printf("warnings: %s\n",
              warnings == 0 ? "none" : (std::to_string(warnings) + ", on standard error").c_str());
}

void printStudyPreview(const sweep::Study& study, int64_t firstRuns) {
  const sweep::Grid& grid = study.grid;
  std::printf("study: %lld runs, %s of %zu varied keys:\n", static_cast<long long>(grid.runs()),
              grid.zipped() ? "the paired lists" : "every combination", grid.variations().size());
  for (size_t i = 0; i < grid.variations().size(); ++i)
    std::printf("  %s  (%lld values, %s)\n", study.texts[i].c_str(),
                static_cast<long long>(grid.variations()[i].size()),
                study.origins[i].starts_with("--vary") ? "--vary" : "[sweep]");
  const int64_t shown = std::min(firstRuns, grid.runs());
  std::printf("%s:\n", shown == grid.runs() ? "its runs" : "its first runs");
  std::vector<sweep::GridValue> values;
  for (int64_t run = 0; run < shown; ++run) {
    grid.valuesOf(run, values);
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
      text += (i == 0 ? "" : ", ") + grid.variations()[i].key + "=" + sweep::valueText(values[i]);
    std::printf("  run %lld: %s\n", static_cast<long long>(run), text.c_str());
  }
}

std::string durationText(double seconds) {
  if (!std::isfinite(seconds)) return output::formatReal(seconds) + " s";
  char text[32];
  if (seconds < 1) {
    std::snprintf(text, sizeof text, seconds < 0.01 ? "%.2g ms" : "%.0f ms", seconds * 1000);
    return text;
  }
  if (seconds < 60) {
    std::snprintf(text, sizeof text, seconds < 10 ? "%.2g s" : "%.0f s", seconds);
    return text;
  }
  const auto whole = static_cast<long long>(std::llround(seconds));
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  const long long minutes = (whole + 30) / 60;
  if (minutes < 48 * 60)
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
  return std::to_string((minutes + 720) / 1440) + " days";
}

}  // namespace swingref::cli
