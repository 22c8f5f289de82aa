// Bit-for-bit comparison of doubles: 0.0 and -0.0 differ, NaNs compare by payload.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace swingref::testing {

inline std::string describe(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g (0x%016llx)", x,
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(x)));
  return buf;
}

inline ::testing::AssertionResult sameBits(double actual, double expected) {
  if (std::bit_cast<uint64_t>(actual) == std::bit_cast<uint64_t>(expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << describe(actual) << ", want " << describe(expected);
}

}  // namespace swingref::testing

#define EXPECT_BITS(actual, expected) EXPECT_TRUE(::swingref::testing::sameBits((actual), (expected)))
