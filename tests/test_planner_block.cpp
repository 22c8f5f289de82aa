// The planner block run step by step through the KELM module and the host,
// and the two blocks wired together in the fixed-step model.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/block.h"
#include "sim/model.h"
#include "sim/scenario.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

using testing::binDir;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Put on the outputs before a step to see whether the step wrote them.
constexpr double kUnwritten = 777.25;

using Plan = std::vector<double>;  // swingBreaks, swingAccels, strokeBreaks
const Plan kPlan30At100 = {0, 50, 2618, 2718, 5286, 5336, -2, 0, 2, 0, -2, 0, 0, 50, 1309, 1359};
const Plan kPlan30At200 = {0, 100, 5236, 5436, 10572, 10672, -2,   0,
                           2, 0,   -2,   0,    0,     100,   2618, 2718};

struct PlannerStep {
  double angle, speed, accel, rate;
  Plan written;  // empty: the step must write nothing
};

class PlannerBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = sim::Block::load({"KELM", "planner", {binDir()}, {}});
    block_->start();
  }

  void run(const std::vector<PlannerStep>& steps) {
    for (size_t n = 0; n < steps.size(); ++n) {
      const PlannerStep& s = steps[n];
      SCOPED_TRACE("step " + std::to_string(n));
      const double in[4] = {s.angle, s.speed, s.accel, s.rate};
      for (int k = 0; k < 4; ++k) block_->input(k)[0] = in[k];
      std::ranges::fill(block_->outputValues(), kUnwritten);
      ASSERT_TRUE(block_->computeOutputs());
      const auto out = block_->outputValues();
      if (s.written.empty()) {
        EXPECT_TRUE(std::ranges::all_of(out, [](double v) { return v == kUnwritten; }));
      } else {
        EXPECT_EQ(Plan(out.begin(), out.end()), s.written);
      }
      // RWork keeps the compared inputs as received, sign bits included.
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::bit_cast<uint64_t>(block_->rwork()[static_cast<size_t>(i)]),
                  std::bit_cast<uint64_t>(in[i]));
      }
    }
  }

  std::unique_ptr<sim::Block> block_;
};

TEST_F(PlannerBlock, AllZeroInputsOfEitherSignWriteNothing) {
  run({{0.0, 0.0, 0.0, 100, {}}, {-0.0, 0.0, -0.0, 100, {}}, {0.0, -0.0, 0.0, kNan, {}}});
}

TEST_F(PlannerBlock, RemakesOnlyWhenAngleSpeedOrAccelerationChange) {
  run({
      {30, 1, 2, 100, kPlan30At100},
      {30, 1, 2, 100, {}},
      {30, 1, 2, 200, {}},  // the rate alone never remakes
      {-30, 1, 2, 200, kPlan30At200},
      {-30, 1, 2, 200, {}},
      {30, 1, 2, 100, kPlan30At100},  // a sign change alone remakes
  });
}

TEST_F(PlannerBlock, NanRemakesOnEveryStepWhileItLasts) {
  // A NaN speed limit never clamps: the plan of an unlimited speed.
  const Plan unclamped = {0, 256, 512, 1024, 1280, 1536, -2, 0, 2, 0, -2, 0, 0, 256, 256, 512};
  run({
      {30, kNan, 2, 100, unclamped},
      {30, kNan, 2, 100, unclamped},
      {30, 1, 2, 100, kPlan30At100},
      {30, 1, 2, 100, {}},
  });
}

// Each compared input on its own: a change remakes, a NaN remakes at every
// step, and a zero of the other sign is equal.
TEST_F(PlannerBlock, EachComparedInputAloneDecides) {
  const Plan speed5 = {0, 250, 524, 1024, 1298, 1548, -2, 0, 2, 0, -2, 0, 0, 250, 262, 512};
  const Plan accel8 = {0, 13, 2618, 2644, 5249, 5262, -8, 0, 8, 0, -8, 0, 0, 13, 1309, 1322};
  const Plan rest(16, 0.0);
  run({
      {30, 1, 2, 100, kPlan30At100},
      {30, 5, 2, 100, speed5},
      {30, 1, 2, 100, kPlan30At100},
      {30, 1, 8, 100, accel8},
      {kNan, 1, 8, 100, rest},
      {kNan, 1, 8, 100, rest},
      {30, 1, 8, 100, accel8},
      {30, 1, kNan, 100, rest},
      {30, 1, kNan, 100, rest},
      {0.0, 1, 2, 100, rest},
      {-0.0, 1, 2, 100, {}},
      {-0.0, 0.0, 2, 100, rest},
      {-0.0, -0.0, 2, 100, {}},
      {-0.0, -0.0, 0.0, 100, rest},
      {-0.0, -0.0, -0.0, 100, {}},
  });
}

TEST_F(PlannerBlock, StartForgetsThePreviousRun) {
  run({{30, 1, 2, 100, kPlan30At100}});
  block_->start();
  EXPECT_TRUE(std::ranges::all_of(block_->outputValues(), [](double v) { return v == 0.0; }));
  run({{30, 1, 2, 100, kPlan30At100}});
}

// Through both modules: the executor's plan inputs carry what the planner
// last wrote, step after step.
TEST(PlannerInModel, ExecutorPlanInputsFollowTheRecomputations) {
  const sim::Scenario scenario = sim::parseScenario(R"(
sampleRate = 100
steps = 6
[planner]
swingAngle = [[0, 0], [1, 30], [4, -30]]
speedLimit = 1
rampAccel = 2
sampleRate = [[0, 100], [3, 200]]
)");
  const auto model = sim::Model::build(scenario, {{binDir()}, {}, {}});
  model->start();
  const Plan zero(16, 0.0);
  const std::vector<Plan> expected = {zero,         kPlan30At100, kPlan30At100,
                                      kPlan30At100, kPlan30At200, kPlan30At200};
  for (size_t n = 0; n < expected.size(); ++n) {
    ASSERT_TRUE(model->step());
    const auto in = model->planInputs();
    EXPECT_EQ(Plan(in.begin(), in.end()), expected[n]) << "step " << n;
  }
}

TEST(PlannerInModel, ConstantPlanReplacesThePlanner) {
  const sim::Scenario scenario = sim::parseScenario(R"(
sampleRate = 100
steps = 2
[executor.plan]
swingBreaks = [0, 50, 2618, 2718, 5286, 5336]
swingAccels = [-2, 0, 2, 0, -2, 0]
strokeBreaks = [0, 50, 1309, 1359]
)");
  const auto model = sim::Model::build(scenario, {{binDir()}, {}, {}});
  EXPECT_EQ(model->planner(), nullptr);
  model->start();
  ASSERT_TRUE(model->step());
  const auto in = model->planInputs();
  EXPECT_EQ(Plan(in.begin(), in.end()), kPlan30At100);
}

TEST(ExecutorInModel, IdleStepsWriteNothingAndLeaveEverySlotZero) {
  const sim::Scenario scenario = sim::parseScenario("sampleRate = 100\nsteps = 50\n");
  const auto model = sim::Model::build(scenario, {{binDir()}, {}, {}});
  model->start();
  for (int n = 0; n < 50; ++n) ASSERT_TRUE(model->step());
  sim::Block& executor = model->executor();
  EXPECT_TRUE(std::ranges::all_of(executor.iwork(), [](int32_t v) { return v == 0; }));
  EXPECT_TRUE(std::ranges::all_of(executor.rwork(), [](double v) { return v == 0.0; }));
  EXPECT_TRUE(std::ranges::all_of(model->outputs(), [](double v) { return v == 0.0; }));
}

TEST(ModelShape, ModuleInTheWrongRoleIsRefused) {
  const sim::Scenario scenario =
      sim::parseScenario("sampleRate = 100\nsteps = 1\n[planner]\nsfunction = \"RUDA\"\n");
  try {
    sim::Model::build(scenario, {{binDir()}, {}, {}});
    FAIL() << "built";
  } catch (const sim::SimError& error) {
    EXPECT_NE(std::string(error.what()).find("planner: RUDA registers input widths 6,6,4,1,1,1,1"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace swingref
