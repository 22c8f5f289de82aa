#include "cli/run_outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

#include "output/csv_trace_sink.h"
#include "output/mat_trace_sink.h"
#include "output/output_place.h"
#include "output/run_model.h"
#include "output/trace_size.h"
#include "sim/sim_error.h"

namespace swingref::cli {
output::ReplacementFile::ReadOnly readOnlyOf(const RunOptions& options) {
  return options.force ? output::ReplacementFile::ReadOnly::replace
                       : output::ReplacementFile::ReadOnly::refuse;
}

TraceFormat traceFormat(const RunOptions& options) {
  if (options.format == "mat") return TraceFormat::mat;
  if (options.format == "csv") return TraceFormat::csv;
  return output::hasMatExtension(options.output) ? TraceFormat::mat : TraceFormat::csv;
}

namespace {

struct NamedOutput {
  const char* option;
  const char* what;
  output::OutputPlace place;
};

// The timeline and the summary are lines for a reader, and may share a stream.
bool mayShare(const NamedOutput& a, const NamedOutput& b) {
  const auto lines = [](const NamedOutput& o) { return std::string_view(o.option) != "-o"; };
  return a.place.kind == output::OutputPlace::Kind::stream && lines(a) && lines(b);
}

}  // namespace

void checkOutputs(const RunOptions& options) {
  std::vector<NamedOutput> outputs{{"-o", "the trace", output::locateOutput(options.output)}};
  if (!options.events.empty())
    outputs.push_back({"--events", "the event timeline", output::locateOutput(options.events)});
  if (!options.summary.path.empty())
    outputs.push_back({"--summary", "the summary", output::locateOutput(options.summary.path)});
  const bool scenarioFile = !options.scenario.empty() && options.scenario != "-";
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& out = outputs[i];
    if (scenarioFile && out.place.kind == output::OutputPlace::Kind::file &&
        output::sameFile(options.scenario, out.place.path))
      throw UsageError(std::string(out.option) + " " + out.place.name +
                       " is the scenario file: writing " + out.what + " there would replace it");
    for (size_t j = 0; j < i; ++j) {
      if (!output::sameOutput(outputs[j].place, out.place) || mayShare(outputs[j], out)) continue;
      throw UsageError(std::string(out.option) + ": " + out.what + " and " + outputs[j].what +
                       " would both go to " + out.place.name + "; give each a file of its own");
    }
  }
  const output::OutputPlace& trace = outputs.front().place;
  // As compressors do: binary data is no use on a screen and can upset the terminal.
  if (traceFormat(options) == TraceFormat::mat && trace.kind == output::OutputPlace::Kind::stream &&
      isatty(trace.fd))
    throw UsageError("--format mat: a MAT-file is not written to a terminal; give -o FILE.mat");
}

void checkRoom(const RunOptions& options, const std::vector<output::TraceColumn>& columns,
               int64_t steps) {
  if (options.force) return;
  const output::OutputPlace place = output::locateOutput(options.output);
  const std::optional<uint64_t> free = output::freeBytesFor(place);
  if (!free) return;
  const uint64_t needed =
      traceFormat(options) == TraceFormat::mat
          ? output::matBytesAtLeast(columns, output::keptRows(steps, options.every))
          : output::csvBytesAtLeast(columns, steps, options.every);
  if (needed <= *free) return;
  throw sim::SimError("cannot write " + place.name + ": the trace needs at least " +
                      output::formatBytes(needed) + " (estimated) and its file system has " +
                      output::formatBytes(*free) +
                      " free; keep fewer rows (--every N) or columns (--columns), or run it "
                      "anyway with --force");
}

TraceOutput::TraceOutput(const RunOptions& options, int64_t rows,
                         const output::Provenance& provenance) {
  if (traceFormat(options) == TraceFormat::mat) {
    auto mat = std::make_unique<output::MatTraceSink>(options.output, rows, readOnlyOf(options));
    mat->setExtras(output::matProvenance(provenance));
    sink_ = std::move(mat);
    return;
  }
  target_.emplace(options.output, readOnlyOf(options));
  sink_ = std::make_unique<output::CsvTraceSink>(
      *target_, options.provenance ? output::csvProvenanceBlock(provenance) : std::string());
}

}  // namespace swingref::cli
