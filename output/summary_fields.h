// The figures of a run summary by name, in the one order every face uses: the
// lines of `swingref run --summary`, its TOML and JSON, the columns of a sweep's
// results and the keys of the Python summary.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/run_summary.h"

namespace swingref::output {

enum class FieldKind : uint8_t { integer, real, flag, text };

struct SummaryField {
  const char* name;
  FieldKind kind;
};

struct SummaryCell {
  FieldKind kind;
  int64_t integer = 0;  // integer and flag (0 or 1)
  double real = 0.0;
  std::array<char, 24> text{};  // NUL-terminated
};

inline constexpr size_t kSummaryFieldCount = 47;
// The digest's text: its 64 bits in hexadecimal, leading zeros kept.
inline constexpr size_t kDigestChars = 16;
// The names the field restCause takes (each cause's, none's empty name left out).
const std::vector<std::string_view>& restCauseNames();
const std::array<SummaryField, kSummaryFieldCount>& summaryFields() noexcept;
// The field of an output's peak ("aVelPeak"), by its index into kOutputs.
const SummaryField& peakField(size_t output) noexcept;

// The figures as cells, in summaryFields()' order. Allocates nothing.
void summaryCells(const RunFigures& figures,
                  std::array<SummaryCell, kSummaryFieldCount>& cells) noexcept;

// How a run summary is written.
enum class SummaryFormat { text, toml, json };

// .toml and .json (in any case) by extension, anything else one line per figure.
SummaryFormat summaryFormatOf(const std::string& path);

// The whole summary in that format, ending in a newline.
std::string formatSummary(const RunFigures& figures, SummaryFormat format);

// "aVel 1.2566 exceeds its limit 1.2 at step 1234 (t 12.34 s)".
std::string describeLimitBreak(const RunFigures& figures, double sampleRate);

}  // namespace swingref::output
