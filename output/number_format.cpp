#include "output/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace swingref::sim {
namespace {

char* copyText(char* out, const char* text) noexcept {
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace

char* formatReal(char* out, double x) noexcept {
  // to_chars would print the sign of a NaN; a NaN is just nan here.
  if (std::isnan(x)) return copyText(out, "nan");
  if (std::isinf(x)) return copyText(out, x > 0 ? "inf" : "-inf");
  return std::to_chars(out, out + kNumberChars, x).ptr;
}

char* formatInteger(char* out, int64_t x) noexcept {
  return std::to_chars(out, out + kNumberChars, x).ptr;
}

std::string formatReal(double x) {
  char text[kNumberChars];
  return std::string(text, formatReal(text, x));
}

}  // namespace swingref::sim
