#include "output/number_format.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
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
// digits. Writing them two at a time from the end, as to_chars does, is a
// chain of eight dependent divisions; written as two independent blocks of
// eight digits, a block as four independent pairs, they take a third of that.
constexpr int kSignificandDigits = 17;

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

void writePair(char* out, uint32_t x) noexcept { std::memcpy(out, &kDigitPairs[2 * x], 2); }

// Exactly eight digits, leading zeros included: x / 10^6 in 48-bit fixed
// point gives the first pair, and its fraction times 100 each next one, with
// a multiplication and a shift a pair and no chain of divisions. The
// reciprocal, 2^48 / 10^6 rounded up, is exact for every x below 10^8 (all
// of them were checked).
void writeEightDigits(char* out, uint32_t x) noexcept {
  constexpr uint64_t kFraction = (uint64_t{1} << 48) - 1;
  uint64_t y = x * uint64_t{281474977};
  writePair(out, static_cast<uint32_t>(y >> 48));
  for (int pair = 1; pair < 4; ++pair) {
    y = (y & kFraction) * 100;
    writePair(out + 2 * pair, static_cast<uint32_t>(y >> 48));
  }
}

// The significand's digits end at text + kSignificandDigits; returns how many there are.
int writeSignificand(char* text, uint64_t significand) noexcept {
  constexpr uint64_t kBlock = 100000000;
  // Eight digits or fewer, as a step's time has, need only the last block.
  if (significand < kBlock) {
    writeEightDigits(text + 9, static_cast<uint32_t>(significand));
    return fmt::detail::count_digits(static_cast<uint32_t>(significand));
  }
  // At most 17 digits: the high part has at most nine.
  const uint64_t high = significand / kBlock;
  const auto top = static_cast<uint32_t>(high / kBlock);
  text[0] = static_cast<char>('0' + top);
  writeEightDigits(text + 1, static_cast<uint32_t>(high - top * kBlock));
  writeEightDigits(text + 9, static_cast<uint32_t>(significand - high * kBlock));
  return fmt::detail::count_digits(significand);
}

// Copies of a fixed size, which compile to a load and a store each, where
// the exact size would take a string instruction costing more than the copy.
// Both sides have the room: the digits' buffer ends in slack, and out has
// kNumberChars of room past the sign.
constexpr size_t kCopy = 16;

// The text to_chars gives x (finite, nonzero, positive) in its plain format
// when that is the fixed notation, from its shortest digits (Dragonbox's,
// which are Ryu's, without trailing zeros) and their exponent; nullptr when
// the scientific notation is shorter, or for a large whole number, which are
// left to to_chars. The notation with fewer characters wins, the fixed one on
// a tie.
[[gnu::always_inline]] inline char* fixedText(char* out, double x, uint64_t shortest,
                                              int exponent) noexcept {
  char significand[kSignificandDigits + kCopy];
  const int digits = writeSignificand(significand, shortest);
  const char* const text = significand + kSignificandDigits - digits;
  const int scientificExponent = digits - 1 + exponent;
  const int scientificLength =
      digits + (digits > 1) + 2 + (std::abs(scientificExponent) >= 100 ? 3 : 2);
  const int wholeDigits = digits + exponent;
  const int fixedLength = exponent >= 0 ? wholeDigits : wholeDigits > 0 ? digits + 1 : 2 - exponent;
  if (scientificLength < fixedLength || (exponent >= 0 && x >= kExactWholeLimit)) return nullptr;
  // Past here the fixed text is at most 17 characters, and any run of digits
  // or zeros in it at most 16: 2^53 has 16 digits, and the scientific text of
  // a longer run of zeros would be shorter.
  if (exponent >= 0) {
    std::memcpy(out, text, kCopy);
    std::memset(out + digits, '0', kCopy);
    return out + wholeDigits;
  }
  if (wholeDigits > 0) {
    std::memcpy(out, text, kCopy);
    out[wholeDigits] = '.';
    std::memcpy(out + wholeDigits + 1, text + wholeDigits, kCopy);
    return out + digits + 1;
  }
  std::memcpy(out, "0.0000", 6);
  out += 2 - wholeDigits;
  std::memcpy(out, text, kSignificandDigits);
  return out + digits;
}

}  // namespace

char* formatReal(char* out, double x) noexcept {
  // to_chars would print the sign of a NaN; a NaN is just nan here.
  if (std::isnan(x)) return copyText(out, "nan");
  if (std::isinf(x)) return copyText(out, x > 0 ? "inf" : "-inf");
  char* const start = out;
  if (std::signbit(x)) *out++ = '-';
  if (x == 0.0) {
    *out = '0';
    return out + 1;
  }
  const double magnitude = std::fabs(x);
  const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
  if (char* const end = fixedText(out, magnitude, decimal.significand, decimal.exponent))
    return end;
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
