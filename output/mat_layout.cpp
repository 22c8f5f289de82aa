#include "output/mat_layout.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "output/mat_format.h"

namespace swingref::output {
namespace {

using namespace mat;

// The types numbers and text are stored as: the integers, single, double,
// 64-bit integers, and UTF-8, -16 and -32.
bool isDataType(uint32_t type) {
  return (type >= 1 && type <= 7) || type == 9 || type == 12 || type == 13 ||
         (type >= 16 && type <= 18);
}

// deflate packs at most 1032 bytes into one.
constexpr uint64_t kMaxInflation = 1032;
// Enough of a variable's first bytes to hold its flags, its dimensions and its
// name: a trace's variables have two dimensions and short names.
constexpr size_t kHeaderPrefix = 4096;

uint32_t load32(const unsigned char* p, bool swap) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swap ? __builtin_bswap32(v) : v;
}

bool readAt(std::istream& in, uint64_t offset, void* out, size_t n) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<size_t>(in.gcount()) == n;
}

// Reads the tags of a variable's header one after the other.
struct Tags {
  const unsigned char* p;
  size_t size;
  bool swap;
  size_t at = 0;

  // The next tag's type and byte count and where its data is; false past the end.
  bool next(uint32_t& type, uint64_t& bytes, const unsigned char*& data) {
    if (size - at < 8) return false;
    const uint32_t first = load32(p + at, swap);
    if ((first >> 16) != 0) {  // small element: type, count and data in 8 bytes
      type = first & 0xFFFF;
      bytes = first >> 16;
      data = p + at + 4;
      at += 8;
      return bytes <= 4;
    }
    type = first;
    bytes = load32(p + at + 4, swap);
    data = p + at + 8;
    const uint64_t padded = (bytes + 7) / 8 * 8;
    if (padded > size - at - 8) return false;
    at += 8 + padded;
    return true;
  }
};

// The header of one variable, `header` its first bytes (the content of its
// miMATRIX element), `content` the bytes the element claims to hold.
std::string matrixFault(const unsigned char* header, size_t size, uint64_t content, bool swap) {
  Tags tags{header, size, swap};
  uint32_t flagsType = 0, dimsType = 0, nameType = 0;
  uint64_t flagBytes = 0, dimBytes = 0, nameBytes = 0;
  const unsigned char* flags = nullptr;
  const unsigned char* dims = nullptr;
  const unsigned char* name = nullptr;
  // matio reads these three at fixed places, whatever their tags say.
  if (!tags.next(flagsType, flagBytes, flags) || flagsType != kMiUInt32 || flagBytes != 8 ||
      !tags.next(dimsType, dimBytes, dims) || dimsType != kMiInt32 ||
      !tags.next(nameType, nameBytes, name) || nameType != kMiInt8)
    return "a variable's header is damaged";
  const std::string varName(reinterpret_cast<const char*>(name), nameBytes);
  const uint32_t arrayClass = load32(flags, swap) & 0xFF;
  // Cells, structures and objects hold variables of their own, each read and
  // allocated by matio; a trace has none.
  if (arrayClass == kMxCell || arrayClass == kMxStruct || arrayClass == kMxObject ||
      arrayClass == kMxSparse || arrayClass > kMxLastNumeric)
    return varName + " is neither numbers nor text";
  // matio reads an imaginary part after the real one, beyond what is checked
  // here; a trace has none.
  if (load32(flags, swap) & kComplexFlag) return varName + " is complex";
  if (dimBytes < 8 || dimBytes % 4 != 0) return varName + " has damaged dimensions";
  // The data's own tag, which matio reads even past the variable's end: a
  // small element holds at most 4 bytes, any other no more than its variable.
  if (size - tags.at < 8)
    return varName + (content > size ? " has a header larger than a trace's" : " has no data");
  const uint32_t first = load32(header + tags.at, swap);
  const bool small = (first >> 16) != 0;
  const uint32_t dataType = small ? first & 0xFFFF : first;
  // matio sizes the data by its type, and no type of its own gives no size.
  if (!isDataType(dataType)) return varName + " has data of no known type";
  const uint64_t dataBytes = small ? first >> 16 : load32(header + tags.at + 4, swap);
  if (small ? dataBytes > 4 : dataBytes > content - tags.at - 8)
    return varName + " claims more data than the file holds";
  // Each element takes at least a byte of the file.
  uint64_t elements = 1;
  for (uint64_t i = 0; i < dimBytes / 4; ++i) {
    const uint64_t d = load32(dims + 4 * i, swap);
    if (d != 0 && elements > content / d) return varName + " claims more data than the file holds";
    elements *= d;
  }
  return {};
}

// A compressed variable's header, inflated from its first bytes.
std::string compressedFault(std::istream& in, uint64_t offset, uint64_t bytes, bool swap) {
  std::vector<unsigned char> packed(static_cast<size_t>(std::min<uint64_t>(bytes, 64 * 1024)));
  if (!readAt(in, offset, packed.data(), packed.size())) return "the file ends within a variable";
  std::array<unsigned char, 8 + kHeaderPrefix> header{};
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "cannot inflate a compressed variable";
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = header.data();
  z.avail_out = static_cast<uInt>(header.size());
  const int status = inflate(&z, Z_SYNC_FLUSH);
  const size_t got = header.size() - z.avail_out;
  inflateEnd(&z);
  if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || got < 8)
    return "a compressed variable is damaged";
  if (load32(header.data(), swap) != kMiMatrix) return "a compressed variable is not a matrix";
  const uint64_t content = load32(header.data() + 4, swap);
  if (content > bytes * kMaxInflation) return "a variable claims more data than the file holds";
  return matrixFault(header.data() + 8, static_cast<size_t>(std::min<uint64_t>(got - 8, content)),
                     content, swap);
}

std::string version5Fault(std::istream& in, uint64_t fileSize, bool swap, size_t& variables) {
  for (uint64_t offset = kHeaderSize; offset + 8 <= fileSize;) {
    unsigned char tag[8];
    if (!readAt(in, offset, tag, 8)) return "cannot read the file";
    const uint32_t type = load32(tag, swap);
    const uint64_t bytes = load32(tag + 4, swap);
    if (bytes > fileSize - offset - 8) return "a variable claims more data than the file holds";
    std::string fault;
    if (type == kMiCompressed) {
      fault = compressedFault(in, offset + 8, bytes, swap);
    } else if (type == kMiMatrix) {
      std::vector<unsigned char> header(
          static_cast<size_t>(std::min<uint64_t>(bytes, kHeaderPrefix)));
      if (!readAt(in, offset + 8, header.data(), header.size())) return "cannot read the file";
      fault = matrixFault(header.data(), header.size(), bytes, swap);
    }
    if (!fault.empty()) return fault;
    variables += type == kMiCompressed || type == kMiMatrix ? 1 : 0;
    offset += 8 + (type == kMiCompressed ? bytes : (bytes + 7) / 8 * 8);
  }
  return {};
}

// Version 4: a 20-byte header per matrix (type MOPT, rows, columns, imaginary
// flag, name length), then the name and the data. matio guesses the byte
// order of these headers by a rule of its own, and where its guess differs
// from the type's it reads a length in the other order, so only the order of
// this host (M = 0, little-endian IEEE) is taken.
std::string version4Fault(std::istream& in, uint64_t fileSize, size_t& variables) {
  constexpr uint64_t kElementBytes[] = {8, 4, 4, 2, 2, 1};
  for (uint64_t offset = 0; offset + 20 <= fileSize;) {
    unsigned char h[20];
    if (!readAt(in, offset, h, 20)) return "cannot read the file";
    const uint32_t type = load32(h, false);
    const uint32_t precision = type / 10 % 10;
    // Numbers or text: matio sizes a sparse matrix by its rows alone.
    if (type >= 1000 || type / 100 % 10 != 0 || precision > 5 || type % 10 > 1)
      return offset == 0 ? "cannot be read as a MAT-file" : "a variable is damaged";
    const uint64_t rows = load32(h + 4, false), columns = load32(h + 8, false);
    const uint64_t imaginary = load32(h + 12, false) != 0 ? 2 : 1;
    const uint64_t nameBytes = load32(h + 16, false);
    const uint64_t room = fileSize - offset - 20;
    if (nameBytes > room || (rows != 0 && columns > room / rows))
      return "a variable claims more data than the file holds";
    const uint64_t data = rows * columns * kElementBytes[precision] * imaginary;
    if (data > room - nameBytes) return "a variable claims more data than the file holds";
    offset += 20 + nameBytes + data;
    ++variables;
  }
  return {};
}

}  // namespace

std::string matLayoutFault(std::istream& in, std::optional<size_t>* variables) {
  if (variables != nullptr) variables->reset();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  if (end < 0) return "cannot read the file";
  const auto fileSize = static_cast<uint64_t>(end);
  size_t count = 0;
  std::string fault;
  unsigned char header[kHeaderSize];
  const bool headed = fileSize >= kHeaderSize && readAt(in, 0, header, kHeaderSize);
  const unsigned char* order = header + kByteOrderAt;
  const bool little = headed && order[0] == 'I' && order[1] == 'M';
  const bool big = headed && order[0] == 'M' && order[1] == 'I';
  if (little || big) {
    const bool swap = big;  // the hosts this runs on are little-endian
    const unsigned char* v = header + kVersionAt;
    const uint32_t version = swap ? (v[0] << 8 | v[1]) : (v[1] << 8 | v[0]);
    if (version == kVersion73) return {};  // an HDF5 file
    // matio takes any other version for a version 4 file, headers and all.
    if (version != kVersion5) return "cannot be read as a MAT-file";
    fault = version5Fault(in, fileSize, swap, count);
  } else {
    fault = version4Fault(in, fileSize, count);
  }
  if (fault.empty() && variables != nullptr) *variables = count;
  return fault;
}

}  // namespace swingref::output
