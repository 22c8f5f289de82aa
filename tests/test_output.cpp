// Number text and output targets: what every trace and plan printout relies on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "output/number_format.h"
#include "output/output_place.h"
#include "output/output_target.h"
#include "output/replacement_file.h"
#include "output/run_model.h"
#include "output/trace_size.h"
#include "sim/shown_text.h"
#include "sim/sim_error.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

using testing::TempDir;

TEST(NumberFormat, ShortestRoundTripWithFixedSpellings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{50.0, "50"}, Case{-0.0, "-0"}, Case{0.0, "0"}, Case{0.01, "0.01"},
                        Case{-2, "-2"}, Case{5.499999999999999, "5.499999999999999"},
                        Case{13.089969389957458, "13.089969389957458"}, Case{1e300, "1e+300"},
                        Case{-2147483648.0, "-2147483648"}, Case{nan, "nan"}, Case{-nan, "nan"},
                        Case{INFINITY, "inf"}, Case{-INFINITY, "-inf"},
                        Case{-2.2250738585072014e-308, "-2.2250738585072014e-308"}}) {
    EXPECT_EQ(output::formatReal(c.value), c.text);
  }
  char text[output::kNumberChars];
  EXPECT_EQ(std::string(text, output::formatInteger(text, INT64_MIN)), "-9223372036854775808");
}

// The text is to_chars' plain shortest text for every finite double; its
// faster path must agree at the layouts' borders (0.0001 and 1e-05, 2^53,
// the fixed/scientific ties) and over random bit patterns and short decimals.
TEST(NumberFormat, AgreesWithToCharsEverywhere) {
  std::mt19937_64 random(20261218);
  std::vector<double> values = {1e-5,
                                1e-4,
                                0.0001234,
                                1e15,
                                1e16,
                                1e17,
                                123456789012345680.0,
                                9007199254740991.0,
                                9007199254740992.0,
                                9007199254740994.0,
                                1e21,
                                1e22,
                                1e23,
                                5e-324,
                                2.5e-8,
                                100.0,
                                1234.5e-10,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min()};
  for (int i = 0; i < 300000; ++i) {
    values.push_back(std::bit_cast<double>(random()));
    const double mantissa = static_cast<double>(random() % 100000000);
    values.push_back(mantissa * std::pow(10.0, static_cast<int>(random() % 40) - 25));
    values.push_back(static_cast<double>(static_cast<int64_t>(random()) >> (random() % 64)));
  }
  // Every count of digits, 1 to 17, with the point at every place the fixed
  // text puts it, from four zeros after it to none before it.
  for (uint64_t low = 1; low < 100000000000000000; low *= 10)
    for (int place = -4; place <= 17; ++place)
      for (int i = 0; i < 20; ++i) {
        const std::string digits = std::to_string(low + random() % (9 * low));
        const std::string decimal =
            digits + "e" + std::to_string(place - static_cast<int>(digits.size()));
        double x = 0.0;
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), x);
        values.push_back(x);
      }
  for (const double x : values) {
    if (!std::isfinite(x)) continue;
    for (const double v : {x, -x}) {
      char want[64];
      const std::string expected(want, std::to_chars(want, want + sizeof want, v).ptr);
      ASSERT_EQ(output::formatReal(v), expected) << std::hexfloat << v;
    }
  }
}

// A step's time at a rate of a power of ten takes the step's digits; they
// must be formatReal's at every rate, around the powers of ten and of two,
// with trailing zeros, and up to the limit.
TEST(NumberFormat, QuotientOfAPowerOfTenIsFormatRealsText) {
  std::mt19937_64 random(20261219);
  std::vector<int64_t> steps;
  for (int64_t n = 0; n <= 30000; ++n) steps.push_back(n);
  for (int64_t p = 10; p < output::kQuotientLimit; p *= 10)
    for (const int64_t n : {p - 1, p, p + 1, 7 * p, 123 * p / 10}) steps.push_back(n);
  for (int shift = 14; shift <= 51; ++shift)
    for (const int64_t d : {-1, 0, 1}) steps.push_back((int64_t{1} << shift) + d);
  for (int i = 0; i < 100000; ++i)
    steps.push_back(static_cast<int64_t>(random() % output::kQuotientLimit) >> (random() % 50));
  char text[output::kNumberChars];
  for (int k = 0; k < static_cast<int>(output::kPowersOfTen.size()); ++k) {
    for (const int64_t n : steps) {
      if (n < 0 || n >= output::kQuotientLimit) continue;
      const double x = static_cast<double>(n) / output::kPowersOfTen[static_cast<size_t>(k)];
      ASSERT_EQ(std::string(text, output::formatQuotient(text, n, k)), output::formatReal(x))
          << n << " / 10^" << k;
    }
  }
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t entries(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(OutputTarget, RegularFileAppearsOnlyWhenCommitted) {
  TempDir dir;
  const auto file = dir / "trace.csv";
  {
    output::OutputTarget out(file.string());
    ASSERT_TRUE(out.write("a,b\n"));
    EXPECT_FALSE(std::filesystem::exists(file));
    out.commit();
  }
  EXPECT_EQ(contents(file), "a,b\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

// Many megabytes, handed to the disk while the rest is still being written:
// the file is whole and in order when named, and absent before.
TEST(OutputTarget, LargeFileAppearsWholeOnlyWhenCommitted) {
  TempDir dir;
  const auto file = dir / "trace.csv";
  std::string want;
  {
    output::OutputTarget out(file.string());
    for (int line = 0; line < 1500000; ++line) {
      const std::string text = std::to_string(line) + ",0.25,-1\n";
      ASSERT_TRUE(out.write(text));
      want += text;
    }
    out.complete();
    EXPECT_FALSE(std::filesystem::exists(file));
    out.commit();
  }
  ASSERT_GT(want.size(), size_t{20} << 20);
  EXPECT_TRUE(contents(file) == want);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputTarget, UncommittedRunLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const auto file = dir / "trace.csv";
  { std::ofstream(file) << "old\n"; }
  {
    output::OutputTarget out(file.string());
    ASSERT_TRUE(out.write(std::string(200000, 'x')));  // beyond the buffer: reaches the disk
  }
  EXPECT_EQ(contents(file), "old\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputTarget, ReplacesTheFileBehindASymlinkAndKeepsItsMode) {
  TempDir dir;
  const auto file = dir / "real.csv";
  { std::ofstream(file) << "old\n"; }
  std::filesystem::permissions(file, std::filesystem::perms(0640));
  std::filesystem::create_symlink(file, dir / "link.csv");
  {
    output::OutputTarget out((dir / "link.csv").string());
    ASSERT_TRUE(out.write("new\n"));
    out.commit();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
  EXPECT_EQ(contents(file), "new\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

std::string readAll(int fd) {
  std::string text;
  char buffer[256];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// Both ways of making the new file: unnamed, where nothing shows in the
// directory until commit, and the named temporary other file systems get.
TEST(ReplacementFile, ReplacesOnlyWhenCommittedAndLeavesNothingElse) {
  using Naming = output::ReplacementFile::Naming;
  for (Naming naming : {Naming::unnamedWherePossible, Naming::named}) {
    for (bool hadOld : {false, true}) {
      for (bool commit : {false, true}) {
        const std::string label = std::to_string(static_cast<int>(naming)) + " old " +
                                  std::to_string(hadOld) + " commit " + std::to_string(commit);
        TempDir dir;
        const auto file = dir / "trace.mat";
        if (hadOld) std::ofstream(file) << "old\n";
        {
          output::ReplacementFile next(file.string(), naming);
          EXPECT_TRUE(naming != Naming::named || !next.unnamed()) << label;
          // Writers that take a path reach the same file as the descriptor.
          { std::ofstream(next.path()) << "new\n"; }
          EXPECT_EQ(readAll(next.fd()), "new\n") << label;
          EXPECT_EQ(entries(dir.path()), hadOld + !next.unnamed()) << label;
          EXPECT_EQ(std::filesystem::exists(file) ? contents(file) : "", hadOld ? "old\n" : "");
          if (commit) next.commit("trace.mat");
        }
        EXPECT_EQ(std::filesystem::exists(file) ? contents(file) : "", commit   ? "new\n"
                                                                       : hadOld ? "old\n"
                                                                                : "")
            << label;
        EXPECT_EQ(entries(dir.path()), size_t{hadOld || commit}) << label;
      }
    }
  }
}

TEST(ReplacementFile, FailedCommitSaysWhyAndLeavesNoSecondName) {
  using Naming = output::ReplacementFile::Naming;
  for (Naming naming : {Naming::unnamedWherePossible, Naming::named}) {
    TempDir dir;
    const auto file = dir / "trace.csv";
    output::ReplacementFile next(file.string(), naming);
    std::filesystem::create_directory(file);  // nothing can be renamed over it
    ASSERT_EQ(write(next.fd(), "x", 1), 1);
    try {
      next.commit("trace.csv");
      ADD_FAILURE() << "committed over a directory";
    } catch (const sim::SimError& e) {
      EXPECT_NE(std::string(e.what()).find(std::strerror(EISDIR)), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

// A run killed while its hidden temporary exists leaves it (a named
// temporary where the file system refuses unnamed ones, or the second name of
// an unnamed file while it replaces the old one). The next replacement in that
// directory removes it once its process is gone, and never anything else.
TEST(ReplacementFile, StaleTemporariesOfGoneProcessesAreRemovedAndNothingElse) {
  using Naming = output::ReplacementFile::Naming;
  TempDir dir;
  const std::string file = (dir / "trace.csv").string();
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      found.insert(entry.path().filename().string());
    return found;
  };
  // A run still going: its temporary stays whatever the others do.
  int toLive[2], fromLive[2];
  ASSERT_EQ(pipe(toLive), 0);
  ASSERT_EQ(pipe(fromLive), 0);
  const pid_t live = fork();
  if (live == 0) {
    output::ReplacementFile next(file, Naming::named);
    char c = 'x';
    if (write(fromLive[1], &c, 1) != 1 || read(toLive[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(fromLive[0], &c, 1), 1);
  const std::set<std::string> liveOnly = names();
  ASSERT_EQ(liveOnly.size(), 1u);
  // A run killed with its temporary in place: it ends without removing it.
  const pid_t killed = fork();
  if (killed == 0) {
    output::ReplacementFile next(file, Naming::named);
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  std::set<std::string> left = names();
  ASSERT_EQ(left.size(), 2u);
  for (const std::string& name : left)
    EXPECT_TRUE(name.starts_with(".trace.csv.swingref-")) << name;
  // Another boot's temporary is stale whatever its pid; names of other
  // shapes, other kinds of file and visible names are not this program's.
  const std::string otherBoot = ".old.swingref-1-1-1-1-abcdef";
  const std::string keep[] = {".trace.csv.Ab12Cd", "trace.csv.swingref-1-1-1-1-abcdef",
                              ".x.swingref-1-1-1-1-abc", ".y.swingref-nothex-1-1-1-abcdef"};
  { std::ofstream(dir / otherBoot) << "x"; }
  for (const std::string& name : keep) std::ofstream(dir / name) << "x";
  std::filesystem::create_directory(dir / ".d.swingref-1-1-1-1-abcdef");
  {
    output::ReplacementFile next(file);
    ASSERT_EQ(write(next.fd(), "new\n", 4), 4);
    next.commit("trace.csv");
  }
  std::set<std::string> expected(std::begin(keep), std::end(keep));
  expected.insert(liveOnly.begin(), liveOnly.end());
  expected.insert({"trace.csv", ".d.swingref-1-1-1-1-abcdef"});
  EXPECT_EQ(names(), expected);
  ASSERT_EQ(write(toLive[1], &c, 1), 1);
  ASSERT_EQ(waitpid(live, &status, 0), live);
  for (int fd : {toLive[0], toLive[1], fromLive[0], fromLive[1]}) close(fd);
}

TEST(ShownText, EscapesControlsAndBadBytesAndCutsLongTexts) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text, 1.5", "plain text, 1.5"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 stays
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},                                       // a C1 control
      {"\xff\xc3(\xe2\x82", "\\xff\\xc3(\\xe2\\x82"},         // not UTF-8
      {"\xed\xa0\x80\xc0\xaf", "\\xed\\xa0\\x80\\xc0\\xaf"},  // a surrogate, an overlong
      {std::string(100, 'x'), std::string(64, 'x') + "... (100 bytes)"},
      {std::string(63, 'x') + "\xc3\xa9", std::string(63, 'x') + "... (65 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::shown(c.text), c.shown) << c.text;
  EXPECT_EQ(sim::shown(std::string(10 << 20, 'v')).size(), 64u + 20u);
}

TEST(OutputTarget, DevicesAreWrittenStraightThrough) {
  {
    output::OutputTarget out("/dev/null");
    ASSERT_TRUE(out.write("rows\n"));
    out.commit();
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(OutputTarget, FailedWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  output::OutputTarget out("/dev/full");
  out.write("rows\n");  // buffered: the failure shows when it reaches the device
  EXPECT_THROW(out.commit(), sim::SimError);
  EXPECT_NE(out.error().find("/dev/full"), std::string::npos);
}

TEST(OutputTarget, MissingDirectoryIsAnError) {
  TempDir dir;
  EXPECT_THROW(output::OutputTarget((dir / "no/such/trace.csv").string()), sim::SimError);
}

TEST(OutputPlace, StandardStreamNamesAreTheDescriptorsThemselves) {
  struct Case {
    const char* path;
    int fd;
  };
  for (const Case& c : {Case{"", 1}, Case{"-", 1}, Case{"/dev/stdout", 1}, Case{"/dev/fd/1", 1},
                        Case{"/proc/self/fd/1", 1}, Case{"/dev/stderr", 2}, Case{"/dev/fd/2", 2}}) {
    const output::OutputPlace place = output::locateOutput(c.path);
    EXPECT_EQ(place.kind, output::OutputPlace::Kind::stream) << c.path;
    EXPECT_EQ(place.fd, c.fd) << c.path;
  }
  EXPECT_EQ(output::locateOutput("-").name, "standard output");
  EXPECT_THROW(output::locateOutput("/dev/fd/987"), sim::SimError);  // not open
  EXPECT_EQ(output::locateOutput("/dev/null").kind, output::OutputPlace::Kind::device);
  EXPECT_EQ(output::locateOutput("/dev/fd/1x").kind, output::OutputPlace::Kind::file);
}

TEST(OutputPlace, SameOutputIsTheSameDescriptorOrRegularFile) {
  TempDir dir;
  { std::ofstream(dir / "real.csv") << "x\n"; }
  std::filesystem::create_symlink(dir / "real.csv", dir / "link.csv");
  const auto at = [](const std::filesystem::path& p) { return output::locateOutput(p.string()); };
  EXPECT_TRUE(output::sameOutput(at(dir / "real.csv"), at(dir / "link.csv")));
  EXPECT_TRUE(output::sameOutput(at(dir / "new.csv"), at(dir / "." / "new.csv")));  // not yet there
  EXPECT_FALSE(output::sameOutput(at(dir / "real.csv"), at(dir / "new.csv")));
  std::filesystem::create_symlink("new.csv", dir / "dangling.csv");
  EXPECT_TRUE(output::sameOutput(at(dir / "dangling.csv"), at(dir / "new.csv")));
  EXPECT_EQ(at(dir / "dangling.csv").path, (dir / "new.csv").string());
  EXPECT_TRUE(output::sameOutput(output::locateOutput("-"), output::locateOutput("/dev/stdout")));
  EXPECT_FALSE(
      output::sameOutput(output::locateOutput("/dev/stdout"), output::locateOutput("/dev/stderr")));
  EXPECT_FALSE(
      output::sameOutput(output::locateOutput("/dev/null"), output::locateOutput("/dev/null")));
}

// With the step column alone the bound is the trace's exact size; every other
// value adds at least its one character.
TEST(TraceSize, CsvBoundIsExactForStepsAndNeverMoreThanATrace) {
  using Kind = output::TraceColumn::Kind;
  const std::vector<output::TraceColumn> step{{"step", Kind::step}};
  const std::vector<output::TraceColumn> two{{"step", Kind::step}, {"t", Kind::time}};
  for (const auto& [steps, every] : {std::pair<int64_t, int64_t>{0, 1},
                                     {1, 1},
                                     {10, 1},
                                     {11, 1},
                                     {7000, 7},
                                     {1234567, 1000},
                                     {100001, 3}}) {
    uint64_t size = 5;  // "step\n"
    for (int64_t n = 0; n < steps; ++n)
      if (n % every == 0 || n + 1 == steps) size += std::to_string(n).size() + 1;
    EXPECT_EQ(output::csvBytesAtLeast(step, steps, every), size) << steps << " " << every;
    EXPECT_EQ(output::csvBytesAtLeast(two, steps, every),
              size + 2 + 2 * static_cast<uint64_t>(output::keptRows(steps, every)));
  }
  // The largest run a scenario allows, without overflow.
  EXPECT_GT(output::csvBytesAtLeast(step, int64_t{1} << 53, 1), uint64_t{16} << 53);
}

TEST(TraceSize, BytesInDecimalUnits) {
  EXPECT_EQ(output::formatBytes(999), "999 B");
  EXPECT_EQ(output::formatBytes(1500), "1.5 kB");
  EXPECT_EQ(output::formatBytes(82'000'000'000), "82 GB");
  EXPECT_EQ(output::formatBytes(UINT64_MAX), "18 EB");
}

}  // namespace
}  // namespace swingref
