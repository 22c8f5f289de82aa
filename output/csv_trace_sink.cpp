#include "output/csv_trace_sink.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>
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
  // Every column has a whole kNumberChars and a comma of room in the line.
  lineRoom_ = columns.size() * (kNumberChars + 1) + 1;
  if (3 * lineRoom_ > OutputTarget::kBufferSize)
    throw std::length_error("too many trace columns for a CSV line");
  last_.assign(columns.size(), {0, zero_, 1});
  // Each entry starts as +0.0, the one value whose bits are 0, and its text "0".
  KeptText zero{};
  zero.bytes[0] = '0';
  zero.setLengthAndBits(1, 0);
  kept_.assign(kKeptTexts, zero);
  runs_.clear();
  for (size_t i = 0; i < columns.size(); ++i)
    bindColumn(columns[i], &now_.step, &now_, [&]<class Value>(const Value* from) {
      LastText& last = last_[i];
      last.from = from;
      Run<Value>* run = runs_.empty() ? nullptr : std::get_if<Run<Value>>(&runs_.back());
      if (run != nullptr)
        run->end = &last + 1;
      else
        runs_.push_back(Run<Value>{&last, &last + 1});
    });
  timeDecimals_ = -1;
  timeSearched_ = false;
  timeCounted_ = -1;
  timeZeros_ = 0;
  std::string header;
  for (const TraceColumn& column : columns) header += (header.empty() ? "" : ",") + column.name;
  header += '\n';
  return out_.write(preamble_ + header);
}

// A text made afresh goes to its value's entry once its line is done: on
// the value's next change, the row after or later, when copying from the
// line before does not wait for the writes still under way.
[[gnu::always_inline]] inline char* CsvTraceSink::formatColumn(char* out, double x,
                                                               LastText& last) noexcept {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  if (bits == last.bits) {
    copyText(out, last.text);
  } else {
    if (last.keep != nullptr) {
      copyText(last.keep->bytes, last.text);
      last.keep->setLengthAndBits(last.length, last.bits);
    }
    last.bits = bits;
    KeptText& kept = kept_[keptIndex(bits)];
    if (kept.bits() == bits) {
      copyText(out, kept.bytes);
      last.length = kept.length();
      last.keep = nullptr;
    } else {
      last.length = static_cast<size_t>(formatReal(out, x) - out);
      last.keep = last.length <= KeptText::kLength ? &kept : nullptr;
    }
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

// Step n's time after n - 1's, both of k decimals, in the fixed notation. The
// text before is n - 1's digits with the point k places from the end and
// timeZeros_ zeros left off: when there are none and n - 1 does not end in 9,
// n's text is the same but for the last digit.
[[gnu::always_inline]] inline char* CsvTraceSink::formatTime(char* out, int64_t step, double time,
                                                             LastText& last) noexcept {
  // From 1 to below kQuotientLimit, where the step's digits are the time's.
  const uint64_t before = static_cast<uint64_t>(step) - 1;
  if (before >= kQuotientLimit - 1 || static_cast<int64_t>(before) != timeCounted_ ||
      time != static_cast<double>(step) / kPowersOfTen[static_cast<size_t>(timeDecimals_)])
    return formatTimeAfresh(out, step, time, last);
  copyText(out, last.text);
  char* const end = out + last.length;
  if (timeZeros_ != 0 || end[-1] == '9') return formatTimeCarried(out, step, time, last);
  ++end[-1];
  timeCounted_ = step;
  last.bits = std::bit_cast<uint64_t>(time);
  last.text = out;
  return end;
}

// The same where n ends in 0 or 1, for a time of 1 or more with digits after
// the point: the time before ended in 9, and the carry leaves zeros to be
// left off, unless it reaches the point (a whole time, afresh); or it ended
// in 0, and the zeros left off come back before a 1. Either way the point
// stays within the digits, where the fixed notation is the shorter one.
char* CsvTraceSink::formatTimeCarried(char* out, int64_t step, double time,
                                      LastText& last) noexcept {
  char* const end = out + last.length;
  if (timeZeros_ == 0) {
    if (timeDecimals_ == 0 || out[0] == '0') return formatTimeAfresh(out, step, time, last);
    char* digit = end - 1;
    while (*digit == '9') *digit-- = '0';
    if (*digit == '.') return formatTimeAfresh(out, step, time, last);
    ++*digit;
    timeZeros_ = static_cast<size_t>(end - 1 - digit);
    last.length -= timeZeros_;
  } else {
    std::memset(end, '0', 16);
    end[timeZeros_ - 1] = '1';
    last.length += timeZeros_;
    timeZeros_ = 0;
  }
  timeCounted_ = step;
  last.bits = std::bit_cast<uint64_t>(time);
  last.text = out;
  return out + last.length;
}

char* CsvTraceSink::formatTimeAfresh(char* out, int64_t step, double time,
                                     LastText& last) noexcept {
  const int k = timeDecimals(step, time);
  timeCounted_ = -1;
  if (k < 0) return formatColumn(out, time, last);
  last.length = static_cast<size_t>(formatQuotient(out, step, k) - out);
  last.bits = std::bit_cast<uint64_t>(time);
  last.text = out;
  // The scientific notation ends in e and two or three digits of exponent,
  // and is five characters at least.
  const size_t n = last.length;
  const bool fixed = n < 5 || (out[n - 4] != 'e' && out[n - 5] != 'e');
  size_t zeros = 0;
  for (int64_t digits = step; zeros < static_cast<size_t>(k) && digits % 10 == 0; digits /= 10)
    ++zeros;
  // Counted on from: a text with all of the step's digits, or of a time of
  // 1 or more with some of them after the point.
  if (fixed &&
      (zeros == 0 || (zeros < static_cast<size_t>(k) &&
                      step >= static_cast<int64_t>(kPowersOfTen[static_cast<size_t>(k)])))) {
    timeCounted_ = step;
    timeZeros_ = zeros;
  }
  return out + last.length;
}

template <class Value>
[[gnu::always_inline]] inline char* CsvTraceSink::formatRun(char* out,
                                                            const Run<Value>& run) noexcept {
  for (LastText* last = run.begin; last != run.end; ++last) {
    const Value& value = *static_cast<const Value*>(last->from);
    if constexpr (std::is_same_v<Value, StepAndTime>)
      out = formatTime(out, value.step, value.time, *last);
    else if constexpr (std::is_integral_v<Value>)
      out = formatColumn(out, static_cast<int64_t>(value), *last);
    else
      out = formatColumn(out, value, *last);
    *out++ = ',';
  }
  return out;
}

bool CsvTraceSink::row(int64_t step, double time) noexcept {
  char* out = out_.room(lineRoom_);
  if (out == nullptr) return false;
  now_ = {step, time};
  for (const AnyRun& run : runs_)
    std::visit([&](const auto& columns) { out = formatRun(out, columns); }, run);
  out[-1] = '\n';
  out_.wrote(out);
  return true;
}

}  // namespace swingref::output
