// Helpers shared by the fuzz targets: doubles drawn either from a table of
// values that sit on the edges of the blocks' arithmetic or from raw bits.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

namespace swingref::fuzz {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Values on which truncation, rounding, comparison and the clamp change behaviour.
inline constexpr double kEdgeValues[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    -0.5,
    0.49999999999999994,
    0.9,
    1.5,
    2.0,
    12.5,
    -12.5,
    30.0,
    100.0,
    100.9,
    5336.0,
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    -2147483649.0,
    4294967296.0,
    1e300,
    -1e300,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    kInf,
    -kInf,
    kNaN,
    -kNaN,
};

inline double rawDouble(FuzzedDataProvider& p) {
  return std::bit_cast<double>(p.ConsumeIntegral<uint64_t>());
}

inline double pick(FuzzedDataProvider& p, std::span<const double> table) {
  return table[p.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
}

// An arbitrary double: an edge value, a small whole number, or any bit pattern.
inline double anyDouble(FuzzedDataProvider& p) {
  switch (p.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return pick(p, kEdgeValues);
    case 1:
      return static_cast<double>(p.ConsumeIntegralInRange<int>(-100, 10000));
    default:
      return rawDouble(p);
  }
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

#define SWINGREF_FUZZ_CHECK(cond)               \
  do {                                          \
    if (!(cond)) ::swingref::fuzz::fail(#cond); \
  } while (0)

inline bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace swingref::fuzz
