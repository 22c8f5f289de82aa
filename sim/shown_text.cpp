#include "sim/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace swingref::sim {
namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0: overlong
// forms, surrogates and code points beyond U+10FFFF are not well formed.
size_t utf8Length(std::string_view text, size_t i, uint32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  size_t length = 0;
  if (lead >= 0xc2 && lead <= 0xdf)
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
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < least[length] || codePoint > 0x10ffff ||
      (codePoint >= 0xd800 && codePoint <= 0xdfff))
    return 0;
  return length;
}

void escapeByte(std::string& out, uint8_t byte) {
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      char text[5];
      std::snprintf(text, sizeof text, "\\x%02x", byte);
      out += text;
    }
  }
}

}  // namespace

std::string shown(std::string_view text, size_t limit) {
  const size_t whole = text.size();
  std::string out;
  size_t i = 0;
  while (i < whole && i < limit) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += text[i++];
      continue;
    }
    uint32_t codePoint = 0;
    const size_t length = byte >= 0x80 ? utf8Length(text, i, codePoint) : 0;
    // C1 controls (U+0080 to U+009F) act on terminals as the C0 ones do.
    if (length == 0 || codePoint < 0xa0) {
      if (length == 0) {
        escapeByte(out, byte);
        ++i;
      } else {
        for (size_t k = 0; k < length; ++k) escapeByte(out, static_cast<uint8_t>(text[i + k]));
        i += length;
      }
      continue;
    }
    if (i + length > limit) break;  // a character is shown whole or not at all
    out.append(text.substr(i, length));
    i += length;
  }
  if (i < whole) out += "... (" + std::to_string(whole) + " bytes)";
  return out;
}

}  // namespace swingref::sim
