#include "sim/module.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "sim/sim_error.h"

namespace swingref::sim {
namespace {

std::string loaderReason() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

// The dynamic loader maps a module's segments straight from the file; a
// segment that runs past the end of a truncated file is mapped all the same,
// and the first touch of its missing pages kills the process with SIGBUS. So
// the file is checked first: a 64-bit little-endian ELF shared object for
// this machine whose program headers, loaded segments, section headers and
// sections all lie within the file (the linker puts the section headers
// last, so any cut shows). Returns what is wrong, or an empty string.
std::string sharedObjectProblem(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return "not a regular file";
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return "cannot read it: " + error.message();
  if (size == 0) return "an empty file";
  std::ifstream in(file, std::ios::binary);
  auto read = [&](uint64_t offset, void* to, size_t n) {
    if (offset > size || n > size - offset) return false;
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(static_cast<char*>(to), static_cast<std::streamsize>(n)));
  };
  auto beyond = [&](uint64_t offset, uint64_t length) {
    return offset > size || length > size - offset;
  };
  const std::string truncated = "truncated (" + std::to_string(size) + " bytes)";

  Elf64_Ehdr header{};
  const bool whole = read(0, &header, sizeof header);
  if (!whole && !read(0, &header, std::min<uintmax_t>(size, sizeof header)))
    return "cannot read it";
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not a shared library";
  if (!whole) return truncated;
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_machine != EM_X86_64)
    return "a shared library for another machine";
  if (header.e_type != ET_DYN) return "an ELF file but not a shared library";
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      (header.e_shnum != 0 && header.e_shentsize != sizeof(Elf64_Shdr)))
    return "a damaged shared library";
  if (beyond(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)) ||
      beyond(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr)))
    return truncated;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!read(header.e_phoff + i * sizeof segment, &segment, sizeof segment)) return truncated;
    if (segment.p_type == PT_LOAD && beyond(segment.p_offset, segment.p_filesz)) return truncated;
  }
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!read(header.e_shoff + i * sizeof section, &section, sizeof section)) return truncated;
    if (section.sh_type != SHT_NOBITS && beyond(section.sh_offset, section.sh_size))
      return truncated;
  }
  return {};
}

}  // namespace

ModulePath defaultModulePath() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {std::filesystem::current_path()};
  return {self.parent_path()};
}

std::shared_ptr<Module> Module::open(const std::filesystem::path& file) {
  if (const std::string problem = sharedObjectProblem(file); !problem.empty())
    throw SimError("cannot load module " + file.string() + ": " + problem);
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
