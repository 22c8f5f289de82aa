#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/commands.h"
#include "cli/option_checks.h"
#include "output/number_format.h"
#include "sim/block.h"

namespace swingref::cli {
namespace {

// MODULE is an S-function name looked up on the module path, or a module file.
sim::BlockSetup setupFor(const InfoOptions& options) {
  sim::BlockSetup setup;
  const std::filesystem::path module(options.module);
  if (module.has_parent_path() || module.extension() == sim::kModuleSuffix) {
    setup.sfunction = module.stem().string();
    setup.modulePath = {module.has_parent_path() ? module.parent_path() : "."};
  } else {
    setup.sfunction = options.module;
    setup.modulePath = options.modulePath.empty()
                           ? sim::defaultModulePath()
                           : sim::ModulePath(options.modulePath.begin(), options.modulePath.end());
  }
  setup.blockPath = setup.sfunction;
  return setup;
}

void printRegistration(const sim::Registration& r) {
  std::printf("module              %s\n", r.file.string().c_str());
  std::printf("sfunction           %s\n", r.sfunction.c_str());
  std::printf("dialog parameters   %d (host supplies %d)\n", r.dialogParameters,
              r.dialogParametersGiven);
  std::printf("input ports         %zu\n", r.inputs.size());
  for (size_t k = 0; k < r.inputs.size(); ++k)
    std::printf("  input %-2zu          width %d, direct feedthrough %d\n", k, r.inputs[k].width,
                r.inputs[k].directFeedThrough ? 1 : 0);
  std::printf("output ports        %zu\n", r.outputWidths.size());
  for (size_t k = 0; k < r.outputWidths.size(); ++k)
    std::printf("  output %-2zu         width %d\n", k, r.outputWidths[k]);
  std::printf("continuous states   %d\n", r.contStates);
  std::printf("discrete states     %d\n", r.discStates);
  std::printf("RWork length        %d\n", r.rworkLength);
  std::printf("IWork length        %d\n", r.iworkLength);
  std::printf("PWork length        %d\n", r.pworkLength);
  std::printf("sample times        %d\n", r.numSampleTimes);
  for (size_t i = 0; i < r.sampleTimes.size(); ++i)
    std::printf("  slot %-2zu           period %s, offset %s\n", i,
                output::formatReal(r.sampleTimes[i].period).c_str(),
                output::formatReal(r.sampleTimes[i].offset).c_str());
  std::printf("options             0x%x\n", r.options);
}

}  // namespace

CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options) {
  CLI::App* info = app.add_subcommand("info", "Register a module and show what the host saw");
  info->add_option("MODULE", options.module, "S-function name, or path of a NAME.mexa64 file")
      ->type_name("")
      ->required();
  // One value per occurrence, so the option never takes MODULE for a directory.
  info->add_option("--module-path", options.modulePath,
                   "Directory searched for the module; repeat it for more, searched in order "
                   "(default: the directory of this program)")
      ->type_name("DIR")
      ->check(nonEmpty("an empty directory name"))
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  info->footer(R"(Examples:
  swingref info RUDA                  the executor module beside this program
  swingref info ./build/bin/KELM.mexa64

Exit status: 0 done; 1 the module cannot be loaded or refuses registration; 2 bad usage.)");
  return info;
}

// A refused registration throws, so its table, which is what the host had
// filled in before the refusal (mostly zeros), is never printed as the
// module's own.
int runInfoCommand(const InfoOptions& options) {
  const std::unique_ptr<sim::Block> block = sim::Block::load(setupFor(options));
  printRegistration(block->registration());
  return finishStandardOutput();
}

}  // namespace swingref::cli
