#include "output/mat_text_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "output/mat_file.h"
#include "output/mat_format.h"

namespace swingref::output {
namespace {

// The rows transposed into the matrix's order a block at a time: 16 MiB.
constexpr size_t kBlockBytes = size_t{1} << 24;

}  // namespace

bool MatTextSpool::add(std::string_view utf8) {
  if (failedErrno_ != 0) return false;
  if (!file_) {
    file_.reset(std::tmpfile());
    if (!file_) {
      failedErrno_ = errno != 0 ? errno : EIO;
      return false;
    }
  }
  const auto length = static_cast<uint32_t>(utf8.size());
  if (std::fwrite(&length, sizeof length, 1, file_.get()) != 1 ||
      std::fwrite(utf8.data(), 1, utf8.size(), file_.get()) != utf8.size()) {
    failedErrno_ = errno != 0 ? errno : EIO;
    return false;
  }
  const MatChars chars = matChars(utf8);
  ascii_ = ascii_ && chars.type == mat::kMiUtf8;
  longestAscii_ = std::max(longestAscii_, utf8.size());
  longestUtf16_ = std::max(longestUtf16_, chars.units);
  ++rows_;
  return true;
}

bool MatTextSpool::write(uint64_t offset, const WriteAt& write) {
  const size_t unit = ascii_ ? 1 : 2;
  const size_t width = ascii_ ? longestAscii_ : longestUtf16_;
  const auto rows = static_cast<size_t>(rows_);
  const uint64_t bytes = uint64_t{rows} * width * unit;
  if (bytes > kMatMaxValueBytes) {
    tooLarge_ = true;
    return false;
  }
  const std::vector<char> header = matElementHeader(name_, mat::kMxChar, rows, width,
                                                    ascii_ ? mat::kMiUtf8 : mat::kMiUInt16, bytes);
  if (!write(header.data(), header.size(), offset)) return false;
  const uint64_t data = offset + header.size();
  const std::vector<char> padding((8 - bytes % 8) % 8, '\0');
  if (!padding.empty() && !write(padding.data(), padding.size(), data + bytes)) return false;
  if (bytes == 0) return true;
  if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0) {
    failedErrno_ = errno != 0 ? errno : EIO;
    return false;
  }
  const size_t blockRows = std::max<size_t>(1, kBlockBytes / (width * unit));
  std::vector<char> block(blockRows * width * unit);
  const uint16_t space = ' ';
  std::string text;
  for (size_t first = 0; first < rows; first += blockRows) {
    const size_t n = std::min(blockRows, rows - first);
    for (size_t at = 0; at < block.size(); at += unit) std::memcpy(&block[at], &space, unit);
    for (size_t i = 0; i < n; ++i) {
      uint32_t length = 0;
      if (std::fread(&length, sizeof length, 1, file_.get()) != 1) {
        failedErrno_ = std::ferror(file_.get()) != 0 && errno != 0 ? errno : EIO;
        return false;
      }
      text.resize(length);
      if (std::fread(text.data(), 1, length, file_.get()) != length) {
        failedErrno_ = std::ferror(file_.get()) != 0 && errno != 0 ? errno : EIO;
        return false;
      }
      const MatChars chars =
          unit == 1 ? MatChars{mat::kMiUtf8, {text.begin(), text.end()}, length} : matUtf16(text);
      for (size_t k = 0; k < chars.units; ++k)
        std::memcpy(&block[(k * blockRows + i) * unit], &chars.bytes[k * unit], unit);
    }
    for (size_t k = 0; k < width; ++k)
      if (!write(&block[k * blockRows * unit], n * unit, data + (k * rows + first) * unit))
        return false;
  }
  return true;
}

std::string MatTextSpool::error() const {
  if (tooLarge_)
    return name_ + " would take more than the " + std::to_string(kMatMaxValueBytes) +
           " bytes a MAT-file version 5 variable holds";
  if (failedErrno_ == 0) return {};
  return "cannot keep " + name_ + " in a temporary file: " + std::strerror(failedErrno_);
}

}  // namespace swingref::output
