// Every example scenario run through the real modules and the stand-in host
// gives, step by step, exactly the work vectors and outputs of the executor
// logic fed the same inputs; so what the logic tests show holds for the
// modules as the host runs them.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/model.h"
#include "sim/scenario.h"
#include "tests/bits.h"
#include "tests/example_files.h"
#include "tests/executor_harness.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

namespace fs = std::filesystem;
using testing::exampleScenarios;
using testing::ExecutorHarness;

// Runs the scenario through the modules; returns the first step at which the
// logic disagrees, or -1.
int64_t firstDisagreement(const fs::path& file) {
  const sim::Scenario scenario = sim::parseScenarioFile(file);
  sim::ModelOptions options;
  options.modulePath = {testing::binDir()};
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario, options);
  model->start();
  ExecutorHarness h;
  sim::Block& ex = model->executor();
  for (int64_t n = 0; n < model->steps(); ++n) {
    if (!model->step()) ADD_FAILURE() << model->errorMessage();
    const auto plan = model->planInputs();
    for (int i = 0; i < 6; ++i) h.plan.swingBreaks[i] = plan[i];
    for (int i = 0; i < 6; ++i) h.plan.swingAccels[i] = plan[6 + i];
    for (int i = 0; i < 4; ++i) h.plan.strokeBreaks[i] = plan[12 + i];
    h.runCmd = ex.input(3)[0];
    h.repositionCmd = ex.input(4)[0];
    h.targetAngle = ex.input(5)[0];
    h.sampleRate = ex.input(6)[0];
    h.step();
    const auto iw = ex.iwork();
    const auto rw = ex.rwork();
    const auto y = model->outputs();
    bool same = iw.size() == h.iw.size() && rw.size() == h.rw.size() && y.size() == h.y.size();
    for (size_t i = 0; same && i < h.iw.size(); ++i) same = iw[i] == h.iw[i];
    for (size_t i = 0; same && i < h.rw.size(); ++i)
      same = std::bit_cast<uint64_t>(rw[i]) == std::bit_cast<uint64_t>(h.rw[i]);
    for (size_t i = 0; same && i < h.y.size(); ++i)
      same = std::bit_cast<uint64_t>(y[i]) == std::bit_cast<uint64_t>(h.y[i]);
    if (!same) return n;
  }
  model->terminate();
  return -1;
}

TEST(ModuleTraces, EveryExampleMatchesTheLogicBitForBit) {
  const auto files = exampleScenarios();
  ASSERT_GE(files.size(), 7u);
  for (const fs::path& f : files) EXPECT_EQ(firstDisagreement(f), -1) << f.filename();
}

TEST(ModuleTraces, TypicalRunThroughTheModules) {
  sim::ModelOptions options;
  options.modulePath = {testing::binDir()};
  const auto model = sim::Model::build(testing::typicalScenario(), options);
  model->start();
  for (int n = 0; n <= 1359; ++n) ASSERT_TRUE(model->step());
  const auto y = model->outputs();
  EXPECT_BITS(y[0], -2.0);
  EXPECT_BITS(y[1], 0.0);
  EXPECT_BITS(y[2], 13.089999999999772);
}

// An input set by its name at every step is the same input as the scenario's
// signal: the typical run with its run command set step by step gives the
// typical trace, bit for bit.
TEST(ModuleTraces, AnInputSetByNameIsTheScenariosSignal) {
  sim::ModelOptions options;
  options.modulePath = {testing::binDir()};
  const sim::Scenario typical = testing::typicalScenario();
  sim::Scenario silent = typical;
  silent.executor.runCmd = sim::Signal(0.0);
  const auto reference = sim::Model::build(typical, options);
  const auto model = sim::Model::build(silent, options);
  reference->start();
  model->start();
  sim::SignalCursor runCmd(typical.executor.runCmd);
  for (int64_t n = 0; n < typical.steps; ++n) {
    ASSERT_TRUE(reference->step());
    model->feedInputs(n);
    ASSERT_TRUE(model->setInput("runCmd", runCmd.at(n)));
    ASSERT_TRUE(model->evaluate());
    for (size_t i = 0; i < sim::kOutputCount; ++i)
      ASSERT_TRUE(testing::sameBits(model->outputs()[i], reference->outputs()[i]))
          << "step " << n << ", output " << i;
  }

  // A name that is no input, and an input of a block the model lacks, set nothing.
  EXPECT_FALSE(model->setInput("runcmd", 1.0));
  EXPECT_FALSE(model->setInput("aPos", 1.0));
  sim::Scenario constantPlan = typical;
  constantPlan.planner.reset();
  constantPlan.executor.plan = sim::ConstantPlan{};
  const auto planless = sim::Model::build(constantPlan, options);
  EXPECT_FALSE(planless->hasInput(sim::InputId::swingAngle));
  EXPECT_FALSE(planless->setInput("swingAngle", 30.0));
  EXPECT_TRUE(planless->setInput("targetAngle", 30.0));
  EXPECT_EQ(planless->input(sim::InputId::targetAngle), 30.0);
}

// A step feeds its own step's signal values, whatever step a caller fed or
// input it set before it: the typical run with a swing angle that changes
// every few steps (so that the plan shows which step was fed), with other
// steps fed and the run command set in between, is the run.
TEST(ModuleTraces, AStepFeedsItsOwnStepWhateverWasFedBefore) {
  sim::ModelOptions options;
  options.modulePath = {testing::binDir()};
  sim::Scenario typical = testing::typicalScenario();
  std::vector<sim::SignalPoint> angles;
  for (int64_t n = 0; n < typical.steps; n += 3)
    angles.push_back({n, 30.0 + static_cast<double>(n % 11)});
  typical.planner->swingAngle = sim::Signal(angles);
  const auto reference = sim::Model::build(typical, options);
  const auto model = sim::Model::build(typical, options);
  reference->start();
  model->start();
  for (int64_t n = 0; n < typical.steps; ++n) {
    model->feedInputs(n % 5 == 0 ? n / 2 : n + 2000);
    if (n % 7 == 3) {
      ASSERT_TRUE(model->setInput("runCmd", 7.0));
    }
    ASSERT_TRUE(reference->step());
    ASSERT_TRUE(model->step());
    for (size_t i = 0; i < sim::kOutputCount; ++i)
      ASSERT_TRUE(testing::sameBits(model->outputs()[i], reference->outputs()[i]))
          << "step " << n << ", output " << i;
    for (size_t i = 0; i < sim::kPlanLength; ++i)
      ASSERT_TRUE(testing::sameBits(model->planInputs()[i], reference->planInputs()[i]))
          << "step " << n << ", plan value " << i;
  }
}

}  // namespace
}  // namespace swingref
