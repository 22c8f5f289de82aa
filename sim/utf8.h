// UTF-8 as the scenario text check and the messages read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace swingref::sim {

// The length of the well-formed UTF-8 sequence at text[i] (1 for ASCII), or 0
// when none starts there: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a code point beyond U+10FFFF. codePoint is the
// one it encodes.
inline size_t utf8Length(std::string_view text, size_t i, uint32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  if (lead < 0x80)
    return codePoint = lead, 1;
  else if (lead >= 0xc2 && lead <= 0xdf)
    length = 2, codePoint = lead & 0x1fu;
  else if (lead >= 0xe0 && lead <= 0xef)
    length = 3, codePoint = lead & 0x0fu;
  else if (lead >= 0xf0 && lead <= 0xf4)
    length = 4, codePoint = lead & 0x07u;
  else
    return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0u) != 0x80u) return 0;
    codePoint = codePoint << 6 | (byte(i + k) & 0x3fu);
  }
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kLeast[length] || codePoint > 0x10ffff ||
      (codePoint >= 0xd800 && codePoint <= 0xdfff))
    return 0;
  return length;
}

inline size_t utf8Length(std::string_view text, size_t i) {
  uint32_t ignored = 0;
  return utf8Length(text, i, ignored);
}

}  // namespace swingref::sim
