// The one trace reader: what it takes and what it refuses, CSV and MAT, with
// the message each refusal gives. `swingref diff` (tests/test_run_command.cpp)
// and swingref.read_trace (python/tests/test_trace.py) read through it.
#include <gtest/gtest.h>
#include <matio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/trace_file.h"
#include "tests/cli_fixture.h"

namespace swingref {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::writeFile;

// One input the reader must take. `what` labels the case in a failure message, and `bytes` is the
// whole file, line ends included.
struct Accepted {
  const char* what;
  std::string bytes;
};

// Each of these reads as step 0, 1 and t 0, 0.5.
TEST(TraceFile, TakesWhatOtherToolsWrite) {
  // Each input varies one thing about the same two rows, so a single expected table serves them
  // all. For instance `+5e-1` and `0.5` must give the same double.
  const Accepted cases[] = {
      {"LF", "step,t\n0,0\n1,0.5\n"},
      {"CRLF", "step,t\r\n0,0\r\n1,0.5\r\n"},
      {"no line end at the end", "step,t\n0,0\n1,0.5"},
      {"blanks around fields", " step ,\tt\n 0 , 0\t\n1,  0.5 \n"},
      {"comments above the header", "# swingref 0.1.0\n#   steps = 2\nstep,t\n0,0\n1,0.5\n"},
      {"quoted names and numbers", "\"step\",\"t\"\n0,\"0\"\n1,0.5\n"},
      {"a leading +", "step,t\n+0,0\n1,+5e-1\n"},
      {"a byte-order mark", "\xEF\xBB\xBFstep,t\n0,0\n1,0.5\n"},
      {"a byte-order mark before comments", "\xEF\xBB\xBF# saved\nstep,t\n0,0\n1,0.5\n"},
  };
  TempDir dir;
  for (const Accepted& c : cases) {
    const fs::path file = dir / "trace.csv";
    // Every case writes to the same path, so each file replaces the one before.
    writeFile(file, c.bytes);
    try {
      const output::TraceTable table = output::readTraceFile(file.string());
      EXPECT_EQ(table.names, (std::vector<std::string>{"step", "t"})) << c.what;
      // Exact comparison of doubles works here because 0, 1 and 0.5 have exact binary forms.
      EXPECT_EQ(table.columns, (std::vector<std::vector<double>>{{0, 1}, {0, 0.5}})) << c.what;
    } catch (const output::TraceFileError& error) {
      // Catching the refusal inside the loop ties it to its case and lets the remaining cases run.
      ADD_FAILURE() << c.what << ": " << error.what();
    }
  }
}

// One input the reader must refuse, with the exact message expected. `fault` leaves out the path
// because the temporary directory is known only at run time.
struct Refused {
  const char* what;
  std::string bytes;
  std::string fault;  // after "PATH"
};

TEST(TraceFile, RefusesWhatIsNoTraceWithItsPlace) {
  // A row of exactly the bound's length. The case that uses it appends one more `1`, so the row is
  // refused for a single byte too many.
  const std::string longest(output::kMaxTraceLineBytes, '1');
  const std::string tooLong =
      ":2: not a trace: a line longer than any trace row can be (more than " +
      std::to_string(output::kMaxTraceLineBytes) + " bytes)";
  const Refused cases[] = {
      {"zero bytes", "", ": not a trace: the file is empty"},
      {"comments only", "# swingref\n", ": not a trace: no header after the comments"},
      {"an empty header", "\nt\n", ":1: not a trace: the header line is empty"},
      {"a name given twice", "step,t,t\n0,0,0\n", ":1: the column name t is given twice"},
      {"a name given twice, blanks aside", "t, t\n0,0\n", ":1: the column name t is given twice"},
      {"a column with no name", "step,,t\n0,0,0\n", ":1: column 2 has no name"},
      {"a header of zero bytes", std::string(100, '\0') + "\n0\n",
       ":1: not a trace: the header holds a byte that is no text"},
      {"a row of one byte more than the longest", "t\n" + longest + "1\n", tooLong},
      {"a field over 131072 bytes", "t\n" + std::string(131073, '1') + "\n", tooLong},
      {"a header line too long", std::string(output::kMaxTraceLineBytes + 1, 'x'),
       ":1: not a trace: a line longer than any trace row can be (more than " +
           std::to_string(output::kMaxTraceLineBytes) + " bytes)"},
      {"too few values", "step,t\n0\n", ":2: 1 values, the header has 2 columns"},
      {"too many values", "step,t\n0,0,0\n", ":2: 3 values, the header has 2 columns"},
      {"a blank line", "step,t\n0,0\n\n", ":3: 1 values, the header has 2 columns"},
      {"no number", "step,t\n0,x\n", ":2: t: not a number: 'x'"},
      {"an empty field", "step,t\n0,\n", ":2: t: not a number: ''"},
      {"a control byte, escaped", "step,t\n0,1\x1b[2J\n", ":2: t: not a number: '1\\x1b[2J'"},
      {"a number beyond a double", "t\n1e400\n", ":2: t: not a number: '1e400'"},
      {"a step that is not whole", "step,t\n0,0\n0.5,1\n", ":3: step 0.5 is not a whole number"},
      {"a step that does not rise", "step,t\n0,0\n2,1\n2,2\n", ":4: step 2 does not follow step 2"},
      {"a step of NaN", "step\nnan\n", ":2: step nan is not a whole number"},
  };
  TempDir dir;
  for (const Refused& c : cases) {
    const std::string path = (dir / "trace.csv").string();
    writeFile(path, c.bytes);
    try {
      output::readTraceFile(path);
      // Reached only when the read did not throw. Without it, an input wrongly taken would pass
      // unnoticed.
      ADD_FAILURE() << c.what << ": was read";
    } catch (const output::TraceFileError& error) {
      // The whole message is compared, not a part of it, so a change to any wording in the reader
      // must be made here too.
      EXPECT_EQ(std::string(error.what()), path + c.fault) << c.what;
    }
  }
}

// A device that never ends a line is refused at the bound, in bounded memory.
TEST(TraceFile, RefusesAnEndlessLineAtItsBound) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  // The inner try checks the message and then rethrows, because EXPECT_THROW must still see the
  // exception leave the block. The length fault is expected here, not the one for a byte that is
  // no text, although the input is all zero bytes.
  EXPECT_THROW(
      {
        try {
          output::readTraceFile("/dev/zero");
        } catch (const output::TraceFileError& error) {
          EXPECT_TRUE(testing::contains(error.what(), "/dev/zero:1: not a trace: a line longer"))
              << error.what();
          throw;
        }
      },
      output::TraceFileError);
}

// The columns a caller leaves out are checked as strictly but not held; the
// step column's rule holds even when step is left out.
TEST(TraceFile, KeepsTheChosenColumns) {
  TempDir dir;
  const std::string path = (dir / "trace.csv").string();
  writeFile(path, "step,t,aPos\n0,0,1\n1,0.01,2\n");
  // The predicate is asked by column name. With only aPos chosen, the table holds one name and one
  // column, and the values 1 and 2 come from the third field of each row.
  const output::TraceTable table =
      output::readTraceFile(path, [](const std::string& name) { return name == "aPos"; });
  EXPECT_EQ(table.names, std::vector<std::string>{"aPos"});
  EXPECT_EQ(table.columns, (std::vector<std::vector<double>>{{1, 2}}));
  const auto noStep = [](const std::string& name) { return name != "step"; };
  // In the first input the bad field is in t, which noStep keeps. In the second, t is good and the
  // fault is in the left-out step column, where 0 comes after 1.
  for (const char* bytes : {"step,t\n0,0\n1,x\n", "step,t\n1,0\n0,1\n"}) {
    writeFile(path, bytes);
    EXPECT_THROW(output::readTraceFile(path, noStep), output::TraceFileError) << bytes;
  }
}

// A MAT-file written by another tool, one variable per column, each of the
// given class with the given values.
struct MatColumn {
  std::string name;
  matio_classes type;
  std::vector<double> values;
  size_t columns = 1;  // 1 for a column vector
};

// The values as the class's own element type, in bytes.
template <class T>
std::vector<char> bytesAs(const std::vector<double>& values) {
  std::vector<char> bytes(values.size() * sizeof(T));
  for (size_t i = 0; i < values.size(); ++i) {
    const T value = static_cast<T>(values[i]);
    std::memcpy(bytes.data() + i * sizeof(T), &value, sizeof(T));
  }
  return bytes;
}

// Writes the columns in order to a new level 5 MAT-file. ASSERT macros need a function returning
// void, and a failed one leaves only this function: the calling test goes on.
void writeMat(const std::string& path, const std::vector<MatColumn>& columns) {
  mat_t* mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
  ASSERT_NE(mat, nullptr);
  for (const MatColumn& c : columns) {
    // Rows by columns. The three values of `row` with columns 3 give 1 x 3, and four values with
    // columns 2 give a 2 x 2 matrix. The number of values must be a multiple of `columns`.
    size_t dims[2] = {c.values.size() / c.columns, c.columns};
    std::vector<char> data;
    matio_types type = MAT_T_DOUBLE;
    // The buffer's element type and `type` must change together, since matio reads the buffer as
    // `type` says. A class without its own case is handed over as doubles.
    switch (c.type) {
      case MAT_C_INT32:
        data = bytesAs<int32_t>(c.values), type = MAT_T_INT32;
        break;
      case MAT_C_SINGLE:
        data = bytesAs<float>(c.values), type = MAT_T_SINGLE;
        break;
      case MAT_C_UINT8:
        data = bytesAs<uint8_t>(c.values), type = MAT_T_UINT8;
        break;
      case MAT_C_INT64:
        data = bytesAs<int64_t>(c.values), type = MAT_T_INT64;
        break;
      default:
        data = bytesAs<double>(c.values);
        break;
    }
    // With 0 as the last argument matio copies the data, so the buffer may go at the end of each
    // pass.
    matvar_t* var = Mat_VarCreate(c.name.c_str(), c.type, type, 2, dims, data.data(), 0);
    ASSERT_NE(var, nullptr);
    // Uncompressed, so that names and size fields stand in the file as plain bytes. The tests that
    // patch a written file depend on this.
    ASSERT_EQ(Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE), 0);
    Mat_VarFree(var);
  }
  Mat_Close(mat);
}

TEST(TraceFile, TakesAnyRealNumericMatClass) {
  TempDir dir;
  const std::string path = (dir / "trace.mat").string();
  // iw1 reaches to 2^53 on both sides, up to which a double holds every integer exactly. The aPos
  // values are exact in single precision, so they come back equal as doubles. `row` is a 1 x 3 row
  // vector and must read like a column.
  writeMat(path, {{"step", MAT_C_INT32, {0, 1, 2}},
                  {"t", MAT_C_DOUBLE, {0, 0.01, 0.02}},
                  {"aPos", MAT_C_SINGLE, {0.5, -1.25, 3}},
                  {"iw0", MAT_C_UINT8, {0, 1, 255}},
                  {"iw1", MAT_C_INT64, {-9007199254740992.0, 0, 9007199254740992.0}},
                  {"row", MAT_C_DOUBLE, {4, 5, 6}, 3}});
  const output::TraceTable table = output::readTraceFile(path);
  EXPECT_EQ(table.names, (std::vector<std::string>{"step", "t", "aPos", "iw0", "iw1", "row"}));
  EXPECT_EQ(table.columns,
            (std::vector<std::vector<double>>{{0, 1, 2},
                                              {0, 0.01, 0.02},
                                              {0.5, -1.25, 3},
                                              {0, 1, 255},
                                              {-9007199254740992.0, 0, 9007199254740992.0},
                                              {4, 5, 6}}));
}

TEST(TraceFile, RefusesMatVariablesThatAreNoColumns) {
  struct Case {
    const char* what;
    std::vector<MatColumn> columns;
    std::string fault;
  };
  // The int64 case uses 2^53 + 2 because the values pass through a double here, and 2^53 + 1 would
  // be rounded before it was written. Rows in the step message count from 1: in 0, 2, 1 the fault
  // is at row 3.
  const Case cases[] = {
      // matio writes no name twice: the second is renamed in the file's bytes.
      {"a name given twice",
       {{"t", MAT_C_DOUBLE, {0}}, {"u", MAT_C_DOUBLE, {1}}},
       ": the column name t is given twice"},
      {"a matrix", {{"t", MAT_C_DOUBLE, {0, 1, 2, 3}, 2}}, ": t is not a real numeric vector"},
      {"text",
       {{"t", MAT_C_DOUBLE, {0}}, {"note", MAT_C_CHAR, {}}},
       ": note is not a real numeric vector"},
      {"an integer beyond a double",
       {{"iw0", MAT_C_INT64, {9007199254740994.0}}},
       ": iw0 holds an integer a double cannot hold exactly"},
      {"different lengths",
       {{"t", MAT_C_DOUBLE, {0, 1}}, {"aPos", MAT_C_DOUBLE, {0}}},
       ": columns of different lengths"},
      {"a step that does not rise",
       {{"step", MAT_C_INT32, {0, 2, 1}}},
       ": step 1 does not follow step 2 (row 3)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = (dir / "trace.mat").string();
    // Clears the last case's file, so that a failed write cannot leave it to be read in place of
    // this one.
    fs::remove(path);
    std::vector<MatColumn> columns = c.columns;
    // A last column of class MAT_C_CHAR only marks the text case and its empty values are not
    // used. At least one column must stay after the pop, because `columns.back()` is asked again
    // below.
    if (columns.back().type == MAT_C_CHAR) {
      // A text variable: write it with matio's own char type.
      columns.pop_back();
      writeMat(path, columns);
      // Opened for reading and writing, so the text variable is added after the columns already
      // there.
      mat_t* mat = Mat_Open(path.c_str(), MAT_ACC_RDWR);
      ASSERT_NE(mat, nullptr);
      char text[] = "hello";
      // Five characters, without the literal's closing zero.
      size_t dims[2] = {1, 5};
      matvar_t* var = Mat_VarCreate("note", MAT_C_CHAR, MAT_T_UTF8, 2, dims, text, 0);
      ASSERT_EQ(Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE), 0);
      Mat_VarFree(var);
      Mat_Close(mat);
    } else {
      writeMat(path, columns);
    }
    // The name u marks the case to patch.
    if (columns.back().name == "u") {
      std::string bytes = testing::slurp(path);
      const std::string name("\x01\x00\x01\x00u", 5);  // miINT8, 1 byte, in a small element
      ASSERT_NE(bytes.find(name), std::string::npos);
      // Offset 4 skips the type and length in front of the name. One letter replaces another, so
      // no size in the file changes.
      bytes[bytes.find(name) + 4] = 't';
      writeFile(path, bytes);
    }
    try {
      output::readTraceFile(path);
      ADD_FAILURE() << c.what << ": was read";
    } catch (const output::TraceFileError& error) {
      EXPECT_EQ(std::string(error.what()), path + c.fault) << c.what;
    }
  }
}

// matio stops at an element that is no variable, and what follows would be
// lost without a word; the same for a size field that claims the whole file.
TEST(TraceFile, RefusesAMatFileReadOnlyInPart) {
  TempDir dir;
  const std::string path = (dir / "trace.mat").string();
  writeMat(path, {{"t", MAT_C_DOUBLE, {0, 1}}, {"aPos", MAT_C_DOUBLE, {2, 3}}});
  const std::string bytes = testing::slurp(path);
  uint32_t first = 0;  // the size of t's element, after its tag
  ASSERT_GT(bytes.size(), 136u);
  // A level 5 file has a 128-byte header, then elements that each begin with a 4-byte type and a
  // 4-byte size. The size of t's element is therefore at 128 + 4 = 132.
  std::memcpy(&first, bytes.data() + 132, 4);
  // Skips the header, the tag and the data rounded up to a multiple of 8: a size of 61 would count
  // as 64. The assertion below confirms that another variable begins there.
  const size_t second = 128 + 8 + (first + 7) / 8 * 8;
  ASSERT_EQ(bytes.substr(second, 1), "\x0e");  // miMATRIX
  // A complete element of type 1 with a size of 8 and eight zero bytes. Its 16 bytes keep what
  // follows aligned to 8. The length is given because the literal contains zeros.
  const std::string element("\x01\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16);
  std::string damaged = bytes.substr(0, second) + element + bytes.substr(second);
  writeFile(path, damaged);
  try {
    output::readTraceFile(path);
    ADD_FAILURE() << "was read";
  } catch (const output::TraceFileError& error) {
    // The expected count is 2, so aPos must be counted even though matio stops before reaching it.
    EXPECT_EQ(std::string(error.what()),
              path + ": damaged: only 1 of its 2 variables could be read");
  }
  // Starts again from the intact bytes, so the oversized size field is the only damage. In
  // little-endian order it reads 0x7fffffff, or 2147483647 bytes, far more than the file holds.
  damaged = bytes;
  damaged.replace(132, 4, "\xff\xff\xff\x7f");
  writeFile(path, damaged);
  EXPECT_THROW(output::readTraceFile(path), output::TraceFileError);
}

}  // namespace
}  // namespace swingref
