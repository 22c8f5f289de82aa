#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "fmu/package.h"
#include "sim/module.h"

namespace swingref::cli {

CLI::App* addFmuCommand(CLI::App& app, FmuOptions& options) {
  CLI::App* fmu = app.add_subcommand(
      "fmu", "Write the model as FMI 3.0 and FMI 2.0 Co-Simulation FMUs into a folder");
  fmu->add_option("-o,--output", options.output,
                  "Folder for swingref-fmi3.fmu and swingref-fmi2.fmu")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"))
      ->required();
  fmu->add_option("--binaries", options.binaries,
                  "Folder of the Linux FMI binaries, modules and MEX libraries (default: beside "
                  "this program)")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"));
  fmu->add_option("--windows", options.windows,
                  "Folder of the cross-built Windows ones (swingref_fmi3.dll, KELM.mexw64, ...), "
                  "packed beside the Linux ones")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"));
  fmu->footer(R"(Examples:
  swingref fmu -o fmus                        fmus/swingref-fmi3.fmu and fmus/swingref-fmi2.fmu
  swingref fmu -o fmus --windows build-windows/bin

Each FMU holds its model description, the FMI binary and, in resources/, the
two block modules and the MEX libraries they link; an importer unpacks it
whole. The README's "Using the blocks in another simulation tool" describes
the variables and the step rule.

Exit status: 0 done; 1 an FMU could not be written (a missing binary or
module, a folder that cannot be written); 2 bad usage.)");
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
