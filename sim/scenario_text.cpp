#include "sim/scenario_text.h"

#include <algorithm>

#include "sim/utf8.h"

namespace swingref::sim {
namespace {

// Columns count code points, as the parser's do; a byte that is not UTF-8
// counts as one.
TextPosition positionOf(std::string_view text, size_t offset) {
  TextPosition at;
  for (size_t i = 0; i < offset;) {
    if (text[i] == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
    i += std::max<size_t>(utf8Length(text, i), 1);
  }
  return at;
}

bool isAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Where the parser's scan of a bare value stops.
bool isValueTerminator(char c) {
  return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' ||
         c == '#';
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

// The parser as packaged decides whether a code point is whitespace with a
// lookup whose default branch is unreachable: undefined behaviour for most
// non-ASCII code points (U+00A1 to U+0499 among them, so the degree sign and
// the superscript two). It asks that of each code point it scans as a bare
// value (a number, a date) up to a terminator, of the one after a backslash
// in a multi-line string and of the first one a line-ending backslash does
// not skip, and, scanning ahead for a date with a space instead of a 'T'
// ("1979-05-27 0"), of those past the terminator that follows. Anywhere else
// in a comment or a string a code point is only copied. Non-ASCII text is
// therefore taken in comments and strings, except where the parser would
// classify it, and refused with its place there and outside them (where
// TOML has no use for it).
class EncodingCheck {
 public:
  explicit EncodingCheck(std::string_view text) : text_(text) {}

  std::optional<TextFault> run() {
    for (size_t i = 0; i < text_.size() && !fault_;) i = normal(i);
    return fault_;
  }

 private:
  // Past the code point at i; a fault when it is not UTF-8, or non-ASCII
  // where the parser would classify it (`scanned`).
  size_t codePoint(size_t i, bool scanned, const char* where) {
    const size_t length = utf8Length(text_, i);
    if (length == 0) {
      fail(i, "not UTF-8 text (byte 0x" + hex(text_[i]) + "): a scenario is UTF-8");
    } else if (length > 1 && scanned) {
      fail(i, std::string("a non-ASCII character ") + where);
    }
    return i + std::max<size_t>(length, 1);
  }

  void fail(size_t i, std::string what) {
    if (!fault_) fault_ = TextFault{positionOf(text_, i), std::move(what)};
  }

  static std::string hex(char c) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    return {kDigits[byte >> 4], kDigits[byte & 15]};
  }

  // The bare text since the last terminator. The parser's scan of a value
  // starts at a digit or a sign somewhere in it and reads on through
  // anything but a terminator ('=', '[' and quotes included).
  std::string_view bareRun(size_t end) const { return text_.substr(runBegin_, end - runBegin_); }

  // A value starts at the run's start or right after '=', '[' or '{'; the
  // parser scans it when it starts with a digit or a sign.
  static bool mayHoldAValue(std::string_view run) {
    const auto scanned = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; };
    for (size_t k = 0; k < run.size(); ++k)
      if ((k == 0 || run[k - 1] == '=' || run[k - 1] == '[' || run[k - 1] == '{') &&
          scanned(run[k]))
        return true;
    return false;
  }

  // Whether the parser may have scanned a date that goes on after a space:
  // the ten characters before it (underscores skipped) a digit first and
  // dashes fifth and eighth; what else they are makes no difference to it.
  static bool mayEndADate(std::string_view run) {
    char kept[10];
    size_t n = 0;
    for (size_t k = run.size(); k-- > 0 && n < 10;)
      if (run[k] != '_') kept[9 - n++] = run[k];
    return n == 10 && kept[0] >= '0' && kept[0] <= '9' && kept[4] == '-' && kept[7] == '-';
  }

  size_t normal(size_t i) {
    const char c = text_[i];
    if (c == '#') return comment(i);
    if (c == '"' || c == '\'') return string(i, mayHoldAValue(bareRun(i)));
    if (c == ' ' && i + 1 < text_.size() && text_[i + 1] >= '0' && text_[i + 1] <= '9' &&
        mayEndADate(bareRun(i)))
      lookAheadPastADate(i + 2);
    if (isValueTerminator(c)) runBegin_ = i + 1;
    return codePoint(i, true, "outside a comment or a string, where TOML has none");
  }

  // After "1979-05-27 0" the parser reads one more code point, then
  // classifies each until a terminator, whatever they are part of.
  void lookAheadPastADate(size_t i) {
    if (i >= text_.size()) return;
    for (i = codePoint(i, false, ""); i < text_.size() && !fault_;) {
      const bool stop = isValueTerminator(text_[i]);
      i = codePoint(i, true,
                    "where the TOML reader reads ahead for a date and time, "
                    "which it would misread");
      if (stop) return;
    }
  }

  size_t comment(size_t i) {
    for (++i; i < text_.size() && text_[i] != '\n' && !fault_;) i = codePoint(i, false, "");
    return i;
  }

  // A string the parser would scan into as part of a bare value ("1'x'")
  // classifies its code points.
  size_t string(size_t i, bool scannedAsValue) {
    const char quote = text_[i];
    const bool multiLine = text_.substr(i, 3) == std::string(3, quote);
    const bool escapes = quote == '"';
    const char* where =
        "in a string that follows a value with no blank between, "
        "which the TOML reader would misread";
    i += multiLine ? 3 : 1;
    while (i < text_.size() && !fault_) {
      if (!multiLine && text_[i] == quote) return i + 1;
      if (multiLine && text_.substr(i, 3) == std::string(3, quote)) {
        // Up to two more quotes belong to the string.
        size_t end = i + 3;
        while (end < text_.size() && end < i + 5 && text_[end] == quote) ++end;
        return end;
      }
      if (!multiLine && text_[i] == '\n') return i;  // the parser reports it
      if (escapes && text_[i] == '\\') {
        // An escape's character is skipped (\" closes nothing); after a
        // line-ending backslash the string goes on where skipping stops.
        if (!multiLine || !endsALine(i + 1)) {
          i = i + 1 < text_.size() ? codePoint(i + 1, scannedAsValue || multiLine,
                                               escapeWhere(multiLine, scannedAsValue))
                                   : i + 1;
        } else {
          i = afterLineEndingBackslash(i + 1);
        }
        continue;
      }
      i = codePoint(i, scannedAsValue, where);
    }
    return i;
  }

  static const char* escapeWhere(bool multiLine, bool scannedAsValue) {
    return multiLine && !scannedAsValue
               ? "right after a backslash in a multi-line string, which the "
                 "TOML reader would misread (write it as \\uXXXX)"
               : "in a string that follows a value with no blank between, "
                 "which the TOML reader would misread";
  }

  bool blank(size_t k) const { return k < text_.size() && (text_[k] == ' ' || text_[k] == '\t'); }
  bool lineBreak(size_t k) const {
    return k < text_.size() && (text_[k] == '\n' || text_[k] == '\r');
  }

  // Whether the backslash before i ends its line: only blanks follow it.
  bool endsALine(size_t i) const {
    while (blank(i)) ++i;
    return i >= text_.size() || lineBreak(i) || !isAscii(text_[i]);
  }

  // Past what a line-ending backslash skips: blanks, then (if a line break
  // follows) every blank and line break. The parser classifies the first
  // code point it does not skip.
  size_t afterLineEndingBackslash(size_t i) {
    while (blank(i)) ++i;
    if (lineBreak(i))
      while (blank(i) || lineBreak(i)) ++i;
    if (i < text_.size() && !isAscii(text_[i]))
      codePoint(i, true,
                "where a backslash in a multi-line string stops skipping "
                "blanks, which the TOML reader would misread (write it as \\uXXXX)");
    return i;
  }

  std::string_view text_;
  size_t runBegin_ = 0;
  std::optional<TextFault> fault_;
};

std::optional<TextFault> encodingFault(std::string_view text) { return EncodingCheck(text).run(); }

}  // namespace

std::optional<TextFault> scenarioTextFault(std::string_view text) {
  if (text.size() > kMaxScenarioBytes)
    return TextFault{std::nullopt, "larger than a scenario can be (" + std::to_string(text.size()) +
                                       " bytes; at most " + std::to_string(kMaxScenarioBytes) +
                                       ")"};
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  if (const auto fault = encodingFault(text)) return fault;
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

namespace {

// The lines of the text, without their line breaks.
std::string_view lineOf(std::string_view text, size_t line) {
  size_t begin = 0;
  for (size_t n = 1; n < line; ++n) {
    begin = text.find('\n', begin);
    if (begin == std::string_view::npos) return {};
    ++begin;
  }
  const size_t end = std::min(text.find('\n', begin), text.size());
  std::string_view found = text.substr(begin, end - begin);
  if (found.ends_with('\r')) found.remove_suffix(1);
  return found;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A dotted key as written ("a . 'b'") read as its parts joined by dots, or
// none when the text is not a key.
std::optional<std::string> dottedKey(std::string_view text) {
  std::string key;
  text = trimmed(text);
  while (!text.empty()) {
    if (text.front() == '"' || text.front() == '\'') {
      const size_t close = text.find(text.front(), 1);
      if (close == std::string_view::npos) return std::nullopt;
      key += text.substr(1, close - 1);
      text.remove_prefix(close + 1);
    } else {
      size_t n = 0;
      while (n < text.size() && isBareKeyChar(text[n])) ++n;
      if (n == 0) return std::nullopt;
      key += text.substr(0, n);
      text.remove_prefix(n);
    }
    text = trimmed(text);
    if (text.empty()) break;
    if (text.front() != '.') return std::nullopt;
    key += '.';
    text = trimmed(text.substr(1));
  }
  if (key.empty()) return std::nullopt;
  return key;
}

bool startsAKey(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '"' || c == '\'';
}

// The leading bare or quoted words of a line that was meant as a key.
std::optional<std::string> keyWords(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || !startsAKey(text.front())) return std::nullopt;
  if (const auto key = dottedKey(text)) return key;
  size_t n = 0;
  while (n < text.size() && (isBareKeyChar(text[n]) || text[n] == '.')) ++n;
  if (n == 0) return std::nullopt;
  return std::string(text.substr(0, n));
}

// The name of a table header line ("[a.b]", "[[a]]", or one left open), or
// none. An array's continuation line starts with '[' too, but not with a
// key after it.
std::optional<std::string> headerName(std::string_view line) {
  line = trimmed(line);
  if (!line.starts_with('[')) return std::nullopt;
  line.remove_prefix(line.starts_with("[[") ? 2 : 1);
  return keyWords(line.substr(0, line.find(']')));
}

// The key of a key-value pair line ("key = ..."), or of the fault's own line
// when it lacks its '=', or none.
std::optional<std::string> pairKey(std::string_view line, bool faultsLine) {
  line = trimmed(line);
  if (line.empty() || line.front() == '#' || line.front() == '[') return std::nullopt;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos && !faultsLine) return std::nullopt;
  return keyWords(line.substr(0, equals));
}

}  // namespace

std::string keyAtLine(std::string_view text, size_t line) {
  std::optional<std::string> key;
  size_t n = line;
  for (; n >= 1 && !key; --n) {
    const std::string_view at = lineOf(text, n);
    if (const auto header = headerName(at)) return *header;
    key = pairKey(at, n == line);
    // A line that holds neither continues a value (an array over several
    // lines), unless it is the fault's own, a key without its '='.
  }
  if (!key) return "(top level)";
  for (; n >= 1; --n)
    if (const auto header = headerName(lineOf(text, n))) return *header + "." + *key;
  return *key;
}

TextPosition placeOnLine(std::string_view text, TextPosition at) {
  const std::string_view line = lineOf(text, at.line);
  const size_t length = positionOf(line, line.size()).column - 1;  // in code points
  if (at.column <= length || length == 0) return at;
  const size_t equals = line.find('=');
  if (equals != std::string_view::npos) {
    size_t value = equals + 1;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
    if (value < line.size()) return {at.line, positionOf(line, value).column};
  }
  return {at.line, length};
}

}  // namespace swingref::sim
