// Writes, for a scenario file, what the FMU importer test feeds an FMU: the
// model's rate and length, whether it has a planner, and the change points of
// the six FMU inputs, every value in C's hexadecimal floating form so that it
// reads back to the same bits on any platform:
//   fmu_cases SCENARIO.toml > NAME.case
// A scenario the FMU cannot express (a block rate other than the model's)
// exits 2 naming why.
#include <cstdio>
#include <exception>

#include "sim/scenario.h"

namespace {

using swingref::sim::Signal;

bool constantAt(const Signal& signal, double value) {
  for (const auto& point : signal.points())
    if (point.value != value) return false;
  return true;
}

void print(const char* name, const Signal& signal) {
  for (const auto& point : signal.points())
    std::printf("input %s %lld %a\n", name, static_cast<long long>(point.step), point.value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fmu_cases SCENARIO.toml\n");
    return 2;
  }
  try {
    const auto scenario = swingref::sim::parseScenarioFile(argv[1]);
    const auto& e = scenario.executor;
    if (!constantAt(e.sampleRate, scenario.sampleRate) ||
        (scenario.planner && !constantAt(scenario.planner->sampleRate, scenario.sampleRate))) {
      std::fprintf(stderr, "%s: a block rate differs from the model's; the FMU has one rate\n",
                   argv[1]);
      return 2;
    }
    std::printf("steps %lld\nrate %a\nplanner %d\n", static_cast<long long>(scenario.steps),
                scenario.sampleRate, scenario.planner ? 1 : 0);
    if (scenario.planner) {
      print("swingAngle", scenario.planner->swingAngle);
      print("speedLimit", scenario.planner->speedLimit);
      print("rampAccel", scenario.planner->rampAccel);
    }
    print("runCmd", e.runCmd);
    print("repositionCmd", e.repositionCmd);
    print("targetAngle", e.targetAngle);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
