// The subcommands of swingref. Each adds itself to the application and runs
// from the options CLI11 filled in, returning the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace swingref::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct PlanOptions {
  std::vector<std::string> values;  // swingAngle speedLimit rampAccel sampleRate
  bool json = false;
};

struct RunOptions {
  std::string scenario;  // empty: the default scenario
  std::string output;    // empty: standard output
  bool plan = false;
  bool state = false;
  std::vector<std::string> modulePath;
};

struct InfoOptions {
  std::string module;
  std::vector<std::string> modulePath;
};

CLI::App* addPlanCommand(CLI::App& app, PlanOptions& options);
CLI::App* addRunCommand(CLI::App& app, RunOptions& options);
CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options);

int runPlanCommand(const PlanOptions& options);
int runRunCommand(const RunOptions& options);
int runInfoCommand(const InfoOptions& options);

// Negative numbers that CLI11 would take for options (-.5, -inf, -nan) are
// moved behind a "--" after the plan subcommand; options stay where they are.
std::vector<std::string> separatePlanNumbers(std::vector<std::string> args);

// "swingref: error: MESSAGE" on standard error.
void reportError(const std::string& message);

}  // namespace swingref::cli
