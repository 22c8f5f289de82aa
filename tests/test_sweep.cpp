// Parameter studies below the command line: the --vary grammar, the grid's
// order, setting scenario keys, the runner's rows (in grid order whatever
// the threads, a failed run a row of its own, a range of the grid alone), and
// a row's CSV record as the results and the journal hold it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/scenario_table.h"
#include "sweep/csv_records.h"
#include "sweep/grid.h"
#include "sweep/results_writers.h"
#include "sweep/scenario_edit.h"
#include "sweep/sweep_runner.h"
#include "tests/bits.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

using sweep::Grid;
using sweep::GridError;
using sweep::GridValue;
using sweep::parseVariation;

TEST(Variation, RangesAndLists) {
  const struct {
    const char* text;
    std::vector<double> values;
    bool integer;
  } cases[] = {
      {"steps=1000:3000:1000", {1000, 2000, 3000}, true},
      {"steps=1000:3500:1000", {1000, 2000, 3000}, true},  // STOP only when reached
      {"k=5:1:-2", {5, 3, 1}, true},
      {"k=0.1:0.3:0.1", {0.1, 0.2, 0.3}, false},  // the doubles nearest the decimals
      {"k=-0.5:0.5:0.25", {-0.5, -0.25, 0, 0.25, 0.5}, false},
      {"k=1:2:0.5", {1, 1.5, 2}, false},
      {"k=7", {7}, true},
      {"k=1e3,2.5,-0.0,1", {1000, 2.5, -0.0, 1}, false},
  };
  for (const auto& c : cases) {
    const sweep::Variation v = parseVariation(c.text);
    ASSERT_EQ(v.size(), static_cast<int64_t>(c.values.size())) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i)
      EXPECT_BITS(v.at(static_cast<int64_t>(i)).number, c.values[i]);
    EXPECT_EQ(v.at(0).integer, c.integer) << c.text;
  }
  EXPECT_FALSE(parseVariation("k=1,2.5").at(1).integer);
  EXPECT_TRUE(parseVariation("k=1,2.5").at(0).integer);  // each value as written
  // A range is its arithmetic, not its values: a billion of them cost nothing.
  const sweep::Variation huge = parseVariation("k=0:999999999:1");
  EXPECT_EQ(huge.size(), 1000000000);
  EXPECT_EQ(huge.at(999999999).number, 999999999.0);
}

// The fuzzer found ranges of a trillion or more steps counting values beyond
// STOP (0:1000000000000:1 had 1000000000002 values, the last 1000000000001):
// the allowance for binary rounding grew with the count.
TEST(Variation, LongRangesEndAtStop) {
  const struct {
    const char* text;
    int64_t count;
    double last;
  } cases[] = {
      {"k=0:1000000000000:1", 1000000000001, 1e12},
      {"k=0:1e12:1", 1000000000001, 1e12},
      {"k=0:1000000000000000:1", 1000000000000001, 1e15},
      {"k=0:1e300:1e285", 1000000000000001, 1e300},
      {"k=0:1e0:1e-1", 11, 1.0},  // rounding still absorbed: 0.1 is a little more than 1/10
      {"k=1:0:-0.1", 11, 0.0},
      {"k=0:0.000000000000001:0.0000000000000001", 11, 1e-15},
  };
  for (const auto& c : cases) {
    const sweep::Variation v = parseVariation(c.text);
    EXPECT_EQ(v.size(), c.count) << c.text;
    EXPECT_EQ(v.at(v.size() - 1).number, c.last) << c.text;
  }
}

TEST(Variation, BadTextIsRefusedWithTheKey) {
  for (const char* bad : {"k", "=1", "k=", "k=1:2", "k=1:2:3:4", "k=1:5:0", "k=5:1:1", "k=a,b",
                          "k=1:inf:1", "k=1,,2"}) {
    try {
      parseVariation(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const GridError& e) {
      EXPECT_NE(std::string(e.what()).find("--vary"), std::string::npos) << e.what();
    }
  }
}

TEST(Grid, FirstKeyVariesSlowestOrZipsPairs) {
  const Grid grid({parseVariation("a=1,2"), parseVariation("b=10,20,30")}, false);
  ASSERT_EQ(grid.runs(), 6);
  std::vector<GridValue> values;
  grid.valuesOf(4, values);  // a=2, b=20
  EXPECT_EQ(values[0].number, 2);
  EXPECT_EQ(values[1].number, 20);
  const Grid zipped({parseVariation("a=1,2,3"), parseVariation("b=10,20,30")}, true);
  ASSERT_EQ(zipped.runs(), 3);
  zipped.valuesOf(2, values);
  EXPECT_EQ(values[0].number, 3);
  EXPECT_EQ(values[1].number, 30);
  EXPECT_THROW(Grid({parseVariation("a=1,2"), parseVariation("b=1")}, true), GridError);
  EXPECT_THROW(Grid({parseVariation("a=1,2"), parseVariation("a=3")}, false), GridError);
  EXPECT_THROW(Grid({}, false), GridError);
}

TEST(Grid, MoreRunsThanTheLimitNeedForce) {
  const Grid grid({parseVariation("a=1:1001:1"), parseVariation("b=1:1000:1")}, false);
  EXPECT_GT(grid.runs(), sweep::kMaxRunsUnforced);
  EXPECT_THROW(sweep::checkRunCount(grid, false), GridError);
  EXPECT_NO_THROW(sweep::checkRunCount(grid, true));
}

constexpr const char* kBase = R"(sampleRate = 100
steps = 7000
[planner]
swingAngle = 30
speedLimit = 1
rampAccel = 2
[executor]
runCmd = [[0, 1], [3000, 0]]
)";

TEST(ScenarioEdit, SetsKeysSignalPointsAndMissingTables) {
  toml::table table = sim::parseScenarioTable(kBase, "base");
  EXPECT_EQ(sweep::setScenarioKey(table, "executor.runCmd[1][0]", {2500, true}), "");
  EXPECT_EQ(sweep::setScenarioKey(table, "planner.swingAngle", {45.5, false}), "");
  EXPECT_EQ(sweep::setScenarioKey(table, "executor.targetAngle", {60, true}), "");
  EXPECT_EQ(sweep::setScenarioKey(table, "steps", {100, true}), "");
  const sim::Scenario s = sim::readScenarioTable(table, "base");
  EXPECT_EQ(s.executor.runCmd.points()[1].step, 2500);
  EXPECT_EQ(s.planner->swingAngle.points()[0].value, 45.5);
  EXPECT_EQ(s.executor.targetAngle.points()[0].value, 60.0);
  EXPECT_EQ(s.steps, 100);

  toml::table fresh = sim::parseScenarioTable("sampleRate = 100\nsteps = 1\n", "base");
  EXPECT_EQ(sweep::setScenarioKey(fresh, "planner.rampAccel", {2, true}), "");
  EXPECT_EQ(sim::readScenarioTable(fresh, "base").planner->rampAccel.points()[0].value, 2.0);

  for (const char* bad : {"executor.runCmd[5][0]", "planner.swingAngle[0]", "steps.x", "a..b",
                          "[0]", "executor.runCmd[x]"})
    EXPECT_NE(sweep::setScenarioKey(table, bad, {1, true}), "") << bad;
}

// A [sweep] entry may be megabytes long: a key of a million parts made as
// many nested tables, and freeing them overflowed the stack.
TEST(ScenarioEdit, DeepKeysAreRefusedBeforeTheirTablesAreMade) {
  std::string key = "a";
  for (int i = 1; i < 1000000; ++i) key += ".a";
  toml::table table = sim::parseScenarioTable(kBase, "base");
  EXPECT_NE(sweep::setScenarioKey(table, key, {1, true}), "");
  EXPECT_EQ(table.get("a"), nullptr);
}

// Keeps every row.
class Rows final : public sweep::ResultsWriter {
 public:
  void begin(const Grid&) override {}
  void row(std::span<const GridValue> values, const sweep::RunOutcome& outcome) override {
    keys.push_back(values[0].number);
    outcomes.push_back(outcome);
  }
  void finish(int64_t done_, int64_t planned_) override {
    done = done_;
    planned = planned_;
  }
  std::vector<double> keys;
  std::vector<sweep::RunOutcome> outcomes;
  int64_t done = -1, planned = -1;
};

sweep::SweepBase base() { return {sim::parseScenarioTable(kBase, "base"), "base"}; }

TEST(SweepRunner, RowsComeInGridOrderAndABadRunIsARow) {
  // A stop at step 0 repeats the first point's step: that run cannot be read.
  const Grid grid({parseVariation("executor.runCmd[1][0]=2000,0,2500,3000,3500")}, false);
  sweep::SweepOptions options;
  options.modulePath = {testing::binDir()};
  Rows serial, parallel;
  options.jobs = 1;
  EXPECT_EQ(sweep::runSweep(base(), grid, options, serial), 5);
  options.jobs = 4;
  sweep::runSweep(base(), grid, options, parallel);
  ASSERT_EQ(parallel.outcomes.size(), 5u);
  EXPECT_EQ(parallel.keys, (std::vector<double>{2000, 0, 2500, 3000, 3500}));
  EXPECT_NE(parallel.outcomes[1].error.find("steps must increase strictly"), std::string::npos)
      << parallel.outcomes[1].error;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(parallel.outcomes[i].figures.digest, serial.outcomes[i].figures.digest) << i;
    EXPECT_EQ(parallel.outcomes[i].error.empty(), i != 1) << i;
  }
  // The runs of 3000 are the typical run's.
  EXPECT_EQ(parallel.outcomes[3].figures.lastIdle, 6720);
  EXPECT_EQ(parallel.done, 5);
  EXPECT_EQ(parallel.planned, 5);
}

TEST(SweepRunner, ARangeOfTheGridGivesThoseRowsAlone) {
  const Grid grid({parseVariation("planner.swingAngle=10:50:10")}, false);
  sweep::SweepOptions options;
  options.modulePath = {testing::binDir()};
  Rows all, part;
  sweep::runSweep(base(), grid, options, all);
  options.firstRun = 3;
  options.runCount = 10;
  sweep::runSweep(base(), grid, options, part);
  ASSERT_EQ(part.outcomes.size(), 2u);
  EXPECT_EQ(part.keys[0], 40);
  EXPECT_EQ(part.outcomes[1].figures.digest, all.outcomes[4].figures.digest);
}

TEST(SweepRunner, MissingModuleIsEveryRowsError) {
  const Grid grid({parseVariation("steps=10,20")}, false);
  sweep::SweepOptions options;
  options.modulePath = {"/nonexistent"};
  Rows rows;
  EXPECT_EQ(sweep::runSweep(base(), grid, options, rows), 2);
  for (const sweep::RunOutcome& o : rows.outcomes) EXPECT_NE(o.error, "");
}

// The record --resume and sweep-merge read back: quoted where a cell holds a
// comma, quote, line break or #, empty cells kept, and read as the same cells.
TEST(ResultsCsv, RecordsQuoteWhatTheReaderTakesBack) {
  const std::vector<std::string> cells = {
      "2000", "", "a,b", "say \"hi\"", "#3", "two\nlines", "cr\r", "-1.5e-07", ""};
  std::string line = "kept:";
  sweep::appendCsvRecord(cells, line);
  EXPECT_EQ(line,
            "kept:2000,,\"a,b\",\"say \"\"hi\"\"\",\"#3\",\"two\nlines\",\"cr\r\",-1.5e-07,\n");
  EXPECT_EQ(sweep::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  // A record with nothing quoted is the record of its cells split at the commas.
  EXPECT_FALSE(sweep::isPlainCsvRecord(line));
  std::string plain;
  sweep::appendCsvRecord(std::vector<std::string>{"2000", "", "a", "-1.5e-07", ""}, plain);
  EXPECT_EQ(plain, "2000,,a,-1.5e-07,\n");
  EXPECT_TRUE(sweep::isPlainCsvRecord(plain.substr(0, plain.size() - 1)));

  const testing::TempDir dir;
  const std::string path = (dir / "rows.csv").string();
  std::ofstream(path, std::ios::binary) << line.substr(5) << line.substr(5);
  sweep::RecordReader reader(path, [](const std::string& m) { FAIL() << m; });
  for (int record = 0; record < 2; ++record) {
    std::string first;
    std::vector<std::string> back;
    ASSERT_TRUE(reader.line(first)) << record;
    ASSERT_TRUE(reader.cells(first, back)) << record;
    EXPECT_EQ(back, cells) << record;
  }
}

}  // namespace
}  // namespace swingref
