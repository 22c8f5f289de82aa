#include "sim/scenario_text.h"

namespace swingref::sim {
namespace {

TextPosition positionOf(std::string_view text, size_t offset) {
  TextPosition at;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

bool isBareKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Past the string that starts at i (a quote); an unclosed one ends where the
// parser will report it, at the line's end or the text's.
size_t skipString(std::string_view text, size_t i) {
  const char quote = text[i];
  const bool escapes = quote == '"';
  const std::string_view triple = quote == '"' ? "\"\"\"" : "'''";
  if (text.substr(i, 3) == triple) {
    for (size_t j = i + 3; j < text.size(); ++j) {
      if (escapes && text[j] == '\\') {
        ++j;
      } else if (text.substr(j, 3) == triple) {
        return j + 3;
      }
    }
    return text.size();
  }
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (text[j] == '\n') return j;
    if (escapes && text[j] == '\\') {
      ++j;
    } else if (text[j] == quote) {
      return j + 1;
    }
  }
  return text.size();
}

// Counts the parts of each run of dot-joined words (bare or quoted), the
// shape of a dotted key. A float such as 1.5 is such a run of two parts, and
// nothing in a scenario comes near the bound.
class KeyPartCounter {
 public:
  bool part() {
    parts_ = afterDot_ ? parts_ + 1 : 1;
    afterDot_ = false;
    return parts_ <= kMaxKeyParts;
  }
  void dot() {
    if (parts_ == 0 || afterDot_) parts_ = 0;
    afterDot_ = parts_ > 0;
  }
  void other() {
    parts_ = 0;
    afterDot_ = false;
  }

 private:
  size_t parts_ = 0;
  bool afterDot_ = false;
};

}  // namespace

std::optional<TextFault> scenarioTextFault(std::string_view text) {
  if (text.size() > kMaxScenarioBytes)
    return TextFault{std::nullopt, "larger than a scenario can be (" + std::to_string(text.size()) +
                                       " bytes; at most " + std::to_string(kMaxScenarioBytes) +
                                       ")"};
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  // The parser as packaged classifies a non-ASCII code point met where
  // whitespace may stand with a lookup whose default branch is unreachable,
  // undefined behaviour for most code points; and it looks for whitespace in
  // more places than a reader of the grammar would guess (behind a
  // line-ending backslash, past a '#' while scanning ahead for a date-time),
  // so no context, a string's or a comment's included, is safe. A scenario
  // needs none.
  for (size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      return TextFault{positionOf(text, i), "non-ASCII character: a scenario is ASCII text"};
  KeyPartCounter key;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    size_t next = i + 1;
    bool tooDeep = false;
    if (c == '#') {
      next = text.find('\n', i);
      if (next == std::string_view::npos) next = text.size();
      key.other();
    } else if (c == '"' || c == '\'') {
      next = skipString(text, i);
      tooDeep = !key.part();
    } else if (isBareKeyChar(c)) {
      while (next < text.size() && isBareKeyChar(text[next])) ++next;
      tooDeep = !key.part();
    } else if (c == '.') {
      key.dot();
    } else if (c != ' ' && c != '\t') {
      key.other();
    }
    if (tooDeep)
      return TextFault{positionOf(text, i), "a dotted key of more than " +
                                                std::to_string(kMaxKeyParts) +
                                                " parts; a scenario's keys have at most 3"};
    i = next;
  }
  return std::nullopt;
}

}  // namespace swingref::sim
