// Numeric rules shared by both blocks. Every conversion and integer sum the
// blocks make goes through these helpers, so the results are the same bits on
// every compiler and optimisation level and no step has undefined behaviour.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swingref {

// The blocks use this literal, not full-precision pi; the sample counts depend on it.
inline constexpr double kPi = 3.14159265358979;

// Truncation toward zero to 32 bits with the x86-64 cvttsd2si result: a NaN or
// a value whose truncation has no 32-bit counterpart gives -2147483648.
// Where the instruction exists it is used directly: it is that result by definition.
constexpr int32_t toInt32(double x) noexcept {
#if defined(__SSE2__)
  if (!std::is_constant_evaluated()) return _mm_cvttsd_si32(_mm_set_sd(x));
#endif
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  return INT32_MIN;
}

// True when x truncates to a 32-bit value without saturating.
constexpr bool fitsInt32(double x) noexcept { return x > -2147483649.0 && x < 2147483648.0; }

// x + 0.5 rounded to a double, then its floor, then toInt32: exact halves go up.
inline int32_t roundHalfUp(double x) noexcept { return toInt32(std::floor(x + 0.5)); }

// Every correct floor gives the same bits, but the x86-64 baseline has no
// floor instruction and takes a dozen to make one, where SSE4.1's roundsd is
// one. A function whose every step rounds is marked with this and compiled
// twice, for the baseline and with SSE4.1, and the loader binds the one the
// CPU runs; the baseline stays what the project is built for. An instruction
// set and not an arch= level: GCC inlines nothing across a change of arch, and
// these functions live on their inlined helpers. GCC's function clones only,
// and only for ELF (the loader's ifunc binds the clone; Windows has none) and
// where the build does not have SSE4.1 already. Flattened: with two
// clones calling them, the file's helpers are no longer called once, and the
// compiler would stop inlining them.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SSE4_1__)
#define SWINGREF_FLOOR_CLONES [[gnu::target_clones("default", "sse4.1"), gnu::flatten]]
#else
#define SWINGREF_FLOOR_CLONES
#endif

// 32-bit sums and increments wrap modulo 2^32 instead of overflowing.
constexpr int32_t wrapAdd(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapSub(int32_t a, int32_t b) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrapIncrement(int32_t a) noexcept { return wrapAdd(a, 1); }

// Sign change by the sign bit alone, so 0.0 becomes -0.0 and a NaN keeps its payload.
constexpr double flipSign(double x) noexcept {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) ^ 0x8000000000000000ULL);
}

}  // namespace swingref
