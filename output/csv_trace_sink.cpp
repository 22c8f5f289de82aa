#include "output/csv_trace_sink.h"

#include <bit>
#include <cstring>
#include <utility>

#include "output/number_format.h"

namespace swingref::output {

bool CsvTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  for (std::vector<char>& line : lines_) line.assign(columns.size() * (kNumberChars + 1) + 1, '0');
  last_.assign(columns.size(), LastText{});
  timeDecimals_ = -1;
  timeSearched_ = false;
  std::string header;
  for (const TraceColumn& column : columns) header += (header.empty() ? "" : ",") + column.name;
  header += '\n';
  return out_.write(preamble_ + header);
}

// Writes a whole kNumberChars: every column has that much room and a comma in the line.
[[gnu::always_inline]] inline char* CsvTraceSink::formatColumn(char* out, double x,
                                                               LastText& last) noexcept {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (bits == last.bits) {
    std::memcpy(out, lineBefore_->data() + last.offset, kNumberChars);
  } else {
    last.bits = bits;
    last.length = static_cast<size_t>(formatReal(out, x) - out);
  }
  last.offset = static_cast<size_t>(out - line_->data());
  return out + last.length;
}

namespace {

// Adds one to the digits of a number 0 or more; false when they are all nines,
// whose text grows by a digit.
bool addOne(char* digits, size_t length) noexcept {
  for (size_t i = length; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return true;
    }
    digits[i] = '0';
  }
  return false;
}

}  // namespace

[[gnu::always_inline]] inline char* CsvTraceSink::formatColumn(char* out, int64_t x,
                                                               LastText& last) noexcept {
  const uint64_t bits = static_cast<uint64_t>(x);
  // x > 0: the value before, one less, is 0 or more and has no sign.
  const bool next = x > 0 && bits == last.bits + 1;
  if (bits == last.bits || next) {
    std::memcpy(out, lineBefore_->data() + last.offset, kNumberChars);
    if (next && !addOne(out, last.length))
      last.length = static_cast<size_t>(formatInteger(out, x) - out);
  } else {
    last.length = static_cast<size_t>(formatInteger(out, x) - out);
  }
  last.bits = bits;
  last.offset = static_cast<size_t>(out - line_->data());
  return out + last.length;
}

int CsvTraceSink::timeDecimals(int64_t step, double time) noexcept {
  if (step <= 0 || step >= kQuotientLimit) return -1;
  const double n = static_cast<double>(step);
  if (timeDecimals_ >= 0 && time == n / kPowersOfTen[static_cast<size_t>(timeDecimals_)])
    return timeDecimals_;
  if (timeSearched_) return -1;
  timeSearched_ = true;
  // Sample rates up to 10^9 Hz.
  for (int k = 0; k < 10; ++k)
    if (time == n / kPowersOfTen[static_cast<size_t>(k)]) return timeDecimals_ = k;
  return -1;
}

char* CsvTraceSink::formatTime(char* out, int64_t step, double time, LastText& last) noexcept {
  const int k = timeDecimals(step, time);
  if (k < 0) return formatColumn(out, time, last);
  last.bits = std::bit_cast<uint64_t>(time);
  last.length = static_cast<size_t>(formatQuotient(out, step, k) - out);
  last.offset = static_cast<size_t>(out - line_->data());
  return out + last.length;
}

bool CsvTraceSink::row(int64_t step, double time) noexcept {
  char* const start = line_->data();
  char* out = start;
  LastText* last = last_.data();
  for (const TraceColumn& column : *columns_) {
    if (column.kind == TraceColumn::Kind::time)
      out = formatTime(out, step, time, *last);
    else
      readColumn(
          column, step, time, [&](int64_t v) { out = formatColumn(out, v, *last); },
          [&](double v) { out = formatColumn(out, v, *last); });
    *out++ = ',';
    ++last;
  }
  out[-1] = '\n';
  std::swap(line_, lineBefore_);
  return out_.write({start, static_cast<size_t>(out - start)});
}

}  // namespace swingref::output
