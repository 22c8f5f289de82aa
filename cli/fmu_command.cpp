#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "fmu/package.h"
#include "sim/module.h"

namespace swingref::cli {

CLI::App* addFmuCommand(CLI::App& app, FmuOptions& options) {
  CLI::App* fmu = app.add_subcommand(
      "fmu", "Write the model as FMI 3.0 and FMI 2.0 Co-Simulation FMUs into a folder");
  fmu->add_option("-o,--output", options.output, "Folder for swingref-fmi3.fmu and swingref-fmi2.fmu")
      ->required();
  fmu->add_option("--binaries", options.binaries,
                  "Folder of the Linux FMI binaries, modules and MEX libraries (default: beside "
                  "this program)");
  fmu->add_option("--windows", options.windows,
                  "Folder of the cross-built Windows ones (swingref_fmi3.dll, KELM.mexw64, ...), "
                  "packed beside the Linux ones");
  return fmu;
}

int runFmuCommand(const FmuOptions& options) {
  fmu::PackageInputs inputs;
  inputs.linuxDir = options.binaries.empty() ? sim::defaultModulePath().front()
                                             : std::filesystem::path(options.binaries);
  if (!options.windows.empty()) inputs.windowsDir = std::filesystem::path(options.windows);
  inputs.generationTool = "swingref " SWINGREF_VERSION;
  for (const auto& file : fmu::writeFmus(options.output, inputs))
    std::printf("%s\n", file.string().c_str());
  return kExitOk;
}

}  // namespace swingref::cli
