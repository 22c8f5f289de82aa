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
// The packaged TOML parser has undefined behaviour when it meets most non-ASCII
// code points where whitespace may stand; the reader refuses such text first.

std::string scenarioError(const std::string& text) {
  try {
    sim::parseScenario(text, "s.toml");
  } catch (const sim::ScenarioError& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(ScenarioText, NonAsciiOutsideCommentsIsRefusedWithItsPlace) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      // The fuzzer's first input: a code point where a key may begin.
      {"  \xd2\x8e", "s.toml:1:3: non-ASCII text is allowed only in comments"},
      {"\xcc\xaa", "s.toml:1:1: non-ASCII text is allowed only in comments"},
      {"sampleRate = 100 \xc2\xa7\n", "s.toml:1:18: non-ASCII text is allowed only in comments"},
      {"k\xc3\xa9 = 1\n", "s.toml:1:2: non-ASCII text is allowed only in comments"},
      // Behind a line-ending backslash of a multi-line string.
      {"s = \"\"\"\\\n\xc2\xa7\"\"\"\n", "s.toml:2:1: non-ASCII text is allowed only in comments"},
      // A '#' inside a string opens no comment.
      {"sampleRate = 100\nsteps = 1\n[executor]\nsfunction = \"A#\xc3\xa9\"\n",
       "s.toml:4:16: non-ASCII text is allowed only in comments"},
      {"x = 'a#'\xc3\xa9\n", "s.toml:1:9: non-ASCII text is allowed only in comments"},
      {"x = \"\"\"a\n#\"\"\" \xc3\xa9\n", "s.toml:2:6: non-ASCII text is allowed only in comments"},
      // Columns count code points: the comment's two-byte letters count once.
      {"x = 1 # \xc3\xa9\xc3\xa9\ny \xc3\xa9",
       "s.toml:2:3: non-ASCII text is allowed only in comments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scenarioError(c.text), c.error);
  }
}

TEST(ScenarioText, NonAsciiInCommentsAndAByteOrderMarkAreRead) {
  const std::string text =
      "\xEF\xBB\xBF# Sc\xC3\xA9nario \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\n"
      "sampleRate = 100  # \xC2\xA7 \"not a string\n"
      "steps = 5\n"
      "[executor]\n"
      "sfunction = \"RUDA\" # \xD2\x8E\n"
      "runCmd = [[0, 1], # \xCC\xAA\n"
      "          [3, 0]]\n";
  const sim::Scenario s = sim::parseScenario(text, "s.toml");
  EXPECT_EQ(s.steps, 5);
  EXPECT_EQ(s.executor.sfunction, "RUDA");
  EXPECT_EQ(s.executor.runCmd.at(3), 0.0);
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
