// The run summary on the examples whose steps are known (the typical run, the
// default model), the end states of runs cut short, limits against the trace
// itself, the digest, and the TOML and JSON a reader gets back.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "executor/executor_phase.h"
#include "output/run_model.h"
#include "output/run_summary.h"
#include "output/summary_fields.h"
#include "sim/model.h"
#include "sim/scenario.h"
#include "tests/bits.h"
#include "tests/example_files.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

namespace fs = std::filesystem;
using output::EndState;
using output::RunFigures;

using testing::example;
using testing::typicalScenario;

RunFigures summarize(const sim::Scenario& scenario, std::vector<output::Limit> limits = {}) {
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario);
  output::RunSummary summary(std::move(limits));
  output::RunControls controls;
  controls.summary = &summary;
  output::NullTraceSink none;
  output::runModel(*model, none, {}, controls);
  return summary.figures();
}

RunFigures summarize(const char* exampleName, std::vector<output::Limit> limits = {}) {
  return summarize(sim::parseScenarioFile(example(exampleName)), std::move(limits));
}

sim::Scenario withSteps(const char* exampleName, int64_t steps) {
  sim::Scenario scenario = sim::parseScenarioFile(example(exampleName));
  scenario.steps = steps;
  return scenario;
}

// The plan figures are those of step 0; a plan made again later is counted.
TEST(RunSummary, CountsThePlanChangesAfterStepZero) {
  const RunFigures f = summarize("plan_change_during_run.toml");
  EXPECT_EQ(f.planChanges, 1);
  EXPECT_EQ(f.plan.periodSamples, 5336.0);  // the plan at step 0, not the one after 2000
}

TEST(RunSummary, TypicalRunHasTheStepsOfItsPlan) {
  const RunFigures f = summarize("typical.toml");
  EXPECT_EQ(f.steps, 7000);
  EXPECT_EQ(f.plan.periodSamples, 5336.0);
  EXPECT_EQ(f.plan.strokeSamples, 1359.0);
  EXPECT_EQ(f.plan.bStartCount, 1334);
  EXPECT_FALSE(f.plan.rest());
  EXPECT_EQ(f.planChanges, 0);
  EXPECT_EQ(f.firstSwing, 1359);  // A's lead-in ends at +arcLength
  EXPECT_EQ(f.peaks[2].step, 1359);
  EXPECT_NEAR(f.peaks[2].value, 13.09, 1e-9);
  EXPECT_EQ(f.peaks[3].step, 1334);  // B's first acceleration sample
  EXPECT_EQ(f.firstHold, -1);
  EXPECT_EQ(f.lastIdle, 6720);  // both axes back at 0
  EXPECT_EQ(f.endState, EndState::idle);
  EXPECT_BITS(f.aFinalPos, 0.0);
  EXPECT_BITS(f.bFinalPos, 0.0);
  EXPECT_EQ(f.longestStill, 0);  // a swing never stalls
  EXPECT_EQ(f.limitStep, -1);
}

TEST(RunSummary, DefaultModelHoldsAndStallsOnlyInHold) {
  const RunFigures f = summarize(sim::parseScenario(sim::defaultScenarioToml()));
  EXPECT_EQ(f.firstHold, 7228);
  EXPECT_EQ(f.lastIdle, 8428);  // after the return
  EXPECT_EQ(f.endState, EndState::idle);
  // The hold at -120 degrees, from the end of its moves to the release at 8200.
  EXPECT_EQ(f.longestStillFrom + f.longestStill, 8200);
  EXPECT_GT(f.longestStill, 300);
  EXPECT_DOUBLE_EQ(f.longestStillSeconds, static_cast<double>(f.longestStill) / 100.0);
}

TEST(RunSummary, EndStateOfRunsCutShort) {
  const struct {
    const char* example;
    int64_t steps;
    EndState state;
    int64_t lastIdle;
  } cases[] = {
      {"typical.toml", 2000, EndState::running, -1},
      {"default.toml", 7100, EndState::moving, -1},   // on the way to the circle
      {"default.toml", 7300, EndState::holding, -1},  // on it
      {"default.toml", 8300, EndState::moving, -1},   // the return
      {"default.toml", 7000, EndState::idle, 6720},
      {"typical.toml", 0, EndState::idle, -1},  // no step came: as initialized
  };
  for (const auto& c : cases) {
    const RunFigures f = summarize(withSteps(c.example, c.steps));
    EXPECT_EQ(f.endState, c.state) << c.example << " " << c.steps;
    EXPECT_EQ(f.lastIdle, c.lastIdle) << c.example << " " << c.steps;
  }
}

// The first step and value at which |output| > bound, read from the model's
// outputs step by step, as the trace has them.
struct Break {
  int64_t step = -1;
  double value = 0.0;
};
Break firstBreak(const sim::Scenario& scenario, int output, double bound) {
  const std::unique_ptr<sim::Model> model = sim::Model::build(scenario);
  model->start();
  for (int64_t n = 0; n < model->steps(); ++n) {
    EXPECT_TRUE(model->step());
    const double v = model->outputs()[static_cast<size_t>(output)];
    if (!(std::fabs(v) <= bound)) return {n, v};
  }
  return {};
}

TEST(RunSummary, LimitsNameTheFirstStepAndValueThatBreakOne) {
  const sim::Scenario typical = typicalScenario();
  const Break bPos = firstBreak(typical, 5, 13.0);
  const Break aVel = firstBreak(typical, 1, 0.99);
  ASSERT_GE(bPos.step, 0);
  ASSERT_LT(aVel.step, bPos.step);
  // Listed second, aVel still breaks first.
  RunFigures f = summarize(typical, {{5, 13.0}, {1, 0.99}});
  EXPECT_EQ(f.limitStep, aVel.step);
  EXPECT_EQ(f.limitOutput, 1);
  EXPECT_BITS(f.limitValue, aVel.value);
  f = summarize(typical, {{5, 13.0}, {1, 2.0}});
  EXPECT_EQ(f.limitStep, bPos.step);
  EXPECT_BITS(f.limitValue, bPos.value);
  EXPECT_EQ(output::describeLimitBreak(f, 100.0).find("bPos "), 0u);
  // At its peak, a bound equal to the peak holds.
  f = summarize(typical, {{2, summarize("typical.toml").peaks[2].value}});
  EXPECT_EQ(f.limitStep, -1);
}

TEST(RunSummary, NaNBreaksEveryLimitOnItsOutput) {
  // Infinite accelerations: the position is infinite from step 2, then NaN
  // once the speed-up and slow-down meet; within an infinite bound, only NaN breaks it.
  const sim::Scenario scenario = sim::parseScenario(R"(
sampleRate = 100
steps = 100
[executor]
runCmd = 1
[executor.plan]
swingBreaks = [0, 5, 20, 25, 40, 45]
swingAccels = [-inf, 0, inf, 0, -inf, 0]
strokeBreaks = [0, 5, 10, 15]
)");
  constexpr double inf = std::numeric_limits<double>::infinity();
  const Break nan = firstBreak(scenario, 2, inf);
  ASSERT_GE(nan.step, 0);
  ASSERT_TRUE(std::isnan(nan.value));
  const RunFigures f = summarize(scenario, {{2, inf}});
  EXPECT_EQ(f.limitStep, nan.step);
  EXPECT_TRUE(std::isnan(f.limitValue));
  EXPECT_EQ(f.peaks[2].value, inf);  // the first non-finite value, infinite, stays the peak
  EXPECT_TRUE(std::isnan(f.plan.arcLength));  // no planner block: no planner inputs
  EXPECT_EQ(f.plan.periodSamples, 45.0);
}

// A blow-up is what a study looks for: the first non-finite value of an
// output is its peak, at its step, and every such step is counted.
TEST(RunSummary, NonFiniteOutputsAreThePeakFromTheirFirstStep) {
  const struct {
    const char* accels;
    bool nan;  // the peak is NaN rather than infinite
  } cases[] = {{"[nan, 0, 2, 0, -2, 0]", true}, {"[inf, 0, 2, 0, -2, 0]", false}};
  for (const auto& c : cases) {
    const sim::Scenario scenario = sim::parseScenario(std::string(R"(
sampleRate = 100
steps = 100
[executor]
runCmd = 1
[executor.plan]
swingBreaks = [0, 5, 20, 25, 40, 45]
strokeBreaks = [0, 5, 10, 15]
swingAccels = )") + c.accels + "\n");
    const std::unique_ptr<sim::Model> model = sim::Model::build(scenario);
    model->start();
    std::array<int64_t, 6> first{-1, -1, -1, -1, -1, -1}, count{};
    for (int64_t n = 0; n < model->steps(); ++n) {
      ASSERT_TRUE(model->step());
      for (size_t i = 0; i < 6; ++i) {
        if (std::isfinite(model->outputs()[i])) continue;
        ++count[i];
        if (first[i] < 0) first[i] = n;
      }
    }
    ASSERT_GE(first[0], 0) << c.accels;
    const RunFigures f = summarize(scenario);
    for (size_t i = 0; i < 6; ++i) {
      const output::Peak& peak = f.peaks[i];
      EXPECT_EQ(peak.nonFiniteSteps, count[i]) << c.accels << " " << i;
      if (first[i] < 0) {
        EXPECT_TRUE(std::isfinite(peak.value)) << c.accels << " " << i;
        continue;
      }
      EXPECT_EQ(peak.step, first[i]) << c.accels << " " << i;
      EXPECT_FALSE(std::isfinite(peak.value)) << c.accels << " " << i;
    }
    EXPECT_EQ(std::isnan(f.peaks[0].value), c.nan) << c.accels;
    const std::string text = output::formatSummary(f, output::SummaryFormat::text);
    EXPECT_NE(text.find("aAccNonFiniteSteps"), std::string::npos) << text;
  }
}

TEST(RunSummary, DigestTellsRunsApart) {
  const RunFigures a = summarize("typical.toml");
  EXPECT_EQ(summarize("typical.toml").digest, a.digest);
  sim::Scenario later = typicalScenario();
  // A stop one step later is taken at the same rest point: the same trace.
  later.executor.runCmd = sim::Signal({{0, 1.0}, {3001, 0.0}});
  EXPECT_EQ(summarize(later).digest, a.digest);
  later.executor.runCmd = sim::Signal({{0, 1.0}, {5000, 0.0}});
  EXPECT_NE(summarize(later).digest, a.digest);
}

// The phases read axis by axis, as the summary would without its shortcuts.
struct PlainPhases {
  int64_t firstSwing = -1;
  int64_t firstHold = -1;
  EndState end = EndState::idle;
  void note(int64_t step, const ExecutorState& st) {
    const AxisPhase a = axisPhase(st, AxisId::a), b = axisPhase(st, AxisId::b);
    if (firstSwing < 0 && (a == AxisPhase::swing || b == AxisPhase::swing)) firstSwing = step;
    const bool bothHold = a == AxisPhase::hold && b == AxisPhase::hold;
    if (firstHold < 0 && bothHold) firstHold = step;
    auto moves = [](AxisPhase p) { return p == AxisPhase::move || p == AxisPhase::returning; };
    end = isIdle(st)                     ? EndState::idle
          : moves(a) || moves(b)         ? EndState::moving
          : inHoldBranch(st) || bothHold ? EndState::holding
                                         : EndState::running;
  }
};

// The summary reads each axis's phase only where a record's flags leave a
// figure open. Every record whose flags and counts are 0 or 1, alone and
// after a record that swings or holds already, gives the figures read axis
// by axis.
TEST(RunSummary, PhaseFiguresOfEveryRecordOfFlags) {
  constexpr std::array<int, 14> kSlots = {
      iwork::aCount,      iwork::aRepositionTaken, iwork::runLatch,  iwork::aCycling,
      iwork::bCount,      iwork::bCycling,         iwork::bStarted,  iwork::bRepositionTaken,
      iwork::holdMode,    iwork::returnToZero,     iwork::aMoveDone, iwork::bMoveDone,
      iwork::aMoveActive, iwork::bMoveActive};
  auto recordOf = [&](uint32_t bits) {
    ExecutorRecord rec;
    for (size_t i = 0; i < kSlots.size(); ++i)
      rec.iw[static_cast<size_t>(kSlots[i])] = (bits >> i) & 1;
    return rec;
  };
  ExecutorRecord swinging, holding;
  for (int slot : {iwork::runLatch, iwork::aCycling, iwork::bCycling, iwork::bStarted})
    swinging.iw[static_cast<size_t>(slot)] = 1;
  holding.iw[iwork::holdMode] = 1;
  const std::array<double, 6> outputs{};
  output::RunSummary summary;
  for (uint32_t bits = 0; bits < (1u << kSlots.size()); ++bits) {
    const ExecutorRecord rec = recordOf(bits);
    for (const ExecutorRecord* before :
         {static_cast<ExecutorRecord*>(nullptr), &swinging, &holding}) {
      summary.begin(100.0);
      PlainPhases plain;
      int64_t step = 0;
      if (before != nullptr) {
        summary.record(step, outputs, before->state());
        plain.note(step++, before->state());
      }
      summary.record(step, outputs, rec.state());
      plain.note(step, rec.state());
      summary.finish();
      const RunFigures& f = summary.figures();
      ASSERT_EQ(f.firstSwing, plain.firstSwing) << bits << " " << (before != nullptr);
      ASSERT_EQ(f.firstHold, plain.firstHold) << bits << " " << (before != nullptr);
      ASSERT_EQ(f.endState, plain.end) << bits << " " << (before != nullptr);
    }
  }
}

TEST(ParseLimit, RefusesWhatIsNotABoundOnAnOutput) {
  const output::ParsedLimit good = output::parseLimit("bPos=14");
  EXPECT_TRUE(good.error.empty());
  EXPECT_EQ(good.limit.output, 5);
  EXPECT_EQ(good.limit.bound, 14.0);
  for (const char* bad : {"bPos", "pos=1", "aVel=", "aVel=-1", "aVel=nan", "aVel=1x", "=1"})
    EXPECT_FALSE(output::parseLimit(bad).error.empty()) << bad;
}

TEST(SummaryFormats, TomlAndJsonReadBackWithTheirTypes) {
  RunFigures f = summarize("typical.toml", {{1, 0.5}});
  f.plan.arcLength = std::numeric_limits<double>::quiet_NaN();
  const toml::table t = toml::parse(output::formatSummary(f, output::SummaryFormat::toml));
  EXPECT_EQ(t["lastIdle"].value<int64_t>(), 6720);
  EXPECT_EQ(t["accel"].as_floating_point()->get(), 2.0);  // a real stays a float
  EXPECT_EQ(t["clamped"].value<bool>(), true);
  EXPECT_EQ(t["endState"].value<std::string>(), "idle");
  EXPECT_EQ(t["limitOutput"].value<std::string>(), "aVel");
  EXPECT_TRUE(std::isnan(*t["arcLength"].value<double>()));
  const std::string json = output::formatSummary(f, output::SummaryFormat::json);
  EXPECT_NE(json.find("\"arcLength\": null,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"limitExceeded\": true,"), std::string::npos) << json;
  EXPECT_EQ(json.substr(json.size() - 3), "\n}\n");
  EXPECT_EQ(output::summaryFormatOf("a/b.JSON"), output::SummaryFormat::json);
  EXPECT_EQ(output::summaryFormatOf("/dev/stderr"), output::SummaryFormat::text);
}

}  // namespace
}  // namespace swingref
