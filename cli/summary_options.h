// The run summary and limits of `swingref run` (--summary, --limit), shared
// with `swingref sweep`, which takes the same limits.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "output/output_target.h"
#include "output/run_summary.h"
#include "sim/scenario.h"

namespace swingref::cli {

inline constexpr int kExitLimit = 3;

struct SummaryOptions {
  std::string path;                 // where the summary goes; empty: no summary
  std::vector<std::string> limits;  // OUTPUT=BOUND, each
};

void addLimitOption(CLI::App& command, SummaryOptions& options);
void addSummaryOptions(CLI::App& command, SummaryOptions& options);

// A bare --summary (no =FILE) becomes --summary=/dev/stderr, as --events does.
std::vector<std::string> attachSummaryDefault(std::vector<std::string> args);

// The scenario's [limits], each replaced by a --limit on the same output.
// UsageError naming the bad limit.
std::vector<output::Limit> chooseLimits(const sim::Scenario& scenario,
                                        const std::vector<std::string>& commandLine);

// The summary's file or stream, opened before the run so that a bad path
// fails first; writes the summary in the format of its extension.
class SummaryOutput {
 public:
  SummaryOutput(const std::string& path, output::ReplacementFile::ReadOnly readOnly);
  // Writes it whole, a file still unnamed; finish() names it.
  void write(const output::RunFigures& figures);
  void finish() { target_.commit(); }

 private:
  std::string path_;
  output::OutputTarget target_;
};

}  // namespace swingref::cli
