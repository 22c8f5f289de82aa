// The outputs of `swingref run`: the trace as CSV or a MAT-file, and the event
// timeline.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "output/output_target.h"
#include "output/provenance.h"
#include "output/trace_columns.h"
#include "output/trace_sink.h"

namespace swingref::cli {

enum class TraceFormat { csv, mat };

// --format, or else the output's extension: .mat (in any case) is MAT, anything else CSV.
TraceFormat traceFormat(const RunOptions& options);

// With --force a file this user could not write is replaced all the same.
output::ReplacementFile::ReadOnly readOnlyOf(const RunOptions& options);

// UsageError when the outputs cannot be written as asked: any of them (the
// trace, the timeline, the summary) onto the scenario's file or onto another's
// file, the trace onto the stream of another, or a MAT-file onto a terminal.
void checkOutputs(const RunOptions& options);

// SimError when the trace would need more room than its file system has
// free, naming both; nothing without --force.
void checkRoom(const RunOptions& options, const std::vector<output::TraceColumn>& columns,
               int64_t steps);

// The trace's sink and what it writes to, opened at once so that a bad path
// fails before the run.
class TraceOutput {
 public:
  // A MAT-file always carries the provenance, a CSV file with --provenance.
  TraceOutput(const RunOptions& options, int64_t rows, const output::Provenance& provenance);
  output::TraceSink& sink() noexcept { return *sink_; }

 private:
  std::optional<output::OutputTarget> target_;
  std::unique_ptr<output::TraceSink> sink_;
};

}  // namespace swingref::cli
