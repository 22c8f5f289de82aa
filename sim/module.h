// A block module found on the module path and loaded into the process.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/mex.h"

namespace swingref::sim {

using ModulePath = std::vector<std::filesystem::path>;

// Modules are NAME.mexa64 (NAME.mexw64 on 64-bit Windows, module_windows.cpp).
#ifdef _WIN32
inline constexpr std::string_view kModuleSuffix = ".mexw64";
#else
inline constexpr std::string_view kModuleSuffix = ".mexa64";
#endif

// The directory of the running executable.
ModulePath defaultModulePath();

// The first DIR/NAME.mexa64 on the path; SimError naming the places searched when none.
std::filesystem::path findModule(std::string_view sfunction,
                                 std::span<const std::filesystem::path> dirs);

class Module {
 public:
  // Loads the file and resolves mexFunction; SimError with the loader's reason otherwise.
  static std::shared_ptr<Module> open(const std::filesystem::path& file);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  MexFunctionPtr entry() const noexcept { return entry_; }
  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  Module(void* handle, MexFunctionPtr entry, std::filesystem::path file) noexcept;
  void* handle_;
  MexFunctionPtr entry_;
  std::filesystem::path file_;
};

}  // namespace swingref::sim
