// MAT-file traces read back with libmatio (and with Octave's load where
// Octave is installed): the CSV's columns under the CSV's names, value for
// value bit for bit, written block by block, refused when too large, and
// failing with the system's reason; character matrices beside them, and a
// sweep's digests and error messages as text.
#include <gtest/gtest.h>
#include <matio.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/mat_file.h"
#include "output/mat_format.h"
#include "output/mat_trace_sink.h"
#include "output/trace_file.h"
#include "sim/sim_error.h"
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

struct Column {
  std::string name;
  std::vector<double> values;
};

std::vector<Column> readMat(const fs::path& file) {
  std::vector<Column> columns;
  mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (mat == nullptr) return columns;
  EXPECT_EQ(Mat_GetVersion(mat), MAT_FT_MAT5);
  while (matvar_t* var = Mat_VarReadNext(mat)) {
    // Provenance: see MatTrace.CarriesItsProvenance; text: readTexts.
    if (std::string(var->name).starts_with("provenance_") || var->class_type == MAT_C_CHAR) {
      Mat_VarFree(var);
      continue;
    }
    EXPECT_EQ(var->class_type, MAT_C_DOUBLE) << var->name;
    EXPECT_EQ(var->rank, 2) << var->name;
    EXPECT_EQ(var->dims[1], 1u) << var->name;  // a column vector
    const auto* data = static_cast<const double*>(var->data);
    EXPECT_EQ(var->compression, MAT_COMPRESSION_NONE) << var->name;
    columns.push_back({var->name, std::vector<double>(data, data + var->dims[0])});
    Mat_VarFree(var);
  }
  Mat_Close(mat);
  return columns;
}

// The CSV as columns; its numbers are shortest round-trip text, so they read
// back to the very doubles.
std::vector<Column> readCsv(const std::string& text) {
  std::istringstream lines(text);
  std::string line, cell;
  std::getline(lines, line);
  std::vector<Column> columns;
  for (std::istringstream header(line); std::getline(header, cell, ',');)
    columns.push_back({cell, {}});
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    for (Column& column : columns) {
      std::getline(cells, cell, ',');
      double value = 0;
      std::from_chars(cell.data(), cell.data() + cell.size(), value);
      column.values.push_back(value);
    }
  }
  return columns;
}

bool sameBits(double a, double b) {
  return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

void expectSameColumns(const std::vector<Column>& mat, const std::vector<Column>& csv,
                       const std::string& what) {
  ASSERT_EQ(mat.size(), csv.size()) << what;
  for (size_t c = 0; c < csv.size(); ++c) {
    EXPECT_EQ(mat[c].name, csv[c].name) << what;
    ASSERT_EQ(mat[c].values.size(), csv[c].values.size()) << what << " " << csv[c].name;
    size_t differing = 0;
    for (size_t r = 0; r < csv[c].values.size(); ++r)
      differing += sameBits(mat[c].values[r], csv[c].values[r]) ? 0 : 1;
    EXPECT_EQ(differing, 0u) << what << " " << csv[c].name;
  }
}

// NaN, infinite and negative-zero values in the plan columns, and a latched
// angle of -0 and then NaN in the work vectors.
constexpr const char* kSpecialValues = R"(sampleRate = 100
steps = 300
[executor]
repositionCmd = [[0, 1], [290, 0]]
targetAngle = [[0, -0.0], [270, nan]]
[executor.plan]
swingBreaks = [0, 50, 2618, 2718, 5286, 5336]
swingAccels = [-0.0, inf, -inf, nan, 0, 2]
strokeBreaks = [0, 50, 1309, 1359]
)";

TEST(MatTrace, ReadsBackAsTheCsvBitForBit) {
  TempDir dir;
  testing::writeFile(dir / "special.toml", kSpecialValues);
  struct Case {
    std::string scenario;
    std::string options;
  };
  for (const Case& c :
       {Case{"", "--plan --state"}, Case{example("hold_angle_changes.toml").string(), "--state"},
        Case{(dir / "special.toml").string(), "--plan --state"},
        Case{example("typical.toml").string(), "--columns rw20,t,iw3 --every 7"}}) {
    const std::string args = "run " + c.scenario + " " + c.options;
    const Result csv = swingref(args);
    ASSERT_EQ(csv.status, 0) << args << csv.err;
    const Result mat = swingref(args + " -o " + (dir / "trace.mat").string());
    ASSERT_EQ(mat.status, 0) << args << mat.err;
    expectSameColumns(readMat(dir / "trace.mat"), readCsv(csv.out), args);
  }
}

// Rows through the sink itself, many blocks of them and a part block: every
// value lands in its column's place, and the memory the sink takes stays at a
// block however long the trace.
TEST(MatTrace, LongTracesGoOutBlockByBlockInBoundedMemory) {
  TempDir dir;
  int64_t step = 0;
  double x = 0, y = 0;
  const std::vector<output::TraceColumn> columns = {
      {"step", output::TraceColumn::Kind::step},
      {"t", output::TraceColumn::Kind::time},
      {"x", output::TraceColumn::Kind::real, &x},
      {"yLonger", output::TraceColumn::Kind::real, &y}};
  const size_t blockRows = output::MatTraceSink::kBlockValues / columns.size();
  const size_t rows = 5 * blockRows + 12345;  // 100 MB of values
  const auto file = dir / "long.mat";
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  {
    output::MatTraceSink sink(file.string(), static_cast<int64_t>(rows));
    ASSERT_TRUE(sink.begin(columns)) << sink.error();
    for (; step < static_cast<int64_t>(rows); ++step) {
      x = static_cast<double>(step) * 0.5;
      y = -static_cast<double>(step % 977);
      ASSERT_TRUE(sink.row(step, static_cast<double>(step) / 100)) << sink.error();
    }
    EXPECT_FALSE(sink.row(step, 0.0));
    EXPECT_NE(sink.error().find("more rows than the run announced"), std::string::npos);
  }
  // The sink above was never finished: no file.
  EXPECT_EQ(testing::entries(dir.path()), 0u);
  {
    output::MatTraceSink sink(file.string(), static_cast<int64_t>(rows));
    ASSERT_TRUE(sink.begin(columns));
    for (step = 0; step < static_cast<int64_t>(rows); ++step) {
      x = static_cast<double>(step) * 0.5;
      y = -static_cast<double>(step % 977);
      sink.row(step, static_cast<double>(step) / 100);
    }
    sink.finish();
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 40 * 1024) << "KiB more at the peak";
  // The header, and per column its element header (names padded to 8) and values.
  EXPECT_EQ(fs::file_size(file), 128 + 4 * (64 + rows * sizeof(double)));
  const std::vector<Column> read = readMat(file);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[3].name, "yLonger");
  for (const Column& column : read) ASSERT_EQ(column.values.size(), rows) << column.name;
  size_t wrong = 0;
  for (size_t r = 0; r < rows; ++r) {
    wrong += read[0].values[r] != static_cast<double>(r);
    wrong += read[1].values[r] != static_cast<double>(r) / 100;
    wrong += read[2].values[r] != static_cast<double>(r) * 0.5;
    wrong += read[3].values[r] != -static_cast<double>(r % 977);
  }
  EXPECT_EQ(wrong, 0u);
}

// A short run would leave columns ending in values never given: refused.
TEST(MatTrace, FewerRowsThanAnnouncedIsAnError) {
  TempDir dir;
  const std::vector<output::TraceColumn> columns = {{"step", output::TraceColumn::Kind::step}};
  output::MatTraceSink sink((dir / "short.mat").string(), 10);
  ASSERT_TRUE(sink.begin(columns));
  for (int64_t step = 0; step < 9; ++step) ASSERT_TRUE(sink.row(step, 0.0));
  EXPECT_THROW(sink.finish(), sim::SimError);
}

// The system's reason when the file cannot grow: a file size limit, which any
// user can set, and a full file system where one can be mounted. Nothing is left behind.
TEST(MatTrace, WriteFailuresGiveTheSystemsReason) {
  TempDir dir;
  const std::string limited = "trap '' XFSZ; ulimit -f 64; " + testing::swingrefProgram() +
                              " run -o " + (dir / "big.mat").string();
  const Result tooLarge = testing::shell(limited);
  EXPECT_EQ(tooLarge.status, 1);
  EXPECT_NE(tooLarge.err.find("big.mat: File too large"), std::string::npos) << tooLarge.err;
  EXPECT_EQ(testing::entries(dir.path()), 0u);

  const fs::path small = dir / "small";
  fs::create_directory(small);
  if (testing::shell("mount -t tmpfs -o size=256k tmpfs " + small.string()).status != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  // --force: past the estimate of the room needed, to the writes themselves.
  const Result full = swingref("run --force -o " + (small / "full.mat").string());
  testing::shell("umount " + small.string());
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("full.mat: No space left on device"), std::string::npos) << full.err;
}

// A block that cannot be written after the space was reserved (the file size
// limit lowered in between): that row and every one after it are refused with
// the system's reason, and none of them is gathered past the block's end.
// Run in a child, which exits 0 when all of that holds.
[[noreturn]] void writeRowsPastAFailedBlock(const fs::path& file) {
  const std::vector<output::TraceColumn> columns = {{"step", output::TraceColumn::Kind::step}};
  const size_t blockRows = output::MatTraceSink::kBlockValues;
  output::MatTraceSink sink(file.string(), static_cast<int64_t>(3 * blockRows));
  if (!sink.begin(columns)) std::_Exit(2);
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  size_t step = 0;
  while (step < blockRows && sink.row(static_cast<int64_t>(step), 0.0)) ++step;
  if (step != blockRows - 1) std::_Exit(4);
  for (size_t more = 0; more < blockRows; ++more)
    if (sink.row(static_cast<int64_t>(step), 0.0)) std::_Exit(5);
  std::_Exit(sink.error().ends_with(std::strerror(EFBIG)) ? 0 : 6);
}

TEST(MatTrace, RowsAfterAFailedBlockAreRefused) {
  TempDir dir;
  EXPECT_EXIT(writeRowsPastAFailedBlock(dir / "cut.mat"), ::testing::ExitedWithCode(0), "");
}

TEST(MatTrace, NoStepsGiveEmptyColumns) {
  TempDir dir;
  testing::writeFile(dir / "none.toml", "sampleRate = 100\nsteps = 0\n");
  const auto file = dir / "none.mat";
  ASSERT_EQ(swingref("run " + (dir / "none.toml").string() + " -o " + file.string()).status, 0);
  const std::vector<Column> columns = readMat(file);
  ASSERT_EQ(columns.size(), 8u);
  EXPECT_EQ(columns[0].name, "step");
  EXPECT_TRUE(columns[7].values.empty());
}

TEST(MatTrace, StreamsGetTheBytesOfTheFile) {
  TempDir dir;
  const auto direct = dir / "direct.mat";
  ASSERT_EQ(swingref("run -o " + direct.string()).status, 0);
  const Result piped = swingref("run --format mat | cat");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, slurp(direct));
  // The format follows the extension in any case, and --format overrides it.
  ASSERT_EQ(swingref("run -o " + (dir / "upper.MAT").string()).status, 0);
  EXPECT_EQ(slurp(dir / "upper.MAT"), slurp(direct));
  ASSERT_EQ(swingref("run --format csv -o " + (dir / "text.mat").string()).status, 0);
  EXPECT_TRUE(slurp(dir / "text.mat").starts_with("step,t,"));
}

TEST(MatTrace, MoreRowsThanTheFormatHoldsIsRefusedBeforeTheRun) {
  TempDir dir;
  testing::writeFile(dir / "huge.toml",
                     "sampleRate = 100\nsteps = " + std::to_string(output::kMatMaxRows + 1) + "\n");
  const auto file = dir / "huge.mat";
  const Result r = swingref("run " + (dir / "huge.toml").string() + " -o " + file.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("huge.mat: a MAT-file version 5 column holds at most"), std::string::npos)
      << r.err;
  EXPECT_EQ(testing::entries(dir.path()), 1u);
}

// Octave's load is a reader independent of libmatio; the values come out
// through fwrite, so they are compared bit for bit.
// MAT-files built byte by byte: a version 5 header, then variables.
std::string word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string padded(std::string bytes) { return bytes.append((8 - bytes.size() % 8) % 8, '\0'); }
std::string element(uint32_t type, const std::string& data) {
  return word(type) + word(static_cast<uint32_t>(data.size())) + data;
}
std::string version5(const std::string& variables) {
  std::string header = std::string("MATLAB 5.0 MAT-file").append(116 - 19, ' ');
  return header + std::string(8, '\0') + std::string("\x00\x01IM", 4) + variables;
}
std::string threeDoubles() {
  double values[3] = {1.0, 2.0, 3.0};
  return element(9, std::string(reinterpret_cast<const char*>(values), 24));
}
// A variable of class `arrayClass` (6 double, 4 char, 1 cell) with dimensions
// `dims` and its data element.
std::string matrix(const std::string& name, uint32_t arrayClass, std::vector<uint32_t> dims,
                   const std::string& data = threeDoubles()) {
  std::string dimBytes;
  for (uint32_t d : dims) dimBytes += word(d);
  return element(14, element(6, word(arrayClass) + word(0)) + padded(element(5, dimBytes)) +
                         padded(element(1, name)) + data);
}
std::string compressed(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6);
  out.resize(size);
  return element(15, out);
}
// Version 4: type (0: double), rows, columns, imaginary, name length, name, data.
std::string version4(uint32_t rows, uint32_t columns) {
  const double values[3] = {1.0, 2.0, 3.0};
  return word(0) + word(rows) + word(columns) + word(0) + word(5) + std::string("aPos", 5) +
         std::string(reinterpret_cast<const char*>(values), 24);
}

// matio allocates what a variable's header claims before it finds the file
// too short: each of these damaged files of a few hundred bytes had it ask for
// gigabytes. They are refused before matio reads them; sound ones still read.
TEST(MatTrace, ReadingBackRefusesHeadersClaimingMoreThanTheFileHolds) {
  const uint32_t huge = 0x7fffffff;
  const struct {
    const char* what;
    std::string bytes;
    const char* fault;  // nullptr: reads as three rows
  } cases[] = {
      {"sound", version5(matrix("aPos", 6, {3, 1})), nullptr},
      {"sound, compressed", version5(compressed(matrix("aPos", 6, {3, 1}))), nullptr},
      {"sound, version 4", version4(3, 1), nullptr},
      {"dimensions beyond the file", version5(matrix("aPos", 6, {huge, huge})),
       "aPos claims more data than the file holds"},
      {"compressed, dimensions beyond the file",
       version5(compressed(matrix("aPos", 6, {1u << 30, 1}))),
       "aPos claims more data than the file holds"},
      {"a cell array of 2^30 cells", version5(matrix("c", 1, {1u << 30, 1})),
       "c is neither numbers nor text"},
      {"a variable longer than the file", version5(word(14) + word(1u << 30) + "x"),
       "a variable claims more data than the file holds"},
      {"version 4, beyond the file", version4(1u << 20, 1u << 20),
       "a variable claims more data than the file holds"},
      // A small element holds at most 4 bytes; matio took this one's 65282.
      {"text whose data claims 65282 bytes in a small element",
       version5(matrix("aPos", 6, {3, 1}) +
                matrix("provenance_version", 4, {1, 12}, word(0xff020010) + "swin")),
       "provenance_version claims more data than the file holds"},
      // matio reads the data's tag past the end of its variable.
      {"a variable that ends before its data",
       version5(matrix("aPos", 6, {3, 1}, "") + word(0xff020010) + "swin"), "aPos has no data"},
      // matio reads the flags, dimensions and name at fixed places, and sizes
      // the data by its type.
      {"flags of 10 bytes",
       version5(element(14, element(6, word(6) + word(0) + "xx") + std::string(6, '\0') +
                                padded(element(5, word(3) + word(1))) + padded(element(1, "aPos")) +
                                threeDoubles())),
       "a variable's header is damaged"},
      {"data of type 0", version5(matrix("aPos", 4, {1, 12}, element(0, "swingref 1.0"))),
       "aPos has data of no known type"},
      // matio takes both for version 4 headers and sizes them wrongly.
      {"a version 5 header of version 0x0001",
       std::string("MATLAB 5.0 MAT-file").append(116 - 19, ' ') + std::string(8, '\0') +
           std::string("\x00\x01MI", 4) + matrix("aPos", 6, {3, 1}),
       "cannot be read as a MAT-file"},
      {"version 4, sparse", word(2) + version4(1u << 28, 0).substr(4),
       "cannot be read as a MAT-file"},
      // matio reads this name length in the other byte order: 1.7 GB.
      {"version 4, big-endian",
       std::string("\0\0\0\1", 4) + std::string(12, '\0') + std::string("\0\0\0\x69", 4) +
           std::string(311, '\0'),
       "cannot be read as a MAT-file"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = (dir.path() / "trace.mat").string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    try {
      const output::TraceTable table = output::readTraceFile(path);
      EXPECT_EQ(c.fault, nullptr) << c.what << ": was read";
      EXPECT_EQ(table.rows(), 3u) << c.what;
    } catch (const output::TraceFileError& error) {
      ASSERT_NE(c.fault, nullptr) << c.what << ": " << error.what();
      EXPECT_EQ(std::string(error.what()), path + ": " + c.fault) << c.what;
    }
  }
}

TEST(MatTrace, OctaveLoadsIt) {
  if (testing::shell("command -v octave").status != 0) GTEST_SKIP() << "Octave is not installed";
  TempDir dir;
  const auto file = dir / "trace.mat";
  const Result csv = swingref("run " + example("reposition_during_swing.toml").string());
  ASSERT_EQ(
      swingref("run " + example("reposition_during_swing.toml").string() + " -o " + file.string())
          .status,
      0);
  const std::string script = "s = load('" + file.string() +
                             "'); printf('%s\\n', strjoin(fieldnames(s)', ',')); "
                             "f = fopen('" +
                             (dir / "bPos.bin").string() +
                             "', 'w'); fwrite(f, s.bPos, 'double'); fclose(f); "
                             "printf('%d %d\\n', size(s.bPos)); "
                             "printf('%s %d\\n', class(s.provenance_scenarioText), "
                             "numel(s.provenance_swingBreaks));";
  const Result octave = testing::shell("octave --no-gui --norc --quiet --eval \"" + script + "\"");
  ASSERT_EQ(octave.status, 0) << octave.err;
  // The columns, then the provenance: the scenario's text as text, the plan's breaks.
  EXPECT_EQ(octave.out,
            "step,t,aAcc,aVel,aPos,bAcc,bVel,bPos,provenance_version,provenance_commit,"
            "provenance_scenarioPath,provenance_scenarioText,provenance_sampleRates,"
            "provenance_swingBreaks,provenance_swingAccels,provenance_strokeBreaks\n"
            "8400 1\nchar 6\n");
  const std::string bytes = slurp(dir / "bPos.bin");
  const std::vector<Column> columns = readCsv(csv.out);
  ASSERT_EQ(bytes.size(), columns[7].values.size() * sizeof(double));
  EXPECT_EQ(std::memcmp(bytes.data(), columns[7].values.data(), bytes.size()), 0);
}

// Every MAT-file says where it came from: the program, the scenario and its
// text, the rates and the plan at step 0. A CSV file says so only with
// --provenance, in # lines above an unchanged header and rows.
TEST(MatTrace, CarriesItsProvenance) {
  TempDir dir;
  const fs::path scenario = example("typical.toml");
  ASSERT_EQ(swingref("run " + scenario.string() + " -o " + (dir / "t.mat").string()).status, 0);
  mat_t* mat = Mat_Open((dir / "t.mat").c_str(), MAT_ACC_RDONLY);
  ASSERT_NE(mat, nullptr);
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<double>> numbers;
  while (matvar_t* var = Mat_VarReadNext(mat)) {
    const std::string name = var->name;
    if (var->class_type == MAT_C_CHAR) {
      texts[name] = std::string(static_cast<const char*>(var->data), var->dims[1]);
    } else if (name.starts_with("provenance_")) {
      const auto* data = static_cast<const double*>(var->data);
      numbers[name] = std::vector<double>(data, data + var->dims[1]);
    }
    Mat_VarFree(var);
  }
  Mat_Close(mat);
  EXPECT_EQ(texts["provenance_version"], "0.1.0");
  EXPECT_FALSE(texts["provenance_commit"].empty());
  EXPECT_EQ(texts["provenance_scenarioPath"], scenario.string());
  EXPECT_EQ(texts["provenance_scenarioText"], slurp(scenario));
  EXPECT_EQ(numbers["provenance_sampleRates"], (std::vector<double>{100, 100, 100}));
  EXPECT_EQ(numbers["provenance_swingBreaks"],
            (std::vector<double>{0, 50, 2618, 2718, 5286, 5336}));
  EXPECT_EQ(numbers["provenance_strokeBreaks"], (std::vector<double>{0, 50, 1309, 1359}));

  const Result plain = swingref("run " + scenario.string());
  const Result marked = swingref("run --provenance " + scenario.string());
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_TRUE(plain.out.starts_with("step,t,"));
  const size_t header = marked.out.find("\nstep,t,");
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(marked.out.substr(header + 1), plain.out);
  std::istringstream block(marked.out.substr(0, header + 1));
  for (std::string line; std::getline(block, line);) EXPECT_TRUE(line.starts_with("#")) << line;
  EXPECT_TRUE(marked.out.starts_with("# swingref 0.1.0, commit "));
  EXPECT_NE(marked.out.find("#   runCmd = [[0, 1], [3000, 0]]\n"), std::string::npos);
  testing::writeFile(dir / "marked.csv", marked.out);
  EXPECT_EQ(
      swingref("diff " + (dir / "marked.csv").string() + " " + (dir / "t.mat").string()).status, 0);
}

// A character matrix as matio reads it: its rows, UTF-16 units as code
// points below U+0100 (all the tests use), trailing spaces kept.
std::map<std::string, std::vector<std::string>> readTexts(const fs::path& file) {
  std::map<std::string, std::vector<std::string>> texts;
  mat_t* mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
  if (mat == nullptr) return texts;
  while (matvar_t* var = Mat_VarReadNext(mat)) {
    if (var->class_type == MAT_C_CHAR && !std::string(var->name).starts_with("provenance_")) {
      const size_t rows = var->dims[0], width = var->dims[1];
      const bool wide = var->data_type == MAT_T_UINT16 || var->data_type == MAT_T_UTF16;
      std::vector<std::string>& out = texts[var->name];
      out.assign(rows, std::string(width, ' '));
      for (size_t r = 0; r < rows; ++r)
        for (size_t k = 0; k < width; ++k)
          out[r][k] = wide
                          ? static_cast<char>(static_cast<const uint16_t*>(var->data)[k * rows + r])
                          : static_cast<const char*>(var->data)[k * rows + r];
    }
    Mat_VarFree(var);
  }
  Mat_Close(mat);
  return texts;
}

// Fixed-width text columns go out with the rows' blocks, and a matrix of
// texts of any width, known only at the end, follows every other variable:
// both across more rows than one block holds, the latter in UTF-16 once a
// text is not ASCII (each code unit in its place), none at all when no text came.
TEST(MatTrace, TextColumnsAndAMatrixOfTextsGivenRowByRow) {
  TempDir dir;
  const size_t rows = output::MatTraceSink::kBlockValues + 5;
  const size_t texts = 700000;  // more than the 16 MiB a block of them is transposed in
  double value = 0;
  char word[4];
  const std::vector<output::TraceColumn> columns = {{"v", output::TraceColumn::Kind::real, &value}};
  for (const bool wide : {false, true}) {
    const fs::path file = dir / (wide ? "wide.mat" : "ascii.mat");
    output::MatTraceSink sink(file.string(), static_cast<int64_t>(rows));
    sink.setTextColumns({{"word", 4}}, {word});
    sink.setTrailingText("notes");
    ASSERT_TRUE(sink.begin(columns)) << sink.error();
    for (size_t r = 0; r < rows; ++r) {
      value = static_cast<double>(r);
      std::snprintf(word, sizeof word, "%03zu", r % 1000);
      word[3] = r % 2 == 0 ? 'e' : 'o';
      ASSERT_TRUE(sink.row(static_cast<int64_t>(r), 0.0));
      if (r < texts) {
        const std::string note = (wide && r == texts - 1 ? "\xc3\xbc" : "") + std::to_string(r);
        ASSERT_TRUE(sink.addTrailingText(note));
      }
    }
    sink.finish();
    const auto read = readTexts(file);
    ASSERT_EQ(read.at("word").size(), rows);
    EXPECT_EQ(read.at("word")[0], "000e");
    EXPECT_EQ(read.at("word")[rows - 1],
              std::to_string((rows - 1) % 1000) + ((rows - 1) % 2 == 0 ? "e" : "o"));
    const std::vector<std::string>& notes = read.at("notes");
    ASSERT_EQ(notes.size(), texts);
    ASSERT_EQ(notes[0].size(), wide ? 7u : 6u);
    EXPECT_EQ(notes[0], "0" + std::string(notes[0].size() - 1, ' '));
    EXPECT_EQ(notes[123456], "123456" + std::string(wide ? " " : ""));
    const std::string last = (wide ? "\xfc" : "") + std::to_string(texts - 1);
    EXPECT_EQ(notes[texts - 1], last);  // the widest: no padding
    EXPECT_EQ(readMat(file).size(), 1u);
  }
  output::MatTraceSink none((dir / "none.mat").string(), 1);
  none.setTrailingText("notes");
  ASSERT_TRUE(none.begin(columns));
  ASSERT_TRUE(none.row(0, 0.0));
  none.finish();
  EXPECT_TRUE(readTexts(dir / "none.mat").at("notes").empty());
}

// A CSV row's cells, quoted ones unquoted.
std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += line[i];
    }
  }
  return cells;
}

// A sweep's MAT-file holds the digest as text, blank for a failed run, and
// the failed runs' messages one row each in their order, as the CSV has them.
TEST(MatResults, DigestsAndTheFailedRunsMessagesAreText) {
  TempDir dir;
  const std::string study = "sweep -q " + example("typical.toml").string() +
                            " --vary planner.swingAngle=0,30 --vary executor.runCmd[1][0]=0,3000";
  const Result csv = swingref(study);
  ASSERT_EQ(swingref(study + " -o " + (dir / "r.mat").string()).status, 0);
  std::istringstream lines(csv.out);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("#")) rows.push_back(csvCells(line));
  const std::vector<std::string> header = rows.front();
  rows.erase(rows.begin());
  const size_t digest = std::find(header.begin(), header.end(), "digest") - header.begin();
  const auto texts = readTexts(dir / "r.mat");
  ASSERT_EQ(texts.at("digest").size(), rows.size());
  std::vector<std::string> messages;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string& error = rows[r].back();
    if (!error.empty()) messages.push_back(error);
    EXPECT_EQ(texts.at("digest")[r], error.empty() ? rows[r][digest] : std::string(16, ' ')) << r;
  }
  ASSERT_EQ(messages.size(), 2u);
  ASSERT_EQ(texts.at("errorText").size(), 2u);
  for (size_t i = 0; i < messages.size(); ++i)
    EXPECT_EQ(texts.at("errorText")[i].substr(0, messages[i].size()), messages[i]);
  const std::vector<Column> numbers = readMat(dir / "r.mat");
  const auto failed = std::find_if(numbers.begin(), numbers.end(),
                                   [](const Column& c) { return c.name == "failed"; });
  ASSERT_NE(failed, numbers.end());
  EXPECT_EQ(failed->values, (std::vector<double>{1, 0, 1, 0}));
}

}  // namespace
}  // namespace swingref
