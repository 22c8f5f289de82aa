// The trace as CSV text: a header line of column names, then one line per row
// with the shortest text that reads back as the same double.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "output/number_format.h"
#include "output/output_target.h"
#include "output/trace_sink.h"

namespace swingref::output {

class CsvTraceSink final : public TraceSink {
 public:
  // preamble, written above the header: a block of `#` lines, or nothing.
  explicit CsvTraceSink(OutputTarget& out, std::string preamble = {})
      : out_(out), preamble_(std::move(preamble)) {}
  CsvTraceSink(const CsvTraceSink&) = delete;  // last_ points into zero_ and now_, runs_ into last_
  CsvTraceSink& operator=(const CsvTraceSink&) = delete;
  bool begin(const std::vector<TraceColumn>& columns) override;
  bool row(int64_t step, double time) noexcept override;
  void complete() override { out_.complete(); }
  void finish() override { out_.commit(); }
  std::string error() const override { return out_.error(); }

 private:
  // The text of a value met before, in any column and any row before, for a
  // motion that comes back to where it was, as a swing does every period
  // (at 100 Hz, about 2,900 values of each position a period): kept by the
  // value's bits in a table of kKeptTexts, one for each hash of them, and
  // overwritten by the next value of that hash that is formatted. Its 32
  // bytes, copied whole, are the text, the text's length in the 24th, and
  // the value's bits; texts of more than 23 characters are not kept.
  struct KeptText {
    static constexpr size_t kLength = 23;
    char bytes[32];
    uint64_t bits() const noexcept {
      uint64_t b;
      std::memcpy(&b, bytes + kLength + 1, sizeof b);
      return b;
    }
    size_t length() const noexcept { return static_cast<uint8_t>(bytes[kLength]); }
    void setLengthAndBits(size_t length, uint64_t b) noexcept {
      bytes[kLength] = static_cast<char>(length);
      std::memcpy(bytes + kLength + 1, &b, sizeof b);
    }
  };
  static constexpr int kKeptTextsLog = 13;
  static constexpr size_t kKeptTexts = size_t{1} << kKeptTextsLog;
  static size_t keptIndex(uint64_t bits) noexcept {
    return (bits * 0x9E3779B97F4A7C15) >> (64 - kKeptTextsLog);
  }

  // A column's last value and its text in the line before, which is still
  // whole in the target's buffer while this line is written there (see
  // OutputTarget::room): a value that repeats from row to row, as
  // accelerations, coasting velocities and held positions do, is copied from
  // there instead of formatted again, its text depending on its bits alone. A
  // count one more than the row before's, as the step and the work vectors'
  // counters are, is that text with one added, and so is a time that is such
  // a step over a power of ten.
  struct LastText {
    uint64_t bits = 0;
    const char* text = nullptr;
    size_t length = 0;
    const void* from = nullptr;  // where the column's value lives, a Value of its run
    KeptText* keep = nullptr;    // where the text, made afresh, is to be kept
  };

  // The row's step and time, where the step and time columns read them: the
  // time column both, for a time's text is made from the step's digits.
  struct StepAndTime {
    int64_t step = 0;
    double time = 0.0;
  };

  // Columns side by side whose values are of one type, formatted in a loop
  // of their own.
  template <class Value>
  struct Run {
    LastText* begin;
    LastText* end;
  };
  using AnyRun = std::variant<Run<double>, Run<int64_t>, Run<StepAndTime>, Run<int32_t>>;
  template <class Value>
  char* formatRun(char* out, const Run<Value>& run) noexcept;
  char* formatColumn(char* out, double x, LastText& last) noexcept;
  char* formatColumn(char* out, int64_t x, LastText& last) noexcept;
  // A time that is the step over a power of ten, as at a sample rate of 100,
  // is written from the step's digits.
  char* formatTime(char* out, int64_t step, double time, LastText& last) noexcept;
  [[gnu::noinline]] char* formatTimeCarried(char* out, int64_t step, double time,
                                            LastText& last) noexcept;
  [[gnu::noinline]] char* formatTimeAfresh(char* out, int64_t step, double time,
                                           LastText& last) noexcept;
  // The power of ten the step is divided by to give the time, or -1.
  int timeDecimals(int64_t step, double time) noexcept;

  OutputTarget& out_;
  std::string preamble_;
  size_t lineRoom_ = 0;
  std::vector<LastText> last_;  // one per column
  std::vector<AnyRun> runs_;
  std::vector<KeptText> kept_;
  // The text of the first row's "values before": +0.0 and the integer 0.
  char zero_[kNumberChars] = "0";
  // The time's power of ten found at the first step after 0; -1: none.
  int timeDecimals_ = -1;
  bool timeSearched_ = false;
  // The step of the time column's text, when that text is the fixed notation
  // of the step's digits, the one a next step adds one to; else -1. The text
  // leaves off timeZeros_ zeros at the end of the step's digits after its
  // point, but never the point: that one is the quotient's text afresh.
  int64_t timeCounted_ = -1;
  size_t timeZeros_ = 0;
  // Last, so that the members above keep their places: 16 bytes more before
  // them made a row about 5 % slower.
  StepAndTime now_;
};

}  // namespace swingref::output
