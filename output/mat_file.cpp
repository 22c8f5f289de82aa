#include "output/mat_file.h"

#include <algorithm>
#include <cstring>

#include "output/mat_format.h"
#include "sim/utf8.h"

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

// A column's element up to its first value: a double column vector.
std::vector<char> columnHeader(const std::string& name, size_t rows) {
  return matElementHeader(name, kMxDouble, rows, 1, kMiDouble, rows * sizeof(double));
}

// An extra's whole element: a character row or a row of doubles.
std::vector<char> extraElement(const MatExtra& extra) {
  if (extra.isText) {
    const MatChars chars = matChars(extra.text);
    std::vector<char> bytes =
        matElementHeader(extra.name, kMxChar, 1, chars.units, chars.type, chars.bytes.size());
    bytes.insert(bytes.end(), chars.bytes.begin(), chars.bytes.end());
    bytes.resize(bytes.size() + (paddedTo8(chars.bytes.size()) - chars.bytes.size()), '\0');
    return bytes;
  }
  const char* data = reinterpret_cast<const char*>(extra.values.data());
  const size_t size = extra.values.size() * sizeof(double);
  std::vector<char> bytes =
      matElementHeader(extra.name, kMxDouble, 1, extra.values.size(), kMiDouble, size);
  bytes.insert(bytes.end(), data, data + size);
  return bytes;
}

}  // namespace

std::vector<char> matElementHeader(const std::string& name, uint32_t arrayClass, size_t rows,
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

MatChars matChars(std::string_view utf8) {
  MatChars chars;
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; })) {
    chars.type = kMiUtf8;
    chars.bytes.assign(utf8.begin(), utf8.end());
    chars.units = utf8.size();
    return chars;
  }
  return matUtf16(utf8);
}

MatChars matUtf16(std::string_view utf8) {
  MatChars chars;
  chars.type = kMiUInt16;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t code = 0;
    const size_t length = sim::utf8Length(utf8, i, code);
    if (length == 0) code = 0xfffd;
    i += length == 0 ? 1 : length;
    if (code >= 0x10000) {
      put(chars.bytes, static_cast<uint16_t>(0xd800 + ((code - 0x10000) >> 10)));
      put(chars.bytes, static_cast<uint16_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
    } else {
      put(chars.bytes, static_cast<uint16_t>(code));
    }
  }
  chars.units = chars.bytes.size() / 2;
  return chars;
}

MatFileLayout::MatFileLayout(std::span<const std::string> names, size_t rows,
                             std::span<const MatExtra> extras, std::span<const MatTextColumn> texts)
    : rows_(rows) {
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
  for (const MatTextColumn& text : texts) {
    const uint64_t bytes = uint64_t{rows} * text.width;
    std::vector<char> header =
        matElementHeader(text.name, kMxChar, rows, text.width, kMiUtf8, bytes);
    const uint64_t at = size_;
    size_ += header.size();
    textAt_.push_back(size_);
    pieces_.push_back({at, std::move(header)});
    // The padding to 8 is part of the element: zeros written with the header.
    if (paddedTo8(bytes) != bytes)
      pieces_.push_back({size_ + bytes, std::vector<char>(paddedTo8(bytes) - bytes, '\0')});
    size_ += paddedTo8(bytes);
  }
  for (const MatExtra& extra : extras) {
    std::vector<char> element = extraElement(extra);
    const uint64_t at = size_;
    size_ += element.size();
    pieces_.push_back({at, std::move(element)});
  }
}

}  // namespace swingref::output
