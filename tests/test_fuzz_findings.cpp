// Inputs the fuzz targets found faults with, kept as plain cases.
#include <gtest/gtest.h>

#include <string>

#include "sim/scenario.h"
#include "sim/sim_error.h"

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

}  // namespace
}  // namespace swingref
