#include "cli/summary_options.h"

#include "cli/commands.h"
#include "output/summary_fields.h"
#include "sim/shown_text.h"
#include "sim/sim_error.h"

namespace swingref::cli {

void addLimitOption(CLI::App& command, SummaryOptions& options) {
  const std::string example = std::string(sim::kOutputs[1].name) + "=1.2";
  command
      .add_option("--limit", options.limits,
                  "A bound on |output|, e.g. --limit " + example + " (outputs " +
                      sim::outputNameList("and") +
                      "); repeat it for more; replaces the scenario's [limits] entry for "
                      "that output. A run that exceeds one exits with status 3")
      ->type_name("OUTPUT=BOUND")
      ->allow_extra_args(false);
}

void addSummaryOptions(CLI::App& command, SummaryOptions& options) {
  command
      .add_option("--summary", options.path,
                  "Write the run summary, one line per figure, to standard error, or with "
                  "--summary=FILE to FILE (.toml or .json: in that format)")
      ->type_name("[=FILE]");
  addLimitOption(command, options);
}

std::vector<std::string> attachSummaryDefault(std::vector<std::string> args) {
  if (args.empty() || args.front() != "run") return args;
  for (std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--summary" || arg == "--summary=") arg = "--summary=/dev/stderr";
  }
  return args;
}

std::vector<output::Limit> chooseLimits(const sim::Scenario& scenario,
                                        const std::vector<std::string>& commandLine) {
  std::vector<output::Limit> given;
  for (const std::string& text : commandLine) {
    const output::ParsedLimit parsed = output::parseLimit(text);
    if (!parsed.error.empty())
      throw UsageError("--limit " + sim::shown(text) + ": " + parsed.error);
    given.push_back(parsed.limit);
  }
  return output::limitsOnTop(scenario.limits, given);
}

SummaryOutput::SummaryOutput(const std::string& path, output::ReplacementFile::ReadOnly readOnly)
    : path_(path), target_(path, readOnly) {}

void SummaryOutput::write(const output::RunFigures& figures) {
  if (!target_.write(output::formatSummary(figures, output::summaryFormatOf(path_))))
    throw sim::SimError(target_.error());
  target_.complete();
}

}  // namespace swingref::cli
