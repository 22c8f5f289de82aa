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
sim::ReplacementFile::ReadOnly readOnlyOf(const RunOptions& options) {
  return options.force ? sim::ReplacementFile::ReadOnly::replace
                       : sim::ReplacementFile::ReadOnly::refuse;
}

TraceFormat traceFormat(const RunOptions& options) {
  if (options.format == "mat") return TraceFormat::mat;
  if (options.format == "csv") return TraceFormat::csv;
  return sim::hasMatExtension(options.output) ? TraceFormat::mat : TraceFormat::csv;
}

namespace {

struct NamedOutput {
  const char* option;
  const char* what;
  sim::OutputPlace place;
};

// The timeline and the summary are lines for a reader, and may share a stream.
bool mayShare(const NamedOutput& a, const NamedOutput& b) {
  const auto lines = [](const NamedOutput& o) { return std::string_view(o.option) != "-o"; };
  return a.place.kind == sim::OutputPlace::Kind::stream && lines(a) && lines(b);
}

}  // namespace

void checkOutputs(const RunOptions& options) {
  std::vector<NamedOutput> outputs{{"-o", "the trace", sim::locateOutput(options.output)}};
  if (!options.events.empty())
    outputs.push_back({"--events", "the event timeline", sim::locateOutput(options.events)});
  if (!options.summary.path.empty())
    outputs.push_back({"--summary", "the summary", sim::locateOutput(options.summary.path)});
  const bool scenarioFile = !options.scenario.empty() && options.scenario != "-";
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& out = outputs[i];
    if (scenarioFile && out.place.kind == sim::OutputPlace::Kind::file &&
        sim::sameFile(options.scenario, out.place.path))
      throw UsageError(std::string(out.option) + " " + out.place.name +
                       " is the scenario file: writing " + out.what + " there would replace it");
    for (size_t j = 0; j < i; ++j) {
      if (!sim::sameOutput(outputs[j].place, out.place) || mayShare(outputs[j], out)) continue;
      throw UsageError(std::string(out.option) + ": " + out.what + " and " + outputs[j].what +
                       " would both go to " + out.place.name + "; give each a file of its own");
    }
  }
  const sim::OutputPlace& trace = outputs.front().place;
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
    auto mat = std::make_unique<sim::MatTraceSink>(options.output, rows, readOnlyOf(options));
    mat->setExtras(sim::matProvenance(provenance));
    sink_ = std::move(mat);
    return;
  }
  target_.emplace(options.output, readOnlyOf(options));
  sink_ = std::make_unique<sim::CsvTraceSink>(
      *target_, options.provenance ? sim::csvProvenanceBlock(provenance) : std::string());
}

}  // namespace swingref::cli
