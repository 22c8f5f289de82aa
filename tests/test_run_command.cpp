// swingref run as a user meets it: the default model, refused scenarios,
// output choices, write errors, standard streams, the event option, help,
// and interrupts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/scenario.h"
#include "tests/cli_fixture.h"
#include "tests/example_files.h"

namespace swingref {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::example;
using testing::Result;
using testing::slurp;
using testing::swingref;
using testing::TempDir;
using testing::writeFile;

using testing::contains;

size_t lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(RunCommand, DefaultModelIsTheDefaultExample) {
  EXPECT_EQ(sim::defaultScenarioToml(), slurp(example("default.toml")));
  const Result builtIn = swingref("run --state");
  ASSERT_EQ(builtIn.status, 0) << builtIn.err;
  EXPECT_EQ(builtIn.out, swingref("run --state " + example("default.toml").string()).out);
  EXPECT_EQ(lines(builtIn.out), 9001u);
}

// Every broken scenario is refused with its place and key, status 2, and
// leaves neither a trace nor a timeline nor a temporary behind, whatever the format.
TEST(RunCommand, BrokenScenariosAreRefusedWithTheirLineAndKey) {
  struct Case {
    const char* toml;
    const char* message;
  };
  const Case cases[] = {
      {"steps = 10\n", "s.toml:1:1: sampleRate: required key is missing"},
      {"sampleRate = 0\nsteps = 10\n",
       "s.toml:1:14: sampleRate: must be a whole number of samples per second from 1 to "
       "2147483647"},
      {"sampleRate = 100\nsteps = -1\n",
       "s.toml:2:9: steps: must be an integer from 0 to 2^53 (9007199254740992)"},
      {"sampleRate = 100\nsteps = 10\nstep = 2\n", "s.toml:3:1: step: unknown key"},
      {"sampleRate = 100\nsteps = 10\n[planner]\nswingAngle = 'thirty'\n",
       "s.toml:4:14: planner.swingAngle: must be a number or an array of [step, value] pairs"},
      {"sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [5, 0], [5, 1]]\n",
       "s.toml:4:27: executor.runCmd[2]: steps must increase strictly"},
      {"sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [2.5, 0]]\n",
       "s.toml:4:20: executor.runCmd[1][0]: step must be an integer"},
      {"sampleRate = 100\nsteps = 10\n[executor]\nsfunction = '../RUDA'\n",
       "s.toml:4:13: executor.sfunction: must be a letter followed by letters, digits or "
       "underscores"},
      {"sampleRate = 100\nsteps = 10\n[executor.plan]\nswingBreaks = [0, 1]\n",
       "s.toml:4:15: executor.plan.swingBreaks: must be an array of 6 numbers"},
      {"sampleRate = 100\nsteps = 10\n[planner]\nspeedLimit = 1\n[executor]\nrunCmd = 1\n"
       "[planner]\n",
       "s.toml:7:1: "},  // a table defined twice: the TOML parser's own message
  };
  for (const Case& c : cases) {
    for (const char* output : {"trace.csv", "trace.mat"}) {
      TempDir dir;
      writeFile(dir / "s.toml", c.toml);
      const Result r = swingref("run " + (dir / "s.toml").string() + " -o " +
                                (dir / output).string() + " --events=" + (dir / "ev").string());
      EXPECT_EQ(r.status, 2) << c.toml;
      EXPECT_TRUE(contains(r.err, "swingref: error: " + (dir / c.message).string()))
          << c.toml << r.err;
      EXPECT_EQ(entries(dir.path()), 1u) << c.toml << output;
    }
  }
  const Result missing = swingref("run /no/such/scenario.toml");
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(contains(missing.err, "/no/such/scenario.toml: No such file or directory"))
      << missing.err;
}

// A directory, standard input, and warnings that name the key and step but
// leave the run to go on.
TEST(RunCommand, ScenarioFromADirectoryStandardInputOrWithWarnings) {
  const Result directory = swingref("run " + example("").string());
  EXPECT_EQ(directory.status, 2);
  EXPECT_TRUE(contains(directory.err, "it is a directory, not a scenario file")) << directory.err;

  const Result piped = testing::shell("printf 'sampleRate = 100\\nsteps = 2\\n' | " +
                                      testing::swingrefProgram() + " run - --columns step");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "step\n0\n1\n");
  const Result badPipe =
      testing::shell("printf 'steps = 2\\n' | " + testing::swingrefProgram() + " run -");
  EXPECT_EQ(badPipe.status, 2);
  EXPECT_TRUE(contains(badPipe.err, "<standard input>:1:1: sampleRate: required key is missing"))
      << badPipe.err;

  TempDir dir;
  writeFile(dir / "s.toml",
            "sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [500, 0]]\n");
  const Result warned = swingref("run " + (dir / "s.toml").string() + " -o /dev/null");
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_TRUE(contains(warned.err, "swingref: warning: " + (dir / "s.toml").string() +
                                       ":4:19: executor.runCmd[1]: step 500 is never reached"))
      << warned.err;
}

// A run that cannot fit its file system is refused before its first step,
// a file and a redirected standard output alike, and leaves no temporary.
TEST(RunCommand, TraceLargerThanTheFreeSpaceIsRefused) {
  TempDir dir;
  writeFile(dir / "s.toml", "sampleRate = 100\nsteps = 9007199254740992\n");
  for (const std::string& output :
       {"-o " + (dir / "t.csv").string(), "> " + (dir / "out.csv").string()}) {
    const Result r = swingref("run -q " + (dir / "s.toml").string() + " " + output);
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_TRUE(contains(r.err,
                         "the trace needs at least 278 PB (estimated) and its file "
                         "system has "))
        << r.err;
    EXPECT_TRUE(contains(r.err, "--force")) << r.err;
  }
  EXPECT_EQ(entries(dir.path()), 2u);  // the scenario and the shell's empty out.csv
  const Result small =
      swingref("run --force --columns step " + example("typical.toml").string() + " --every 7000");
  EXPECT_EQ(small.out, "step\n0\n6999\n");
}

// The printed default runs as the default model, and check reads a scenario
// and loads its blocks with the statuses of run, writing nothing.
// check shows what a run will do before it is run: its length, the plan at
// step 0 with its figures, each input's change points, limits and warnings;
// with a [sweep] table, the study's size and first runs.
TEST(RunCommand, CheckPreviewsTheRun) {
  const Result changes = swingref("check " + example("plan_change_during_run.toml").string());
  EXPECT_EQ(changes.status, 0) << changes.err;
  for (const char* line :
       {"\nlength: 17500 steps, 0 to 17499, of 1/100 s: 2 min 55 s\n",
        "\nthe plan at step 0 (the planner remakes it when an input changes):\n  swingAngle    "
        "30\n",
        "\n  period        5336 samples, 53.36 s\n", "\n  clamped       yes\n",
        "\n  planner.swingAngle      30 from step 0; 45 from step 2000 (20 s)\n",
        "\n  executor.runCmd         1 from step 0; 0 from step 3000 (30 s); 1 from step 7000 "
        "(70 s); 0 from step 10000 (100 s)\n",
        "\n  executor.targetAngle    0\n", "\nlimits: none\nwarnings: none\n"})
    EXPECT_TRUE(contains(changes.out, line)) << line << "\n" << changes.out;

  TempDir dir;
  writeFile(dir / "s.toml",
            "sampleRate = 100\nsteps = 10\n[executor]\nrunCmd = [[0, 1], [20, 0]]\n"
            "[limits]\naVel = 1.5\n[sweep]\nvary = ['planner.swingAngle=10:90:10', "
            "'executor.runCmd[1][0]=2,4']\n");
  const Result study = swingref("check " + (dir / "s.toml").string());
  EXPECT_EQ(study.status, 0) << study.err;
  for (const char* line :
       {"\n  executor.runCmd         1 from step 0; 0 from step 20 (0.2 s), never reached\n",
        "\nlimits: aVel 1.5\nwarnings: 1, on standard error\n",
        "\nstudy: 18 runs, every combination of 2 varied keys:\n"
        "  planner.swingAngle=10:90:10  (9 values, [sweep])\n",
        "\nits first runs:\n  run 0: planner.swingAngle=10, executor.runCmd[1][0]=2\n"
        "  run 1: planner.swingAngle=10, executor.runCmd[1][0]=4\n"
        "  run 2: planner.swingAngle=20, executor.runCmd[1][0]=2\n"})
    EXPECT_TRUE(contains(study.out, line)) << line << "\n" << study.out;
  EXPECT_TRUE(contains(study.err, "s.toml:4:19: executor.runCmd[1]: step 20 is never reached"))
      << study.err;
}

TEST(RunCommand, PrintDefaultAndCheck) {
  const Result printed = swingref("run --print-default");
  EXPECT_EQ(printed.status, 0);
  EXPECT_TRUE(printed.out.starts_with("# The default scenario of swingref run"));
  EXPECT_TRUE(printed.out.ends_with(std::string(sim::defaultScenarioToml())));
  EXPECT_EQ(testing::shell(testing::swingrefProgram() + " run --print-default | " +
                           testing::swingrefProgram() + " run - --every 1000")
                .out,
            swingref("run --every 1000").out);

  // -o takes the text as a file, complete or not at all; a scenario or a run's
  // option would be ignored, so it is refused.
  TempDir out;
  const Result toFile = swingref("run --print-default -o " + (out / "pd.toml").string());
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(slurp(out / "pd.toml"), printed.out);
  for (const auto& [args, given] :
       {std::pair{"run " + example("typical.toml").string() + " --print-default", "SCENARIO"},
        std::pair{std::string("run --print-default --plan"), "--plan"}}) {
    const Result refused = swingref(args);
    EXPECT_EQ(refused.status, 2) << args;
    EXPECT_TRUE(contains(refused.err,
                         "--print-default: writes the default scenario and runs nothing: it "
                         "takes -o FILE, not " +
                             std::string(given)))
        << refused.err;
  }

  EXPECT_TRUE(swingref("check " + example("typical.toml").string())
                  .out.starts_with(example("typical.toml").string() +
                                   ": ok: 7000 steps at 100 samples/s (70 s); planner KELM, "
                                   "executor RUDA\n"));
  TempDir dir;
  writeFile(dir / "bad.toml", "sampleRate = 100.5\nsteps = 10\n");
  writeFile(dir / "other.toml", "sampleRate = 100\nsteps = 10\n[executor]\nsfunction = 'NOPE'\n");
  const Result bad = swingref("check " + (dir / "bad.toml").string());
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(contains(bad.err, "bad.toml:1:14: sampleRate: must be a whole number")) << bad.err;
  const Result missing = swingref("check " + (dir / "other.toml").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.err, "NOPE")) << missing.err;
  EXPECT_EQ(entries(dir.path()), 2u);
}

// diff: any mix of CSV and MAT, bit for bit or within a tolerance, the
// earliest difference named by step and column, and a count per column.
TEST(Diff, ComparesTracesOfEitherFormat) {
  TempDir dir;
  const std::string typical = example("typical.toml").string();
  ASSERT_EQ(swingref("run " + typical + " -o " + (dir / "a.csv").string()).status, 0);
  ASSERT_EQ(swingref("run " + typical + " -o " + (dir / "a.mat").string()).status, 0);
  const auto diff = [&](const std::string& args) { return swingref("diff " + args); };
  const std::string a = (dir / "a.csv").string();
  const Result same = diff(a + " " + (dir / "a.mat").string());
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "same: 7000 rows, 8 columns, bit for bit\n");

  writeFile(dir / "x.csv", "step,t,v\n0,0,1\n1,0.01,-0\n2,0.02,nan\n3,0.03,2\n");
  writeFile(dir / "y.csv", "step,v,t\n0,1,0\n1,0,0.01\n2,nan,0.02\n3,2.000000001,0.04\n");
  const std::string xy = (dir / "x.csv").string() + " " + (dir / "y.csv").string();
  const Result different = diff(xy);
  EXPECT_EQ(different.status, 1);
  EXPECT_EQ(different.out,
            "3 common columns over 4 common steps: different\n"
            "first difference: step 1, column v: -0 in " +
                (dir / "x.csv").string() + ", 0 in " + (dir / "y.csv").string() +
                "\ndiffering rows per column:\n  t: 1 rows\n  v: 2 rows\n");
  const Result close = diff(xy + " --atol 0.011 --rtol 1e-6");
  EXPECT_EQ(close.status, 0) << close.out;
  EXPECT_EQ(diff(xy + " --rtol 1e-6").status, 1);  // t: 0.03 against 0.04

  writeFile(dir / "ragged.csv", "step,t\n0\n");
  writeFile(dir / "twice.csv", "step,t,t\n0,0,0\n");
  for (const std::string& bad :
       {a + " " + (dir / "none.csv").string(), a + " " + (dir / "ragged.csv").string(), a,
        a + " " + a + " --rtol -1", a + " " + a + " --rtol nan", a + " " + a + " --atol nan",
        a + " " + a + " --atol inf", a + " " + (dir / "twice.csv").string() + " ",
        a + " /dev/zero"}) {
    const Result r = diff(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(r.err.starts_with("swingref: error: ")) << r.err;
  }
  EXPECT_TRUE(contains(diff(a + " /dev/zero").err, "/dev/zero:1: not a trace")) << a;
}

// What diff says of two traces that share only some columns or steps: first
// whether the common columns agree over the common steps, then what differs.
// Rows pair by step when both traces have one, else by position.
TEST(Diff, SaysWhetherTheCommonPartAgreesThenWhatDiffers) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string a, b;  // CSV texts
    std::string out;   // with A and B for the files' names
  };
  const Case cases[] = {
      {"fewer columns", "step,t,v\n0,0,1\n1,0.01,2\n", "t,v\n0,1\n0.01,2\n",
       "2 common columns over 2 common rows: the same, bit for bit\n"
       "columns only in A: step\n"},
      {"every other step", "step,t\n0,0\n1,0.01\n2,0.02\n3,0.03\n", "step,t\n0,0\n2,0.02\n",
       "2 common columns over 2 common steps: the same, bit for bit\n"
       "steps: 4 in A, 2 in B, 2 in both\n"},
      {"a longer run", "step,t\n0,0\n1,0.01\n", "step,t\n0,0\n",
       "2 common columns over 1 common step: the same, bit for bit\n"
       "steps: 2 in A, 1 in B, 1 in both\n"},
      {"a difference at a shared step", "step,t\n0,0\n1,0.01\n2,0.02\n", "step,t\n0,0\n2,0.5\n",
       "2 common columns over 2 common steps: different\n"
       "first difference: step 2, column t: 0.02 in A, 0.5 in B\n"
       "differing rows per column:\n  t: 1 rows\n"
       "steps: 3 in A, 2 in B, 2 in both\n"},
      {"rows by position", "t\n0\n0.01\n", "t\n0\n0.02\n0.03\n",
       "1 common column over 2 common rows: different\n"
       "first difference: row 2, column t: 0.01 in A, 0.02 in B\n"
       "differing rows per column:\n  t: 1 rows\n"
       "rows: 2 in A, 3 in B\n"},
      {"no common steps", "step,t\n0,0\n", "step,t\n1,0.01\n",
       "no common steps\nsteps: 1 in A, 1 in B, 0 in both\n"},
      {"no common columns", "u\n1\n", "v\n1\n",
       "no common columns\ncolumns only in A: u\ncolumns only in B: v\n"},
  };
  const std::string a = (dir / "a.csv").string(), b = (dir / "b.csv").string();
  for (const Case& c : cases) {
    writeFile(a, c.a);
    writeFile(b, c.b);
    const Result r = swingref("diff " + a + " " + b);
    std::string expected = c.out;
    for (size_t at; (at = expected.find(" A")) != std::string::npos;)
      expected.replace(at, 2, " " + a);
    for (size_t at; (at = expected.find(" B")) != std::string::npos;)
      expected.replace(at, 2, " " + b);
    EXPECT_EQ(r.status, 1) << c.what << r.err;
    EXPECT_EQ(r.out, expected) << c.what;
  }
}

TEST(RunCommand, WriteErrorsFailLoudly) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* args :
       {"-o /dev/full", "--format mat -o /dev/full", "> /dev/full",
        "-o /dev/null --events=/dev/full", "-o /dev/null --events 2>/dev/full"}) {
    const Result r = swingref(std::string("run ") + args);
    EXPECT_EQ(r.status, 1) << args;
    if (!contains(args, "2>")) {
      EXPECT_TRUE(contains(r.err, "No space left on device")) << args << r.err;
    }
  }
}

// A message quotes a short prefix of a bad value and escapes what a
// terminal would act on: it stays one line whatever it was given.
TEST(RunCommand, MessagesQuoteAShortPrefixWithControlsEscaped) {
  TempDir dir;
  const std::string odd = "a\nb\x1b[2J\x1b]0;title\x07" + std::string(3000, 'x');
  writeFile(dir / "odd", odd);
  writeFile(dir / "huge.toml",
            "sampleRate = 100\nsteps = 10\n[limits]\n\"" + std::string(10 << 20, 'k') + "\" = 1\n");
  const std::string value = "\"$(cat " + (dir / "odd").string() + ")\"";
  const std::string typical = example("typical.toml").string() + " -q ";
  for (const std::string& args :
       {"run --every " + value, "run " + typical + "--limit aVel=" + value,
        "run " + typical + "--columns " + value, "run " + value,
        "run " + typical + "-o /nonexistent/" + value, "run " + (dir / "huge.toml").string()}) {
    const Result r = swingref(args);
    EXPECT_NE(r.status, 0) << args.substr(0, 60);
    EXPECT_LT(r.err.size(), 1500u) << args.substr(0, 60) << ": " << r.err.substr(0, 200);
    // The message's line (and for bad usage the hint to --help) only.
    EXPECT_TRUE(r.err.starts_with("swingref: error: ")) << r.err.substr(0, 200);
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err.substr(0, 200);
    EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end(), [](char c) {
      return c != '\n' && static_cast<unsigned char>(c) < 0x20;
    })) << r.err.substr(0, 200);
    EXPECT_TRUE(contains(r.err, "a\\nb\\x1b[2J") || contains(r.err, "kkkk"))
        << r.err.substr(0, 200);
  }
}

// A run's files are all made complete before any gets its name: when one
// output fails, every file the run would replace stays as it was.
TEST(RunCommand, AFailedOutputLeavesEveryOldFileAsItWas) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* args :
       {"-o t.csv --events=e.txt --summary=/dev/full", "-o t.mat --summary=/dev/full",
        "-o t.csv --events=/dev/full --summary=s.toml",
        "-o /dev/full --events=e.txt --summary=s.toml",
        "--format mat -o /dev/full --events=e.txt --summary=s.toml"}) {
    TempDir dir;
    for (const char* file : {"t.csv", "t.mat", "e.txt", "s.toml"}) writeFile(dir / file, "old\n");
    const Result r =
        testing::shell("cd " + dir.path().string() + " && " + testing::swingrefProgram() + " run " +
                       example("typical.toml").string() + " -q " + args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_TRUE(contains(r.err, "No space left on device")) << args << ": " << r.err;
    for (const char* file : {"t.csv", "t.mat", "e.txt", "s.toml"})
      EXPECT_EQ(slurp(dir / file), "old\n") << args << ": " << file;
    EXPECT_EQ(entries(dir.path()), 4u) << args;
  }
}

// Row n of a CSV trace, fields split.
std::vector<std::string> row(const std::string& csv, size_t n) {
  std::istringstream text(csv);
  std::string line;
  for (size_t i = 0; i <= n; ++i) std::getline(text, line);
  std::vector<std::string> fields;
  std::istringstream cells(line);
  for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
  return fields;
}

TEST(RunCommand, ColumnsAndEvery) {
  const std::string typical = example("typical.toml").string();
  const Result all = swingref("run --state " + typical);
  ASSERT_EQ(all.status, 0) << all.err;
  // --columns picks any column, --state's included, in the order given, and
  // takes one value: the scenario after it stays the scenario.
  const Result picked = swingref("run --columns bPos,step,iw3 --every 3000 " + typical);
  ASSERT_EQ(picked.status, 0) << picked.err;
  std::string expected = "bPos,step,iw3\n";
  // The last step's row is always kept, whatever N.
  for (size_t step : {0, 3000, 6000, 6999}) {
    const std::vector<std::string> full = row(all.out, step + 1);  // bPos 7, iw3 8 + 3
    expected += full[7] + "," + full[0] + "," + full[11] + "\n";
  }
  EXPECT_EQ(picked.out, expected);
  EXPECT_EQ(row(all.out, 0)[11], "iw3");
  const Result last = swingref("run --columns step --every 6999 " + typical);
  EXPECT_EQ(last.out, "step\n0\n6999\n");
  EXPECT_EQ(swingref("run --columns step --every 7000 " + typical).out, "step\n0\n6999\n");
  EXPECT_EQ(swingref("run --columns step --every 100000 " + typical).out, "step\n0\n6999\n");
  EXPECT_EQ(swingref("run --columns step --every 2333 " + typical).out,
            "step\n0\n2333\n4666\n6999\n");
  for (const char* bad : {"--columns step,nope", "--columns t,t", "--every 0", "--every -1",
                          "--every 1.5", "--format xls"}) {
    const Result r = swingref(std::string("run ") + bad + " -o /dev/null");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_FALSE(r.err.empty()) << bad;
  }
  EXPECT_TRUE(contains(swingref("run --columns nope").err,
                       "the columns are step,t,aAcc,aVel,aPos,bAcc,bVel,bPos,swingBreaks0.."
                       "swingBreaks5,swingAccels0..swingAccels5,strokeBreaks0..strokeBreaks3,"
                       "iw0..iw21,rw0..rw20"));
}

// Standard output under any of its names is the descriptor the shell set up:
// appending to a file goes on appending, and the file is never replaced.
TEST(RunCommand, StandardOutputNamesAreWrittenInPlace) {
  TempDir dir;
  const std::string scenario = example("typical.toml").string() + " --columns step --every 1000";
  const std::string expected = swingref("run " + scenario).out;
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    const auto file = dir / "trace.csv";
    writeFile(file, "kept\n");
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const Result r = testing::shell(testing::swingrefProgram() + " run " + scenario + " -o " +
                                    name + " >> " + file.string());
    EXPECT_EQ(r.status, 0) << name << r.err;
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << name;
    EXPECT_EQ(slurp(file), "kept\n" + expected) << name;
    EXPECT_EQ(entries(dir.path()), 1u) << name;
  }
}

// No output may replace the scenario it was made from, nor another output of
// the same command: the same file by device and inode (through a symbolic
// or a hard link too), or by its path where it is not there yet.
TEST(RunCommand, OutputsThatWouldReplaceTheScenarioOrEachOtherAreRefused) {
  const struct {
    std::string args;  // in the directory, whose my.toml is the scenario
    const char* message;
  } cases[] = {
      {"run my.toml -o my.toml", "-o my.toml is the scenario file"},
      {"run my.toml -o /dev/null --events=my.toml", "--events my.toml is the scenario file"},
      {"run my.toml -o /dev/null --summary=my.toml", "is the scenario file"},
      {"run my.toml --format mat -o link.toml", "is the scenario file"},
      {"run my.toml -o hard.toml", "is the scenario file"},
      {"run /dev/stdin -o my.toml < my.toml", "is the scenario file"},
      {"run my.toml -o t.csv --summary=./t.csv", "the summary and the trace would both go to"},
      {"run my.toml -o /dev/null --events=e.txt --summary=sub/../e.txt",
       "the summary and the event timeline would both go to"},
      {"run my.toml -o old.csv --events=old-link.csv", "would both go to"},
      {"sweep my.toml --vary steps=10 -o my.toml", "is the base scenario"},
      {"sweep my.toml --vary steps=10,20 --traces runs -o runs/run-000001.csv",
       "the trace of run 1 would replace the results"},
      {"sweep runs/run-000000.csv --vary steps=10 --traces runs", "would replace the base"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::copy_file(example("typical.toml"), dir / "my.toml");
    fs::create_symlink("my.toml", dir / "link.toml");
    fs::create_hard_link(dir / "my.toml", dir / "hard.toml");
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "runs");
    fs::copy_file(example("typical.toml"), dir / "runs/run-000000.csv");
    writeFile(dir / "old.csv", "old\n");
    fs::create_symlink("old.csv", dir / "old-link.csv");
    const Result r = testing::shell(
        "cd " + dir.path().string() + " && " + testing::swingrefProgram() + " " +
        c.args.substr(0, c.args.find(' ')) + " -q" + c.args.substr(c.args.find(' ')));
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << c.args << ": " << r.err;
    EXPECT_EQ(slurp(dir / "my.toml"), slurp(example("typical.toml"))) << c.args;
    EXPECT_EQ(slurp(dir / "runs/run-000000.csv"), slurp(example("typical.toml"))) << c.args;
    EXPECT_EQ(slurp(dir / "old.csv"), "old\n") << c.args;
    EXPECT_EQ(entries(dir.path()), 7u) << c.args;
    EXPECT_EQ(entries(dir / "runs"), 1u) << c.args;
  }
}

// A file its owner made read-only is not replaced, as the shell's > refuses
// it, unless --force says so. Root may write any file, so as root the runs
// are made as an unprivileged user, the owner of the directory and its files.
TEST(RunCommand, ReadOnlyOutputsAreReplacedOnlyWithForce) {
  std::string asOwner;
  constexpr uid_t kOwner = 65534;
  if (geteuid() == 0) {
    if (testing::shell("command -v setpriv").status != 0) GTEST_SKIP() << "no setpriv(1)";
    asOwner = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const struct {
    std::string args;
    const char* file;
    bool forced;  // --force replaces it
  } cases[] = {
      {"run " + example("typical.toml").string() + " -q -o ref.csv", "ref.csv", true},
      {"run " + example("typical.toml").string() + " -q -o ref.mat", "ref.mat", true},
      {"run " + example("typical.toml").string() + " -q -o /dev/null --events=ev.txt", "ev.txt",
       true},
      {"run " + example("typical.toml").string() + " -q -o /dev/null --summary=s.json", "s.json",
       true},
      {"sweep " + example("typical.toml").string() + " -q --vary steps=10 -o rows.csv", "rows.csv",
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir / c.file, "old\n");
    ASSERT_EQ(chmod((dir / c.file).c_str(), 0444), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(dir.path().c_str(), kOwner, kOwner), 0);
      ASSERT_EQ(chown((dir / c.file).c_str(), kOwner, kOwner), 0);
    }
    const std::string command =
        "cd " + dir.path().string() + " && " + asOwner + testing::swingrefProgram() + " " + c.args;
    const Result refused = testing::shell(command);
    EXPECT_EQ(refused.status, 1) << c.args << ": " << refused.err;
    EXPECT_TRUE(contains(
        refused.err, "cannot write " + dir.path().string() + "/" + c.file + ": Permission denied"))
        << c.args << ": " << refused.err;
    EXPECT_EQ(slurp(dir / c.file), "old\n") << c.args;
    EXPECT_EQ(entries(dir.path()), 1u) << c.args;
    if (!c.forced) continue;
    const Result forced = testing::shell(command + " --force");
    EXPECT_EQ(forced.status, 0) << c.args << ": " << forced.err;
    EXPECT_NE(slurp(dir / c.file), "old\n") << c.args;
    struct stat info {};
    ASSERT_EQ(stat((dir / c.file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u) << c.args;  // the mode it had
    EXPECT_EQ(entries(dir.path()), 1u) << c.args;
  }
}

// Writing through a symbolic link writes the file it names, as the shell's
// redirection does, whether that file is there yet or not: the link stays,
// and the file is replaced in its own directory.
TEST(RunCommand, OutputThroughASymbolicLinkWritesTheFileItNames) {
  for (const char* format : {"csv", "mat"}) {
    for (bool dangling : {false, true}) {
      const std::string label = std::string(format) + (dangling ? " dangling" : " existing");
      TempDir dir;
      fs::create_directory(dir / "data");
      fs::create_directory(dir / "links");
      if (!dangling) writeFile(dir / "data/trace", "old\n");
      fs::create_symlink("../data/trace", dir / "links/trace");
      const Result r = swingref("run " + example("typical.toml").string() + " -q --format " +
                                format + " -o " + (dir / "links/trace").string());
      ASSERT_EQ(r.status, 0) << label << ": " << r.err;
      EXPECT_TRUE(fs::is_symlink(dir / "links/trace")) << label;
      EXPECT_EQ(entries(dir / "links"), 1u) << label;
      EXPECT_EQ(entries(dir / "data"), 1u) << label;
      const std::string trace = slurp(dir / "data/trace");
      EXPECT_TRUE(std::string(format) == "csv" ? trace.starts_with("step,t,")
                                               : trace.starts_with("MATLAB 5.0 MAT-file"))
          << label;
    }
  }
}

TEST(RunCommand, EventsGoToStandardErrorOrToTheirFile) {
  TempDir dir;
  fs::copy_file(example("typical.toml"), dir / "typical.toml");
  const std::string scenario = (dir / "typical.toml").string();
  // A bare --events never takes the next argument for its file.
  const Result bare = swingref("run --events " + scenario + " -o /dev/null");
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_TRUE(bare.err.starts_with("step    0  t 0 s      A lead-in\n")) << bare.err;
  EXPECT_EQ(slurp(dir / "typical.toml"), slurp(example("typical.toml")));
  const Result filed =
      swingref("run " + scenario + " -o /dev/null --events=" + (dir / "events.txt").string());
  EXPECT_EQ(filed.status, 0) << filed.err;
  EXPECT_EQ(slurp(dir / "events.txt"), bare.err);
  const Result extra = swingref("run --events " + (dir / "events.txt").string() + " " + scenario);
  EXPECT_EQ(extra.status, 2);
  EXPECT_TRUE(contains(extra.err, "--events=FILE")) << extra.err;
  // The timeline and the trace onto one file would lose one of them.
  const auto both = dir / "both.csv";
  const Result same =
      swingref("run " + scenario + " -o " + both.string() + " --events=" + both.string());
  EXPECT_EQ(same.status, 2);
  EXPECT_TRUE(contains(same.err, "would both go to " + both.string())) << same.err;
  EXPECT_FALSE(fs::exists(both));
  EXPECT_EQ(swingref("run " + scenario + " --events=/dev/stdout").status, 2);
}

TEST(RunCommand, HelpShowsExamplesAndExitStatuses) {
  for (const char* args : {"--help", "run --help", "plan --help", "info --help"}) {
    const Result r = swingref(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_TRUE(contains(r.out, "Examples:\n  swingref ")) << args << r.out;
    EXPECT_TRUE(contains(r.out, "Exit status: 0 ")) << args << r.out;
  }
  EXPECT_EQ(swingref("--version").out, "swingref 0.1.0\n");
}

// Progress goes only to a terminal, and not with --quiet: run under script(1),
// which gives the program a terminal of its own, and stopped by timeout(1)
// once it has run long enough to show the line.
TEST(RunCommand, ProgressOnlyOnATerminal) {
  if (testing::shell("command -v script && command -v timeout").status != 0)
    GTEST_SKIP() << "no script(1) or timeout(1)";
  TempDir dir;
  writeFile(dir / "long.toml", "sampleRate = 100\nsteps = 2000000000\n[executor]\nrunCmd = 1\n");
  const std::string run = "timeout -s INT 1.6 " + testing::swingrefProgram() + " run " +
                          (dir / "long.toml").string() + " --columns step --every 1000000 -o " +
                          (dir / "trace.csv").string();
  EXPECT_TRUE(contains(testing::shell("script -qec '" + run + "' /dev/null").out, "steps/s"));
  EXPECT_FALSE(contains(testing::shell("script -qec '" + run + " -q' /dev/null").out, "steps/s"));
  // The trace on the terminal itself: no line drawn among the rows.
  const std::string onTerminal = "timeout -s INT 1.6 " + testing::swingrefProgram() + " run " +
                                 (dir / "long.toml").string() + " --columns step --every 1000000";
  const Result rows = testing::shell("script -qec '" + onTerminal + "' /dev/null");
  EXPECT_TRUE(contains(rows.out, "interrupted by SIGINT")) << rows.out;
  EXPECT_FALSE(contains(rows.out, "steps/s")) << rows.out;
  const Result pipe = testing::shell(run);
  EXPECT_FALSE(contains(pipe.err, "steps/s")) << pipe.err;
  EXPECT_TRUE(contains(pipe.err, "interrupted by SIGINT")) << pipe.err;
  EXPECT_EQ(entries(dir.path()), 1u);
  const Result mat =
      testing::shell("script -qec '" + testing::swingrefProgram() + " run --format mat' /dev/null");
  EXPECT_TRUE(contains(mat.out, "not written to a terminal")) << mat.out;
}

// Starts the program with the signal dispositions of a shell's foreground job,
// reading `input` when one is given.
pid_t start(const std::vector<std::string>& args, const fs::path& errFile, int input = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (input >= 0) dup2(input, STDIN_FILENO);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) ::signal(signal, SIG_DFL);
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Whether the process holds a file open in dir: its output, named or not.
bool writesInto(pid_t pid, const fs::path& dir) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
    if (fs::read_symlink(entry.path(), ignored).parent_path() == dir) return true;
  return false;
}

// Whether the process has its own handlers for SIGINT and SIGTERM yet: before
// that a signal ends it silently by the default action, which under load can
// still be the case long after it was started.
bool catchesInterrupts(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigCgt:")) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
      return (caught & wanted) == wanted;
    }
  return false;
}

// Waiting for its scenario (a terminal or pipe on standard input no one
// writes yet, a FIFO no one has opened), the program still ends at once by
// the signal, having written nothing.
TEST(RunCommand, InterruptWhileWaitingForTheScenarioEndsAtOnce) {
  for (const char* command : {"run -", "run FIFO", "sweep FIFO"}) {
    for (int signal : {SIGINT, SIGTERM}) {
      const std::string label = std::string(command) + " " + sigabbrev_np(signal);
      TempDir dir, logs;
      const fs::path fifo = dir / "s.toml";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      int input[2];
      ASSERT_EQ(pipe(input), 0);  // held open and never written
      std::vector<std::string> args{testing::swingrefProgram()};
      std::istringstream words(command);
      for (std::string word; words >> word;) args.push_back(word == "FIFO" ? fifo.string() : word);
      args.insert(args.end(), {"-o", (dir / "out.csv").string()});
      if (std::string(command).starts_with("sweep")) args.push_back("--vary=steps=1");
      const pid_t pid = start(args, logs / "err", input[0]);
      close(input[0]);
      const auto armedBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!catchesInterrupts(pid) && std::chrono::steady_clock::now() < armedBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // on into the wait
      kill(pid, signal);
      int status = 0;
      pid_t ended = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << label << ": still waiting for its input";
      }
      close(input[1]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << label << " " << status;
      EXPECT_EQ(entries(dir.path()), 1u) << label;  // the FIFO only
      const std::string err = slurp(logs / "err");
      EXPECT_TRUE(contains(err, "interrupted by SIG") && (contains(err, "nothing was written") ||
                                                          contains(err, "no results were written")))
          << label << ": " << err;
    }
  }
}

TEST(RunCommand, InterruptedRunLeavesNoFileAndEndsByItsSignal) {
  for (const auto& [signal, output] : {std::pair{SIGINT, "trace.csv"}, {SIGTERM, "trace.mat"}}) {
    TempDir dir, logs;
    writeFile(dir / "long.toml", "sampleRate = 100\nsteps = 2000000000\n[executor]\nrunCmd = 1\n");
    const pid_t pid = start({testing::swingrefProgram(), "run", (dir / "long.toml").string(), "-o",
                             (dir / output).string(), "--columns", "step", "--every", "100000",
                             "--events=" + (dir / "events.txt").string()},
                            logs / "err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!writesInto(pid, dir.path()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the steps
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << output << " " << status;
    EXPECT_EQ(entries(dir.path()), 1u) << output;  // the scenario only
    EXPECT_TRUE(contains(slurp(logs / "err"), "interrupted by SIG")) << slurp(logs / "err");
  }
}

// Standard output has had the rows as they came: the message says so.
TEST(RunCommand, InterruptedRunOnAStreamSaysItHoldsAPartialTrace) {
  if (testing::shell("command -v timeout").status != 0) GTEST_SKIP() << "no timeout(1)";
  TempDir dir;
  writeFile(dir / "long.toml", "sampleRate = 100\nsteps = 2000000000\n[executor]\nrunCmd = 1\n");
  const Result r = testing::shell("timeout -s INT 0.5 " + testing::swingrefProgram() + " run " +
                                  (dir / "long.toml").string() + " --columns step > " +
                                  (dir / "so.csv").string());
  EXPECT_TRUE(contains(r.err,
                       "interrupted by SIGINT: the run is incomplete and standard output "
                       "holds a partial trace"))
      << r.err;
  EXPECT_TRUE(slurp(dir / "so.csv").starts_with("step\n0\n1\n2\n"));
}

TEST(RunCommand, ReaderGoneFromThePipeEndsTheRunQuietly) {
  TempDir dir;
  const Result r =
      testing::shell("cd " + dir.path().string() + " && " + testing::swingrefProgram() +
                     " run --events=events.txt | head -c 10");
  EXPECT_EQ(r.out, "step,t,aAc");
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_EQ(entries(dir.path()), 0u);
}

}  // namespace
}  // namespace swingref
