// Numbers as the trace and the CLI print them: the shortest text that reads
// back to the same double, -0 for negative zero, nan, inf and -inf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace swingref::output {

// Room for any number either function writes, and for the scratch they may
// write past its end.
inline constexpr size_t kNumberChars = 40;

// Both write at out, which has kNumberChars of room, and return the end of the
// number; bytes beyond it within the room may be overwritten.
char* formatReal(char* out, double x) noexcept;
char* formatInteger(char* out, int64_t x) noexcept;

std::string formatReal(double x);

// 10^0 to 10^22, every one exact as a double.
inline constexpr auto kPowersOfTen = [] {
  std::array<double, 23> powers{};
  double p = 1.0;
  for (double& power : powers) power = p, p *= 10.0;
  return powers;
}();
// Below it, formatQuotient is exact.
inline constexpr int64_t kQuotientLimit = int64_t{1} << 51;

// formatReal(n / 10^k), the division rounded as the hardware does, for
// 0 <= n < kQuotientLimit and 0 <= k < kPowersOfTen.size(), without searching
// for the shortest digits: they are n's. A time of a step at a sample rate of
// a power of ten is one.
char* formatQuotient(char* out, int64_t n, int k) noexcept;

}  // namespace swingref::output
