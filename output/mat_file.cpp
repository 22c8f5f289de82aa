#include "output/mat_file.h"

#include <cstring>

#include "output/mat_format.h"

namespace swingref::output {
namespace {

using namespace mat;

// The header's text, padded with spaces.
constexpr const char* kHeaderText = "MATLAB 5.0 MAT-file, created by swingref";

uint64_t paddedTo8(uint64_t size) { return (size + 7) / 8 * 8; }

// Written in the machine's byte order, which the header's "IM" announces.
template <class T>
void put(std::vector<char>& bytes, T value) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

void putTag(std::vector<char>& bytes, uint32_t type, uint64_t size) {
  put(bytes, type);
  put(bytes, static_cast<uint32_t>(size));
}

std::vector<char> fileHeader() {
  std::vector<char> bytes(kHeaderTextSize, ' ');
  std::memcpy(bytes.data(), kHeaderText, std::strlen(kHeaderText));
  bytes.resize(kVersionAt, '\0');  // no subsystem data
  put(bytes, kVersion5);
  put(bytes, static_cast<uint16_t>('M' << 8 | 'I'));
  return bytes;
}

// An array element up to its first value: the matrix tag, its flags, its
// dimensions, its name and the tag of its values, which take valueBytes
// (padded to 8 in the element's size).
std::vector<char> elementHeader(const std::string& name, uint32_t arrayClass, size_t rows,
                                size_t columns, uint32_t valueType, uint64_t valueBytes) {
  const uint64_t nameBytes = paddedTo8(name.size());
  std::vector<char> bytes;
  putTag(bytes, kMiMatrix, 16 + 16 + 8 + nameBytes + 8 + paddedTo8(valueBytes));
  putTag(bytes, kMiUInt32, 8);
  put(bytes, arrayClass);
  put(bytes, uint32_t{0});
  putTag(bytes, kMiInt32, 8);
  put(bytes, static_cast<int32_t>(rows));
  put(bytes, static_cast<int32_t>(columns));
  putTag(bytes, kMiInt8, name.size());
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.resize(bytes.size() + (nameBytes - name.size()), '\0');
  putTag(bytes, valueType, valueBytes);
  return bytes;
}

// A column's element up to its first value: a double column vector.
std::vector<char> columnHeader(const std::string& name, size_t rows) {
  return elementHeader(name, kMxDouble, rows, 1, kMiDouble, rows * sizeof(double));
}

// An extra's whole element: a character row (its ASCII text as UTF-8) or a
// row of doubles.
std::vector<char> extraElement(const MatExtra& extra) {
  const char* data =
      extra.isText ? extra.text.data() : reinterpret_cast<const char*>(extra.values.data());
  const size_t count = extra.isText ? extra.text.size() : extra.values.size();
  const size_t size = extra.isText ? count : count * sizeof(double);
  std::vector<char> bytes = elementHeader(extra.name, extra.isText ? kMxChar : kMxDouble,
                                          1, count, extra.isText ? kMiUtf8 : kMiDouble, size);
  bytes.insert(bytes.end(), data, data + size);
  bytes.resize(bytes.size() + (paddedTo8(size) - size), '\0');
  return bytes;
}

}  // namespace

MatFileLayout::MatFileLayout(std::span<const std::string> names, size_t rows,
                             std::span<const MatExtra> extras) {
  pieces_.push_back({0, fileHeader()});
  size_ = kHeaderSize;
  for (const std::string& name : names) {
    std::vector<char> header = columnHeader(name, rows);
    const uint64_t at = size_;
    size_ += header.size();
    valuesAt_.push_back(size_);
    size_ += rows * sizeof(double);
    pieces_.push_back({at, std::move(header)});
  }
  for (const MatExtra& extra : extras) {
    std::vector<char> element = extraElement(extra);
    const uint64_t at = size_;
    size_ += element.size();
    pieces_.push_back({at, std::move(element)});
  }
}

}  // namespace swingref::output
