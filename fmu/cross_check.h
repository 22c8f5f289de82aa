// The FMUs as FMI Cross-Check packages, and the two files of a scenario an
// importer needs to reproduce `swingref run` through an FMU: its input file
// (in the FMU's time mapping, instance.h) and its reference outputs.
//
// A package is fmus/{FMI version}/cs/{platform}/swingref/{version}/{model}/
// holding {model}.fmu, {model}_in.csv, {model}_ref.csv, {model}_ref.opt and
// README.md, for each model of crossCheckModels(), FMI 3.0 and 2.0, linux64
// and (given the Windows binaries) win64.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fmu/package.h"
#include "sim/model.h"
#include "sim/scenario.h"

namespace swingref::fmu {

struct CrossCheckModel {
  std::string_view name;     // the package's folder and file names
  std::string_view example;  // the example it is run from, examples/EXAMPLE.toml
  std::string_view toml;     // that example's text, compiled in
  std::string_view summary;  // for the package's README
};

std::span<const CrossCheckModel> crossCheckModels() noexcept;

// The scenario's inputs as an importer's input file: "time", then the six
// FMU inputs by their model-description names; a row at the start with the
// values of step 0, each change at step s as two rows (the values before,
// then after) a quarter of a sample before s / sampleRate, and a row at the
// last step's time. An importer that sets, at each communication point, the
// values of the last row at or before it gives every model step the
// scenario's inputs of that step, even when its own time falls short of
// s / sampleRate by rounding. A scenario with a constant plan instead of a
// planner gives the planner inputs their start values (the FMU cannot be
// given a plan); std::runtime_error for a block rate other than the model's.
std::string inputFileCsv(const sim::Scenario& scenario);

// "time" and the executor's six outputs at every step of the scenario, as
// `swingref run` gives them (the shortest text that reads back to the same
// double).
std::string referenceCsv(const sim::Scenario& scenario, const sim::ModelOptions& options);

// StartTime, StopTime (the last step's time), StepSize (one sample), RelTol.
std::string referenceOptions(const sim::Scenario& scenario);

struct CrossCheckInputs {
  PackageInputs fmus;
  sim::ModelOptions modelOptions;  // where the reference runs find the modules
  std::string version;             // swingref's, the {version} folder
};

// Writes every package under dir; the folders written.
std::vector<std::filesystem::path> writeCrossCheck(const std::filesystem::path& dir,
                                                   const CrossCheckInputs& inputs);

}  // namespace swingref::fmu
