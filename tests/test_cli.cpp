// The swingref program, run as a user runs it, with the modules beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/model_interface.h"
#include "tests/cli_fixture.h"
#include "tests/example_files.h"

namespace swingref {
namespace {

using testing::binDir;
using testing::Result;
using testing::shell;
using testing::slurp;
using testing::swingref;
using testing::swingrefProgram;
using testing::TempDir;
using testing::writeFile;

// Compares the whole of standard output with each expected line plus one newline, so key order,
// spacing and the digits of every number are pinned. A change in number formatting breaks this
// test as surely as a change in the planning.
TEST(Cli, PlanJsonMatchesTheWorkedExamples) {
  struct Case {
    const char* args;
    const char* json;
  };
  for (
      const Case& c : {
          // For 30 1 2 100 a ramp lasts 1/2 s, which is 50 samples, and the arc of about 13.09 at
          // speed 1 takes 1309. The swing's second break is twice that, 2618; then come
          // 2618+100=2718, 2718+2618-50=5286 and 5286+50=5336. The accelerations cancel over the
          // cycle: -2 for 50 samples, 2 for 100, -2 for 50. The next case shows counts rounded to
          // nearest, as 2/3 s at 1000 gives 667. The fourth drops the signs and truncates 100.9 to
          // 100, which repeats the first plan, and the fifth truncates -.5 to 0, which zeroes the
          // breaks but keeps the accelerations.
          Case{
              "30 1 2 100",
              R"({"swingBreaks":[0,50,2618,2718,5286,5336],"swingAccels":[-2,0,2,0,-2,0],"strokeBreaks":[0,50,1309,1359]})"},
          Case{
              "45 2 3 1000",
              R"({"swingBreaks":[0,667,19635,20969,39937,40604],"swingAccels":[-3,0,3,0,-3,0],"strokeBreaks":[0,667,9818,10485]})"},
          Case{
              "30 0.1 5.5 100",
              R"({"swingBreaks":[0,2,26180,26184,52362,52364],"swingAccels":[-5.499999999999999,0,5.499999999999999,0,-5.499999999999999,0],"strokeBreaks":[0,2,13090,13092]})"},
          Case{
              "-30 -1 -2 100.9",
              R"({"swingBreaks":[0,50,2618,2718,5286,5336],"swingAccels":[-2,0,2,0,-2,0],"strokeBreaks":[0,50,1309,1359]})"},
          Case{
              "30 1 2 -.5",
              R"({"swingBreaks":[0,0,0,0,0,0],"swingAccels":[-2,0,2,0,-2,0],"strokeBreaks":[0,0,0,0]})"},
      }) {
    const Result r = swingref(std::string("plan --json ") + c.args);
    EXPECT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(r.out, std::string(c.json) + "\n") << c.args;
  }
}

// The figures belong to the first plan of the JSON test: the period is its last swing break, 5336,
// which at 100 samples per second is 53.36 s; cycleMid is half of it and bStartCount a quarter.
// Column spacing is part of each expected string.
TEST(Cli, PlanTableShowsTheDerivedFigures) {
  const Result r = swingref("plan 30 1 2 100");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"arcLength     13.089969389957458", "rampTime      0.5", "A             2",
        "peakSpeed     1", "period        5336 samples, 53.36 s", "cycleMid      2668",
        "bStartCount   1334", "clamped       yes"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // Reaching speed 100 at acceleration 2 would need a distance of 100*100/(2*2)=2500, far beyond
  // the arc of about 13.09, so the limit never takes effect.
  EXPECT_NE(swingref("plan 30 100 2 100").out.find("clamped       no"), std::string::npos);
  // Inputs that cannot move the axes say so and why, with no period in seconds.
  struct Case {
    const char* args;
    const char* note;
  };
  // Each note must close the output, so a line added after it fails the test. The rates 1e300 and
  // 0.5 reach a standstill by different routes: the first fits no 32-bit count, the second
  // truncates to 0, and each has its own wording.
  for (const Case& c :
       {Case{"30 1 2 1e300",
             "period        0 samples\n"
             "cycleMid      0\nbStartCount   0\nclamped       yes\nnote          rest plan: all "
             "sixteen values 0, since sampleRate truncates to no 32-bit number of samples per "
             "second\n"},
        Case{"30 1 2 0.5",
             "note          no motion: sampleRate 0.5 truncates to 0, below 1 sample per second, "
             "at which the executor does not step\n"},
        Case{"0 1 2 100",
             "note          rest plan: all sixteen values 0, since swingAngle 0 "
             "leaves no arc to swing\n"},
        // The planner's own cause: an infinite speed limit never clamps, so
        // it is not why this plan rests.
        Case{"0 inf 2 100",
             "note          rest plan: all sixteen values 0, since swingAngle 0 "
             "leaves no arc to swing\n"}}) {
    const Result shown = swingref(std::string("plan ") + c.args);
    EXPECT_EQ(shown.status, 0) << c.args;
    EXPECT_TRUE(shown.out.ends_with(c.note)) << c.args << "\n" << shown.out;
    // Looks for the unit at a line's end, which is how the period in seconds is printed; dividing
    // by a rate of 0 would give no usable figure.
    EXPECT_FALSE(testing::contains(shown.out, " s\n")) << c.args << "\n" << shown.out;
  }
  // A fractional rate is planned at its truncation, and says so.
  const Result fractional = swingref("plan 30 1 2 99.9");
  EXPECT_TRUE(
      fractional.out.ends_with("note          sampleRate 99.9 is taken as 99, truncated "
                               "toward zero as the blocks take it\n"))
      << fractional.out;
  // Both numbers use the truncated rate: the ramp is 49.5 samples, rounded to 50, twice the arc is
  // 2592, and 2592+100+2592-50+50=5284. Dividing by 99, not 99.9, gives 53.3737... s.
  EXPECT_TRUE(testing::contains(fractional.out, "period        5284 samples, 53.37373737373738 s"))
      << fractional.out;
}

// Covers too few, malformed and too many arguments, an unknown option, a missing module name, an
// unknown command and no command at all. Status 2 is kept for these, apart from the 1 used when a
// module or file fails.
TEST(Cli, BadUsageExitsWithStatusTwo) {
  for (const char* args : {"plan 30 1 2", "plan 30 1 x 100", "plan 30 1 2 100 7", "run --bogus",
                           "info", "frobnicate", ""}) {
    const Result r = swingref(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.err.starts_with("swingref: error: ")) << args << "\n" << r.err;
  }
  // The expected text runs through the newline, so a new command must be added to this list as
  // well as to the loops over all commands further down.
  EXPECT_TRUE(
      swingref("frobnicate")
          .err.starts_with("swingref: error: unknown command \"frobnicate\"; the commands "
                           "are plan, run, check, diff, info, fmu, sweep and sweep-merge\n"));
  EXPECT_TRUE(testing::contains(swingref("run --bogus").err, "Run `swingref run --help`"));
  EXPECT_EQ(swingref("run --help").status, 0);
  EXPECT_EQ(swingref("--version").out, "swingref 0.1.0\n");
}

// Every command maps what stops it the same way: a bad scenario, bad usage or a
// file that is not a trace 2, a module, a block or a file that cannot be read
// or written 1, each with one error line and nothing on standard output.
TEST(Cli, EveryCommandGivesTheSameStatusForTheSameKindOfFailure) {
  TempDir dir;
  // Only the key angle is wrong here; rate and steps are valid, so the unknown key is what stops
  // each command that loads the file.
  writeFile(dir / "bad.toml", "sampleRate = 100\nsteps = 10\n[planner]\nangle = 30\n");
  // The second line has one field under a two-column header, which is why diff is expected to
  // point at bad.csv:2.
  writeFile(dir / "bad.csv", "a,b\n1\n");
  const std::string d = dir.path().string();
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  // The --module-path cases name a directory without modules and still expect a failure, so a
  // given path must not fall back on the modules that a plain run finds. Where a message is only a
  // file name, the wording around it is free to change.
  const Case cases[] = {
      {"plan 30 1 x 100", 2, "rampAccel: not a number: x"},
      {"check " + d + "/bad.toml", 2, "planner.angle: unknown key"},
      {"check " + d + "/missing.toml", 2, "missing.toml"},
      {"run " + d + "/bad.toml -o " + d + "/t.csv", 2, "planner.angle: unknown key"},
      {"sweep " + d + "/bad.toml -o " + d + "/s.csv", 2, "planner.angle: unknown key"},
      {"diff " + d + "/bad.csv " + d + "/bad.csv", 2, "bad.csv:2"},
      {"diff " + d + "/missing.csv " + d + "/bad.csv", 2, "missing.csv"},
      {"check examples/typical.toml --module-path " + d, 1, "no module"},
      {"run examples/typical.toml -o " + d + "/t.csv --module-path " + d, 1, "no module"},
      {"info NOSUCH", 1, "no module NOSUCH.mexa64"},
      {"fmu -o " + d + "/fmus --binaries " + d, 1, "cannot read"},
  };
  for (const Case& c : cases) {
    // The scenarios under examples/ are given as relative paths, so the command first changes to
    // the source directory. The macro must expand to a string literal, since it is joined to its
    // neighbours by literal concatenation.
    const Result r = shell("cd " SWINGREF_SOURCE_DIR " && " + swingrefProgram() + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with("swingref: error: ")) << c.args << "\n" << r.err;
    EXPECT_TRUE(testing::contains(r.err, c.message)) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
  }
  // Two of the cases name t.csv as their output, one stopped by the scenario and one by the
  // missing module. Neither may leave even an empty file, which could pass for a finished trace.
  EXPECT_FALSE(std::filesystem::exists(dir / "t.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "fmus" / "swingref-fmi3.fmu"));
}

// A bad option value is named with the values the option takes, in words.
TEST(Cli, BadOptionValuesNameTheOptionTheValueAndTheRange) {
  const std::string typical = testing::example("typical.toml").string();
  // Each message is matched directly after the "swingref: error: " prefix, so the option must be
  // named first. Nothing here creates the files a and b: a bad tolerance has to be reported before
  // diff complains about its inputs. The value 99999999999999999999 exceeds even an unsigned
  // 64-bit integer, so it must be refused and not wrapped into range.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"diff a b --rtol -1", "--rtol: -1 is not a finite number, 0 or more"},
      {"diff a b --rtol inf", "--rtol: inf is not a finite number, 0 or more"},
      {"diff a b --atol nan", "--atol: nan is not a finite number, 0 or more"},
      {"run --every 0", "--every: 0 is not a whole number of steps from 1 to 9007199254740992"},
      {"run --every 99999999999999999999",
       "--every: 99999999999999999999 is not a whole number of steps from 1 to "
       "9007199254740992"},
      {"run -q -o /dev/null --limit aPos=1e400",
       "--limit aPos=1e400: the bound of aPos, 1e400, is larger than a double can hold"},
      {"run -q -o /dev/null --limit aPos=-1",
       "--limit aPos=-1: the bound of aPos, -1, is not a number 0 or more"},
      {"sweep " + typical + " -j 0", "--jobs: 0 is not a whole number of worker threads from 1"},
      {"sweep " + typical + " -j 99999999999",
       "--jobs: 99999999999 is not a whole number of worker threads from 1"},
      // An empty name would mean standard output, or no traces.
      {"run -o ''", "--output: an empty file name; without -o (or with -o -) the trace"},
      {"sweep " + typical + " -o ''", "--output: an empty file name"},
      {"sweep " + typical + " --traces ''", "--traces: an empty directory name"},
      {"run --module-path ''", "--module-path: an empty directory name"},
      {"fmu -o ''", "--output: an empty directory name"},
  };
  for (const auto& c : cases) {
    const Result refused = swingref(c.args);
    EXPECT_EQ(refused.status, 2) << c.args;
    EXPECT_TRUE(refused.err.starts_with("swingref: error: " + c.message)) << c.args << "\n"
                                                                          << refused.err;
    // Keeps the first line, prefix included, under 160 characters. Output without any newline
    // fails too, because find then returns npos, the largest size_t.
    EXPECT_LT(refused.err.find('\n'), 160u) << c.args << "\n" << refused.err;
  }
}

// Each command's help ends with its own examples and exit statuses.
TEST(Cli, EveryCommandsHelpGivesItsOwnExitStatus) {
  for (const char* command :
       {"plan", "run", "check", "diff", "info", "fmu", "sweep", "sweep-merge"}) {
    const std::string help = swingref(std::string(command) + " --help").out;
    EXPECT_TRUE(testing::contains(help, "Exit status: 0")) << command << "\n" << help;
    // This sentence sends the reader to a command's own help, so it would be pointless in that
    // help itself.
    EXPECT_FALSE(testing::contains(help, "Run `swingref COMMAND --help`")) << command << "\n"
                                                                           << help;
  }
  EXPECT_TRUE(
      testing::contains(swingref("diff --help").out, "standard output that cannot be written"));
}

// The help reads as a user writes the command: no CLI11 placeholders.
TEST(Cli, HelpShowsArgumentsAsTheyAreTyped) {
  const std::string plan = swingref("plan --help").out;
  EXPECT_TRUE(testing::contains(plan, "Usage: swingref plan [OPTIONS] ANGLE SPEED ACCEL RATE\n"))
      << plan;
  const std::string run = swingref("run --help").out;
  // The two spaces after NAME,... show that nothing else, such as a repeat count, stands between
  // the argument's name and its description.
  EXPECT_TRUE(testing::contains(run, "--columns NAME,...  ")) << run;
  EXPECT_TRUE(testing::contains(run, "--module-path DIR  ")) << run;
  for (const std::string& help : {plan, run, swingref("info --help").out})
    for (const char* placeholder : {"TEXT", "(4x)", " x 4", "DIR ...", "NAME,... ..."})
      EXPECT_FALSE(testing::contains(help, placeholder)) << placeholder << "\n" << help;
  // On Linux each write to /dev/full fails for want of space. Help and version text that never
  // reached its destination must therefore end in status 1, not 0. Systems without the device skip
  // these checks.
  if (std::filesystem::exists("/dev/full")) {
    for (const char* args : {"--help", "run --help", "--version"}) {
      const Result full = swingref(std::string(args) + " > /dev/full");
      EXPECT_EQ(full.status, 1) << args;
      EXPECT_TRUE(testing::contains(full.err, "No space left on device")) << full.err;
    }
  }
}

TEST(Cli, DefaultRunIsTheTypicalRun) {
  // No scenario is named, so the built-in default is what runs; --plan adds the sixteen plan
  // values after the six outputs.
  const Result r = swingref("run --plan");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream rows(r.out);
  std::string header, first, second;
  std::getline(rows, header);
  std::getline(rows, first);
  std::getline(rows, second);
  EXPECT_EQ(header,
            "step,t,aAcc,aVel,aPos,bAcc,bVel,bPos,swingBreaks0,swingBreaks1,swingBreaks2,"
            "swingBreaks3,swingBreaks4,swingBreaks5,swingAccels0,swingAccels1,swingAccels2,"
            "swingAccels3,swingAccels4,swingAccels5,strokeBreaks0,strokeBreaks1,strokeBreaks2,"
            "strokeBreaks3");
  // The plan arrives in the step it is made; t counts in the model's step.
  EXPECT_EQ(first.substr(0, 4), "0,0,");
  // The very first row already carries the full plan: six swing breaks, six accelerations and four
  // stroke breaks, equal to those of plan 30 1 2 100. A delay of one step between planner and
  // executor would show up here.
  EXPECT_TRUE(first.ends_with(",0,50,2618,2718,5286,5336,-2,0,2,0,-2,0,0,50,1309,1359")) << first;
  EXPECT_EQ(second.substr(0, 7), "1,0.01,");
  // One header line and 9000 rows, each ended by a newline.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 9001);
}

TEST(Cli, StateColumnsFollowTheOutputs) {
  TempDir dir;
  { std::ofstream(dir / "s.toml") << "sampleRate = 100\nsteps = 2\n"; }
  const Result r = swingref("run --state " + (dir / "s.toml").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string header = r.out.substr(0, r.out.find('\n'));
  EXPECT_NE(header.find(",bPos,iw0,iw1,"), std::string::npos);
  EXPECT_TRUE(header.ends_with(",rw19,rw20")) << header;
  // The header has 8 columns for step, t and the six outputs, then 22 named iw0 to iw21 and 21
  // named rw0 to rw20. That makes 51 names and so 50 commas. A change in the length of either work
  // vector must be matched here.
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 8 + 22 + 21 - 1);
}

TEST(Cli, ScenarioErrorExitsTwoAndWritesNoFile) {
  TempDir dir;
  { std::ofstream(dir / "bad.toml") << "sampleRate = 100\nsteps = 10\n[planner]\nangle = 30\n"; }
  const auto out = dir / "trace.csv";
  const Result r = swingref("run " + (dir / "bad.toml").string() + " -o " + out.string());
  EXPECT_EQ(r.status, 2);
  // The position is line and column: angle starts the fourth line of the file, hence 4:1.
  EXPECT_NE(r.err.find("bad.toml:4:1: planner.angle: unknown key"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(r.out.empty());
}

TEST(Cli, RenamedModuleStopsTheRunWithTheMismatchMessage) {
  TempDir dir;
  // The module's content stays RUDA and only its file name changes, so the lookup succeeds and the
  // failure comes from the name check. KELM is copied under its own name, so it cannot be the
  // cause.
  std::filesystem::copy_file(binDir() / "RUDA.mexa64", dir / "OTHER.mexa64");
  std::filesystem::copy_file(binDir() / "KELM.mexa64", dir / "KELM.mexa64");
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(dir / "other.toml") << "sampleRate = 100\nsteps = 10\n[executor]\n"
                                         "sfunction = \"OTHER\"\n";
  }
  const auto out = dir / "trace.csv";
  const Result r =
      swingref("run " + (dir / "other.toml").string() + " -o " + out.string() + " --module-path " +
               dir.path().string() + " --module-path " + binDir().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                       "RUDA\", whereas name of the S-function MEX file is \"OTHER\". The source "
                       "needs to be updated"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // The three entries are the two modules and other.toml. Counting them also catches a temporary
  // or partly written file under another name, which the check for trace.csv would miss.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(Cli, InfoShowsTheRegistration) {
  const Result r = swingref("info KELM");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"input ports         4", "output ports        3", "  output 2          width 4",
        "RWork length        3", "IWork length        0", "sample times        -1",
        "  slot 0            period -1, offset 0", "options             0x80002"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  const Result missing = swingref("info NOSUCH");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no module NOSUCH.mexa64"), std::string::npos) << missing.err;
  // Another block's module under this name: the mismatch, and no table.
  TempDir dir;
  std::filesystem::copy_file(binDir() / "RUDA.mexa64", dir / "KELM.mexa64");
  const Result other = swingref("info --module-path " + dir.path().string() + " KELM");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("S-function name mismatch"), std::string::npos) << other.err;
  // The table must not be started before the module's name has been checked, or part of another
  // block's registration would already be on standard output.
  EXPECT_EQ(other.out, "");
}

// What the completion offers after `swingref CMD --` is what CMD's help lists.
TEST(Cli, BashCompletionOffersEveryCommandAndOption) {
  // GTEST_SKIP returns from the test, so none of the checks below run without bash.
  if (shell("command -v bash").status != 0) GTEST_SKIP() << "no bash";
  TempDir dir;
  // The words of the command line as arguments, the last the one completed.
  testing::writeFile(dir / "complete.sh",
                     "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
                     "_swingref; printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n");
  // The words pass through a shell, so a quoted empty string arrives as an empty argument and asks
  // for every candidate at that place.
  const auto complete = [&](const std::string& words) {
    return shell("bash " + (dir / "complete.sh").string() + " " + SWINGREF_COMPLETION + " " + words)
        .out;
  };
  EXPECT_EQ(complete("swingref ''"), "check\ndiff\nfmu\ninfo\nplan\nrun\nsweep\nsweep-merge\n");
  EXPECT_EQ(complete("swingref f"), "fmu\n");
  EXPECT_EQ(complete("swingref run --format ''"), "csv\nmat\n");
  // Bash replaces the whole word being completed, so the candidate has to repeat the names already
  // typed before the last comma.
  EXPECT_EQ(complete("swingref run --columns t,aP"), "t,aPos\n");
  // The names it offers are the interface's: every output for --limit, every
  // trace column for --columns.
  std::vector<std::string> outputs,
      columns = {std::string(sim::kStepColumn), std::string(sim::kTimeColumn)};
  for (const sim::ModelOutput& output : sim::kOutputs) outputs.emplace_back(output.name);
  columns.insert(columns.end(), outputs.begin(), outputs.end());
  for (size_t i = 0; i < sim::kPlanLength; ++i) columns.push_back(sim::planColumnName(i));
  for (int i = 0; i < kExecutorIWorkLength; ++i)
    columns.push_back(sim::workColumnName(sim::kIWorkColumnPrefix, static_cast<size_t>(i)));
  for (int i = 0; i < kExecutorRWorkLength; ++i)
    columns.push_back(sim::workColumnName(sim::kRWorkColumnPrefix, static_cast<size_t>(i)));
  // Takes the names by value, so sorting leaves the caller's list in its own order. The suffix "="
  // is for --limit, where a bound follows the name.
  auto sortedLines = [](std::vector<std::string> names, const std::string& suffix) {
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + suffix + "\n";
    return text;
  };
  EXPECT_EQ(complete("swingref run --limit ''"), sortedLines(outputs, "="));
  EXPECT_EQ(complete("swingref sweep --limit ''"), sortedLines(outputs, "="));
  EXPECT_EQ(complete("swingref run --columns ''"), sortedLines(columns, ""));
  // bash splits --summary=FILE into three words. Only the files each option
  // writes are offered, never a scenario or a trace to overwrite.
  for (const char* file : {"s.toml", "t.csv", "old.json", "old.txt"})
    testing::writeFile(dir / file, "");
  // A directory is offered with a trailing slash next to the matching files, so that the user can
  // go on into it.
  std::filesystem::create_directory(dir / "sub");
  // Opens a single quote that each call below closes after the slash, which keeps the path one
  // shell word.
  const std::string at = "'" + dir.path().string() + "/";
  EXPECT_EQ(complete("swingref run --summary = " + at + "'"),
            dir.path().string() + "/old.json\n" + dir.path().string() + "/sub/\n");
  EXPECT_EQ(complete("swingref run --events = " + at + "'"),
            dir.path().string() + "/old.txt\n" + dir.path().string() + "/sub/\n");
  for (const char* command :
       {"plan", "run", "check", "diff", "info", "fmu", "sweep", "sweep-merge"}) {
    std::istringstream help(swingref(std::string(command) + " --help").out);
    std::string line, expected;
    std::vector<std::string> options;
    while (std::getline(help, line)) {
      const size_t dashes = line.find("--");
      // An option's entry starts with two spaces and a dash. Without this test, a description that
      // merely mentions another option would add it to the list.
      if (!line.starts_with("  -") || dashes == std::string::npos) continue;
      // Cuts the long name out of the entry, from its dashes up to the first space or bracket: "
      // --columns NAME,..." gives --columns. If neither follows, the count is still larger than
      // what is left, and substr stops at the end of the line.
      options.push_back(line.substr(dashes, line.find_first_of(" [", dashes) - dashes));
    }
    std::sort(options.begin(), options.end());
    for (const std::string& option : options) expected += option + "\n";
    // Equality works both ways: an option missing from the completion script fails, and so does
    // one the script offers but the help does not list.
    EXPECT_EQ(complete(std::string("swingref ") + command + " --"), expected) << command;
  }
}

TEST(Modules, ExportOnlyMexFunction) {
  for (const char* name : {"KELM", "RUDA"}) {
    // nm -D lists the dynamic symbols, and --defined-only drops those the module merely imports
    // from elsewhere.
    const Result r =
        shell("nm -D --defined-only " + (binDir() / (std::string(name) + ".mexa64")).string());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, symbols;
    while (std::getline(lines, line))
      if (!line.empty()) symbols += line.substr(line.rfind(' ') + 1) + " ";
    // The symbol is the last field of each nm line, and the names are joined with a space after
    // each. One more exported function, say helper, would add "helper " to the string and fail the
    // test.
    EXPECT_EQ(symbols, "mexFunction ") << name;
  }
}

}  // namespace
}  // namespace swingref
