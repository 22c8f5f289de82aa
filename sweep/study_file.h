// A study's results file, written as its rows come through a journal beside
// it, FILE.partial: plain CSV lines handed to the system as they fill a
// buffer, so that a study killed at any moment leaves its finished rows
// there. The file itself gets its bytes only at the end (or, for CSV, at an
// interrupt, with the rows done and a "# incomplete" line), through the
// writer every output uses, so it is the old file or the whole new one.
// Resuming takes up the rows of the journal, or of an incomplete CSV file,
// of the same study (its provenance lines the same), and the finished file
// is byte for byte the one an uninterrupted study writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/results_writers.h"

namespace swingref::sweep {

std::string journalPath(const std::string& path);

class StudyFile final : public ResultsWriter {
 public:
  // Opens the file's replacement and the journal now, so that a bad path
  // fails before any run. With `resume`, the rows an earlier writing left
  // are taken up; GridError when those are of another study.
  StudyFile(const std::string& path, ResultsFormat format, const StudyProvenance& provenance,
            const Grid& grid, bool resume);
  ~StudyFile() override;

  // Rows already there, and of those how many broke a limit or failed.
  int64_t resumed() const noexcept { return resumed_; }
  int64_t resumedBroken() const noexcept { return resumedBroken_; }
  int64_t resumedFailed() const noexcept { return resumedFailed_; }
  // Whether a journal of an earlier, interrupted writing was started afresh.
  bool replacedJournal() const noexcept { return replacedJournal_; }

  void begin(const Grid&) override {}
  void row(std::span<const GridValue> values, const RunOutcome& outcome) override;
  // Rows as whole CSV lines, as a task of a cluster sends them.
  void lines(std::string_view text, int64_t rows);
  // `done` rows of this writing (after the resumed ones), of `planned`.
  void finish(int64_t done, int64_t planned) override;

 private:
  void takeUp(const std::string& source, const std::string& expected);
  void put(std::string_view text);
  void flush();
  void copyJournal();

  std::string path_;
  std::string journal_;
  ResultsFormat format_;
  StudyProvenance provenance_;
  std::unique_ptr<CellWriter> final_;
  std::vector<size_t> fields_;
  std::vector<std::string> cells_;
  std::string line_;
  std::string buffer_;
  int fd_ = -1;
  int64_t resumed_ = 0;
  int64_t resumedBroken_ = 0;
  int64_t resumedFailed_ = 0;
  int64_t written_ = 0;
  size_t brokenColumn_ = 0;
  std::chrono::steady_clock::time_point flushed_ = std::chrono::steady_clock::now();
  bool replacedJournal_ = false;
};

}  // namespace swingref::sweep
