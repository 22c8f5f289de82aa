// The fixed-step model of a scenario: an optional planner block wired to the
// executor block, stepped one sample at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/block.h"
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
  bool step() noexcept {
    feedInputs(next_);
    const bool ok = evaluate();
    ++next_;
    return ok;
  }
  // End of a run: mdlTerminate of each block.
  void terminate();

  // Writes every scenario signal's value at the given step into the block inputs.
  void feedInputs(int64_t step) noexcept;
  // Planner mdlOutputs, its plan copied to the executor's plan inputs,
  // executor mdlOutputs, with the block inputs as they stand.
  bool evaluate() noexcept;

  int64_t steps() const noexcept { return scenario_.steps; }
  double sampleRate() const noexcept { return scenario_.sampleRate; }
  double timeOf(int64_t step) const noexcept {
    return static_cast<double>(step) / scenario_.sampleRate;
  }
  const Scenario& scenario() const noexcept { return scenario_; }

  Block* planner() noexcept { return planner_.get(); }
  Block& executor() noexcept { return *executor_; }
  // Executor outputs 0..5: A accel, vel, pos; B accel, vel, pos.
  std::span<double> outputs() noexcept { return executor_->outputValues(); }
  // The 16 values on the executor's plan inputs 0..2.
  std::span<double> planInputs() noexcept { return executor_->inputValues().first(kPlanLength); }

  std::string errorMessage() const;

  static constexpr size_t kPlanLength = 16;

 private:
  // A scenario signal's block input and its value over the steps
  // feedsFrom_ <= step < feedsUntil_, over which no signal changes.
  struct Feed {
    double* target;
    double value;
  };

  explicit Model(const Scenario& scenario) : scenario_(scenario) {}
  void loadBlocks(const ModelOptions& options, std::span<const LoadedModule> loaded);
  void connectSignals();
  void seekFeeds(int64_t step) noexcept;

  Scenario scenario_;
  std::unique_ptr<Block> planner_;
  std::unique_ptr<Block> executor_;
  std::vector<SignalCursor> cursors_;  // one per feed
  std::vector<Feed> feeds_;
  int64_t feedsFrom_ = 0;
  int64_t feedsUntil_ = 0;
  const Block* failed_ = nullptr;
  int64_t next_ = 0;
};

}  // namespace swingref::sim
