/*
 * Writes a sweep's results as CSV or as a MAT-file, both fed through the same text cells.
 * resultCells turns a run into cells, and a writer's cells() makes them a CSV record or, parsed
 * back to doubles, a row of the MAT sink; a merge enters at cells() directly. The order is varied
 * values, then the summary fields of resultFields, then the error, and the functions that name,
 * fill or read columns all depend on it. A writer needs begin first, then its rows, then finish.
 * The study's provenance goes out as # lines in CSV and as provenance_* variables in a MAT-file.
 */
#include "sweep/results_writers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>

#include "output/mat_trace_sink.h"
#include "output/number_format.h"
#include "output/output_place.h"
#include "output/output_target.h"
#include "output/summary_fields.h"
#include "sim/model_interface.h"
#include "sim/sim_error.h"

namespace swingref::sweep {

// The text ends where the formatter's returned pointer says, not at a NUL, so the string is built
// from the two pointers.
std::string valueText(const GridValue& value) {
  char text[output::kNumberChars];
  char* end = value.integer ? output::formatInteger(text, static_cast<int64_t>(value.number))
                            : output::formatReal(text, value.number);
  return {text, end};
}

namespace {

// Integers and flags share the cell's integer member, so a flag is written as a number and not as
// a word.
std::string cellText(const output::SummaryCell& cell) {
  // text: a name or a digest, NUL-terminated in its cell
  switch (cell.kind) {
    case output::FieldKind::integer:
    case output::FieldKind::flag:
      return std::to_string(cell.integer);
    case output::FieldKind::real:
      return output::formatReal(cell.real);
    case output::FieldKind::text:
      return cell.text.data();
  }
  return {};
}

std::string joined(const std::vector<std::string>& texts, char separator) {
  std::string text;
  for (const std::string& t : texts) text += (text.empty() ? "" : std::string(1, separator)) + t;
  return text;
}

// Runs count from 0 and the last is inclusive: 10 runs from run 10 of 40 as part 2 of 4 give "10
// to 19 of 40 (part 2 of 4)", and a whole study just "40". readRuns in the merge parses these
// forms, so a change here needs one there.
std::string runsText(const StudyProvenance& p) {
  if (p.parts == 1) return std::to_string(p.runs);
  const std::string part = " of " + std::to_string(p.runs) + " (part " + std::to_string(p.part) +
                           " of " + std::to_string(p.parts) + ")";
  if (p.runCount == 0) return "none" + part;
  return std::to_string(p.firstRun) + " to " + std::to_string(p.firstRun + p.runCount - 1) + part;
}

// Each row is built in line_ and written at once. The buffer is reused so that a long sweep does
// not allocate a string per row.
class CsvResults final : public CellWriter {
 public:
  CsvResults(const std::string& path, const StudyProvenance& provenance)
      : out_(path), block_(csvStudyBlock(provenance)) {}

  void begin(const Grid& grid) override {
    fields_ = resultFields(grid);
    std::string header;
    for (const std::string& name : resultColumns(grid))
      header += (header.empty() ? "" : ",") + csvField(name);
    // The # lines come before the header because the merge takes the first line without a # as the
    // header.
    put(block_ + header + '\n');
  }

  void row(std::span<const GridValue> values, const RunOutcome& outcome) override {
    resultCells(values, outcome, fields_, cells_);
    cells(cells_);
  }

  void cells(std::span<const std::string> cells) override {
    line_.clear();
    appendCsvRecord(cells, line_);
    put(line_);
  }

  // Takes a record already in CSV form, without its newline. False means that nothing was written
  // and the line needs real CSV parsing; the caller can then split it and use cells() instead.
  bool record(std::string_view line) override {
    if (!isPlainCsvRecord(line)) return false;
    line_.assign(line);
    line_ += '\n';
    put(line_);
    return true;
  }

  void finish(int64_t done, int64_t planned) override {
    // A study cut short still keeps its rows, but ends with a # line that makes mergeResults
    // refuse it. It must be written before the commit.
    if (done < planned)
      put(std::string(kIncompleteLine) + std::to_string(done) + " of " + std::to_string(planned) +
          " runs\n");
    out_.commit();
  }

 private:
  void put(const std::string& text) {
    if (!out_.write(text)) throw sim::SimError(out_.error());
  }

  output::OutputTarget out_;
  std::string block_;
  std::vector<size_t> fields_;
  std::vector<std::string> cells_;
  std::string line_;
};

double number(const std::string& cell) {
  // An empty cell is a missing figure. strtod would turn it into 0, which could pass for a result.
  if (cell.empty()) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(cell.c_str(), nullptr);
}

// Null for a field that is a plain number. The pointer stays valid, as the list it points into is
// a static one.
const CodedField* codedField(std::string_view name) {
  for (const CodedField& coded : matCodedFields())
    if (coded.field == name) return &coded;
  return nullptr;
}

// The code of a name is its place in the list, counted from 0. A cell that is none of the names
// gives -1, which matCellText turns back into an empty cell.
double indexIn(const std::vector<std::string_view>& names, const std::string& cell) {
  for (size_t i = 0; i < names.size(); ++i)
    if (cell == names[i]) return static_cast<double>(i);
  return -1.0;
}

std::string commaJoined(const std::vector<std::string_view>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ",") + std::string(name);
  return text;
}

// The MAT-file reuses the trace's sink: each numeric result column a trace
// column read from this row's values. The rest cause, the end state and the
// limit's output are their codes (see codedFields), the error a flag `failed`; a failed run's
// figures are NaN. The digest is a character matrix of a row per run, blank for a failed run, and
// the failed runs' messages one of a row per failed run, `errorText`, after the study's provenance
// (provenance_*): its width is known only at the end.
class MatResults final : public CellWriter {
 public:
  MatResults(std::string path, const StudyProvenance& provenance)
      : path_(std::move(path)), provenance_(provenance) {}

  void begin(const Grid& grid) override {
    variations_ = grid.variations().size();
    names_ = matColumnNames(grid);
    fields_ = resultFields(grid);
    digested_ = std::any_of(fields_.begin(), fields_.end(),
                            [](size_t f) { return output::summaryFields()[f].name == kMatDigest; });
    // Sized once, before the addresses of its elements are taken below. The sink's columns point
    // into row_, so resizing it later would leave them dangling.
    row_.assign(names_.size(), 0.0);
    for (size_t i = 0; i < names_.size(); ++i)
      columns_.push_back({names_[i], output::TraceColumn::Kind::real, &row_[i]});
    // The sink is told this part's own number of runs, not the whole study's.
    sink_.emplace(path_, provenance_.runCount);
    sink_->setExtras(extras());
    // The sink gets the address of digest_, so cells() has to fill it before each sink_->row.
    if (digested_)
      sink_->setTextColumns({{std::string(kMatDigest), output::kDigestChars}}, {digest_.data()});
    sink_->setTrailingText(std::string(kMatErrorText));
    if (!sink_->begin(columns_)) throw sim::SimError(sink_->error());
  }

  void row(std::span<const GridValue> values, const RunOutcome& outcome) override {
    resultCells(values, outcome, fields_, cells_);
    cells(cells_);
  }

  // With 2 varied values and 3 fields, one of them the digest, cells has 6 entries and row_ has 5:
  // two values, two figures and the failed flag. The digest goes to digest_ and does not move out,
  // which is why out is advanced apart from j.
  void cells(std::span<const std::string> cells) override {
    double* out = row_.data();
    const std::string& error = cells.back();
    const bool failed = !error.empty();
    for (size_t i = 0; i < variations_; ++i) *out++ = number(cells[i]);
    for (size_t j = 0; j < fields_.size(); ++j) {
      const std::string_view name = output::summaryFields()[fields_[j]].name;
      const std::string& cell = cells[variations_ + j];
      if (name == kMatDigest) {
        // Blanked first, so that a short digest is padded and a failed run does not keep the
        // digest of the row before.
        digest_.fill(' ');
        if (!failed) cell.copy(digest_.data(), std::min(cell.size(), digest_.size()));
      } else if (const CodedField* coded = codedField(name)) {
        *out++ = failed ? kNaN : indexIn(coded->names, cell);
      } else {
        *out++ = failed ? kNaN : number(cell);
      }
    }
    *out = failed ? 1.0 : 0.0;
    // The sink reads the row through the pointers set up in begin, so row_ and digest_ must be
    // complete by now.
    if (!sink_->row(rows_++, 0.0)) throw sim::SimError(sink_->error());
    // Only failed runs add a text, in row order, so the n-th text belongs to the n-th row whose
    // failed flag is 1.
    if (failed && !sink_->addTrailingText(error)) throw sim::SimError(sink_->error());
  }

  // An interrupted study leaves no MAT-file: the format has no place for a mark.
  void finish(int64_t done, int64_t planned) override {
    if (done == planned) sink_->finish();
  }

 private:
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  std::vector<output::MatExtra> extras() const {
    const StudyProvenance& p = provenance_;
    auto text = [](const std::string& name, const std::string& value) {
      return output::MatExtra{name, value, {}, true};
    };
    auto numbers = [](const std::string& name, std::vector<double> values) {
      return output::MatExtra{name, {}, std::move(values), false};
    };
    std::vector<output::MatExtra> extras;
    // Each coded field's names go into the file, comma-joined in code order, so that a reader of
    // the file can turn the codes back into names.
    for (const CodedField& coded : matCodedFields())
      extras.push_back(text(std::string(coded.legend), commaJoined(coded.names)));
    // For part 2 of 4 with runs 10 to 19 of 40, provenance_runs is 40, 10, 10 and provenance_part
    // is 2, 4. They are stored as doubles, which are exact for whole numbers up to 2^53.
    extras.insert(
        extras.end(),
        {text("provenance_version", p.version), text("provenance_commit", p.commit),
         text("provenance_basePath", p.basePath), text("provenance_baseText", p.baseText),
         text("provenance_vary", joined(p.vary, '\n')),
         numbers("provenance_zip", {p.zip ? 1.0 : 0.0}),
         numbers("provenance_runs", {static_cast<double>(p.runs), static_cast<double>(p.firstRun),
                                     static_cast<double>(p.runCount)}),
         numbers("provenance_part", {static_cast<double>(p.part), static_cast<double>(p.parts)})});
    // Written only when there are limits, so a reader must allow for the variable being absent.
    if (!p.limits.empty()) extras.push_back(text("provenance_limits", joined(p.limits, '\n')));
    return extras;
  }

  std::string path_;
  StudyProvenance provenance_;
  size_t variations_ = 0;
  std::vector<std::string> names_;
  std::vector<double> row_;
  std::vector<output::TraceColumn> columns_;
  std::optional<output::MatTraceSink> sink_;
  bool digested_ = false;
  std::array<char, output::kDigestChars> digest_{};
  int64_t rows_ = 0;
  std::vector<size_t> fields_;
  std::vector<std::string> cells_;
};

}  // namespace

// The one table behind both directions, names to codes in cells() and codes to names in
// matCellText. A name's place is its code, so reordering a list changes what the codes of existing
// files mean to matCellText. It is built once, on the first call.
const std::vector<CodedField>& matCodedFields() {
  static const std::vector<CodedField> fields = [] {
    std::vector<std::string_view> states(output::kEndStateNames.begin(),
                                         output::kEndStateNames.end());
    std::vector<std::string_view> outputs;
    for (const auto& output : sim::kOutputs) outputs.push_back(output.name);
    return std::vector<CodedField>{{"restCause", "restCauseNames", output::restCauseNames()},
                                   {"endState", "endStateNames", std::move(states)},
                                   {"limitOutput", "limitOutputNames", std::move(outputs)}};
  }();
  return fields;
}

// Must keep the order in which MatResults::cells fills row_. The digest is left out because it is
// a character matrix of its own, and the failed flag stands last, where the CSV has the error.
std::vector<std::string> matColumnNames(const Grid& grid) {
  std::vector<std::string> names;
  for (const Variation& v : grid.variations()) names.push_back(matName(v.key));
  for (size_t f : resultFields(grid))
    if (output::summaryFields()[f].name != kMatDigest)
      names.push_back(output::summaryFields()[f].name);
  names.push_back(std::string(kMatFailed));
  return names;
}

// Undoes what MatResults::cells did to a figure, so that a cell read from a MAT-file has the text
// its CSV would have.
std::string matCellText(size_t field, double value) {
  const output::SummaryField& f = output::summaryFields()[field];
  if (const CodedField* coded = codedField(f.name)) {
    // False for NaN as well as for -1, since comparisons with NaN are false; both give an empty
    // cell. Code 1 gives the second name.
    const bool named = value >= 0.0 && value < static_cast<double>(coded->names.size());
    return named ? std::string(coded->names[static_cast<size_t>(value)]) : std::string();
  }
  output::SummaryCell cell{f.kind};
  // cellText reads the member that the kind selects, so only that one is set.
  if (f.kind == output::FieldKind::real)
    cell.real = value;
  else
    cell.integer = static_cast<int64_t>(value);
  return cellText(cell);
}

// Any path without a MAT extension means CSV.
ResultsFormat resultsFormatOf(const std::string& path) {
  return output::hasMatExtension(path) ? ResultsFormat::mat : ResultsFormat::csv;
}

std::unique_ptr<CellWriter> makeCellWriter(const std::string& path, ResultsFormat format,
                                           const StudyProvenance& provenance) {
  if (format == ResultsFormat::mat) return std::make_unique<MatResults>(path, provenance);
  return std::make_unique<CsvResults>(path, provenance);
}

// The same writer seen through its narrower base, for a caller that has no need of cells().
std::unique_ptr<ResultsWriter> makeResultsWriter(const std::string& path, ResultsFormat format,
                                                 const StudyProvenance& provenance) {
  return makeCellWriter(path, format, provenance);
}

// studyOf in the merge reads these lines back by their prefixes, so the two must change together.
// The base text comes last because everything after its heading is taken as text.
std::string csvStudyBlock(const StudyProvenance& p) {
  std::string block = "# swingref " + p.version + " sweep, commit " + p.commit + "\n";
  block += "# base: " + p.basePath + "\n";
  for (const std::string& v : p.vary) block += "# vary: " + v + "\n";
  block += std::string("# zip: ") + (p.zip ? "yes" : "no") + "\n";
  for (const std::string& l : p.limits) block += "# limit: " + l + "\n";
  block += std::string(kRunsLine) + runsText(p) + "\n";
  block += "# base text:\n";
  size_t start = 0;
  // "a\r\n\nb" becomes "#   a", "#" and "#   b": the carriage return is dropped and an empty line
  // gets no trailing blanks. A final newline adds no line, since start then equals the size and
  // the loop ends.
  while (start < p.baseText.size()) {
    size_t end = p.baseText.find('\n', start);
    if (end == std::string::npos) end = p.baseText.size();
    std::string line = p.baseText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    block += line.empty() ? "#\n" : "#   " + line + "\n";
    start = end + 1;
  }
  return block;
}

// The cells match resultColumns one for one, provided that values has one entry for each
// variation, in the grid's order, and fields comes from resultFields for the same grid.
void resultCells(std::span<const GridValue> values, const RunOutcome& outcome,
                 std::span<const size_t> fields, std::vector<std::string>& cells) {
  cells.clear();
  for (const GridValue& value : values) cells.push_back(valueText(value));
  std::array<output::SummaryCell, output::kSummaryFieldCount> summary;
  output::summaryCells(outcome.figures, summary);
  const bool failed = !outcome.error.empty();
  // A failed run keeps its varied values and its message, but its figures are left empty, however
  // they stand in the outcome.
  for (size_t f : fields) cells.push_back(failed ? std::string() : cellText(summary[f]));
  cells.push_back(outcome.error);
}

namespace {

// The characters but the separator that make a field quoted.
constexpr bool quotedForChar(char c) { return c == '"' || c == '\r' || c == '\n' || c == '#'; }

// One pass over the (short) cell, rather than one search for each character.
bool needsQuotes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == ',' || quotedForChar(c); });
}

// Quotes inside a quoted field are doubled: say "a,b" becomes "say ""a,b""". A # is quoted too, so
// that no row can be taken for a # line.
void appendCsvField(std::string_view text, std::string& out) {
  if (!needsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string csvField(const std::string& text) {
  std::string field;
  appendCsvField(text, field);
  return field;
}

// True when splitting at each comma gives the cells. Commas are allowed here because they are the
// separators; a cell with a comma inside is quoted, and its quote already makes the answer false.
bool isPlainCsvRecord(std::string_view line) {
  return std::none_of(line.begin(), line.end(), quotedForChar);
}

// Appends to line without clearing it, so a caller that reuses its buffer empties it first, as
// CsvResults::cells does.
void appendCsvRecord(std::span<const std::string> cells, std::string& line) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += ',';
    appendCsvField(cells[i], line);
  }
  line += '\n';
}

// Gives indexes into summaryFields, in ascending order. A field that is itself varied is left out,
// as its column already stands among the varied values and would otherwise appear twice.
std::vector<size_t> resultFields(const Grid& grid) {
  std::vector<size_t> fields;
  for (size_t f = 0; f < output::kSummaryFieldCount; ++f) {
    const std::string_view name = output::summaryFields()[f].name;
    if (std::none_of(grid.variations().begin(), grid.variations().end(),
                     [&](const Variation& v) { return v.key == name; }))
      fields.push_back(f);
  }
  return fields;
}

// The merge compares a part's header with these names and each CSV row's number of cells with
// their count.
std::vector<std::string> resultColumns(const Grid& grid) {
  std::vector<std::string> names;
  for (const Variation& v : grid.variations()) names.push_back(v.key);
  for (size_t f : resultFields(grid)) names.push_back(output::summaryFields()[f].name);
  names.push_back("error");
  return names;
}

// Each run of other characters becomes one underscore, and none is left at the end: "a.b[2]" gives
// "a_b_2".
std::string matName(const std::string& key) {
  std::string name;
  for (char c : key) {
    // The cast is needed because isalnum is undefined for the negative values a char may have.
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    if (word)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // A MATLAB variable name has to begin with a letter, so "2x" becomes "k2x", "_x" becomes "k_x"
  // and an empty name "k".
  if (name.empty() || std::isalpha(static_cast<unsigned char>(name.front())) == 0)
    name = "k" + name;
  return name;
}

}  // namespace swingref::sweep
