// Inputs the fuzz targets found faults with, kept as plain cases.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

#include "executor/executor_state.h"
#include "planner/swing_plan.h"
#include "sim/scenario.h"
#include "sim/sim_error.h"
#include "tests/executor_harness.h"
#include "tests/settle_bound.h"

namespace swingref {
namespace {

// --- Scenario text -----------------------------------------------------------
// The packaged TOML parser has undefined behaviour when it classifies most
// non-ASCII code points as whitespace or not, and it does so in places that
// include comments; the reader refuses any non-ASCII text first.

std::string scenarioError(const std::string& text) {
  try {
    sim::parseScenario(text, "s.toml");
  } catch (const sim::ScenarioError& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(ScenarioText, NonAsciiTextIsRefusedWithItsPlace) {
  const struct {
    const char* text;
    const char* place;
  } cases[] = {
      // The fuzzer's first input: a code point where a key may begin.
      {"  \xd2\x8e", "s.toml:1:3: "},
      {"\xcc\xaa", "s.toml:1:1: "},
      {"sampleRate = 100 \xc2\xa7\n", "s.toml:1:18: "},
      {"k\xc3\xa9 = 1\n", "s.toml:1:2: "},
      // Behind a line-ending backslash of a multi-line string.
      {"s = \"\"\"\\\n\xc2\xa7\"\"\"\n", "s.toml:2:1: "},
      // The fuzzer's second input: scanning ahead for a date-time with a space
      // instead of a T, the parser reads on past the '#' into the comment.
      {"\nsampRrr50zcr.suou=0000-12-1[ 0#\xef\xba\xbft\x08", "s.toml:2:32: "},
      {"x = 1979-05-27 0#t\xc3\xa9\n", "s.toml:1:19: "},
      // So comments and strings are no exception.
      {"# caf\xc3\xa9\nsampleRate = 100\n", "s.toml:1:6: "},
      {"sampleRate = 100\nsteps = 1\n[executor]\nsfunction = \"A\xc3\xa9\"\n", "s.toml:4:15: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scenarioError(c.text),
              std::string(c.place) + "non-ASCII character: a scenario is ASCII text");
  }
}

TEST(ScenarioText, AByteOrderMarkAtTheStartIsRead) {
  const sim::Scenario s =
      sim::parseScenario("\xEF\xBB\xBF# a scenario\nsampleRate = 100\nsteps = 5\n", "s.toml");
  EXPECT_EQ(s.steps, 5);
  EXPECT_EQ(scenarioError("sampleRate = 100\n\xEF\xBB\xBF"),
            "s.toml:2:1: non-ASCII character: a scenario is ASCII text");
}

// --- Plans -------------------------------------------------------------------
// Subnormal inputs leave arcLength - t * h without its digits, so the stroke's
// cruise count comes out negative and strokeBreaks run backwards (the swing's
// are in order). That is the plan the arithmetic gives; the executor must
// still run it and stop.

TEST(SubnormalPlan, StrokeBreaksRunBackwardsAndTheBlockStillStops) {
  // The fuzzer's input: angle, speed limit and acceleration all subnormal.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const SwingPlan p = computeSwingPlan(1.7908842123888921e-318, 6.9537064376579453e-310, tiny, 63);
  EXPECT_EQ(p.swingBreaks, (std::array<double, 6>{0, 25055, 50071, 100181, 125197, 150252}));
  EXPECT_EQ(p.strokeBreaks, (std::array<double, 4>{0, 25055, 25036, 50091}));
  EXPECT_EQ(p.swingAccels[2], tiny);

  testing::ExecutorHarness h(p);
  h.sampleRate = 63;
  h.runCmd = 1;
  for (int n = 0; n < 60000; ++n) h.step();  // past the lead-in, into the swing
  ASSERT_EQ(h.i(iwork::aCycling), 1);
  h.runCmd = 0;
  const double bound = testing::settleBound(h, 63).total();
  int n = 0;
  for (; n <= bound && h.i(iwork::aCycling) + h.i(iwork::bCycling) + h.i(iwork::runLatch) > 0; ++n)
    h.step();
  EXPECT_LE(n, bound);
  for (double y : h.y) EXPECT_EQ(y, 0.0);
}

}  // namespace
}  // namespace swingref
