/*
 * Reads the parts of a study, CSV or MAT, checks that they belong together and cover its runs
 * without gap or overlap, and writes them as one result. openPart reduces either format to the
 * same # lines plus a range of runs, so the comparison, the sorting and the coverage check need
 * not know the format. The study is then rebuilt from the first part's # lines to name the
 * columns, and the rows go to a CellWriter as text cells in run order. Each part keeps its open
 * reader throughout, so the row loop carries on where the earlier checks stopped.
 */
#include "sweep/results_merge.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "sim/sim_error.h"
#include "sweep/csv_records.h"
#include "sweep/mat_results_reader.h"
#include "sweep/study.h"

namespace swingref::sweep {
namespace {

constexpr std::string_view kFirstLine = "# swingref ";
constexpr std::string_view kBaseLine = "# base: ";

// Exactly one of reader and mat is set, and the row loop in mergeResults chooses by that. Runs
// count from 0: a part holds first to first + count - 1 of the study's runs.
struct Part {
  std::string path;
  std::vector<std::string> block;  // the # lines (a MAT-file's: those its CSV would have)
  std::string header;              // none for a MAT-file
  int64_t runs = 0, first = 0, count = 0;
  std::unique_ptr<RecordReader> reader;
  std::unique_ptr<MatResultsReader> mat;
};

// Given to both readers as their fail callback, so a file they cannot read ends in the same
// MergeError as the checks made here.
[[noreturn]] void refuse(const std::string& message) { throw MergeError(message); }

int64_t wholeNumber(std::string_view text, const std::string& what) {
  int64_t n = -1;
  // from_chars stops at the first character that is no digit, so "12x" is caught by comparing end;
  // empty or overflowing text comes back as an error. It accepts a minus sign, hence the test of n
  // < 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 0)
    throw MergeError(what + ": not a part's runs line");
  return n;
}

// "# runs: N", "# runs: A to B of N (part K of M)" or "# runs: none of N (...)".
void readRuns(Part& part, std::string_view text) {
  const std::string what = part.path + ": " + std::string(text.substr(0, 80));
  text.remove_prefix(kRunsLine.size());
  // In "10 to 19 of 40 (part 2 of 4)" the first " of " is the one before 40, so range is "10 to
  // 19" and rest begins at 40. That gives runs 40, first 10 and count 19 - 10 + 1 = 10.
  const size_t of = text.find(" of ");
  if (of == std::string_view::npos) {
    part.runs = wholeNumber(text, what);
    part.count = part.runs;
    return;
  }
  const std::string_view range = text.substr(0, of);
  std::string_view rest = text.substr(of + 4);
  part.runs = wholeNumber(rest.substr(0, rest.find(' ')), what);
  if (range == "none") return;
  const size_t to = range.find(" to ");
  if (to == std::string_view::npos) throw MergeError(what + ": not a part's runs line");
  part.first = wholeNumber(range.substr(0, to), what);
  part.count = wholeNumber(range.substr(to + 4), what) - part.first + 1;
}

// A MAT-file's part: its provenance as the # lines of its CSV.
Part openMatPart(const std::string& path) {
  Part part{path, {}, {}, 0, 0, 0, nullptr, std::make_unique<MatResultsReader>(path, refuse)};
  const StudyProvenance& p = part.mat->provenance();
  // With the provenance put through csvStudyBlock, studyLines and studyOf work on a MAT part just
  // as on a CSV part, and the two can be compared line by line.
  std::istringstream block(csvStudyBlock(p));
  for (std::string line; std::getline(block, line);) part.block.push_back(line);
  part.runs = p.runs;
  part.first = p.firstRun;
  part.count = p.runCount;
  return part;
}

Part openPart(const std::string& path) {
  if (isMatFile(path)) return openMatPart(path);
  Part part{path, {}, {}, 0, 0, 0, std::make_unique<RecordReader>(path, refuse), nullptr};
  std::string line;
  bool runs = false;
  while (part.reader->line(line)) {
    // The first line without a # is the header. Reading stops right behind it, so the reader's
    // next line is the first row.
    if (!line.starts_with("#")) {
      part.header = line;
      break;
    }
    if (line.starts_with(kRunsLine)) {
      readRuns(part, line);
      runs = true;
    }
    part.block.push_back(line);
  }
  // A file of # lines alone, or with an empty line in the header's place, leaves header empty and
  // is refused here too.
  if (part.block.empty() || !part.block.front().starts_with(kFirstLine) || !runs ||
      part.header.empty())
    throw MergeError(path + ": not the results of swingref sweep (CSV or a MAT-file)");
  return part;
}

// The lines that name the study: all but where its base was read and which runs a file holds.
std::vector<std::string> studyLines(const Part& part) {
  std::vector<std::string> lines;
  // Version, commit and limits stay in, so parts written by different commits do not join.
  for (const std::string& line : part.block)
    if (!line.starts_with(kRunsLine) && !line.starts_with(kBaseLine)) lines.push_back(line);
  return lines;
}

// The study again from a part's block, to name its columns and write its provenance.
Study studyOf(const Part& part, StudyProvenance& provenance) {
  StudyRequest request;
  bool text = false;
  for (const std::string& line : part.block) {
    // Tested first because everything after "# base text:" is base text. csvStudyBlock puts "#   "
    // before a line and writes a bare "#" for an empty one, hence the cut of 4 characters; without
    // the size test substr would throw for the bare "#".
    if (text) {
      request.baseText += (line.size() > 4 ? line.substr(4) : std::string()) + '\n';
    } else if (line.starts_with(kFirstLine)) {
      // "# swingref 1.2 sweep, commit abc" gives version "1.2" and commit "abc"; 15 is the length
      // of the text searched for.
      const size_t sweep = line.find(" sweep, commit ");
      provenance.version = line.substr(kFirstLine.size(), sweep - kFirstLine.size());
      provenance.commit = sweep == std::string::npos ? "" : line.substr(sweep + 15);
    } else if (line.starts_with(kBaseLine)) {
      request.baseSource = line.substr(kBaseLine.size());
    } else if (line.starts_with("# vary: ")) {
      request.vary.push_back(line.substr(8));
    } else if (line == "# zip: yes") {
      request.zip = true;
    } else if (line.starts_with("# limit: ")) {
      provenance.limits.push_back(line.substr(9));
    } else if (line == "# base text:") {
      text = true;
    }
  }
  request.force = true;
  request.loadModules = false;
  try {
    return prepareStudy(request);
  } catch (const std::exception& error) {
    throw MergeError(part.path + ": its study cannot be read again: " + error.what());
  }
}

// Needs the parts sorted by first. next is the lowest run not yet covered: after runs 0 to 9 it is
// 10, so a part starting at 8 overlaps and one starting at 12 leaves out runs 10 to 11.
void checkCoverage(const std::vector<Part>& parts) {
  int64_t next = 0;
  const Part* previous = nullptr;
  for (const Part& part : parts) {
    if (part.first < next)
      throw MergeError(part.path + " overlaps " + previous->path + ": both hold run " +
                       std::to_string(part.first));
    if (part.first > next)
      throw MergeError("runs " + std::to_string(next) + " to " + std::to_string(part.first - 1) +
                       " are in no part given");
    next = part.first + part.count;
    if (part.count > 0) previous = &part;
  }
  if (next < parts.front().runs)
    throw MergeError("runs " + std::to_string(next) + " to " +
                     std::to_string(parts.front().runs - 1) + " are in no part given");
}

}  // namespace

int64_t mergeResults(const std::vector<std::string>& paths, const std::string& output,
                     ResultsFormat format) {
  if (paths.empty()) throw MergeError("no parts to join");
  std::vector<Part> parts;
  for (const std::string& path : paths) parts.push_back(openPart(path));
  for (const Part& part : parts)
    if (studyLines(part) != studyLines(parts.front()))
      throw MergeError(part.path + " is a part of another study than " + parts.front().path +
                       ": their provenance differs");
  std::stable_sort(parts.begin(), parts.end(),
                   [](const Part& a, const Part& b) { return a.first < b.first; });
  checkCoverage(parts);
  StudyProvenance provenance;
  const Study study = studyOf(parts.front(), provenance);
  const std::vector<std::string> limits = provenance.limits;
  // Part 1 of 1, so that the output's runs line is that of a whole study.
  provenance = provenanceOf(study, provenance.version, provenance.commit, limits, 1, 1);
  // Built the way CsvResults::begin builds it, so a CSV part's header can be compared as plain
  // text. All parts pass this check before the writer is made.
  std::string header;
  for (const std::string& name : resultColumns(study.grid))
    header += (header.empty() ? "" : ",") + csvField(name);
  for (Part& part : parts) {
    if (part.mat)
      part.mat->start(study.grid);
    else if (part.header != header)
      throw MergeError(part.path + ": its columns are not its study's");
  }

  const std::unique_ptr<CellWriter> writer = makeCellWriter(output, format, provenance);
  writer->begin(study.grid);
  std::string line;
  std::vector<std::string> cells;
  const size_t columns = resultColumns(study.grid).size();
  for (Part& part : parts) {
    int64_t rows = 0;
    while (part.mat && part.mat->next(cells)) {
      ++rows;
      writer->cells(cells);
    }
    while (part.reader && part.reader->line(line)) {
      // appendCsvField quotes a cell that holds a #, so a line with a bare # in front is no row.
      // It has to be caught before it is split into cells.
      if (line.starts_with(kIncompleteLine))
        throw MergeError(part.path + " is incomplete (" + line.substr(2) + "): resume it first");
      if (!part.reader->cells(line, cells))
        throw MergeError(part.reader->where() + ": a quoted field does not end");
      if (cells.size() != columns)
        throw MergeError(part.reader->where() + ": " + std::to_string(cells.size()) +
                         " fields, not " + std::to_string(columns));
      // One row too many settles it: the loop ends with rows at count + 1, before that row is
      // written, and the check below throws.
      if (++rows > part.count) break;
      writer->cells(cells);
    }
    if (rows != part.count)
      throw MergeError(part.path + ": " + std::to_string(rows) + " rows, not the " +
                       std::to_string(part.count) + " of its runs line");
  }
  // A throw above skips this call, and with it the commit in CsvResults::finish.
  writer->finish(provenance.runs, provenance.runs);
  return provenance.runs;
}

}  // namespace swingref::sweep
