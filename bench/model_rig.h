// The whole model, both modules through the stand-in host, brought into the
// swing of the typical run by stepping it from its start; and the model step's
// benchmark body, for any benchmark state: bench/model_bench.cpp times it and
// instruction_counts counts the same steps.
#pragma once

#include <cstdint>
#include <memory>

#include "executor/executor_phase.h"
#include "sim/model.h"
#include "sim/scenario.h"

namespace swingref::bench {

// The typical run with runCmd held at 1: the swing lasts for good.
inline constexpr const char* kEndlessSwing = R"(
sampleRate = 100
steps = 4000000000000

[planner]
swingAngle = 30
speedLimit = 1
rampAccel = 2

[executor]
runCmd = 1
)";

inline bool modelSwinging(sim::Model& model) {
  const ExecutorState st(model.executor().iwork().data(), model.executor().rwork().data());
  return axisPhase(st, AxisId::a) == AxisPhase::swing &&
         axisPhase(st, AxisId::b) == AxisPhase::swing;
}

// Null when a step fails or the swing is never reached.
inline std::unique_ptr<sim::Model> swingingModel() {
  auto model = sim::Model::build(sim::parseScenario(kEndlessSwing, "<endless swing>"));
  model->start();
  for (int n = 0; n < 100000 && !modelSwinging(*model); ++n)
    if (!model->step()) return nullptr;
  if (!modelSwinging(*model)) return nullptr;
  return model;
}

// One whole model step in the swing.
template <class State>
void modelStep(State& state) {
  const auto model = swingingModel();
  if (!model) {
    state.SkipWithError("the model did not reach the swing");
    return;
  }
  bool ok = true;
  for (auto _ : state) ok &= model->step();
  if (!ok) state.SkipWithError(model->errorMessage().c_str());
  if (!modelSwinging(*model)) state.SkipWithError("the swing did not last");
}

}  // namespace swingref::bench
