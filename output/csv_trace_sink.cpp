#include "output/csv_trace_sink.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "output/number_format.h"

namespace swingref::output {

// Every number text is at most 24 characters ("-1.2345678901234567e-308"),
// copied whole with a few fixed-size moves.
constexpr size_t kCopiedChars = 32;
static_assert(kCopiedChars <= kNumberChars);

namespace {

// The text before may lie closer behind than the bytes copied, so they are
// all read before any is written: memmove, but inline, in two 16-byte moves.
[[gnu::always_inline]] inline void copyText(char* to, const char* from) noexcept {
  typedef char Chunk __attribute__((vector_size(16)));  // the form both compilers take
  static_assert(2 * sizeof(Chunk) == kCopiedChars);
  Chunk low, high;
  std::memcpy(&low, from, sizeof low);
  std::memcpy(&high, from + sizeof low, sizeof high);
  std::memcpy(to, &low, sizeof low);
  std::memcpy(to + sizeof low, &high, sizeof high);
}

}  // namespace

bool CsvTraceSink::begin(const std::vector<TraceColumn>& columns) {
  columns_ = &columns;
  // Every column has a whole kNumberChars and a comma of room in the line.
  lineRoom_ = columns.size() * (kNumberChars + 1) + 1;
  if (3 * lineRoom_ > OutputTarget::kBufferSize)
    throw std::length_error("too many trace columns for a CSV line");
  last_.assign(columns.size(), LastText{0, zero_, 1});
  timeDecimals_ = -1;
  timeSearched_ = false;
  timeCounted_ = -1;
  std::string header;
  for (const TraceColumn& column : columns) header += (header.empty() ? "" : ",") + column.name;
  header += '\n';
  return out_.write(preamble_ + header);
}

[[gnu::always_inline]] inline char* CsvTraceSink::formatColumn(char* out, double x,
                                                               LastText& last) noexcept {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (bits == last.bits) {
    copyText(out, last.text);
  } else {
    last.bits = bits;
    last.length = static_cast<size_t>(formatReal(out, x) - out);
  }
  last.text = out;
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
    copyText(out, last.text);
    if (next && !addOne(out, last.length))
      last.length = static_cast<size_t>(formatInteger(out, x) - out);
  } else {
    last.length = static_cast<size_t>(formatInteger(out, x) - out);
  }
  last.bits = bits;
  last.text = out;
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

// Steps n - 1 and n, neither ending in 0, have as many digits and the same
// power of ten: the same notation, and in the fixed one the same text but
// for n's last digit. timeCounted_ is a step only once timeDecimals_ is found.
[[gnu::always_inline]] inline char* CsvTraceSink::formatTime(char* out, int64_t step, double time,
                                                             LastText& last) noexcept {
  if (step - 1 != timeCounted_ || step % 10 == 0 || step >= kQuotientLimit ||
      time != static_cast<double>(step) / kPowersOfTen[static_cast<size_t>(timeDecimals_)])
    return formatTimeAfresh(out, step, time, last);
  copyText(out, last.text);
  ++out[last.length - 1];
  timeCounted_ = step;
  last.bits = std::bit_cast<uint64_t>(time);
  last.text = out;
  return out + last.length;
}

char* CsvTraceSink::formatTimeAfresh(char* out, int64_t step, double time,
                                     LastText& last) noexcept {
  const int k = timeDecimals(step, time);
  if (k < 0) {
    timeCounted_ = -1;
    return formatColumn(out, time, last);
  }
  last.length = static_cast<size_t>(formatQuotient(out, step, k) - out);
  const bool fixed = std::memchr(out, 'e', last.length) == nullptr;
  timeCounted_ = step % 10 != 0 && fixed ? step : -1;
  last.bits = std::bit_cast<uint64_t>(time);
  last.text = out;
  return out + last.length;
}

bool CsvTraceSink::row(int64_t step, double time) noexcept {
  char* const start = out_.room(lineRoom_);
  if (start == nullptr) return false;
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
  out_.wrote(out);
  return true;
}

}  // namespace swingref::output
