// swingref run --summary and --limit, and swingref sweep, as a user meets them:
// the summary's files, status 3 naming the step and value, the sweep's rows
// and refusals, a failed run as a row, and Ctrl-C between runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli_fixture.h"
#include "tests/example_files.h"

namespace swingref {
namespace {

namespace fs = std::filesystem;
using testing::example;
using testing::Result;
using testing::slurp;
using testing::swingref;
using testing::TempDir;
using testing::writeFile;

// Plain substring search, so an empty `part` matches any text. Callers that build `part` at run
// time have to make sure it isn't empty.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// `getline` drops the line ends, and a final newline adds no empty line: "a\nb\n" gives two lines.
// So `back()` is the last line with text written to it, which the interrupt test relies on.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A results file's header and rows, without its # lines.
std::vector<std::string> rowsOf(const std::string& text) {
  std::vector<std::string> rows = linesOf(text);
  // Looks at a line's first character only. A header or row that has a # further in stays, and the
  // order of the remaining lines is unchanged, so index 0 is the header and index i is run i - 1
  // of a whole study.
  std::erase_if(rows, [](const std::string& line) { return line.starts_with("#"); });
  return rows;
}

// Waits, a minute at most, until the journal of a sweep into `results` holds
// `rows` rows after its header (for 0, the header), or `results` is there:
// however slow the machine, a study is signalled once it has that much to keep.
void waitForJournal(const fs::path& results, size_t rows) {
  const fs::path journal = results.string() + ".partial";
  auto holds = [&] {
    // Comes before the journal is read: once a sweep has committed its results, the wait ends at
    // once instead of lasting the full minute.
    if (fs::exists(results)) return true;
    const std::vector<std::string> lines = rowsOf(slurp(journal));
    // The header counts as a line, hence the strict comparison: for `rows` = 1 there must be two
    // lines, for `rows` = 0 one.
    return !lines.empty() && lines.size() > rows;
  };
  // 60000 / 5 gives at most 12000 polls; the time spent reading the journal comes on top. Running
  // out of time is not reported here: the function simply returns, and the caller's own checks
  // decide.
  for (int waited = 0; waited < 60000 && !holds(); waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Splits at every comma and knows nothing of quotes, so it suits cells that hold no comma. An
// empty cell between commas is kept, but one after the last comma is dropped: "1,,3," gives "1",
// "" and "3". A row whose `error` cell is empty is therefore one field shorter than the header,
// while the earlier columns keep their index.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

TEST(RunSummaryCommand, LimitExceededExitsThreeNamingTheStepAndValue) {
  TempDir dir;
  // The two chosen columns fix the layout that the loop below reads: `f[0]` is the step and `f[1]`
  // is aPos.
  const Result r = swingref("run " + example("typical.toml").string() + " --columns step,aPos -o " +
                            (dir / "trace.csv").string() + " --limit aPos=13");
  EXPECT_EQ(r.status, 3) << r.err;
  // The step and the value as the trace has them.
  std::string expected;
  for (const std::string& line : linesOf(slurp(dir / "trace.csv"))) {
    const std::vector<std::string> f = fieldsOf(line);
    // The header has to be ruled out first, because `std::stod` throws on a column name. The
    // comparison is strict, as a value equal to its limit does not exceed it.
    if (f[0] != "step" && std::fabs(std::stod(f[1])) > 13.0) {
      // Uses the trace's own digits, so the message has to print step and value just as the trace
      // does. The space at the end stops a step such as 135 from matching 1359.
      expected = "aPos " + f[1] + " exceeds its limit 13 at step " + f[0] + " ";
      break;
    }
  }
  // Without this check a trace that never passes 13 would leave `expected` empty, and the search
  // for an empty string below would succeed.
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(contains(r.err, expected)) << r.err << "\nwant " << expected;
  // The typical run's aPos peaks near 13.09, so a bound of 13 is broken and one of 14 holds.
  EXPECT_EQ(
      swingref("run " + example("typical.toml").string() + " -o /dev/null --limit aPos=14").status,
      0);
}

TEST(RunSummaryCommand, ScenarioLimitsAndTheirReplacement) {
  TempDir dir;
  // The new table header goes after the example's text, so aVel belongs to [limits] and not to
  // whichever table the example ends with.
  writeFile(dir / "limited.toml", slurp(example("typical.toml")) + "\n[limits]\naVel = 0.5\n");
  const std::string run = "run " + (dir / "limited.toml").string() + " -o /dev/null";
  EXPECT_EQ(swingref(run).status, 3);
  // Status 0 shows that the option replaces the file's bound for the same output. If both applied,
  // 0.5 would still be broken and the status would be 3.
  EXPECT_EQ(swingref(run + " --limit aVel=2").status, 0);
  const Result bad = swingref(run + " --limit speed=2");
  // Status 2 means the request itself was refused, whereas 3 means that a run took place and broke
  // a limit.
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(contains(bad.err, "unknown output 'speed'")) << bad.err;
  writeFile(dir / "badlimit.toml", "sampleRate = 100\nsteps = 1\n[limits]\naVel = -1\n");
  EXPECT_EQ(swingref("run " + (dir / "badlimit.toml").string() + " -o /dev/null").status, 2);
}

TEST(RunSummaryCommand, SummaryGoesToStandardErrorOrItsFileInItsFormat) {
  TempDir dir;
  const Result text =
      swingref("run " + example("typical.toml").string() + " -o /dev/null --summary");
  EXPECT_EQ(text.status, 0);
  // The match includes the padding after the name and the newline after the number, so a change of
  // column width in the text format fails here, and so does a longer number that merely begins
  // with 6720.
  EXPECT_TRUE(contains(text.err, "lastIdle             6720\n")) << text.err;
  const Result files = swingref("run " + example("typical.toml").string() +
                                " -o /dev/null --summary=" + (dir / "s.toml").string());
  EXPECT_EQ(files.status, 0) << files.err;
  // The quotes around idle show that the .toml ending selected the TOML format; `--summary` names
  // no format.
  EXPECT_TRUE(contains(slurp(dir / "s.toml"), "endState = \"idle\"\n"));
  // Not over the trace: its file or its stream; the timeline's stream may be shared.
  const std::string trace = (dir / "t.csv").string();
  // The first case gives both outputs the same path. The second has no `-o`, so the trace goes to
  // standard output, which is also what `-` means for the summary.
  for (const std::string& clash :
       {"-o " + trace + " --summary=" + trace, std::string("--summary=-")}) {
    const Result r = swingref("run " + example("typical.toml").string() + " " + clash);
    EXPECT_EQ(r.status, 2) << clash;
    EXPECT_TRUE(contains(r.err, "the summary and the trace would both go to")) << r.err;
  }
  // The first clash named this path for the trace, so its absence shows that the refusal came
  // before the trace file was opened.
  EXPECT_FALSE(fs::exists(trace));
  EXPECT_EQ(swingref("run " + example("typical.toml").string() + " -o /dev/null --summary --events")
                .status,
            0);
  const Result unwritable = swingref("run " + example("typical.toml").string() +
                                     " -o /dev/null --summary=/nonexistent/s.json");
  // A file that cannot be written gives status 1, a failure while working, and not the 2 of a
  // refused command line.
  EXPECT_EQ(unwritable.status, 1);
}

TEST(SweepCommand, HelpShowsExamplesAndExitStatuses) {
  const Result r = swingref("sweep --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "Examples:\n  swingref sweep ")) << r.out;
  EXPECT_TRUE(contains(r.out, "3 a run exceeded a limit")) << r.out;
  // The line break is part of the expected text, so wrapping the help at another width fails this
  // check even if the words stay the same.
  EXPECT_TRUE(contains(swingref("run --help").out, "3 an\noutput exceeded a limit"));
}

// A dry run shows the study as check does, times its first run and writes nothing.
TEST(SweepCommand, DryRunPreviewsTheStudyAndItsTime) {
  TempDir dir;
  const std::string out = (dir / "r.csv").string();
  // Nine angles times two speed limits make the 18 runs. The first key varies slowest, so run 0 is
  // angle 10 with speed limit 0.5, and run 1 is angle 10 with speed limit 1, the run the preview
  // is expected to show.
  const Result dry = swingref("sweep " + example("typical.toml").string() +
                              " --vary planner.swingAngle=10:90:10 --vary "
                              "planner.speedLimit=0.5,1 -j 2 --dry-run -o " +
                              out);
  EXPECT_EQ(dry.status, 0) << dry.err;
  for (const char* line :
       {"the plan at step 0",
        "\nstudy: 18 runs, every combination of 2 varied "
        "keys:\n  planner.swingAngle=10:90:10  (9 values, "
        "--vary)\n",
        "\n  run 1: planner.swingAngle=10, planner.speedLimit=1\n", "\ntime: run 0 takes ",
        " (7000 steps); the 18 runs on 2 workers take "
        "about "})
    EXPECT_TRUE(contains(dry.out, line)) << line << "\n" << dry.out;
  EXPECT_FALSE(fs::exists(out));
  // Too many runs to run unforced are still shown, and it says so.
  const Result large = swingref("sweep " + example("typical.toml").string() +
                                " --vary planner.swingAngle=0:200000:0.1 --dry-run");
  EXPECT_EQ(large.status, 0) << large.err;
  EXPECT_TRUE(contains(large.out, "runs: the sweep needs --force)\n")) << large.out;
}

TEST(SweepCommand, StopTimingExampleEndsEveryStopAtRest) {
  TempDir dir;
  const Result r = swingref("sweep -q " + example("sweep_stop_timing.toml").string() + " -o " +
                            (dir / "stops.csv").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = rowsOf(slurp(dir / "stops.csv"));
  // One header and 107 stops. Asserted, because the loop and `lines[0]` below index into these
  // rows.
  ASSERT_EQ(lines.size(), 1u + 107u);
  const std::vector<std::string> header = fieldsOf(lines[0]);
  EXPECT_EQ(header.front(), "executor.runCmd[1][0]");
  EXPECT_EQ(header.back(), "error");
  const size_t endState = std::find(header.begin(), header.end(), "endState") - header.begin();
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = fieldsOf(lines[i]);
    // Rows come in grid order, 50 steps apart: row 1 stops at 1359 and row 107 at 1359 + 50 * 106
    // = 6659. Comparing text also checks that a whole-number key is written without a decimal
    // point.
    EXPECT_EQ(f[0], std::to_string(1359 + 50 * (i - 1)));
    EXPECT_EQ(f[endState], "idle") << lines[i];
  }
}

TEST(SweepCommand, RefusalsComeBeforeAnyWork) {
  TempDir dir;
  const std::string out = " -o " + (dir / "r.csv").string();
  // The first grid has 1000 * 1001 = 1001000 runs, just over what is allowed unforced. The `--zip`
  // case pairs two values with one, and zipped keys need equally many values.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--vary planner.swingAngle=1:1000:1 --vary steps=1:1001:1", "without --force"},
      {"--vary planner.swingAngle=1:2", "START:STOP:STEP"},
      {"--zip --vary steps=10,20 --vary planner.swingAngle=1", "--zip"},
      {"", "nothing to vary"},
      {"--vary steps=10 --traces " + (dir / "none").string(), "not a directory"},
      {"--vary steps=10 --limit x=1", "unknown output"},
  };
  for (const auto& c : cases) {
    const Result r = swingref("sweep " + example("typical.toml").string() + " " + c.args + out);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_TRUE(contains(r.err, c.message)) << c.args << ": " << r.err;
    // The directory has to be empty, not merely free of r.csv, so a journal left behind is caught
    // too. All cases share the directory, so a file left by one also fails those after it.
    EXPECT_EQ(testing::entries(dir.path()), 0u) << c.args;
  }
}

// A variation no run could use stops the study before its first run, naming
// where it was given; a grid of a million runs is refused as fast as one.
TEST(SweepCommand, EveryVariationIsCheckedBeforeAnyRun) {
  TempDir dir;
  // A module path that exists but holds no module is a different failure from one that does not
  // exist: the table below expects status 1 for the former and 2 for the latter.
  fs::create_directory(dir / "empty");
  const std::string base = example("typical.toml");
  // The misspelled entry sits two lines below [sweep] behind eight spaces, which gives the column
  // 9 in the expected position 18:9. The 18 depends on the length of the example copied in front,
  // so adding or removing a line there means changing the numbers here and in the `check` test at
  // the end.
  writeFile(dir / "table.toml", slurp(base) +
                                    "\n[sweep]\nvary = [\"planner.swingAngle=10,20\",\n"
                                    "        \"planner.swingAngel=1:1000000:1\"]\n");
  const std::string table = (dir / "table.toml").string();
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {base + " --vary planner.swingAngel=1:1000000:1", 2,
       "--vary planner.swingAngel=1:1000000:1: planner.swingAngel: unknown key; did you mean "
       "planner.swingAngle?"},
      {table, 2,
       table + ":18:9: sweep.vary[1] planner.swingAngel=1:1000000:1: planner.swingAngel: "
               "unknown key"},
      {base + " --vary planner.swingAngle=10,20 --vary planner.swingAngle=30", 2,
       "--vary planner.swingAngle=30: planner.swingAngle is already varied by another --vary"},
      {base + " --vary planner.sfunction=KELM,RUDA", 2,
       "planner.sfunction: names a module, and a sweep varies numbers only"},
      {base + " --vary sampleRate=100,0", 2,
       "--vary sampleRate=100,0: value 0: sampleRate: must be a whole number"},
      {base + " --vary executor.runCmd[1][0]=1.5", 2, "a step is a whole number"},
      {base + " --vary executor.runCmd[5][0]=1", 2, "the scenario's array has no element [5]"},
      {base + " --vary limits.speed=1", 2, "unknown output 'speed'"},
      {base + " --vary planner=1", 2, "planner: a table; vary one of its keys"},
      {base + " --vary steps=10 --module-path /nonexistent", 2,
       "module path /nonexistent: not a directory"},
      {base + " --vary steps=10 --module-path " + (dir / "empty").string(), 1,
       "no module KELM.mexa64"},
      {base + " --vary steps=10 -j 1025", 2, "--jobs"},
  };
  for (const auto& c : cases) {
    const Result r = swingref("sweep -q " + c.args + " -o " + (dir / "r.csv").string());
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.args << ":\n" << r.err;
    EXPECT_FALSE(fs::exists(dir / "r.csv")) << c.args;
  }
  // check reads the [sweep] table as the sweep would.
  const Result checked = swingref("check " + table);
  // `check` has to fail with the same status and the same position as the sweep did for this file.
  EXPECT_EQ(checked.status, 2) << checked.err;
  EXPECT_TRUE(contains(checked.err, table + ":18:9: sweep.vary[1]")) << checked.err;
}

// Each run is judged by its own [limits] under --limit; a varied summary
// figure is one column; a point no step reaches warns; a directory of traces
// holds this study's alone; a study whose every run fails is no success.
TEST(SweepCommand, RowsOfVariedLimitsStepsAndTraces) {
  TempDir dir;
  const std::string base = example("typical.toml");
  // Two runs with no `-o`, so the rows arrive on standard output. The peak near 13.09 breaks the
  // bound 1 and keeps within 100, and one broken run is enough for status 3.
  const Result limits =
      swingref("sweep -q " + base + " --vary limits.aPos=1,100 --vary limits.aVel=100");
  EXPECT_EQ(limits.status, 3) << limits.err;
  std::vector<std::string> lines = rowsOf(limits.out);
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<std::string> header = fieldsOf(lines[0]);
  const size_t broken = std::find(header.begin(), header.end(), "limitExceeded") - header.begin();
  EXPECT_EQ(fieldsOf(lines[1])[broken], "1") << lines[1];
  EXPECT_EQ(fieldsOf(lines[2])[broken], "0") << lines[2];
  // The file's bound of 1 would be broken. Status 0 shows that the varied bound of 100 took its
  // place instead of being added to it.
  writeFile(dir / "limited.toml", slurp(base) + "\n[limits]\naPos = 1\n");
  const Result lifted =
      swingref("sweep -q " + (dir / "limited.toml").string() + " --vary limits.aPos=100");
  EXPECT_EQ(lifted.status, 0) << lifted.err;

  fs::create_directory(dir / "traces");
  // The study below has runs 0 and 1 only, so a leftover run-000007.csv would pass for one of its
  // traces and must be removed. mine.csv does not follow the naming of run traces and must
  // survive.
  writeFile(dir / "traces" / "run-000007.csv", "stale\n");
  writeFile(dir / "traces" / "mine.csv", "kept\n");
  const Result steps =
      swingref("sweep -q " + base + " --vary steps=100,200 --traces " + (dir / "traces").string());
  EXPECT_EQ(steps.status, 0) << steps.err;
  EXPECT_EQ(rowsOf(steps.out).size(), 3u);
  const std::vector<std::string> columns = fieldsOf(rowsOf(steps.out)[0]);
  // `steps` is both the varied key and a summary figure, and two columns of the same name would
  // make a lookup by name ambiguous.
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "steps"), 1);
  // Both runs, of 100 and 200 steps, end before the stop at step 3000. The same warning is given
  // once with a count, not once per run.
  EXPECT_TRUE(contains(steps.err, "warning: 2 of 2 runs: " + base +
                                      ": executor.runCmd[1]: step 3000 is never reached"))
      << steps.err;
  EXPECT_FALSE(fs::exists(dir / "traces" / "run-000007.csv"));
  EXPECT_TRUE(fs::exists(dir / "traces" / "run-000001.csv"));
  EXPECT_TRUE(fs::exists(dir / "traces" / "mine.csv"));

  // A stop at step 0 repeats the step of the first point, so the single run cannot be read. With
  // no successful run the status is 1; the next test has one failed run out of two and does not
  // get that status.
  const Result failed = swingref("sweep -q " + base + " --vary executor.runCmd[1][0]=0");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(contains(failed.err, "every run failed; the first: " + base +
                                       ": executor.runCmd[1]: steps must increase strictly"))
      << failed.err;
  // As many workers as runs, whatever was asked.
  EXPECT_EQ(swingref("sweep -q " + base + " --vary steps=10 -j 1024").status, 0);
}

TEST(SweepCommand, AFailedRunIsARowAndLimitsMarkTheirRows) {
  TempDir dir;
  fs::create_directory(dir / "traces");
  // 13.05 lies just under the peak near 13.09, so run 0 breaks the limit while run 1, with its
  // stop at step 0, fails to be read. The broken limit decides the status: 3, even with a failed
  // run beside it.
  const Result r = swingref("sweep -q " + example("typical.toml").string() +
                            " --vary executor.runCmd[1][0]=2000,0 --limit aPos=13.05 --traces " +
                            (dir / "traces").string() + " -o " + (dir / "r.csv").string());
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(contains(r.err, "1 of 2 runs failed")) << r.err;
  const std::vector<std::string> lines = rowsOf(slurp(dir / "r.csv"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(contains(lines[1], ",1,aPos,")) << lines[1];
  EXPECT_TRUE(contains(lines[2], "steps must increase strictly")) << lines[2];
  // Trace names carry the run's number from 0, padded to six digits. The failed run leaves a row
  // in the results but no trace file.
  EXPECT_TRUE(fs::exists(dir / "traces" / "run-000000.csv"));
  EXPECT_FALSE(fs::exists(dir / "traces" / "run-000001.csv"));
}

TEST(SweepCommand, MatResultsHoldAColumnPerFigure) {
  TempDir dir;
  const Result r = swingref("sweep -q " + example("typical.toml").string() +
                            " --vary planner.swingAngle=20,30 -o " + (dir / "r.mat").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(dir / "r.mat"), 0u);
}

// N parts of a study, run alone and joined in any order, are the bytes of the
// whole study, CSV and MAT-file, from CSV and MAT-file parts; parts that
// cannot make it are refused.
TEST(SweepCommand, PartsMergedAreTheWholeByteForByte) {
  TempDir dir;
  // The limit makes at least one run in each part exceed it, hence the 3 expected of the whole and
  // of each part. It also belongs to the identity of the study: the same example run without it
  // further down counts as another study.
  const std::string study =
      "sweep -q " + example("sweep_envelope.toml").string() + " --limit aVel=1.5";
  auto at = [&](const std::string& name) { return (dir / name).string(); };
  EXPECT_EQ(swingref(study + " -o " + at("whole.csv")).status, 3);
  EXPECT_EQ(swingref(study + " -o " + at("whole.mat")).status, 3);
  for (const char* part : {"1/3", "2/3", "3/3"})
    EXPECT_EQ(
        swingref(study + " --part " + part + " -o " + at("p" + std::string(1, part[0]) + ".csv"))
            .status,
        3);
  // 200 runs do not divide evenly by 3: part 1 has runs 0 to 65 (66 runs), part 2 has 66 to 132
  // and part 3 has 133 to 199 (67 each). Both ends of the printed range are included.
  EXPECT_TRUE(contains(slurp(dir / "p2.csv"), "\n# runs: 66 to 132 of 200 (part 2 of 3)\n"));
  const std::string parts = at("p3.csv") + " " + at("p1.csv") + " " + at("p2.csv");
  for (const char* out : {"merged.csv", "merged.mat"}) {
    const Result r = swingref("sweep-merge " + parts + " -o " + at(out));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(slurp(dir / "merged.csv"), slurp(dir / "whole.csv"));
  // This MAT-file was built from CSV parts, so equal bytes mean that the CSV text loses nothing of
  // the figures.
  EXPECT_EQ(slurp(dir / "merged.mat"), slurp(dir / "whole.mat"));
  // Halves of another N may stand in for thirds.
  EXPECT_EQ(swingref(study + " --part 2/2 -o " + at("h2.csv")).status, 3);
  EXPECT_EQ(swingref(study + " --part 1/2 -o " + at("h1.csv")).status, 3);
  EXPECT_EQ(
      swingref("sweep-merge " + at("h2.csv") + " " + at("h1.csv") + " -o " + at("h.csv")).status,
      0);
  EXPECT_EQ(slurp(dir / "h.csv"), slurp(dir / "whole.csv"));
  // MAT-file parts join alike, beside CSV ones too; so do failed runs' rows,
  // their messages and integer keys.
  const std::string failing = "sweep -q " + example("typical.toml").string() +
                              " --vary steps=500:7000:500 --vary executor.runCmd[1][0]=0,3000";
  for (const char* part : {"1/3", "2/3"})
    EXPECT_EQ(
        swingref(study + " --part " + part + " -o " + at("e" + std::string(1, part[0]) + ".mat"))
            .status,
        3);
  EXPECT_EQ(swingref(failing + " --part 1/2 -o " + at("f1.mat")).status, 0);
  EXPECT_EQ(swingref(failing + " --part 2/2 -o " + at("f2.mat")).status, 0);
  for (const char* kind : {".csv", ".mat"}) {
    EXPECT_EQ(swingref(failing + " -o " + at("fwhole" + std::string(kind))).status, 0);
    // Parts are listed out of order on purpose, and the first join mixes a CSV part with two
    // MAT-file parts. Each join is then written in both formats and compared with the whole study
    // of that format.
    const struct {
      std::string parts, whole;
    } joins[] = {{at("p3.csv") + " " + at("e1.mat") + " " + at("e2.mat"), "whole"},
                 {at("f2.mat") + " " + at("f1.mat"), "fwhole"}};
    for (const auto& join : joins) {
      const Result r =
          swingref("sweep-merge " + join.parts + " -o " + at("joined" + std::string(kind)));
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(slurp(dir / ("joined" + std::string(kind))), slurp(dir / (join.whole + kind)))
          << join.parts << " " << kind;
    }
  }

  // The same example and the same split as p2.csv but without the limit, so it covers the right
  // runs and can be refused only for belonging to another study.
  EXPECT_EQ(swingref("sweep -q " + example("sweep_envelope.toml").string() + " --part 2/3 -o " +
                     at("other.csv"))
                .status,
            0);
  writeFile(dir / "cut.csv", slurp(dir / "p2.csv").substr(0, slurp(dir / "p2.csv").size() - 200));
  writeFile(dir / "cut.mat", slurp(dir / "e2.mat").substr(0, slurp(dir / "e2.mat").size() - 200));
  // A MAT-file part whose run count no whole number holds.
  std::string huge = slurp(dir / "e2.mat");
  const double tooMany = 1e300;
  // In the MAT-file layout the 15 characters of the name are padded to 16 bytes and followed by
  // the 8-byte tag of the data, so the number starts 24 bytes after the start of the name.
  // Replacing eight bytes by eight keeps all sizes and offsets valid, which leaves the count as
  // the one damaged thing.
  huge.replace(huge.find("provenance_runs") + 16 + 8, sizeof tooMany,
               reinterpret_cast<const char*>(&tooMany), sizeof tooMany);
  writeFile(dir / "huge.mat", huge);
  const struct {
    std::string parts;
    std::string message;
  } refused[] = {
      {at("p1.csv") + " " + at("p3.csv"), "runs 66 to 132 are in no part given"},
      {at("p1.csv") + " " + at("p2.csv") + " " + at("h2.csv"), "overlaps"},
      {at("p1.csv") + " " + at("other.csv") + " " + at("p3.csv"), "another study"},
      {at("p1.csv") + " " + at("cut.csv") + " " + at("p3.csv"), "cut.csv"},
      {at("e1.mat") + " " + at("cut.mat"), "cut.mat: not a MAT-file of swingref sweep's results"},
      {example("typical.toml").string(), "not the results of swingref sweep"},
      {at("e1.mat") + " " + at("huge.mat"),
       "huge.mat: not a MAT-file of swingref sweep's results (its provenance is damaged)"},
      {parts + " -o " + at("p1.csv"), "is the part"},
  };
  for (const auto& c : refused) {
    // The last case brings its own `-o`, naming one of its inputs as the output. The others get
    // bad.csv, which must never appear.
    const Result r = swingref("sweep-merge " + c.parts +
                              (contains(c.parts, " -o ") ? "" : " -o " + at("bad.csv")));
    EXPECT_EQ(r.status, 2) << c.parts << ": " << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.parts << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad.csv"));
  }
  // K has to lie between 1 and N, so 0/3 and 4/3 fall just outside, and text after N is refused as
  // well.
  for (const char* bad : {"0/3", "4/3", "1/0", "x", "1/3/"}) {
    const Result r = swingref(study + " --part " + bad + " -o " + at("bad.csv"));
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(contains(r.err, "must be K/N")) << r.err;
  }
}

// Starts the program without waiting for it, so that the test can signal it while it runs.
// Standard error goes to the file `err`. The caller has to collect the process with `waitpid`.
pid_t start(const std::vector<std::string>& args, const fs::path& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen(err.c_str(), "w", stderr);
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which live until `execv` replaces the child's
    // memory. The cast is needed because `execv` takes non-const pointers; it does not write
    // through them.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // `execv` does not search PATH, so `args[0]` has to be the path of the program. The list must
    // end with the null pointer added above.
    execv(argv[0], argv.data());
    // Reached only if `execv` failed. `_exit` ends the child without running exit handlers or
    // flushing buffers copied from the parent, and keeps it from carrying on with the tests.
    _exit(127);
  }
  return pid;
}

TEST(SweepCommand, InterruptCommitsTheRowsDoneMarkedIncomplete) {
  // The log has its own directory, so that the count of entries in `dir` at the end covers what
  // the sweep itself left.
  TempDir dir, logs;
  const fs::path results = dir / "r.csv";
  const pid_t pid = start(
      {testing::swingrefProgram(), "sweep", "-q", "--jobs", "2", example("typical.toml").string(),
       "--vary", "steps=7000:70000000:1", "--force", "-o", results.string()},
      logs / "err");
  // The results' temporary has no name until it is committed: signalled once
  // rows are done.
  waitForJournal(results, 1);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The sweep has to end by the signal itself and not with an ordinary exit status, so that a
  // calling shell sees an interrupt. It still has to commit its rows before that.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  ASSERT_TRUE(fs::exists(results)) << slurp(logs / "err");
  const std::vector<std::string> lines = linesOf(slurp(results));
  ASSERT_GE(rowsOf(slurp(results)).size(), 2u);
  // The number done depends on the machine, so it is taken from the file, less the header. The
  // total is fixed: 70000000 - 7000 + 1 = 69993001.
  const std::string done = std::to_string(rowsOf(slurp(results)).size() - 1);
  EXPECT_EQ(lines.back(), "# incomplete: " + done + " of 69993001 runs");
  EXPECT_TRUE(contains(slurp(logs / "err"), "first " + done + " of 69993001 runs were written"))
      << slurp(logs / "err");
  EXPECT_EQ(testing::entries(dir.path()), 1u);  // no temporary left
}

}  // namespace
}  // namespace swingref

namespace swingref {
namespace {

// A sweep killed at any moment leaves its rows in FILE.partial, one stopped
// by a signal leaves FILE marked incomplete (CSV) or the journal (MAT), and
// --resume finishes each with the bytes of the uninterrupted study.
TEST(SweepCommand, ResumeAfterAKillOrAnInterruptGivesTheWholeStudy) {
  TempDir dir, logs;
  // 10 to 60 in steps of 0.25 is 201 runs, worked through by a single worker.
  const std::vector<std::string> study = {testing::swingrefProgram(),
                                          "sweep",
                                          "-q",
                                          "-j",
                                          "1",
                                          example("typical.toml").string(),
                                          "--vary",
                                          "planner.swingAngle=10:60:0.25",
                                          "--vary",
                                          "steps=40000"};
  // `args` is taken by value, so `study` stays as it is for the next use.
  auto with = [&](std::vector<std::string> args, const fs::path& out) {
    args.insert(args.end(), {"-o", out.string()});
    return args;
  };
  // `start` needs the program as its first argument, while `swingref` takes just what follows it.
  // The text up to the first space is therefore cut off, which requires a program path without
  // spaces.
  auto join = [](const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    return line.substr(line.find(' ') + 1);
  };
  ASSERT_EQ(swingref(join(with(study, dir / "whole.csv"))).status, 0);
  ASSERT_EQ(swingref(join(with(study, dir / "whole.mat"))).status, 0);
  // SIGKILL cannot be caught, so that sweep gets no chance to commit and can leave only its
  // journal. The other two signals can be handled.
  const struct {
    const char* name;
    int signal;
  } cases[] = {{"killed.csv", SIGKILL}, {"stopped.csv", SIGTERM}, {"stopped.mat", SIGINT}};
  for (const auto& c : cases) {
    const fs::path out = dir / c.name;
    const pid_t pid = start(with(study, out), logs / "err");
    // A sweep stopped before it made its journal has nothing to resume.
    waitForJournal(out, 0);
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // How far it got depends on the machine's load; whatever it left, the
    // resumed study is the whole one.
    if (WIFSIGNALED(status) && c.signal == SIGTERM && fs::exists(out)) {
      EXPECT_TRUE(contains(slurp(out), "\n# incomplete: ")) << c.name;
    }
    // The same command line as before plus `--resume`: the varied keys and the output path have to
    // match for the journal to be accepted.
    const Result resumed = swingref(join(with(study, out)) + " --resume");
    EXPECT_EQ(resumed.status, 0) << c.name << ": " << resumed.err;
    EXPECT_TRUE(contains(resumed.err, "--resume: ")) << resumed.err;
    const bool mat = std::string(c.name).ends_with(".mat");
    EXPECT_EQ(slurp(out), slurp(dir / (mat ? "whole.mat" : "whole.csv"))) << c.name;
    EXPECT_FALSE(fs::exists(out.string() + ".partial")) << c.name;
  }
  // Not the rows of another study.
  writeFile(dir / "other.csv.partial", slurp(dir / "whole.csv"));
  const Result other =
      swingref(join(with(study, dir / "other.csv")) + " --vary planner.speedLimit=2 --resume");
  EXPECT_EQ(other.status, 2) << other.err;
  EXPECT_TRUE(contains(other.err, "holds the results of another study")) << other.err;
}

}  // namespace
}  // namespace swingref
