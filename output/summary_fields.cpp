#include "output/summary_fields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "output/number_format.h"

namespace swingref::output {
namespace {

using K = FieldKind;

// The figures of each output, named after it: "aAccPeak" and so on.
struct OutputFigure {
  std::string_view suffix;
  FieldKind kind;
};
constexpr OutputFigure kOutputFigures[] = {
    {"Peak", K::real}, {"PeakStep", K::integer}, {"NonFiniteSteps", K::integer}};
constexpr size_t kOutputFigureCount = std::size(kOutputFigures);

struct OutputFieldName {
  std::array<char, 32> text{};
  constexpr OutputFieldName(std::string_view output, std::string_view suffix) {
    size_t n = 0;
    for (char c : output) text[n++] = c;
    for (char c : suffix) text[n++] = c;
  }
};

template <size_t... I>
constexpr std::array<OutputFieldName, sizeof...(I)> outputFieldNames(std::index_sequence<I...>) {
  return {OutputFieldName(sim::kOutputs[I / kOutputFigureCount].name,
                          kOutputFigures[I % kOutputFigureCount].suffix)...};
}
constexpr auto kOutputFieldNames =
    outputFieldNames(std::make_index_sequence<sim::kOutputCount * kOutputFigureCount>());

// The run's length, then the plan's figures by the planner's own names,
// then how often the plan changed after step 0.
constexpr FieldKind kindOf(PlanFigureKind kind) {
  switch (kind) {
    case PlanFigureKind::integer:
      return K::integer;
    case PlanFigureKind::real:
      return K::real;
    case PlanFigureKind::flag:
      return K::flag;
    case PlanFigureKind::text:
      break;
  }
  return K::text;
}

constexpr auto kPlanFields = [] {
  std::array<SummaryField, kPlanFigureFields.size() + 2> fields{};
  size_t n = 0;
  fields[n++] = {"steps", K::integer};
  for (const PlanFigureField& field : kPlanFigureFields)
    fields[n++] = {field.name, kindOf(field.kind)};
  fields[n++] = {"planChanges", K::integer};
  return fields;
}();

constexpr SummaryField kRunFields[] = {
    {"firstSwing", K::integer},       {"firstHold", K::integer},
    {"lastIdle", K::integer},         {"aFinalPos", K::real},
    {"bFinalPos", K::real},           {"endState", K::text},
    {"longestStill", K::integer},     {"longestStillFrom", K::integer},
    {"longestStillSeconds", K::real}, {"digest", K::text},
    {"limitExceeded", K::flag},       {"limitOutput", K::text},
    {"limitStep", K::integer},        {"limitValue", K::real},
};

// The plan's figures, each output's, then the run's.
constexpr std::array<SummaryField, kSummaryFieldCount> kFields = [] {
  static_assert(kPlanFields.size() + kOutputFieldNames.size() + std::size(kRunFields) ==
                kSummaryFieldCount);
  std::array<SummaryField, kSummaryFieldCount> fields{};
  size_t n = 0;
  for (const SummaryField& field : kPlanFields) fields[n++] = field;
  for (size_t i = 0; i < kOutputFieldNames.size(); ++i)
    fields[n++] = {kOutputFieldNames[i].text.data(), kOutputFigures[i % kOutputFigureCount].kind};
  for (const SummaryField& field : kRunFields) fields[n++] = field;
  return fields;
}();

SummaryCell integerCell(int64_t v) noexcept { return {K::integer, v}; }
SummaryCell flagCell(bool v) noexcept { return {K::flag, v ? 1 : 0}; }
SummaryCell realCell(double v) noexcept { return {K::real, 0, v}; }
SummaryCell textCell(const char* text) noexcept {
  SummaryCell cell{K::text};
  std::strncpy(cell.text.data(), text, cell.text.size() - 1);
  return cell;
}

// A real as TOML and JSON read it back as a float: "2" becomes "2.0".
std::string floatText(double x) {
  std::string text = formatReal(x);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string cellText(const SummaryCell& cell, SummaryFormat format) {
  switch (cell.kind) {
    case K::integer:
      return std::to_string(cell.integer);
    case K::flag:
      if (format == SummaryFormat::text) return cell.integer != 0 ? "yes" : "no";
      return cell.integer != 0 ? "true" : "false";
    case K::real:
      if (format == SummaryFormat::text) return formatReal(cell.real);
      if (format == SummaryFormat::json && !std::isfinite(cell.real)) return "null";
      return floatText(cell.real);
    case K::text:
      if (format == SummaryFormat::text) return cell.text[0] == 0 ? "-" : cell.text.data();
      return '"' + std::string(cell.text.data()) + '"';  // names and hex digits only
  }
  return {};
}

}  // namespace

const std::array<SummaryField, kSummaryFieldCount>& summaryFields() noexcept { return kFields; }

const std::vector<std::string_view>& restCauseNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (auto c = static_cast<int>(RestCause::none) + 1; c <= static_cast<int>(RestCause::unknown);
         ++c)
      out.push_back(restCauseName(static_cast<RestCause>(c)));
    return out;
  }();
  return names;
}

const SummaryField& peakField(size_t output) noexcept {
  return kFields[kPlanFields.size() + output * kOutputFigureCount];
}

void summaryCells(const RunFigures& f,
                  std::array<SummaryCell, kSummaryFieldCount>& cells) noexcept {
  SummaryCell* c = cells.data();
  *c++ = integerCell(f.steps);
  for (size_t i = 0; i < kPlanFigureFields.size(); ++i) {
    const PlanFigureValue v = planFigureValue(f.plan, i);
    switch (kPlanFigureFields[i].kind) {
      case PlanFigureKind::integer:
        *c++ = integerCell(static_cast<int64_t>(v.number));
        break;
      case PlanFigureKind::real:
        *c++ = realCell(v.number);
        break;
      case PlanFigureKind::flag:
        *c++ = flagCell(v.number != 0.0);
        break;
      case PlanFigureKind::text:
        *c++ = textCell(v.text);
        break;
    }
  }
  *c++ = integerCell(f.planChanges);
  for (const Peak& peak : f.peaks) {
    *c++ = realCell(peak.value);
    *c++ = integerCell(peak.step);
    *c++ = integerCell(peak.nonFiniteSteps);
  }
  *c++ = integerCell(f.firstSwing);
  *c++ = integerCell(f.firstHold);
  *c++ = integerCell(f.lastIdle);
  *c++ = realCell(f.aFinalPos);
  *c++ = realCell(f.bFinalPos);
  *c++ = textCell(kEndStateNames[static_cast<size_t>(f.endState)]);
  *c++ = integerCell(f.longestStill);
  *c++ = integerCell(f.longestStillFrom);
  *c++ = realCell(f.longestStillSeconds);
  char digest[kDigestChars + 1];
  std::snprintf(digest, sizeof digest, "%0*llx", static_cast<int>(kDigestChars),
                static_cast<unsigned long long>(f.digest));
  *c++ = textCell(digest);
  const bool broken = f.limitStep >= 0;
  *c++ = flagCell(broken);
  *c++ = textCell(broken ? sim::kOutputs[static_cast<size_t>(f.limitOutput)].name.data() : "");
  *c++ = integerCell(f.limitStep);
  *c++ = realCell(broken ? f.limitValue : 0.0);
}

SummaryFormat summaryFormatOf(const std::string& path) {
  std::string lower(path);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  auto endsWith = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
  };
  if (endsWith(".toml")) return SummaryFormat::toml;
  if (endsWith(".json")) return SummaryFormat::json;
  return SummaryFormat::text;
}

std::string formatSummary(const RunFigures& figures, SummaryFormat format) {
  std::array<SummaryCell, kSummaryFieldCount> cells;
  summaryCells(figures, cells);
  size_t width = 0;
  for (const SummaryField& field : kFields) width = std::max(width, std::strlen(field.name));
  std::string out = format == SummaryFormat::json ? "{\n" : "";
  for (size_t i = 0; i < kSummaryFieldCount; ++i) {
    const std::string name = kFields[i].name;
    const std::string value = cellText(cells[i], format);
    // The plan's figures are those of step 0; JSON, which has no comments,
    // has planChanges beside them.
    if (i == 1 && format != SummaryFormat::json)
      out += "# the plan at step 0 (planChanges: how many later steps changed it)\n";
    switch (format) {
      case SummaryFormat::text:
        out += name + std::string(width + 2 - name.size(), ' ') + value + '\n';
        break;
      case SummaryFormat::toml:
        out += name + " = " + value + '\n';
        break;
      case SummaryFormat::json:
        out += "  \"" + name + "\": " + value + (i + 1 < kSummaryFieldCount ? ",\n" : "\n");
        break;
    }
  }
  if (format == SummaryFormat::json) out += "}\n";
  return out;
}

std::string describeLimitBreak(const RunFigures& f, double sampleRate) {
  return std::string(sim::kOutputs[static_cast<size_t>(f.limitOutput)].name) + " " +
         formatReal(f.limitValue) + " exceeds its limit " + formatReal(f.limitBound) + " at step " +
         std::to_string(f.limitStep) + " (t " +
         formatReal(static_cast<double>(f.limitStep) / sampleRate) + " s)";
}

}  // namespace swingref::output
