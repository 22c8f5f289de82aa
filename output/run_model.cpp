#include "output/run_model.h"

#include "sim/interrupt.h"
#include "sim/sim_error.h"

namespace swingref::output {
namespace {

[[noreturn]] void stopAfterFailedStep(sim::Model& model) {
  const std::string message = model.errorMessage();
  try {
    model.terminate();
  } catch (const sim::SimError&) {
    // The step's own failure is the one to report.
  }
  throw sim::SimError(message);
}

void noteEvents(EventLog& events, ProgressMeter* progress, int64_t n, double time) {
  if (events.observe(n, time) == 0) return;
  if (progress != nullptr) progress->hide();
  if (!events.publish()) throw sim::SimError(events.error());
}

}  // namespace

void runModel(sim::Model& model, TraceSink& sink, const std::vector<TraceColumn>& columns,
              const RunControls& controls) {
  model.start();
  if (!sink.begin(columns)) throw sim::SimError(sink.error());
  if (controls.events != nullptr) controls.events->begin(model);
  if (controls.summary != nullptr) controls.summary->begin(model);
  int64_t untilRow = 0;
  for (int64_t n = 0; n < model.steps(); ++n) {
    sim::checkInterrupt();
    if (!model.step()) stopAfterFailedStep(model);
    const double time = model.timeOf(n);
    if (untilRow == 0 || n + 1 == model.steps()) {
      if (!sink.row(n, time)) throw sim::SimError(sink.error());
      untilRow = controls.every;
    }
    --untilRow;
    if (controls.summary != nullptr) controls.summary->observe(n);
    if (controls.events != nullptr) noteEvents(*controls.events, controls.progress, n, time);
    if (controls.progress != nullptr) controls.progress->tick(n);
  }
  model.terminate();
  if (controls.summary != nullptr) controls.summary->finish();
  sim::checkInterrupt();
  if (controls.progress != nullptr) controls.progress->finishing();
  sink.complete();
  if (controls.progress != nullptr) controls.progress->hide();
  if (controls.events != nullptr) controls.events->complete();
  if (controls.leaveUnnamed) return;
  sink.finish();
  if (controls.events != nullptr) controls.events->finish();
}

}  // namespace swingref::output
