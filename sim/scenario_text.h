// What scenario text may look like before the TOML parser as packaged sees it:
// text it would misread, or recurse on without bound, is refused with its
// place instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace swingref::sim {

// A scenario is a few hundred lines; the bound keeps a wrong file (a trace,
// a disk image) from being read into memory whole.
inline constexpr size_t kMaxScenarioBytes = size_t{16} << 20;

// The reader's deepest key is executor.plan.swingBreaks. The parser descends
// once per part of a dotted key, so tens of thousands of parts overflow its stack.
inline constexpr size_t kMaxKeyParts = 64;

struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};

struct TextFault {
  std::optional<TextPosition> at;  // none when the fault is the text as a whole
  std::string what;
};

// The first reason the text cannot go to the parser, if any: too large, a
// non-ASCII byte, a dotted key of more than kMaxKeyParts parts.
std::optional<TextFault> scenarioTextFault(std::string_view text);

// Where a fault the parser found lies, for its message: the dotted key of
// the key-value pair or table header on that line (or, for a line that
// continues a value, the nearest one above it), with its table's name in
// front; "(top level)" when there is none.
std::string keyAtLine(std::string_view text, size_t line);

// A fault's place on its line: the parser may place one just past the
// line's last character (a number too large, a string left open), which is
// then moved to the start of the line's value, or to its last character.
TextPosition placeOnLine(std::string_view text, TextPosition at);

}  // namespace swingref::sim
