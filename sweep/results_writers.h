// A sweep's results: where they came from, then one row per run, the varied
// values first, then the summary's figures and the run's error. CSV is
// streamed row by row, so its memory stays the same whatever the number of
// runs; so is the MAT-file, laid out for its rows before the first. Both
// appear under their name only complete; standard output and pipes are
// written straight through.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/sweep_runner.h"

namespace swingref::sweep {

enum class ResultsFormat { csv, mat };

// .mat (in any case) is MAT, anything else CSV.
ResultsFormat resultsFormatOf(const std::string& path);

// Where a results file came from: the program, the study (its base, its
// variations and limits) and which of its runs the file holds. Two files of
// one study differ only in their runs.
struct StudyProvenance {
  std::string version;
  std::string commit;
  std::string basePath;           // how messages name the base
  std::string baseText;           // its TOML
  std::vector<std::string> vary;  // KEY=VALUES of each variation, in the grid's order
  bool zip = false;
  std::vector<std::string> limits;  // OUTPUT=BOUND given on top of each run's [limits]
  int64_t runs = 0;                 // of the whole study
  int64_t firstRun = 0;             // the file's rows are the runs firstRun..firstRun+runCount-1
  int64_t runCount = 0;
  int part = 1;  // the part-th of `parts` contiguous slices of the grid
  int parts = 1;
};

// The `#` lines a CSV results file starts with, each ending in a newline.
// The line "# runs: ..." is the only one that differs between the parts of a
// study; the base's text is indented under its own line.
std::string csvStudyBlock(const StudyProvenance& provenance);
inline constexpr std::string_view kRunsLine = "# runs: ";

// An interrupted CSV sweep is committed with the rows done and a last line
// "# incomplete: N of M runs"; an interrupted MAT sweep leaves no file.
// SimError when the target cannot be opened (before any run).
std::unique_ptr<ResultsWriter> makeResultsWriter(const std::string& path, ResultsFormat format,
                                                 const StudyProvenance& provenance);
inline constexpr std::string_view kIncompleteLine = "# incomplete: ";

// A row as the text of its CSV cells, unquoted, in resultColumns' order.
// Both formats are written from these cells, so a MAT-file made from CSV
// rows (sweep-merge) is the one the study would have written.
void resultCells(std::span<const GridValue> values, const RunOutcome& outcome,
                 std::span<const size_t> fields, std::vector<std::string>& cells);

// A writer that also takes rows as their cells (what a CSV results file holds).
class CellWriter : public ResultsWriter {
 public:
  virtual void cells(std::span<const std::string> cells) = 0;
  // A row as the CSV record `line` (without its line break) when the writer
  // can take it as it is: true then, and the row is written; false, and
  // nothing written, when it needs the row's cells.
  virtual bool record(std::string_view line) { return (void)line, false; }
};
std::unique_ptr<CellWriter> makeCellWriter(const std::string& path, ResultsFormat format,
                                           const StudyProvenance& provenance);

// The summary fields a row carries, as indices into summaryFields(): all
// but those a variation already gives (a varied `steps` is the summary's).
std::vector<size_t> resultFields(const Grid& grid);

// The column names, in the order of a CSV row.
std::vector<std::string> resultColumns(const Grid& grid);

// The MAT-file's variables that are no column of the CSV: the flag of a
// failed run, and the failed runs' messages, one row each in their order;
// and the digest, a character matrix of a row per run.
inline constexpr std::string_view kMatFailed = "failed";
inline constexpr std::string_view kMatErrorText = "errorText";
inline constexpr std::string_view kMatDigest = "digest";

// The text fields a MAT-file holds as codes: each name's index into the
// field's legend, a variable of the names joined by commas (-1 for none).
struct CodedField {
  std::string_view field;
  std::string_view legend;
  std::vector<std::string_view> names;
};
const std::vector<CodedField>& matCodedFields();

// The MAT-file's double columns, in its order: the varied keys' matName, the
// summary's numbers and codes, `failed`.
std::vector<std::string> matColumnNames(const Grid& grid);

// A varied value's cell, and the cell of summary field `field` (an index into
// summaryFields(), neither the digest nor the error) from its MAT-file value:
// a CSV row's cells again, as a successful run's row has them.
std::string valueText(const GridValue& value);
std::string matCellText(size_t field, double value);

// A MATLAB variable name for a scenario key: executor.runCmd[1][0] is executor_runCmd_1_0.
std::string matName(const std::string& key);

// RFC 4180, as the results are written: a field with a comma, quote, line
// break or # is quoted, quotes doubled.
std::string csvField(const std::string& text);

// The cells as one CSV record, fields as csvField writes them, with its line
// break, appended to `line`.
void appendCsvRecord(std::span<const std::string> cells, std::string& line);

// Whether a one-line record has no field that csvField quotes: its text is
// then the record appendCsvRecord makes of its cells.
bool isPlainCsvRecord(std::string_view line);

}  // namespace swingref::sweep
