// Module loading on 64-bit Windows, for the cross-built FMU binaries
// (module.cpp is the Linux one). A module is loaded with the search for its
// own imports (libmx.dll, libmex.dll) starting in its folder; the loader
// takes that folder from the path only when the path is absolute and in the
// platform's own form, with backslashes, which an importer's resource
// location (C:/.../resources/, file:///C:/...) need not be.
#include <windows.h>

#include <string>

#include "sim/module.h"
#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

std::string loaderReason() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = "error " + std::to_string(code);
  if (text != nullptr) {
    reason += ": " + std::string(text);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  }
  return reason;
}

}  // namespace

ModulePath defaultModulePath() {
  wchar_t file[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, file, sizeof file / sizeof file[0]);
  if (length == 0 || length >= sizeof file / sizeof file[0]) return {std::filesystem::current_path()};
  return {std::filesystem::path(std::wstring(file, length)).parent_path()};
}

std::shared_ptr<Module> Module::open(const std::filesystem::path& file) {
  // Every separator a backslash, doubled ones folded.
  const std::filesystem::path native =
      std::filesystem::absolute(file).lexically_normal().make_preferred();
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE handle = LoadLibraryExW(native.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(previous);
  if (handle == nullptr)
    throw SimError("cannot load module " + native.string() + ": " + loaderReason());
  auto symbol = GetProcAddress(handle, "mexFunction");
  if (symbol == nullptr) {
    const std::string reason = loaderReason();
    FreeLibrary(handle);
    throw SimError("module " + file.string() + " has no mexFunction: " + reason);
  }
  auto entry = reinterpret_cast<MexFunctionPtr>(reinterpret_cast<void*>(symbol));
  return std::shared_ptr<Module>(new Module(handle, entry, file));
}

Module::Module(void* handle, MexFunctionPtr entryPoint, std::filesystem::path path) noexcept
    : handle_(handle), entry_(entryPoint), file_(std::move(path)) {}

Module::~Module() { FreeLibrary(static_cast<HMODULE>(handle_)); }

}  // namespace swingref::sim
