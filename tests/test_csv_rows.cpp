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
#include <vector>

#include "output/csv_trace_sink.h"
#include "output/number_format.h"
#include "output/output_target.h"
#include "tests/module_fixture.h"

namespace swingref {
namespace {

using sim::TraceColumn;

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
  testing::TempDir dir;
  const auto file = dir / "rows.csv";
  std::string want = "step,t,a,b,flag\n";
  {
    sim::OutputTarget out(file.string());
    sim::CsvTraceSink sink(out);
    ASSERT_TRUE(sink.begin(columns));
    const size_t n = std::size(values);
    for (size_t i = 0; i < n; ++i) {
      a = values[i];
      b = values[n - 1 - i];
      flag = static_cast<int32_t>(i % 2);
      const double t = static_cast<double>(i) / 100.0;
      ASSERT_TRUE(sink.row(static_cast<int64_t>(i), t));
      want += std::to_string(i) + "," + sim::formatReal(t) + "," + sim::formatReal(a) + "," +
              sim::formatReal(b) + "," + std::to_string(flag) + "\n";
    }
    sink.finish();
  }
  std::ifstream in(file);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), want);
}

// Integers counting up take the text before with one added: the carries,
// the growth by a digit, the signs and the jumps must read as afresh.
TEST(CsvRows, IntegersCountingUpReadAsTheirText) {
  const int64_t steps[] = {
      0,   1,    2,    9,    10,     11,     99,     100,           101,       7, 8,
      999, 1000, 1000, 1001, 199999, 200000, 200001, INT64_MAX - 1, INT64_MAX, 0};
  const int32_t counts[] = {-3,        -2,        -1,
                            0,         1,         2,
                            9,         10,        19,
                            20,        20,        9,
                            10,        INT32_MIN, INT32_MIN + 1,
                            -10,       -9,        INT32_MAX - 1,
                            INT32_MAX, 0,         1};
  static_assert(std::size(steps) == std::size(counts));
  int32_t count = 0;
  const std::vector<TraceColumn> columns = {{"step", TraceColumn::Kind::step},
                                            {"count", TraceColumn::Kind::integer, nullptr, &count}};
  testing::TempDir dir;
  const auto file = dir / "counts.csv";
  std::string want = "step,count\n";
  {
    sim::OutputTarget out(file.string());
    sim::CsvTraceSink sink(out);
    ASSERT_TRUE(sink.begin(columns));
    for (size_t i = 0; i < std::size(steps); ++i) {
      count = counts[i];
      ASSERT_TRUE(sink.row(steps[i], 0.0));
      want += std::to_string(steps[i]) + "," + std::to_string(count) + "\n";
    }
    sink.finish();
  }
  std::ifstream in(file);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), want);
}

}  // namespace
}  // namespace swingref
