// The figures of a whole run, gathered step by step without keeping the trace:
// the plan, the peaks of each output, when the run first swings, first holds
// and last becomes idle, how it ends, its longest stall, a digest of its
// outputs, and the first step that breaks a limit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define XXH_STATIC_LINKING_ONLY  // the state as a member: no allocation
#include <xxhash.h>

#include "executor/executor_state.h"
#include "planner/plan_figures.h"
#include "sim/model.h"
#include "sim/scenario.h"

namespace swingref::output {

// |output| may not exceed bound.
struct Limit {
  int output;  // index into sim::kOutputs
  double bound;
};

// "aVel=1.2": the limit, or a message saying what is wrong with the text.
struct ParsedLimit {
  Limit limit{};
  std::string error;  // empty when the text is a limit
};
ParsedLimit parseLimit(std::string_view text);

// The scenario's [limits] as limits; ScenarioError naming an unknown output.
std::vector<Limit> scenarioLimits(std::span<const sim::ScenarioLimit> limits);

// The limits of a run: the scenario's [limits], each replaced in its place by
// a limit given on top for the same output, then the given limits on other
// outputs in their order. The command line and Python both choose so.
std::vector<Limit> limitsOnTop(std::span<const sim::ScenarioLimit> scenario,
                               std::span<const Limit> given);

enum class EndState : uint8_t { idle, running, holding, moving };
inline constexpr std::array<const char*, 4> kEndStateNames = {"idle", "running", "holding",
                                                              "moving"};

// A non-finite output is the blow-up a study looks for, so it is never
// passed over: the first NaN or infinity becomes the peak, at its step, and
// stays it whatever follows.
struct Peak {
  double value = 0.0;          // the largest |output|, or the first non-finite one
  int64_t step = -1;           // the first step at which it was reached; -1 before any step
  int64_t nonFiniteSteps = 0;  // steps at which the output was NaN or infinite
};

struct RunFigures {
  int64_t steps = 0;
  // The plan on the executor's inputs after step 0, with the figures of the
  // planner inputs it was made from (the intermediates NaN without a planner
  // block), and how many later steps changed it; -1 where not counted (the
  // summary of a trace).
  PlanFigures plan{};
  int64_t planChanges = -1;
  std::array<Peak, sim::kOutputCount> peaks{};  // per output, sim::kOutputs' order
  int64_t firstSwing = -1;                      // first step after which an axis swings
  int64_t firstHold = -1;  // first step after which both axes stand on the circle
  int64_t lastIdle =
      -1;  // the step from which the block is idle to the end; -1: not idle, or no step
  // How the block stands after the last step; without any step, as it was
  // initialized (a zeroed record is idle).
  double aFinalPos = 0.0;
  double bFinalPos = 0.0;
  EndState endState = EndState::idle;
  int64_t longestStill = 0;  // most consecutive steps, not idle, with no output changed
  int64_t longestStillFrom = -1;
  double longestStillSeconds = 0.0;
  // XXH3-64 of the outputs' bytes, step after step, as the host holds them
  // (little-endian doubles): xxh3_64 of the trace's six output columns
  // interleaved row by row.
  uint64_t digest = 0;
  // The first step at which an output broke its limit (the first limit listed
  // when several break at that step); -1 when none did.
  int64_t limitStep = -1;
  int limitOutput = -1;
  double limitValue = 0.0;
  double limitBound = 0.0;
};

// Gathers RunFigures from a run, one step at a time. Allocates nothing per step.
// A step's outputs are held with its step and whether the block was idle, and
// the figures read from the outputs (peaks, limits, stalls, the digest) are
// gathered from a block of held rows at once: most blocks change none of them,
// which a test over the block tells.
class RunSummary {
 public:
  explicit RunSummary(std::vector<Limit> limits = {}) : limits_(std::move(limits)) {}

  // After model.start(). SimError when the executor lacks the slots its
  // phases are read from.
  void begin(sim::Model& model);
  // After each step of the model.
  void observe(int64_t step) noexcept;
  // After the last step.
  void finish() noexcept;

  // The same gathering without a model (a recorded trace): the outputs and
  // the executor's record after step `step`, steps rising (a trace kept
  // every N-th step gives every N-th). begin(sampleRate) instead of
  // begin(model); the plan figures stay as they are.
  void begin(double sampleRate) noexcept;
  void record(int64_t step, std::span<const double, 6> outputs, const ExecutorState& st) noexcept;

  // Complete after finish(); before it, the plan figures and what begin set.
  const RunFigures& figures() const noexcept { return figures_; }
  RunFigures& figures() noexcept { return figures_; }

 private:
  void notePlan() noexcept;
  void countPlanChange() noexcept;
  void holdRow(int64_t step, const double* outputs, const ExecutorState& st) noexcept;
  bool notePhases(int64_t step, const ExecutorState& st) noexcept;
  bool readPhases(int64_t step, const ExecutorState& st) noexcept;
  void gatherHeldRows() noexcept;
  void notePeaks(size_t rows) noexcept;
  void noteLimits(size_t rows) noexcept;
  void noteStill(size_t rows) noexcept;
  void noteIdle(size_t rows) noexcept;

  // Rows held before they are gathered: a hash call per step would cost
  // more than the step, and a block's test for nothing to note less than
  // the row-by-row reading it spares.
  static constexpr size_t kHeldRows = 128;

  std::vector<Limit> limits_;
  sim::Model* model_ = nullptr;
  // The model's ports and the executor's record as begin(model) found them:
  // the host keeps them in place for the run.
  const double* outputs_ = nullptr;
  const double* plan_ = nullptr;
  ExecutorState executor_{nullptr, nullptr};
  double sampleRate_ = 0.0;
  RunFigures figures_;
  // The plan on the executor's inputs at the step before.
  alignas(16) std::array<double, 16> lastPlan_{};
  int64_t stillFrom_ = -1;  // first step of the current stall; -1: none
  int64_t lastStep_ = -1;   // the step of the row before the held ones
  int64_t idleFrom_ = 0;    // first step of the current idle stretch
  bool wasIdle_ = true;     // the record before step 0 is zeroed: idle
  XXH3_state_t digest_;
  size_t heldRows_ = 0;
  // The outputs of the row before the held ones, then of each held row.
  alignas(16) std::array<double, 6 * (kHeldRows + 1)> rows_{};
  std::array<int64_t, kHeldRows> heldSteps_{};
  std::array<bool, kHeldRows> heldIdle_{};
  std::array<bool, kHeldRows> heldStill_{};  // not idle, and the outputs of the row before

  double* heldRow(size_t r) noexcept { return rows_.data() + 6 * (r + 1); }
};

// The plan figures of a plan (swingBreaks, swingAccels, strokeBreaks) and of
// the four planner inputs it was made from; nullptr for a model without a
// planner block, whose input figures are then NaN.
void setPlanFigures(RunFigures& figures, std::span<const double, 16> plan,
                    const double* plannerInputs) noexcept;

}  // namespace swingref::output
