#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "cli/commands.h"

namespace {

using namespace swingref::cli;

int parseAndRun(CLI::App& app, std::vector<std::string> args) {
  PlanOptions plan;
  RunOptions run;
  InfoOptions info;
  CLI::App* planCommand = addPlanCommand(app, plan);
  CLI::App* runCommand = addRunCommand(app, run);
  CLI::App* infoCommand = addInfoCommand(app, info);
  try {
    std::reverse(args.begin(), args.end());  // CLI11 takes its arguments last first
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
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
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return parseAndRun(app, separatePlanNumbers(std::move(args)));
  } catch (const std::exception& error) {
    reportError(error.what());
    return kExitFailed;
  }
}
