// A run of the model with the extras of the command line: every N-th row,
// the event timeline, the run summary, a progress line, and interrupts.
#pragma once

#include <cstdint>
#include <vector>

#include "output/event_log.h"
#include "output/progress_meter.h"
#include "output/run_summary.h"
#include "output/trace_columns.h"
#include "output/trace_sink.h"
#include "sim/model.h"

namespace swingref::output {

struct RunControls {
  int64_t every = 1;           // rows of steps 0, every, 2 every, ... and of the last step
  EventLog* events = nullptr;  // begun and finished by the run
  ProgressMeter* progress = nullptr;
  RunSummary* summary = nullptr;  // sees every step, whatever `every` keeps
  // Leave the trace and the timeline complete but unnamed (see
  // TraceSink::complete), for the caller to finish with its other outputs,
  // so that no file is replaced unless every one of them is complete.
  bool leaveUnnamed = false;
};

// How many rows a run of `steps` keeps: one every `every` steps, and the
// last step's, so that a trace always ends where the run did.
inline int64_t keptRows(int64_t steps, int64_t every) noexcept {
  if (steps <= 0) return 0;
  return (steps - 1) / every + 1 + ((steps - 1) % every != 0 ? 1 : 0);
}

// Starts the model, runs every step of the scenario into the sink, and
// terminates; then completes the sink and the timeline, and names them
// unless controls.leaveUnnamed. SimError with the block's message when a step fails. Between
// steps it checks for an interrupt (see interrupt.h) and throws Interrupted,
// leaving the sink and the events unfinished.
void runModel(sim::Model& model, TraceSink& sink, const std::vector<TraceColumn>& columns,
              const RunControls& controls = {});

}  // namespace swingref::output
