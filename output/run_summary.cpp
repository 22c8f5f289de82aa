#include "output/run_summary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "executor/executor_phase.h"
#include "planner/plan_counts.h"
#include "planner/plan_figures.h"
#include "sim/input_rules.h"
#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::output {
namespace {

// From the record's phases, which the step has read already.
EndState endStateOf(bool idle, bool holdBranch, AxisPhase a, AxisPhase b) noexcept {
  if (idle) return EndState::idle;
  auto moves = [](AxisPhase p) { return p == AxisPhase::move || p == AxisPhase::returning; };
  if (moves(a) || moves(b)) return EndState::moving;
  if (holdBranch || (a == AxisPhase::hold && b == AxisPhase::hold)) return EndState::holding;
  return EndState::running;
}

EndState endStateOf(const ExecutorState& st) noexcept {
  return endStateOf(isIdle(st), inHoldBranch(st), axisPhase(st, AxisId::a),
                    axisPhase(st, AxisId::b));
}

}  // namespace

ParsedLimit parseLimit(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos)
    return {{}, "must be OUTPUT=BOUND, e.g. " + std::string(sim::kOutputs[1].name) + "=1.2"};
  const std::string_view name = text.substr(0, equals);
  const std::string_view value = text.substr(equals + 1);
  const auto output = sim::outputNamed(name);
  if (!output)
    return {
        {},
        "unknown output '" + sim::shown(name) + "': a limit is on " + sim::outputNameList("or")};
  double bound = 0.0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bound);
  const bool whole = end == value.data() + value.size();
  // from_chars leaves the value as it was when it is out of a double's range.
  if (error == std::errc::result_out_of_range && whole)
    return {{},
            "the bound of " + sim::shown(name) + ", " + sim::shown(value) +
                (std::strtod(std::string(value).c_str(), nullptr) == 0.0
                     ? ", is nearer 0 than a double can hold (about 4.9e-324); give 0"
                     : ", is larger than a double can hold (about 1.8e308); inf bounds "
                       "nothing")};
  if (error != std::errc() || !whole || !sim::isLimitBound(bound))
    return {{},
            "the bound of " + sim::shown(name) + ", " + sim::shown(value) + ", is not " +
                std::string(sim::kLimitBoundRule)};
  return {{static_cast<int>(*output), bound}, {}};
}

std::vector<Limit> scenarioLimits(std::span<const sim::ScenarioLimit> limits) {
  std::vector<Limit> out;
  for (const sim::ScenarioLimit& limit : limits) {
    const auto output = sim::outputNamed(limit.output);
    if (!output)
      throw sim::ScenarioError("limits." + sim::shown(limit.output) +
                               ": unknown output: a limit is on " + sim::outputNameList("or"));
    out.push_back({static_cast<int>(*output), limit.bound});
  }
  return out;
}

std::vector<Limit> limitsOnTop(std::span<const sim::ScenarioLimit> scenario,
                               std::span<const Limit> given) {
  std::vector<Limit> limits = scenarioLimits(scenario);
  for (const Limit& limit : given) {
    const auto same = std::find_if(limits.begin(), limits.end(),
                                   [&](const Limit& l) { return l.output == limit.output; });
    if (same != limits.end())
      *same = limit;
    else
      limits.push_back(limit);
  }
  return limits;
}

void setPlanFigures(RunFigures& figures, std::span<const double, 16> plan,
                    const double* plannerInputs) noexcept {
  SwingPlan swingPlan;
  std::copy_n(plan.begin(), 6, swingPlan.swingBreaks.begin());
  std::copy_n(plan.begin() + 6, 6, swingPlan.swingAccels.begin());
  std::copy_n(plan.begin() + 12, 4, swingPlan.strokeBreaks.begin());
  figures.plan = plannerInputs == nullptr
                     ? planCountFigures(swingPlan)
                     : planFigures(swingPlan, plannerInputs[0], plannerInputs[1], plannerInputs[2],
                                   plannerInputs[3]);
}

void RunSummary::begin(sim::Model& model) {
  sim::Block& executor = model.executor();
  if (executor.iwork().size() < kExecutorIWorkLength ||
      executor.rwork().size() < kExecutorRWorkLength)
    throw sim::SimError(
        "summary: " + executor.blockPath() + " has " + std::to_string(executor.iwork().size()) +
        " IWork and " + std::to_string(executor.rwork().size()) +
        " RWork slots; the phases are read from the executor's " +
        std::to_string(kExecutorIWorkLength) + " and " + std::to_string(kExecutorRWorkLength));
  begin(model.sampleRate());
  model_ = &model;
  figures_.endState = endStateOf(ExecutorState(executor.iwork().data(), executor.rwork().data()));
}

void RunSummary::begin(double sampleRate) noexcept {
  model_ = nullptr;
  sampleRate_ = sampleRate;
  figures_ = RunFigures{};
  XXH3_64bits_reset(&digest_);
  pendingSteps_ = 0;
  last_.fill(0);  // the outputs start at +0.0
  stillFrom_ = -1;
  lastStep_ = -1;
  idleFrom_ = 0;
  wasIdle_ = true;
}

void RunSummary::observe(int64_t step) noexcept {
  if (step == 0)
    notePlan();
  else
    countPlanChange();
  sim::Block& executor = model_->executor();
  const ExecutorState st(executor.iwork().data(), executor.rwork().data());
  record(step, std::span<const double, 6>(model_->outputs().first<6>()), st);
}

void RunSummary::notePlan() noexcept {
  const std::span<const double, 16> plan(model_->planInputs().first<16>());
  sim::Block* planner = model_->planner();
  setPlanFigures(figures_, plan, planner != nullptr ? planner->inputValues().data() : nullptr);
  std::copy(plan.begin(), plan.end(), lastPlan_.begin());
  figures_.planChanges = 0;
}

// A change of any of the sixteen values, bit for bit, is one change of the
// plan; the planner writes them only when it makes the plan again.
void RunSummary::countPlanChange() noexcept {
  const std::span<const double, 16> plan(model_->planInputs().first<16>());
  // Compared in the loop, which the compiler makes a few vector compares,
  // rather than by memcmp, a call costing more than the comparison.
  uint64_t differ = 0;
  for (size_t i = 0; i < plan.size(); ++i)
    differ |= std::bit_cast<uint64_t>(plan[i]) ^ std::bit_cast<uint64_t>(lastPlan_[i]);
  if (differ == 0) return;
  std::copy(plan.begin(), plan.end(), lastPlan_.begin());
  ++figures_.planChanges;
}

void RunSummary::record(int64_t step, std::span<const double, 6> outputs,
                        const ExecutorState& st) noexcept {
  for (size_t i = 0; i < 6; ++i) {
    Peak& peak = figures_.peaks[i];
    const double magnitude = std::fabs(outputs[i]);
    // A finite magnitude is never above a non-finite peak, and a peak is
    // non-finite only once it has its step.
    if (magnitude <= std::numeric_limits<double>::max()) {
      if (magnitude > peak.value || peak.step < 0) peak.value = magnitude, peak.step = step;
    } else {
      ++peak.nonFiniteSteps;
      if (std::isfinite(peak.value)) peak.value = magnitude, peak.step = step;
    }
  }
  noteDigest(outputs);
  noteLimits(step, outputs);
  const bool idle = isIdle(st);
  noteStill(step, outputs, idle);
  if (idle && !wasIdle_) idleFrom_ = step;
  wasIdle_ = idle;
  const AxisPhase a = axisPhase(st, AxisId::a);
  const AxisPhase b = axisPhase(st, AxisId::b);
  if (figures_.firstSwing < 0 && (a == AxisPhase::swing || b == AxisPhase::swing))
    figures_.firstSwing = step;
  if (figures_.firstHold < 0 && a == AxisPhase::hold && b == AxisPhase::hold)
    figures_.firstHold = step;
  figures_.aFinalPos = outputs[2];
  figures_.bFinalPos = outputs[5];
  figures_.endState = endStateOf(idle, inHoldBranch(st), a, b);
  figures_.steps = step + 1;
  lastStep_ = step;
}

// A NaN output breaks every limit on it: it is not within any bound.
void RunSummary::noteLimits(int64_t step, std::span<const double, 6> outputs) noexcept {
  if (figures_.limitStep >= 0) return;
  for (const Limit& limit : limits_) {
    const double value = outputs[static_cast<size_t>(limit.output)];
    if (std::fabs(value) <= limit.bound) continue;
    figures_.limitStep = step;
    figures_.limitOutput = limit.output;
    figures_.limitValue = value;
    figures_.limitBound = limit.bound;
    return;
  }
}

void RunSummary::noteStill(int64_t step, std::span<const double, 6> outputs, bool idle) noexcept {
  bool changed = false;
  for (size_t i = 0; i < 6; ++i) {
    const uint64_t bits = std::bit_cast<uint64_t>(outputs[i]);
    changed = changed || bits != last_[i];
    last_[i] = bits;
  }
  if (changed || idle) {
    stillFrom_ = -1;
    return;
  }
  // Unchanged since the row before: still from the step after it (the
  // rows of a recorded trace may be several steps apart).
  if (stillFrom_ < 0) stillFrom_ = lastStep_ + 1;
  const int64_t length = step - stillFrom_ + 1;
  if (length > figures_.longestStill) {
    figures_.longestStill = length;
    figures_.longestStillFrom = stillFrom_;
  }
}

void RunSummary::noteDigest(std::span<const double, 6> outputs) noexcept {
  std::copy(outputs.begin(), outputs.end(), pending_.begin() + 6 * pendingSteps_);
  if (++pendingSteps_ < kDigestSteps) return;
  XXH3_64bits_update(&digest_, pending_.data(), sizeof pending_);
  pendingSteps_ = 0;
}

void RunSummary::finish() noexcept {
  XXH3_64bits_update(&digest_, pending_.data(), pendingSteps_ * 6 * sizeof(double));
  pendingSteps_ = 0;
  figures_.digest = XXH3_64bits_digest(&digest_);
  figures_.lastIdle = wasIdle_ && figures_.steps > 0 ? idleFrom_ : -1;
  figures_.longestStillSeconds = static_cast<double>(figures_.longestStill) / sampleRate_;
}

}  // namespace swingref::output
