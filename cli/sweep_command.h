// `swingref sweep`: a parameter study over a base scenario.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/summary_options.h"

namespace swingref::cli {

struct SweepCommandOptions {
  std::string base;
  std::vector<std::string> vary;  // KEY=START:STOP:STEP or KEY=v1,v2,...
  bool zip = false;
  int jobs = 0;  // 0: one per core
  std::string output;
  std::string traces;
  bool force = false;
  bool quiet = false;
  std::vector<std::string> modulePath;
  SummaryOptions summary;  // its limits; no --summary
  std::string part;        // K/N; empty: the whole study
  bool resume = false;     // take up the rows an interrupted writing of -o left
  bool dryRun = false;     // preview the study and time its first run; write nothing
};

CLI::App* addSweepCommand(CLI::App& app, SweepCommandOptions& options);
int runSweepCommand(const SweepCommandOptions& options);

// `swingref sweep-merge`: the parts of a study joined into its results.
struct SweepMergeOptions {
  std::vector<std::string> parts;
  std::string output;
};

CLI::App* addSweepMergeCommand(CLI::App& app, SweepMergeOptions& options);
int runSweepMergeCommand(const SweepMergeOptions& options);

}  // namespace swingref::cli
