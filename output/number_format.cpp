#include "output/number_format.h"

// The full table of Dragonbox's powers of ten (10 KB) rather than one in 27
// of them, from which the others are rebuilt with two more 128-bit products
// a number. This is the one file that includes fmt, so every use of it in
// the program sees the same table.
#define FMT_USE_FULL_CACHE_DRAGONBOX 1
#include <fmt/format.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace swingref::output {
namespace {

char* copyText(char* out, const char* text) noexcept {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// Below 2^53 a whole number's shortest digits are the number itself, so the
// fixed text from them is exact, as to_chars writes it; above, to_chars has
// the last word.
constexpr double kExactWholeLimit = 9007199254740992.0;

// Dragonbox gives a double's shortest digits as a whole number of at most 17
// digits. Scaled up to exactly 17 digits, its text is the first digit and
// two blocks of eight, each block made in one 64-bit word: no table, no
// chain of divisions, one store a block.
constexpr int kSignificandDigits = 17;

constexpr auto kPowersOfTenWhole = [] {
  std::array<uint64_t, kSignificandDigits + 1> powers{};
  uint64_t p = 1;
  for (uint64_t& power : powers) power = p, p *= 10;
  return powers;
}();

// Text in a word holds its first character in its lowest byte.
static_assert(std::endian::native == std::endian::little);

// The eight digits of x < 10^8, leading zeros included: x split into two
// halves of four digits, each half into two pairs, each pair into two
// digits, every lane of the word at once. A lane's quotient q by 10^k is a
// multiplication and a shift (10486 / 2^20 for 100 below 10^4, 103 / 2^10 for
// 10 below 100), and adding q (2^w - 10^k) leaves the remainder in the lane
// and moves q up into the next lane of w bits; all x below 10^8 were
// checked. The word ends with the digits last first, and swapping its bytes
// puts them in order.
uint64_t eightDigits(uint32_t x) noexcept {
  uint64_t v = x + uint64_t{x / 10000} * ((uint64_t{1} << 32) - 10000);
  v += ((v * 10486 >> 20) & 0x0000007F0000007F) * ((1 << 16) - 100);
  v += ((v * 103 >> 10) & 0x000F000F000F000F) * ((1 << 8) - 10);
  return __builtin_bswap64(v | 0x3030303030303030);
}

// Writes the significand's digits at out, scaled up to 17 with zeros, and
// returns the 16 after the first, the text of the bytes out + 1 to out + 16.
[[gnu::always_inline]] inline __uint128_t writeDigits(char* out, uint64_t significand,
                                                      int digits) noexcept {
  constexpr uint64_t kBlock = 100000000;
  const uint64_t scaled =
      significand * kPowersOfTenWhole[static_cast<size_t>(kSignificandDigits - digits)];
  const uint64_t first = scaled / (kBlock * kBlock);
  const uint64_t rest = scaled - first * (kBlock * kBlock);
  const uint64_t high = rest / kBlock;
  const __uint128_t text = __uint128_t{eightDigits(static_cast<uint32_t>(rest - high * kBlock))}
                               << 64 |
                           eightDigits(static_cast<uint32_t>(high));
  out[0] = static_cast<char>('0' + first);
  std::memcpy(out + 1, &text, sizeof text);
  return text;
}

// The text to_chars gives x (finite, nonzero, positive) in its plain format
// when that is the fixed notation, from its shortest digits (Dragonbox's,
// which are Ryu's, without trailing zeros) and their exponent; nullptr when
// the scientific notation is shorter, or for a large whole number, which are
// left to to_chars. The notation with fewer characters wins, the fixed one on
// a tie. Bytes past the end, within kNumberChars, may be overwritten.
[[gnu::always_inline]] inline char* fixedText(char* out, double x, uint64_t shortest,
                                              int exponent) noexcept {
  const int digits = fmt::detail::count_digits(shortest);
  const int wholeDigits = digits + exponent;
  // A point within the digits: the fixed text is one longer than the
  // digits, the scientific one at least four.
  if (exponent < 0 && wholeDigits > 0) {
    // The digits from the point on move up by one, over all of them written
    // in place.
    const __uint128_t rest = writeDigits(out, shortest, digits);
    const __uint128_t fraction = rest >> (8 * (wholeDigits - 1));
    std::memcpy(out + wholeDigits + 1, &fraction, sizeof fraction);
    out[wholeDigits] = '.';
    return out + digits + 1;
  }
  const int scientificExponent = digits - 1 + exponent;
  const int scientificLength =
      digits + (digits > 1) + 2 + (scientificExponent <= -100 || scientificExponent >= 100 ? 3 : 2);
  const int fixedLength = exponent >= 0 ? wholeDigits : 2 - exponent;
  if (scientificLength < fixedLength || (exponent >= 0 && x >= kExactWholeLimit)) return nullptr;
  // Past here the fixed text is a whole number below 2^53, of at most 16
  // digits, or a number below 1 with at most three zeros after the point.
  if (exponent >= 0) {
    // The scaled digits end in the zeros a whole number's text has.
    writeDigits(out, shortest, digits);
    return out + wholeDigits;
  }
  std::memcpy(out, "0.0000", 6);
  writeDigits(out + 2 - wholeDigits, shortest, digits);
  return out + 2 - exponent;
}

}  // namespace

[[gnu::flatten]] char* formatReal(char* out, double x) noexcept {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  constexpr uint64_t kSign = uint64_t{1} << 63;
  constexpr uint64_t kInfinity = 0x7FF0000000000000;
  // Zero, infinities and NaNs in one test: a magnitude of 0 wraps around.
  const uint64_t magnitude = bits & ~kSign;
  if (magnitude - 1 >= kInfinity - 1) {
    // to_chars would print the sign of a NaN; a NaN is just nan here.
    if (magnitude > kInfinity) return copyText(out, "nan");
    if (magnitude == kInfinity) return copyText(out, bits & kSign ? "-inf" : "inf");
    return copyText(out, bits & kSign ? "-0" : "0");
  }
  char* const start = out;
  *out = '-';
  out += bits >> 63;
  const double positive = std::bit_cast<double>(magnitude);
  const auto decimal = fmt::detail::dragonbox::to_decimal(positive);
  if (char* const end = fixedText(out, positive, decimal.significand, decimal.exponent)) return end;
  return std::to_chars(start, start + kNumberChars, x).ptr;
}

// x = n / 10^k lies within half an ulp of the decimal n * 10^-k, and below
// 2^51 an ulp of x is less than 10^-k, so no other decimal of k places, nor
// any with fewer digits (those are among them), reads back as x: the shortest
// digits are n's, without its trailing zeros.
char* formatQuotient(char* out, int64_t n, int k) noexcept {
  const double x = static_cast<double>(n) / kPowersOfTen[static_cast<size_t>(k)];
  if (n == 0) return formatReal(out, x);
  uint64_t shortest = static_cast<uint64_t>(n);
  int exponent = -k;
  while (shortest % 10 == 0) shortest /= 10, ++exponent;
  if (char* const end = fixedText(out, x, shortest, exponent)) return end;
  return std::to_chars(out, out + kNumberChars, x).ptr;
}

char* formatInteger(char* out, int64_t x) noexcept {
  return std::to_chars(out, out + kNumberChars, x).ptr;
}

std::string formatReal(double x) {
  char text[kNumberChars];
  return std::string(text, formatReal(text, x));
}

}  // namespace swingref::output
