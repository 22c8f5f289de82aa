#include "cli/run_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "output/csv_trace_sink.h"
#include "output/mat_trace_sink.h"
#include "output/output_place.h"
#include "output/run_model.h"
#include "output/trace_size.h"
#include "sim/sim_error.h"

namespace swingref::cli {
TraceFormat traceFormat(const RunOptions& options) {
  if (options.format == "mat") return TraceFormat::mat;
  if (options.format == "csv") return TraceFormat::csv;
  return sim::hasMatExtension(options.output) ? TraceFormat::mat : TraceFormat::csv;
}

void checkOutputs(const RunOptions& options) {
  const sim::OutputPlace trace = sim::locateOutput(options.output);
  if (!options.events.empty() && sim::sameOutput(trace, sim::locateOutput(options.events)))
    throw UsageError("--events: the timeline and the trace would both go to " + trace.name +
                     "; give the timeline a file of its own");
  // As compressors do: binary data is no use on a screen and can upset the terminal.
  if (traceFormat(options) == TraceFormat::mat && trace.kind == sim::OutputPlace::Kind::stream &&
      isatty(trace.fd))
    throw UsageError("--format mat: a MAT-file is not written to a terminal; give -o FILE.mat");
}

void checkRoom(const RunOptions& options, const std::vector<sim::TraceColumn>& columns,
               int64_t steps) {
  if (options.force) return;
  const sim::OutputPlace place = sim::locateOutput(options.output);
  const std::optional<uint64_t> free = sim::freeBytesFor(place);
  if (!free) return;
  const uint64_t needed = traceFormat(options) == TraceFormat::mat
                              ? sim::matBytesAtLeast(columns, sim::keptRows(steps, options.every))
                              : sim::csvBytesAtLeast(columns, steps, options.every);
  if (needed <= *free) return;
  throw sim::SimError("cannot write " + place.name + ": the trace needs at least " +
                      sim::formatBytes(needed) + " (estimated) and its file system has " +
                      sim::formatBytes(*free) +
                      " free; keep fewer rows (--every N) or columns (--columns), or run it "
                      "anyway with --force");
}

TraceOutput::TraceOutput(const RunOptions& options, int64_t rows,
                         const sim::Provenance& provenance) {
  if (traceFormat(options) == TraceFormat::mat) {
    auto mat = std::make_unique<sim::MatTraceSink>(options.output, rows);
    mat->setExtras(sim::matProvenance(provenance));
    sink_ = std::move(mat);
    return;
  }
  target_.emplace(options.output);
  sink_ = std::make_unique<sim::CsvTraceSink>(
      *target_, options.provenance ? sim::csvProvenanceBlock(provenance) : std::string());
}

}  // namespace swingref::cli
