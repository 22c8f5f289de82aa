#include "sweep/study_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "sim/sim_error.h"
#include "sweep/csv_records.h"

namespace swingref::sweep {
namespace {

// A journal's buffer: handed to the system when full or a moment old, so
// that a kill loses at most this much, or this long, of the rows done.
constexpr size_t kJournalBuffer = size_t{1} << 16;
constexpr auto kJournalAge = std::chrono::milliseconds(200);

std::string headerOf(const Grid& grid) {
  std::string header;
  for (const std::string& name : resultColumns(grid))
    header += (header.empty() ? "" : ",") + csvField(name);
  return header;
}

[[noreturn]] void failed(const std::string& what) {
  throw sim::SimError(what + ": " + std::strerror(errno));
}

}  // namespace

std::string journalPath(const std::string& path) { return path + ".partial"; }

StudyFile::StudyFile(const std::string& path, ResultsFormat format,
                     const StudyProvenance& provenance, const Grid& grid, bool resume)
    : path_(path),
      journal_(journalPath(path)),
      format_(format),
      provenance_(provenance),
      final_(makeCellWriter(path, format, provenance)),
      fields_(resultFields(grid)) {
  const std::vector<std::string> columns = resultColumns(grid);
  brokenColumn_ = static_cast<size_t>(std::find(columns.begin(), columns.end(), "limitExceeded") -
                                      columns.begin());
  final_->begin(grid);
  const std::string expected = csvStudyBlock(provenance) + headerOf(grid) + '\n';
  std::error_code error;
  const bool journal = std::filesystem::exists(journal_, error);
  if (resume && journal) {
    takeUp(journal_, expected);
  } else if (resume && format == ResultsFormat::csv && std::filesystem::exists(path, error)) {
    takeUp(path, expected);
  } else {
    replacedJournal_ = journal;
    fd_ = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) failed("cannot write " + journal_);
    put(expected);
    flush();
  }
}

StudyFile::~StudyFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The rows of `source` (a journal, or an incomplete CSV results file) up to
// its last whole one, when it is of this study; the journal then continues
// after them.
void StudyFile::takeUp(const std::string& source, const std::string& expected) {
  RecordReader reader(source, [](const std::string& m) { throw sim::SimError(m); });
  std::string head, line;
  while (head.size() < expected.size() && reader.line(line)) head += line + '\n';
  if (head.size() < expected.size() && expected.starts_with(head)) {
    // Killed before its first lines were whole: nothing to take up.
    fd_ = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) failed("cannot write " + journal_);
    put(expected);
    flush();
    return;
  }
  if (head != expected)
    throw GridError("--resume: " + source +
                    " holds the results of another study (its provenance lines or columns "
                    "differ); remove it, or give the study it was written for");
  int64_t end = reader.end();
  std::vector<std::string> cells;
  const size_t count = fields_.size() + provenance_.vary.size() + 1;
  while (resumed_ < provenance_.runCount && reader.line(line)) {
    if (line.starts_with("#") || !reader.cells(line, cells) || cells.size() != count) break;
    ++resumed_;
    if (!cells.back().empty()) ++resumedFailed_;
    if (cells[brokenColumn_] == "1") ++resumedBroken_;
    end = reader.end();
  }
  if (source == journal_) {
    fd_ = ::open(journal_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0 || ::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) != end)
      failed("cannot continue " + journal_);
    return;
  }
  // An incomplete results file: its rows into a new journal.
  fd_ = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) failed("cannot write " + journal_);
  std::ifstream in(source, std::ios::binary);
  std::vector<char> chunk(kJournalBuffer);
  for (int64_t left = end; left > 0;) {
    in.read(chunk.data(), std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
    if (in.gcount() <= 0) throw sim::SimError("cannot read " + source);
    put({chunk.data(), static_cast<size_t>(in.gcount())});
    left -= in.gcount();
  }
}

void StudyFile::row(std::span<const GridValue> values, const RunOutcome& outcome) {
  resultCells(values, outcome, fields_, cells_);
  line_.clear();
  appendCsvRecord(cells_, line_);
  put(line_);
  ++written_;
}

void StudyFile::lines(std::string_view text, int64_t rows) {
  put(text);
  written_ += rows;
}

void StudyFile::put(std::string_view text) {
  buffer_.append(text);
  const auto now = std::chrono::steady_clock::now();
  if (buffer_.size() >= kJournalBuffer || now - flushed_ >= kJournalAge) flush();
}

void StudyFile::flush() {
  for (size_t at = 0; at < buffer_.size();) {
    const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed("cannot write " + journal_);
    at += static_cast<size_t>(n);
  }
  buffer_.clear();
  flushed_ = std::chrono::steady_clock::now();
}

// The journal's rows through the file's own writer.
void StudyFile::copyJournal() {
  RecordReader reader(journal_, [](const std::string& m) { throw sim::SimError(m); });
  std::string line;
  std::vector<std::string> cells;
  bool header = false;
  while (reader.line(line)) {
    if (!header) {
      header = !line.starts_with("#");
      continue;
    }
    // Most rows quote nothing: a CSV file takes them as they are, unparsed.
    if (final_->record(line)) continue;
    if (!reader.cells(line, cells)) throw sim::SimError(reader.where() + ": a field does not end");
    final_->cells(cells);
  }
}

void StudyFile::finish(int64_t, int64_t) {
  flush();
  const int64_t total = resumed_ + written_;
  const bool complete = total == provenance_.runCount;
  if (!complete && format_ == ResultsFormat::mat) return;  // the journal stays for --resume
  copyJournal();
  final_->finish(total, provenance_.runCount);
  ::close(fd_);
  fd_ = -1;
  std::filesystem::remove(journal_);
}

}  // namespace swingref::sweep
