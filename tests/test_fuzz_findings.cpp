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
// non-ASCII code points as whitespace or not. It does so outside comments and
// strings, and inside them only where it scans on from a value or past a
// backslash; UTF-8 text is taken everywhere else, and refused with its place
// there.

std::string scenarioError(const std::string& text) {
  try {
    sim::parseScenario(text, "s.toml");
  } catch (const sim::ScenarioError& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(ScenarioText, UnicodeIsTakenInCommentsAndStringsWhereTheParserCannotMisreadIt) {
  const std::string run = "sampleRate = 100 # samples/s, \xc2\xb0 and s\xc2\xb2\nsteps = 3\n";
  EXPECT_EQ(sim::parseScenario("# swing 30\xc2\xb0, 2 lu/s\xc2\xb2\n" + run, "s.toml").steps, 3);
  // A string reaches the reader as written, and is judged there.
  EXPECT_EQ(scenarioError(run + "[executor]\nsfunction = \"RUD\xc3\x84\"\n"),
            "s.toml:4:13: executor.sfunction: must be a letter followed by letters, digits or "
            "underscores");
  EXPECT_EQ(scenarioError(run + "[planner]\n\"\xc3\xa9\" = 1\n"),
            "s.toml:4:1: planner.\xc3\xa9: unknown key");
  EXPECT_EQ(scenarioError(run + "s = \"\"\"a\xc2\xb0\\\n  b\"\"\" # \xc2\xb0\n"),
            "s.toml:3:1: s: unknown key");
}

TEST(ScenarioText, NonAsciiTextIsRefusedWhereTheParserWouldMisreadIt) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      // The fuzzer's first input: a code point where a key may begin.
      {"  \xd2\x8e", "1:3: (top level): a non-ASCII character outside a comment or a string"},
      {"\xcc\xaa", "1:1: (top level): a non-ASCII character outside a comment or a string"},
      {"sampleRate = 100 \xc2\xa7\n", "1:18: sampleRate: a non-ASCII character outside"},
      {"k\xc3\xa9 = 1\n", "1:2: k: a non-ASCII character outside"},
      {"x = 1\xc2\xb0\n", "1:6: x: a non-ASCII character outside"},
      // Past a backslash in a multi-line string, and where a line-ending one
      // stops skipping.
      {"s = \"\"\"\\\xc2\xa7\"\"\"\n", "1:9: s: a non-ASCII character where a backslash"},
      {"s = \"\"\"\\\n\xc2\xa7\"\"\"\n", "2:1: s: a non-ASCII character where a backslash"},
      {"s = \"\"\"a\\ \n  \xc2\xa7\"\"\"\n", "2:3: s: a non-ASCII character where a backslash"},
      // A string the parser scans on into from a value.
      {"x = 1'\xc2\xb0'\n", "1:7: x: a non-ASCII character in a string that follows a value"},
      {"x = [1\"\xc2\xb0\"]\n", "1:8: x: a non-ASCII character in a string that follows"},
      // The fuzzer's second input: scanning ahead for a date-time with a space
      // instead of a T, the parser reads on past the '#' into the comment.
      {"\nsampRrr50zcr.suou=0000-12-1[ 0#\xef\xba\xbft\x08",
       "2:32: sampRrr50zcr.suou: a non-ASCII character where the TOML reader reads ahead for a "
       "date"},
      {"x = 1979-05-27 0#t\xc3\xa9\n", "1:19: x: a non-ASCII character where the TOML reader"},
      {"x = 1979-05-27 0 \"\xc3\xa9\"\n", "1:19: x: a non-ASCII character where the TOML reader"},
      // Not UTF-8: a stray continuation byte, an overlong form, a surrogate,
      // a code point past U+10FFFF, a sequence cut short.
      {"# \x80\n", "1:3: (top level): not UTF-8 text (byte 0x80): a scenario is UTF-8"},
      {"# \xc0\xaf\n", "1:3: (top level): not UTF-8 text (byte 0xC0)"},
      {"# \xed\xa0\x80\n", "1:3: (top level): not UTF-8 text (byte 0xED)"},
      {"# \xf4\x90\x80\x80\n", "1:3: (top level): not UTF-8 text (byte 0xF4)"},
      {"x = 'ab\xe2\x82'\n", "1:8: x: not UTF-8 text (byte 0xE2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(scenarioError(c.text).starts_with(std::string("s.toml:") + c.fault))
        << scenarioError(c.text);
  }
}

TEST(ScenarioText, AByteOrderMarkAtTheStartIsRead) {
  const sim::Scenario s =
      sim::parseScenario("\xEF\xBB\xBF# a scenario\nsampleRate = 100\nsteps = 5\n", "s.toml");
  EXPECT_EQ(s.steps, 5);
  EXPECT_TRUE(
      scenarioError("sampleRate = 100\n\xEF\xBB\xBF")
          .starts_with("s.toml:2:1: sampleRate: a non-ASCII character outside a comment or a "
                       "string"));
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
