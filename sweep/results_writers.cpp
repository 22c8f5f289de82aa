#include "sweep/results_writers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "output/mat_trace_sink.h"
#include "output/number_format.h"
#include "output/output_place.h"
#include "output/output_target.h"
#include "output/summary_fields.h"
#include "sim/sim_error.h"

namespace swingref::sweep {
namespace {

std::string valueText(const GridValue& value) {
  char text[sim::kNumberChars];
  char* end = value.integer ? sim::formatInteger(text, static_cast<int64_t>(value.number))
                            : sim::formatReal(text, value.number);
  return {text, end};
}

std::string cellText(const sim::SummaryCell& cell) {
  switch (cell.kind) {
    case sim::FieldKind::integer:
    case sim::FieldKind::flag:
      return std::to_string(cell.integer);
    case sim::FieldKind::real:
      return sim::formatReal(cell.real);
    case sim::FieldKind::text:
      return cell.text.data();
  }
  return {};
}

// RFC 4180: a field with a comma, quote or line break is quoted, quotes doubled;
// so is one with a #, which readers told that # starts a comment would cut.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n#") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

class CsvResults final : public ResultsWriter {
 public:
  explicit CsvResults(const std::string& path) : out_(path) {}

  void begin(const Grid& grid) override {
    fields_ = resultFields(grid);
    std::string header;
    for (const std::string& name : resultColumns(grid))
      header += (header.empty() ? "" : ",") + csvField(name);
    put(header + '\n');
  }

  void row(std::span<const GridValue> values, const RunOutcome& outcome) override {
    std::string line;
    for (const GridValue& value : values) line += valueText(value) + ',';
    std::array<sim::SummaryCell, sim::kSummaryFieldCount> cells;
    sim::summaryCells(outcome.figures, cells);
    for (size_t f : fields_) line += (outcome.error.empty() ? cellText(cells[f]) : "") + ',';
    line += csvField(outcome.error) + '\n';
    put(line);
  }

  void finish(int64_t done, int64_t planned) override {
    if (done < planned)
      put("# incomplete: " + std::to_string(done) + " of " + std::to_string(planned) + " runs\n");
    out_.commit();
  }

 private:
  void put(const std::string& text) {
    if (!out_.write(text)) throw sim::SimError(out_.error());
  }

  sim::OutputTarget out_;
  std::vector<size_t> fields_;
};

// The MAT-file reuses the trace's sink: each result column a trace column
// read from this row's values. Text figures become numbers: the end state and
// the limit's output as their index (-1 for none), the digest as two 32-bit
// halves, the error as a flag `failed`.
class MatResults final : public ResultsWriter {
 public:
  explicit MatResults(std::string path) : path_(std::move(path)) {}

  void begin(const Grid& grid) override {
    for (const Variation& v : grid.variations()) names_.push_back(matName(v.key));
    fields_ = resultFields(grid);
    for (size_t f : fields_) {
      const sim::SummaryField& field = sim::summaryFields()[f];
      if (std::string_view(field.name) == "digest") {
        names_.push_back("digestHigh");
        names_.push_back("digestLow");
      } else {
        names_.push_back(field.name);
      }
    }
    names_.push_back("failed");
    row_.assign(names_.size(), 0.0);
    for (size_t i = 0; i < names_.size(); ++i)
      columns_.push_back({names_[i], sim::TraceColumn::Kind::real, &row_[i]});
    sink_.emplace(path_, grid.runs());
    if (!sink_->begin(columns_)) throw sim::SimError(sink_->error());
  }

  void row(std::span<const GridValue> values, const RunOutcome& outcome) override {
    double* out = row_.data();
    for (const GridValue& value : values) *out++ = value.number;
    std::array<sim::SummaryCell, sim::kSummaryFieldCount> cells;
    sim::summaryCells(outcome.figures, cells);
    const bool failed = !outcome.error.empty();
    const sim::RunFigures& f = outcome.figures;
    for (size_t i : fields_) {
      const std::string_view name = sim::summaryFields()[i].name;
      if (name == "digest") {
        *out++ = failed ? kNaN : static_cast<double>(f.digest >> 32);
        *out++ = failed ? kNaN : static_cast<double>(f.digest & 0xffffffffu);
      } else if (name == "endState") {
        *out++ = failed ? kNaN : static_cast<double>(f.endState);
      } else if (name == "limitOutput") {
        *out++ = failed ? kNaN : static_cast<double>(f.limitOutput);
      } else {
        const sim::SummaryCell& cell = cells[i];
        const double v =
            cell.kind == sim::FieldKind::real ? cell.real : static_cast<double>(cell.integer);
        *out++ = failed ? kNaN : v;
      }
    }
    *out = failed ? 1.0 : 0.0;
    if (!sink_->row(rows_++, 0.0)) throw sim::SimError(sink_->error());
  }

  // An interrupted study leaves no MAT-file: the format has no place for a mark.
  void finish(int64_t done, int64_t planned) override {
    if (done == planned) sink_->finish();
  }

 private:
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  std::string path_;
  std::vector<std::string> names_;
  std::vector<double> row_;
  std::vector<sim::TraceColumn> columns_;
  std::optional<sim::MatTraceSink> sink_;
  int64_t rows_ = 0;
  std::vector<size_t> fields_;
};

}  // namespace

ResultsFormat resultsFormatOf(const std::string& path) {
  return sim::hasMatExtension(path) ? ResultsFormat::mat : ResultsFormat::csv;
}

std::unique_ptr<ResultsWriter> makeResultsWriter(const std::string& path, ResultsFormat format) {
  if (format == ResultsFormat::mat) return std::make_unique<MatResults>(path);
  return std::make_unique<CsvResults>(path);
}

std::vector<size_t> resultFields(const Grid& grid) {
  std::vector<size_t> fields;
  for (size_t f = 0; f < sim::kSummaryFieldCount; ++f) {
    const std::string_view name = sim::summaryFields()[f].name;
    if (std::none_of(grid.variations().begin(), grid.variations().end(),
                     [&](const Variation& v) { return v.key == name; }))
      fields.push_back(f);
  }
  return fields;
}

std::vector<std::string> resultColumns(const Grid& grid) {
  std::vector<std::string> names;
  for (const Variation& v : grid.variations()) names.push_back(v.key);
  for (size_t f : resultFields(grid)) names.push_back(sim::summaryFields()[f].name);
  names.push_back("error");
  return names;
}

std::string matName(const std::string& key) {
  std::string name;
  for (char c : key) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    if (word)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty() || std::isalpha(static_cast<unsigned char>(name.front())) == 0)
    name = "k" + name;
  return name;
}

}  // namespace swingref::sweep
