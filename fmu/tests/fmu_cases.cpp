// Writes, for a scenario file, what the FMU importer test feeds an FMU: the
// model's rate and length and whether it has a planner (NAME.case, on
// standard output), and the importer's input file of the FMU's inputs, in
// the time mapping the FMU documents:
//   fmu_cases SCENARIO.toml NAME_in.csv > NAME.case
// A scenario the FMU cannot express (a block rate other than the model's)
// exits 2 naming why.
#include <cstdio>
#include <exception>
#include <fstream>

#include "fmu/cross_check.h"
#include "sim/scenario.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fmu_cases SCENARIO.toml NAME_in.csv\n");
    return 2;
  }
  try {
    const auto scenario = swingref::sim::parseScenarioFile(argv[1]);
    const std::string inputs = swingref::fmu::inputFileCsv(scenario);
    std::ofstream out(argv[2], std::ios::binary);
    out << inputs;
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("steps %lld\nrate %a\nplanner %d\n", static_cast<long long>(scenario.steps),
                scenario.sampleRate, scenario.planner ? 1 : 0);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 2;
  }
}
