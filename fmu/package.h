// Packing the two FMUs: each a zip of its modelDescription.xml, its FMI
// binary for each platform built, and the resources every binary needs (the
// two block modules and the stand-in MEX libraries they link, for Linux and,
// when given, for Windows).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace swingref::fmu {

struct PackageInputs {
  // swingref_fmi3.so, swingref_fmi2.so, KELM.mexa64, RUDA.mexa64, libmx.so, libmex.so
  std::filesystem::path linuxDir;
  // swingref_fmi3.dll, swingref_fmi2.dll, KELM.mexw64, RUDA.mexw64, libmx.dll, libmex.dll
  std::optional<std::filesystem::path> windowsDir;
  std::string generationTool;
};

inline constexpr const char* kFmi3FileName = "swingref-fmi3.fmu";
inline constexpr const char* kFmi2FileName = "swingref-fmi2.fmu";

// Writes DIR/swingref-fmi3.fmu and DIR/swingref-fmi2.fmu, each complete or
// not at all; std::runtime_error naming what is missing or unwritable.
std::vector<std::filesystem::path> writeFmus(const std::filesystem::path& dir,
                                             const PackageInputs& inputs);

}  // namespace swingref::fmu
