#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "cli/sweep_command.h"
#include "output/build_identity.h"

namespace {

using namespace swingref::cli;

constexpr const char* kFooter = R"(Examples:
  swingref run -o trace.csv --events          the default model, with its event timeline
  swingref run examples/typical.toml -o typical.mat
  swingref plan 30 1 2 100                    the plan for angle 30, speed 1, accel 2, rate 100
  swingref check my.toml                      read a scenario, load its blocks, run nothing
  swingref diff old.csv new.mat               the first differing step and column
  swingref info RUDA                          the executor module's registration
  swingref fmu -o fmus                        the model as FMI 3.0 and 2.0 FMUs
  swingref sweep examples/sweep_envelope.toml -o envelope.csv
  swingref sweep-merge part-*.csv -o envelope.mat   the parts of a study (sweep --part K/N) joined

Run `swingref COMMAND --help` for a command's options.

Exit status: 0 done; 1 the run failed (a module, a block, or writing the
output), or for diff the traces differ; 2 bad usage or a bad scenario; 3 an output
exceeded a limit.)";

bool hasBareEvents(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--events") != args.end();
}

// CLI11's own words after the prefix every other message of the program has.
std::string failureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string command = "swingref";
  for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
  return "swingref: error: " + std::string(error.what()) + "\nRun `" + command +
         " --help` for more information.\n";
}

// CLI11 reports a first argument that names no command as a missing command.
std::optional<std::string> unknownCommand(const CLI::App& app,
                                          const std::vector<std::string>& args) {
  if (args.empty() || args.front().starts_with("-")) return std::nullopt;
  std::string names;
  const std::vector<const CLI::App*> commands = app.get_subcommands({});
  for (const CLI::App* command : commands) {
    if (command->get_name() == args.front()) return std::nullopt;
    names += (names.empty()                ? ""
              : command == commands.back() ? " and "
                                           : ", ") +
             command->get_name();
  }
  return "unknown command \"" + args.front() + "\"; the commands are " + names;
}

// Help and the version go to standard output, which may be full or closed.
// errno is cleared before the text is written, so that it is the first failed
// write's reason.
int checkedHelpStatus() { return finishStandardOutput(); }

int parseAndRun(CLI::App& app, std::vector<std::string> args) {
  PlanOptions plan;
  RunOptions run;
  InfoOptions info;
  CheckOptions check;
  DiffOptions diff;
  FmuOptions fmu;
  SweepCommandOptions sweep;
  SweepMergeOptions merge;
  CLI::App* planCommand = addPlanCommand(app, plan);
  CLI::App* runCommand = addRunCommand(app, run);
  CLI::App* checkCommand = addCheckCommand(app, check);
  CLI::App* diffCommand = addDiffCommand(app, diff);
  CLI::App* infoCommand = addInfoCommand(app, info);
  CLI::App* fmuCommand = addFmuCommand(app, fmu);
  CLI::App* sweepCommand = addSweepCommand(app, sweep);
  CLI::App* mergeCommand = addSweepMergeCommand(app, merge);
  const bool bareEvents = hasBareEvents(args);
  if (const std::optional<std::string> unknown = unknownCommand(app, args)) {
    reportError(*unknown);
    std::cerr << "Run `swingref --help` for more information.\n";
    return kExitUsage;
  }
  try {
    std::vector<std::string> reversed =
        attachSummaryDefault(attachEventsDefault(separatePlanNumbers(std::move(args))));
    std::reverse(reversed.begin(), reversed.end());  // CLI11 takes its arguments last first
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    errno = 0;
    const int status = app.exit(error);
    if (bareEvents && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
      std::cerr << "swingref: note: --events takes a file only as --events=FILE\n";
    return status == 0 ? checkedHelpStatus() : kExitUsage;
  }
  // run and sweep report an interrupt before their message, so they map their
  // exceptions themselves, through the same commandStatus.
  if (runCommand->parsed()) return runRunCommand(run);
  if (sweepCommand->parsed()) return runSweepCommand(sweep);
  if (planCommand->parsed()) return reportedStatus([&] { return runPlanCommand(plan); });
  if (infoCommand->parsed()) return reportedStatus([&] { return runInfoCommand(info); });
  if (checkCommand->parsed()) return reportedStatus([&] { return runCheckCommand(check); });
  if (diffCommand->parsed()) return reportedStatus([&] { return runDiffCommand(diff); });
  if (fmuCommand->parsed()) return reportedStatus([&] { return runFmuCommand(fmu); });
  if (mergeCommand->parsed()) return reportedStatus([&] { return runSweepMergeCommand(merge); });
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"swingref: the swing motion reference blocks and their stand-in host"};
  app.name("swingref");
  app.set_version_flag("--version", "swingref " + std::string(swingref::output::programVersion()));
  app.require_subcommand(1);
  app.footer(kFooter);
  app.failure_message(failureMessage);
  try {
    return parseAndRun(app, std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    reportError(error.what());
    return kExitFailed;
  }
}
