// The subcommands of swingref. Each adds itself to the application and runs
// from the options CLI11 filled in, returning the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/summary_options.h"
#include "output/trace_file.h"
#include "sim/interrupt.h"
#include "sim/sim_error.h"
#include "sweep/grid.h"
#include "sweep/results_merge.h"

namespace swingref::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// "swingref: error: MESSAGE" on standard error.
void reportError(const std::string& message);

// Bad usage found after parsing (a column name, an output choice): status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a command's body and maps what it throws to an exit status, the one
// mapping every command uses: bad usage, a bad scenario, a sweep grid that
// cannot be read, results that cannot be merged or a file that is not a
// trace 2; anything else that stops a command (a module, a block, a file
// that cannot be written) 1. An interrupt leaves the status as it was and the
// message empty, for the caller to report once its temporaries are gone.
// message receives the text to report.
template <class Body>
int commandStatus(std::string& message, Body&& body) {
  try {
    return body();
  } catch (const sim::ScenarioError& error) {
    message = error.what();
    return kExitUsage;
  } catch (const UsageError& error) {
    message = error.what();
    return kExitUsage;
  } catch (const output::TraceFileError& error) {
    message = error.what();
    return kExitUsage;
  } catch (const sweep::GridError& error) {
    message = error.what();
    return kExitUsage;
  } catch (const sweep::MergeError& error) {
    message = error.what();
    return kExitUsage;
  } catch (const sim::Interrupted&) {
    return kExitOk;
  } catch (const std::exception& error) {
    message = error.what();
    return kExitFailed;
  }
}

// commandStatus for a command with nothing to do after its body: the message,
// if any, reported at once.
template <class Body>
int reportedStatus(Body&& body) {
  std::string message;
  const int status = commandStatus(message, std::forward<Body>(body));
  if (!message.empty()) reportError(message);
  return status;
}

struct PlanOptions {
  std::array<std::string, 4> values;  // swingAngle speedLimit rampAccel sampleRate
  bool json = false;
};

struct RunOptions {
  std::string scenario;  // empty: the default scenario
  std::string output;    // empty: standard output
  bool plan = false;
  bool state = false;
  std::vector<std::string> modulePath;
  std::string format;                // "csv", "mat", or empty: from the output's extension
  std::vector<std::string> columns;  // empty: the columns of --plan and --state
  int64_t every = 1;
  std::string events;  // where the event timeline goes; empty: no timeline
  bool quiet = false;
  bool force = false;  // run even when the trace cannot fit the free space
  bool printDefault = false;
  bool provenance = false;  // a CSV trace starts with a `#` block saying where it came from
  SummaryOptions summary;
};

struct CheckOptions {
  std::string scenario;
  std::vector<std::string> modulePath;
};

struct DiffOptions {
  std::string a;
  std::string b;
  double rtol = 0.0;
  double atol = 0.0;
};

struct InfoOptions {
  std::string module;
  std::vector<std::string> modulePath;
};

struct FmuOptions {
  std::string output;
  std::string crossCheck;  // empty: no cross-check packages
  std::string binaries;    // empty: beside the program
  std::string windows;     // empty: Linux binaries only
};

CLI::App* addPlanCommand(CLI::App& app, PlanOptions& options);
CLI::App* addRunCommand(CLI::App& app, RunOptions& options);
CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options);
CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options);
CLI::App* addDiffCommand(CLI::App& app, DiffOptions& options);
CLI::App* addFmuCommand(CLI::App& app, FmuOptions& options);

int runPlanCommand(const PlanOptions& options);
int runRunCommand(const RunOptions& options);
int runInfoCommand(const InfoOptions& options);
int runCheckCommand(const CheckOptions& options);
int runDiffCommand(const DiffOptions& options);
int runFmuCommand(const FmuOptions& options);

// A bare --events (no =FILE) becomes --events=/dev/stderr, so that it never
// takes the next argument (the scenario, say) for its file.
std::vector<std::string> attachEventsDefault(std::vector<std::string> args);

// Negative numbers that CLI11 would take for options (-.5, -inf, -nan) are
// moved behind a "--" after the plan subcommand; options stay where they are.
std::vector<std::string> separatePlanNumbers(std::vector<std::string> args);

// Flushes what a command wrote to standard output: kExitOk, or kExitFailed
// with the system's reason when it could not be written (a full disk, a
// closed pipe).
int finishStandardOutput();
// "swingref: warning: MESSAGE" on standard error.
void reportWarning(const std::string& message);

}  // namespace swingref::cli
