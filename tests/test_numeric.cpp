/*
 * Tables of edge values hold the double-to-int32 conversions, wrapping sums and sign flip to exact
 * results, including inputs where a plain C++ cast or signed sum is undefined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/numeric.h"
#include "tests/bits.h"

namespace swingref {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Numeric, ToInt32TruncatesTowardZeroAndSaturatesLikeX86) {
  struct Case {
    double x;
    int32_t want;
  } cases[] = {
      {0.9, 0},        {-0.9, 0},         {-0.0, 0},           {100.9, 100},
      {-12.5, -12},    {2147483647.9, INT32_MAX}, {-2147483648.9, INT32_MIN},
      {2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {kNaN, INT32_MIN},
      {kInf, INT32_MIN}, {-kInf, INT32_MIN}, {1e300, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(toInt32(c.x), c.want) << c.x;
}

// Halves go toward positive infinity, not away from zero: -12.5 + 0.5 floors to -12. At
// 2147483647.5 the sum is 2^31, out of range, hence INT32_MIN.
TEST(Numeric, RoundHalfUpSendsExactHalvesUp) {
  struct Case {
    double x;
    int32_t want;
  } cases[] = {
      {12.5, 13}, {-12.5, -12}, {2.5, 3}, {12.49, 12}, {-0.5, 0}, {-0.51, -1},
      // The sum is rounded to 1.0 before the floor.
      {0.49999999999999994, 1},
      {2147483646.5, INT32_MAX}, {2147483647.5, INT32_MIN}, {kNaN, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(roundHalfUp(c.x), c.want) << c.x;
}

TEST(Numeric, IntegerSumsWrap) {
  EXPECT_EQ(wrapAdd(INT32_MAX, 1), INT32_MIN);
  // The true sum is -2^32, which is 0 modulo 2^32.
  EXPECT_EQ(wrapAdd(INT32_MIN, INT32_MIN), 0);
  EXPECT_EQ(wrapSub(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(wrapIncrement(INT32_MAX), INT32_MIN);
  EXPECT_EQ(wrapAdd(-12, 5), -7);
}

TEST(Numeric, FlipSignFlipsOnlyTheSignBit) {
  // 0.0 == -0.0 holds, so ordinary equality would miss an unflipped zero.
  EXPECT_BITS(flipSign(0.0), -0.0);
  EXPECT_BITS(flipSign(-0.0), 0.0);
  EXPECT_BITS(flipSign(2.0), -2.0);
  EXPECT_BITS(flipSign(-kInf), kInf);
  EXPECT_TRUE(std::isnan(flipSign(kNaN)));
  EXPECT_TRUE(std::signbit(flipSign(kNaN)));
}

}  // namespace
}  // namespace swingref
