// An FMU's zip archive made in memory by libzip: the one part of packing that
// needs libzip, which brings libcrypto with it, the largest library the
// loader would otherwise map and relocate at the start of every swingref
// process; so it is a plugin (see output/plugin.h), libswingref_zip.so,
// loaded only by `swingref fmu`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swingref::fmu {

struct ZipEntry {
  std::string name;  // forward slashes, no leading slash
  std::vector<uint8_t> data;
  bool executable = false;  // Unix mode 0755 instead of 0644
};

// The archive's bytes into `archive`, every entry deflated and dated alike,
// so that packing the same files again gives the same archive;
// std::runtime_error saying what failed. The bytes come back through a
// parameter: the entry has C linkage, and a C function returns no C++ type.
using ZipArchive = void(const std::vector<ZipEntry>& entries, std::vector<uint8_t>& archive);

inline constexpr const char* kZipPlugin = "libswingref_zip.so";
inline constexpr const char* kZipArchiveSymbol = "swingrefZipArchive";

}  // namespace swingref::fmu
