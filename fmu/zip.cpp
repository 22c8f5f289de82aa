/*
 * Builds and parses zip archives in memory, with entry data copied as it is. The writer emits each
 * local header, name and data into one buffer while collecting the matching central directory in a
 * second, then appends that directory and the end record. The reader goes the other way: it finds
 * the end record from the back, follows it to the central directory, and from there reaches each
 * entry's data. Both go through the same byte-order helpers and the same CRC function, and neither
 * keeps state between calls.
 */
#include "fmu/zip.h"

#include <array>
#include <cstring>

namespace swingref::fmu {
namespace {

// Entry n is the remainder left after shifting the byte n out, lowest bit first. For n = 128 seven
// shifts bring the single bit down to 1 and the eighth gives 0xEDB88320.
const std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// Low byte first on any machine; bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Reads two bytes without a bounds check or an alignment requirement, so callers must have checked
// the range first.
uint32_t get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) { return get16(p) | (get16(p + 2) << 16); }

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr uint32_t kVersion = 20;                        // 2.0: stored, folders

}  // namespace

// The register starts with all bits set and is inverted at the end, so leading zero bytes change
// the result and empty data gives 0.
uint32_t crc32(const uint8_t* data, size_t size) noexcept {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> writeZip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> central;
  for (const ZipEntry& e : entries) {
    // Taken before the header is appended: the central record must point at the local header's
    // first byte.
    const auto offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = crc32(e.data.data(), e.data.size());
    const auto size = static_cast<uint32_t>(e.data.size());
    const auto nameLength = static_cast<uint32_t>(e.name.size());
    put32(out, kLocalHeader);
    put16(out, kVersion);
    put16(out, 0);  // flags
    put16(out, 0);  // stored
    put16(out, 0);  // time
    put16(out, kDosDate);
    put32(out, crc);
    // Packed and unpacked size are the same number, since the data is stored; readZip refuses
    // entries where they differ.
    put32(out, size);
    put32(out, size);
    put16(out, nameLength);
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());

    put32(central, kCentralHeader);
    put16(central, (3u << 8) | kVersion);  // made on Unix, so the mode below counts
    put16(central, kVersion);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, nameLength);
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The Unix mode sits in the upper 16 bits: 0100755 is 0x81ED, so the field becomes 0x81ED0000.
    // readZip shifts it back down and tests the execute bits.
    put32(central, (e.executable ? 0100755u : 0100644u) << 16);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  // Must be read before the directory is appended. One entry with a 1-byte name and 3 data bytes
  // gives 30 + 1 + 3 = 34.
  const auto centralOffset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, kEndRecord);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

// On failure, entries holds those read before the bad one. Sizes, CRC and mode are taken from the
// central directory, not from the local headers.
bool readZip(const std::vector<uint8_t>& archive, std::vector<ZipEntry>& entries,
             std::string& error) {
  entries.clear();
  const size_t size = archive.size();
  const uint8_t* base = archive.data();
  if (size < 22) {
    error = "too short for a zip archive";
    return false;
  }
  // 22 bytes is the end record without its trailing comment. A comment moves the record forward by
  // its length, so the search walks back one byte at a time.
  size_t end = size - 22;
  for (;;) {
    if (get32(base + end) == kEndRecord) break;
    if (end == 0 || size - end > 22 + 0xFFFF) {
      error = "no end of central directory record";
      return false;
    }
    --end;
  }
  const uint32_t count = get16(base + end + 10);
  const uint32_t centralSize = get32(base + end + 12);
  size_t at = get32(base + end + 16);
  // Testing at > end first keeps end - at from wrapping around.
  if (at > end || centralSize > end - at) {
    error = "the central directory lies outside the archive";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 46 > end || get32(base + at) != kCentralHeader) {
      error = "damaged central directory";
      return false;
    }
    const uint32_t method = get16(base + at + 10);
    const uint32_t crc = get32(base + at + 16);
    const uint32_t packed = get32(base + at + 20);
    const uint32_t unpacked = get32(base + at + 24);
    const uint32_t nameLength = get16(base + at + 28);
    const uint32_t extra = get16(base + at + 30);
    const uint32_t comment = get16(base + at + 32);
    const uint32_t mode = get32(base + at + 38) >> 16;
    const size_t local = get32(base + at + 42);
    if (at + 46 + nameLength > end) {
      error = "damaged central directory";
      return false;
    }
    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(base + at + 46), nameLength);
    entry.executable = (mode & 0111) != 0;
    // Moves on to the next record, past fields that are not read; the check at the top of the loop
    // catches a position that has run past end.
    at += 46 + nameLength + extra + comment;
    if (method != 0 || packed != unpacked) {
      error = entry.name + ": compressed (method " + std::to_string(method) +
              "); this reader takes stored entries only";
      return false;
    }
    if (local + 30 > size || get32(base + local) != kLocalHeader) {
      error = entry.name + ": damaged local header";
      return false;
    }
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so the data position must come from these.
    const size_t data = local + 30 + get16(base + local + 26) + get16(base + local + 28);
    if (data > size || packed > size - data) {
      error = entry.name + ": data beyond the end of the archive";
      return false;
    }
    entry.data.assign(base + data, base + data + packed);
    if (crc32(entry.data.data(), entry.data.size()) != crc) {
      error = entry.name + ": CRC mismatch";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace swingref::fmu
