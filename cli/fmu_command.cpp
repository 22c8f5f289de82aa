#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "fmu/cross_check.h"
#include "fmu/package.h"
#include "output/build_identity.h"
#include "sim/module.h"

namespace swingref::cli {

CLI::App* addFmuCommand(CLI::App& app, FmuOptions& options) {
  CLI::App* fmu = app.add_subcommand(
      "fmu", "Write the model as FMI 3.0 and FMI 2.0 Co-Simulation FMUs into a folder");
  fmu->add_option("-o,--output", options.output,
                  "Folder for swingref-fmi3.fmu and swingref-fmi2.fmu")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"));
  fmu->add_option("--cross-check", options.crossCheck,
                  "Folder for the FMI Cross-Check packages of the typical run, the reposition "
                  "and the default model: DIR/fmus/{3.0,2.0}/cs/{linux64,win64}/swingref/"
                  "VERSION/MODEL/ with MODEL.fmu, MODEL_in.csv, MODEL_ref.csv, MODEL_ref.opt, "
                  "README.md (win64 with --windows)")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"));
  fmu->parse_complete_callback([&options] {
    if (options.output.empty() && options.crossCheck.empty())
      throw CLI::RequiredError("-o,--output or --cross-check");
  });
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
  swingref fmu --cross-check xc               xc/fmus/3.0/cs/linux64/swingref/VERSION/typical/...

Each FMU holds its model description, the FMI binary and, in resources/, the
two block modules and the MEX libraries they link; an importer unpacks it
whole. The README's "Using the blocks in another simulation tool" describes
the variables, the time mapping and the step rule. A cross-check package's
reference is `swingref run` of its example; its input file gives each
change a quarter of a sample before its step.

Exit status: 0 done; 1 an FMU could not be written (a missing binary or
module, a folder that cannot be written); 2 bad usage.)");
  return fmu;
}

int runFmuCommand(const FmuOptions& options) {
  fmu::PackageInputs inputs;
  inputs.linuxDir = options.binaries.empty() ? sim::defaultModulePath().front()
                                             : std::filesystem::path(options.binaries);
  if (!options.windows.empty()) inputs.windowsDir = std::filesystem::path(options.windows);
  inputs.generationTool = "swingref " + std::string(output::programVersion());
  if (!options.output.empty())
    for (const auto& file : fmu::writeFmus(options.output, inputs))
      std::printf("%s\n", file.string().c_str());
  if (!options.crossCheck.empty()) {
    fmu::CrossCheckInputs packages;
    packages.fmus = inputs;
    packages.modelOptions.modulePath = {inputs.linuxDir};
    packages.version = output::programVersion();
    for (const auto& folder : fmu::writeCrossCheck(options.crossCheck, packages))
      std::printf("%s\n", folder.string().c_str());
  }
  return kExitOk;
}

}  // namespace swingref::cli
