// The fixed-step model of a scenario: an optional planner block wired to the
// executor block, stepped one sample at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/block.h"
#include "sim/model_interface.h"
#include "sim/scenario.h"
#include "sim/signal.h"

namespace swingref::sim {

// A module loaded once for many models (the runs of a sweep), so that each
// model does not find, check and load it again.
struct LoadedModule {
  std::string sfunction;
  std::shared_ptr<Module> module;
};

struct ModelOptions {
  ModulePath modulePath = defaultModulePath();
  HostLimits plannerLimits;
  HostLimits executorLimits;
};

class Model {
 public:
  // Loads and registers the blocks; SimError (a RegistrationError for the
  // blocks' own failures) when the model cannot be built.
  // `loaded` serves the blocks of those S-function names.
  static std::unique_ptr<Model> build(const Scenario& scenario, const ModelOptions& options = {},
                                      std::span<const LoadedModule> loaded = {});
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Start of a run: mdlStart of each block, outputs at 0, back to step 0.
  void start();
  // Step n of the run: feedInputs(n) then evaluate(). False when a block set
  // its error status; the run must then stop (errorMessage() says why).
  // The step's number is counted by stepsFed_ alone (nextStep()), so that
  // a step of a window the ports hold does one decrement and one test.
  bool step() noexcept {
    if (--stepsFed_ < 0) [[unlikely]]
      feedNext();
    return evaluate();
  }
  // End of a run: mdlTerminate of each block.
  void terminate();

  // Writes every scenario signal's value at the given step into the block
  // inputs. The ports keep their values from step to step, so they are
  // written only where a signal changes or after start() or setInput(): a
  // step of constant signals writes nothing.
  void feedInputs(int64_t step) noexcept {
    if (step < feedsFrom_ || step >= feedsUntil_) {
      seekFeeds(step);
      uncountFeeds();  // the steps fed may no longer start at the next step
    }
  }
  // Whether the model has the input's block (a model with a constant plan
  // has no planner).
  bool hasInput(InputId input) const noexcept {
    return inputs_[static_cast<size_t>(input)] != nullptr;
  }
  // Sets the input's block port until the next feedInputs; nothing without
  // its block. The value is taken as it is (sim/input_rules.h says what a
  // caller should be told of it).
  void setInput(InputId input, double value) noexcept {
    if (double* target = inputs_[static_cast<size_t>(input)]) *target = value;
    forgetFeeds();
  }
  // The same by the input's name (kInputs); false, and nothing set, for a
  // name that is no input or an input the model lacks.
  bool setInput(std::string_view name, double value) noexcept {
    const auto input = inputNamed(name);
    if (!input || !hasInput(*input)) return false;
    setInput(*input, value);
    return true;
  }
  double input(InputId input) const noexcept {
    const double* target = inputs_[static_cast<size_t>(input)];
    return target != nullptr ? *target : 0.0;
  }
  // Planner mdlOutputs, then executor mdlOutputs, which reads the plan from
  // the planner's outputs, with the block inputs as they stand.
  // Inline, as step() is: a run's step is then one call into each module.
  bool evaluate() noexcept {
    if (planner_ && !planner_->computeOutputs()) [[unlikely]]
      return fail(BlockRole::planner);
    if (!executor_->computeOutputs()) [[unlikely]]
      return fail(BlockRole::executor);
    return true;
  }

  int64_t steps() const noexcept { return scenario_.steps; }
  double sampleRate() const noexcept { return scenario_.sampleRate; }
  double timeOf(int64_t step) const noexcept {
    return static_cast<double>(step) / scenario_.sampleRate;
  }
  const Scenario& scenario() const noexcept { return scenario_; }

  Block* planner() noexcept { return planner_ ? &*planner_ : nullptr; }
  Block& executor() noexcept { return *executor_; }
  // The executor's outputs, kOutputs' order.
  std::span<double> outputs() noexcept { return executor_->outputValues(); }
  // The plan's values on the executor's plan inputs, kPlanOutputs' order:
  // the planner's outputs, or the constant plan of a model without a planner.
  std::span<double> planInputs() noexcept {
    return planner_ ? planner_->outputValues() : executor_->inputValues().first(kPlanLength);
  }

  std::string errorMessage() const;

 private:
  explicit Model(const Scenario& scenario) : scenario_(scenario) {}
  void loadBlocks(const ModelOptions& options, std::span<const LoadedModule> loaded);
  void connectPlan();
  void connectSignals();
  // Writes each signal's value at the step into its port.
  void seekFeeds(int64_t step) noexcept;
  // The number of the step step() makes next.
  int64_t nextStep() const noexcept { return fedUntil_ - stepsFed_; }
  // Feeds the step that step() has just counted off, which the ports did not
  // hold, and counts the steps after it that they hold.
  void feedNext() noexcept;
  // The next step feeds the ports again, from the same next step.
  void uncountFeeds() noexcept {
    fedUntil_ = nextStep();
    stepsFed_ = 0;
  }
  // The ports no longer hold the signals' values: the next feedInputs writes them.
  void forgetFeeds() noexcept {
    feedsFrom_ = INT64_MAX;
    uncountFeeds();
  }
  // Out of line, so that a step keeps no register for the block that failed.
  [[gnu::cold, gnu::noinline]] bool fail(BlockRole block) noexcept;

  Scenario scenario_;
  // Held in the model, so that a step reaches each block's SimStruct at a
  // fixed offset from the model rather than through a pointer loaded first.
  std::optional<Block> planner_;
  std::optional<Block> executor_;
  std::vector<SignalCursor> cursors_;  // one per feed
  std::vector<double*> feeds_;         // each scenario signal's block input
  // The ports hold the signals' values for the steps
  // feedsFrom_ <= step < feedsUntil_, over which no signal changes.
  std::array<double*, kInputCount> inputs_{};  // each input's port; nullptr without its block
  int64_t feedsFrom_ = 0;
  int64_t feedsUntil_ = 0;
  // The steps from the next one on that the ports hold, counted down by
  // step(), up to fedUntil_: the next step is fedUntil_ - stepsFed_.
  int64_t stepsFed_ = 0;
  int64_t fedUntil_ = 0;
  const Block* failed_ = nullptr;
};

}  // namespace swingref::sim
