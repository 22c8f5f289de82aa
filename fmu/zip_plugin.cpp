// The zip plugin (see zip_archive.h): libzip making an FMU's archive in memory.
#include <zip.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "fmu/zip_archive.h"

namespace swingref::fmu {
namespace {

// Every entry is dated alike, so that packing the same files again gives the
// same archive; noon of 1980-01-02 is within the zip format's dates in any
// time zone.
constexpr time_t kEntryTime = 315662400;

struct SourceFree {
  void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// error is libzip's or, with `owned`, one of ours to release.
[[noreturn]] void zipFailed(const std::string& what, zip_error_t* error, bool owned = false) {
  const std::string message = "cannot pack an FMU: " + what + ": " + zip_error_strerror(error);
  if (owned) zip_error_fini(error);
  throw std::runtime_error(message);
}

[[noreturn]] void archiveFailed(const std::string& what, zip_t* archive) {
  const std::string message = "cannot pack an FMU: " + what + ": " + zip_strerror(archive);
  zip_discard(archive);
  throw std::runtime_error(message);
}

void addEntry(zip_t* archive, const ZipEntry& e) {
  zip_source_t* data = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
  if (data == nullptr) archiveFailed(e.name, archive);
  const zip_int64_t added = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (added < 0) {
    zip_source_free(data);
    archiveFailed(e.name, archive);
  }
  const auto index = static_cast<zip_uint64_t>(added);
  const zip_uint32_t mode = (e.executable ? 0100755u : 0100644u) << 16;
  if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 9) != 0 ||
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode) != 0 ||
      zip_file_set_mtime(archive, index, kEntryTime, 0) != 0)
    archiveFailed(e.name, archive);
}

// The archive's bytes, made by libzip in memory so that the file is written
// once, through the one writer of files that appear complete or not at all.
// libzip reads the entries' data only when it closes the archive, here.
std::vector<uint8_t> zipArchive(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  const Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) zipFailed("a buffer", &error, true);
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (archive == nullptr) zipFailed("an archive", &error, true);
  zip_error_fini(&error);
  zip_source_keep(buffer.get());  // closing the archive would free it
  for (const ZipEntry& e : entries) addEntry(archive, e);
  if (zip_close(archive) != 0) archiveFailed("closing the archive", archive);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0)
    zipFailed("reading the archive back", zip_source_error(buffer.get()));
  std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
  const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
  zip_source_close(buffer.get());
  if (read != static_cast<zip_int64_t>(bytes.size()))
    zipFailed("reading the archive back", zip_source_error(buffer.get()));
  return bytes;
}

}  // namespace
}  // namespace swingref::fmu

extern "C" [[gnu::visibility("default")]] void swingrefZipArchive(
    const std::vector<swingref::fmu::ZipEntry>& entries, std::vector<uint8_t>& archive) {
  static_assert(std::is_same_v<decltype(swingrefZipArchive), swingref::fmu::ZipArchive>);
  archive = swingref::fmu::zipArchive(entries);
}
