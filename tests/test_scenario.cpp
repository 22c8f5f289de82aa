// Scenario files: defaults, signals, and the errors that name file, line and key.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario.h"
#include "sim/scenario_text.h"
#include "sim/sim_error.h"

namespace swingref {
namespace {

using sim::parseScenario;
using sim::Scenario;

double at(const sim::Signal& signal, int64_t step) { return sim::SignalCursor(signal).at(step); }

TEST(Scenario, DefaultsComeFromTheTopLevelRate) {
  const Scenario s = parseScenario("sampleRate = 250\nsteps = 0\n");
  EXPECT_EQ(s.sampleRate, 250);
  EXPECT_EQ(s.steps, 0);
  ASSERT_TRUE(s.planner);
  EXPECT_EQ(s.planner->sfunction, "KELM");
  EXPECT_EQ(at(s.planner->swingAngle, 0), 0.0);
  EXPECT_EQ(at(s.planner->sampleRate, 12), 250);
  EXPECT_EQ(s.executor.sfunction, "RUDA");
  EXPECT_EQ(at(s.executor.sampleRate, 3), 250);
  EXPECT_TRUE(s.warnings.empty());
  EXPECT_FALSE(s.executor.plan);
}

TEST(Scenario, SignalsHoldEachValueUntilTheNextPair) {
  const Scenario s = parseScenario(R"(
sampleRate = 100
steps = 10
[executor]
runCmd = [[0, 1], [3, 0], [7, 1.5]]
targetAngle = -0.0
repositionCmd = [[0, nan], [2, inf], [4, -inf]]
)");
  const sim::Signal& run = s.executor.runCmd;
  const double want[] = {1, 1, 1, 0, 0, 0, 0, 1.5, 1.5, 1.5};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(at(run, n), want[n]) << n;
  sim::SignalCursor cursor(run);
  for (int n : {0, 5, 9, 2, 3}) EXPECT_EQ(cursor.at(n), want[n]) << n;  // going back restarts
  EXPECT_TRUE(std::signbit(at(s.executor.targetAngle, 0)));
  EXPECT_TRUE(std::isnan(at(s.executor.repositionCmd, 1)));
  EXPECT_EQ(at(s.executor.repositionCmd, 3), INFINITY);
  EXPECT_EQ(at(s.executor.repositionCmd, 100), -INFINITY);
}

struct BadScenario {
  const char* toml;
  const char* message;
};

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioErrors, NameFileLineAndKey) {
  try {
    parseScenario(GetParam().toml, "run.toml");
    FAIL() << "accepted";
  } catch (const sim::ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioErrors,
    ::testing::Values(
        BadScenario{"steps = 1\n", "run.toml:1:1: sampleRate: required key is missing"},
        BadScenario{"sampleRate = 100\n", "run.toml:1:1: steps: required key is missing"},
        BadScenario{"sampleRate = 0\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = nan\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = inf\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = '100'\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a number"},
        BadScenario{"sampleRate = 100\nsteps = 1.0\n",
                    "run.toml:2:9: steps: must be an integer from 0 to 2^53 (9007199254740992)"},
        BadScenario{"sampleRate = 100\nsteps = -1\n",
                    "run.toml:2:9: steps: must be an integer from 0 to 2^53 (9007199254740992)"},
        // Rates the blocks, which truncate to a 32-bit integer, would not honour.
        BadScenario{"sampleRate = 100.5\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = 0.5\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = 1e300\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = 2147483648\nsteps = 1\n",
                    "run.toml:1:14: sampleRate: must be a whole number of samples per second from "
                    "1 to 2147483647"},
        BadScenario{"sampleRate = 100\nsteps = 9007199254740993\n",
                    "run.toml:2:9: steps: must be an integer from 0 to 2^53 (9007199254740992)"},
        BadScenario{"sampleRate = 100\nsteps = 2\n[executor]\nrunCmd = [[0, 1], [1, 0], [5, 1]]\n",
                    "run.toml:4:10: executor.runCmd: 3 points, more than the run's 2 steps"},
        BadScenario{"sampleRate = 100\nsteps = 1\nstep = 2\n", "run.toml:3:1: step: unknown key"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[planner]\nswingangle = 3\n",
                    "run.toml:4:1: planner.swingangle: unknown key"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[planner]\nswingAngle = true\n",
                    "run.toml:4:14: planner.swingAngle: must be a number or an array of [step, "
                    "value] pairs"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor]\nrunCmd = []\n",
                    "run.toml:4:10: executor.runCmd: a signal needs at least the pair for step 0"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor]\nrunCmd = [[1, 1]]\n",
                    "run.toml:4:11: executor.runCmd[0]: the first pair must be at step 0"},
        BadScenario{"sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [5, 0], [5, 1]]\n",
                    "run.toml:4:27: executor.runCmd[2]: steps must increase strictly"},
        BadScenario{"sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [2.0, 0]]\n",
                    "run.toml:4:20: executor.runCmd[1][0]: step must be an integer"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor]\nrunCmd = [[0, 1, 2]]\n",
                    "run.toml:4:11: executor.runCmd[0]: must be a [step, value] pair"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor]\nrunCmd = [[0, 'on']]\n",
                    "run.toml:4:15: executor.runCmd[0][1]: must be a number"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor]\nsfunction = '../RUDA'\n",
                    "run.toml:4:13: executor.sfunction: must be a letter followed by letters, "
                    "digits or underscores"},
        BadScenario{"sampleRate = 100\nsteps = 1\nplanner = 3\n",
                    "run.toml:3:11: planner: must be a table"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor.plan]\nswingBreaks = [0, 1, 2, 3, 4]\n",
                    "run.toml:4:15: executor.plan.swingBreaks: must be an array of 6 numbers"},
        BadScenario{
            "sampleRate = 100\nsteps = 1\n[executor.plan]\nswingBreaks = [0, 1, 2, 3, 4, 5]\n"
            "swingAccels = [0, 1, 2, 3, 4, 5]\n",
            "run.toml:3:1: executor.plan.strokeBreaks: required key is missing"},
        BadScenario{
            "sampleRate = 100\nsteps = 1\n[planner]\n[executor.plan]\nswingBreaks = [0, 1, 2, "
            "3, 4, 5]\nswingAccels = [0, 1, 2, 3, 4, 5]\nstrokeBreaks = [0, 1, 2, 3]\n",
            "run.toml:3:1: planner: a model with [executor.plan] has no planner block"},
        BadScenario{"sampleRate = 100\nsteps = \n",
                    "run.toml:2:8: steps: expected value, saw '\\n' (in a TOML key-value pair)"},
        // The parser's own faults name the key too, on the line they are on.
        BadScenario{"sampleRate = 100\nsteps = 99999999999999999999\n",
                    "run.toml:2:9: steps: '99999999999999999999' is not representable in 64 bits "
                    "(in a TOML decimal integer)"},
        BadScenario{"sampleRate = 100\nsteps = 1\nsteps = 2\n",
                    "run.toml:3:9: steps: cannot redefine existing integer 'steps' (in a TOML "
                    "key-value pair)"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor]\nrunCmd = [[0, 1],\n  [5, 0.5x]]\n",
                    "run.toml:5:10: executor.runCmd: expected decimal digit, saw 'x' (in a TOML "
                    "floating-point)"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[executor\n",
                    "run.toml:3:9: executor: expected ']', saw '\\n' (in a TOML table header)"},
        BadScenario{"sampleRate 100\n",
                    "run.toml:1:12: sampleRate: expected '=', saw '1' (in a TOML key-value pair)"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[limits]\naPos = -1\n",
                    "run.toml:4:8: limits.aPos: must be a number 0 or more (inf bounds nothing)"},
        BadScenario{"sampleRate = 100\nsteps = 1\n[limits]\naPosition = 1\n",
                    "run.toml:4:1: limits.aPosition: unknown output: a limit is on aAcc, aVel, "
                    "aPos, bAcc, bVel or bPos"}));

// Key paths the parser would recurse on once per part, and shapes that only
// look like them (a float, dots in strings and comments).
TEST(Scenario, DeeplyDottedKeysAreRefusedBeforeParsing) {
  std::string parts = "a";
  for (int i = 0; i < 50000; ++i) parts += ".a";
  for (const std::string& toml : {"sampleRate = 100\nsteps = 1\n" + parts + " = 1\n",
                                  "sampleRate = 100\nsteps = 1\n[" + parts + "]\n",
                                  "sampleRate = 100\nsteps = 1\nx = {" + parts + " = 1}\n"}) {
    try {
      parseScenario(toml, "run.toml");
      FAIL() << "accepted";
    } catch (const sim::ScenarioError& error) {
      EXPECT_NE(std::string(error.what()).find("run.toml:3:"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("a dotted key of more than 64 parts"),
                std::string::npos);
    }
  }
  std::string dots(100000, '.');
  const Scenario fine = parseScenario("sampleRate = 100 # " + dots +
                                      "\nsteps = 1\n"
                                      "[executor]\nsfunction = 'R" +
                                      std::string(200, '_') + "'\nrunCmd = 1.5\n");
  EXPECT_EQ(at(fine.executor.runCmd, 0), 1.5);
}

TEST(Scenario, OversizedTextIsRefusedUnread) {
  std::string toml = "sampleRate = 100\nsteps = 1\n";
  toml += std::string(sim::kMaxScenarioBytes, '#');
  try {
    parseScenario(toml, "big.toml");
    FAIL() << "accepted";
  } catch (const sim::ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("big.toml: larger than a scenario can be", 0), 0u)
        << error.what();
  }
}

// A block's rate is a signal like any other: it reaches the block as given,
// and the user hears of the first value that the block, truncating it, does
// not count at the model's rate, constant or not.
TEST(Scenario, WarnsOfPointsNoStepReachesAndOfRatesTheBlocksCountOtherwise) {
  const Scenario s = parseScenario(
      "sampleRate = 100\nsteps = 10\n[planner]\nswingAngle = [[0, 30], [9, nan]]\n"
      "sampleRate = [[0, 100], [20, 50]]\n[executor]\nrunCmd = [[0, 1], [500, 0], [600, 1]]\n"
      "sampleRate = [[0, 100], [4, 100], [5, 100.5]]\ntargetAngle = [[0, 0], [3, 99.9]]\n");
  ASSERT_EQ(s.warnings.size(), 3u);
  EXPECT_EQ(s.warnings[0],
            "<scenario>:7:19: executor.runCmd[1]: step 500 is never reached: the run has 10 steps, "
            "0 to 9; nor are "
            "the points after it");
  EXPECT_EQ(s.warnings[1],
            "<scenario>:4:24: planner.swingAngle[1]: NaN, which the block takes as it is");
  EXPECT_EQ(s.warnings[2],
            "<scenario>:5:25: planner.sampleRate[1]: step 20 is never reached: the run has 10 "
            "steps, 0 to 9");

  for (const auto& [toml, warning] : std::vector<std::pair<std::string, std::string>>{
           {"[planner]\nsampleRate = 99.9\n",
            "4:14: planner.sampleRate: 99.9 samples per second, which the block truncates to 99, "
            "while "
            "the model's step stays 1/100 s"},
           {"[executor]\nsampleRate = [[0, -100]]\n",
            "4:15: executor.sampleRate: -100 samples per second, which the block truncates to "
            "-100, "
            "while the model's step stays 1/100 s"},
           {"[executor]\nsampleRate = [[0, 100], [5, 50], [7, 0.5]]\n",
            "4:25: executor.sampleRate[1]: 50 samples per second, which the block truncates to 50, "
            "while "
            "the model's step stays 1/100 s"},
           {"[planner]\nsampleRate = nan\n",
            "4:14: planner.sampleRate: nan samples per second, which the block truncates to "
            "-2147483648, while the model's step stays 1/100 s"},
       }) {
    const Scenario odd = parseScenario("sampleRate = 100\nsteps = 10\n" + toml);
    ASSERT_EQ(odd.warnings.size(), 1u) << toml;
    EXPECT_EQ(odd.warnings[0], "<scenario>:" + warning);
    const sim::Signal* rate = sim::inputSignal(
        odd, toml.find("[planner]") == 0 ? sim::InputId::plannerRate : sim::InputId::executorRate);
    EXPECT_EQ(rate->points().size(), toml.find("[[0, 100]") == std::string::npos ? 1u : 3u);
  }
}

TEST(Scenario, TextFromADictIsPlacedByKeyAlone) {
  try {
    parseScenario("sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[1, 1]]\n",
                  "<scenario dict>", sim::FaultPlace::keyOnly);
    FAIL() << "accepted";
  } catch (const sim::ScenarioError& error) {
    EXPECT_STREQ(error.what(),
                 "<scenario dict>: executor.runCmd[0]: the first pair must be at step 0");
  }
}

// The reference a user reads is the reader's own list of keys: every key it
// takes is in a table of docs/scenario.md.
TEST(Scenario, EveryKeyTheReaderTakesIsDocumented) {
  std::ifstream in(std::string(SWINGREF_SOURCE_DIR) + "/docs/scenario.md");
  std::stringstream doc;
  doc << in.rdbuf();
  ASSERT_FALSE(doc.str().empty());
  const std::vector<std::string> keys = sim::scenarioKeys();
  EXPECT_EQ(keys.size(), 22u);
  for (const std::string& key : keys)
    EXPECT_NE(doc.str().find("| `" + key + "` |"), std::string::npos) << key;
  // [limits] takes the outputs, which the reference names too.
  for (const sim::ModelOutput& output : sim::kOutputs)
    EXPECT_NE(doc.str().find("`" + std::string(output.name) + "`"), std::string::npos)
        << output.name;
}

}  // namespace
}  // namespace swingref
