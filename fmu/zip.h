// A zip archive of stored (uncompressed) entries, as an FMU is: written by
// the packager, read back by the importer test. Reading takes stored entries
// only and checks every CRC, so an archive another tool compressed is refused
// with a message, not misread.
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

uint32_t crc32(const uint8_t* data, size_t size) noexcept;

// The bytes of an archive holding the entries in order, dated 1980-01-01.
std::vector<uint8_t> writeZip(const std::vector<ZipEntry>& entries);

// The entries of an archive; false with a message in error when it is not one
// this reader takes.
bool readZip(const std::vector<uint8_t>& archive, std::vector<ZipEntry>& entries,
             std::string& error);

}  // namespace swingref::fmu
