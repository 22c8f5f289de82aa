// Where a trace came from: the program, the scenario, the rates and the plan.
// A MAT-file always carries it as variables named provenance_*; a CSV file
// only when asked, as a block of `#` comment lines above its header, so that
// the default CSV stays what other tools read.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "output/mat_file.h"

namespace swingref::output {

struct Provenance {
  std::string version;             // of swingref
  std::string commit;              // the source's commit, "unknown" outside a repository
  std::string scenarioPath;        // a file name, or what stands for it ("<default model>")
  std::string scenarioText;        // the TOML text the run was read from
  double sampleRate = 0.0;         // the model's
  double plannerSampleRate = 0.0;  // what each block is given at step 0 (NaN: no planner)
  double executorSampleRate = 0.0;
  // The plan on the executor's plan inputs at step 0: the planner's for its
  // step-0 inputs, or the scenario's constant plan.
  std::array<double, 6> swingBreaks{};
  std::array<double, 6> swingAccels{};
  std::array<double, 4> strokeBreaks{};
};

// The `#` lines, each ending in a newline; the scenario text is indented
// under its own line.
std::string csvProvenanceBlock(const Provenance& provenance);

// The MAT-file variables: text as character rows, numbers as double rows.
std::vector<MatExtra> matProvenance(const Provenance& provenance);

}  // namespace swingref::output
