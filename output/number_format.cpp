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
// digits. Its text is made for 17 places, the first digit and two blocks of
// eight, each block in one 64-bit word, with no table and no chain of
// divisions, while the count of digits, which says where the text starts,
// is found beside it.
constexpr int kSignificandDigits = 17;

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

// The significand's 17 places of digits, leading zeros included: the first
// and the 16 after it.
struct Places {
  char first;
  __uint128_t rest;
};

Places placesOf(uint64_t significand) noexcept {
  constexpr uint32_t kBlock = 100000000;
  const uint64_t high = significand / kBlock;  // nine digits at most
  const auto low = static_cast<uint32_t>(significand - high * kBlock);
  const uint32_t first = static_cast<uint32_t>(high) / kBlock;
  const uint32_t middle = static_cast<uint32_t>(high) - first * kBlock;
  return {static_cast<char>('0' + first),
          __uint128_t{eightDigits(low)} << 64 | eightDigits(middle)};
}

void store(char* out, __uint128_t text) noexcept { std::memcpy(out, &text, sizeof text); }

// The digits at out, without the zeros before them in their places (lead of
// them); the places after the last digit, up to out + 17, are overwritten.
[[gnu::always_inline]] inline void writeDigits(char* out, const Places& places, int lead) noexcept {
  out[0] = places.first;
  // All 17 places are digits; or the first is a zero, and the rest, less
  // their zeros, are stored over it.
  store(out + (lead == 0), places.rest >> (8 * (lead - (lead != 0))));
}

// The text to_chars gives x (finite, nonzero, positive) in its plain format
// when that is the fixed notation, from its shortest digits (Dragonbox's,
// which are Ryu's, without trailing zeros) and their exponent; nullptr when
// the scientific notation is shorter, or for a large whole number, which are
// left to to_chars. The notation with fewer characters wins, the fixed one on
// a tie. Bytes past the end, within kNumberChars, may be overwritten.
[[gnu::always_inline]] inline char* fixedText(char* out, double x, uint64_t shortest,
                                              int exponent) noexcept {
  const Places places = placesOf(shortest);
  const int digits = fmt::detail::count_digits(shortest);
  const int lead = kSignificandDigits - digits;
  const int wholeDigits = digits + exponent;
  // A point within the digits: the fixed text is one longer than the
  // digits, the scientific one at least four. The digits from the point on,
  // which start 16 + exponent places into the rest, are stored again one
  // further up, over those written in place.
  if (exponent < 0 && wholeDigits > 0) {
    writeDigits(out, places, lead);
    store(out + wholeDigits + 1, places.rest >> (8 * (16 + exponent)));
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
    writeDigits(out, places, lead);
    store(out + digits, ~__uint128_t{0} / 0xFF * '0');
    return out + wholeDigits;
  }
  std::memcpy(out, "0.0000", 6);
  writeDigits(out + 2 - wholeDigits, places, lead);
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
