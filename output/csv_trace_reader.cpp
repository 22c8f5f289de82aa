// CSV traces: a `#` comment block, a header of names, rows of numbers. Read a
// buffer at a time, so no line is held longer than a trace row can be,
// whatever the file holds (a device, a file of zero bytes, a binary file).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "output/trace_readers.h"

namespace swingref::output {
namespace {

class LineReader {
 public:
  explicit LineReader(const std::string& path) : path_(path), buffer_(kBufferBytes) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw TraceFileError("cannot read " + path + ": " + std::strerror(errno));
  }
  ~LineReader() { ::close(fd_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its end (LF or CRLF), valid until the next call;
  // false at the end of the file.
  bool next(std::string_view& line) {
    for (;;) {
      const char* start = buffer_.data() + begin_;
      const size_t held = end_ - begin_;
      if (const void* lf = std::memchr(start, '\n', held)) {
        const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
        begin_ += length + 1;
        return take({start, length}, line);
      }
      // One byte more than the longest line may be its CR.
      if (held > kMaxTraceLineBytes + 1) tooLong();
      if (!fill()) {
        if (held == 0) return false;
        begin_ = end_;
        return take({start, held}, line);
      }
    }
  }

  // Spreadsheet programs write a byte-order mark before UTF-8 text; it is no
  // part of the first line, which may be a comment or the header.
  void skipByteOrderMark() {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    while (end_ - begin_ < kMark.size() && fill()) {
    }
    if (std::string_view(buffer_.data() + begin_, end_ - begin_).starts_with(kMark))
      begin_ += kMark.size();
  }

  // Whether the next line starts with c; false at the end of the file.
  bool nextStartsWith(char c) {
    if (begin_ == end_ && !fill()) return false;
    return buffer_[begin_] == c;
  }

  // Reads past the next line, however long it is.
  void skipLine() {
    ++number_;
    for (;;) {
      if (const void* lf = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_)) {
        begin_ = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data()) + 1;
        return;
      }
      begin_ = end_;
      if (!fill()) return;
    }
  }

  // The number of the line last read, from 1.
  size_t number() const noexcept { return number_; }
  bool readNothing() const noexcept { return total_ == 0; }
  std::string where() const { return path_ + ":" + std::to_string(number_); }

 private:
  // Room for several lines, so that most reads fill it with many.
  static constexpr size_t kBufferBytes = size_t{1} << 20;
  static_assert(kBufferBytes > kMaxTraceLineBytes + 1);

  bool take(std::string_view text, std::string_view& line) {
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.size() > kMaxTraceLineBytes) tooLong();
    ++number_;
    line = text;
    return true;
  }

  [[noreturn]] void tooLong() const {
    throw TraceFileError(path_ + ":" + std::to_string(number_ + 1) +
                         ": not a trace: a line longer than any trace row can be (more than " +
                         std::to_string(kMaxTraceLineBytes) + " bytes)");
  }

  // Moves what is held to the front and reads more after it; false at the end.
  bool fill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got > 0) {
        end_ += static_cast<size_t>(got);
        total_ += static_cast<size_t>(got);
        return true;
      }
      if (got == 0) return false;
      if (errno != EINTR)
        throw TraceFileError("cannot read " + path_ + ": " + std::strerror(errno));
    }
  }

  std::string path_;
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
  size_t number_ = 0;
  size_t total_ = 0;
};

// A field without the blanks around it, and without quotes around the whole.
std::string_view fieldText(std::string_view field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  field = field.substr(first, field.find_last_not_of(" \t") - first + 1);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"' &&
      field.substr(1, field.size() - 2).find('"') == std::string_view::npos)
    field = field.substr(1, field.size() - 2);
  return field;
}

// from_chars reads the shortest round-trip text back to the very double, and
// nan, inf and -inf as the writer spells them; a leading + is taken too.
bool parseReal(std::string_view text, double& value) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && ptr == end && !text.empty();
}

// A field as a message quotes it: a short prefix, control bytes escaped.
std::string shown(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f || byte == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += text[i];
    }
  }
  return out + (text.size() > kShown ? "'..." : "'");
}

size_t fieldCount(std::string_view line) {
  size_t n = 1;
  for (char c : line) n += c == ',' ? 1 : 0;
  return n;
}

std::vector<std::string> headerNames(const LineReader& lines, std::string_view header) {
  if (fieldText(header).empty() && header.find(',') == std::string_view::npos)
    throw TraceFileError(lines.where() + ": not a trace: the header line is empty");
  for (char c : header) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f)
      throw TraceFileError(lines.where() +
                           ": not a trace: the header holds a byte that is no text");
  }
  std::vector<std::string> names;
  for (size_t start = 0;;) {
    const size_t comma = header.find(',', start);
    names.emplace_back(fieldText(header.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const std::string fault = namesFault(names);
  if (!fault.empty()) throw TraceFileError(lines.where() + ": " + fault);
  return names;
}

}  // namespace

TraceTable readCsvTrace(const std::string& path, const ColumnChoice& keep) {
  LineReader lines(path);
  lines.skipByteOrderMark();
  while (lines.nextStartsWith('#')) lines.skipLine();
  std::string_view line;
  if (!lines.next(line)) {
    if (lines.readNothing()) throw TraceFileError(path + ": not a trace: the file is empty");
    throw TraceFileError(path + ": not a trace: no header after the comments");
  }
  const size_t headerLine = lines.number();
  const std::vector<std::string> names = headerNames(lines, line);

  // Where each column's values go: a kept column's place in the table, or
  // none. The step column is held in any case, for its rule.
  constexpr size_t kDropped = std::string::npos;
  TraceTable table;
  std::vector<std::vector<double>> held;
  std::vector<size_t> slot(names.size(), kDropped);
  std::vector<bool> kept(names.size());
  size_t stepSlot = kDropped;
  for (size_t c = 0; c < names.size(); ++c) {
    kept[c] = !keep || keep(names[c]);
    if (kept[c] || names[c] == sim::kStepColumn) {
      slot[c] = held.size();
      held.emplace_back();
      if (kept[c]) table.names.push_back(names[c]);
      if (names[c] == sim::kStepColumn) stepSlot = slot[c];
    }
  }

  while (lines.next(line)) {
    size_t start = 0;
    for (size_t c = 0; c < names.size(); ++c) {
      const size_t comma = line.find(',', start);
      const bool last = c + 1 == names.size();
      if ((comma == std::string_view::npos) != last)
        throw TraceFileError(lines.where() + ": " + std::to_string(fieldCount(line)) +
                             " values, the header has " + std::to_string(names.size()) +
                             " columns");
      const std::string_view field = line.substr(start, comma - start);
      double value = 0.0;
      if (!parseReal(fieldText(field), value))
        throw TraceFileError(lines.where() + ": " + names[c] +
                             ": not a number: " + shown(fieldText(field)));
      if (slot[c] != kDropped) held[slot[c]].push_back(value);
      start = comma + 1;
    }
  }

  if (stepSlot != kDropped) {
    const StepFault fault = stepFault(held[stepSlot]);
    if (fault.row != std::string::npos)
      throw TraceFileError(path + ":" + std::to_string(headerLine + 1 + fault.row) + ": " +
                           fault.what);
  }
  for (size_t c = 0; c < names.size(); ++c)
    if (kept[c]) table.columns.push_back(std::move(held[slot[c]]));
  return table;
}

}  // namespace swingref::output
