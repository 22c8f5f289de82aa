#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "cli/commands.h"

namespace {

using namespace swingref::cli;

constexpr const char* kFooter = R"(Examples:
  swingref run -o trace.csv --events          the default model, with its event timeline
  swingref run examples/typical.toml -o typical.mat
  swingref plan 30 1 2 100                    the plan for angle 30, speed 1, accel 2, rate 100
  swingref info RUDA                          the executor module's registration

Run `swingref COMMAND --help` for a command's options.

Exit status: 0 done; 1 the run failed (a module, a block, or writing the
output); 2 bad usage or a bad scenario.)";

bool hasBareEvents(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--events") != args.end();
}

int parseAndRun(CLI::App& app, std::vector<std::string> args) {
  PlanOptions plan;
  RunOptions run;
  InfoOptions info;
  CLI::App* planCommand = addPlanCommand(app, plan);
  CLI::App* runCommand = addRunCommand(app, run);
  CLI::App* infoCommand = addInfoCommand(app, info);
  const bool bareEvents = hasBareEvents(args);
  try {
    std::vector<std::string> reversed = attachEventsDefault(separatePlanNumbers(std::move(args)));
    std::reverse(reversed.begin(), reversed.end());  // CLI11 takes its arguments last first
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    if (bareEvents && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
      std::cerr << "swingref: note: --events takes a file only as --events=FILE\n";
    return status == 0 ? kExitOk : kExitUsage;
  }
  if (planCommand->parsed()) return runPlanCommand(plan);
  if (runCommand->parsed()) return runRunCommand(run);
  if (infoCommand->parsed()) return runInfoCommand(info);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"swingref: the swing motion reference blocks and their stand-in host"};
  app.name("swingref");
  app.set_version_flag("--version", "swingref " SWINGREF_VERSION);
  app.require_subcommand(1);
  app.footer(kFooter);
  try {
    return parseAndRun(app, std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    reportError(error.what());
    return kExitFailed;
  }
}
