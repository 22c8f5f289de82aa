#include "sim/module.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

std::string loaderReason() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

}  // namespace

ModulePath defaultModulePath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {std::filesystem::current_path()};
  return {self.parent_path()};
}

std::filesystem::path findModule(std::string_view sfunction,
                                 std::span<const std::filesystem::path> dirs) {
  const std::string fileName = std::string(sfunction) + std::string(kModuleSuffix);
  std::string searched;
  for (const auto& dir : dirs) {
    const auto candidate = dir / fileName;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
    searched += (searched.empty() ? "" : ", ") + dir.string();
  }
  throw SimError("no module " + fileName + " for S-function \"" + std::string(sfunction) +
                 "\" on the module path (" + (searched.empty() ? "empty" : searched) + ")");
}

std::shared_ptr<Module> Module::open(const std::filesystem::path& file) {
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    throw SimError("cannot load module " + file.string() + ": " + loaderReason());
  dlerror();
  void* symbol = dlsym(handle, "mexFunction");
  if (symbol == nullptr) {
    const std::string reason = loaderReason();
    dlclose(handle);
    throw SimError("module " + file.string() + " has no mexFunction: " + reason);
  }
  auto entry = reinterpret_cast<MexFunctionPtr>(symbol);
  return std::shared_ptr<Module>(new Module(handle, entry, file));
}

Module::Module(void* handle, MexFunctionPtr entryPoint, std::filesystem::path path) noexcept
    : handle_(handle), entry_(entryPoint), file_(std::move(path)) {}

Module::~Module() { dlclose(handle_); }

}  // namespace swingref::sim
