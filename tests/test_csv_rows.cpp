// CSV rows: each column's text is the number text of its value, whether the
// value is new or repeats the one of the row before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "output/csv_trace_sink.h"
#include "output/number_format.h"
#include "output/output_target.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

using output::TraceColumn;

// The text a sink writes to a file of `rows` rows: setRow(i) sets the values
// of row i and gives its step and time.
template <class SetRow>
std::string csvOf(const std::vector<TraceColumn>& columns, size_t rows, SetRow setRow) {
  testing::TempDir dir;
  const auto file = dir / "rows.csv";
  {
    output::OutputTarget out(file.string());
    output::CsvTraceSink sink(out);
    EXPECT_TRUE(sink.begin(columns)) << sink.error();
    for (size_t i = 0; i < rows; ++i) {
      const auto [step, time] = setRow(i);
      if (!sink.row(step, time)) {
        ADD_FAILURE() << "row " << i << ": " << sink.error();
        break;
      }
    }
    sink.finish();
  }
  std::ifstream in(file);
  std::stringstream got;
  got << in.rdbuf();
  return got.str();
}

TEST(CsvRows, RepeatedAndChangedValuesReadAsTheirNumberText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0,
                           0.0,
                           -0.0,
                           -0.0,
                           2.0,
                           2.0,
                           -2.0,
                           13.089969389957458,
                           13.089969389957458,
                           1e300,
                           nan,
                           -nan,
                           INFINITY,
                           -INFINITY,
                           0.1,
                           0.1 + 0.2,
                           5e-324,
                           5e-324,
                           0.0};
  double a = 0.0, b = 0.0;
  int32_t flag = 0;
  const std::vector<TraceColumn> columns = {{"step", TraceColumn::Kind::step},
                                            {"t", TraceColumn::Kind::time},
                                            {"a", TraceColumn::Kind::real, &a},
                                            {"b", TraceColumn::Kind::real, &b},
                                            {"flag", TraceColumn::Kind::integer, nullptr, &flag}};
  std::string want = "step,t,a,b,flag\n";
  const size_t n = std::size(values);
  const std::string got = csvOf(columns, n, [&](size_t i) {
    a = values[i];
    b = values[n - 1 - i];
    flag = static_cast<int32_t>(i % 2);
    const double t = static_cast<double>(i) / 100.0;
    want += std::to_string(i) + "," + output::formatReal(t) + "," + output::formatReal(a) + "," +
            output::formatReal(b) + "," + std::to_string(flag) + "\n";
    return std::pair{static_cast<int64_t>(i), t};
  });
  EXPECT_EQ(got, want);
}

// Integers counting up take the text before with one added, and a time that
// is the step over a power of ten the step's digits: the carries, the growth
// by a digit, the signs, the jumps and the times that are not such a quotient
// must read as afresh.
TEST(CsvRows, CountsAndStepTimesReadAsTheirText) {
  struct Row {
    int64_t step;
    int32_t count;
  };
  const Row rows[] = {{0, -3},
                      {1, -2},
                      {2, -1},
                      {9, 0},
                      {10, 1},
                      {11, 2},
                      {99, 9},
                      {100, 10},
                      {101, 19},
                      {7, 20},
                      {8, 20},
                      {999, 9},
                      {1000, 10},
                      {1000, INT32_MIN},
                      {1001, INT32_MIN + 1},
                      {199999, -10},
                      {200000, -9},
                      {200001, INT32_MAX - 1},
                      {INT64_MAX - 1, INT32_MAX},
                      {INT64_MAX, 0},
                      {0, 1}};
  int32_t count = 0;
  const std::vector<TraceColumn> columns = {{"step", TraceColumn::Kind::step},
                                            {"t", TraceColumn::Kind::time},
                                            {"count", TraceColumn::Kind::integer, nullptr, &count}};
  std::string want = "step,t,count\n";
  const std::string got = csvOf(columns, std::size(rows), [&](size_t i) {
    count = rows[i].count;
    const double n = static_cast<double>(rows[i].step);
    const double t = i % 4 == 3 ? n / 3.0 : i % 4 == 2 ? n / 1000.0 + 1e-9 : n / 1000.0;
    want += std::to_string(rows[i].step) + "," + output::formatReal(t) + "," +
            std::to_string(count) + "\n";
    return std::pair{rows[i].step, t};
  });
  EXPECT_EQ(got, want);
}

// Long runs of rows, across many hand-overs of the output buffer, where the
// text before is copied from the line before wherever that lies: times of
// consecutive steps at sample rates of 1, 100, 10^4 and 10^9 Hz (through
// 0.0009 to 0.001, 9.99 to 10, the scientific notation of 1e-04 to 9e-04,
// and 0.99999 to 1.00005, whose steps end in up to eight zeros), values
// repeating in runs of every length up to 7, and a line of one short column,
// whose text before lies closer behind than the bytes copied.
TEST(CsvRows, LongRunsReadAsAfreshAcrossTheBuffer) {
  struct Case {
    double rate;
    bool narrow;  // the one column a alone
    int64_t first = 0;
  };
  for (const Case c : {Case{1, false}, Case{100, false}, Case{1e4, false}, Case{100, true},
                       Case{1e9, false, 999990000}}) {
    SCOPED_TRACE(::testing::Message() << "rate " << c.rate << (c.narrow ? ", narrow" : ""));
    double a = 0.0;
    int32_t count = 0;
    std::vector<TraceColumn> columns = {{"a", TraceColumn::Kind::real, &a}};
    if (!c.narrow)
      columns = {{"step", TraceColumn::Kind::step},
                 {"t", TraceColumn::Kind::time},
                 {"a", TraceColumn::Kind::real, &a},
                 {"count", TraceColumn::Kind::integer, nullptr, &count}};
    std::string want = c.narrow ? "a\n" : "step,t,a,count\n";
    constexpr size_t kRows = 60000;
    int64_t run = 0;
    const std::string got = csvOf(columns, kRows, [&](size_t i) {
      const int64_t step = c.first + static_cast<int64_t>(i);
      if (step % (run % 7 + 1) == 0) {
        ++run;
        a = static_cast<double>(run) / 7.0;
      }
      count = static_cast<int32_t>(step % 1013) - 50;
      const double t = static_cast<double>(step) / c.rate;
      if (c.narrow)
        want += output::formatReal(a) + "\n";
      else
        want += std::to_string(step) + "," + output::formatReal(t) + "," + output::formatReal(a) +
                "," + std::to_string(count) + "\n";
      return std::pair{step, t};
    });
    ASSERT_GT(want.size(), 4 * output::OutputTarget::kBufferSize);
    EXPECT_TRUE(got == want) << "the file differs from the rows formatted afresh";
  }
}

// Values that come back rows later, as a swing's positions do every period,
// take the text kept from when they were met: a cycle of values well within
// the table of kept texts, one of many more than it holds (each text
// overwritten before it comes back), values met before in another column,
// and texts too long to be kept. Every line must read as afresh.
TEST(CsvRows, ValuesMetBeforeReadAsTheirNumberText) {
  std::vector<double> few, many;
  for (int k = 0; k < 3000; ++k)
    few.push_back(k % 10 == 0 ? -(k + 1) * 1.2345678901234567e-300 : 1.0 + k / 7.0);
  for (int k = 0; k < 50000; ++k)
    many.push_back(k % 3 == 0   ? -(k + 1) * 1.2345678901234567e-300
                   : k % 3 == 1 ? few[static_cast<size_t>(k) % few.size()]
                                : std::ldexp(1.0 + k / 65536.0, k % 200 - 100));
  double a = 0.0, b = 0.0;
  const std::vector<TraceColumn> columns = {{"step", TraceColumn::Kind::step},
                                            {"a", TraceColumn::Kind::real, &a},
                                            {"b", TraceColumn::Kind::real, &b}};
  std::string want = "step,a,b\n";
  const std::string got = csvOf(columns, 150000, [&](size_t i) {
    a = few[i % few.size()];
    b = many[i % many.size()];
    want += std::to_string(i) + "," + output::formatReal(a) + "," + output::formatReal(b) + "\n";
    return std::pair{static_cast<int64_t>(i), 0.0};
  });
  EXPECT_TRUE(got == want) << "the file differs from the rows formatted afresh";
}

}  // namespace
}  // namespace swingref
