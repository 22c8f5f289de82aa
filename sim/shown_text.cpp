#include "sim/shown_text.h"

#include <cstdint>
#include <cstdio>

#include "sim/utf8.h"

namespace swingref::sim {
namespace {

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
