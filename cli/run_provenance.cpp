#include "cli/run_provenance.h"

#include <cmath>

#include "output/build_identity.h"
#include "planner/swing_plan.h"

namespace swingref::cli {
namespace {

double atStart(const sim::Signal& signal) { return signal.points().front().value; }

}  // namespace

output::Provenance provenanceOf(const sim::Scenario& scenario, const std::string& scenarioPath) {
  output::Provenance p;
  p.version = output::programVersion();
  p.commit = output::programCommit();
  p.scenarioPath = scenarioPath;
  p.scenarioText = scenario.text;
  p.sampleRate = scenario.sampleRate;
  p.executorSampleRate = atStart(scenario.executor.sampleRate);
  if (const auto& plan = scenario.executor.plan) {
    p.plannerSampleRate = NAN;
    p.swingBreaks = plan->swingBreaks;
    p.swingAccels = plan->swingAccels;
    p.strokeBreaks = plan->strokeBreaks;
    return p;
  }
  const sim::PlannerScenario& planner = *scenario.planner;
  p.plannerSampleRate = atStart(planner.sampleRate);
  const SwingPlan plan = computeSwingPlan(atStart(planner.swingAngle), atStart(planner.speedLimit),
                                          atStart(planner.rampAccel), p.plannerSampleRate);
  p.swingBreaks = plan.swingBreaks;
  p.swingAccels = plan.swingAccels;
  p.strokeBreaks = plan.strokeBreaks;
  return p;
}

}  // namespace swingref::cli
